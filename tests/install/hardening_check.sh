#!/usr/bin/env bash
# Fails unless the program carries the protections of cmake/Hardening.cmake, as readelf sees them.
#   hardening_check.sh BINARY SANITIZED SOURCE_DIR
# A sanitized build (SANITIZED 1) goes without fortified libc calls. The compiler's switches for
# each source below SOURCE_DIR, as the debug information names that folder (mapped by
# cmake/Reproducible.cmake), are read from it; a binary without it (the stripped one of the
# package, a Release build) is checked for what the linker left only.
set -euo pipefail

binary=$1 sanitized=$2 sources=$3

fail() {
  echo "FAIL: $(basename "$binary"): $*" >&2
  exit 1
}

[[ -f $binary ]] || fail "no such file"
dynamic=$(readelf -dW "$binary")
grep -qE '\(FLAGS_1\).* PIE' <<<"$dynamic" || fail "not a position-independent executable"
readelf -lW "$binary" | grep -qE '^ +GNU_RELRO ' || fail "no RELRO segment (-z relro)"
grep -qE '\(FLAGS\).* BIND_NOW|\(FLAGS_1\).* NOW' <<<"$dynamic" ||
  fail "symbols bound lazily, so RELRO is partial (-z now)"

imports=$(readelf --dyn-syms -W "$binary" | awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }')
grep -qx '__stack_chk_fail' <<<"$imports" || fail "no stack protector (__stack_chk_fail)"
if [[ $sanitized != 1 ]]; then
  grep -E '^__.+_chk$' <<<"$imports" | grep -qvx '__stack_chk_fail' ||
    fail "no fortified libc call (_FORTIFY_SOURCE)"
fi

# Each compilation unit of ours, as "NAME<tab>PRODUCER" ("GNU C++23 12.2.0 -mtune=generic ...
# -O2 ..."); the toolchain's own (a sanitizer's start-up code) are not this project's to build.
units=$(readelf --debug-dump=info --dwarf-depth=1 "$binary" 2>/dev/null | awk -v root="$sources/" '
  /DW_AT_producer/ { sub(/.*\): /, ""); producer = $0; next }
  /DW_AT_name/ && producer != "" {
    sub(/.*\): /, "")
    if (index($0, root) == 1) print $0 "\t" producer
    producer = ""
  }')
if [[ -z $units ]]; then
  ! readelf -SW "$binary" | grep -q ' \.debug_info ' || fail "no compilation unit below $sources/"
  echo "PASS: $(basename "$binary") (no debug information: compiler switches not checked)"
  exit 0
fi
# Control-flow protection, in the form of the binary's architecture.
machine=$(readelf -hW "$binary" | sed -n 's/^ *Machine: *//p')
case $machine in
*X86-64* | *80386*) control_flow=-fcf-protection=full ;;
AArch64) control_flow=-mbranch-protection=standard ;;
*) fail "no control-flow protection known for the machine '$machine'" ;;
esac
for switch in -fstack-protector-strong -fstack-clash-protection "$control_flow" -fPIE \
  '-O[1-3s]'; do
  without=$(cut -f2 <<<"$units" | grep -cvE -- "(^| )$switch( |$)" || true)
  ((without == 0)) || fail "$without of its compilation units built without $switch"
done
echo "PASS: $(basename "$binary"), compilation units checked: $(wc -l <<<"$units")"

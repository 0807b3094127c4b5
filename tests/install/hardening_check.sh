#!/usr/bin/env bash
# Fails unless the program carries the protections of cmake/Hardening.cmake, as readelf sees them.
#   hardening_check.sh BINARY SANITIZED
# A sanitized build (SANITIZED 1) goes without fortified libc calls. The compiler's own switches
# are read from the debug information, so a stripped binary (the packaged one) is checked for
# what the linker left only.
set -euo pipefail

binary=$1 sanitized=$2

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

# One DW_AT_producer per compilation unit: "GNU C++23 12.2.0 -mtune=generic ... -O2 ...".
producers=$(readelf --debug-dump=info --dwarf-depth=1 "$binary" 2>/dev/null |
  sed -n 's/.*DW_AT_producer .*: \(GNU C.*\)/\1/p')
if [[ -z $producers ]]; then
  echo "PASS: $(basename "$binary") (no debug information: compiler switches not checked)"
  exit 0
fi
for switch in -fstack-protector-strong -fstack-clash-protection -fcf-protection=full -fPIE \
  '-O[1-3s]'; do
  missing=$(grep -cvE -- "(^| )$switch( |$)" <<<"$producers" || true)
  ((missing == 0)) || fail "$missing of its compilation units built without $switch"
done
echo "PASS: $(basename "$binary"), compilation units checked: $(wc -l <<<"$producers")"

#!/usr/bin/env bash
# Builds the Debian package into a temporary folder and checks its fields and contents.
#   package_test.sh BUILD_DIR VERSION SANITIZED
set -euo pipefail

build=$1 version=$2 sanitized=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB"
}
deb=$work/lumivane-cli_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "no $(basename "$deb"); cpack made: $(ls "$work")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == lumivane-cli ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version), want $version"
[[ $(field Maintainer) == *@* ]] || fail "Maintainer: $(field Maintainer)"
[[ $(field Description) == *"one-time secrets"* ]] || fail "Description: $(field Description)"

# Depends must name exactly the packages of the libraries that the packaged binary links; a
# library outside this table (one of the stand-in service's, say) has no business in the package.
declare -A package_of=(
  [libc.so.6]=libc6 [libm.so.6]=libc6 [libgcc_s.so.1]=libgcc-s1 [libstdc++.so.6]=libstdc++6
  [libcurl.so.4]=libcurl4 [libssl.so.3]=libssl3 [libcrypto.so.3]=libssl3 [libre2.so.9]=libre2-9
)
# A sanitized build (ENABLE_SANITIZERS) also links the sanitizer runtimes.
if [[ $sanitized == 1 ]]; then
  package_of+=([libasan.so.8]=libasan8 [libubsan.so.1]=libubsan1)
fi
dpkg-deb -x "$deb" "$work/root"
want=$(readelf -d "$work/root/usr/bin/lumivane-cli" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
  while read -r soname; do
    [[ -n ${package_of[$soname]:-} ]] || fail "lumivane-cli links an unexpected library $soname"
    echo "${package_of[$soname]}"
  done | sort -u)
depends=$(dpkg-deb -f "$deb" Depends)
got=$(tr ',' '\n' <<<"$depends" | sed 's/(.*//; s/[[:space:]]//g' | sort -u)
[[ $got == "$want" ]] || fail "Depends: $depends; the linked libraries need: $(tr "\n" " " <<<"$want")"

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in ./usr/bin/lumivane-cli ./usr/share/man/man1/lumivane-cli.1.gz \
  ./usr/share/bash-completion/completions/lumivane-cli \
  ./usr/share/zsh/vendor-completions/_lumivane-cli; do
  grep -qx "$f" <<<"$contents" || fail "the package lacks $f"
done
! grep -q 'lumivane-dev-service' <<<"$contents" || fail "the package holds the stand-in service"
echo "PASS: $(basename "$deb"), Depends: $depends"

#!/usr/bin/env bash
# Builds the Debian package into a temporary folder and checks its fields, its contents, the
# protections of its binary and what lintian says of it.
#   package_test.sh BUILD_DIR VERSION SANITIZED HARDENED ARCHITECTURE MAPPED_SOURCE_DIR
set -euo pipefail

build=$1 version=$2 sanitized=$3 hardened=$4 architecture=$5 mapped_sources=$6
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A group-writable umask, common for developers: the package's modes must not depend on it.
umask 0002
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB"
}
deb=$work/lumivane-cli_${version}_${architecture}.deb
[[ -f $deb ]] || fail "no $(basename "$deb"); cpack made: $(ls "$work")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == lumivane-cli ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version), want $version"
[[ $(field Architecture) == "$architecture" ]] ||
  fail "Architecture: $(field Architecture), want $architecture"
[[ $(field Maintainer) == *@* ]] || fail "Maintainer: $(field Maintainer)"
[[ $(field Description) == *"one-time secrets"* ]] || fail "Description: $(field Description)"

# Depends must name exactly the packages of the libraries that the packaged binary links, each
# once, as dpkg-shlibdeps finds them; a library outside this table (one of the stand-in
# service's, say) has no business in the package. Debian 13 renamed some for 64-bit time.
declare -A package_of=(
  [libc.so.6]=libc6 [libm.so.6]=libc6 [ld-linux-aarch64.so.1]=libc6
  [libgcc_s.so.1]=libgcc-s1 [libstdc++.so.6]=libstdc++6
)
. /etc/os-release
case ${VERSION_CODENAME:-} in
  bookworm)
    package_of+=([libcurl.so.4]=libcurl4 [libssl.so.3]=libssl3 [libcrypto.so.3]=libssl3
      [libutf8proc.so.2]=libutf8proc2)
    ;;
  trixie)
    package_of+=([libcurl.so.4]=libcurl4t64 [libssl.so.3]=libssl3t64 [libcrypto.so.3]=libssl3t64
      [libutf8proc.so.3]=libutf8proc3)
    ;;
  *) fail "the package names of Debian '${VERSION_CODENAME:-unknown}' are not known to this test" ;;
esac
# A sanitized build (ENABLE_SANITIZERS) also links the sanitizer runtimes: GCC's shared ones,
# or what clang's static ones need.
if [[ $sanitized == 1 ]]; then
  package_of+=([libasan.so.8]=libasan8 [libubsan.so.1]=libubsan1 [libresolv.so.2]=libc6)
fi
dpkg-deb -x "$deb" "$work/root"
want=$(readelf -d "$work/root/usr/bin/lumivane-cli" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
  while read -r soname; do
    [[ -n ${package_of[$soname]:-} ]] || fail "lumivane-cli links an unexpected library $soname"
    echo "${package_of[$soname]}"
  done | sort -u)
depends=$(dpkg-deb -f "$deb" Depends)
got=$(tr ',' '\n' <<<"$depends" | sed 's/(.*//; s/[[:space:]]//g' | sort)
[[ $got == "$want" ]] || fail "Depends: $depends; the linked libraries need: $(tr "\n" " " <<<"$want")"
[[ $(field Recommends) == ca-certificates ]] || fail "Recommends: $(field Recommends)"

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in ./usr/bin/lumivane-cli ./usr/share/man/man1/lumivane-cli.1.gz \
  ./usr/share/bash-completion/completions/lumivane-cli \
  ./usr/share/zsh/vendor-completions/_lumivane-cli; do
  grep -qx "$f" <<<"$contents" || fail "the package lacks $f"
done
! grep -q 'lumivane-dev-service' <<<"$contents" || fail "the package holds the stand-in service"

# Errors and warnings fail; info and pedantic tags are advice (an unneeded .comment section).
lintian --fail-on error,warning --no-override "$deb" >"$work/lintian.log" 2>&1 || {
  cat "$work/lintian.log" >&2
  fail "lintian $(basename "$deb")"
}

top=$(zcat "$work/root/usr/share/doc/lumivane-cli/changelog.gz" | head -n 1)
[[ $top == "lumivane-cli ($version) "* ]] ||
  fail "the changelog's latest entry is '$top'; add one for version $version to debian/changelog"

# The stripped binary still shows what the linker made of the hardening flags.
if [[ $hardened == 1 ]]; then
  bash "$here/hardening_check.sh" "$work/root/usr/bin/lumivane-cli" "$sanitized" "$mapped_sources" \
    >/dev/null
fi

echo "PASS: $(basename "$deb"), Depends: $depends"

#!/usr/bin/env bash
# Prints the major version of the clang that this Debian release packages and that the clang
# builds and the fuzz targets use: the oldest one of the release that compiles libstdc++'s
# <expected> (clang 14 on Debian 12 cannot), and the one clang of Debian 13.
set -euo pipefail

. /etc/os-release
case ${VERSION_CODENAME:-} in
  bookworm) echo 16 ;;
  trixie) echo 19 ;;
  *)
    echo "clang-version.sh: no clang chosen for Debian '${VERSION_CODENAME:-unknown}' yet" >&2
    exit 1
    ;;
esac

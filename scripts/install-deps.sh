#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and any named as arguments (the
# fuzz build's compiler), when any is missing.
#   install-deps.sh [--arch ARCH] [PACKAGE...]
# With --arch (arm64, say), the libraries come as ARCH's multiarch packages, with the cross
# compiler and the emulator that cmake/toolchains/ARCH.cmake names; tools stay native.
set -euo pipefail

arch=
if [[ ${1:-} == --arch ]]; then
  arch=$2
  shift 2
fi

tools=(
  cmake make pkg-config
  dpkg-dev file binutils man-db groff-base zsh bash-completion lintian iproute2 git
  nlohmann-json3-dev
  tinyproxy tmux
  util-linux mount
  "$@"
)
libraries=(
  libssl-dev libcurl4-openssl-dev libutf8proc-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev zlib1g-dev libbenchmark-dev
)
declare -A cross_tools=(
  [arm64]="g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user-static"
)

packages=("${tools[@]}")
if [[ -z $arch || $arch == "$(dpkg --print-architecture)" ]]; then
  packages+=(g++ "${libraries[@]}")
  arch=
else
  [[ -n ${cross_tools[$arch]:-} ]] || {
    echo "install-deps.sh: no cross toolchain known for $arch" >&2
    exit 2
  }
  read -ra cross <<<"${cross_tools[$arch]}"
  packages+=("${cross[@]}" "${libraries[@]/%/:$arch}")
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if [[ -n $arch ]] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  "${sudo[@]}" dpkg --add-architecture "$arch"
fi
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

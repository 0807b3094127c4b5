#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and any named as arguments (the
# fuzz build's compiler), when any is missing.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  dpkg-dev file binutils man-db groff-base zsh bash-completion lintian iproute2
  libssl-dev libcurl4-openssl-dev nlohmann-json3-dev libutf8proc-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev zlib1g-dev libbenchmark-dev
  tinyproxy tmux
  util-linux mount
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

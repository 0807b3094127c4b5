#!/usr/bin/env bash
# Builds for arm64 with warnings as errors and runs the whole test suite under qemu-user, in a
# Debian 12 root of this machine's architecture that holds the cross compiler,
# qemu-aarch64-static and the arm64 libraries (scripts/install-deps.sh --arch arm64). The root
# is made once in $LUMIVANE_ROOTS (default /var/tmp/lumivane-roots) and reused, its build
# folder too. Needs root or sudo.
set -euo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/.."
source scripts/lib/debootstrap_root.sh
root_become "$script" "$@"

root=$roots_folder/bookworm-arm64
jobs=$(nproc)

root_create "$root" bookworm "$(dpkg --print-architecture)"
root_mount "$root"
root_copy_sources "$root"
root_run "$root" /src/scripts/install-deps.sh --arch arm64

# The tests start the arm64 program as a child process, so the kernel must hand arm64
# executables to the emulator. F opens it now, so that it works inside the root too.
binfmt=/proc/sys/fs/binfmt_misc
if ! mountpoint -q "$binfmt"; then
  mount -t binfmt_misc binfmt_misc "$binfmt"
  root_at_exit "umount '$binfmt'"
fi
if [[ ! -e $binfmt/qemu-aarch64 && ! -e $binfmt/lumivane-aarch64 ]]; then
  magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
  mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  echo ":lumivane-aarch64:M::$magic:$mask:$root/usr/bin/qemu-aarch64-static:F" >"$binfmt/register"
  root_at_exit "echo -1 >'$binfmt/lumivane-aarch64'"
fi

root_run "$root" bash -c "
  set -euo pipefail
  cmake -S /src -B /src/build-arm64 --toolchain /src/cmake/toolchains/arm64.cmake -DLUMIVANE_WERROR=ON
  cmake --build /src/build-arm64 -j $jobs
  ctest --test-dir /src/build-arm64 --output-on-failure -j $jobs"

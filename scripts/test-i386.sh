#!/usr/bin/env bash
# Runs the README's test command (scripts/test.sh: warnings as errors, the whole suite, then
# again with the sanitizers) on i386, in a Debian 12 i386 root that this x86-64 machine runs
# natively. The root is made once in $LUMIVANE_ROOTS (default /var/tmp/lumivane-roots) and
# reused, its build folders too. Needs root or sudo.
set -euo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/.."
source scripts/lib/debootstrap_root.sh
root_become "$script" "$@"

root=$roots_folder/bookworm-i386

root_create "$root" bookworm i386
root_mount "$root"
root_copy_sources "$root"
# setarch: the kernel then says i686, as a 32-bit machine would, and CMake believes it.
root_run "$root" setarch i686 /src/scripts/test.sh

# shellcheck shell=bash
# Debian roots for building and testing on another release or architecture, sourced by the
# scripts that use them; they must run as root (root_become SCRIPT "$@" first, which starts
# SCRIPT again through sudo when not root).
#   root_create DIR SUITE ARCH   a minimal root of SUITE for ARCH, made once and reused
#   root_mount DIR               DIR on itself, /proc, /sys, /dev and /dev/pts inside it,
#                                unmounted again at exit
#   root_run DIR COMMAND...      runs COMMAND inside it, as root, with a clean environment
#   root_copy_sources DIR        the working tree (tracked and new files) into DIR/src, keeping
#                                the build folders there
#   root_at_exit COMMAND         runs COMMAND at exit, the latest first
# LUMIVANE_ROOTS names the folder that holds the roots (default /var/tmp/lumivane-roots).

# shellcheck disable=SC2034 # read by the scripts that source this file
roots_folder=${LUMIVANE_ROOTS:-/var/tmp/lumivane-roots}
root_exit_commands=()

root_become() {
  [[ $(id -u) -eq 0 ]] && return 0
  exec sudo --preserve-env=LUMIVANE_ROOTS bash "$@"
}

root_run_exit_commands() {
  local i
  for ((i = ${#root_exit_commands[@]} - 1; i >= 0; i--)); do
    eval "${root_exit_commands[i]}" || true
  done
  root_exit_commands=()
}

root_at_exit() {
  trap root_run_exit_commands EXIT
  root_exit_commands+=("$1")
}

root_assert_unmounted() {
  local dir
  dir=$(realpath -m "$1")
  if findmnt -rn -o TARGET | grep -qE "^$dir(/|$)"; then
    echo "$dir still has mounts inside it; not touching it" >&2
    return 1
  fi
}

root_create() {
  local dir=$1 suite=$2 arch=$3
  [[ -f $dir/.lumivane-root ]] && return 0
  command -v debootstrap >/dev/null || {
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
  }
  # A half-made root (debootstrap's own folder still in it) is made again, but never through a
  # live mount; anything else already there is not ours to remove.
  if [[ -e $dir ]]; then
    root_assert_unmounted "$dir"
    if [[ -d $dir/debootstrap ]]; then
      rm -rf "$dir"
    elif [[ -n $(ls -A "$dir") ]]; then
      echo "$dir exists but is not a root made here; remove it or set LUMIVANE_ROOTS" >&2
      return 1
    fi
  fi
  mkdir -p "$dir"
  echo "making a $suite root for $arch in $dir" >&2
  debootstrap --variant=minbase --arch="$arch" "$suite" "$dir" http://deb.debian.org/debian \
    >"$dir.debootstrap.log" 2>&1 || {
    tail -n 20 "$dir.debootstrap.log" >&2
    return 1
  }
  touch "$dir/.lumivane-root"
}

root_mount() {
  local dir=$1 target
  root_assert_unmounted "$dir"
  # The root a mount of its own, as a system's root is: tests that make a private mount
  # namespace (unshare --propagation) need one.
  mount --bind "$dir" "$dir"
  root_at_exit "umount '$dir' || umount -l '$dir'"
  for target in proc sys dev dev/pts; do
    case $target in
    proc) mount -t proc proc "$dir/proc" ;;
    sys) mount -t sysfs sysfs "$dir/sys" ;;
    *) mount --bind "/$target" "$dir/$target" ;;
    esac
    root_at_exit "umount '$dir/$target' || umount -l '$dir/$target'"
  done
  # Name resolution for apt inside the root.
  cp /etc/resolv.conf "$dir/etc/resolv.conf"
}

root_run() {
  local dir=$1
  shift
  chroot "$dir" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

root_copy_sources() {
  local dir=$1 repo incoming f
  repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  incoming=$dir/src.incoming
  rm -rf "$incoming"
  mkdir -p "$incoming" "$dir/src"
  (cd "$repo" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [[ -e $f ]] && printf '%s\0' "$f"; done |
    tar --null --no-recursion -T - -cf -) | tar -xmf - -C "$incoming"
  # A file whose content is unchanged keeps its time, and any other is newer than every object
  # built before, so that a kept build folder rebuilds exactly what changed.
  while IFS= read -r -d '' f; do
    if cmp -s "$incoming/$f" "$dir/src/$f"; then
      touch -r "$dir/src/$f" "$incoming/$f"
    fi
  done < <(cd "$incoming" && find . -type f -print0)
  find "$dir/src" -mindepth 1 -maxdepth 1 ! -name 'build*' -exec rm -rf {} +
  cp -a "$incoming/." "$dir/src/"
  rm -rf "$incoming"
}

#!/usr/bin/env bash
# Runs the README's test command (scripts/test.sh) in a fresh Debian root of RELEASE made by
# debootstrap, as a new user of that release would: its own compiler, libraries and tools.
#   scripts/test-in-root.sh RELEASE [BUILD...]     e.g. trixie, or: trixie normal
# BUILDs are passed to scripts/test.sh. Needs root. The root is build/roots/RELEASE, made anew
# each run and left for inspection; downloaded packages are kept for the next run in
# ~/.cache/lumivane-cli/debs/RELEASE (LUMIVANE_DEB_CACHE names another folder than
# ~/.cache/lumivane-cli/debs). LUMIVANE_JOBS is passed on.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

release=${1:?usage: scripts/test-in-root.sh RELEASE [BUILD...]}
shift
if [ "$(id -u)" -ne 0 ]; then
  echo "test-in-root.sh: needs root (debootstrap, mount, chroot)" >&2
  exit 1
fi
scripts/install-deps.sh debootstrap

root=$top/build/roots/$release
cache=${LUMIVANE_DEB_CACHE:-${HOME:-/root}/.cache/lumivane-cli/debs}/$release
mirror=${LUMIVANE_MIRROR:-http://deb.debian.org/debian}

# Mount points below the root, deepest last as they were mounted.
mounts_below() {
  awk -v root="$root/" 'index($2 "/", root) == 1 { print $2 }' /proc/self/mounts
}
unmount_all() {
  local mount
  mounts_below | tac | while read -r mount; do
    # A process the tests left behind may hold it busy: detach it all the same.
    umount "$mount" 2>/dev/null || umount --lazy "$mount"
  done
  [ -z "$(mounts_below)" ]
}
trap unmount_all EXIT

# Never delete through a live mount: the host's /dev and the package cache are bound below it.
if [ -e "$root" ]; then
  unmount_all || {
    echo "test-in-root.sh: $root still has mounts; not removing it" >&2
    exit 1
  }
  rm -rf --one-file-system "$root"
fi
mkdir -p "$root" "$cache/bootstrap" "$cache/apt"

echo "== debootstrap $release into $root" >&2
debootstrap --variant=minbase --cache-dir="$cache/bootstrap" "$release" "$root" "$mirror" \
  >"$root.debootstrap.log" 2>&1 || {
  tail -n 20 "$root.debootstrap.log" >&2
  exit 1
}
printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"

mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount --bind "$cache/apt" "$root/var/cache/apt/archives"

# The tree as it is here, uncommitted changes included, with its history (the package's times
# come from the last commit).
source=$root/src/lumivane-cli
git clone --quiet --no-hardlinks "$top" "$source"
{
  git -C "$top" diff -z --name-only --diff-filter=d HEAD
  git -C "$top" ls-files -z --others --exclude-standard
} | tar -C "$top" --null -T - -c | tar -C "$source" -x
git -C "$top" diff -z --name-only --diff-filter=D HEAD | (cd "$source" && xargs -0 -r rm -f --)

echo "== scripts/test.sh $* in Debian $release" >&2
chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" CI="${CI:-}" LUMIVANE_JOBS="${LUMIVANE_JOBS:-}" \
  DEBIAN_FRONTEND=noninteractive \
  bash -c 'cd /src/lumivane-cli && bash scripts/test.sh "$@"' test.sh "$@" </dev/null

#!/usr/bin/env bash
# Builds the package twice, from clones of the last commit in two different folders, under
# different umasks and without SOURCE_DATE_EPOCH, and fails unless the two are identical byte
# for byte and their archives carry the commit's time.
#   reproducible_test.sh SOURCE_DIR CXX_COMPILER BUILD_TYPE VERSION
# Exits 77 (skipped) when SOURCE_DIR is not a git checkout.
set -euo pipefail

sources=$1 compiler=$2 build_type=$3 version=$4
jobs=${LUMIVANE_JOBS:-$(nproc)}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

commit=$(git -C "$sources" rev-parse --verify -q HEAD) || {
  echo "skipped: $sources is not a git checkout"
  exit 77
}
unset SOURCE_DATE_EPOCH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# package FOLDER UMASK: clones the commit into FOLDER and packages it in FOLDER/build.
package() {
  local folder=$1
  mkdir -p "$(dirname "$folder")"
  (
    umask "$2"
    git clone --quiet --no-hardlinks --no-checkout "$sources" "$folder"
    git -C "$folder" checkout --quiet --detach "$commit"
    cmake -S "$folder" -B "$folder/build" -DCMAKE_CXX_COMPILER="$compiler" \
      -DCMAKE_BUILD_TYPE="$build_type" -DLUMIVANE_VERSION="$version" \
      -DLUMIVANE_BUILD_TESTS=OFF -DLUMIVANE_BUILD_BENCHMARKS=OFF
    cmake --build "$folder/build" -j "$jobs"
    cd "$folder/build" && cpack -G DEB
  ) >"$folder.log" 2>&1 || {
    cat "$folder.log" >&2
    fail "packaging in $folder"
  }
}
package "$work/one/lumivane-cli" 0022
package "$work/second-place/elsewhere" 0002

debs=("$work"/one/lumivane-cli/build/*.deb "$work"/second-place/elsewhere/build/*.deb)
[[ ${#debs[@]} -eq 2 && -f ${debs[0]} && -f ${debs[1]} ]] || fail "cpack made: ${debs[*]}"
if ! cmp -s "${debs[0]}" "${debs[1]}"; then
  # Where they differ: the archives' listings (modes, times), then the files themselves.
  for i in 0 1; do
    mkdir "$work/$i"
    dpkg-deb -R "${debs[$i]}" "$work/$i/tree"
    dpkg-deb -c "${debs[$i]}" >"$work/$i/listing"
  done
  diff "$work/0/listing" "$work/1/listing" >&2 || true
  diff -r "$work/0/tree" "$work/1/tree" >&2 || true
  fail "two builds of $commit differ"
fi

# Every member of the package, and the package's own members, dated at the commit.
want=$(TZ=UTC date -d "@$(git -C "$sources" log -1 --format=%ct "$commit")" '+%Y-%m-%d %H:%M')
times=$(dpkg-deb --fsys-tarfile "${debs[0]}" | TZ=UTC tar -tv | awk '{print $4, $5}' | sort -u)
[[ $times == "$want" ]] || fail "the files are dated $(tr '\n' ' ' <<<"$times"), the commit $want"
ar_times=$(TZ=UTC ar tv "${debs[0]}" | awk '{print $6, $4, $5, $7}' | sort -u)
[[ $(wc -l <<<"$ar_times") == 1 ]] || fail "the package's members are dated $ar_times"

echo "PASS: two builds of $commit are identical: $(basename "${debs[0]}")"

#!/usr/bin/env bash
# Builds the libFuzzer targets (the release's clang, ASan, UBSan) in build-fuzz/ and runs each
# for SECONDS, at most JOBS at once. Working corpora, logs and crash inputs go to fuzz-out/NAME/; the seeds
# in fuzz/corpus/NAME/ are only read.
#   scripts/fuzz.sh [SECONDS [TARGET...]]     (default 60 seconds, every target)
#   FUZZ_JOBS=8 scripts/fuzz.sh 600
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
[ $# -gt 0 ] && shift
jobs=${FUZZ_JOBS:-8}

clang=$(scripts/clang-version.sh)
scripts/install-deps.sh "clang-$clang" "libclang-rt-$clang-dev"

CC=clang-$clang CXX=clang++-$clang cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMIVANE_BUILD_FUZZERS=ON -DLUMIVANE_BUILD_TESTS=OFF -DLUMIVANE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*/*_fuzz.cpp; do
    name=$(basename "$source" _fuzz.cpp)
    targets+=("$name")
  done
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

run_one() {
  local name=$1 seconds=$2 out=fuzz-out/$1 dict=()
  mkdir -p "$out/corpus"
  # The JSON readers start from the grammar's tokens and the field names.
  case $name in read_* | unpack) dict=(-dict=fuzz/json.dict) ;; esac
  # -timeout: an input that takes this many seconds is reported as a hang.
  if build-fuzz/fuzz/fuzz_"$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$out/" "${dict[@]}" "$out/corpus" "fuzz/corpus/$name" \
    >"$out/log" 2>&1; then
    echo "$name: ok, $(grep -m1 -o 'stat::number_of_executed_units: [0-9]*' "$out/log" |
      grep -o '[0-9]*$') executions"
  else
    echo "$name: FAILED, see $out/log"
    return 1
  fi
}
export -f run_one

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1" "$2"' _ {} "$seconds"

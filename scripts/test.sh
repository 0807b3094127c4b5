#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs the whole test suite; then
# builds again with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ and runs the
# whole suite there too, where a leak, a memory error or undefined behaviour fails the test.
#   scripts/test.sh [BUILD...]    (default: normal sanitized)
# A BUILD is one of: normal (build/), sanitized (build-asan/), and the same with the release's
# clang, which scripts/clang-version.sh names: clang (build-clang/), clang-sanitized
# (build-clang-asan/). LUMIVANE_JOBS caps the parallel jobs (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."

builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(normal sanitized)
compiler=()
for build in "${builds[@]}"; do
  case $build in
    normal | sanitized) ;;
    clang | clang-sanitized)
      clang=$(scripts/clang-version.sh)
      compiler=(-DCMAKE_CXX_COMPILER="clang++-$clang")
      ;;
    *)
      echo "test.sh: unknown build '$build' (normal, sanitized, clang, clang-sanitized)" >&2
      exit 2
      ;;
  esac
done

if [ ${#compiler[@]} -gt 0 ]; then
  scripts/install-deps.sh "clang-$clang" "libclang-rt-$clang-dev"
else
  scripts/install-deps.sh
fi
jobs=${LUMIVANE_JOBS:-$(nproc)}

# run_suite FOLDER CMAKE_OPTION...: configures, builds and runs the whole suite there.
run_suite() {
  local folder=$1
  shift
  cmake -S . -B "$folder" -DLUMIVANE_WERROR=ON "$@"
  cmake --build "$folder" -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$folder" --output-on-failure -j "$jobs"
}

# The benchmarks are not tests; the sanitized builds leave them out.
sanitized=(-DENABLE_SANITIZERS=ON -DLUMIVANE_BUILD_BENCHMARKS=OFF)
for build in "${builds[@]}"; do
  case $build in
    normal) run_suite build ;;
    sanitized) run_suite build-asan "${sanitized[@]}" ;;
    clang) run_suite build-clang "${compiler[@]}" ;;
    clang-sanitized) run_suite build-clang-asan "${compiler[@]}" "${sanitized[@]}" ;;
  esac
done

#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs the whole test suite; then
# builds again with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ and runs the
# whole suite there too, where a leak, a memory error or undefined behaviour fails the test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -DLUMIVANE_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The benchmarks are not tests; the sanitized build leaves them out.
cmake -S . -B build-asan -DLUMIVANE_WERROR=ON -DENABLE_SANITIZERS=ON -DLUMIVANE_BUILD_BENCHMARKS=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

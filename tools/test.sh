#!/bin/sh
# Installs what is needed, builds everything and runs the whole test suite: once in a Release
# build, once more with AddressSanitizer and UndefinedBehaviorSanitizer.
#   sh tools/test.sh            both builds
#   GBBIG_SKIP_SANITIZE=1 sh tools/test.sh   the Release build only
set -eu
cd "$(dirname "$0")/.."
sh tools/deps.sh
jobs="$(nproc)"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

if [ -z "${GBBIG_SKIP_SANITIZE:-}" ]; then
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGBBIG_SANITIZE=address,undefined -DGBBIG_BUILD_BENCH=OFF
  cmake --build build-sanitize -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -LE no-sanitize
fi

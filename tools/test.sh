#!/bin/sh
# Installs what is needed, builds everything and runs the whole test suite: once in a Release
# build, once more with AddressSanitizer and UndefinedBehaviorSanitizer.  A lean third build
# without the window closes the vector gate of conversion/simd.h (GBBIG_PORTABLE), so that the
# byte walks of processors without SSE2 are built and tested too.
#   sh tools/test.sh            all three builds
#   GBBIG_SKIP_SANITIZE=1 sh tools/test.sh   the Release and portable builds only
set -eu
cd "$(dirname "$0")/.."
sh tools/deps.sh
jobs="$(nproc)"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The conversion core and the command-line program on the portable walks; the checks of the
# committed data are the same in every build and left out.
cmake -S . -B build-portable -G Ninja -DCMAKE_BUILD_TYPE=Release -DGBBIG_PORTABLE=ON \
  -DGBBIG_BUILD_UI=OFF -DGBBIG_BUILD_BENCH=OFF
cmake --build build-portable -j "$jobs"
ctest --test-dir build-portable --output-on-failure -j "$jobs" -LE data

if [ -z "${GBBIG_SKIP_SANITIZE:-}" ]; then
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGBBIG_SANITIZE=address,undefined -DGBBIG_BUILD_BENCH=OFF
  cmake --build build-sanitize -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -LE no-sanitize
fi

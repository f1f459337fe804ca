#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   sh tools/fuzz.sh [SECONDS_PER_TARGET]
# A crash or a mismatch fails the run; the input that caused it is kept in
# build-fuzz/artifacts/ and printed.
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-60}"
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGBBIG_FUZZ=ON -DGBBIG_BUILD_UI=ON -DGBBIG_BUILD_TESTS=OFF -DGBBIG_BUILD_BENCH=OFF >/dev/null
targets=$(sed -n 's/^ *gbbig_fuzz_target(\([a-z_]*\).*/\1/p' fuzz/CMakeLists.txt)
# shellcheck disable=SC2086
cmake --build build-fuzz --target $targets
mkdir -p build-fuzz/artifacts
status=0
for t in $targets; do
  corpus="build-fuzz/corpus/$t"
  mkdir -p "$corpus"
  seeds="tests/fuzz/$t"
  [ -d "$seeds" ] || seeds="tests/fuzz/common"
  echo "== fuzzing $t for ${seconds}s (seeds: $seeds)"
  if ! QT_QPA_PLATFORM=offscreen UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
      "build-fuzz/fuzz/$t" -max_total_time="$seconds" -max_len=65536 -timeout=20 \
      -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="build-fuzz/artifacts/$t-" "$corpus" "$seeds" \
      >"build-fuzz/$t.log" 2>&1; then
    status=1
    tail -n 40 "build-fuzz/$t.log"
    echo "FAILED: $t; inputs kept:"; ls -l build-fuzz/artifacts/"$t"-* 2>/dev/null || true
  else
    grep -E '^stat::number_of_executed_units' "build-fuzz/$t.log" || true
    echo "ok: $t"
  fi
done
exit $status

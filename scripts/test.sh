#!/usr/bin/env bash
# Sets up the machine, builds everything into build/ and runs the whole test suite;
# then builds the fuzz targets as libFuzzer programs with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/ (the build scripts/fuzz.sh fuzzes with)
# and runs each as a test, fuzzing from its seeds. Prints the wall time of each stage
# at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

stages=()
stage_start=$SECONDS
stage_done() {
  stages+=("$(printf '%-16s %5d s' "$1" $((SECONDS - stage_start)))")
  stage_start=$SECONDS
}
report() {
  echo "Stage times (wall clock, $(nproc) cores):"
  for line in "${stages[@]}"; do echo "  $line"; done
}
trap report EXIT

jobs=$(nproc)
bash scripts/setup.sh --tests
stage_done "set-up"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZOLTA_TESTS=ON
cmake --build build -j "$jobs"
stage_done "build"

# Each fuzz target runs its series of inputs (the driver's fixed one here, libFuzzer's in
# build-fuzz/), cut off after this many seconds.
export ZOLTA_FUZZ_SECONDS="${ZOLTA_FUZZ_SECONDS:-10}"
# Window tests need a display: every test shares one virtual X server.
# The software GL renderer draws on the test's own thread: its worker threads only
# compete with the other tests for the same cores.
export LP_NUM_THREADS="${LP_NUM_THREADS:-0}"
xvfb-run -a -s "-screen 0 2048x1536x24 -noreset" \
  ctest --test-dir build -j "$((jobs * 2))" --output-on-failure --timeout 900
stage_done "tests"

bash scripts/fuzz_build.sh build-fuzz "$jobs"
stage_done "fuzz build"

ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-fuzz -L fuzz -j "$((jobs * 2))" --output-on-failure
stage_done "fuzz run"

#!/usr/bin/env bash
# Sets up the machine, builds everything into build/ and runs the whole test suite;
# then builds the fuzz targets with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"

# Each fuzz target runs a fixed series of inputs, cut off after this many seconds.
export ZOLTA_FUZZ_SECONDS="${ZOLTA_FUZZ_SECONDS:-10}"
# Window tests need a display: every test shares one virtual X server.
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir build -j "$((jobs * 2))" --output-on-failure --timeout 900

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1" \
  "-DCMAKE_C_FLAGS_DEBUG=-O0 -g1" -DZOLTA_SANITIZE=ON
cmake --build build-asan -j "$jobs" --target zolta_fuzz_all
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -L fuzz -j "$((jobs * 2))" --output-on-failure

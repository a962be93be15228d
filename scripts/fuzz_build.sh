#!/usr/bin/env bash
# Builds the libFuzzer build into BUILD: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, every library instrumented for coverage, each fuzz target a
# libFuzzer program and a ctest test (label fuzz). Builds every fuzz target, or the named
# ones. Shared by scripts/test.sh and scripts/fuzz.sh, so the campaign's build is the one
# CI compiles.
#
#   scripts/fuzz_build.sh BUILD JOBS [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
  echo "Usage: scripts/fuzz_build.sh BUILD JOBS [TARGET...]" >&2
  exit 2
fi
build=$1
jobs=$2
shift 2

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DZOLTA_FUZZ=ON -DZOLTA_TESTS=ON "${launcher[@]}" >/dev/null
if [ $# -gt 0 ]; then
  cmake --build "$build" -j "$jobs" --target "$@"
else
  cmake --build "$build" -j "$jobs" --target zolta_fuzz_all
fi

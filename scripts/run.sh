#!/usr/bin/env bash
# Sets up the machine, builds the programs into build/ and starts zolta2026 with any
# arguments given. Only what the programs need is installed; the tests are not built
# unless build/ was already configured with them (scripts/test.sh does that).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [ -f build/CMakeCache.txt ]; then
  cmake -S . -B build >/dev/null
else
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZOLTA_TESTS=OFF >/dev/null
fi
targets=(zolta2026)
[ ! -f sfx/CMakeLists.txt ] || targets+=(zolta_sfx)
cmake --build build -j "$(nproc)" --target "${targets[@]}"
exec ./build/zolta2026 "$@"

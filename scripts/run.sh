#!/usr/bin/env bash
# Sets up the machine, builds zolta2026 into build/ and starts it with any arguments given.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target zolta2026
exec ./build/zolta2026 "$@"

#!/usr/bin/env bash
# Sets up the machine, builds the programs into build/ and starts zolta2026 with any
# arguments given. Only what the programs need is installed; the tests are not built
# unless build/ was already configured with them (scripts/test.sh does that).
# The program starts in the folder this script was started from, so that a relative
# path given to it (--game Game, say) means what it means there.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
(
  cd "$repo"
  bash scripts/setup.sh
  if [ -f build/CMakeCache.txt ]; then
    cmake -S . -B build >/dev/null
  else
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZOLTA_TESTS=OFF >/dev/null
  fi
  # zolta_icons, zolta_man_pages: the installation's icons and manual pages, so that
  # `cmake --install build` works after it.
  targets=(zolta2026 zolta_sfx zolta_icons zolta_man_pages)
  cmake --build build -j "$(nproc)" --target "${targets[@]}"
)
exec "$repo/build/zolta2026" "$@"

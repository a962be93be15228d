#!/usr/bin/env bash
# Installs the Debian packages that building and running the programs need; with
# --tests also what the test suite needs (fixtures, test peers, tools, clang for the
# libFuzzer build, the node packages of the WebSocket test server).
# Quick when everything is already there: apt is only called for what is missing.
set -euo pipefail

run_packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libx11-dev libgl-dev libgl1-mesa-dri libadplug-dev zenity
  libcurl4-openssl-dev libminiupnpc-dev libnatpmp-dev
)
test_packages=(
  nasm zlib1g-dev libgtest-dev libgmock-dev
  xvfb xauth xdotool xclip x11-utils xfonts-base
  openbox x11-xkb-utils xkb-data desktop-file-utils appstream xdg-utils libglib2.0-bin groff-base
  hfsutils macutils mtools dosfstools imagemagick netpbm sox zip
  coturn miniupnpd nftables iproute2
  nodejs npm
  clang libclang-rt-14-dev llvm
)

with_tests=0
for arg in "$@"; do
  case "$arg" in
    --tests) with_tests=1 ;;
    *) echo "Usage: scripts/setup.sh [--tests]" >&2; exit 2 ;;
  esac
done

packages=("${run_packages[@]}")
[ "$with_tests" -eq 0 ] || packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" && continue
  # Some nodejs builds bring npm themselves and conflict with Debian's npm package.
  [ "$p" = npm ] && command -v npm >/dev/null 2>&1 && continue
  missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

[ "$with_tests" -eq 1 ] || exit 0

# The WebSocket test server of the network tests runs on node with the npm
# package ws: install it from tests/net/package-lock.json when it is missing
# or older than the lock file.
net_tests="$(cd "$(dirname "$0")/.." && pwd)/tests/net"
stamp="$net_tests/node_modules/.package-lock.json"
if [ ! -f "$stamp" ] || [ "$net_tests/package-lock.json" -nt "$stamp" ] || [ "$net_tests/package.json" -nt "$stamp" ]; then
  echo "setup: installing the node packages of tests/net"
  npm ci --prefix "$net_tests" --no-audit --no-fund --loglevel=error >/dev/null
fi

#!/usr/bin/env bash
# The CPU's speed before and after a change, side by side: cpu_bench and zolta_bench
# (the busy bench game and bench/side_workload.asm at 140 MHz) of two build folders
# take turns, and the medians and their ratios are printed.
#
#   bench/cpu_side.sh --base DIR [--build DIR] [--rounds N]
#
#   --base DIR    the build folder of the earlier commit, e.g. made with
#                   git worktree add ../base COMMIT && cmake -S ../base -B ../base/build ...
#                 (its zolta_bench needs --program and --no-count: copy this tree's
#                 bench/zolta_bench.cpp into it first if it is older)
#   --build DIR   the build folder of the change (default: build)
#   --rounds N    turns per build (default 5)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$root/build
base=""
rounds=5
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --base) base=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "cpu_side.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$base" ] || { echo "cpu_side.sh: --base DIR is required" >&2; exit 2; }
for dir in "$base" "$build"; do
  for program in cpu_bench zolta_bench; do
    [ -x "$dir/bench/$program" ] || { echo "cpu_side.sh: no $dir/bench/$program" >&2; exit 1; }
  done
  "$dir/bench/zolta_bench" --help | grep -q -- --no-count ||
    { echo "cpu_side.sh: $dir/bench/zolta_bench has no --no-count (see --help)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/cpu-side-XXXXXX")
trap 'rm -rf "$work"' EXIT
nasm -f bin -I"$root/tests/fixtures/" -o "$work/SIDE.EXE" "$here/side_workload.asm"
mix=$build/bench/cpu_bench_mix.bin
busy=$build/bench/games/busy

: > "$work/results"
for ((round = 1; round <= rounds; ++round)); do
  echo "round $round of $rounds" >&2
  for which in base new; do
    dir=$base
    [ $which = new ] && dir=$build
    "$dir/bench/cpu_bench" "$mix" 300000000 > "$work/out"
    echo "$which cpu_bench $(awk '/^no hooks/ {print $6}' "$work/out")" >> "$work/results"
    echo "$which cpu_bench_watched $(awk '/^4000 watches/ {print $10}' "$work/out")" >> "$work/results"
    "$dir/bench/zolta_bench" --game "$busy" --seconds 5 --no-count > "$work/out"
    echo "$which busy_game $(awk '/^rate:/ {print $2}' "$work/out")" >> "$work/results"
    "$dir/bench/zolta_bench" --program "$work/SIDE.EXE" --seconds 100000 --no-count > "$work/out"
    echo "$which side_workload $(awk '/^rate:/ {print $2}' "$work/out")" >> "$work/results"
  done
done

python3 - "$work/results" << 'EOF'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
units = {"cpu_bench": "M instructions/s", "cpu_bench_watched": "M instructions/s",
         "busy_game": "M cycles/s", "side_workload": "M cycles/s"}
for bench, unit in units.items():
    base = statistics.median(float(r[2]) for r in rows if r[0] == "base" and r[1] == bench)
    new = statistics.median(float(r[2]) for r in rows if r[0] == "new" and r[1] == bench)
    print(f"{bench:18} before {base:8.1f}  after {new:8.1f} {unit:17}  x {new / base:.2f}")
EOF

#!/usr/bin/env bash
# Runs one game-like DOS program (bench/side_workload.asm) under DOSBox's simple,
# normal and dynamic cores (headless, cycles=max) and under zolta_bench at 140 MHz,
# taking turns, and prints the time each took net of its own start-up (the same
# emulator timed on a program that exits at once) and the ratios to zolta_bench.
#
#   bench/dosbox_side.sh [--build DIR] [--base DIR] [--rounds N] [--frames N]
#
#   --build DIR   the build folder whose bench/zolta_bench runs (default: build)
#   --base DIR    a second build folder, e.g. of an earlier commit, run beside it
#   --rounds N    turns per emulator; medians are printed (default 3)
#   --frames N    frames of the workload (default: the program's own, 60000)
#
# Times are wall seconds and CPU seconds (user + system) of the whole process. On a
# busy machine DOSBox's cycles=max holds back when it cannot keep up with real time,
# which shows as wall time far above its CPU time: run it on a quiet machine.
# Needs nasm and Debian's dosbox package (apt-get install dosbox).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$root/build
base=""
rounds=3
frames=""

while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --base) base=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "dosbox_side.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

for tool in nasm dosbox /usr/bin/time; do
  if ! command -v "$tool" > /dev/null; then
    echo "dosbox_side.sh: $tool is missing (apt-get install nasm dosbox time)" >&2
    exit 1
  fi
done
for dir in "$build" ${base:+"$base"}; do
  if [ ! -x "$dir/bench/zolta_bench" ]; then
    echo "dosbox_side.sh: no $dir/bench/zolta_bench (cmake --build $dir --target zolta_bench)" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/dosbox-side-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c" "$work/home"

define=()
[ -n "$frames" ] && define=("-DFRAMES=$frames")
nasm -f bin -I"$root/tests/fixtures/" "${define[@]}" -o "$work/c/SIDE.EXE" "$here/side_workload.asm"
nasm -f bin -I"$root/tests/fixtures/" -DEMPTY -o "$work/c/EMPTY.EXE" "$here/side_workload.asm"

for core in simple normal dynamic; do
  cat > "$work/$core.conf" << EOF
[sdl]
output=surface
[cpu]
core=$core
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
EOF
done

# time_of LABEL COMMAND...: appends "LABEL wall cpu" to the results.
time_of() {
  local label=$1
  shift
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" > "$work/out" 2>&1 < /dev/null || {
    echo "dosbox_side.sh: $label failed:" >&2
    cat "$work/out" >&2
    exit 1
  }
  read -r wall user sys < "$work/time"
  echo "$label $wall $(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}')" >> "$work/results"
}

run_dosbox() {
  local core=$1 program=$2
  time_of "dosbox-$core-$program" env HOME="$work/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    dosbox -conf "$work/$core.conf" -c "mount c $work/c" -c "c:" -c "$program.EXE" -c "exit"
}

run_zolta() {
  local name=$1 dir=$2 program=$3
  time_of "$name-$program" "$dir/bench/zolta_bench" --program "$work/c/$program.EXE" --seconds 100000 --no-count
}

runners=(dosbox-simple dosbox-normal dosbox-dynamic zolta)
[ -n "$base" ] && runners+=(zolta-base)
: > "$work/results"
for ((round = 1; round <= rounds; ++round)); do
  echo "round $round of $rounds" >&2
  for runner in "${runners[@]}"; do
    for program in EMPTY SIDE; do
      case $runner in
        dosbox-*) run_dosbox "${runner#dosbox-}" "$program" ;;
        zolta) run_zolta zolta "$build" "$program" ;;
        zolta-base) run_zolta zolta-base "$base" "$program" ;;
      esac
    done
  done
done

# Medians of the net times (each round's SIDE less the same round's EMPTY), then ratios.
python3 - "$work/results" "${runners[@]}" << 'EOF'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
runners = sys.argv[2:]
def net(runner, column):
    side = [float(r[column]) for r in rows if r[0] == runner + "-SIDE"]
    empty = [float(r[column]) for r in rows if r[0] == runner + "-EMPTY"]
    return statistics.median(s - e for s, e in zip(side, empty)), statistics.median(empty)
print(f"{'':16} {'wall s':>8} {'cpu s':>8} {'start-up s':>10}   zolta / this (wall, cpu)")
zolta = {c: net("zolta", c)[0] for c in (1, 2)}
for runner in runners:
    (wall, start), (cpu, _) = net(runner, 1), net(runner, 2)
    print(f"{runner:16} {wall:8.2f} {cpu:8.2f} {start:10.2f}   {zolta[1] / wall:5.2f} {zolta[2] / cpu:5.2f}")
print("a ratio above 1: zolta_bench took that many times as long as the other")
EOF

#!/usr/bin/env bash
# The host CPU time that a race costs: runs zolta2026 on a stand-in game (a fake
# game of tests/fixtures, e.g. build/tests/app/DRIVE_GAME.EXE) for a span of
# seconds at the default 140 MHz, headless, and prints the CPU seconds (user +
# system) per second of the race. Given two programs (e.g. builds before and after
# a change) they take turns and both medians are printed.
#
#   bench/race_cpu.sh [--seconds S] [--rounds N] [--x11] GAME.EXE ZOLTA2026 [ZOLTA2026...]
#
#   --seconds S   the race's length (default 20)
#   --rounds N    runs per program; the median counts (default 3)
#   --x11         a real window under xvfb-run instead of SDL's dummy video
set -euo pipefail

seconds=20
rounds=3
x11=0
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --x11) x11=1; shift ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "race_cpu.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -lt 2 ]; then
  echo "usage: race_cpu.sh [--seconds S] [--rounds N] [--x11] GAME.EXE ZOLTA2026 [ZOLTA2026...]" >&2
  exit 2
fi
game_exe=$1
shift
programs=("$@")
for program in "${programs[@]}"; do
  [ -x "$program" ] || { echo "race_cpu.sh: $program is not a program" >&2; exit 1; }
done
command -v /usr/bin/time > /dev/null || { echo "race_cpu.sh: needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/race-cpu-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Game"
# The files a game folder must have; the stand-in needs none of their contents.
for name in BIGZOL.BIN CONFIG.BIN CRASH0.BIN CRASH1.BIN EGAPIC.BIN EGASKILL.BIN GARAGE.BIN HIGHSC.BIN \
  HORIZON0.BIN HORIZON1.BIN HORIZON2.BIN LOSER0.BIN LOSER1.BIN LOSER2.BIN LOSER3.BIN MAPPIC.BIN PENALTY.BIN \
  REDZOLTA.BIN SCORE.BIN ORRINSW.BIN TICKET.BIN TITLE.BIN ZX.BIN WINNER.BIN; do
  echo "$name" > "$work/Game/$name"
done
cp "$game_exe" "$work/Game/ZOLTA.EXE"

run_once() {
  local program=$1 home
  home=$(mktemp -d "$work/home-XXXXXX")
  local env=(HOME="$home" XDG_DATA_HOME="$home" SDL_AUDIODRIVER=dummy)
  local launcher=()
  if [ "$x11" = 1 ]; then
    launcher=(xvfb-run -a -s "-screen 0 1280x1024x24")
  else
    env+=(SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software)
    unset DISPLAY || true
  fi
  # xvfb-run's own time is small beside the program's; the children's times are counted.
  /usr/bin/time -f "%U %S" -o "$work/time" env "${env[@]}" "${launcher[@]}" "$program" --game "$work/Game" \
    --no-launcher --quit-after "$seconds" > "$work/out" 2>&1 < /dev/null || {
    echo "race_cpu.sh: $program failed:" >&2
    tail -20 "$work/out" >&2
    exit 1
  }
  read -r user sys < "$work/time"
  awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}'
}

: > "$work/results"
for ((round = 1; round <= rounds; ++round)); do
  for i in "${!programs[@]}"; do
    echo "$i $(run_once "${programs[$i]}")" >> "$work/results"
  done
done

python3 - "$work/results" "$seconds" "${programs[@]}" << 'EOF'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
seconds = float(sys.argv[2])
for i, program in enumerate(sys.argv[3:]):
    cpu = statistics.median(float(r[1]) for r in rows if r[0] == str(i))
    print(f"{program}: {cpu / seconds:.3f} CPU seconds per second of race ({cpu:.2f} s over {seconds:g} s)")
EOF

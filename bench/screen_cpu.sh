#!/usr/bin/env bash
# The host CPU that each screen of both programs costs while nobody touches it: every
# screen (launch menu, online screen, map editor, object editor, zolta_sfx, the race in
# the DOS view and in the Enhanced 3D view, a race where nothing moves in both views, and
# the race held under its key sheet) runs in a window of an X server of its own
# (Xvfb, Mesa's software GL) pinned to one core; its CPU time (user + system, every
# thread) is read over a span of seconds while the window shows, and again while it is
# unmapped, as a minimised window is. Given several build folders (e.g. builds before
# and after a change) each gets its columns. Prints a table of fractions of one core.
#
#   bench/screen_cpu.sh [--seconds S] [--core N] [--only NAME] BUILD [BUILD...]
#
#   --seconds S   the span of each measurement (default 10)
#   --core N      the core that the program runs on (default 0)
#   --only NAME   only the screen NAME (launcher, online, map, objects, sfx, race-dos,
#                 race-3d, still-dos, still-3d, race-held); repeatable
#   BUILD         a build folder: zolta2026, zolta_sfx and the test fixtures in it
set -euo pipefail

seconds=10
core=0
only=()
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --core) core=$2; shift 2 ;;
    --only) only+=("$2"); shift 2 ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "screen_cpu.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -lt 1 ]; then
  echo "usage: screen_cpu.sh [--seconds S] [--core N] [--only NAME] BUILD [BUILD...]" >&2
  exit 2
fi
builds=()
for build in "$@"; do
  build=$(cd "$build" && pwd)
  [ -x "$build/zolta2026" ] && [ -x "$build/zolta_sfx" ] || { echo "screen_cpu.sh: $build has no zolta2026 and zolta_sfx" >&2; exit 1; }
  builds+=("$build")
done
for tool in Xvfb xdotool taskset; do
  command -v "$tool" > /dev/null || { echo "screen_cpu.sh: needs $tool" >&2; exit 1; }
done
fixtures=${builds[0]}/tests

work=$(mktemp -d "${TMPDIR:-/tmp}/screen-cpu-XXXXXX")
xvfb_pid=
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2> /dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A game folder with `exe` as ZOLTA.EXE and stand-ins of the other files.
game_folder() {
  local folder=$work/game-$(basename "$1" .EXE)
  if [ ! -d "$folder" ]; then
    mkdir -p "$folder"
    for name in BIGZOL.BIN CONFIG.BIN CRASH0.BIN CRASH1.BIN EGAPIC.BIN EGASKILL.BIN GARAGE.BIN HIGHSC.BIN \
      HORIZON0.BIN HORIZON1.BIN HORIZON2.BIN LOSER0.BIN LOSER1.BIN LOSER2.BIN LOSER3.BIN MAPPIC.BIN PENALTY.BIN \
      REDZOLTA.BIN SCORE.BIN ORRINSW.BIN TICKET.BIN TITLE.BIN ZX.BIN WINNER.BIN; do
      echo "$name" > "$folder/$name"
    done
    cp "$1" "$folder/ZOLTA.EXE"
  fi
  echo "$folder"
}

# CPU seconds (user + system) that process `pid` has used so far.
cpu_seconds() {
  awk -v hz="$(getconf CLK_TCK)" '{print ($14 + $15) / hz}' "/proc/$1/stat"
}

# The fraction of a core that `pid` uses over the span.
measure() {
  local pid=$1 before after
  before=$(cpu_seconds "$pid")
  sleep "$seconds"
  after=$(cpu_seconds "$pid")
  awk -v a="$before" -v b="$after" -v s="$seconds" 'BEGIN {printf "%.3f", (b - a) / s}'
}

# One screen of one build: "visible hidden" fractions of a core.
run_screen() {
  local build=$1 name=$2 title program args=() keys=()
  program=$build/zolta2026
  title="ZOLTA! 2026"
  case $name in
    launcher) args=(--game "$(game_folder "$fixtures/ui/MAP_GAME.EXE")" --launcher) ;;
    online) args=(--game "$(game_folder "$fixtures/ui/MAP_GAME.EXE")" --online-screen) ;;
    map) args=(--game "$(game_folder "$fixtures/ui/MAP_GAME.EXE")" --launcher); keys=(Up Up Up Up Up Up Return) ;;
    objects) args=(--game "$(game_folder "$fixtures/ui/OBJECT_EDITOR_GAME.EXE")" --object-editor) ;;
    sfx) program=$build/zolta_sfx; title="ZOLTA! 2026 Sound Editor" ;;
    race-dos) args=(--game "$(game_folder "$fixtures/app/DRIVE_GAME.EXE")" --no-launcher) ;;
    race-3d) args=(--game "$(game_folder "$fixtures/app/CITY_RACE.EXE")" --no-launcher) ;;
    still-dos) args=(--game "$(game_folder "$fixtures/app/CITY_STILL.EXE")" --no-launcher --draw-distance original) ;;
    still-3d) args=(--game "$(game_folder "$fixtures/app/CITY_STILL.EXE")" --no-launcher --draw-distance maximum) ;;
    race-held) args=(--game "$(game_folder "$fixtures/app/CITY_RACE.EXE")" --no-launcher); keys=(ctrl+h) ;;
  esac
  local home
  home=$(mktemp -d "$work/home-XXXXXX")
  exec 3> "$work/display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp > /dev/null 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  local display=
  for _ in $(seq 100); do
    display=$(cat "$work/display" 2> /dev/null || true)
    [ -n "$display" ] && break
    sleep 0.1
  done
  export DISPLAY=:$display
  env HOME="$home" XDG_DATA_HOME="$home" SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=0 \
    taskset -c "$core" "$program" "${args[@]}" > "$work/out" 2>&1 < /dev/null &
  program_pid=$!
  local window
  window=$(timeout 60 xdotool search --sync --name "^${title}\$" | head -1)
  xdotool windowfocus --sync "$window" 2> /dev/null || true
  sleep 2
  [ ${#keys[@]} -gt 0 ] && xdotool key --delay 100 "${keys[@]}"
  sleep 3  # settled: what the start or the keys began is over
  local visible hidden
  visible=$(measure "$program_pid")
  xdotool windowunmap --sync "$window"
  sleep 1
  hidden=$(measure "$program_pid")
  kill "$program_pid"
  wait "$program_pid" 2> /dev/null || true
  program_pid=
  kill "$xvfb_pid"
  wait "$xvfb_pid" 2> /dev/null || true
  xvfb_pid=
  echo "$visible $hidden"
}

screens=(launcher online map objects sfx race-dos race-3d still-dos still-3d race-held)
[ ${#only[@]} -gt 0 ] && screens=("${only[@]}")

printf '%-10s' "screen"
for build in "${builds[@]}"; do printf ' | %-32s' "$build"; done
printf '\n%-10s' ""
for _ in "${builds[@]}"; do printf ' | %15s %16s' "visible, idle" "hidden"; done
printf '\n'
for name in "${screens[@]}"; do
  printf '%-10s' "$name"
  for build in "${builds[@]}"; do
    read -r visible hidden < <(run_screen "$build" "$name")
    printf ' | %15s %16s' "$visible" "$hidden"
  done
  printf '\n'
done
echo "(fractions of one core over ${seconds} s each, the program pinned to core $core, Xvfb 1920x1080, Mesa software GL)"

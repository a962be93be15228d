#!/usr/bin/env bash
# The memory of a two-player race over time: two copies of zolta2026 on a stand-in game
# (the menu simulator build/tests/game/TWO_PLAYER_GAME.EXE) race each other over the
# cable link on TCP (--link-listen / --link-connect on 127.0.0.1), headless, and each
# minute the resident and the anonymous memory of both (from /proc) are printed; at the
# end the growth per minute over the run's second half.
#
#   bench/two_player_memory.sh [--minutes N] [--pc MODEL] GAME.EXE ZOLTA2026
#
#   --minutes N   the race's length (default 60)
#   --pc MODEL    the emulated PC (default 286, as the race tests; "fast" is the default of the program)
set -euo pipefail

minutes=60
pc=286
while [ $# -gt 0 ]; do
  case $1 in
    --minutes) minutes=$2; shift 2 ;;
    --pc) pc=$2; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "two_player_memory.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 2 ]; then
  echo "usage: two_player_memory.sh [--minutes N] [--pc MODEL] GAME.EXE ZOLTA2026" >&2
  exit 2
fi
case $minutes in '' | *[!0-9]*) echo "two_player_memory.sh: --minutes needs a whole number" >&2; exit 2 ;; esac
game_exe=$1
program=$2
[ -f "$game_exe" ] || { echo "two_player_memory.sh: no game $game_exe" >&2; exit 1; }
[ -x "$program" ] || { echo "two_player_memory.sh: $program is not a program" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/two-player-memory-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  wait 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

make_game() {
  local name
  mkdir -p "$1"
  # The files a game folder must have; the stand-in needs none of their contents.
  for name in BIGZOL.BIN CONFIG.BIN CRASH0.BIN CRASH1.BIN EGAPIC.BIN EGASKILL.BIN GARAGE.BIN HIGHSC.BIN \
    HORIZON0.BIN HORIZON1.BIN HORIZON2.BIN LOSER0.BIN LOSER1.BIN LOSER2.BIN LOSER3.BIN MAPPIC.BIN PENALTY.BIN \
    REDZOLTA.BIN SCORE.BIN ORRINSW.BIN TICKET.BIN TITLE.BIN ZX.BIN WINNER.BIN; do
    echo "$name" > "$1/$name"
  done
  cp "$game_exe" "$1/ZOLTA.EXE"
}

# Starts one copy in the background; its log in $work/<name>.log.
start_copy() {
  local name=$1
  shift
  mkdir -p "$work/$name/home"
  make_game "$work/$name/Game"
  : > "$work/$name.log"
  env -u DISPLAY HOME="$work/$name/home" XDG_DATA_HOME="$work/$name/home" SDL_AUDIODRIVER=dummy \
    SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software \
    "$program" --game "$work/$name/Game" --no-launcher --pc "$pc" --fps original \
    --quit-after $((minutes * 60 + 60)) "$@" > "$work/$name.log" 2>&1 < /dev/null &
  pids+=($!)
}

# "<resident kB> <anonymous kB>" of a process.
memory_kb() {
  awk '/^VmRSS:/ {rss = $2} /^RssAnon:/ {anon = $2} END {print rss + 0, anon + 0}' "/proc/$1/status"
}

start_copy host --link-listen 0 --link-course 3 --player-name Host
host_pid=${pids[0]}
port=
for _ in $(seq 300); do
  port=$(sed -n 's/.*Two players: waiting for the other game on port \([0-9]*\).*/\1/p' "$work/host.log" | head -1)
  [ -n "$port" ] && break
  kill -0 "$host_pid" 2> /dev/null || break
  sleep 0.1
done
[ -n "$port" ] || { echo "two_player_memory.sh: the host named no port:" >&2; tail -20 "$work/host.log" >&2; exit 1; }
start_copy guest --link-connect "127.0.0.1:$port" --player-name Guest
guest_pid=${pids[1]}
for _ in $(seq 600); do
  grep -q -- "-> racing" "$work/host.log" && grep -q -- "-> racing" "$work/guest.log" && break
  sleep 0.1
done
grep -q -- "-> racing" "$work/guest.log" || {
  echo "two_player_memory.sh: the copies did not reach the race:" >&2
  tail -20 "$work/host.log" "$work/guest.log" >&2
  exit 1
}

echo "minute  host_rss_kb host_anon_kb  guest_rss_kb guest_anon_kb"
: > "$work/samples"
for ((minute = 0; minute <= minutes; ++minute)); do
  if [ "$minute" -gt 0 ]; then sleep 60; fi
  for pid in "$host_pid" "$guest_pid"; do
    kill -0 "$pid" 2> /dev/null || {
      echo "two_player_memory.sh: a copy ended early:" >&2
      tail -20 "$work/host.log" "$work/guest.log" >&2
      exit 1
    }
  done
  read -r host_rss host_anon < <(memory_kb "$host_pid")
  read -r guest_rss guest_anon < <(memory_kb "$guest_pid")
  printf '%6d  %11d %12d  %12d %13d\n' "$minute" "$host_rss" "$host_anon" "$guest_rss" "$guest_anon"
  echo "$minute $host_anon $guest_anon" >> "$work/samples"
done

# Growth of the anonymous memory per minute from the middle of the run to its end.
awk -v half=$((minutes / 2)) '
  $1 == half {h0 = $2; g0 = $3}
  {last = $1; h1 = $2; g1 = $3}
  END {
    if (last > half) {
      printf "anonymous memory from minute %d to %d: host %+.1f kB/min, guest %+.1f kB/min\n",
             half, last, (h1 - h0) / (last - half), (g1 - g0) / (last - half)
    }
  }' "$work/samples"

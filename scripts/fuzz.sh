#!/usr/bin/env bash
# A fuzzing campaign: builds the libFuzzer build into build-fuzz/ (clang, AddressSanitizer
# and UndefinedBehaviorSanitizer, every library instrumented for coverage) and runs every
# fuzz target, or the named ones, for SECONDS each (default 60), a few at a time, each in a
# network namespace of its own where the system allows.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# Each target starts from its seeds and the corpus of earlier campaigns
# (build-fuzz/fuzz-corpus/<target>/, which grows). Crashes, leaks, timeouts and
# out-of-memory inputs are kept in the findings folder named at the end; after a finding
# the target goes on fuzzing until its time is up. The closing table gives each target's
# runs per second, coverage and findings.
#
# Environment: ZOLTA_FUZZ_JOBS targets at once (default 4), ZOLTA_FUZZ_TIMEOUT seconds for
# one input before it counts as a timeout (default 10), ZOLTA_FUZZ_RSS_MB memory limit
# of one target (default 2048), ZOLTA_FUZZ_BUILD the build folder (default build-fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
if [ "$seconds" -lt 1 ]; then
  echo "fuzz: SECONDS must be at least 1" >&2
  exit 2
fi
jobs=${ZOLTA_FUZZ_JOBS:-4}
timeout=${ZOLTA_FUZZ_TIMEOUT:-10}
rss_mb=${ZOLTA_FUZZ_RSS_MB:-2048}
build=${ZOLTA_FUZZ_BUILD:-build-fuzz}

# clang, the test tools and the node packages, installed when missing.
bash scripts/setup.sh --tests

echo "fuzz: building the libFuzzer targets in $build/"
bash scripts/fuzz_build.sh "$build" "$jobs" "$@"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for listing in "$build"/fuzz_targets/*.txt; do
    targets+=("$(basename "$listing" .txt)")
  done
fi
for name in "${targets[@]}"; do
  if [ ! -f "$build/fuzz_targets/$name.txt" ]; then
    echo "fuzz: no fuzz target called $name" >&2
    exit 2
  fi
done

build_abs=$(cd "$build" && pwd)
stamp=$(date -u +%Y%m%d-%H%M%S)
findings="$build_abs/fuzz-findings/$stamp"
logs="$build_abs/fuzz-logs/$stamp"
mkdir -p "$findings" "$logs" "$build_abs/fuzz-corpus" "$build_abs/fuzz-seeds"

# A network namespace per target keeps any socket a target might open away from the
# machine's network.
isolate=()
if unshare -n true 2>/dev/null; then
  isolate=(unshare -n)
else
  echo "fuzz: no network namespaces here (unshare -n needs root); targets share the network"
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# run_target NAME: fuzzes one target for `seconds`, then writes its summary line.
run_target() {
  local name=$1
  local listing="$build_abs/fuzz_targets/$name.txt"
  local binary dict corpus seeds found log
  binary=$(sed -n 's/^binary //p' "$listing")
  dict=$(sed -n 's/^dict //p' "$listing")
  corpus="$build_abs/fuzz-corpus/$name"
  seeds="$build_abs/fuzz-seeds/$name"
  found="$findings/$name"
  log="$logs/$name.log"
  mkdir -p "$corpus" "$found"
  rm -rf "$seeds"
  mkdir -p "$seeds"
  while IFS= read -r seed; do
    if [ -d "$seed" ]; then
      find "$seed" -maxdepth 1 -type f -exec cp {} "$seeds/" \;
    elif [ -f "$seed" ]; then
      cp "$seed" "$seeds/"
    fi
  done < <(sed -n 's/^seed //p' "$listing")
  local args=(-timeout="$timeout" -rss_limit_mb="$rss_mb" -print_final_stats=1 -artifact_prefix="$found/")
  [ -n "$dict" ] && args+=(-dict="$dict")

  local start now left runs=0 units restarts=0
  start=$(date +%s)
  : >"$log"
  while :; do
    now=$(date +%s)
    left=$((start + seconds - now))
    [ "$left" -ge 1 ] || break
    if "${isolate[@]}" "$binary" "${args[@]}" -max_total_time="$left" "$corpus" "$seeds" >>"$log" 2>&1; then
      units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
      runs=$((runs + ${units:-0}))
      break
    fi
    # A finding (or a failure to start): count the runs so far and go on.
    units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    runs=$((runs + ${units:-0}))
    restarts=$((restarts + 1))
    echo "fuzz: $name: finding, see $log" >&2
    [ "$restarts" -lt 20 ] || break
  done
  local elapsed cov features corpus_files kept
  elapsed=$(($(date +%s) - start))
  [ "$elapsed" -ge 1 ] || elapsed=1
  cov=$(grep -oE ' cov: [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+' || true)
  features=$(grep -oE ' ft: [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+' || true)
  corpus_files=$(find "$corpus" -type f | wc -l)
  kept=$(find "$found" -type f | wc -l)
  printf '%-28s %9s %8s %8s %8s %7s\n' "$name" "$((runs / elapsed))" "${cov:-?}" "${features:-?}" \
    "$corpus_files" "$kept" >"$logs/$name.summary"
  echo "fuzz: $name done ($elapsed s, ${cov:-?} coverage points, $kept findings)"
}

echo "fuzz: ${#targets[@]} targets, $seconds s each, $jobs at a time"
running=0
for name in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$name" &
  running=$((running + 1))
done
wait || true

echo
printf '%-28s %9s %8s %8s %8s %7s\n' target "runs/s" coverage features corpus found
total=0
for name in "${targets[@]}"; do
  cat "$logs/$name.summary" 2>/dev/null || printf '%-28s (no summary, see %s)\n' "$name" "$logs/$name.log"
  total=$((total + $(find "$findings/$name" -type f 2>/dev/null | wc -l)))
done
echo
echo "fuzz: logs in $logs"
if [ "$total" -gt 0 ]; then
  echo "fuzz: $total findings kept in $findings (crash-, leak-, timeout-, oom- files)"
  exit 1
fi
echo "fuzz: no findings; the findings folder $findings is empty"

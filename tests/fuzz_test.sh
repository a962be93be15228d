#!/usr/bin/env bash
# Runs a libFuzzer target as a test: its seeds first, then fuzzing from them until RUNS
# inputs or ZOLTA_FUZZ_SECONDS seconds (default 30), whichever comes first. The corpus
# lives in a temporary folder of its own, so the seed folders stay as they are; a
# crashing, leaking or hanging input is kept in FINDINGS and fails the test.
#
#   tests/fuzz_test.sh BINARY FINDINGS RUNS [--dict FILE] [SEED FILE OR FOLDER...]
set -euo pipefail

if [ $# -lt 3 ]; then
  echo "Usage: tests/fuzz_test.sh BINARY FINDINGS RUNS [--dict FILE] [SEED...]" >&2
  exit 2
fi
binary=$1
findings=$2
runs=$3
shift 3
dict=()
if [ "${1:-}" = --dict ] && [ $# -ge 2 ]; then
  dict=(-dict="$2")
  shift 2
fi

# libFuzzer takes whole seconds: round up, at least one.
seconds=$(awk -v s="${ZOLTA_FUZZ_SECONDS:-30}" 'BEGIN { n = int(s); if (n < s) n++; if (n < 1) n = 1; print n }')

corpus=$(mktemp -d "${TMPDIR:-/tmp}/zolta-fuzz.XXXXXX")
trap 'rm -rf "$corpus"' EXIT
n=0
for seed in "$@"; do
  if [ -d "$seed" ]; then
    while IFS= read -r -d '' file; do
      n=$((n + 1))
      cp "$file" "$corpus/$n-$(basename "$file")"
    done < <(find "$seed" -maxdepth 1 -type f -print0 | sort -z)
  elif [ -f "$seed" ]; then
    n=$((n + 1))
    cp "$seed" "$corpus/$n-$(basename "$seed")"
  else
    echo "fuzz test: no seed $seed" >&2
    exit 2
  fi
done
mkdir -p "$findings"

# A fixed random seed makes a run that ends on RUNS repeatable. An input slower than
# the timeout counts as a finding: a hang, not a slow machine.
"$binary" -seed=1 -runs="$runs" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" "$corpus"

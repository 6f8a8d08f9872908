#!/usr/bin/env bash
# Runs one fuzz target from its seed corpus and the kept corpus
# (tests/fuzz/corpus/NAME, read only), keeping what it finds in
# WORKDIR/corpus (a failing input lands in WORKDIR as crash-*, leak-* or
# timeout-*). LIMIT is a time in seconds, or "runs:N" for N executions.
# Prints "NAME: N executions in S s" and fails on any finding. With
# FUZZ_KEEP=1 the run's corpus is then minimised into the kept corpus.
#
#   fuzz_target.sh TARGET LIMIT WORKDIR
set -euo pipefail
target=$1 limit=$2 work=$3
name=$(basename "$target")
kept="$(cd "$(dirname "$0")/.." && pwd)/tests/fuzz/corpus/${name#fuzz_}"
mkdir -p "$work/seeds" "$work/corpus"
FUZZ_SEEDS="$work/seeds" "$target" >/dev/null 2>&1
dirs=("$work/corpus" "$work/seeds")
[ -d "$kept" ] && dirs+=("$kept")
case $limit in
  runs:*) stop=(-runs="${limit#runs:}") ;;
  *) stop=(-max_total_time="$limit") ;;
esac
export OPENBLAS_NUM_THREADS=1
# Single-threaded BLAS; a slow input is a finding; the host's allocation
# limit is far below the fuzzer's memory limit.
status=0
start=$(date +%s)
"$target" "${stop[@]}" -timeout=30 -rss_limit_mb=2560 -print_final_stats=1 \
  -artifact_prefix="$work/" "${dirs[@]}" >"$work/log" 2>&1 || status=$?
seconds=$(($(date +%s) - start))
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
echo "$name: ${runs:-0} executions in $seconds s"
if [ "$status" -ne 0 ]; then
  tail -n 40 "$work/log"
  exit "$status"
fi
if [ "${FUZZ_KEEP:-0}" = 1 ]; then
  # The smallest set of inputs that covers what the run reached.
  rm -rf "$work/merged"
  mkdir -p "$work/merged"
  "$target" -merge=1 -timeout=30 -rss_limit_mb=2560 "$work/merged" "${dirs[@]}" \
    >"$work/merge.log" 2>&1
  rm -rf "$kept"
  mkdir -p "$kept"
  cp "$work/merged"/* "$kept"/ 2>/dev/null || true
  echo "$name: kept $(ls "$kept" | wc -l) inputs"
fi

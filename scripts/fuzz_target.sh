#!/usr/bin/env bash
# Runs one fuzz target for SECONDS from its seed corpus, keeping what it
# finds in WORKDIR/corpus (a failing input lands in WORKDIR as crash-*,
# leak-* or timeout-*). Prints "NAME: N executions in S s" and fails on any
# finding.
#
#   fuzz_target.sh TARGET SECONDS WORKDIR
set -euo pipefail
target=$1 seconds=$2 work=$3
name=$(basename "$target")
mkdir -p "$work/seeds" "$work/corpus"
FUZZ_SEEDS="$work/seeds" "$target" >/dev/null 2>&1
export OPENBLAS_NUM_THREADS=1
# Single-threaded BLAS; a slow input is a finding; the host's allocation
# limit is far below the fuzzer's memory limit.
status=0
"$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/corpus" "$work/seeds" >"$work/log" 2>&1 || status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
echo "$name: ${runs:-0} executions in $seconds s"
if [ "$status" -ne 0 ]; then
  tail -n 40 "$work/log"
  exit "$status"
fi

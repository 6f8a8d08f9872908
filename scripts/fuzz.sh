#!/usr/bin/env bash
# Coverage-guided fuzzing of every function and block module under
# AddressSanitizer and UndefinedBehaviorSanitizer, through the substitute
# hosts (clang's libFuzzer). Builds the sanitizer build in build/fuzz, then
# runs each target for SECONDS (default 60), or for N executions, starting
# from the kept corpus tests/fuzz/corpus/NAME and keeping what it finds in
# build/fuzz/fuzz/NAME, and prints the executions per target. Any finding
# (crash, sanitizer report, leak, slow input, wrong outcome) stops the run
# with the failing input's path. --keep then minimises each target's corpus
# into the kept one.
#
#   bash scripts/fuzz.sh [SECONDS]
#   bash scripts/fuzz.sh --runs N [--keep] [NAME...]
#   bash scripts/fuzz.sh --suite    # as the test command: the sanitizer
#                                   # suites and a short pass of every target
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null
if [ ! -f build/fuzz/CMakeCache.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Release \
    -DSANITIZE=ON -DWITH_FUZZ=ON -DWITH_OCTAVE=OFF >/dev/null
fi
cmake --build build/fuzz -j"$(nproc)" --target fuzz_targets robustness_suites
export OPENBLAS_NUM_THREADS=1
if [ "${1:-}" = "--suite" ]; then
  exec ctest --test-dir build/fuzz --output-on-failure -j"$(nproc)" \
    -R '^(robustness_test|blocks_robustness_test|limits_test|fuzz_.*)$'
fi
limit=${1:-60}
if [ "${1:-}" = "--runs" ]; then
  limit="runs:$2"
  shift 2
  if [ "${1:-}" = "--keep" ]; then
    export FUZZ_KEEP=1
    shift
  fi
else
  shift $(($# > 0 ? 1 : 0))
fi
names=("$@")
for target in build/fuzz/tests/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name=$(basename "$target")
  if [ ${#names[@]} -gt 0 ] && [[ ! " ${names[*]} " == *" ${name#fuzz_} "* ]]; then continue; fi
  scripts/fuzz_target.sh "$target" "$limit" "build/fuzz/fuzz/${name#fuzz_}"
done

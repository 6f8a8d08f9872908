#!/usr/bin/env bash
# Builds what the benchmarks need and runs them against their peers in one
# run (one core, and two threads where a row says so): prints the table of
# ratios, each the median of five runs with its spread, and writes build/bench/report.csv
# and build/bench/report.png.
#
#   bash scripts/bench.sh [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build >/dev/null  # finds FFTW if it came after the first configure
cmake --build build -j"$(nproc)" --target peer_bench emptymex
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1
# Debian's own interpreter: the python3-* packages live there.
# matplotlib keeps its font cache in the build, out of HOME.
MPLCONFIGDIR="$PWD/build/mplconfig" /usr/bin/python3 bench/run_bench.py build "$@"

#!/usr/bin/env bash
# Builds everything and runs every test: the GoogleTest suites through the
# substitute MATLAB host, the exports check, and the Octave suite; then, in a
# sanitizer build (build/fuzz), the robustness suites and a short pass of
# every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Single-threaded BLAS keeps every sum in one order, in both hosts.
export OPENBLAS_NUM_THREADS=1
ctest --test-dir build --output-on-failure -j"$(nproc)"
bash scripts/fuzz.sh --suite

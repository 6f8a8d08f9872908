#!/usr/bin/env bash
# Builds everything and runs every test: the GoogleTest suites through the
# substitute MATLAB host, the exports check, and the Octave suite; the Python
# suite against the package installed by pip into a virtual environment
# (build/venv), then a wheel installed into a fresh one and uninstalled; then,
# in a sanitizer build (build/fuzz), the robustness suites and a short pass of
# every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Single-threaded BLAS keeps every sum in one order, in both hosts.
export OPENBLAS_NUM_THREADS=1
# The Python suite runs below against the installed package, not the build tree's.
ctest --test-dir build --output-on-failure -j"$(nproc)" -E '^python_suite$'
bash tests/check_python_install.sh build
bash scripts/fuzz.sh --suite

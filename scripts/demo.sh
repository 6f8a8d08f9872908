#!/usr/bin/env bash
# Builds everything and runs the toolbox's example in Octave, then its core
# in the substitute MATLAB host.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export OPENBLAS_NUM_THREADS=1
octave-cli --norc --no-window-system --no-history --quiet examples/equilibrium.m "$PWD/build"
echo
echo "The first solve again, in the substitute MATLAB host (same core line expected):"
./build/examples/equilibrium_core build/example/core_inputs.bin

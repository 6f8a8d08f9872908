#!/usr/bin/env bash
# Builds what the examples need (installing missing packages first), runs
# the example in Octave, then its first solve again in the substitute MATLAB
# host, and compares the two hosts' core lines; then the free-boundary
# equilibrium of a diverted machine in Octave, and again in Python with its
# physics and a G EQDSK file.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build/example
log=build/demo-build.log
echo "Building the modules the example needs (output in $log) ..."
if ! bash scripts/setup.sh example python_package >"$log" 2>&1; then
  cat "$log"
  echo "The build failed; its output is above and in $log."
  exit 1
fi
export OPENBLAS_NUM_THREADS=1
export FLUXKERNELS_BUILD="$PWD/build"
export FLUXKERNELS_OUTDIR="$PWD/build/example"
export FLUXKERNELS_CORE_INPUTS="$PWD/build/example/core_inputs.bin"
octave-cli --norc --no-window-system --no-history --quiet \
  --eval "warning ('off', 'Octave:gnuplot-graphics'); run ('$PWD/examples/equilibrium.m')" | tee build/example/output.txt
octave_core=$(grep '^core:' build/example/output.txt)
host_core=$(./build/examples/equilibrium_core "$FLUXKERNELS_CORE_INPUTS")
echo
if [ "$octave_core" = "$host_core" ]; then
  echo "The first solve in Octave and in the substitute MATLAB host: core lines identical."
else
  echo "The first solve in Octave and in the substitute MATLAB host: core lines DIFFER."
  echo "Octave: $octave_core"
  echo "host:   $host_core"
  exit 1
fi
echo
echo "A free-boundary equilibrium (examples/free_boundary.m):"
octave-cli --norc --no-window-system --no-history --quiet \
  --eval "warning ('off', 'Octave:gnuplot-graphics'); run ('$PWD/examples/free_boundary.m')" | tee build/example/free_boundary.txt
echo
echo "The same machine from Python, with its physics (q, li, beta, shape) and a G EQDSK file"
echo "(examples/free_boundary.py):"
MPLCONFIGDIR="$PWD/build/mplconfig" /usr/bin/python3 examples/free_boundary.py build | tee build/example/free_boundary_python.txt

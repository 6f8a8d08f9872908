#!/usr/bin/env bash
# Runs the toolbox's example in Octave and its core in the substitute host,
# and checks that the two print the same core line and that the picture and
# the summary are there.
set -euo pipefail
src=$1
build=$2
export OPENBLAS_NUM_THREADS=1
export FLUXKERNELS_BUILD="$build"
export FLUXKERNELS_OUTDIR="$build/example"
export FLUXKERNELS_CORE_INPUTS="$build/example/core_inputs.bin"
mkdir -p "$FLUXKERNELS_OUTDIR"
rm -f "$FLUXKERNELS_OUTDIR/equilibrium.png"
log=$(cd "$build" && octave-cli --norc --no-window-system --no-history --quiet \
      --eval "run ('$src/examples/equilibrium.m')")
octave_core=$(grep '^core:' <<<"$log")
host_core=$("$build/examples/equilibrium_core" "$FLUXKERNELS_CORE_INPUTS")
echo "$octave_core"
if [ "$octave_core" != "$host_core" ]; then
  echo "the two hosts disagree:"
  echo "$host_core"
  exit 1
fi
grep -q '^Summary' <<<"$log" || { echo "no summary"; exit 1; }
grep -Eq 'fit converged \(qpgeneral flag\) +yes' <<<"$log" || { echo "the last fit did not converge"; exit 1; }
[ -s "$FLUXKERNELS_OUTDIR/equilibrium.png" ] || { echo "no picture"; exit 1; }
grep -A1 '^Summary' <<<"$log" | tail -n 1

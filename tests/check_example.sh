#!/usr/bin/env bash
# Runs the toolbox's example in Octave and its core in the substitute host,
# and checks that the two print the same core line, that the picture lands in
# the folder the example was called from, with no graphics warning, and that
# the summary is there; and that under run(), which moves into the example's
# own folder, it refuses to write there.
set -euo pipefail
src=$1
build=$2
export OPENBLAS_NUM_THREADS=1
export FLUXKERNELS_BUILD="$build"
export FLUXKERNELS_OUTDIR="$build/example"
export FLUXKERNELS_CORE_INPUTS="$build/example/core_inputs.bin"
mkdir -p "$FLUXKERNELS_OUTDIR"
rm -f "$FLUXKERNELS_OUTDIR/equilibrium.png"
log=$(cd "$FLUXKERNELS_OUTDIR" && env -u FLUXKERNELS_OUTDIR octave-cli --norc --no-window-system \
      --no-history --quiet --eval "addpath ('$src/examples'); equilibrium" \
      2>"$FLUXKERNELS_OUTDIR/stderr.txt")
if grep -q gnuplot "$FLUXKERNELS_OUTDIR/stderr.txt"; then
  echo "a graphics warning:"; cat "$FLUXKERNELS_OUTDIR/stderr.txt"; exit 1
fi
refused=$(cd "$build" && env -u FLUXKERNELS_OUTDIR octave-cli --norc --no-window-system \
          --no-history --quiet --eval "try, run ('$src/examples/equilibrium.m'); catch err, disp (err.identifier); end")
[ "$refused" = "fluxkernels:example" ] || { echo "run() wrote into examples/: $refused"; exit 1; }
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

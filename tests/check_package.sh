#!/usr/bin/env bash
# Installs the Octave package tarball into a temporary prefix, with Octave's
# global and local package lists both pointed into it and a temporary HOME,
# then: pkg describe -verbose, pkg test (every test passes, no file without
# tests), demo fluxsolve, and the example with the package loaded; pkg
# install prints no ABI note of GCC's. Checks
# that the machine's own package lists are byte for byte as they were.
#
#   check_package.sh TARBALL SOURCE
set -euo pipefail
tarball=$1
src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
own_local_list="${HOME:-/root}/.octave_packages"
export HOME="$tmp/home"
mkdir -p "$HOME" "$tmp/out"
octave=(octave-cli --norc --no-window-system --no-history --quiet)
own_global_list=$("${octave[@]}" --eval 'disp (pkg ("global_list"))')
snapshot() {
  for f in "$own_global_list" "$own_local_list"; do
    if [ -e "$f" ]; then sha256sum "$f"; else echo "absent $f"; fi
  done
}
before=$(snapshot)

export OPENBLAS_NUM_THREADS=1 MAKEFLAGS=-j2
status=0
cd "$tmp"
FLUXKERNELS_OUTDIR="$tmp/out" "${octave[@]}" --eval "
  pkg prefix '$tmp/pkg' '$tmp/pkg';
  pkg local_list '$tmp/local_list';
  pkg global_list '$tmp/global_list';
  pkg install '$tarball';
  pkg load fluxkernels;
  text = evalc ('pkg describe -verbose fluxkernels');
  printf ('%s', text);
  assert (! isempty (strfind (text, 'fluxsolve')) && ! isempty (strfind (text, 'plotfluxmap')));
  assert (! isempty (strfind (text, 'octave >= 7.0.0')));
  text = evalc ('pkg test fluxkernels');
  printf ('%s', text);
  pass = str2double (regexp (text, 'PASS +(\d+)', 'tokens', 'once'));
  fail = str2double (regexp (text, 'FAIL +(\d+)', 'tokens', 'once'));
  untested = str2double (regexp (text, '(\d+) \(of \d+\) \.m files have no tests', 'tokens', 'once'));
  assert (pass > 0 && fail == 0 && untested == 0, 'pkg test: %d passed, %d failed, %d files without tests', pass, fail, untested);
  assert (isempty (strfind (text, '!!!!!')));
  set (0, 'defaultfigurevisible', 'off');
  demo fluxsolve;
  assert (! isempty (strfind (which ('fluxsolve'), '$tmp/pkg')));
  text = evalc ('run (''$src/examples/equilibrium.m'')');
  assert (! isempty (regexp (text, 'fit converged \(qpgeneral flag\) +yes')));
  assert (exist ('$tmp/out/equilibrium.png', 'file') == 2);
  printf ('package: installed, described, tested, demonstrated, example run\n');
" 2>&1 | tee "$tmp/octave.log" || status=$?
# The modules compile without GCC's notes on the ABI of wide vectors
# (gateway/simd.h), which would repeat for every module.
if grep -E -m3 'psabi|ABI for passing' "$tmp/octave.log"; then
  echo "FAIL pkg install printed GCC's ABI notes"
  status=1
fi

after=$(snapshot)
if [ "$before" != "$after" ]; then
  echo "the machine's own package lists changed:"
  echo "before: $before"
  echo "after:  $after"
  exit 1
fi
exit $status

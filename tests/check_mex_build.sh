#!/usr/bin/env bash
# Builds every function module with build_fluxkernels.m in Octave (Octave's
# mex, no CMake) into a temporary folder, then runs the Octave suite and the
# tests shipped in the help companions and helpers against those modules.
# The suite's comparisons with the substitute MATLAB host use the CMake
# build's host and modules.
#
#   check_mex_build.sh SOURCE BUILD
set -euo pipefail
src=$1
build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
octave=(octave-cli --norc --no-window-system --no-history --quiet)

# Every function module, and the equilibrium gateway (eqcore).
count=$(( $(grep -c '^add_function_module(' "$src/cmake/module_list.cmake") + 1 ))
"${octave[@]}" --eval "addpath('$src'); r = build_fluxkernels('$tmp/octave'); exit(numel(r) != $count || ~all([r.ok]))"
# A name the list does not hold is refused before anything is built.
"${octave[@]}" --eval "addpath('$src'); try, build_fluxkernels('$tmp/none', 'modules', {'fluxsolve', 'nosuch'}); exit(1); catch err, exit(~strcmp(err.identifier, 'build_fluxkernels:option') || exist('$tmp/none', 'dir')); end"

# A build folder as the suite expects one: the mex-built Octave modules
# beside the CMake build's substitute host and MATLAB modules.
ln -s "$build/host" "$tmp/host"
ln -s "$build/modules" "$tmp/modules"
"${octave[@]}" "$src/tests/octave/run_all.m" "$tmp" "$src"
"${octave[@]}" "$src/tests/check_function_tests.m" "$tmp/octave"

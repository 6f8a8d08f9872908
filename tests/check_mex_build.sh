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

# Folder names that a shell would act on, for the toolbox's folder (its
# entries linked, build_fluxkernels.m itself copied, as mfilename sees it)
# and OUTDIR: commands that append to a marker file, then quotes of both
# kinds. The module is built, loads from OUTDIR and answers; nothing ran.
export FK_MARK="$tmp/ran"
n=0
while IFS= read -r name; do
  n=$((n + 1))
  hostile_src="$tmp/src$n $name"
  hostile_out="$tmp/out$n $name"
  mkdir "$hostile_src"
  for entry in "$src"/*; do
    case $(basename "$entry") in build | build-* | build_fluxkernels.m) ;; *) ln -s "$entry" "$hostile_src/" ;; esac
  done
  cp "$src/build_fluxkernels.m" "$hostile_src/"
  FK_SRC=$hostile_src FK_OUT=$hostile_out "${octave[@]}" --eval "
    addpath(getenv('FK_SRC'));
    r = build_fluxkernels(getenv('FK_OUT'), 'modules', {'legendreke'});
    assert(r.ok, r.message);
    addpath(getenv('FK_OUT'));
    assert(strcmp(which('legendreke'), fullfile(getenv('FK_OUT'), 'legendreke.mex')));
    assert(abs(legendreke(0.5, 1) - 1.8540746773) < 1e-7);  % K(1/2), to the module's accuracy
    assert(exist(fullfile(getenv('FK_OUT'), 'fluxkernels.m'), 'file') == 2);" ||
    { echo "FAIL folder name: $name"; exit 1; }
  if [ -e "$FK_MARK" ]; then
    echo "FAIL a folder name ran a command: $(sort "$FK_MARK" | uniq -c | tr '\n' ' ')"
    exit 1
  fi
done <<'NAMES'
$(echo ran >>$FK_MARK) `echo ran >>$FK_MARK`;echo ran >>$FK_MARK
it's a "quoted" name
NAMES

# A build that fails is reported as failed, never as built: a compiler that
# fails printing nothing, one that succeeds writing nothing, and one that
# writes a file that is no module (mkoctfile takes its compiler from CXX).
printf '#!/bin/sh\nwhile [ $# -gt 0 ]; do [ "$1" = -o ] && echo "no module" >"$2"; shift; done; exit 0\n' \
  >"$tmp/junkcc"
chmod +x "$tmp/junkcc"
while read -r cxx want; do
  out=$(CXX=$cxx "${octave[@]}" --eval "
    addpath('$src');
    r = build_fluxkernels('$tmp/failed', 'modules', {'legendreke'});
    assert(~r.ok && ~isempty(regexp(r.message, '$want', 'once')), 'reported: %d, %s', r.ok, r.message);
    assert(~exist('$tmp/failed/legendreke.mex', 'file'));" 2>&1) ||
    { echo "FAIL CXX=$cxx: $out"; exit 1; }
  grep -q '^0 built, 1 failed' <<<"$out" || { echo "FAIL CXX=$cxx, summary: $out"; exit 1; }
done <<CASES
false exited with status 1 and printed nothing
true wrote no legendreke.mex
$tmp/junkcc was written but does not load
CASES

# A build folder as the suite expects one: the mex-built Octave modules
# beside the CMake build's substitute host and MATLAB modules.
ln -s "$build/host" "$tmp/host"
ln -s "$build/modules" "$tmp/modules"
"${octave[@]}" "$src/tests/octave/run_all.m" "$tmp" "$src"
"${octave[@]}" "$src/tests/check_function_tests.m" "$tmp/octave"

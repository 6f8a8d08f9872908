#!/usr/bin/env bash
# check_matlab_build.sh SOURCE BUILD
#
# Builds every module a second time, through CMake's FindMatlab and
# matlab_add_mex, against the MATLAB root that the substitute platform laid
# out in BUILD/matlab-root, into BUILD/matlab-build; checks their exports and
# the libraries they need; then runs the GoogleTest suites of BUILD against
# those modules.
set -euo pipefail
src=$1
build=$2
out=$build/matlab-build
cmake -S "$src" -B "$out" -DCMAKE_BUILD_TYPE=Release -DMatlab_ROOT_DIR="$build/matlab-root" \
      -DWITH_OCTAVE=OFF -DWITH_TESTS=OFF >"$out.log" 2>&1 || { cat "$out.log"; exit 1; }
cmake --build "$out" -j2 >>"$out.log" 2>&1 || { tail -50 "$out.log"; exit 1; }

# Built through FindMatlab: its version file and the R2017b interface.
grep -q 'c_mexapi_version.c' "$out/CMakeFiles/fluxsolve.dir/build.make"
grep -q 'MATLAB_DEFAULT_RELEASE=R2017b' "$out/CMakeFiles/fluxsolve.dir/flags.make"
for m in "$out"/modules/*.mexa64 "$out"/blocks/*.mexa64; do
  [ -f "${m%.mexa64}.m" ] || { echo "FAIL no help companion beside $m"; exit 1; }
done
bash "$src/tests/check_exports.sh" "$out/modules" "$out/blocks"

status=0
export MEXHOST_MODULE_DIR=$out/modules BLOCKHOST_MODULE_DIR=$out/blocks
for t in "$build"/tests/suites "$build"/tests/robustness_suites; do
  if ! "$t" --gtest_brief=1 >"$t.matlab-build.log" 2>&1; then
    echo "FAIL $(basename "$t") against the FindMatlab build:"
    tail -30 "$t.matlab-build.log"
    status=1
  fi
done
echo "suites run against $(ls "$out"/modules/*.mexa64 "$out"/blocks/*.mexa64 | wc -l) modules of the FindMatlab build"
exit $status

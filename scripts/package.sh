#!/usr/bin/env bash
# Makes the Octave package tarball build/pkg/fluxkernels-VERSION.tar.gz (the
# CMake target octave_package, generated from the module list) and prints
# its path.
#
#   bash scripts/package.sh        (then in Octave: pkg install <tarball>)
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release \
  -DPython_EXECUTABLE=/usr/bin/python3 >/dev/null
cmake --build build --target octave_package >/dev/null
ls "$PWD"/build/pkg/fluxkernels-*.tar.gz | tail -n 1

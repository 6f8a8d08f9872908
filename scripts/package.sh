#!/usr/bin/env bash
# Makes the Octave package tarball build/pkg/fluxkernels-VERSION.tar.gz from
# the sources: DESCRIPTION, COPYING, INDEX, the help files in inst/, and in
# src/ the module sources with a Makefile that builds them with mkoctfile.
#
#   bash scripts/package.sh        (then in Octave: pkg install <tarball>)
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(awk '/^Version:/ {print $2}' octave/pkg/DESCRIPTION)
name=fluxkernels-$version
out=build/pkg
stage=$out/$name
rm -rf "$stage"
mkdir -p "$stage/inst" "$stage/src"
cp octave/pkg/DESCRIPTION octave/pkg/COPYING octave/pkg/INDEX octave/pkg/post_install.m "$stage/"
cp octave/pkg/Makefile cmake/module.map "$stage/src/"

# Every add_function_module(NAME SOURCE [LINALG]) line of the subsystem folders.
: > "$stage/src/modules.list"
for dir in qp arrayutil mapgeom basis domain; do
  mkdir -p "$stage/src/$dir"
  cp "$dir"/*.h "$stage/src/$dir/" 2>/dev/null || true
  sed -n 's/^add_function_module(\([a-z0-9]*\) \([a-z0-9_]*\.cpp\)\( LINALG\)\{0,1\}).*/\1 \2 \3/p' \
      "$dir/CMakeLists.txt" |
  while read -r mod src linalg; do
    cp "$dir/$src" "$stage/src/$dir/"
    cp "help/$mod.m" "$stage/inst/"
    echo "$mod $dir/$src ${linalg:+linalg}" >> "$stage/src/modules.list"
  done
done
mkdir -p "$stage/src/gateway"
cp gateway/gateway.h gateway/gateway.cpp gateway/hostapi.h gateway/sizes.h gateway/simd.h gateway/linalg.h gateway/linalg.cpp \
   "$stage/src/gateway/"
tar -C "$out" -czf "$out/$name.tar.gz" "$name"
echo "$PWD/$out/$name.tar.gz"

#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user or a
# packager gets there: the documented layout, no RUNPATH in any installed
# module, the installed Octave folder working on its own (every function
# listed by `help fluxkernels` found with its help), and a C program built
# against the installed kernels header and library with the system's CBLAS
# giving the recorded output.
#
#   check_install.sh SOURCE BUILD
set -euo pipefail
src=$1
build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
toolbox=$prefix/${libdir:-lib}/fluxkernels
status=0
expect() {  # expect COUNT PATTERN...
  local want=$1; shift
  local got
  got=$(ls "$@" 2>/dev/null | wc -l)
  [ "$got" -eq "$want" ] || { echo "FAIL expected $want of $*, found $got"; status=1; }
}
# The 23 modules and the equilibrium gateway (eqcore).
expect 24 "$toolbox"/matlab/*.mexa64
expect 4 "$toolbox"/simulink/*.mexa64
expect 24 "$toolbox"/octave/*.mex
expect 1 "$toolbox"/matlab/fluxkernels.m
expect 1 "$toolbox"/octave/private/missingmodule.m
expect 1 "$toolbox"/simulink/regionmaskblock.m
expect 1 "$prefix"/share/fluxkernels/fluxkernels-*.tar.gz
expect 1 "$prefix/${libdir:-lib}"/libblockkernels.a
expect 1 "$prefix"/include/fluxkernels/kernels.h

for f in "$toolbox"/*/*.mex*; do
  if readelf -d "$f" | grep -Eq 'RPATH|RUNPATH'; then
    echo "FAIL $f carries $(readelf -d "$f" | grep -E 'RPATH|RUNPATH')"
    status=1
  fi
done

cd "$tmp"
octave-cli --norc --no-window-system --no-history --quiet \
  --eval "addpath('$toolbox/octave'); exit(test('fluxkernels') != 1)" || { echo "FAIL installed Octave folder"; status=1; }

mkdir -p inc/blocks
ln -s "$prefix/include/fluxkernels/kernels.h" inc/blocks/kernels.h
cc -std=c99 -pedantic-errors -I inc -I "$src/tests/fixtures" "$src/tests/fixtures/generated_model.c" \
  -L "$prefix/${libdir:-lib}" -lblockkernels -lblas -o model
./model | diff - "$src/tests/fixtures/generated_model.txt" || { echo "FAIL generated-code program"; status=1; }
[ $status -eq 0 ] && echo "install layout checked under $prefix"
exit $status

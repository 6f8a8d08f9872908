#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user or a
# packager gets there: the documented layout, no RUNPATH in any installed
# module, the Python package under the interpreter's layout for the prefix
# (not at its root) and importable from there, the installed Octave folder working on its own (every function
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

# The Python package where its interpreter looks under a prefix (or under
# PYTHON_INSTALL_DIR), never at the prefix's root, and working from there.
python=$(sed -n 's/^Python_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
if [ -d "$build/python/fluxkernels" ]; then
  [ ! -e "$prefix/fluxkernels" ] || { echo "FAIL the Python package lies at the prefix's root"; status=1; }
  site=$(sed -n 's/^PYTHON_INSTALL_DIR:STRING=//p' "$build/CMakeCache.txt")
  [ -n "$site" ] || site=$("$python" -c \
    "import sysconfig; print(sysconfig.get_path('platlib', 'posix_prefix', vars={'platbase': '.', 'base': '.'}))")
  expect 1 "$prefix/$site"/fluxkernels/_host.*.so
  (cd "$tmp" && PYTHONPATH="$prefix/$site" OPENBLAS_NUM_THREADS=1 PYTHONDONTWRITEBYTECODE=1 "$python" -c \
    "import fluxkernels as fk, numpy as np, sys; assert fk.__file__.startswith(sys.argv[1]); assert fk.legendreke(np.zeros(1), 1)[0, 0] > 1.57" \
    "$prefix/$site/fluxkernels") || { echo "FAIL the installed Python package"; status=1; }
  for f in "$prefix/$site"/fluxkernels/modules/*.mexa64; do
    if readelf -d "$f" | grep -Eq 'RPATH|RUNPATH'; then
      echo "FAIL $f carries $(readelf -d "$f" | grep -E 'RPATH|RUNPATH')"
      status=1
    fi
  done
fi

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

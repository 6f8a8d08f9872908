#!/usr/bin/env bash
# Checks that every module in the given folders defines exactly the two
# dynamic exports mexFunction and mexfilerequiredapiversion, and that no
# module links a BLAS of the other host's integer width: Octave modules
# (.mex) use the process's LP64 libraries, MATLAB-host modules (.mexa64)
# MATLAB's own 64-bit-integer ones. A MATLAB or Simulink module needs nothing
# beyond what the platform provides (libmx, libmex, libsimulink, MATLAB's
# BLAS and LAPACK) and the C and C++ runtime: it would not load where a test
# host's library is missing.
set -u
status=0
found=0
for dir in "$@"; do
  [ -d "$dir" ] || continue
  for f in "$dir"/*.mexa64 "$dir"/*.mex; do
    [ -e "$f" ] || continue
    found=$((found + 1))
    exports=$(nm -D --defined-only "$f" | awk '{print $NF}' | sort | tr '\n' ' ')
    if [ "$exports" != "mexFunction mexfilerequiredapiversion " ]; then
      echo "FAIL $f exports: $exports"
      status=1
    fi
    needed=$(readelf -d "$f" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | tr '\n' ' ')
    case "$f" in
      *.mex) wrong='libopenblas64' ;;
      *) wrong='libblas\.so|liblapack\.so|libopenblas\.so' ;;
    esac
    if [[ $f == *.mexa64 ]]; then
      for lib in $needed; do
        case "$lib" in
          libmx.so|libmex.so|libsimulink.so|libmwblas.so|libmwlapack.so) ;;
          libstdc++.so.6|libm.so.6|libc.so.6|libgcc_s.so.1) ;;
          *) echo "FAIL $f needs $lib, which the platform does not provide"; status=1 ;;
        esac
      done
    fi
    if grep -Eq "$wrong" <<<"$needed"; then
      echo "FAIL $f links a BLAS of the wrong integer width: $needed"
      status=1
    fi
  done
done
echo "checked $found modules"
[ "$found" -gt 0 ] || status=1
exit $status

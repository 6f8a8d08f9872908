#!/usr/bin/env bash
# The kernels library for generated code defines, as global symbols, the
# three kernel routines and nothing else: no BLAS or CBLAS name and no C++
# instance that could meet another definition in a program's link.
set -u
lib=$1
defined=$(nm -g --defined-only "$lib" | awk 'NF == 3 {print $3}' | sort | tr '\n' ' ')
if [ "$defined" != "edgegradf levelcrossf regionmaskf " ]; then
  echo "FAIL $lib defines: $defined"
  exit 1
fi
echo "$lib defines: $defined"

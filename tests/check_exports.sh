#!/usr/bin/env bash
# Checks that every module in the given folders defines exactly the two
# dynamic exports mexFunction and mexfilerequiredapiversion.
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
  done
done
echo "checked $found modules"
[ "$found" -gt 0 ] || status=1
exit $status

#!/usr/bin/env bash
# The Python package installed as a user installs it, then tested there:
# `pip install .` into a virtual environment made from Debian's python3
# (--system-site-packages: NumPy, pytest and the rest come from Debian; no
# network), the pytest suite run against that installed package from another
# folder, then a wheel made by `python3 -m build --wheel --no-isolation`
# installed into a second, fresh environment, imported from another folder,
# and uninstalled, leaving nothing behind. The wheel is built in a CMake
# folder of its own without the substitute hosts (WITH_MATLAB_HOST=OFF), as
# a distribution's build would be.
#
#   bash tests/check_python_install.sh BUILD_DIR
# BUILD_DIR: an existing, configured build; its build is reused.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
export FLUXKERNELS_CMAKE_BUILD="$build" OPENBLAS_NUM_THREADS=1 PYTHONDONTWRITEBYTECODE=1
# matplotlib's font cache and pip's cache stay in the build, out of HOME.
export MPLCONFIGDIR="$build/mplconfig" PIP_NO_CACHE_DIR=1
unset PYTHONPATH
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

venv="$build/venv"
rm -rf "$venv"
/usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/pip" install --quiet --no-build-isolation --no-deps "$src"
echo "== pytest against the installed package"
(cd "$work" && FLUXKERNELS_BUILD_DIR="$build" "$venv/bin/python" -m pytest -q -p no:cacheprovider \
   "$src/tests/python")

echo "== wheel, built as a distribution would (its own CMake folder, no substitute hosts), into a fresh environment, then uninstalled"
rm -rf "$build/dist"
(cd "$src" && FLUXKERNELS_CMAKE_BUILD="$build/wheel-build" /usr/bin/python3 -m build --wheel --no-isolation \
   --outdir "$build/dist" >"$work/wheel.log" 2>&1) || { cat "$work/wheel.log"; exit 1; }
grep -q '^WITH_MATLAB_HOST:BOOL=OFF' "$build/wheel-build/CMakeCache.txt"
/usr/bin/python3 -m venv --system-site-packages "$work/fresh"
"$work/fresh/bin/pip" install --quiet --no-deps "$build"/dist/fluxkernels-*.whl
(cd "$work" && "$work/fresh/bin/python" -c \
  "import fluxkernels as fk, numpy as np; assert fk.legendreke(np.zeros(1), 1)[0, 0] > 1.57; print('wheel ok:', fk.__file__)")
(cd "$work" && "$work/fresh/bin/python" -m pytest -q -p no:cacheprovider "$src/tests/python/test_package.py")
site="$("$work/fresh/bin/python" -c 'import sysconfig; print(sysconfig.get_paths()["platlib"])')"
"$work/fresh/bin/pip" uninstall --quiet -y fluxkernels
left="$(find "$site" -iname '*fluxkernels*')"
if [ -n "$left" ]; then
  echo "pip uninstall left: $left"
  exit 1
fi
echo "uninstall left nothing"

#!/usr/bin/env bash
# Installs what the build needs (Debian 12, as root) when it is missing, then
# configures and builds everything into build/ (or only the given targets).
# Safe to run again: it only installs missing packages and rebuilds what
# changed.
#
#   bash scripts/setup.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake make pkg-config libgtest-dev libbenchmark-dev
          octave liboctave-dev libopenblas64-dev libopenblas-dev gnuplot-nox
          python3-dev python3-pybind11 python3-numpy python3-pytest python3-hypothesis
          python3-matplotlib python3-distributed python3-scipy python3-xarray python3-netcdf4
          python3-venv python3-pip python3-setuptools python3-wheel python3-build
          clang libclang-rt-14-dev libfftw3-dev python3-cvxopt)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq \
    "${missing[@]}" </dev/null >/dev/null
fi

# Debian's python3, for which the packages above install pybind11 and NumPy.
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release \
  -DPython_EXECUTABLE=/usr/bin/python3 >/dev/null
if [ $# -gt 0 ]; then
  cmake --build build -j"$(nproc)" --target "$@"
else
  cmake --build build -j"$(nproc)"
fi

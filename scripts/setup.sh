#!/usr/bin/env bash
# Installs what the build needs (Debian 12, as root) when it is missing, then
# configures and builds everything into build/. Safe to run again: it only
# installs missing packages and rebuilds what changed. Packages named as
# arguments are installed too (scripts/bench.sh names the benchmarks' peers).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake make pkg-config libgtest-dev libbenchmark-dev
          octave liboctave-dev libopenblas64-dev libopenblas-dev gnuplot-nox
          libfftw3-dev "$@")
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

[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"

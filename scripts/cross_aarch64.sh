#!/usr/bin/env bash
# Builds the toolbox for 64-bit Arm Linux with Debian's cross compiler
# (build-aarch64/) and runs the GoogleTest suites under qemu-user: the
# substitute hosts, every function and block module, the kernel tests, and
# cpu_bits_test, which checks that every module gives the bits recorded on
# x86-64 for the same inputs. Installs what it needs (Debian 12, as root):
# the cross compiler, qemu-user, and arm64 multiarch packages (ILP64
# OpenBLAS, GoogleTest, a CBLAS for the generated-code program).
#
#   bash scripts/cross_aarch64.sh
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
apt_install() {
  apt-get -o DPkg::Lock::Timeout=900 install -y -qq "$@" </dev/null >/dev/null
}
host_packages=(g++-aarch64-linux-gnu qemu-user cmake make)
target_packages=(libopenblas64-dev:arm64 libgtest-dev:arm64 libblas-dev:arm64)
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  dpkg --add-architecture arm64
  apt-get -o DPkg::Lock::Timeout=900 update -qq
fi
missing=()
for p in "${host_packages[@]}" "${target_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get -o DPkg::Lock::Timeout=900 update -qq
  apt_install "${missing[@]}"
fi

build=build-aarch64
[ -f $build/CMakeCache.txt ] || cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
  -DWITH_OCTAVE=OFF -DWITH_PYTHON=OFF >/dev/null
cmake --build $build -j"$(nproc)"

# Every ELF object built is an aarch64 one.
for f in $build/modules/*.mexa64 $build/blocks/*.mexa64; do
  readelf -h "$f" | grep -q 'Machine: *AArch64' || { echo "not aarch64: $f"; exit 1; }
done
# No fused multiply-add anywhere in the modules or the kernels library
# (GCC contracts by default on aarch64; the build turns it off).
fused=$(for f in $build/modules/*.mexa64 $build/blocks/*.mexa64 $build/blocks/libblockkernels.a; do
  aarch64-linux-gnu-objdump -d "$f" | { grep -E '\s(fmadd|fmsub|fnmadd|fnmsub|fmla|fmls)\s' || true; } \
    | sed "s|^|$f: |"
done)
if [ -n "$fused" ]; then
  echo "fused multiply-adds found:"; echo "$fused" | head; exit 1
fi
# Single-threaded BLAS keeps every sum in one order. Under qemu-user a test
# cannot start another aarch64 program, so the generated-code program is run
# here and its output compared with the x86-64 record instead.
export OPENBLAS_NUM_THREADS=1
ctest --test-dir $build --output-on-failure -j"$(nproc)" \
  -E '^(matlab_build|module_exports|kernel_library_symbols|blocks_test|python.*)$'
run=(qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/lib/aarch64-linux-gnu)
"${run[@]}" $build/tests/suites --gtest_filter='Blocks.*:*/Blocks.*:-*GeneratedCode*' --gtest_brief=1
"${run[@]}" $build/blocks/generated_model | diff - tests/fixtures/generated_model.txt
echo "aarch64: every suite passed under qemu, with the bits recorded on x86-64"

#!/usr/bin/env bash
# Builds the toolbox for 64-bit Arm Linux with Debian's cross compiler
# (build-aarch64/) and runs the GoogleTest suites under qemu-user: the
# substitute hosts, every function and block module, the kernel tests, and
# cpu_bits_test, which checks that every module gives the bits recorded on
# x86-64 for the same inputs. Installs what it needs (Debian 12, as root):
# the cross compiler, qemu-user, and arm64 multiarch packages (ILP64
# OpenBLAS, GoogleTest, a CBLAS for the generated-code program). Every step
# runs even when one before it failed (after the build), each says how long
# it took, and the exit status is that of the first failure. CI runs it
# after the test command (.ci/run).
#
#   bash scripts/cross_aarch64.sh
set -euo pipefail
start=$SECONDS
step() { echo "aarch64: $1 ($((SECONDS - start)) s so far)"; }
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
step "built"

status=0
failed() { echo "aarch64 FAILED: $1"; [ $status -ne 0 ] || status=1; }
# Every ELF object built is an aarch64 one.
for f in $build/modules/*.mexa64 $build/blocks/*.mexa64; do
  readelf -h "$f" | grep -q 'Machine: *AArch64' || failed "not aarch64: $f"
done
# No fused multiply-add anywhere in the modules or the kernels library
# (GCC contracts by default on aarch64; the build turns it off).
fused=$(for f in $build/modules/*.mexa64 $build/blocks/*.mexa64 $build/blocks/libblockkernels.a; do
  aarch64-linux-gnu-objdump -d "$f" | { grep -E '\s(fmadd|fmsub|fnmadd|fnmsub|fmla|fmls)\s' || true; } \
    | sed "s|^|$f: |"
done)
if [ -n "$fused" ]; then
  echo "$fused" | head
  failed "fused multiply-adds found"
fi
step "objects checked"

# Single-threaded BLAS keeps every sum in one order. The emulator is the
# one of cmake/aarch64-linux-gnu.cmake (the cross toolchain's loader and libc
# together, then the multiarch libraries). A suite that starts copies of
# itself (dispatch_test) starts them through the emulator named here; tests
# that run another program (the generated-code one in blocks_test) are left
# out of CTest, and the program is run below and its output compared with
# the x86-64 record instead.
run=(qemu-aarch64 -L /usr/aarch64-linux-gnu
     -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib:/usr/lib/aarch64-linux-gnu)
export OPENBLAS_NUM_THREADS=1 FLUXKERNELS_TEST_EMULATOR="${run[*]}"
# A suite takes seconds under qemu; ten minutes means it hangs.
ctest --test-dir $build --output-on-failure -j"$(nproc)" --timeout 600 \
  -E '^(matlab_build|module_exports|kernel_library_symbols|blocks_test|python.*)$' ||
  failed "CTest suites under qemu"
step "CTest suites run"
"${run[@]}" $build/tests/suites --gtest_filter='Blocks.*:*/Blocks.*:-*GeneratedCode*' --gtest_brief=1 ||
  failed "the block suites under qemu"
"${run[@]}" $build/blocks/generated_model | diff - tests/fixtures/generated_model.txt ||
  failed "the generated-code program's output differs from the x86-64 record"
step "blocks and generated code run"
if [ $status -eq 0 ]; then
  echo "aarch64: every suite passed under qemu, with the bits recorded on x86-64, in $((SECONDS - start)) s"
fi
exit $status

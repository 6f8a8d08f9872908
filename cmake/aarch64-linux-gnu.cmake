# Cross build for 64-bit Arm Linux with Debian's cross compiler and the
# arm64 multiarch libraries (/usr/lib/aarch64-linux-gnu); programs and tests
# run under qemu-user. Used by scripts/cross_aarch64.sh.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The cross toolchain's C library, then the multiarch libraries. Its dynamic
# loader (found through -L) and its libc must come from the same build of
# glibc, so its library folder comes first: with the multiarch libc6:arm64
# (another Debian build) beside that loader, pthread_create walks its stack
# cache without end, and every test that starts a thread (OpenBLAS's pool
# included) hangs.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu
    -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib:/usr/lib/aarch64-linux-gnu)
# Libraries are found in /usr/lib/aarch64-linux-gnu (CMAKE_LIBRARY_ARCHITECTURE),
# never the build machine's; pkg-config reads the target's files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig)

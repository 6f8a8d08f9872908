// MATLAB's own BLAS and LAPACK libraries, libmwblas and libmwlapack, as the
// runtime provides them: the reference calling convention with 64-bit
// integers, each routine handed on to ILP64 OpenBLAS. Built twice, once per
// library (MWLAPACK selects the LAPACK routines). A module linked to these
// uses whatever BLAS the platform loaded, as one built for MATLAB does.
#include <dlfcn.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#ifndef OPENBLAS64_SONAME
#define OPENBLAS64_SONAME "libopenblas64.so.0"
#endif

namespace {

typedef int64_t blas_int;
typedef size_t char_len;

// The routine of that name in the library this one stands on; it is linked
// in, so it is already loaded.
void *underlying(const char *name) {
    static void *const library = dlopen(OPENBLAS64_SONAME, RTLD_NOW | RTLD_LOCAL);
    void *fn = library ? dlsym(library, name) : nullptr;
    if (!fn) {
        std::fprintf(stderr, "libmw: %s not found in %s\n", name, OPENBLAS64_SONAME);
        std::abort();
    }
    return fn;
}

// OpenBLAS takes a work buffer the first time a thread calls a routine that
// needs one (128 MiB on x86-64; it tries sizes up to 129 MiB), and one more
// per thread of its own that a call uses. When the address space cannot hold
// it (an address-space limit, `ulimit -v`; strict overcommit), it retries
// forever and the call never returns. So before a thread's first call of
// such a routine, the space is taken and given back here, mapped as OpenBLAS
// maps it; a call that finds no room fails as memory running out
// (std::bad_alloc: the module's out-of-memory outcome, MemoryError in
// Python). Once a call has returned on a thread, that thread's buffer exists.
constexpr size_t kOpenblasBuffer = size_t{129} << 20;
// Initial-exec thread-local storage: one byte of the surplus the C library
// keeps for loaded libraries, so that a thread's first call allocates no
// thread-local block (a block's first step allocates nothing).
__thread bool buffer_held __attribute__((tls_model("initial-exec"))) = false;

// Bound at load, as the routines below are.
using ThreadsFn = int (*)();
ThreadsFn threads_bound = reinterpret_cast<ThreadsFn>(underlying("openblas_get_num_threads"));

size_t openblas_threads() {
    if (!threads_bound) threads_bound = reinterpret_cast<ThreadsFn>(underlying("openblas_get_num_threads"));
    const int n = threads_bound();
    return n > 1 ? static_cast<size_t>(n) : 1;
}

void make_room_for_buffer() {
    if (buffer_held) return;
    const size_t bytes = kOpenblasBuffer * openblas_threads();
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    munmap(p, bytes);
}

}  // namespace

// A routine handed on as it is (level 1: no work buffer). Each routine is
// bound when this library is loaded, not at its first call:
// a call then allocates nothing and takes no loader lock (a block's first
// step runs as its others do). A call before the binding, from another
// library's start-up, binds it then.
#define FORWARD(ret, name, params, args)                                                  \
    namespace {                                                                           \
    using name##type = ret(*) params;                                                     \
    name##type name##bound = reinterpret_cast<name##type>(underlying(#name));             \
    }                                                                                     \
    extern "C" __attribute__((visibility("default"))) ret name params {                   \
        if (!name##bound) name##bound = reinterpret_cast<name##type>(underlying(#name));  \
        return name##bound args;                                                          \
    }

// A routine that may take OpenBLAS's work buffer: refused as memory running
// out where that cannot be had, rather than never returning.
#define FORWARD_BUFFERED(name, params, args)                                              \
    namespace {                                                                           \
    using name##type = void(*) params;                                                    \
    name##type name##bound = reinterpret_cast<name##type>(underlying(#name));             \
    }                                                                                     \
    extern "C" __attribute__((visibility("default"))) void name params {                  \
        if (!name##bound) name##bound = reinterpret_cast<name##type>(underlying(#name));  \
        make_room_for_buffer();                                                           \
        name##bound args;                                                                 \
        buffer_held = true;                                                               \
    }

typedef const blas_int *I;  // an integer argument, by address

#if !defined(MWLAPACK)
FORWARD(void, dcopy_, (I n, const double *x, I incx, double *y, I incy), (n, x, incx, y, incy))
FORWARD(void, daxpy_, (I n, const double *a, const double *x, I incx, double *y, I incy),
        (n, a, x, incx, y, incy))
FORWARD(double, ddot_, (I n, const double *x, I incx, const double *y, I incy),
        (n, x, incx, y, incy))
FORWARD(float, sdot_, (I n, const float *x, I incx, const float *y, I incy),
        (n, x, incx, y, incy))
FORWARD_BUFFERED(dgemv_,
        (const char *t, I m, I n, const double *al, const double *a, I lda, const double *x,
         I incx, const double *be, double *y, I incy, char_len lt),
        (t, m, n, al, a, lda, x, incx, be, y, incy, lt))
FORWARD_BUFFERED(dspmv_,
        (const char *u, I n, const double *al, const double *ap, const double *x, I incx,
         const double *be, double *y, I incy, char_len lu),
        (u, n, al, ap, x, incx, be, y, incy, lu))
FORWARD_BUFFERED(dgemm_,
        (const char *ta, const char *tb, I m, I n, I k, const double *al, const double *a,
         I lda, const double *b, I ldb, const double *be, double *c, I ldc, char_len la,
         char_len lb),
        (ta, tb, m, n, k, al, a, lda, b, ldb, be, c, ldc, la, lb))
FORWARD_BUFFERED(sgemm_,
        (const char *ta, const char *tb, I m, I n, I k, const float *al, const float *a, I lda,
         const float *b, I ldb, const float *be, float *c, I ldc, char_len la, char_len lb),
        (ta, tb, m, n, k, al, a, lda, b, ldb, be, c, ldc, la, lb))
#else
FORWARD_BUFFERED(dpptrf_, (const char *u, I n, double *ap, blas_int *info, char_len lu),
        (u, n, ap, info, lu))
FORWARD_BUFFERED(dpptrs_,
        (const char *u, I n, I nrhs, const double *ap, double *b, I ldb, blas_int *info,
         char_len lu),
        (u, n, nrhs, ap, b, ldb, info, lu))
#endif

// MATLAB's own BLAS and LAPACK libraries, libmwblas and libmwlapack, as the
// runtime provides them: the reference calling convention with 64-bit
// integers, each routine handed on to ILP64 OpenBLAS. Built twice, once per
// library (MWLAPACK selects the LAPACK routines). A module linked to these
// uses whatever BLAS the platform loaded, as one built for MATLAB does.
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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

}  // namespace

// Each routine is bound when this library is loaded, not at its first call:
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

typedef const blas_int *I;  // an integer argument, by address

#if !defined(MWLAPACK)
FORWARD(void, dcopy_, (I n, const double *x, I incx, double *y, I incy), (n, x, incx, y, incy))
FORWARD(void, daxpy_, (I n, const double *a, const double *x, I incx, double *y, I incy),
        (n, a, x, incx, y, incy))
FORWARD(double, ddot_, (I n, const double *x, I incx, const double *y, I incy),
        (n, x, incx, y, incy))
FORWARD(float, sdot_, (I n, const float *x, I incx, const float *y, I incy),
        (n, x, incx, y, incy))
FORWARD(void, dgemv_,
        (const char *t, I m, I n, const double *al, const double *a, I lda, const double *x,
         I incx, const double *be, double *y, I incy, char_len lt),
        (t, m, n, al, a, lda, x, incx, be, y, incy, lt))
FORWARD(void, dspmv_,
        (const char *u, I n, const double *al, const double *ap, const double *x, I incx,
         const double *be, double *y, I incy, char_len lu),
        (u, n, al, ap, x, incx, be, y, incy, lu))
FORWARD(void, dgemm_,
        (const char *ta, const char *tb, I m, I n, I k, const double *al, const double *a,
         I lda, const double *b, I ldb, const double *be, double *c, I ldc, char_len la,
         char_len lb),
        (ta, tb, m, n, k, al, a, lda, b, ldb, be, c, ldc, la, lb))
FORWARD(void, sgemm_,
        (const char *ta, const char *tb, I m, I n, I k, const float *al, const float *a, I lda,
         const float *b, I ldb, const float *be, float *c, I ldc, char_len la, char_len lb),
        (ta, tb, m, n, k, al, a, lda, b, ldb, be, c, ldc, la, lb))
#else
FORWARD(void, dpptrf_, (const char *u, I n, double *ap, blas_int *info, char_len lu),
        (u, n, ap, info, lu))
FORWARD(void, dpptrs_,
        (const char *u, I n, I nrhs, const double *ap, double *b, I ldb, blas_int *info,
         char_len lu),
        (u, n, nrhs, ap, b, ldb, info, lu))
#endif

// The grid-wide loops of an iteration, compiled for each vector path of the
// kernels (SSE2, AVX2, AVX-512, as gateway/simd.h picks and
// FLUXKERNELS_SIMD lowers). Each element takes the same operations in the
// same order on every path, and the dot product's eight partial sums are
// added in a fixed order, so every path gives the same bits.
#ifndef EQCORE_GRID_LOOPS_H
#define EQCORE_GRID_LOOPS_H

#include <cstddef>

#include "gateway/simd.h"

namespace grid_loops {

#define EQ_INLINE __attribute__((always_inline)) inline

// y += a x.
template <int L>
EQ_INLINE void axpy_lanes(double *y, const double *x, double a, size_t n) {
    for (size_t p = 0; p < n; ++p) y[p] += x[p] * a;
}

// out = a . b, in eight interleaved partial sums.
template <int L>
EQ_INLINE void dot_lanes(double *out, const double *a, const double *b, size_t n) {
    double part[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    size_t p = 0;
    for (; p + 8 <= n; p += 8)
        for (int k = 0; k < 8; ++k) part[k] += a[p + k] * b[p + k];
    for (int k = 0; p < n; ++p, ++k) part[k] += a[p] * b[p];
    *out = ((part[0] + part[1]) + (part[2] + part[3])) + ((part[4] + part[5]) + (part[6] + part[7]));
}

// Anderson mixing's differences: v = f - fo, u = (x - xo) + relax v.
template <int L>
EQ_INLINE void differences_lanes(double *v, double *u, const double *f, const double *fo,
                                 const double *x, const double *xo, double relax, size_t n) {
    for (size_t p = 0; p < n; ++p) {
        v[p] = f[p] - fo[p];
        u[p] = (x[p] - xo[p]) + relax * v[p];
    }
}

// v -= r q and u -= r w (Gram-Schmidt on a pair of vectors).
template <int L>
EQ_INLINE void remove_lanes(double *v, double *u, const double *q, const double *w, double r,
                            size_t n) {
    for (size_t p = 0; p < n; ++p) {
        v[p] = v[p] - r * q[p];
        u[p] = u[p] - r * w[p];
    }
}

// v *= s, u *= s.
template <int L>
EQ_INLINE void scale_lanes(double *v, double *u, double s, size_t n) {
    for (size_t p = 0; p < n; ++p) {
        v[p] = v[p] * s;
        u[p] = u[p] * s;
    }
}

// out = x + relax f.
template <int L>
EQ_INLINE void relaxed_lanes(double *out, const double *x, const double *f, double relax, size_t n) {
    for (size_t p = 0; p < n; ++p) out[p] = x[p] + relax * f[p];
}

// out = a + b.
template <int L>
EQ_INLINE void sum_lanes(double *out, const double *a, const double *b, size_t n) {
    for (size_t p = 0; p < n; ++p) out[p] = a[p] + b[p];
}

// y -= r w.
template <int L>
EQ_INLINE void subtract_lanes(double *y, const double *w, double r, size_t n) {
    for (size_t p = 0; p < n; ++p) y[p] = y[p] - r * w[p];
}

#undef EQ_INLINE

SIMD_PATHS(axpy, axpy_lanes, (double *y, const double *x, double a, size_t n), (y, x, a, n))
SIMD_PATHS(dot_into, dot_lanes, (double *out, const double *a, const double *b, size_t n),
           (out, a, b, n))
SIMD_PATHS(differences, differences_lanes,
           (double *v, double *u, const double *f, const double *fo, const double *x,
            const double *xo, double relax, size_t n),
           (v, u, f, fo, x, xo, relax, n))
SIMD_PATHS(remove, remove_lanes,
           (double *v, double *u, const double *q, const double *w, double r, size_t n),
           (v, u, q, w, r, n))
SIMD_PATHS(scale, scale_lanes, (double *v, double *u, double s, size_t n), (v, u, s, n))
SIMD_PATHS(relaxed, relaxed_lanes,
           (double *out, const double *x, const double *f, double relax, size_t n),
           (out, x, f, relax, n))
SIMD_PATHS(sum, sum_lanes, (double *out, const double *a, const double *b, size_t n),
           (out, a, b, n))
SIMD_PATHS(subtract, subtract_lanes, (double *y, const double *w, double r, size_t n),
           (y, w, r, n))

inline double dot(const double *a, const double *b, size_t n) {
    double v;
    dot_into(&v, a, b, n);
    return v;
}

}  // namespace grid_loops

#endif

// The pieces of a primal-dual interior-point step (Mehrotra's predictor and
// corrector) that qpgeneral and qpbound take alike: the factor and solves
// with the packed normal matrix, the gradient, the step to the boundary of
// the positive orthant, the centring target and the largest-component test.
// Each routine fixes its own order of operations, which is part of the
// solvers' results. Nothing here touches the gateway, so that the solvers'
// kernels build without it.
#ifndef QP_INTERIOR_POINT_STEPS_H
#define QP_INTERIOR_POINT_STEPS_H

#include <cmath>
#include <cstdint>

#include "gateway/linalg.h"

namespace interior_point {

// Cholesky factor of the packed upper matrix m in place; false when it is not
// positive definite. Nothing to do for n = 0.
inline bool factor(int32_t n, double *m) {
    return n <= 0 || LAPACKE_dpptrf(LAPACK_COL_MAJOR, 'U', n, m) == 0;
}

// Solve M*b = b from the packed Cholesky factor of M (nothing to do for n = 0,
// which the library would see as a leading dimension of 0).
inline void solve(int32_t n, const double *chol, double *b) {
    if (n > 0) LAPACKE_dpptrs(LAPACK_COL_MAJOR, 'U', n, 1, chol, b, n);
}

// g := H*x + c, H packed upper.
inline void gradient(int32_t n, const double *h, const double *c, const double *x, double *g) {
    cblas_dcopy(n, c, 1, g, 1);
    if (n > 0) cblas_dspmv(CblasColMajor, CblasUpper, n, 1.0, h, x, 1, 1.0, g, 1);
}

// True when some element of v is zero: the scaling v would divide by.
inline bool holds_zero(int32_t n, const double *v) {
    for (int32_t i = 0; i < n; ++i)
        if (v[i] == 0) return true;
    return false;
}

// The largest fraction, capped at 1, of the negated step (p, q) that keeps
// x and z in the orthant of sign a: a step component binds where its product
// with a is positive. Scanned from the last element down; with a = 0 or NaN,
// or a NaN quotient, nothing binds.
inline double step_length(int32_t n, double a, const double *x, const double *z, const double *p,
                          const double *q) {
    double alpha = 1.0;
    for (int32_t i = n - 1; i >= 0; --i) {
        if (p[i] * a > 0 && x[i] / p[i] < alpha) alpha = x[i] / p[i];
        if (q[i] * a > 0 && z[i] / q[i] < alpha) alpha = z[i] / q[i];
    }
    return alpha;
}

// Centring target sigma*mu with sigma = (mu_aff/mu)^3, mu = x'z/n, after the
// predictor's fraction alpha of the negated step (p, q); sums taken from the
// last element down.
inline double centring_target(int32_t n, const double *x, const double *z, const double *p,
                              const double *q, double alpha) {
    double gap = 0, gap_aff = 0;
    for (int32_t i = n - 1; i >= 0; --i) {
        gap += x[i] * z[i];
        gap_aff += (x[i] - alpha * p[i]) * (z[i] - alpha * q[i]);
    }
    const double ratio = gap_aff / gap;
    return (ratio * ratio) * (gap_aff / n);
}

// e := |r| where it is larger; a NaN makes the largest NaN, which never meets
// a tolerance.
inline void widen(double &e, double r) {
    r = std::fabs(r);
    if (r > e || std::isnan(r)) e = r;
}

// Whether every one of the first n values is finite: an iterate holding NaN
// or an infinity is a failure, whatever the step test said.
inline bool all_finite(int32_t n, const double *v) {
    for (int32_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

}  // namespace interior_point

#endif

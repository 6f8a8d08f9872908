// The qpgeneral solver: convex quadratic programme with general inequality
// constraints,
//
//   minimise 1/2 x'Hx + c'x  subject to  A*x >= b,
//
// by a primal-dual interior-point method with Mehrotra's predictor-corrector
// steps on (x, s, z), s = A*x - b the slack and z the multipliers. The
// qpgeneral module and the equilibrium code both call solve, so that there
// is one copy of the iteration; all storage is the caller's.
#ifndef QP_QPGENERAL_KERNEL_H
#define QP_QPGENERAL_KERNEL_H

#include <cmath>
#include <cstdint>

#include "gateway/linalg.h"
#include "gateway/sizes.h"
#include "qp/interior_point_steps.h"
#include "qp/normal_matrix.h"

namespace qpgeneral_kernel {

// y := alpha*op(A)*x + beta*y with A m-by-n (op by trans). An empty A gives
// a zero product, so y := beta*y; the library is then kept out of it, since it
// would be handed a leading dimension of 0 and its quick return leaves y
// unscaled.
inline void gemv(CBLAS_TRANSPOSE trans, int32_t m, int32_t n, double alpha, const double *a,
                 const double *x, double beta, double *y) {
    if (m > 0 && n > 0) {
        cblas_dgemv(CblasColMajor, trans, m, n, alpha, a, m, x, 1, beta, y, 1);
        return;
    }
    const int32_t len = trans == CblasNoTrans ? m : n;
    for (int32_t i = 0; i < len; ++i) y[i] = beta * y[i];
}

// Doubles of `work` that solve takes: n*(n+1)/2 + 2n + 6ni, then the
// normal matrix's own working storage. In 64 bits: the packed part alone may
// already fill the 32-bit range.
inline int64_t work_count(int32_t n, int32_t ni) {
    return sizes::packed(n) + 2 * static_cast<int64_t>(n) + 6 * static_cast<int64_t>(ni) +
           normal_kernel::work_count(n, ni);
}

// The iteration on x, s, z in place; returns whether the residual test was
// met. work holds work_count(n, ni) doubles.
inline bool iterate(int32_t n, int32_t ni, const double *H, const double *c, const double *A,
                    const double *b, double *x, double *s, double *z, double tol, int32_t nit,
                    double *work, int32_t threads) {
    const int32_t np = static_cast<int32_t>(sizes::packed(n));
    double *M = work;
    double *t = M + np;
    double *rd = t + ni;
    double *rp = rd + n;
    double *w = rp + ni;
    double *dx = w + ni;
    double *ps = dx + n;
    double *y = ps + ni;
    double *g = y + ni;
    double *u = g + ni;

    bool ok = false;
    for (int32_t left = nit; left > 0; --left) {
        ok = true;
        if (interior_point::holds_zero(ni, s)) return false;
        for (int32_t i = 0; i < ni; ++i) {
            t[i] = z[i] / s[i];
            if (std::isinf(t[i]) || std::isnan(t[i])) return false;
        }

        // Normal matrix H + A'*diag(t)*A, upper packed. Each element takes its
        // terms in increasing row order of A: that order fixes its rounding.
        normal_kernel::normal_matrix_threads(M, H, A, t, n, ni, u, threads);
        if (!interior_point::factor(n, M)) return false;

        // Residuals: rd = Hx + c - A'z, rp = b - Ax.
        interior_point::gradient(n, H, c, x, rd);
        gemv(CblasTrans, ni, n, -1.0, A, z, 1.0, rd);
        cblas_dcopy(ni, b, 1, rp, 1);
        gemv(CblasNoTrans, ni, n, -1.0, A, x, 1.0, rp);

        // Predictor (affine-scaling) direction; ps and y hold the negated
        // slack step and A*(x + dx) - b.
        for (int32_t i = 0; i < ni; ++i) w[i] = t[i] * rp[i];
        cblas_dcopy(n, rd, 1, dx, 1);
        gemv(CblasTrans, ni, n, 1.0, A, w, -1.0, dx);
        interior_point::solve(n, M, dx);
        cblas_dcopy(ni, rp, 1, y, 1);
        gemv(CblasNoTrans, ni, n, 1.0, A, dx, -1.0, y);
        for (int32_t i = 0; i < ni; ++i) ps[i] = s[i] - y[i];

        // The slack and multiplier steps are -ps and dz = -t.*y; the
        // multipliers' bound is tested through s/y = z/(t.*y).
        double alpha = interior_point::step_length(ni, 1.0, s, s, ps, y);
        for (int32_t i = 0; i < ni; ++i) y[i] = t[i] * y[i];

        const double target = interior_point::centring_target(ni, s, z, ps, y, alpha);

        // Corrector: the second-order and centring terms added to the
        // right side, solved with the same factor.
        for (int32_t i = 0; i < ni; ++i) {
            g[i] = ps[i] * y[i];
            g[i] = target - g[i];
            g[i] = g[i] / z[i];
        }
        for (int32_t i = 0; i < ni; ++i) {
            y[i] = t[i] * g[i];
            w[i] = w[i] + y[i];
        }
        cblas_dcopy(n, rd, 1, dx, 1);
        gemv(CblasTrans, ni, n, 1.0, A, w, -1.0, dx);
        interior_point::solve(n, M, dx);
        for (int32_t i = 0; i < ni; ++i) y[i] = rp[i] + g[i];
        gemv(CblasNoTrans, ni, n, 1.0, A, dx, -1.0, y);
        for (int32_t i = 0; i < ni; ++i) {
            ps[i] = y[i] + g[i];
            ps[i] = s[i] - ps[i];
        }

        alpha = interior_point::step_length(ni, 1.0, s, s, ps, y);
        const double tau = 0.99 * alpha;
        for (int32_t i = 0; i < ni; ++i) y[i] = t[i] * y[i];

        cblas_daxpy(n, tau, dx, 1, x, 1);
        cblas_daxpy(ni, -tau, ps, 1, s, 1);
        cblas_daxpy(ni, -tau, y, 1, z, 1);

        // Largest residual of this step: dual residual, then the primal one
        // with the updated slack. A NaN component makes the largest NaN,
        // which never meets the tolerance.
        double e = 0;
        for (int32_t i = n - 1; i >= 0; --i) interior_point::widen(e, rd[i]);
        for (int32_t i = ni - 1; i >= 0; --i) interior_point::widen(e, rp[i] + s[i]);
        ok = tol > e;
        if (ok) break;
    }
    return ok;
}
// Runs up to nit steps (none for nit <= 0) from (x, s, z), s and z strictly
// positive, updating them in place; the steps stop when the largest residual
// of a step falls below tol, or on numerical trouble. H is n-by-n packed
// upper, c n doubles, A ni-by-n column-major, b ni doubles; work holds
// work_count(n, ni) doubles. threads: the normal matrix's thread count (1 or
// more; the bits do not depend on it, and with 1 nothing is allocated).
// Returns true only when the residual test was met and x, s and z are all
// finite: a NaN or an infinity anywhere in the result is a failure, whatever
// the last test said.
inline bool solve(int32_t n, int32_t ni, const double *H, const double *c, const double *A,
                  const double *b, double *x, double *s, double *z, double tol, int32_t nit,
                  double *work, int32_t threads) {
    const bool met = iterate(n, ni, H, c, A, b, x, s, z, tol, nit > 0 ? nit : 0, work, threads);
    return met && interior_point::all_finite(n, x) && interior_point::all_finite(ni, s) &&
           interior_point::all_finite(ni, z);
}

}  // namespace qpgeneral_kernel

#endif

// qpgeneral: convex quadratic programme with general inequality constraints,
//
//   minimise 1/2 x'Hx + c'x  subject to  A*x >= b,
//
// by a primal-dual interior-point method with Mehrotra's predictor-corrector
// steps on (x, s, z), s = A*x - b the slack and z the multipliers.
// Calling syntax, arguments and messages: help/qpgeneral.m.
//
// H is the n-by-n Hessian in packed upper storage (n*(n+1)/2 doubles), C the
// n-vector c, A the ni-by-n constraint matrix, B the ni-vector b; (X0, S0, Z0)
// the starting point with S0 and Z0 strictly positive. The iteration stops
// when the largest residual of a step falls below TOL, after NIT steps, or on
// numerical trouble; X, S, Z are the last iterate and OK (logical) tells
// whether the residual test was met. A negative NIT counts as 0. A problem
// without constraint rows or without variables runs the same iteration on
// what is left of it.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "gateway/gateway.h"
#include "gateway/sizes.h"
#include "gateway/linalg.h"
#include "qp/interior_point.h"
#include "qp/normal_matrix.h"

namespace {
enum { IN_H, IN_C, IN_A, IN_B, IN_X0, IN_S0, IN_Z0, IN_TOL, IN_NIT, N_IN };
enum { OUT_X, OUT_S, OUT_Z, OUT_OK, N_OUT };

// y := alpha*op(A)*x + beta*y with A m-by-n (op by trans). An empty A gives
// a zero product, so y := beta*y; the library is then kept out of it, since it
// would be handed a leading dimension of 0 and its quick return leaves y
// unscaled.
void gemv(CBLAS_TRANSPOSE trans, int32_t m, int32_t n, double alpha, const double *a,
          const double *x, double beta, double *y) {
    if (m > 0 && n > 0) {
        cblas_dgemv(CblasColMajor, trans, m, n, alpha, a, m, x, 1, beta, y, 1);
        return;
    }
    const int32_t len = trans == CblasNoTrans ? m : n;
    for (int32_t i = 0; i < len; ++i) y[i] = beta * y[i];
}

// Threads for the normal matrix: FLUXKERNELS_THREADS (1 to 64), read once;
// 1 when unset or not such a number, since the host may run calls on threads
// of its own.
int32_t normal_matrix_threads() {
    static const int32_t count = [] {
        const char *text = std::getenv("FLUXKERNELS_THREADS");
        if (text == nullptr) return 1;
        char *end = nullptr;
        const long v = std::strtol(text, &end, 10);
        return end != text && *end == '\0' && v >= 1 && v <= 64 ? static_cast<int32_t>(v) : 1;
    }();
    return count;
}

// The iteration on x, s, z in place; returns the convergence flag.
// work holds n*(n+1)/2 + 2n + 6ni doubles, then the normal matrix's own
// working storage.
bool iterate(int32_t n, int32_t ni, const double *H, const double *c, const double *A,
             const double *b, double *x, double *s, double *z, double tol, int32_t nit,
             double *work) {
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
        normal_kernel::normal_matrix_threads(M, H, A, t, n, ni, u, normal_matrix_threads());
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
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const gw::Gate g{"qpgeneral", nlhs, nrhs, prhs};
    gw::nargin_exactly(g, N_IN);
    const int32_t n = gw::count(g, IN_C, "C");
    const int32_t ni = gw::rows(g, IN_A, "A");
    gw::need_class(g, IN_H, "H", gw::kDouble);
    gw::need_count(g, IN_H, "H", "n*(n+1)/2", sizes::packed(n));
    gw::need_class(g, IN_C, "C", gw::kDouble);
    gw::need_class(g, IN_A, "A", gw::kDouble);
    gw::need_columns(g, IN_A, "A", "n", n);
    gw::need_class(g, IN_B, "B", gw::kDouble);
    gw::need_count(g, IN_B, "B", "ni", ni);
    gw::need_class(g, IN_X0, "X0", gw::kDouble);
    gw::need_count(g, IN_X0, "X0", "n", n);
    gw::need_class(g, IN_S0, "S0", gw::kDouble);
    gw::need_count(g, IN_S0, "S0", "ni", ni);
    gw::need_class(g, IN_Z0, "Z0", gw::kDouble);
    gw::need_count(g, IN_Z0, "Z0", "ni", ni);
    gw::need_numeric_scalar(g, IN_TOL, "TOL");
    const double tol = interior_point::tolerance(g, IN_TOL);
    gw::need_numeric_scalar(g, IN_NIT, "NIT");
    const int32_t nit = gw::count_value(g, IN_NIT, "NIT");
    gw::nargout_at_most(g, N_OUT);

    mxArray *out[N_OUT];
    out[OUT_X] = gw::new_double(n, 1);
    out[OUT_S] = gw::new_double(ni, 1);
    out[OUT_Z] = gw::new_double(ni, 1);
    double *x = gw::doubles(out[OUT_X]);
    double *s = gw::doubles(out[OUT_S]);
    double *z = gw::doubles(out[OUT_Z]);

    // Sized in 64 bits: the packed part alone may already fill the 32-bit range.
    const int64_t nwork =
        sizes::packed(n) + 2 * static_cast<int64_t>(n) + 6 * static_cast<int64_t>(ni) +
        normal_kernel::work_count(n, ni);
    double *work = gw::scratch<double>(nwork);
    cblas_dcopy(n, gw::doubles(prhs[IN_X0]), 1, x, 1);
    cblas_dcopy(ni, gw::doubles(prhs[IN_S0]), 1, s, 1);
    cblas_dcopy(ni, gw::doubles(prhs[IN_Z0]), 1, z, 1);

    const bool ok = iterate(n, ni, gw::doubles(prhs[IN_H]), gw::doubles(prhs[IN_C]),
                            gw::doubles(prhs[IN_A]), gw::doubles(prhs[IN_B]), x, s, z,
                            tol, nit > 0 ? nit : 0, work);
    // A NaN or an infinity anywhere in the result is a failure, whatever the
    // last test said.
    out[OUT_OK] = mxCreateLogicalScalar(ok && interior_point::all_finite(n, x) &&
                                        interior_point::all_finite(ni, s) &&
                                        interior_point::all_finite(ni, z));
    gw::release(work);
    gw::hand_out(g, plhs, out, N_OUT);
}

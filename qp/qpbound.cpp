// qpbound: convex quadratic programme with a sign bound on every variable,
//
//   minimise 1/2 x'Hx + c'x  subject to  sign(A)*x >= 0,
//
// by a primal-dual interior-point method with Mehrotra's predictor-corrector
// steps on (x, z), z the bound multipliers (Hx + c = z at a solution).
// Calling syntax, arguments and messages: help/qpbound.m.
//
// H is the n-by-n Hessian in packed upper storage (n*(n+1)/2 doubles), C the
// n-vector c; the sign of the scalar A picks the orthant (positive: x, z >= 0;
// negative: x, z <= 0; zero or NaN: no bound). (X0, Z0) is the starting point
// inside the orthant. The iteration stops when the largest component of a
// step falls below TOL, after NIT steps, or on numerical trouble; X, Z are the
// last iterate and OK (logical) tells whether the step test was met. A
// negative NIT counts as 0; with n = 0 the empty step meets any positive TOL.
#include <cmath>
#include <cstdint>

#include "gateway/gateway.h"
#include "gateway/sizes.h"
#include "gateway/linalg.h"
#include "qp/interior_point.h"

namespace {
enum { IN_H, IN_C, IN_A, IN_X0, IN_Z0, IN_TOL, IN_NIT, N_IN };
enum { OUT_X, OUT_Z, OUT_OK, N_OUT };

// The iteration on x, z in place; returns the convergence flag.
// work holds n*(n+1)/2 + 4n doubles.
bool iterate(int32_t n, const double *H, const double *c, double a, double *x, double *z,
             double tol, int32_t nit, double *work) {
    const int32_t np = static_cast<int32_t>(sizes::packed(n));
    double *M = work;
    double *w = M + np;
    double *f = w + n;
    double *p = f + n;
    double *q = p + n;

    bool ok = false;
    for (int32_t left = nit; left > 0; --left) {
        ok = true;
        if (interior_point::holds_zero(n, x)) return false;

        // M = H + diag(z./x); diagonal element i of column i sits at
        // i*(i+1)/2 + i counted from 0.
        cblas_dcopy(np, H, 1, M, 1);
        for (int32_t i = n - 1; i >= 0; --i) {
            w[i] = z[i] / x[i];
            M[static_cast<int64_t>(i) * (i + 1) / 2 + i] += w[i];
        }
        if (!interior_point::factor(n, M)) return false;

        // Predictor: p = -dx = M \ (Hx + c), q = -dz.
        interior_point::gradient(n, H, c, x, p);
        interior_point::solve(n, M, p);
        for (int32_t i = 0; i < n; ++i) q[i] = z[i] - w[i] * p[i];

        double alpha = interior_point::step_length(n, a, x, z, p, q);
        const double target = interior_point::centring_target(n, x, z, p, q, alpha);

        // Corrector: r = M \ f lands in q's storage, then p and q become the
        // combined direction.
        for (int32_t i = 0; i < n; ++i) f[i] = (q[i] * p[i] - target) / x[i];
        cblas_dcopy(n, f, 1, q, 1);
        interior_point::solve(n, M, q);
        for (int32_t i = 0; i < n; ++i) {
            p[i] = p[i] + q[i];
            q[i] = f[i] + z[i] - w[i] * p[i];
        }

        alpha = interior_point::step_length(n, a, x, z, p, q);
        const double tau = 0.99 * alpha;

        // Update, and the largest component of the full direction; a NaN
        // component makes the largest NaN, which never meets the tolerance.
        double e = 0;
        for (int32_t i = 0; i < n; ++i) {
            x[i] = x[i] - tau * p[i];
            z[i] = z[i] - tau * q[i];
            interior_point::widen(e, p[i]);
        }
        ok = tol > e;
        if (ok) break;
    }
    return ok;
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const gw::Gate g{"qpbound", nlhs, nrhs, prhs};
    gw::nargin_exactly(g, N_IN);
    const int32_t n = gw::count(g, IN_C, "C");
    gw::need_class(g, IN_H, "H", gw::kDouble);
    gw::need_count(g, IN_H, "H", "n*(n+1)/2", sizes::packed(n));
    gw::need_class(g, IN_C, "C", gw::kDouble);
    gw::need_numeric_scalar(g, IN_A, "A");
    gw::need_class(g, IN_X0, "X0", gw::kDouble);
    gw::need_count(g, IN_X0, "X0", "n", n);
    gw::need_class(g, IN_Z0, "Z0", gw::kDouble);
    gw::need_count(g, IN_Z0, "Z0", "n", n);
    // The limit is checked before the tolerance.
    gw::need_numeric_scalar(g, IN_NIT, "NIT");
    const int32_t nit = gw::count_value(g, IN_NIT, "NIT");
    gw::need_numeric_scalar(g, IN_TOL, "TOL");
    const double tol = interior_point::tolerance(g, IN_TOL);
    gw::nargout_at_most(g, N_OUT);

    mxArray *out[N_OUT];
    out[OUT_X] = gw::new_double(n, 1);
    out[OUT_Z] = gw::new_double(n, 1);
    double *x = gw::doubles(out[OUT_X]);
    double *z = gw::doubles(out[OUT_Z]);
    cblas_dcopy(n, gw::doubles(prhs[IN_X0]), 1, x, 1);
    cblas_dcopy(n, gw::doubles(prhs[IN_Z0]), 1, z, 1);

    // Sized in 64 bits: the packed part alone may already fill the 32-bit range.
    const int64_t nwork = sizes::packed(n) + 4 * static_cast<int64_t>(n);
    double *work = gw::scratch<double>(nwork);

    const bool ok = iterate(n, gw::doubles(prhs[IN_H]), gw::doubles(prhs[IN_C]),
                            gw::scalar(prhs[IN_A]), x, z, tol,
                            nit > 0 ? nit : 0, work);
    // A NaN or an infinity anywhere in the result is a failure, whatever the
    // last test said.
    out[OUT_OK] = mxCreateLogicalScalar(ok && interior_point::all_finite(n, x) &&
                                        interior_point::all_finite(n, z));
    gw::release(work);
    gw::hand_out(g, plhs, out, N_OUT);
}

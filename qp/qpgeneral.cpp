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
#include <cstdint>
#include <cstdlib>

#include "gateway/gateway.h"
#include "gateway/sizes.h"
#include "gateway/linalg.h"
#include "qp/interior_point.h"
#include "qp/qpgeneral_kernel.h"

namespace {
enum { IN_H, IN_C, IN_A, IN_B, IN_X0, IN_S0, IN_Z0, IN_TOL, IN_NIT, N_IN };
enum { OUT_X, OUT_S, OUT_Z, OUT_OK, N_OUT };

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

    double *work = gw::scratch<double>(qpgeneral_kernel::work_count(n, ni));
    cblas_dcopy(n, gw::doubles(prhs[IN_X0]), 1, x, 1);
    cblas_dcopy(ni, gw::doubles(prhs[IN_S0]), 1, s, 1);
    cblas_dcopy(ni, gw::doubles(prhs[IN_Z0]), 1, z, 1);

    const bool ok = qpgeneral_kernel::solve(n, ni, gw::doubles(prhs[IN_H]),
                                            gw::doubles(prhs[IN_C]), gw::doubles(prhs[IN_A]),
                                            gw::doubles(prhs[IN_B]), x, s, z, tol, nit, work,
                                            normal_matrix_threads());
    out[OUT_OK] = mxCreateLogicalScalar(ok);
    gw::release(work);
    gw::hand_out(g, plhs, out, N_OUT);
}

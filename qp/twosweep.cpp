// twosweep: block Gauss-Seidel sweeps on a coupled pair of block equations.
// Calling syntax, arguments and messages: help/twosweep.m.
//
// Approximates the solution of  xa + A*xb = a1,  B*xa + xb = b1  (A na-by-nb,
// B nb-by-na, na and nb the element counts of a1 and b1) by ni sweeps from
// the start xb = b0: each sweep takes xa from the first equation with the
// latest xb, then xb from the second with that new xa. No convergence test:
// the caller chooses ni. XA is na-by-1 (zeros when ni is 0), XB nb-by-1.
#include <cstdint>

#include "gateway/gateway.h"
#include "gateway/linalg.h"

namespace {
enum { IN_A1, IN_B1, IN_B0, IN_A, IN_B, IN_NI, N_IN };
enum { OUT_XA, OUT_XB, N_OUT };

// y := rhs - M*x for an m-by-n M. An empty block couples nothing (the product
// is an empty sum), and must not reach the BLAS with a leading dimension of 0.
void residual(double *y, const double *rhs, const double *M, const double *x, int32_t m,
              int32_t n) {
    cblas_dcopy(m, rhs, 1, y, 1);
    if (m > 0 && n > 0) cblas_dgemv(CblasColMajor, CblasNoTrans, m, n, -1.0, M, m, x, 1, 1.0, y, 1);
}

void sweeps(double *xa, double *xb, const double *a1, const double *b1, const double *b0,
            const double *A, const double *B, int32_t na, int32_t nb, int32_t ni) {
    cblas_dcopy(nb, b0, 1, xb, 1);
    for (int32_t k = 0; k < ni; ++k) {
        residual(xa, a1, A, xb, na, nb);
        residual(xb, b1, B, xa, nb, na);
    }
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const gw::Gate g{"twosweep", nlhs, nrhs, prhs};
    gw::nargin_exactly(g, N_IN);
    const int32_t na = gw::count(g, IN_A1, "a1");
    const int32_t nb = gw::count(g, IN_B1, "b1");
    gw::need_class(g, IN_A1, "a1", gw::kDouble);
    gw::need_class(g, IN_B1, "b1", gw::kDouble);
    gw::need_class(g, IN_B0, "b0", gw::kDouble);
    gw::need_count(g, IN_B0, "b0", "nb", nb);
    gw::need_class(g, IN_A, "A", gw::kDouble);
    gw::need_count(g, IN_A, "A", "na*nb", int64_t{na} * nb);
    gw::need_class(g, IN_B, "B", gw::kDouble);
    gw::need_count(g, IN_B, "B", "nb*na", int64_t{nb} * na);
    gw::need_numeric_scalar(g, IN_NI, "ni");
    bool exact = false;
    const double sweeps_asked = gw::scalar(prhs[IN_NI]);
    const int32_t ni = gw::truncate(sweeps_asked, &exact);
    // A negative count would otherwise run until the counter wraps.
    if (!exact || ni < 0)
        gw::fail(g, "inputSize", "expects ni to be a sweep count from 0 to %d but got %g instead",
                 INT32_MAX, sweeps_asked);
    gw::nargout_at_most(g, N_OUT);

    mxArray *out[N_OUT];
    out[OUT_XA] = gw::new_double(na, 1);
    out[OUT_XB] = gw::new_double(nb, 1);
    sweeps(gw::doubles(out[OUT_XA]), gw::doubles(out[OUT_XB]), gw::doubles(prhs[IN_A1]),
           gw::doubles(prhs[IN_B1]), gw::doubles(prhs[IN_B0]), gw::doubles(prhs[IN_A]),
           gw::doubles(prhs[IN_B]), na, nb, ni);
    gw::hand_out(g, plhs, out, N_OUT);
}

// basisintegral: primitives of three sampled profiles, taken from the last
// sample, by the trapezoidal rule.
// Calling syntax, arguments and messages: help/basisintegral.m.
//
// GNG is an n-by-3 double matrix, row i sampled at x = i/(n-1); F is n-by-3
// with F(n,:) = 0 and F(i,:) the trapezoidal approximation of minus the
// integral from x_i to 1, the same convention as the primitives of the
// tribasis functions, which vanish at x = 1.
#include "gateway/gateway.h"

namespace {
enum { IN_GNG, N_IN };
enum { OUT_F, N_OUT };

// Accumulates from the last row to the first so that every row carries the
// rounding of the rows below it, in one fixed order.
void primitives(double *f, const double *g, int32_t n) {
    if (n <= 0) return;
    const double *g0 = g, *g1 = g + n, *g2 = g + 2 * n;
    double *f0 = f, *f1 = f + n, *f2 = f + 2 * n;
    f0[n - 1] = 0.0;
    f1[n - 1] = 0.0;
    f2[n - 1] = 0.0;
    if (n == 1) return;
    const double s = -0.5 / static_cast<double>(n - 1);
    for (int32_t i = n - 1; i >= 1; --i) {
        f0[i - 1] = (g0[i] + g0[i - 1]) * s + f0[i];
        f1[i - 1] = (g1[i] + g1[i - 1]) * s + f1[i];
        f2[i - 1] = (g2[i] + g2[i - 1]) * s + f2[i];
    }
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const gw::Gate g{"basisintegral", nlhs, nrhs, prhs};
    gw::nargin_exactly(g, N_IN);
    const int32_t n = gw::rows(g, IN_GNG, "GNG");
    gw::need_class(g, IN_GNG, "GNG", gw::kDouble);
    gw::need_columns(g, IN_GNG, "GNG", "3", 3);
    gw::nargout_at_most(g, N_OUT);

    mxArray *out[N_OUT];
    out[OUT_F] = gw::new_double(n, 3);
    primitives(gw::doubles(out[OUT_F]), gw::doubles(prhs[IN_GNG]), n);
    gw::hand_out(g, plhs, out, N_OUT);
}

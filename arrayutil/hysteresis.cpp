// hysteresis: two-threshold trigger (Schmitt trigger) over a sampled signal.
// Calling syntax, arguments and messages: help/hysteresis.m.
//
// X is a double signal, its elements in storage order the samples; XL and
// XH the lower and upper thresholds (numeric scalars). Y has X's rows and
// columns and holds 1 (high) or 0 (low) per sample: the state goes high
// above XH, low below XL, and keeps its value in between and on NaN. The
// first sample has no previous state and is placed against the midpoint.
#include <cstdint>

#include "gateway/gateway.h"

namespace {
enum { IN_X, IN_XL, IN_XH, N_IN };
enum { OUT_Y, N_OUT };

// The thresholds are not ordered against each other: with XL > XH the
// high test simply wins. A first sample exactly on the midpoint, like a
// NaN one, starts low: only a sample strictly above the midpoint counts as
// having risen.
void trigger(double *y, const double *x, double xl, double xh, int32_t n) {
    if (n <= 0) return;
    const double mid = (xl + xh) * 0.5;
    y[0] = x[0] > mid ? 1.0 : 0.0;
    for (int32_t k = 1; k < n; ++k) {
        if (x[k] > xh)
            y[k] = 1.0;
        else if (y[k - 1] == 1.0 && !(x[k] < xl))
            y[k] = 1.0;
        else
            y[k] = 0.0;
    }
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const gw::Gate g{"hysteresis", nlhs, nrhs, prhs};
    gw::nargin_exactly(g, N_IN);
    gw::need_class(g, IN_X, "X", gw::kDouble);
    gw::need_numeric_scalar(g, IN_XL, "XL");
    gw::need_numeric_scalar(g, IN_XH, "XH");
    gw::nargout_at_most(g, N_OUT);

    const int32_t m = gw::rows(g, IN_X, "X");
    const int32_t n = gw::columns(g, IN_X, "X");
    mxArray *out[N_OUT];
    out[OUT_Y] = gw::new_double(m, n);
    trigger(gw::doubles(out[OUT_Y]), gw::doubles(prhs[IN_X]), gw::scalar(prhs[IN_XL]),
            gw::scalar(prhs[IN_XH]), gw::count(g, IN_X, "X"));
    gw::hand_out(g, plhs, out, N_OUT);
}

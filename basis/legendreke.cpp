// legendreke: complete elliptic integrals K(m) or E(m), element by element.
// Calling syntax, arguments and messages: help/legendreke.m.
//
// M is a double array of parameters m = k^2; KIND, truncated toward zero,
// selects K when it is 1 and E for every other value. Y has the rows and
// columns of M. Hastings' polynomial-and-logarithm approximations
// (Abramowitz and Stegun 17.3.34 and 17.3.36), absolute error at most 2e-8;
// parameters outside [0, 1] give NaN.
#include <cstddef>

#include "basis/legendreke_kernel.h"
#include "gateway/gateway.h"

namespace {
enum { IN_M, IN_KIND, N_IN };
enum { OUT_Y, N_OUT };
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const gw::Gate g{"legendreke", nlhs, nrhs, prhs};
    gw::nargin_exactly(g, N_IN);
    gw::need_class(g, IN_M, "M", gw::kDouble);
    gw::need_numeric_scalar(g, IN_KIND, "KIND");
    gw::nargout_at_most(g, N_OUT);

    const int32_t m = gw::rows(g, IN_M, "M");
    const int32_t n = gw::columns(g, IN_M, "M");
    const bool first = gw::integer(prhs[IN_KIND]) == 1;
    mxArray *out[N_OUT];
    out[OUT_Y] = gw::new_double(m, n);
    legendreke_kernel::elliptic(gw::doubles(out[OUT_Y]), gw::doubles(prhs[IN_M]),
                                static_cast<ptrdiff_t>(m) * static_cast<ptrdiff_t>(n), first);
    gw::hand_out(g, plhs, out, N_OUT);
}

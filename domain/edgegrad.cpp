// edgegrad: inward-normal differences of a map at its edge nodes.
// Calling syntax, arguments and messages: help/edgegrad.m.
//
// F is an m-by-n double map (m, n >= 3; more dimensions fold into columns);
// G is the 2*(m+n)-8 column of 4*F(b1) - F(b2) in edge order.
#include "gateway/gateway.h"
#include "domain/edgegrad_kernel.h"

namespace {
enum { IN_F, N_IN };
enum { OUT_G, N_OUT };
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const gw::Gate g{"edgegrad", nlhs, nrhs, prhs};
    gw::nargin_exactly(g, N_IN);
    gw::need_class(g, IN_F, "F", gw::kDouble);
    const int32_t m = gw::rows(g, IN_F, "F");
    const int32_t n = gw::columns(g, IN_F, "F");
    // The formulas reach two nodes inward from every edge: smaller maps have
    // no edge differences.
    if (m < 3 || n < 3)
        gw::fail(g, "inputSize",
                 "expects F to be an array with at least 3 lines and 3 columns "
                 "but got %d lines and %d columns instead", m, n);
    gw::nargout_at_most(g, N_OUT);

    mxArray *out[N_OUT];
    out[OUT_G] = gw::new_double(gw::derived(g, "2*(m+n-4)", 2 * (int64_t{m} + n - 4)), 1);
    edge_values(gw::doubles(out[OUT_G]), gw::doubles(prhs[IN_F]), m, n);
    gw::hand_out(g, plhs, out, N_OUT);
}

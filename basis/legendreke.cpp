// legendreke: complete elliptic integrals K(m) or E(m), element by element.
// Calling syntax, arguments and messages: help/legendreke.m.
//
// M is a double array of parameters m = k^2; KIND, truncated toward zero,
// selects K when it is 1 and E for every other value. Y has the rows and
// columns of M. Hastings' polynomial-and-logarithm approximations
// (Abramowitz and Stegun 17.3.34 and 17.3.36), absolute error at most 2e-8;
// parameters outside [0, 1] give NaN.
#include <cmath>
#include <cstddef>

#include "gateway/gateway.h"

namespace {
enum { IN_M, IN_KIND, N_IN };
enum { OUT_Y, N_OUT };

// Abramowitz and Stegun 17.3.34, with the eleven published decimals.
const double a0 = 1.38629436112, a1 = 0.09666344259, a2 = 0.03590092383, a3 = 0.03742563713,
             a4 = 0.01451196212;
const double b0 = 0.5, b1 = 0.12498593597, b2 = 0.06880248576, b3 = 0.03328355346,
             b4 = 0.00441787012;
// Abramowitz and Stegun 17.3.36 (its a1..a4 and b1..b4).
const double c1 = 0.44325141463, c2 = 0.06260601220, c3 = 0.04757383546, c4 = 0.01736506451;
const double d1 = 0.24998368310, d2 = 0.09200180037, d3 = 0.04069697526, d4 = 0.00526449639;

// Both forms are polynomials in the complementary parameter m1 = 1 - m plus
// a polynomial times ln(1/m1); the Horner order below fixes the rounding.
double first_kind(double m1) {
    const double l = std::log(m1);
    const double p = (((a4 * m1 + a3) * m1 + a2) * m1 + a1) * m1 + a0;
    const double q = (((b4 * m1 + b3) * m1 + b2) * m1 + b1) * m1 + b0;
    return p - q * l;
}

double second_kind(double m1) {
    // ln 0 times the vanishing polynomial would be 0 * inf: E(1) is 1.
    if (m1 == 0.0) return 1.0;
    const double l = std::log(m1);
    const double p = (((c4 * m1 + c3) * m1 + c2) * m1 + c1) * m1;
    const double q = (((d4 * m1 + d3) * m1 + d2) * m1 + d1) * m1;
    return (p + 1.0) - q * l;
}

void elliptic(double *y, const double *m, ptrdiff_t count, bool first) {
    for (ptrdiff_t e = 0; e < count; ++e) {
        const double m1 = 1.0 - m[e];
        // Outside [0, 1] the approximations mean nothing: NaN with its sign
        // bit set, the bits the logarithm of a negative number gives. A NaN m
        // falls through and stays NaN.
        if (m1 < 0.0 || m1 > 1.0) {
            y[e] = -sizes::quiet_nan();
            continue;
        }
        y[e] = first ? first_kind(m1) : second_kind(m1);
    }
}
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
    elliptic(gw::doubles(out[OUT_Y]), gw::doubles(prhs[IN_M]),
             static_cast<ptrdiff_t>(m) * static_cast<ptrdiff_t>(n), first);
    gw::hand_out(g, plhs, out, N_OUT);
}

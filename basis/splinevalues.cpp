// splinevalues: all B-splines of order K on the knots T at the abscissae X,
// by the Cox-de Boor recursion.
// Calling syntax, arguments and messages: help/splinevalues.m.
//
// T holds nt non-decreasing knots and X nx non-decreasing abscissae (shapes
// ignored); k = fix(K) >= 1 and nt >= 2k. B is (nt-k)-by-nx, column j holding
// B_0..B_(nt-k-1) at X(j). An abscissa the interval search cannot place
// (outside [T(k-1), T(nt-k)], NaN, or left of the previous one's interval)
// gets a zero column.
#include <cstddef>

#include "gateway/gateway.h"

namespace {
enum { IN_T, IN_K, IN_X, N_IN };
enum { OUT_B, N_OUT };

// Raises one spline order at a time in place, in the rows i-d..i of the
// column, so that no memory beyond the output is needed.
void raise_order(double *col, const double *t, double x, int32_t i, int32_t k) {
    col[i] = 1.0;
    for (int32_t d = 1; d <= k - 1; ++d) {
        double acc = col[i - d];
        for (int32_t r = i - d + 1; r <= i; ++r) {
            const double span = t[r + d] - t[r];
            // A zero-length support contributes nothing on its rising side;
            // the whole value passes down.
            const double a = span == 0.0 ? 0.0 : (x - t[r]) / span;
            col[r - 1] = acc + (1.0 - a) * col[r];
            col[r] = a * col[r];
            acc = col[r];
        }
    }
}

// The interval is carried from one abscissa to the next, so a sorted X costs
// one pass over the knots. An abscissa that no interval from the carried one
// onward holds keeps its zero column, and the search for the next abscissa
// starts again from the first interval of the span.
void spline_values(double *b, const double *t, int32_t nt, int32_t k, const double *x,
                   int32_t nx) {
    const int32_t nb = nt - k;
    const int32_t first = k - 1;
    int32_t i = first;
    for (int32_t j = 0; j < nx; ++j) {
        const double xj = x[j];
        int32_t found = -1;
        for (int32_t m = i; m < nb; ++m) {
            if (xj >= t[m] && t[m + 1] >= xj) {
                found = m;
                break;
            }
        }
        if (found < 0) {
            i = first;
            continue;
        }
        i = found;
        raise_order(b + static_cast<ptrdiff_t>(nb) * j, t, xj, i, k);
    }
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const gw::Gate g{"splinevalues", nlhs, nrhs, prhs};
    gw::nargin_exactly(g, N_IN);
    gw::need_class(g, IN_T, "T", gw::kDouble);
    gw::need_numeric_scalar(g, IN_K, "K");
    gw::need_class(g, IN_X, "X", gw::kDouble);
    const int32_t nt = gw::count(g, IN_T, "T");
    const int32_t k = gw::count_value(g, IN_K, "K");
    const int32_t nx = gw::count(g, IN_X, "X");
    // An order below 1 has no splines, and fewer than 2k knots leave no
    // interval on which all k splines of a column are defined.
    if (k < 1)
        gw::fail(g, "inputSize", "expects K to be at least 1 but got %d instead", k);
    if (static_cast<int64_t>(nt) < 2 * static_cast<int64_t>(k))
        gw::fail(g, "inputSize",
                 "expects T to be an array of at least 2*K(%lld) elements but got %d "
                 "instead",
                 static_cast<long long>(2 * static_cast<int64_t>(k)), nt);
    gw::nargout_at_most(g, N_OUT);

    mxArray *out[N_OUT];
    out[OUT_B] = gw::new_double(nt - k, nx);
    spline_values(gw::doubles(out[OUT_B]), gw::doubles(prhs[IN_T]), nt, k, gw::doubles(prhs[IN_X]),
                  nx);
    gw::hand_out(g, plhs, out, N_OUT);
}

// extents: the bounding box of the true cells of a logical mask, in grid
// coordinates.
// Calling syntax, arguments and messages: help/extents.m.
//
// L is an nx-by-ny logical mask, X the nx row coordinates and Y the ny column
// coordinates (any shapes with those counts). B is the 1-by-4
// [min X, min Y, max X, max Y] over the true cells, [0 0 0 0] when none is.
#include <cstdint>

#include "gateway/gateway.h"

namespace {
enum { IN_L, IN_X, IN_Y, N_IN };
enum { OUT_B, N_OUT };

// One pass column by column. The bounds start at the first true cell and
// only ordered comparisons move them, so a NaN coordinate met later changes
// nothing; a lower bound that moves leaves the upper one alone, which is
// enough since the two start equal.
void bounding_box(double *xmin, double *ymin, double *xmax, double *ymax, const uint8_t *l,
                  const double *x, const double *y, int32_t nx, int32_t ny) {
    bool found = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const uint8_t *cell = l;  // one byte per cell, 0 for false
    for (int32_t j = 0; j < ny; ++j) {
        for (int32_t i = 0; i < nx; ++i) {
            if (!*cell++) continue;
            const double xi = x[i], yj = y[j];
            if (!found) {
                found = true;
                x0 = x1 = xi;
                y0 = y1 = yj;
                continue;
            }
            if (x0 > xi) x0 = xi;
            else if (xi > x1) x1 = xi;
            if (y0 > yj) y0 = yj;
            else if (yj > y1) y1 = yj;
        }
    }
    *xmin = x0;
    *ymin = y0;
    *xmax = x1;
    *ymax = y1;
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const gw::Gate g{"extents", nlhs, nrhs, prhs};
    gw::nargin_exactly(g, N_IN);
    const int32_t nx = gw::rows(g, IN_L, "L");
    const int32_t ny = gw::columns(g, IN_L, "L");
    gw::need_class(g, IN_L, "L", gw::kLogical);
    gw::need_class(g, IN_X, "X", gw::kDouble);
    gw::need_count(g, IN_X, "X", "nx", nx);
    gw::need_class(g, IN_Y, "Y", gw::kDouble);
    gw::need_count(g, IN_Y, "Y", "ny", ny);
    gw::nargout_at_most(g, N_OUT);

    mxArray *out[N_OUT];
    out[OUT_B] = gw::new_double(1, 4);
    double *b = gw::doubles(out[OUT_B]);
    bounding_box(&b[0], &b[1], &b[2], &b[3], gw::data<const uint8_t>(prhs[IN_L]),
                 gw::doubles(prhs[IN_X]), gw::doubles(prhs[IN_Y]), nx, ny);
    gw::hand_out(g, plhs, out, N_OUT);
}

// extents: the bounding box of the true cells of a logical mask, in grid
// coordinates.
// Calling syntax, arguments and messages: help/extents.m.
//
// L is an nx-by-ny logical mask, X the nx row coordinates and Y the ny column
// coordinates (any shapes with those counts). B is the 1-by-4
// [min X, min Y, max X, max Y] over the true cells, [0 0 0 0] when none is.
#include <cstdint>

#include "gateway/gateway.h"
#include "mapgeom/extents_kernel.h"

namespace {
enum { IN_L, IN_X, IN_Y, N_IN };
enum { OUT_B, N_OUT };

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
    // Working storage: the first true column of every row, and which
    // columns hold a true cell.
    int32_t *first = gw::scratch<int32_t>(nx);
    uint8_t *any = gw::scratch<uint8_t>(ny);
    const uint8_t *l = gw::data<const uint8_t>(prhs[IN_L]);
    extents_kernel::first_columns(first, any, l, nx, ny);
    extents_kernel::bounding_box_rows(b, first, any, gw::doubles(prhs[IN_X]),
                                      gw::doubles(prhs[IN_Y]), nx, ny);
    gw::release(first);
    gw::release(any);
    gw::hand_out(g, plhs, out, N_OUT);
}

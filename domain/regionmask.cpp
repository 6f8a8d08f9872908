// regionmask: interior nodes of the domain bounded by a flux level.
// Calling syntax, arguments and messages: help/regionmask.m.
//
// FX is an nz-by-nr double map (nz, nr >= 2); FB the level and IP the side
// selector (numeric scalars); OXY a logical admission mask of nzy*nry
// elements, nzy = nz-2, nry = nr-2, read column-major as nzy-by-nry. M is the
// nzy-by-nry logical mask: OXY and FX strictly above FB (IP > 0) or strictly
// below it (otherwise) at the matching interior node.
#include "gateway/gateway.h"
#include "domain/regionmask_lanes.h"

namespace {
enum { IN_FX, IN_FB, IN_IP, IN_OXY, N_IN };
enum { OUT_M, N_OUT };
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const gw::Gate g{"regionmask", nlhs, nrhs, prhs};
    gw::nargin_exactly(g, N_IN);
    const int32_t nz = gw::rows(g, IN_FX, "FX");
    const int32_t nr = gw::columns(g, IN_FX, "FX");
    const int32_t nzy = nz - 2, nry = nr - 2;
    gw::need_class(g, IN_FX, "FX", gw::kDouble);
    // A map needs its two boundary rows and columns; anything smaller has a
    // negative interior grid.
    if (nz < 2 || nr < 2)
        gw::fail(g, "inputSize",
                 "expects FX to be an array with at least 2 lines and 2 columns "
                 "but got %d lines and %d columns instead", nz, nr);
    gw::need_numeric_scalar(g, IN_FB, "FB");
    gw::need_numeric_scalar(g, IN_IP, "IP");
    gw::need_class(g, IN_OXY, "OXY", gw::kLogical);
    gw::need_count(g, IN_OXY, "OXY", "nzy*nry", int64_t{nzy} * nry);
    gw::nargout_at_most(g, N_OUT);

    mxArray *out[N_OUT];
    out[OUT_M] = gw::new_logical(nzy, nry);
    regionmask_lanes::region_scan(gw::data<uint8_t>(out[OUT_M]), gw::doubles(prhs[IN_FX]),
                                  gw::scalar(prhs[IN_FB]), gw::scalar(prhs[IN_IP]),
                                  gw::data<const uint8_t>(prhs[IN_OXY]), nzy, nry);
    gw::hand_out(g, plhs, out, N_OUT);
}

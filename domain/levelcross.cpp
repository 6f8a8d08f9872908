// levelcross: quantity values where a profile crosses given levels.
// Calling syntax, arguments and messages: help/levelcross.m.
//
// AQ and QQ are the quantity and the profile at nQ points, QR the nR query
// levels (doubles, any shape). Y is nR-by-NAR: row k holds AQ interpolated at
// the first NAR crossings of level QR(k) met walking the profile from its
// end back to its start, and NF (default NaN) where there are fewer. NAR
// defaults to 1 and is truncated toward zero.
#include <cstdint>
#include <cstring>

#include "gateway/gateway.h"
#include "domain/levelcross_lanes.h"

namespace {
enum { IN_AQ, IN_QQ, IN_QR, IN_NAR, IN_NF, N_IN };
enum { OUT_Y, N_OUT };
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const gw::Gate g{"levelcross", nlhs, nrhs, prhs};
    gw::nargin_between(g, 3, N_IN);
    const int32_t nq = gw::count(g, IN_AQ, "AQ");
    const int32_t nr = gw::count(g, IN_QR, "QR");
    gw::need_class(g, IN_AQ, "AQ", gw::kDouble);
    gw::need_class(g, IN_QQ, "QQ", gw::kDouble);
    gw::need_count(g, IN_QQ, "QQ", "nQ", nq);
    gw::need_class(g, IN_QR, "QR", gw::kDouble);
    int32_t nar = 1;
    if (nrhs > IN_NAR) {
        gw::need_numeric_scalar(g, IN_NAR, "NAR");
        // The result has NAR columns and nR*NAR elements counted in 32 bits:
        // a negative, NaN or oversized NAR has no result to give.
        const double v = gw::scalar(prhs[IN_NAR]);
        bool exact = false;
        nar = gw::truncate(v, &exact);
        const int32_t most = nr > 0 ? INT32_MAX / nr : INT32_MAX;
        if (!exact || nar < 0 || nar > most)
            gw::fail(g, "inputSize",
                     "expects NAR to be a count from 0 to %d but got %.17g instead", most,
                     v);
    }
    double fill = sizes::quiet_nan();
    if (nrhs > IN_NF) {
        gw::need_numeric_scalar(g, IN_NF, "NF");
        fill = gw::scalar(prhs[IN_NF]);
    }
    gw::nargout_at_most(g, N_OUT);

    mxArray *out[N_OUT];
    out[OUT_Y] = gw::new_double(nr, nar);
    double *index = gw::scratch<double>(levelcross_lanes::index_size(nq));
    uint8_t *marks = gw::scratch<uint8_t>(levelcross_lanes::kBlock);
    levelcross_lanes::level_cross(gw::doubles(out[OUT_Y]), gw::doubles(prhs[IN_AQ]),
                                  gw::doubles(prhs[IN_QQ]), gw::doubles(prhs[IN_QR]), fill, nq,
                                  nr, nar, index, marks);
    gw::release(marks);
    gw::release(index);
    gw::hand_out(g, plhs, out, N_OUT);
}

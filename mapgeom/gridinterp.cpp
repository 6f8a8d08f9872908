// gridinterp: a map evaluated at points, each as the weighted sum of the
// map's values at the four corners of one grid cell.
// Calling syntax, arguments and messages: help/gridinterp.m.
//
// FX is the map (nz rows, column-major; only its row count and element count
// matter); K holds ni int32 first-corner indices, 0-based linear positions
// i0 + nz*j0 of each point's cell; C holds four weights per point for the
// corners (i0,j0), (i0,j0+1), (i0+1,j0+1), (i0+1,j0), once around the cell.
// Every cell must lie within FX: 0 <= K(p) <= numel(FX)-nz-2. V is ni-by-1.
#include <cstdint>

#include "gateway/gateway.h"

namespace {
enum { IN_FX, IN_K, IN_C, N_IN };
enum { OUT_V, N_OUT };

// Largest first-corner index whose cell stays inside FX (negative if none
// does), capped so that k + nz + 1 is still a 32-bit index.
int64_t last_corner(const mxArray *fx) {
    const int64_t nz = static_cast<int64_t>(mxGetM(fx));
    int64_t numel = static_cast<int64_t>(mxGetNumberOfElements(fx));
    if (numel > int64_t{INT32_MAX} + 1) numel = int64_t{INT32_MAX} + 1;
    return numel - nz - 2;
}

// Position (0-based) of the first index outside 0..last, or -1; its value
// in *value, as read.
int32_t first_outside(const int32_t *k, int32_t ni, int64_t last, int32_t *value) {
    for (int32_t p = 0; p < ni; ++p) {
        const int32_t at = k[p];
        if (at < 0 || at > last) {
            *value = at;
            return p;
        }
    }
    return -1;
}

// The four-corner sums, left to right in the order the corners go round.
// K is read a second time here, each K(p) once, through a volatile load the
// compiler may not repeat, and that one value is tested again before it
// indexes FX: a caller's thread rewriting K during the call can change
// which cell a point takes, and a point whose index has left 0..last by
// then gets NaN, but no read leaves FX.
void interpolate(double *v, const double *fx, const int32_t *k, const double *c, int32_t ni,
                 int32_t nz, int64_t last) {
    const volatile int32_t *once = k;
    for (int32_t p = 0; p < ni; ++p) {
        const int32_t at = once[p];
        if (at < 0 || at > last) {
            v[p] = sizes::quiet_nan();
            continue;
        }
        const double *w = c + 4 * static_cast<int64_t>(p);
        v[p] = ((fx[at] * w[0] + fx[at + nz] * w[1]) + fx[at + nz + 1] * w[2]) + fx[at + 1] * w[3];
    }
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const gw::Gate g{"gridinterp", nlhs, nrhs, prhs};
    gw::nargin_exactly(g, N_IN);
    const int32_t ni = gw::count(g, IN_K, "K");
    const int32_t nz = gw::rows(g, IN_FX, "FX");
    gw::need_class(g, IN_FX, "FX", gw::kDouble);
    gw::need_class(g, IN_K, "K", gw::kInt32);
    gw::need_class(g, IN_C, "C", gw::kDouble);
    gw::need_count(g, IN_C, "C", "4*ni", 4 * int64_t{ni});
    // A cell reaching past FX would be read outside the map.
    const int64_t last = last_corner(prhs[IN_FX]);
    const int32_t *k = gw::data<const int32_t>(prhs[IN_K]);
    int32_t bad_value = 0;
    const int32_t bad = first_outside(k, ni, last, &bad_value);
    if (bad >= 0)
        gw::fail(g, "inputSize",
                 "expects K(%d) to be a cell index from 0 to numel(FX)-nz-2(%lld) but "
                 "got %d instead",
                 bad + 1, static_cast<long long>(last), bad_value);
    gw::nargout_at_most(g, N_OUT);

    mxArray *out[N_OUT];
    out[OUT_V] = gw::new_double(ni, 1);
    interpolate(gw::doubles(out[OUT_V]), gw::doubles(prhs[IN_FX]), k, gw::doubles(prhs[IN_C]), ni,
                nz, last);
    gw::hand_out(g, plhs, out, N_OUT);
}

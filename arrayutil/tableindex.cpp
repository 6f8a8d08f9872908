// tableindex: 1-based positions of ascending values in an ascending table.
// Calling syntax, arguments and messages: help/tableindex.m.
//
// T is a non-empty ascending double table of nT entries, X the ascending
// double values to locate, W a numeric scalar mode. With W = 0 (floor mode)
// I(k) is the last entry not above X(k): 0 below T(1), nT at or above T(end)
// and for NaN. With any other W (nearest mode, NaN included) I(k) is the
// nearest entry, a value midway between two entries taking the lower one.
// I has X's rows and columns.
#include <cstdint>

#include "gateway/gateway.h"

namespace {
enum { IN_T, IN_X, IN_W, N_IN };
enum { OUT_I, N_OUT };

// Both searches merge the two ascending sequences: the table position j only
// moves forward, so a lookup costs one pass over T and one over X. Once j
// reaches the last entry e it stays there, and so does every later answer;
// a NaN fails every test and sends j there too. Results are 0-based, -1
// below the table.
void floor_slots(int32_t *idx, const double *t, int32_t nt, const double *x, int32_t nx) {
    const int32_t e = nt - 1;
    int32_t k = 0;
    for (; k < nx && t[0] > x[k]; ++k) idx[k] = -1;
    int32_t j = 0;
    for (; k < nx; ++k) {
        idx[k] = e;
        for (; j < e; ++j) {
            if (t[j] <= x[k] && x[k] < t[j + 1]) {
                idx[k] = j;
                break;
            }
        }
    }
}

void nearest_slots(int32_t *idx, const double *t, int32_t nt, const double *x, int32_t nx) {
    const int32_t e = nt - 1;
    int32_t j = 0;
    for (int32_t k = 0; k < nx; ++k) {
        idx[k] = e;
        for (; j < e; ++j) {
            if (t[j + 1] - x[k] >= x[k] - t[j]) {
                idx[k] = j;
                break;
            }
        }
    }
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const gw::Gate g{"tableindex", nlhs, nrhs, prhs};
    gw::nargin_exactly(g, N_IN);
    gw::need_class(g, IN_T, "T", gw::kDouble);
    if (mxIsEmpty(prhs[IN_T]))
        gw::fail_as_is(g, "emptyT", "lowslot/nearslot cannot work with an empty table T");
    gw::need_class(g, IN_X, "X", gw::kDouble);
    gw::need_numeric_scalar(g, IN_W, "W");
    gw::nargout_at_most(g, N_OUT);

    const int32_t nt = gw::count(g, IN_T, "T");
    const int32_t m = gw::rows(g, IN_X, "X");
    const int32_t n = gw::columns(g, IN_X, "X");
    const int32_t nx = gw::count(g, IN_X, "X");
    mxArray *out[N_OUT];
    out[OUT_I] = gw::new_double(m, n);
    int32_t *idx = gw::scratch<int32_t>(nx);
    const double *t = gw::doubles(prhs[IN_T]);
    const double *x = gw::doubles(prhs[IN_X]);
    if (gw::scalar(prhs[IN_W]) == 0.0)
        floor_slots(idx, t, nt, x, nx);
    else
        nearest_slots(idx, t, nt, x, nx);
    double *y = gw::doubles(out[OUT_I]);
    for (int32_t k = 0; k < nx; ++k) y[k] = static_cast<double>(idx[k] + 1);
    gw::release(idx);
    gw::hand_out(g, plhs, out, N_OUT);
}

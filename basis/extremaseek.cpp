// extremaseek: local minima or maxima of a sampled profile, interior ones
// refined by a parabola through three samples, reported from the last
// sample towards the first.
// Calling syntax, arguments and messages: help/extremaseek.m.
//
// AQ and QQ hold n abscissae and samples (shapes ignored); SQ > 0 seeks
// minima, otherwise maxima. A and Q are NMIN-by-1 (default 1): positions and
// values in reporting order, slots left over holding NF (default NaN).
#include <cstdint>
#include <cstring>

#include "gateway/gateway.h"

namespace {
enum { IN_AQ, IN_QQ, IN_SQ, IN_NMIN, IN_NF, N_IN_MAX };
enum { OUT_A, OUT_Q, N_OUT };
const int N_IN_MIN = IN_NMIN;

// Writes (a, q) to the next free slot; true when every slot is taken.
bool report(double *pos, double *val, int32_t &used, int32_t slots, double a, double q) {
    pos[used] = a;
    val[used] = q;
    return ++used == slots;
}

// The last sample counts as an extremum when the profile falls into it (for
// minima) or rises into it (for maxima); the first sample takes a slot
// whenever one is left, untested. Needs n >= 2 when slots > 0.
void seek(double *pos, double *val, int32_t slots, const double *a, const double *q,
          int32_t n, bool minima, double fill) {
    for (int32_t s = 0; s < slots; ++s) {
        pos[s] = fill;
        val[s] = fill;
    }
    if (slots <= 0) return;
    int32_t used = 0;
    const double d = q[n - 1] - q[n - 2];
    if (minima ? d < 0.0 : d > 0.0) {
        if (report(pos, val, used, slots, a[n - 1], q[n - 1])) return;
    }
    for (int32_t m = n - 2; m >= 1; --m) {
        const double qr = q[m + 1] - q[m];
        const double ql_rise = q[m] - q[m - 1];
        // A plateau on the left still qualifies; a NaN difference never does.
        const bool qualifies = minima ? (qr > 0.0 && ql_rise <= 0.0) : (qr < 0.0 && ql_rise >= 0.0);
        if (!qualifies) continue;
        // Parabola q(m) + A*h + B*h^2 through the three samples, h taken
        // from a(m); a repeated abscissa makes it degenerate and the report
        // NaN, which still takes its slot.
        const double hl = a[m - 1] - a[m], hr = a[m + 1] - a[m];
        const double ql = q[m - 1] - q[m];
        const double l = (hr * hl) * (hr - hl);
        const double w = l == 0.0 ? 0.0 : 1.0 / l;
        const double lin = ((hr * hr) * ql - (hl * hl) * qr) * w;
        const double quad = ((hl * qr) - (hr * ql)) * w;
        const double t = (lin * (-0.5)) / quad;
        if (report(pos, val, used, slots, a[m] + t, q[m] + (t * 0.5) * lin)) return;
    }
    report(pos, val, used, slots, a[0], q[0]);
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const gw::Gate g{"extremaseek", nlhs, nrhs, prhs};
    gw::nargin_between(g, N_IN_MIN, N_IN_MAX);
    const int32_t n = gw::count(g, IN_AQ, "AQ");
    gw::need_class(g, IN_AQ, "AQ", gw::kDouble);
    gw::need_class(g, IN_QQ, "QQ", gw::kDouble);
    gw::need_count(g, IN_QQ, "QQ", "nQ", n);
    gw::need_numeric_scalar(g, IN_SQ, "SQ");
    if (nrhs > IN_NMIN) {
        gw::need_numeric_scalar(g, IN_NMIN, "NMIN");
    }
    if (nrhs > IN_NF) {
        gw::need_numeric_scalar(g, IN_NF, "NF");
    }
    const int32_t slots = nrhs > IN_NMIN ? gw::count_value(g, IN_NMIN, "NMIN") : 1;
    // A slot count below zero has no output, and one slot already needs
    // two samples for the slope at the last one.
    if (slots < 0)
        gw::fail(g, "inputSize", "expects NMIN to be at least 0 but got %d instead",
                 slots);
    if (slots > 0 && n < 2)
        gw::fail(g, "inputSize",
                 "expects AQ to be an array of at least 2 elements but got %d instead", n);
    gw::nargout_at_most(g, N_OUT);

    const double sq = gw::scalar(prhs[IN_SQ]);
    const double fill = nrhs > IN_NF ? gw::scalar(prhs[IN_NF]) : sizes::quiet_nan();
    mxArray *out[N_OUT];
    out[OUT_A] = gw::new_double(slots, 1);
    out[OUT_Q] = gw::new_double(slots, 1);
    seek(gw::doubles(out[OUT_A]), gw::doubles(out[OUT_Q]), slots, gw::doubles(prhs[IN_AQ]),
         gw::doubles(prhs[IN_QQ]), n, sq > 0.0, fill);
    gw::hand_out(g, plhs, out, N_OUT);
}

// What the mode-dispatched basis-set modules (tribasis, pairbasis) share:
// the argument positions, the coefficients' digits (basis/interior.h), the
// checks every mode runs before its own and those of the modes both sets
// answer, and the table that maps a MODE value to its exact input count, its output count K, its
// own checks and the routine that makes its outputs.
//
// A module's entry then reads:
//
//     basis::need_mode(g);
//     ... its own test of par ...
//     basis::need_one_domain(g, "FA", "FB");
//     basis::run_mode(g, plhs, kModes, par);
#ifndef BASIS_MODETABLE_H
#define BASIS_MODETABLE_H

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "basis/interior.h"
#include "gateway/gateway.h"

namespace basis {

// Input positions, shared by both modules (pairbasis stops at IN_Q3).
enum { IN_MODE, IN_PAR, IN_U1, IN_FA, IN_FB, IN_Q1, IN_Q2, IN_Q3, IN_Q4, IN_Q5 };

// Largest output count of any mode.
constexpr int kMaxOutputs = 4;

// The flux on the axis and on the boundary.
inline double fa(const gw::Gate &g) { return gw::scalar(g.prhs[IN_FA]); }
inline double fb(const gw::Gate &g) { return gw::scalar(g.prhs[IN_FB]); }

// A mode's own checks and the routine that creates all its K outputs. Par is
// what the module read from par (the flag of tribasis, the group counts of
// pairbasis).
template <class Par>
using Check = void (*)(const gw::Gate &g, const Par &par);
template <class Par>
using Make = void (*)(const gw::Gate &g, const Par &par, mxArray **out);

// One row of a module's mode table.
template <class Par>
struct Mode {
    int32_t mode;     // MODE value, after truncation toward zero
    int inputs;       // exact input count
    int outputs;      // K: outputs made, the most a caller may ask for
    Check<Par> check;  // own checks; nullptr: none
    Make<Par> make;
};

// MODE and par given, then MODE numeric and scalar.
inline void need_mode(const gw::Gate &g) {
    gw::nargin_at_least(g, IN_PAR + 1);
    gw::need_numeric_scalar(g, IN_MODE, "MODE");
}

// The axis and boundary values: numeric, then a single element each. Only
// the inputs actually given are looked at; a four-input call has an FA but no
// FB, and is left to the mode's exact count to refuse.
inline void need_one_domain(const gw::Gate &g, const char *fa, const char *fb) {
    if (g.nrhs > IN_FA) gw::need_class(g, IN_FA, fa, gw::kNumeric);
    if (g.nrhs > IN_FB) gw::need_class(g, IN_FB, fb, gw::kNumeric);
    for (int pos = IN_FA; pos <= IN_FB && pos < g.nrhs; ++pos)
        if (mxGetNumberOfElements(g.prhs[pos]) != 1)
            gw::fail_as_is(g, "multiD", "To use %s with multiple domains, please use multibasis",
                           g.module);
}

// Looks MODE up in the table and runs its row: the exact input count, the
// mode's own checks, the output count, then the outputs. A value that names
// no row (NaN and values beyond 32 bits included) is refused with
// "{module}:mode", listing the modes the table holds.
template <class Par, size_t N>
void run_mode(const gw::Gate &g, mxArray **plhs, const std::array<Mode<Par>, N> &modes,
              const Par &par) {
    const double value = gw::scalar(g.prhs[IN_MODE]);
    bool exact = false;
    const int32_t m = gw::truncate(value, &exact);
    const Mode<Par> *row = nullptr;
    for (size_t k = 0; k < N && exact; ++k)
        if (modes[k].mode == m) row = &modes[k];
    if (!row) {
        char list[128] = "";
        size_t used = 0;
        for (size_t k = 0; k < N && used < sizeof list; ++k)
            used += static_cast<size_t>(std::snprintf(
                list + used, sizeof list - used, "%s%d",
                k == 0 ? "" : (k + 1 == N ? " or " : ", "), static_cast<int>(modes[k].mode)));
        char got[32];
        gw::spell(got, sizeof got, value);
        gw::fail(g, "mode", "expects MODE to be %s but got %s instead", list, got);
    }
    gw::nargin_exactly(g, row->inputs);
    if (row->check) row->check(g, par);
    gw::nargout_at_most(g, row->outputs);
    mxArray *out[kMaxOutputs] = {};
    row->make(g, par, out);
    gw::hand_out(g, plhs, out, row->outputs);
}

// Element count of the map around an nzy-by-nry interior, in 64 bits.
inline int64_t map_count(int32_t nzy, int32_t nry) {
    return (static_cast<int64_t>(nzy) + 2) * (static_cast<int64_t>(nry) + 2);
}

// The flux map u1 around the interior grid that the int8 mask q1 covers: q1's
// dimensions are taken as they stand, before q1's own class test.
inline void need_map_and_mask(const gw::Gate &g) {
    const int32_t nzy = gw::rows(g, IN_Q1, "q1");
    const int32_t nry = gw::columns(g, IN_Q1, "q1");
    gw::need_class(g, IN_U1, "u1", gw::kDouble);
    gw::need_count(g, IN_U1, "u1", "(nzy+2)*(nry+2)", map_count(nzy, nry));
    gw::need_class(g, IN_Q1, "q1", gw::kInt8);
}

// The domain evaluation of both modules: map and mask, then the column
// weights q2 and q3 of the two groups, nry doubles each.
inline void need_domain_inputs(const gw::Gate &g) {
    const int32_t nry = gw::columns(g, IN_Q1, "q1");
    need_map_and_mask(g);
    gw::need_class(g, IN_Q2, "q2", gw::kDouble);
    gw::need_count(g, IN_Q2, "q2", "nry", nry);
    gw::need_class(g, IN_Q3, "q3", gw::kDouble);
    gw::need_count(g, IN_Q3, "q3", "nry", nry);
}

// The checks both sets run in the domain mode (map, mask and the column
// weights q2, q3) and in the normalised-flux mode (u1).
template <class Par>
void check_domain(const gw::Gate &g, const Par &) {
    need_domain_inputs(g);
}
template <class Par>
void check_normalised(const gw::Gate &g, const Par &) {
    gw::need_class(g, IN_U1, "u1", gw::kDouble);
}

// The rescaling mode's inputs: the coefficient vector u1 of `count` doubles
// (`rule` names that count in the message), then the scalar q3.
inline void need_rescale_inputs(const gw::Gate &g, const char *rule, int64_t count) {
    gw::need_class(g, IN_U1, "u1", gw::kDouble);
    gw::need_count(g, IN_U1, "u1", rule, count);
    gw::need_numeric_scalar(g, IN_Q3, "q3");
}

// What a set does in the modes every set answers: the makers, and its own
// checks of the rescaling and curvature modes.
template <class Par>
struct SetModes {
    Make<Par> groups;  // MODE 0
    Make<Par> domain;  // MODE 1
    Make<Par> normalised;  // MODE 2
    Check<Par> check_rescale;
    Make<Par> rescale;  // MODE 3
    Make<Par> axis;  // MODE 5
    Check<Par> check_curvature;
    Make<Par> curvature;  // MODE 6
    Make<Par> constraints;  // MODE 7
};

// A set's mode table: the modes every set answers, with the exact input
// count and K each takes in all sets, then the set's own rows (in the order
// the MODE message lists them).
template <class Par, size_t Own = 0>
constexpr std::array<Mode<Par>, 7 + Own> mode_table(const SetModes<Par> &s,
                                                    const std::array<Mode<Par>, Own> &own = {}) {
    std::array<Mode<Par>, 7 + Own> t{{
        // MODE inputs K  own checks               outputs
        {0, 2, 3, nullptr, s.groups},
        {1, 8, 3, check_domain<Par>, s.domain},
        {2, 5, 2, check_normalised<Par>, s.normalised},
        {3, 8, 4, s.check_rescale, s.rescale},
        {5, 5, 2, nullptr, s.axis},
        {6, 8, 2, s.check_curvature, s.curvature},
        {7, 5, 2, nullptr, s.constraints},
    }};
    for (size_t k = 0; k < Own; ++k) t[7 + k] = own[k];
    return t;
}

// Start of column c of an output array with `rows` rows.
inline double *column(mxArray *a, int32_t rows, int32_t c) {
    return column(gw::doubles(a), rows, c);
}

}  // namespace basis

#endif

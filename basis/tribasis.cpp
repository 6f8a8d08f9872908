// tribasis: a fixed set of three basis functions of the flux over the domain
// of a map, selected by MODE.
// Calling syntax, arguments and messages: help/tribasis.m.
//
// With X = psi - FB and D = FA - FB the functions are q2*X (P group), q3*X
// and q3*X*(X - D) (T group); par true switches functions 1 and 3 off.
#include "basis/modetable.h"
#include "basis/tribasis_kernel.h"

namespace {

using basis::IN_U1;
using basis::IN_Q1;
using basis::IN_Q2;
using basis::IN_Q3;
using basis::IN_Q4;
using basis::IN_Q5;

struct Par {
    bool off;  // functions 1 and 3 switched off
};

using basis::fa;
using basis::fb;
using basis::kPoloidal;
using basis::kToroidal;
using basis::kTwoThirds;

constexpr double kHalfToroidal = 1e-7;

// --- Mode 0: which function belongs to which group ---
void make_groups(const gw::Gate &, const Par &, mxArray **out) {
    out[0] = gw::new_double(3, 1);
    out[1] = gw::new_double(3, 1);
    out[2] = gw::new_double(1, 3);
    double *p = gw::doubles(out[0]), *t = gw::doubles(out[1]), *all = gw::doubles(out[2]);
    p[0] = 1.0;
    t[1] = t[2] = 1.0;
    all[0] = all[1] = all[2] = 1.0;
}

// --- Mode 1: the functions over the domain, their sums and primitive sums ---
void make_domain(const gw::Gate &g, const Par &par, mxArray **out) {
    const mxArray *q1 = g.prhs[IN_Q1];
    const int32_t nzy = gw::rows(g, IN_Q1, "q1"), nry = gw::columns(g, IN_Q1, "q1");
    out[0] = gw::new_double(nzy * nry, 3);
    out[1] = gw::new_double(1, 3);
    out[2] = gw::new_double(1, 3);
    tribasis_kernel::domain_values(gw::doubles(out[0]), gw::doubles(out[1]),
                                   gw::doubles(out[2]), gw::doubles(g.prhs[IN_U1]),
                                   gw::data<const int8_t>(q1), gw::doubles(g.prhs[IN_Q2]),
                                   gw::doubles(g.prhs[IN_Q3]), fa(g), fb(g), par.off, nzy, nry);
}

// --- Mode 2: unweighted functions of the normalised flux and their primitives ---
void make_normalised(const gw::Gate &g, const Par &, mxArray **out) {
    const int32_t n = gw::count(g, IN_U1, "u1");
    out[0] = gw::new_double(n, 3);
    out[1] = gw::new_double(n, 3);
    tribasis_kernel::normalised_values(gw::doubles(out[0]), gw::doubles(out[1]),
                                       gw::doubles(g.prhs[IN_U1]), n);
}

// --- Mode 3: coefficients of the map-value functions in normalised units ---
void check_rescale(const gw::Gate &g, const Par &) { basis::need_rescale_inputs(g, "3", 3); }

void make_rescale(const gw::Gate &g, const Par &, mxArray **out) {
    for (int k = 0; k < 4; ++k) out[k] = gw::new_double(3, 1);
    const double *a = gw::doubles(g.prhs[IN_U1]);
    const double q3 = gw::scalar(g.prhs[IN_Q3]);
    const double delta = fb(g) - fa(g);
    const double c = q3 * kPoloidal, m = kToroidal * q3;
    double *o1 = gw::doubles(out[0]), *o2 = gw::doubles(out[1]);
    double *o3 = gw::doubles(out[2]), *o4 = gw::doubles(out[3]);
    o1[0] = (a[0] * delta) * c;
    o2[1] = (a[1] * delta) * m;
    o2[2] = ((a[2] * delta) * delta) * m;
    o3[0] = o1[0] * delta;
    o4[1] = o2[1] * delta;
    o4[2] = o2[2] * delta;
}

// --- Mode 5: values and primitives at the axis, psi = FA ---
void make_axis(const gw::Gate &g, const Par &par, mxArray **out) {
    out[0] = gw::new_double(1, 3);
    out[1] = gw::new_double(1, 3);
    tribasis_kernel::axis_values(gw::doubles(out[0]), gw::doubles(out[1]), fa(g), fb(g), par.off);
}

// --- Mode 6: the curvature row; f3 is the only function with a second derivative ---
void check_curvature(const gw::Gate &g, const Par &) {
    gw::need_numeric_scalar(g, IN_Q2, "q2");
    gw::need_numeric_scalar(g, IN_Q3, "q3");
}

void make_curvature(const gw::Gate &g, const Par &, mxArray **out) {
    out[0] = gw::new_double(1, 3);
    out[1] = gw::new_double(1, 1);
    const double delta = fb(g) - fa(g);
    gw::doubles(out[0])[2] =
        (((delta + delta) * delta) * gw::scalar(g.prhs[IN_Q2])) * gw::scalar(g.prhs[IN_Q3]);
}

// --- Mode 7: this set has no constraint rows ---
void make_constraints(const gw::Gate &, const Par &, mxArray **out) {
    out[0] = gw::new_double(0, 3);
    out[1] = gw::new_double(0, 1);
}

// --- Mode 8: the map of base value plus weighted T-group primitives ---
void check_map(const gw::Gate &g, const Par &) {
    const int32_t nry = gw::columns(g, IN_Q1, "q1");
    basis::need_map_and_mask(g);
    gw::need_class(g, IN_Q2, "q2", gw::kDouble);
    gw::need_count(g, IN_Q2, "q2", "3", 3);
    gw::need_numeric_scalar(g, IN_Q3, "q3");
    gw::need_numeric_scalar(g, IN_Q4, "q4");
    gw::need_class(g, IN_Q5, "q5", gw::kDouble);
    gw::need_count(g, IN_Q5, "q5", "nry", nry);
}

void derived_map(double *out, const double *u, const int8_t *mask, const double *coef,
                 double q3, double q4, const double *q5, double a, double b, int32_t nzy,
                 int32_t nry) {
    const double d = a - b;
    const double w = (kHalfToroidal / q3) * q4;
    const double c2 = coef[1] * w, c3 = coef[2] * w;
    const double e = c2 - d * c3;
    const double c3s = c3 * kTwoThirds;
    for (int32_t j = 0; j < nry; ++j) {
        const double *col = basis::interior_column(u, nzy, j);
        for (int32_t i = 0; i < nzy; ++i) {
            const ptrdiff_t k = i + static_cast<ptrdiff_t>(nzy) * j;
            if (mask[k] == 0) {
                out[k] = q5[j] * q3;
                continue;
            }
            const double x = col[i] - b;
            double t = c3s * x + e;
            t = t * x;
            t = x * t;
            out[k] = (t + q3) * q5[j];
        }
    }
}

void make_map(const gw::Gate &g, const Par &par, mxArray **out) {
    const mxArray *q1 = g.prhs[IN_Q1];
    const int32_t nzy = gw::rows(g, IN_Q1, "q1"), nry = gw::columns(g, IN_Q1, "q1");
    out[0] = gw::new_double(nzy, nry);
    if (par.off) return;
    derived_map(gw::doubles(out[0]), gw::doubles(g.prhs[IN_U1]), gw::data<const int8_t>(q1),
                gw::doubles(g.prhs[IN_Q2]), gw::scalar(g.prhs[IN_Q3]),
                gw::scalar(g.prhs[IN_Q4]), gw::doubles(g.prhs[IN_Q5]), fa(g), fb(g), nzy, nry);
}

// The modes every basis set answers, then this set's map mode.
constexpr auto kModes = basis::mode_table<Par, 1>(
    {make_groups, make_domain, make_normalised, check_rescale, make_rescale, make_axis,
     check_curvature, make_curvature, make_constraints},
    {{
        // MODE inputs K  own checks  outputs
        {8, 10, 1, check_map, make_map},
    }});

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const gw::Gate g{"tribasis", nlhs, nrhs, prhs};
    basis::need_mode(g);
    gw::need_class(g, basis::IN_PAR, "par", gw::kLogical);
    gw::need_scalar(g, basis::IN_PAR, "par");
    const Par par{mxIsLogicalScalarTrue(prhs[basis::IN_PAR])};
    basis::need_one_domain(g, "FA", "FB");
    basis::run_mode(g, plhs, kModes, par);
}

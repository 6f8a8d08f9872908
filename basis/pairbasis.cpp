// pairbasis: a basis set of a P group and a T group of one to three flux
// functions each, selected by MODE.
// Calling syntax, arguments and messages: help/pairbasis.m.
//
// par = [nP nT] gives the group sizes. The P group takes slots 0..nP-1, the T
// group slots nP..nP+nT-1; a group of 1 to 3 holds that many of the functions
// X, X(X - D), (2X - D)X(X - D) (X = psi - FB, D = FA - FB); any other size
// keeps its slots, all zero.
#include "basis/modetable.h"
#include "basis/pairbasis_kernel.h"

namespace {

using basis::IN_U1;
using basis::IN_Q1;
using basis::IN_Q2;
using basis::IN_Q3;

struct Par {
    int32_t np, nt;  // group sizes: slots of each group
    int32_t n;       // np + nt: slots in all
};

using basis::fa;
using basis::fb;
using basis::kPoloidal;
using basis::kToroidal;
using pairbasis_kernel::functions;

constexpr double kTwoRootThree = 3.464101615137754;

// --- Mode 0: which slot belongs to which group ---
void make_groups(const gw::Gate &, const Par &par, mxArray **out) {
    out[0] = gw::new_double(par.n, 1);
    out[1] = gw::new_double(par.n, 1);
    out[2] = gw::new_double(1, par.n);
    double *p = gw::doubles(out[0]), *t = gw::doubles(out[1]), *all = gw::doubles(out[2]);
    for (int32_t k = 0; k < functions(par.np); ++k) p[k] = all[k] = 1.0;
    for (int32_t k = 0; k < functions(par.nt); ++k) t[par.np + k] = all[par.np + k] = 1.0;
}

// --- Mode 1: the weighted functions over the domain, their sums and primitive sums ---
void make_domain(const gw::Gate &g, const Par &par, mxArray **out) {
    const mxArray *q1 = g.prhs[IN_Q1];
    const int32_t nzy = gw::rows(g, IN_Q1, "q1"), nry = gw::columns(g, IN_Q1, "q1");
    out[0] = gw::new_double(nzy * nry, par.n);
    out[1] = gw::new_double(1, par.n);
    out[2] = gw::new_double(1, par.n);
    pairbasis_kernel::domain_values(gw::doubles(out[0]), gw::doubles(out[1]),
                                    gw::doubles(out[2]), gw::doubles(g.prhs[IN_U1]),
                                    gw::data<const int8_t>(q1), gw::doubles(g.prhs[IN_Q2]),
                                    gw::doubles(g.prhs[IN_Q3]), fa(g), fb(g), par.np, par.nt,
                                    nzy, nry);
}

// --- Mode 2: unweighted functions of the normalised flux and their primitives from x = 1 ---
void make_normalised(const gw::Gate &g, const Par &par, mxArray **out) {
    const int32_t n = gw::count(g, IN_U1, "u1");
    out[0] = gw::new_double(n, par.n);
    out[1] = gw::new_double(n, par.n);
    pairbasis_kernel::normalised_values(gw::doubles(out[0]), gw::doubles(out[1]),
                                        gw::doubles(g.prhs[IN_U1]), n, par.np, par.nt);
}

// --- Mode 3: coefficients of the map-value functions in normalised units ---
void check_rescale(const gw::Gate &g, const Par &par) {
    basis::need_rescale_inputs(g, "nP+nT", par.n);
}

void make_rescale(const gw::Gate &g, const Par &par, mxArray **out) {
    for (int k = 0; k < 4; ++k) out[k] = gw::new_double(par.n, 1);
    const double *a = gw::doubles(g.prhs[IN_U1]);
    const double q3 = gw::scalar(g.prhs[IN_Q3]);
    const double delta = fb(g) - fa(g);
    const double c = kPoloidal * q3, m = q3 * kToroidal;
    // Function k of a group scales with delta^k.
    const double power[3] = {delta, delta * delta, delta * (delta * delta)};
    double *o1 = gw::doubles(out[0]), *o2 = gw::doubles(out[1]);
    double *o3 = gw::doubles(out[2]), *o4 = gw::doubles(out[3]);
    for (int32_t s = 0; s < functions(par.np); ++s) {
        o1[s] = (a[s] * c) * power[s];
        o3[s] = o1[s] * delta;
    }
    for (int32_t s = 0; s < functions(par.nt); ++s) {
        const int32_t slot = par.np + s;
        o2[slot] = (a[slot] * m) * power[s];
        o4[slot] = o2[slot] * delta;
    }
}

// --- Mode 5: values and primitives at the axis, X = D ---
void make_axis(const gw::Gate &g, const Par &par, mxArray **out) {
    out[0] = gw::new_double(1, par.n);
    out[1] = gw::new_double(1, par.n);
    pairbasis_kernel::axis_values(gw::doubles(out[0]), gw::doubles(out[1]), fa(g), fb(g),
                                  par.np, par.nt);
}

// --- Mode 6: one curvature row per function with a second derivative ---
void check_curvature(const gw::Gate &g, const Par &) {
    gw::need_numeric_scalar(g, IN_Q1, "q1");
    gw::need_numeric_scalar(g, IN_Q2, "q2");
    gw::need_numeric_scalar(g, IN_Q3, "q3");
}

void make_curvature(const gw::Gate &g, const Par &par, mxArray **out) {
    const int32_t kp = par.np != 0 ? par.np - 1 : 0;
    const int32_t r = par.nt != 0 ? kp + par.nt - 1 : kp;
    out[0] = gw::new_double(r, par.n);
    out[1] = gw::new_double(r, 1);
    const double delta = fb(g) - fa(g);
    const double q1 = gw::scalar(g.prhs[IN_Q1]), q2 = gw::scalar(g.prhs[IN_Q2]);
    const double q3 = gw::scalar(g.prhs[IN_Q3]);
    // The L2 norms over 0 <= x <= 1 of f2'' and f3'' (2 and 2*sqrt(3)).
    const double e2 = (delta * delta) + (delta * delta);
    const double e3 = kTwoRootThree * (delta * (delta * delta));
    mxArray *rows = out[0];
    if (par.np == 2 || par.np == 3) basis::column(rows, r, 1)[0] = (e2 * q1) * q3;
    if (par.np == 3) basis::column(rows, r, 2)[1] = (e3 * q1) * q3;
    if (par.nt == 2 || par.nt == 3) basis::column(rows, r, par.np + 1)[kp] = (e2 * q2) * q3;
    if (par.nt == 3) basis::column(rows, r, par.np + 2)[kp + 1] = (e3 * q2) * q3;
}

// --- Mode 7: the P group's value at the axis and slope at the boundary ---
void make_constraints(const gw::Gate &g, const Par &par, mxArray **out) {
    const int32_t r = par.np == 1 ? 1 : (par.np == 2 || par.np == 3) ? 2 : par.np;
    out[0] = gw::new_double(r, par.n);
    out[1] = gw::new_double(r, 1);
    if (functions(par.np) == 0) return;
    const double delta = fb(g) - fa(g);
    mxArray *rows = out[0];
    basis::column(rows, r, 0)[0] = 3.0;
    if (par.np == 1) return;
    basis::column(rows, r, 0)[1] = 1.0;
    basis::column(rows, r, 1)[0] = delta;
    basis::column(rows, r, 1)[1] = delta;
    if (par.np == 3) basis::column(rows, r, 2)[1] = delta * delta;
}

// The modes every basis set answers, and no others.
constexpr auto kModes = basis::mode_table<Par>({make_groups, make_domain, make_normalised,
                                                check_rescale, make_rescale, make_axis,
                                                check_curvature, make_curvature,
                                                make_constraints});

// The group sizes, truncated toward zero. Negative or non-finite sizes, and
// sizes whose total does not fit 32 bits, would put slots outside the
// outputs: they are refused.
Par read_counts(const gw::Gate &g) {
    // Each value is read once: the message names the values the counts came from.
    const double *p = gw::doubles(g.prhs[basis::IN_PAR]);
    const double p0 = p[0], p1 = p[1];
    bool exact_p = false, exact_t = false;
    const int32_t np = gw::truncate(p0, &exact_p), nt = gw::truncate(p1, &exact_t);
    const int64_t n = static_cast<int64_t>(np) + nt;
    if (!exact_p || !exact_t || np < 0 || nt < 0 || n > INT32_MAX) {
        char a[32], b[32];
        gw::spell(a, sizeof a, p0);
        gw::spell(b, sizeof b, p1);
        gw::fail(g, "par",
                 "expects par to hold counts nP and nT of 0 or more with nP+nT below "
                 "2^31 but got %s and %s instead", a, b);
    }
    return Par{np, nt, static_cast<int32_t>(n)};
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const gw::Gate g{"pairbasis", nlhs, nrhs, prhs};
    basis::need_mode(g);
    gw::need_class(g, basis::IN_PAR, "par", gw::kDouble);
    gw::need_count(g, basis::IN_PAR, "par", "2", 2);
    const Par par = read_counts(g);
    basis::need_one_domain(g, "MXFA", "MXFB");
    basis::run_mode(g, plhs, kModes, par);
}

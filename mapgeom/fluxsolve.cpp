// fluxsolve: the flux map on the (z, r) grid from its boundary values and a
// source term, by Buneman's stabilised block cyclic reduction along z.
// Calling syntax, arguments and messages: help/fluxsolve.m.
//
// JY is the (nz-2)-by-(nr-2) source on the interior nodes and fixes the grid:
// nz-1 = 2^K with K >= 2, and nr >= 3. FB holds the 2*(nz+nr-2) boundary
// values in boundary order (grid.h); CX scales the source, one value per
// interior column; CQ, CR and CS hold nz-2 factor sets of nr-2 values each,
// set l standing for the tridiagonal M - 2*cos(l*pi/(nz-1))*I; CI and CO
// couple the boundary columns into the first and last interior column; DZ
// shifts the map along z by that many grid steps (0 for none). F is the
// nz-by-nr map whose interior rows x_i solve
//
//   M*x_i - x_{i-1} - x_{i+1} = 2*g_i,   g(i,j) = CX(j)*JY(i,j) + couplings.
#include <cstdint>

#include "gateway/gateway.h"
#include "gateway/sizes.h"
#include "mapgeom/grid.h"

namespace {
enum { IN_FB, IN_JY, IN_CX, IN_CQ, IN_CR, IN_CS, IN_CI, IN_CO, IN_DZ, N_IN };
enum { OUT_F, N_OUT };

// W = S^-1 * W for the factor set (q, r, s) of S = U*L: the upward sweep
// undoes U, the downward sweep undoes L. No division: the pivots come as
// reciprocals.
void solve_set(double *w, const double *q, const double *r, const double *s, int32_t n) {
    for (int32_t k = n - 2; k >= 0; --k) w[k] = w[k + 1] * r[k] + w[k];
    w[0] = w[0] * q[0];
    for (int32_t k = 1; k < n; ++k) w[k] = w[k - 1] * s[k] + q[k] * w[k];
}

// W = A_t^-1 * W, A_t being the reduced matrix of level t: the product of
// the level's factor sets l = (2m+1)*2^(K-1-t), applied in ascending l.
void apply_level(double *w, const double *cq, const double *cr, const double *cs, int32_t n,
                 int32_t n_steps, int32_t k_levels, int32_t t) {
    const int32_t stride = int32_t{1} << (k_levels - 1 - t);
    for (int32_t l = stride; l < n_steps; l += 2 * stride) {
        const int32_t set = n * (l - 1);
        solve_set(w, cq + set, cr + set, cs + set, n);
    }
}

// The whole solve, in place in the zero-filled map f (nz*nr doubles), with
// w (nr-2 doubles) as the only working storage. Requires nz-1 = 2^K, K >= 2,
// and nr >= 3. Every sum is taken left to right as written: the order is part
// of the result, which must agree bit for bit between builds.
void flux_solve(double *f, const double *fb, const double *jy, const double *cx,
                const double *cq, const double *cr, const double *cs, double ci, double co,
                double *w, int32_t nz, int32_t nr, double dz) {
    const int32_t n = nr - 2;
    const int32_t nzy = nz - 2;
    const int32_t big_n = nz - 1;
    int32_t k_levels = 0;
    while ((int32_t{1} << k_levels) < big_n) ++k_levels;
    auto F = [f, nz](int32_t i, int32_t j) -> double & { return f[grid::node(i, j, nz)]; };

    /* --- Source on the interior nodes --- */
    for (int32_t j = 1; j <= nr - 2; ++j)
        for (int32_t i = 1; i <= nz - 2; ++i)
            F(i, j) = jy[grid::node(i - 1, j - 1, nzy)] * cx[j - 1];

    /* --- Boundary columns, and their coupling into the next interior column --- */
    for (int32_t i = 0; i <= nz - 1; ++i) {
        const double first = fb[i];
        const double last = fb[grid::boundary_last_column(i, nz, nr)];
        F(i, 0) = first;
        F(i, nr - 1) = last;
        F(i, 1) = first * ci + F(i, 1);
        F(i, nr - 2) = last * co + F(i, nr - 2);
    }

    /* --- Boundary rows (overwrite what the couplings put in their ends) --- */
    for (int32_t j = 1; j <= nr - 2; ++j) {
        F(0, j) = fb[grid::boundary_first_row(j, nz)];
        F(nz - 1, j) = fb[grid::boundary_last_row(j, nz)];
    }

    /* --- Reduction, level 0: rows 2, 4, ..., N-2 --- */
    for (int32_t i = 2; i <= big_n - 2; i += 2) {
        for (int32_t j = 1; j <= nr - 2; ++j) {
            w[j - 1] = 2.0 * F(i, j);
            F(i, j) = F(i + 1, j) + F(i - 1, j);
        }
        apply_level(w, cq, cr, cs, n, big_n, k_levels, 0);
        for (int32_t j = nr - 2; j >= 1; --j) F(i, j) = F(i, j) + w[j - 1];
    }

    /* --- Reduction, middle levels: Buneman's p is rebuilt from the rows the
           lower levels left in place --- */
    for (int32_t t = 1; t <= k_levels - 2; ++t) {
        const int32_t h = int32_t{1} << t;
        const int32_t h2 = h / 2, h32 = 3 * h / 2;
        for (int32_t i = 2 * h; i <= big_n - 2 * h; i += 2 * h) {
            for (int32_t j = 1; j <= nr - 2; ++j) {
                w[j - 1] = F(i, j) - F(i + h32, j) - F(i - h32, j);
                F(i, j) = F(i + h, j) + F(i - h, j) - F(i + h2, j) - F(i - h2, j) + F(i, j);
                w[j - 1] = w[j - 1] + F(i, j);
            }
            apply_level(w, cq, cr, cs, n, big_n, k_levels, t);
            for (int32_t j = 1; j <= nr - 2; ++j) F(i, j) = F(i, j) + w[j - 1];
        }
    }

    /* --- Top: the middle row, coupled to the two boundary rows only --- */
    {
        const int32_t i = big_n / 2, h2 = big_n / 4;
        for (int32_t j = 1; j <= nr - 2; ++j) {
            w[j - 1] = 2.0 * F(i, j) + F(big_n, j) + F(0, j);
            F(i, j) = F(i, j) - (F(i + h2, j) + F(i - h2, j));
        }
        apply_level(w, cq, cr, cs, n, big_n, k_levels, k_levels - 1);
        for (int32_t j = 1; j <= nr - 2; ++j) F(i, j) = F(i, j) + w[j - 1];
    }

    /* --- Back substitution, levels K-2 down to 0: rows h, 3h, ..., N-h --- */
    for (int32_t t = k_levels - 2; t >= 0; --t) {
        const int32_t h = int32_t{1} << t;
        const int32_t h2 = h / 2;
        for (int32_t i = h; i <= big_n - h; i += 2 * h) {
            for (int32_t j = 1; j <= nr - 2; ++j) {
                w[j - 1] = 2.0 * F(i, j) + F(i + h, j) + F(i - h, j);
                F(i, j) = t >= 1 ? F(i, j) - (F(i + h2, j) + F(i - h2, j)) : 0.0;
            }
            apply_level(w, cq, cr, cs, n, big_n, k_levels, t);
            for (int32_t j = 1; j <= nr - 2; ++j) F(i, j) = F(i, j) + w[j - 1];
        }
    }

    /* --- First-order Taylor shift by DZ rows, one-sided at both ends; every
           difference uses the unshifted column --- */
    if (dz != 0.0) {  // a NaN shift is applied, and spoils the whole map
        const double half = 0.5 * dz;
        for (int32_t j = 0; j <= nr - 1; ++j) {
            double below = F(0, j);  // unshifted value of the row above the current one
            F(0, j) = (F(1, j) - F(0, j)) * dz + F(0, j);
            for (int32_t i = 1; i <= nz - 2; ++i) {
                const double here = F(i, j);
                F(i, j) = (F(i + 1, j) - below) * half + here;
                below = here;
            }
            F(nz - 1, j) = (F(nz - 1, j) - below) * dz + F(nz - 1, j);
        }
    }
}

// The reduction halves the rows K times down to one middle row, so it needs
// nz-1 = 2^K with K >= 2, at least one interior column, and a map whose
// linear positions fit 32 bits.
bool solvable_grid(const mxArray *jy) {
    const uint64_t rows = mxGetM(jy), cols = mxGetN(jy);
    if (rows < 3 || cols < 1 || ((rows + 1) & rows) != 0) return false;
    if (rows > INT32_MAX || cols > INT32_MAX) return false;
    return (rows + 2) * (cols + 2) <= static_cast<uint64_t>(INT32_MAX);
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const gw::Gate g{"fluxsolve", nlhs, nrhs, prhs};
    gw::nargin_exactly(g, N_IN);
    const int32_t nzy = gw::rows(g, IN_JY, "JY");     // nz - 2
    const int32_t nry = gw::columns(g, IN_JY, "JY");  // nr - 2
    const int64_t n_boundary = 2 * (int64_t{nzy} + nry + 2);
    const int64_t n_sets = int64_t{nry} * nzy;
    gw::need_class(g, IN_FB, "FB", gw::kDouble);
    gw::need_count(g, IN_FB, "FB", "2*(nz+nr-2)", n_boundary);
    gw::need_class(g, IN_JY, "JY", gw::kDouble);
    if (!solvable_grid(prhs[IN_JY]))
        gw::fail(g, "inputSize",
                 "expects JY to be an array with 2^K-1 lines (K >= 2) and at least "
                 "1 column (nz-1 a power of two, nz >= 5, nr >= 3) but got %d lines and %d "
                 "columns instead",
                 nzy, nry);
    gw::need_class(g, IN_CX, "CX", gw::kDouble);
    gw::need_count(g, IN_CX, "CX", "(nr-2)", nry);
    gw::need_class(g, IN_CQ, "CQ", gw::kDouble);
    gw::need_count(g, IN_CQ, "CQ", "(nr-2)*(nz-2)", n_sets);
    gw::need_class(g, IN_CR, "CR", gw::kDouble);
    gw::need_count(g, IN_CR, "CR", "(nr-2)*(nz-2)", n_sets);
    gw::need_class(g, IN_CS, "CS", gw::kDouble);
    gw::need_count(g, IN_CS, "CS", "(nr-2)*(nz-2)", n_sets);
    gw::need_numeric_scalar(g, IN_CI, "CI");
    gw::need_numeric_scalar(g, IN_CO, "CO");
    gw::need_numeric_scalar(g, IN_DZ, "DZ");
    gw::nargout_at_most(g, N_OUT);

    const int32_t nz = nzy + 2, nr = nry + 2;
    mxArray *out[N_OUT];
    out[OUT_F] = gw::new_double(nz, nr);
    // Not freed here: the host releases it when the call ends.
    double *w = gw::scratch<double>(nry);
    flux_solve(gw::doubles(out[OUT_F]), gw::doubles(prhs[IN_FB]), gw::doubles(prhs[IN_JY]),
               gw::doubles(prhs[IN_CX]), gw::doubles(prhs[IN_CQ]), gw::doubles(prhs[IN_CR]),
               gw::doubles(prhs[IN_CS]), gw::scalar(prhs[IN_CI]), gw::scalar(prhs[IN_CO]), w,
               nz, nr, gw::scalar(prhs[IN_DZ]));
    gw::hand_out(g, plhs, out, N_OUT);
}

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
#include "mapgeom/fluxsolve_kernel.h"
#include "mapgeom/grid.h"

namespace {
enum { IN_FB, IN_JY, IN_CX, IN_CQ, IN_CR, IN_CS, IN_CI, IN_CO, IN_DZ, N_IN };
enum { OUT_F, N_OUT };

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
    // Working storage for the rows solved side by side: at most 32 vectors of
    // nr-2 doubles, sized in 64 bits.
    double *w = static_cast<double *>(
        mxCalloc(static_cast<size_t>(fluxsolve_kernel::work_count(nz, nr)), sizeof(double)));
    fluxsolve_kernel::flux_solve(
        gw::doubles(out[OUT_F]), gw::doubles(prhs[IN_FB]), gw::doubles(prhs[IN_JY]),
        gw::doubles(prhs[IN_CX]), gw::doubles(prhs[IN_CQ]), gw::doubles(prhs[IN_CR]),
        gw::doubles(prhs[IN_CS]), gw::scalar(prhs[IN_CI]), gw::scalar(prhs[IN_CO]), w, nz, nr,
        gw::scalar(prhs[IN_DZ]));
    gw::release(w);
    gw::hand_out(g, plhs, out, N_OUT);
}

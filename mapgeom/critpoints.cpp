// critpoints: extrema and saddle points of a map sampled on a grid, each
// refined by the Newton step of a local quadratic fit.
// Calling syntax, arguments and messages: help/critpoints.m.
//
// FXY is nx-by-ny (nx = numel(X), ny = numel(Y), both >= 3), column-major;
// LXY marks the admissible nodes. Outputs 1-6 list the extrema, 7-12 the
// saddles (position, fitted value, second differences scaled by IDX and IDY),
// all as columns created after the search; OK is false when a candidate was
// lost because the working storage (nx*ny, or DIMW, candidates) was full.
#include <cstring>

#include "gateway/gateway.h"
#include "mapgeom/critpoints_kernel.h"

namespace {
using critpoints_kernel::CANCELLED;
using critpoints_kernel::EXTREMUM;

enum { IN_FXY, IN_X, IN_Y, IN_DC, IN_DX, IN_DY, IN_IDX, IN_IDY, IN_LXY, IN_DIMW, N_IN_MAX };
enum {
    OUT_XE, OUT_YE, OUT_FE, OUT_HXXE, OUT_HYYE, OUT_HXYE,
    OUT_XS, OUT_YS, OUT_FS, OUT_HXXS, OUT_HYYS, OUT_HXYS,
    OUT_OK, N_OUT
};
enum { N_QUANTITIES = 6 };  // position x, position y, value, hxx, hyy, hxy

// The records grow on demand up to the capacity: twice as many, at least
// 256, at most the capacity. The quantities are taken once the scan has
// counted the candidates.
void grow(critpoints_kernel::Storage &c) {
    int64_t more = 2 * static_cast<int64_t>(c.allocated);
    if (more < 256) more = 256;
    if (more > c.capacity) more = c.capacity;
    const int32_t n = static_cast<int32_t>(more);
    int32_t *const old[3] = {c.type, c.row, c.col};
    int32_t **const now[3] = {&c.type, &c.row, &c.col};
    for (int k = 0; k < 3; ++k) {
        *now[k] = gw::scratch<int32_t>(n);
        if (c.count > 0) std::memcpy(*now[k], old[k], sizeof(int32_t) * static_cast<size_t>(c.count));
        if (old[k] != nullptr) gw::release(old[k]);
    }
    c.allocated = n;
}

// A column of the candidates of one kind, quantity q, in recorded order.
mxArray *list(const critpoints_kernel::Storage &c, int32_t length, bool saddles, int q) {
    mxArray *a = gw::new_double(length, 1);
    critpoints_kernel::list(c, saddles, q, gw::doubles(a));
    return a;
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const gw::Gate g{"critpoints", nlhs, nrhs, prhs};
    gw::nargin_between(g, IN_LXY + 1, N_IN_MAX);
    const int32_t nx = gw::count(g, IN_X, "X");
    const int32_t ny = gw::count(g, IN_Y, "Y");
    const int64_t nodes64 = static_cast<int64_t>(nx) * ny;
    gw::need_class(g, IN_FXY, "FXY", gw::kDouble);
    if (!sizes::fits(nodes64))
        gw::fail(g, "inputSize", "expects nx*ny to be at most 2147483647 but got %d by %d instead",
                 nx, ny);
    gw::need_count(g, IN_FXY, "FXY", "nx*ny", nodes64);
    const int32_t nodes = static_cast<int32_t>(nodes64);  // fits: FXY holds that many
    gw::need_class(g, IN_X, "X", gw::kDouble);
    gw::need_class(g, IN_Y, "Y", gw::kDouble);
    // The quadratic fit reads a node on either side of its centre along both
    // axes, so the grid needs an interior node.
    if (nx < 3 || ny < 3)
        gw::fail(g, "inputSize",
                 "expects X and Y to have at least 3 elements each but got %d and %d "
                 "instead", nx, ny);
    gw::need_numeric_scalar(g, IN_DC, "DC");
    bool exact = true;
    const double dc_value = gw::scalar(prhs[IN_DC]);
    const int32_t dc = gw::truncate(dc_value, &exact);
    if (!exact)
        gw::fail(g, "inputSize",
                 "expects DC to be a number in the 32-bit integer range but got %g "
                 "instead", dc_value);
    const struct { int pos; const char *name; } steps[] = {
        {IN_DX, "DX"}, {IN_DY, "DY"}, {IN_IDX, "IDX"}, {IN_IDY, "IDY"}};
    for (const auto &s : steps) {
        gw::need_numeric_scalar(g, s.pos, s.name);
    }
    gw::need_class(g, IN_LXY, "LXY", gw::kLogical);
    gw::need_count(g, IN_LXY, "LXY", "nx*ny", nodes);
    int32_t capacity = nodes;
    if (nrhs == N_IN_MAX) {
        gw::need_numeric_scalar(g, IN_DIMW, "DIMW");
        const double dimw_value = gw::scalar(prhs[IN_DIMW]);
        const int32_t dimw = gw::truncate(dimw_value, &exact);
        if (!exact || dimw < 0)
            gw::fail(g, "inputSize",
                     "expects DIMW to be a number from 0 to 2147483647 but got %g "
                     "instead", dimw_value);
        // Every node is recorded at most once: storage beyond nx*ny would
        // stay unused, so it is not taken.
        if (dimw < capacity) capacity = dimw;
    }
    gw::nargout_at_most(g, N_OUT);

    critpoints_kernel::Storage c{};
    c.capacity = capacity;
    const double *f = gw::doubles(prhs[IN_FXY]);
    c.maybe = gw::scratch<uint8_t>(nx);

    const bool kept_all =
        critpoints_kernel::scan(c, f, nx, ny, gw::data<unsigned char>(prhs[IN_LXY]), grow);
    for (auto &q : c.quantity) q = gw::scratch<double>(c.count);
    critpoints_kernel::refine(c, f, nx, ny, gw::doubles(prhs[IN_X]), gw::doubles(prhs[IN_Y]),
                              gw::scalar(prhs[IN_DX]), gw::scalar(prhs[IN_DY]),
                              gw::scalar(prhs[IN_IDX]), gw::scalar(prhs[IN_IDY]));
    critpoints_kernel::prune(c, f, nx, ny, dc);

    mxArray *out[N_OUT];
    out[OUT_OK] = gw::new_logical(1, 1);
    *gw::data<unsigned char>(out[OUT_OK]) = kept_all ? 1 : 0;
    int32_t ne = 0, ns = 0;
    for (int32_t k = 0; k < c.count; ++k) {
        if (c.type[k] == EXTREMUM) ++ne;
        else if (c.type[k] != CANCELLED) ++ns;
    }
    for (int q = 0; q < N_QUANTITIES; ++q) {
        out[OUT_XE + q] = list(c, ne, false, q);
        out[OUT_XS + q] = list(c, ns, true, q);
    }
    for (auto &q : c.quantity) gw::release(q);
    if (c.allocated > 0) {
        gw::release(c.type);
        gw::release(c.row);
        gw::release(c.col);
    }
    gw::release(c.maybe);
    gw::hand_out(g, plhs, out, N_OUT);
}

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
enum { IN_FXY, IN_X, IN_Y, IN_DC, IN_DX, IN_DY, IN_IDX, IN_IDY, IN_LXY, IN_DIMW, N_IN_MAX };
enum {
    OUT_XE, OUT_YE, OUT_FE, OUT_HXXE, OUT_HYYE, OUT_HXYE,
    OUT_XS, OUT_YS, OUT_FS, OUT_HXXS, OUT_HYYS, OUT_HXYS,
    OUT_OK, N_OUT
};
enum { N_QUANTITIES = 6 };  // position x, position y, value, hxx, hyy, hxy

// Candidate types; the type of an extremum or saddle is its half count of
// sign changes around the node.
enum { EXTREMUM = 0, CANCELLED = 1, SADDLE = 2, THREEFOLD = 3 };

// Working storage: one record per candidate in scan order. quantity[q][c] is
// quantity q of candidate c; row and col are 1-based node indices. The
// records grow on demand up to the capacity; the quantities are taken once
// the scan has counted the candidates.
struct Candidates {
    double *quantity[N_QUANTITIES];
    int32_t *type, *row, *col;
    int32_t capacity, count, allocated;
};

// Room for more records: twice as many, at least 256, at most the capacity.
void grow(Candidates &c) {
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

struct Grid {
    const double *f;
    int32_t nx, ny;
    double at(int32_t i, int32_t j) const { return f[i + nx * j]; }
};

inline int32_t clamp(int32_t k, int32_t last) { return k < 0 ? 0 : (k > last ? last : k); }

/* --- Scan: classify every admissible node on its six-node neighbourhood --- */
// The grid is triangulated with diagonals alternating in direction from one
// column pair to the next; indices past the edge are clamped, so a missing
// neighbour repeats the node or another neighbour. In the interior columns
// a pre-test first passes over the nodes plainly on a slope (maybe, nx
// bytes, says which are not); every other node is counted in full. Returns
// false when a qualifying node found the storage full.
bool scan(Candidates &c, const Grid &m, const unsigned char *admissible, uint8_t *maybe) {
    bool kept_all = true;
    const int32_t last_i = m.nx - 1, last_j = m.ny - 1;
    for (int32_t j = 0; j <= last_j; ++j) {
        const int32_t jm = clamp(j - 1, last_j), jp = clamp(j + 1, last_j);
        const bool odd = (j % 2) != 0;
        const bool inner = j > 0 && j < last_j;
        if (inner)
            critpoints_kernel::slope_pretest(maybe, m.f + static_cast<int64_t>(m.nx) * jm,
                                             m.f + static_cast<int64_t>(m.nx) * j,
                                             m.f + static_cast<int64_t>(m.nx) * jp, m.nx, odd);
        const unsigned char *allowed = admissible + static_cast<int64_t>(m.nx) * j;
        for (int32_t i = 0; i <= last_i; ++i) {
            // Eight nodes plainly on a slope at a time.
            if (inner && i > 0 && i + 8 <= last_i) {
                uint64_t eight;
                std::memcpy(&eight, maybe + i, sizeof eight);
                if (eight == 0) {
                    i += 7;
                    continue;
                }
            }
            if (!allowed[i]) continue;
            if (inner && i > 0 && i < last_i && !maybe[i]) continue;
            const int32_t im = clamp(i - 1, last_i), ip = clamp(i + 1, last_i);
            // For odd columns the cycle is the even one mirrored in the row.
            const int32_t ia = odd ? ip : im, ib = odd ? im : ip;
            const double f = m.at(i, j);
            const double d[6] = {m.at(ia, j) - f,  m.at(i, jm) - f,  m.at(ib, jm) - f,
                                 m.at(ib, j) - f,  m.at(ib, jp) - f, m.at(i, jp) - f};
            const int32_t half = critpoints_kernel::half_sign_changes(d);
            const bool edge = (i == 0 || i == last_i || j == 0 || j == last_j);
            // One pair of sign changes is a slope; an edge node sees only
            // part of its surroundings, so only a saddle there is trusted.
            if (edge ? half != 2 : half == 1) continue;
            if (c.count < c.capacity) {
                if (c.count == c.allocated) grow(c);
                c.type[c.count] = half;
                c.row[c.count] = i + 1;
                c.col[c.count] = j + 1;
                ++c.count;
            } else {
                kept_all = false;
            }
        }
    }
    return kept_all;
}

/* --- Refinement: Newton step of the local quadratic model --- */
// The fit is centred one node inward for candidates on the edge rows or
// columns. Differences are taken relative to the centre value f0 first, so
// a large constant offset in the map costs no precision in the curvatures.
void refine(Candidates &c, const Grid &m, const double *x, const double *y, double dx_step,
            double dy_step, double idx, double idy) {
    for (int32_t k = 0; k < c.count; ++k) {
        const int32_t i = c.row[k] - 1, j = c.col[k] - 1;
        const int32_t ic = i == 0 ? 1 : (i == m.nx - 1 ? m.nx - 2 : i);
        const int32_t jc = j == 0 ? 1 : (j == m.ny - 1 ? m.ny - 2 : j);
        const double f0 = m.at(ic, jc);
        const double fxm = m.at(ic - 1, jc) - f0, fxp = m.at(ic + 1, jc) - f0;
        const double fym = m.at(ic, jc - 1) - f0, fyp = m.at(ic, jc + 1) - f0;
        const double fpm = m.at(ic + 1, jc - 1) - f0;
        const double gx = (fxp - fxm) * 0.5;
        const double gy = (fyp - fym) * 0.5;
        const double hxx = fxm + fxp;
        const double hyy = fyp + fym;
        const double hxy = (fym + fxp) - fpm;  // one-sided, on the triangle's diagonal
        const double det = hxx * hyy - hxy * hxy;
        const double w = det == 0.0 ? 0.0 : 1.0 / det;
        double dx = (hxy * gy - gx * hyy) * w;
        double dy = (hxy * gx - gy * hxx) * w;
        // The model is trusted one grid step at most.
        if (dx > 1.0) dx = 1.0;
        if (dx < -1.0) dx = -1.0;
        if (dy > 1.0) dy = 1.0;
        if (dy < -1.0) dy = -1.0;
        c.quantity[0][k] = dx * dx_step + x[ic];
        c.quantity[1][k] = dy * dy_step + y[jc];
        c.quantity[2][k] = dy * (hyy * 0.5 * dy + hxy * dx + gy) + (0.5 * hxx * dx + gx) * dx + f0;
        c.quantity[3][k] = hxx * (idx * idx);
        c.quantity[4][k] = hyy * (idy * idy);
        c.quantity[5][k] = hxy * (idx * idy);
    }
}

inline int64_t distance2(const Candidates &c, int32_t a, int32_t b) {
    const int64_t di = c.row[a] - c.row[b], dj = c.col[a] - c.col[b];
    return di * di + dj * dj;
}

/* --- Pair cancellation and flat duplicates --- */
// An extremum with a saddle within sqrt(DC) grid steps is a ripple of the
// sampling: both go, the latest saddle first. On flat ground neighbouring
// extrema of exactly equal value are one feature; the later one is kept.
void prune(Candidates &c, const Grid &m, int32_t dc) {
    for (int32_t a = c.count - 1; a >= 0; --a) {
        if (c.type[a] != EXTREMUM) continue;
        for (int32_t b = c.count - 1; b >= 0; --b)
            if (c.type[b] > CANCELLED && distance2(c, a, b) <= dc) {
                c.type[b] = CANCELLED;
                c.type[a] = CANCELLED;
                break;
            }
    }
    for (int32_t a = c.count - 1; a >= 1; --a) {
        if (c.type[a] != EXTREMUM) continue;
        const double fa = m.at(c.row[a] - 1, c.col[a] - 1);
        for (int32_t b = a - 1; b >= 0; --b)
            if (c.type[b] == EXTREMUM && distance2(c, a, b) == 1 &&
                m.at(c.row[b] - 1, c.col[b] - 1) == fa)
                c.type[b] = CANCELLED;
    }
}

// A column of the candidates of one kind, quantity q, in recorded order.
mxArray *list(const Candidates &c, int32_t length, bool saddles, int q) {
    mxArray *a = gw::new_double(length, 1);
    double *p = gw::doubles(a);
    for (int32_t k = 0; k < c.count; ++k)
        if (c.type[k] != CANCELLED && (c.type[k] != EXTREMUM) == saddles)
            *p++ = c.quantity[q][k];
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

    Candidates c{};
    c.capacity = capacity;
    const Grid m{gw::doubles(prhs[IN_FXY]), nx, ny};
    uint8_t *maybe = gw::scratch<uint8_t>(nx);

    const bool kept_all = scan(c, m, gw::data<unsigned char>(prhs[IN_LXY]), maybe);
    for (auto &q : c.quantity) q = gw::scratch<double>(c.count);
    refine(c, m, gw::doubles(prhs[IN_X]), gw::doubles(prhs[IN_Y]), gw::scalar(prhs[IN_DX]),
           gw::scalar(prhs[IN_DY]), gw::scalar(prhs[IN_IDX]), gw::scalar(prhs[IN_IDY]));
    prune(c, m, dc);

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
    gw::release(maybe);
    gw::hand_out(g, plhs, out, N_OUT);
}

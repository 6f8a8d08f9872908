// The plasma domain of a flux map: the nodes connected to the magnetic axis
// that lie beyond the boundary level, never past an X-point into private
// flux. The boundary level is the X-point's or the limiter's, whichever the
// plasma touches first as it grows from the axis: with psi falling away from
// the axis (sense +1), the higher of the two.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "domain/regionmask_lanes.h"
#include "eqcore/check.h"
#include "eqcore/domain_work.h"
#include "eqcore/eqcore.h"
#include "eqcore/grid_loops.h"
#include "mapgeom/critpoints_kernel.h"

namespace eqcore {

DomainFinder::DomainFinder(const Grid &g, const std::vector<double> &lr,
                           const std::vector<double> &lz)
    : grid(&g) {
    const int32_t nz = g.nz, nr = g.nr;
    admit_grid.assign(static_cast<size_t>(nz) * nr, 0);
    if (lr.empty()) {
        for (int32_t j = 1; j < nr - 1; ++j)
            for (int32_t i = 1; i < nz - 1; ++i) admit_grid[g.node(i, j)] = 1;
        limiter_r = g.boundary_r;
        limiter_z = g.boundary_z;
    } else {
        for (int32_t j = 1; j < nr - 1; ++j)
            for (int32_t i = 1; i < nz - 1; ++i)
                admit_grid[g.node(i, j)] = polygon_inside(g.r[j], g.z[i], lr, lz) ? 1 : 0;
        // Points along the outline, about half a grid step apart: the limiter
        // level is the flux at the one the plasma reaches first.
        const double step = 0.5 * std::min(g.dr, g.dz);
        const size_t n = lr.size();
        for (size_t k = 0; k < n; ++k) {
            const size_t l = (k + 1) % n;
            const double ar = lr[k], az = lz[k], br = lr[l], bz = lz[l];
            const int32_t pieces = std::max(
                1, static_cast<int32_t>(std::ceil(std::hypot(br - ar, bz - az) / step)));
            for (int32_t p = 0; p < pieces; ++p) {
                const double t = static_cast<double>(p) / pieces;
                limiter_r.push_back(ar + t * (br - ar));
                limiter_z.push_back(az + t * (bz - az));
            }
        }
    }
    admit_first = admit_row_first = std::max(nr, nz);
    admit_last = admit_row_last = -1;
    for (int32_t j = 0; j < nr; ++j)
        for (int32_t i = 0; i < nz; ++i)
            if (admit_grid[g.node(i, j)]) {
                admit_first = std::min(admit_first, j);
                admit_last = j;
                admit_row_first = std::min(admit_row_first, i);
                admit_row_last = std::max(admit_row_last, i);
            }
    if (admit_last < 0) {  // none: scan no column
        admit_first = admit_row_first = 1;
        admit_last = admit_row_last = 0;
    }
    admit.assign(static_cast<size_t>(g.nzy) * g.nry, 0);
    for (int32_t j = 0; j < g.nry; ++j)
        for (int32_t i = 0; i < g.nzy; ++i)
            admit[i + static_cast<size_t>(g.nzy) * j] = admit_grid[g.node(i + 1, j + 1)];
    // Bilinear stencils of the limiter points, clamped to the grid.
    for (size_t p = 0; p < limiter_r.size(); ++p) {
        double fr = (limiter_r[p] - g.r[0]) / g.dr, fz = (limiter_z[p] - g.z[0]) / g.dz;
        const double top_r = nr - 1 - 1e-9, top_z = nz - 1 - 1e-9;
        fr = fr < 0 ? 0 : (fr > top_r ? top_r : fr);
        fz = fz < 0 ? 0 : (fz > top_z ? top_z : fz);
        const int32_t j = static_cast<int32_t>(fr), i = static_cast<int32_t>(fz);
        const double tr = fr - j, tz = fz - i;
        const int32_t k = i + nz * j;
        const int32_t idx[4] = {k, k + 1, k + nz, k + nz + 1};
        const double w[4] = {(1 - tz) * (1 - tr), tz * (1 - tr), (1 - tz) * tr, tz * tr};
        for (int q = 0; q < 4; ++q) {
            lim_index.push_back(idx[q]);
            lim_weight.push_back(w[q]);
        }
    }
    work_bytes = DomainWork::bytes(g, static_cast<int32_t>(limiter_r.size()));
}

// A flood fill by runs along z, with no division a node: a column's maximal
// run of above nodes is marked whole when first met and pushed once, by its
// first node, so every run is wholly marked or not at all; popping a run
// meets the runs beside it in the columns either side.
int32_t connected_runs(uint8_t *mask, int32_t *stack, const uint8_t *above, int32_t i0, int32_t j0,
                       int32_t nzy, int32_t nry, int32_t *col_lo, int32_t *col_hi) {
    int32_t top = 0, points = 0;
    auto mark_run = [&](int32_t i, int32_t j) {
        const ptrdiff_t col = static_cast<ptrdiff_t>(nzy) * j;
        int32_t lo = i, hi = i;
        while (lo > 0 && above[col + lo - 1]) --lo;
        while (hi < nzy - 1 && above[col + hi + 1]) ++hi;
        std::memset(mask + col + lo, 1, static_cast<size_t>(hi - lo + 1));
        points += hi - lo + 1;
        *col_lo = j < *col_lo ? j : *col_lo;
        *col_hi = j > *col_hi ? j : *col_hi;
        stack[top++] = static_cast<int32_t>(col + lo);
    };
    if (!above[i0 + static_cast<ptrdiff_t>(nzy) * j0]) return 0;
    mark_run(i0, j0);
    while (top > 0) {
        const int32_t k = stack[--top];
        const int32_t j = k / nzy, lo = k - nzy * j;
        int32_t hi = lo;
        while (hi < nzy - 1 && above[k + (hi - lo) + 1]) ++hi;
        for (int32_t nj = j - 1; nj <= j + 1; nj += 2) {
            if (nj < 0 || nj >= nry) continue;
            const ptrdiff_t col = static_cast<ptrdiff_t>(nzy) * nj;
            for (int32_t i = lo; i <= hi; ++i)
                if (above[col + i] && !mask[col + i]) mark_run(i, nj);
        }
    }
    return points;
}

int DomainFinder::find(Domain &d, const double *F, double s, void *storage) const {
    const Grid &g = *grid;
    const int32_t nz = g.nz, nr = g.nr, nzy = g.nzy, nry = g.nry;
    DomainWork w(storage, g, static_cast<int32_t>(limiter_r.size()));

    /* --- Critical points (critpoints with DC = 2 over the admitted nodes) --- */
    critpoints_kernel::Storage c{};
    c.type = w.type;
    c.row = w.row;
    c.col = w.col;
    c.maybe = w.maybe;
    c.capacity = c.allocated = nz * nr;
    c.count = 0;
    for (int q = 0; q < 6; ++q) c.quantity[q] = w.quantity + static_cast<ptrdiff_t>(q) * nz * nr;
    critpoints_kernel::scan(c, F, nz, nr, admit_grid.data(), [](critpoints_kernel::Storage &) {},
                            admit_first, admit_last, admit_row_first, admit_row_last);
    critpoints_kernel::refine(c, F, nz, nr, g.z.data(), g.r.data(), g.dz, g.dr, 1 / g.dz,
                              1 / g.dr);
    critpoints_kernel::prune(c, F, nz, nr, 2);
    // Columns z, r, psi, psi_zz, psi_rr, psi_zr of the extrema and saddles.
    double *ext[6], *sad[6];
    int32_t ne = 0, ns = 0;
    for (int q = 0; q < 6; ++q) {
        ext[q] = w.extrema + static_cast<ptrdiff_t>(q) * nz * nr;
        sad[q] = w.saddles + static_cast<ptrdiff_t>(q) * nz * nr;
        ne = critpoints_kernel::list(c, false, q, ext[q]);
        ns = critpoints_kernel::list(c, true, q, sad[q]);
    }

    /* --- The axis: the highest (sense-wise) maximum --- */
    int32_t best = -1;
    for (int32_t k = 0; k < ne; ++k) {
        if (!(s * ext[3][k] < 0 && s * ext[4][k] < 0)) continue;
        if (best < 0 || s * ext[2][k] > s * ext[2][best]) best = k;
    }
    if (best < 0) return kNoAxis;
    const double za = ext[0][best], ra = ext[1][best], pa = ext[2][best];
    d.axis[0] = ra;
    d.axis[1] = za;
    d.axis[2] = pa;

    /* --- X-points: saddles below the axis level with the flux falling all
       the way from the axis to them (no other hill in between) --- */
    int32_t nx = 0;
    for (int32_t k = 0; k < ns; ++k) {
        const double ps = sad[2][k];
        if (!(s * (pa - ps) > 0)) continue;
        // Ten points between the axis and the saddle, bilinear, clamped to
        // the grid (the saddle may sit on the last row or column).
        double u_prev = 0, u_min = 1.0 / 0.0, rise = -1.0 / 0.0;
        for (int t = 1; t <= 10; ++t) {
            const double tt = t / 11.0;
            double fz = (za - g.z[0]) / g.dz + tt * ((sad[0][k] - za) / g.dz);
            double fr = (ra - g.r[0]) / g.dr + tt * ((sad[1][k] - ra) / g.dr);
            int32_t i = static_cast<int32_t>(fz), j = static_cast<int32_t>(fr);
            i = i < 0 ? 0 : (i > nz - 2 ? nz - 2 : i);
            j = j < 0 ? 0 : (j > nr - 2 ? nr - 2 : j);
            const double tz = fz - i, tr = fr - j;
            const double v = (F[g.node(i, j)] * (1 - tz) + F[g.node(i + 1, j)] * tz) * (1 - tr) +
                             (F[g.node(i, j + 1)] * (1 - tz) + F[g.node(i + 1, j + 1)] * tz) * tr;
            const double u = s * (v - ps) / (s * (pa - ps));
            if (u < u_min) u_min = u;
            if (t > 1 && u - u_prev > rise) rise = u - u_prev;
            u_prev = u;
        }
        if (!(u_min > -0.05 && rise < 0.05)) continue;
        w.xr[nx] = sad[1][k];
        w.xz[nx] = sad[0][k];
        w.xpsi[nx] = ps;
        ++nx;
    }
    // The bounding X-point first: sense-wise highest flux, stable.
    for (int32_t a = 1; a < nx; ++a)
        for (int32_t b = a; b > 0 && -s * w.xpsi[b] < -s * w.xpsi[b - 1]; --b) {
            std::swap(w.xr[b], w.xr[b - 1]);
            std::swap(w.xz[b], w.xz[b - 1]);
            std::swap(w.xpsi[b], w.xpsi[b - 1]);
        }

    /* --- Beyond each X-point, seen from the axis, lies its private flux --- */
    std::memcpy(w.admit, admit.data(), admit.size());
    const int32_t nl = static_cast<int32_t>(limiter_r.size());
    for (int32_t p = 0; p < nl; ++p) w.lim_ok[p] = 1;
    // Only the admitted nodes' box can lose a node (elsewhere admit is 0).
    const int32_t i_lo = std::max(admit_row_first - 1, 0), i_hi = std::min(admit_row_last - 1, nzy - 1);
    const int32_t j_lo = std::max(admit_first - 1, 0), j_hi = std::min(admit_last - 1, nry - 1);
    for (int32_t x = 0; x < nx; ++x) {
        const double rx = w.xr[x], zx = w.xz[x];
        // A node is on the axis' side where (r - rx)(ra - rx) + (z - zx)(za - zx) > 0.
        for (int32_t i = i_lo; i <= i_hi; ++i) w.side_z[i] = (g.z[i + 1] - zx) * (za - zx);
        for (int32_t j = j_lo; j <= j_hi && i_lo <= i_hi; ++j)
            grid_loops::keep_positive(w.admit + static_cast<ptrdiff_t>(nzy) * j + i_lo, w.side_z + i_lo,
                                      (g.r[j + 1] - rx) * (ra - rx), static_cast<size_t>(i_hi - i_lo + 1));
        for (int32_t p = 0; p < nl; ++p)
            if (!((limiter_r[p] - rx) * (ra - rx) + (limiter_z[p] - zx) * (za - zx) > 0))
                w.lim_ok[p] = 0;
    }

    /* --- The boundary level --- */
    bool have = nx > 0, limited = false;
    double level = nx > 0 ? w.xpsi[0] : 0;
    int32_t kbest = -1;
    double lbest = 0;
    for (int32_t p = 0; p < nl; ++p) {
        if (!w.lim_ok[p]) continue;
        const int32_t *ix = &lim_index[4 * static_cast<size_t>(p)];
        const double *wt = &lim_weight[4 * static_cast<size_t>(p)];
        const double v = ((F[ix[0]] * wt[0] + F[ix[1]] * wt[1]) + F[ix[2]] * wt[2]) + F[ix[3]] * wt[3];
        if (kbest < 0 || s * v > s * lbest) {
            kbest = p;
            lbest = v;
        }
    }
    if (kbest >= 0 && (!have || s * lbest > s * level)) {
        level = lbest;
        limited = true;
        have = true;
    }
    if (!have) return kNoBoundary;

    /* --- Nodes beyond the level, connected to the axis --- */
    regionmask_lanes::region_scan(w.above, F, level, s, w.admit, nzy, nry);
    int32_t i0 = static_cast<int32_t>(std::floor((za - g.z[0]) / g.dz + 0.5)) - 1;
    int32_t j0 = static_cast<int32_t>(std::floor((ra - g.r[0]) / g.dr + 0.5)) - 1;
    i0 = i0 < 0 ? 0 : (i0 > nzy - 1 ? nzy - 1 : i0);
    j0 = j0 < 0 ? 0 : (j0 > nry - 1 ? nry - 1 : j0);
    uint8_t *mask = d.mask.data();
    std::memset(mask, 0, static_cast<size_t>(nzy) * nry);
    int32_t col_lo = nry, col_hi = -1;
    const int32_t points = connected_runs(mask, w.stack, w.above, i0, j0, nzy, nry, &col_lo, &col_hi);
    d.xpoints.resize(3 * static_cast<size_t>(nx));
    for (int32_t x = 0; x < nx; ++x) {
        d.xpoints[3 * x] = w.xr[x];
        d.xpoints[3 * x + 1] = w.xz[x];
        d.xpoints[3 * x + 2] = w.xpsi[x];
    }
    d.psi_boundary = level;
    d.limited = limited;
    d.points = points;
    d.col_lo = points > 0 ? col_lo : 0;
    d.col_hi = points > 0 ? col_hi : -1;
    if (points == 0) return kNoDomain;
    bool touches = false;
    for (int32_t i = 0; i < nzy && !touches; ++i)
        touches = mask[i] || mask[i + static_cast<ptrdiff_t>(nzy) * (nry - 1)];
    for (int32_t j = 0; j < nry && !touches; ++j)
        touches = mask[static_cast<ptrdiff_t>(nzy) * j] || mask[nzy - 1 + static_cast<ptrdiff_t>(nzy) * j];
    d.touches_box = touches;
    return kFound;
}

}  // namespace eqcore

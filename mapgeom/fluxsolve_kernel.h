// fluxsolve kernel: Buneman's stabilised block cyclic reduction along z on
// the (z, r) grid.
//
// flux_solve solves the rows of one reduction level side by side: every row
// of a level applies the same factor sets in the same order, so the rows go
// into the lanes of a block of interleaved vectors (element k of lane m at
// k*G + m) and each sweep of a factor set loads G rows of one column at a
// time. Each lane takes exactly the operations of the straightforward form
// that solves one row at a time (the tests keep it as the oracle), in its
// order, so both give the same bits on every vector path. Every sum and
// product takes its operands in the order written (simd::add and simd::mul,
// with the lane count L of the path), so that a NaN in the inputs comes out
// with the same sign and payload.
//
// Map conventions are those of grid.h. Requirements: nz-1 = 2^K with
// K >= 2, nr >= 3, and a map f of nz*nr doubles.
#ifndef MAPGEOM_FLUXSOLVE_KERNEL_H
#define MAPGEOM_FLUXSOLVE_KERNEL_H

#include <cstdint>

#include "gateway/simd.h"
#include "mapgeom/grid.h"

namespace fluxsolve_kernel {

inline int32_t levels_of(int32_t big_n) {
    int32_t k = 0;
    while ((int32_t{1} << k) < big_n) ++k;
    return k;
}

/* --- Right side: source, boundary columns with their coupling, boundary rows --- */
template <int L>
__attribute__((always_inline)) inline void load_right_side(double *f, const double *fb, const double *jy, const double *cx,
                            double ci, double co, int32_t nz, int32_t nr) {
    const int32_t nzy = nz - 2;
    auto F = [f, nz](int32_t i, int32_t j) -> double & { return f[grid::node(i, j, nz)]; };
    typedef typename simd::Doubles<L>::type V;
    for (int32_t j = 1; j <= nr - 2; ++j) {
        const double *src = jy + static_cast<int64_t>(nzy) * (j - 1);
        double *dst = f + static_cast<int64_t>(nz) * j + 1;
        const V c = simd::splat<V>(cx[j - 1]);
        int32_t i = 0;
        for (; i + L <= nzy; i += L) simd::store(dst + i, simd::mul<L>(simd::load<V>(src + i), c));
        for (; i < nzy; ++i) dst[i] = simd::mul<L>(src[i], cx[j - 1]);
    }
    for (int32_t i = 0; i <= nz - 1; ++i) {
        const double first = fb[i];
        const double last = fb[grid::boundary_last_column(i, nz, nr)];
        F(i, 0) = first;
        F(i, nr - 1) = last;
        F(i, 1) = simd::add<L>(simd::mul<L>(first, ci), F(i, 1));
        F(i, nr - 2) = simd::add<L>(simd::mul<L>(last, co), F(i, nr - 2));
    }
    // The boundary rows overwrite what the couplings put in their ends.
    for (int32_t j = 1; j <= nr - 2; ++j) {
        F(0, j) = fb[grid::boundary_first_row(j, nz)];
        F(nz - 1, j) = fb[grid::boundary_last_row(j, nz)];
    }
}

/* --- First-order Taylor shift by DZ rows, one-sided at both ends; every
       difference uses the unshifted column --- */
template <int L>
inline void shift_map(double *f, int32_t nz, int32_t nr, double dz) {
    if (!(dz != 0.0)) return;  // a NaN shift is applied, and spoils the whole map
    const double half = 0.5 * dz;
    for (int32_t j = 0; j <= nr - 1; ++j) {
        double *col = f + static_cast<int64_t>(nz) * j;
        double below = col[0];  // unshifted value of the row above the current one
        col[0] = simd::add<L>(simd::mul<L>(col[1] - col[0], dz), col[0]);
        for (int32_t i = 1; i <= nz - 2; ++i) {
            const double here = col[i];
            col[i] = simd::add<L>(simd::mul<L>(col[i + 1] - below, half), here);
            below = here;
        }
        col[nz - 1] = simd::add<L>(simd::mul<L>(col[nz - 1] - below, dz), col[nz - 1]);
    }
}

/* === Rows of a level side by side === */

// Lanes of the interleaved block: at most 32 rows, and no more than the
// widest level (N/2 rows) rounded up to 8.
inline int32_t block_lanes(int32_t nz) {
    const int32_t widest = ((nz - 1) / 2 + 7) / 8 * 8;
    return widest < 32 ? widest : 32;
}

// Doubles of working storage flux_solve takes: the interleaved block.
inline int64_t work_count(int32_t nz, int32_t nr) {
    return static_cast<int64_t>(block_lanes(nz)) * (nr - 2);
}

// What a level does to its rows before the solve: reduction at level 0, at
// the middle levels, the top row, back substitution above level 0, at level 0.
enum Phase { REDUCE_FIRST, REDUCE, TOP, BACK, BACK_FIRST };

// One factor set applied to G = L*U lanes of the block w (element k of all
// lanes at w + k*G). U independent vectors hide the latency of each sweep's
// dependent chain.
template <int L, int U>
__attribute__((always_inline)) inline void solve_set_lanes(double *w, const double *q,
                                                           const double *r, const double *s,
                                                           int32_t n) {
    typedef typename simd::Doubles<L>::type V;
    using simd::add;
    using simd::mul;
    constexpr int G = L * U;
    V a[U];
    for (int u = 0; u < U; ++u) a[u] = simd::load<V>(w + static_cast<int64_t>(n - 1) * G + u * L);
    for (int32_t k = n - 2; k >= 0; --k) {
        const V rk = simd::splat<V>(r[k]);
        double *wk = w + static_cast<int64_t>(k) * G;
        for (int u = 0; u < U; ++u) {
            a[u] = add<L>(mul<L>(a[u], rk), simd::load<V>(wk + u * L));
            simd::store(wk + u * L, a[u]);
        }
    }
    for (int u = 0; u < U; ++u) {
        a[u] = mul<L>(a[u], simd::splat<V>(q[0]));
        simd::store(w + u * L, a[u]);
    }
    for (int32_t k = 1; k < n; ++k) {
        const V sk = simd::splat<V>(s[k]), qk = simd::splat<V>(q[k]);
        double *wk = w + static_cast<int64_t>(k) * G;
        for (int u = 0; u < U; ++u) {
            a[u] = add<L>(mul<L>(a[u], sk), mul<L>(qk, simd::load<V>(wk + u * L)));
            simd::store(wk + u * L, a[u]);
        }
    }
}

// The rows first, first+2h, ... (count of them) of level t in groups of up
// to G lanes: load each group's right sides into the block, apply the
// level's factor sets, add the solution back into the map. Unused lanes
// hold zeros. The rows of one level neither read nor write each other.
template <int L, int U, Phase phase>
__attribute__((always_inline)) inline void level_groups(
    double *f, double *w, const double *cq, const double *cr, const double *cs, int32_t nz,
    int32_t nr, int32_t k_levels, int32_t t, int32_t first, int32_t count) {
    constexpr int G = L * U;
    const int32_t n = nr - 2, big_n = nz - 1;
    const int32_t h = phase == TOP ? big_n / 2 : int32_t{1} << t;
    const int32_t step = 2 * h, h2 = h / 2, h32 = 3 * h / 2;
    const int32_t set_stride = int32_t{1} << (k_levels - 1 - t);
    typedef typename simd::Doubles<L>::type V;
    // Level 0 takes every other row: a vector of L rows loads and stores
    // 2L consecutive doubles of a column and splits them into even and odd.
    // Each vector goes down all the columns before the next one starts: the
    // doubles of neighbouring vectors overlap in a column, and a load that
    // straddles a store just made would wait for it.
    constexpr bool paired = phase == REDUCE_FIRST || phase == BACK_FIRST;
    // One lane the straightforward way.
    auto gather_one = [&](double *col, double *wk, int32_t m, int32_t i) {
        switch (phase) {
        case REDUCE_FIRST:
            wk[m] = 2.0 * col[i];
            col[i] = simd::add<L>(col[i + 1], col[i - 1]);
            break;
        case REDUCE: {
            const double p = col[i] - col[i + h32] - col[i - h32];
            col[i] = simd::add<L>(simd::add<L>(col[i + h], col[i - h]) - col[i + h2] - col[i - h2], col[i]);
            wk[m] = simd::add<L>(p, col[i]);
            break;
        }
        case TOP:
            wk[m] = simd::add<L>(simd::add<L>(2.0 * col[i], col[big_n]), col[0]);
            col[i] = col[i] - simd::add<L>(col[i + h2], col[i - h2]);
            break;
        case BACK:
            wk[m] = simd::add<L>(simd::add<L>(2.0 * col[i], col[i + h]), col[i - h]);
            col[i] = col[i] - simd::add<L>(col[i + h2], col[i - h2]);
            break;
        case BACK_FIRST:
            wk[m] = simd::add<L>(simd::add<L>(2.0 * col[i], col[i + 1]), col[i - 1]);
            col[i] = 0.0;
            break;
        }
    };
    for (int32_t g0 = 0; g0 < count; g0 += G) {
        const int32_t lanes = count - g0 < G ? count - g0 : G;
        const int32_t i0 = first + g0 * step;
        // Whole vectors of lanes at level 0, the other lanes one by one.
        const int32_t vectors = paired ? lanes / L : 0, m1 = vectors * L;
        for (int32_t u = 0; u < vectors; ++u) {
            double *col = f + static_cast<int64_t>(nz) + i0 + u * L * step;  // column 1
            double *wk = w + u * L;
            for (int32_t j = 1; j <= nr - 2; ++j, col += nz, wk += G) {
                const V below = simd::even(simd::load<V>(col - 1), simd::load<V>(col + L - 1));
                const V here = simd::odd(simd::load<V>(col - 1), simd::load<V>(col + L - 1));
                const V above = simd::even(simd::load<V>(col + 1), simd::load<V>(col + L + 1));
                V now;
                if (phase == REDUCE_FIRST) {
                    simd::store(wk, 2.0 * here);
                    now = simd::add<L>(above, below);
                } else {
                    simd::store(wk, simd::add<L>(simd::add<L>(2.0 * here, above), below));
                    now = V{};
                }
                simd::store(col, simd::lo(now, above));
                simd::store(col + L, simd::hi(now, above));
            }
        }
        if (m1 < G)
            for (int32_t j = 1; j <= nr - 2; ++j) {
                double *col = f + static_cast<int64_t>(nz) * j;
                double *wk = w + static_cast<int64_t>(j - 1) * G;
                for (int32_t m = m1, i = i0 + m1 * step; m < lanes; ++m, i += step) gather_one(col, wk, m, i);
                for (int32_t m = lanes; m < G; ++m) wk[m] = 0.0;
            }
        for (int32_t l = set_stride; l < big_n; l += 2 * set_stride) {
            const int64_t set = static_cast<int64_t>(n) * (l - 1);
            solve_set_lanes<L, U>(w, cq + set, cr + set, cs + set, n);
        }
        for (int32_t u = 0; u < vectors; ++u) {
            double *col = f + static_cast<int64_t>(nz) + i0 + u * L * step;
            const double *wk = w + u * L;
            for (int32_t j = 1; j <= nr - 2; ++j, col += nz, wk += G) {
                const V p0 = simd::load<V>(col), p1 = simd::load<V>(col + L);
                const V sum = simd::add<L>(simd::even(p0, p1), simd::load<V>(wk));
                const V rest = simd::odd(p0, p1);
                simd::store(col, simd::lo(sum, rest));
                simd::store(col + L, simd::hi(sum, rest));
            }
        }
        if (m1 < lanes)
            for (int32_t j = 1; j <= nr - 2; ++j) {
                double *col = f + static_cast<int64_t>(nz) * j;
                const double *wk = w + static_cast<int64_t>(j - 1) * G;
                for (int32_t m = m1, i = i0 + m1 * step; m < lanes; ++m, i += step)
                    col[i] = simd::add<L>(col[i], wk[m]);
            }
    }
}

// A level's rows with as many vectors per group as the rows fill, up to four.
template <int L, Phase phase>
__attribute__((always_inline)) inline void level(double *f, double *w, const double *cq,
                                                 const double *cr, const double *cs, int32_t nz,
                                                 int32_t nr, int32_t k_levels, int32_t t,
                                                 int32_t first, int32_t count) {
    if (count > 2 * L)
        level_groups<L, 4, phase>(f, w, cq, cr, cs, nz, nr, k_levels, t, first, count);
    else if (count > L)
        level_groups<L, 2, phase>(f, w, cq, cr, cs, nz, nr, k_levels, t, first, count);
    else
        level_groups<L, 1, phase>(f, w, cq, cr, cs, nz, nr, k_levels, t, first, count);
}

// The whole solve in place in f, with w (work_count(nz, nr) doubles) as
// working storage; the same steps and sums as the one-row form.
template <int L>
__attribute__((always_inline)) inline void flux_solve_lanes(
    double *f, const double *fb, const double *jy, const double *cx, const double *cq,
    const double *cr, const double *cs, double ci, double co, double *w, int32_t nz,
    int32_t nr, double dz) {
    const int32_t big_n = nz - 1;
    const int32_t k_levels = levels_of(big_n);
    load_right_side<L>(f, fb, jy, cx, ci, co, nz, nr);
    // Reduction: level t works on rows 2h, 4h, ..., N-2h.
    level<L, REDUCE_FIRST>(f, w, cq, cr, cs, nz, nr, k_levels, 0, 2, big_n / 2 - 1);
    for (int32_t t = 1; t <= k_levels - 2; ++t) {
        const int32_t h = int32_t{1} << t;
        level<L, REDUCE>(f, w, cq, cr, cs, nz, nr, k_levels, t, 2 * h, big_n / (2 * h) - 1);
    }
    level<L, TOP>(f, w, cq, cr, cs, nz, nr, k_levels, k_levels - 1, big_n / 2, 1);
    // Back substitution: level t fills rows h, 3h, ..., N-h.
    for (int32_t t = k_levels - 2; t >= 1; --t) {
        const int32_t h = int32_t{1} << t;
        level<L, BACK>(f, w, cq, cr, cs, nz, nr, k_levels, t, h, big_n / (2 * h));
    }
    level<L, BACK_FIRST>(f, w, cq, cr, cs, nz, nr, k_levels, 0, 1, big_n / 2);
    shift_map<L>(f, nz, nr, dz);
}

SIMD_PATHS(flux_solve, flux_solve_lanes,
           (double *f, const double *fb, const double *jy, const double *cx, const double *cq,
            const double *cr, const double *cs, double ci, double co, double *w, int32_t nz,
            int32_t nr, double dz),
           (f, fb, jy, cx, cq, cr, cs, ci, co, w, nz, nr, dz))

}  // namespace fluxsolve_kernel

#endif

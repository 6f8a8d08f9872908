// fluxsolve kernel: Buneman's stabilised block cyclic reduction along z on
// the (z, r) grid.
//
// flux_solve solves the rows of one reduction level side by side: every row
// of a level applies the same factor sets in the same order, so the rows go
// into the lanes of a block of interleaved vectors (element k of lane m at
// k*G + m) and each sweep of a factor set loads G rows of one column at a
// time. The rows themselves live, for the length of the solve, in a
// row-major copy of the interior columns: a level's right sides are then
// computed L columns at a time along each row and turned over L by L into
// the lanes (and the solutions back), where the column-major map would
// need a load per row and column. Each lane takes exactly the operations of
// the straightforward form that solves one row at a time (the tests keep it
// as the oracle), in its order, so both give the same bits on every vector
// path. Every sum and product takes its operands in the order written
// (simd::add and simd::mul, with the lane count L of the path), so that a
// NaN in the inputs comes out with the same sign and payload.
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

// The loops over the L vectors of a block are unrolled (GCC unroll), so that
// the block stays in registers: a loop left rolled keeps it on the stack.

/* --- Right side, into the row-major working copy X of the interior
       columns (row i's n values at X + i*n, rows 0 to N): source, the
       boundary columns' coupling, the boundary rows --- */
template <int L>
__attribute__((always_inline)) inline void load_rows(double *x, const double *fb, const double *jy,
                                                     const double *cx, double ci, double co,
                                                     int32_t nz, int32_t nr) {
    typedef typename simd::Doubles<L>::type V;
    const int32_t n = nr - 2, nzy = nz - 2, big_n = nz - 1;
    for (int32_t k = 0; k < n; ++k) {
        x[k] = fb[grid::boundary_first_row(k + 1, nz)];
        x[static_cast<int64_t>(big_n) * n + k] = fb[grid::boundary_last_row(k + 1, nz)];
    }
    // JY is column-major: L rows of L columns at a time, turned over.
    int32_t a = 0;
    for (; a + L <= nzy; a += L) {
        int32_t k = 0;
        for (; k + L <= n; k += L) {
            V v[L];
#pragma GCC unroll 8
            for (int c = 0; c < L; ++c)
                v[c] = simd::mul<L>(simd::load<V>(jy + a + static_cast<int64_t>(nzy) * (k + c)),
                                    simd::splat<V>(cx[k + c]));
            simd::transpose(v);
#pragma GCC unroll 8
            for (int r = 0; r < L; ++r) simd::store(x + static_cast<int64_t>(a + 1 + r) * n + k, v[r]);
        }
        for (; k < n; ++k)
            for (int r = 0; r < L; ++r)
                x[static_cast<int64_t>(a + 1 + r) * n + k] =
                    simd::mul<L>(jy[a + r + static_cast<int64_t>(nzy) * k], cx[k]);
    }
    for (; a < nzy; ++a)
        for (int32_t k = 0; k < n; ++k)
            x[static_cast<int64_t>(a + 1) * n + k] = simd::mul<L>(jy[a + static_cast<int64_t>(nzy) * k], cx[k]);
    for (int32_t i = 1; i <= nz - 2; ++i) {
        double *row = x + static_cast<int64_t>(i) * n;
        row[0] = simd::add<L>(simd::mul<L>(fb[i], ci), row[0]);
        row[n - 1] = simd::add<L>(simd::mul<L>(fb[grid::boundary_last_column(i, nz, nr)], co), row[n - 1]);
    }
}

/* --- The map from the working copy: interior columns turned back, L by L,
       and the boundary columns from FB --- */
template <int L>
__attribute__((always_inline)) inline void store_map(double *f, const double *x, const double *fb,
                                                     int32_t nz, int32_t nr) {
    typedef typename simd::Doubles<L>::type V;
    const int32_t n = nr - 2;
    for (int32_t i = 0; i < nz; ++i) {
        f[grid::node(i, 0, nz)] = fb[i];
        f[grid::node(i, nr - 1, nz)] = fb[grid::boundary_last_column(i, nz, nr)];
    }
    int32_t i = 0;
    for (; i + L <= nz; i += L) {
        int32_t k = 0;
        for (; k + L <= n; k += L) {
            V v[L];
#pragma GCC unroll 8
            for (int r = 0; r < L; ++r) v[r] = simd::load<V>(x + static_cast<int64_t>(i + r) * n + k);
            simd::transpose(v);
#pragma GCC unroll 8
            for (int c = 0; c < L; ++c) simd::store(f + static_cast<int64_t>(nz) * (k + 1 + c) + i, v[c]);
        }
        for (; k < n; ++k)
            for (int r = 0; r < L; ++r)
                f[static_cast<int64_t>(nz) * (k + 1) + i + r] = x[static_cast<int64_t>(i + r) * n + k];
    }
    for (; i < nz; ++i)
        for (int32_t k = 0; k < n; ++k)
            f[static_cast<int64_t>(nz) * (k + 1) + i] = x[static_cast<int64_t>(i) * n + k];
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

// Doubles of working storage flux_solve takes: the interleaved block, then
// the row-major copy of the interior columns.
inline int64_t work_count(int32_t nz, int32_t nr) {
    return (static_cast<int64_t>(block_lanes(nz)) + nz) * (nr - 2);
}

// What a level does to its rows before the solve: reduction at level 0, at
// the middle levels, the top row, back substitution above level 0, at level 0.
enum Phase { REDUCE_FIRST, REDUCE, TOP, BACK, BACK_FIRST };

// One factor set applied to G = L*U lanes of the block w (element k of all
// lanes at w + k*G). U independent vectors hide the latency of each sweep's
// dependent chain; unrolled, they stay in registers, where a store and a
// reload through the stack would lengthen that chain at every step.
template <int L, int U>
__attribute__((always_inline)) inline void solve_set_lanes(double *w, const double *q,
                                                           const double *r, const double *s,
                                                           int32_t n) {
    typedef typename simd::Doubles<L>::type V;
    using simd::add;
    using simd::mul;
    constexpr int G = L * U;
    V a[U];
#pragma GCC unroll 8
    for (int u = 0; u < U; ++u) a[u] = simd::load<V>(w + static_cast<int64_t>(n - 1) * G + u * L);
    for (int32_t k = n - 2; k >= 0; --k) {
        const V rk = simd::splat<V>(r[k]);
        double *wk = w + static_cast<int64_t>(k) * G;
#pragma GCC unroll 8
        for (int u = 0; u < U; ++u) {
            a[u] = add<L>(mul<L>(a[u], rk), simd::load<V>(wk + u * L));
            simd::store(wk + u * L, a[u]);
        }
    }
#pragma GCC unroll 8
    for (int u = 0; u < U; ++u) {
        a[u] = mul<L>(a[u], simd::splat<V>(q[0]));
        simd::store(w + u * L, a[u]);
    }
    for (int32_t k = 1; k < n; ++k) {
        const V sk = simd::splat<V>(s[k]), qk = simd::splat<V>(q[k]);
        double *wk = w + static_cast<int64_t>(k) * G;
#pragma GCC unroll 8
        for (int u = 0; u < U; ++u) {
            a[u] = add<L>(mul<L>(a[u], sk), mul<L>(qk, simd::load<V>(wk + u * L)));
            simd::store(wk + u * L, a[u]);
        }
    }
}

template <class T> __attribute__((always_inline)) inline T get(const double *p) {
    if constexpr (sizeof(T) == sizeof(double)) return *p;
    else return simd::load<T>(p);
}
template <class T> __attribute__((always_inline)) inline void put(double *p, const T &v) {
    if constexpr (sizeof(T) == sizeof(double)) *p = v;
    else simd::store(p, v);
}

// The right side of one row of a level, and the row's own update, at the
// values from p on (one double or a vector of L consecutive columns; the
// row's neighbours d rows away at p + d*n). T decides how many columns;
// every column takes the same operations in the same order.
template <int L, Phase phase, class T>
__attribute__((always_inline)) inline T right_side(double *p, const double *top, const double *bottom,
                                                   int64_t n, int32_t h) {
    const int64_t h1 = h * n, h2 = (h / 2) * n, h32 = (3 * h / 2) * n;
    const T here = get<T>(p);
    switch (phase) {
    case REDUCE_FIRST:
        put<T>(p, simd::add<L>(get<T>(p + n), get<T>(p - n)));
        return 2.0 * here;
    case REDUCE: {
        const T q = here - get<T>(p + h32) - get<T>(p - h32);
        const T now = simd::add<L>(simd::add<L>(get<T>(p + h1), get<T>(p - h1)) - get<T>(p + h2) -
                                       get<T>(p - h2),
                                   here);
        put<T>(p, now);
        return simd::add<L>(q, now);
    }
    case TOP:
        put<T>(p, here - simd::add<L>(get<T>(p + h2), get<T>(p - h2)));
        return simd::add<L>(simd::add<L>(2.0 * here, get<T>(bottom)), get<T>(top));
    case BACK:
        put<T>(p, here - simd::add<L>(get<T>(p + h2), get<T>(p - h2)));
        return simd::add<L>(simd::add<L>(2.0 * here, get<T>(p + h1)), get<T>(p - h1));
    case BACK_FIRST:
        put<T>(p, T{});
        return simd::add<L>(simd::add<L>(2.0 * here, get<T>(p + n)), get<T>(p - n));
    }
    return here;
}

// The rows first, first+2h, ... (count of them) of level t in groups of up
// to G lanes: each group's right sides go into the block (each row's values
// computed along its columns, L at a time, then turned over L by L into the
// lanes), the level's factor sets are applied, and the solution is turned
// back and added to the rows. Unused lanes hold zeros. The rows of one
// level neither read nor write each other's values.
template <int L, int U, Phase phase>
__attribute__((always_inline)) inline void level_groups(
    double *x, double *w, const double *cq, const double *cr, const double *cs, int32_t nz,
    int32_t nr, int32_t k_levels, int32_t t, int32_t first, int32_t count) {
    constexpr int G = L * U;
    typedef typename simd::Doubles<L>::type V;
    const int32_t n = nr - 2, big_n = nz - 1;
    const int32_t h = phase == TOP ? big_n / 2 : int32_t{1} << t;
    const int32_t step = 2 * h;
    const int32_t set_stride = int32_t{1} << (k_levels - 1 - t);
    const double *top = x, *bottom = x + static_cast<int64_t>(big_n) * n;
    for (int32_t g0 = 0; g0 < count; g0 += G) {
        const int32_t lanes = count - g0 < G ? count - g0 : G;
        double *row0 = x + static_cast<int64_t>(first + g0 * step) * n;  // lane 0's row
        const int64_t lane_step = static_cast<int64_t>(step) * n;
        for (int u = 0; u < U; ++u) {
            const int32_t m0 = u * L;
            double *wu = w + m0;
            int32_t k = 0;
            for (; k + L <= n; k += L) {
                V v[L];
#pragma GCC unroll 8
                for (int c = 0; c < L; ++c)
                    v[c] = m0 + c < lanes
                               ? right_side<L, phase, V>(row0 + (m0 + c) * lane_step + k, top + k,
                                                         bottom + k, n, h)
                               : V{};
                simd::transpose(v);
#pragma GCC unroll 8
                for (int c = 0; c < L; ++c) simd::store(wu + static_cast<int64_t>(k + c) * G, v[c]);
            }
            for (; k < n; ++k)
                for (int c = 0; c < L; ++c)
                    wu[static_cast<int64_t>(k) * G + c] =
                        m0 + c < lanes ? right_side<L, phase, double>(row0 + (m0 + c) * lane_step + k,
                                                                      top + k, bottom + k, n, h)
                                       : 0.0;
        }
        for (int32_t l = set_stride; l < big_n; l += 2 * set_stride) {
            const int64_t set = static_cast<int64_t>(n) * (l - 1);
            solve_set_lanes<L, U>(w, cq + set, cr + set, cs + set, n);
        }
        for (int u = 0; u < U && u * L < lanes; ++u) {
            const int32_t m0 = u * L;
            const double *wu = w + m0;
            int32_t k = 0;
            for (; k + L <= n; k += L) {
                V v[L];
#pragma GCC unroll 8
                for (int c = 0; c < L; ++c) v[c] = simd::load<V>(wu + static_cast<int64_t>(k + c) * G);
                simd::transpose(v);
#pragma GCC unroll 8
                for (int c = 0; c < L; ++c)
                    if (m0 + c < lanes) {
                        double *p = row0 + (m0 + c) * lane_step + k;
                        simd::store(p, simd::add<L>(simd::load<V>(p), v[c]));
                    }
            }
            for (; k < n; ++k)
                for (int c = 0; c < L && m0 + c < lanes; ++c) {
                    double *p = row0 + (m0 + c) * lane_step + k;
                    *p = simd::add<L>(*p, wu[static_cast<int64_t>(k) * G + c]);
                }
        }
    }
}

// A level's rows with as many vectors per group as the rows fill, up to four.
template <int L, Phase phase>
__attribute__((always_inline)) inline void level(double *x, double *w, const double *cq,
                                                 const double *cr, const double *cs, int32_t nz,
                                                 int32_t nr, int32_t k_levels, int32_t t,
                                                 int32_t first, int32_t count) {
    if (count > 2 * L)
        level_groups<L, 4, phase>(x, w, cq, cr, cs, nz, nr, k_levels, t, first, count);
    else if (count > L)
        level_groups<L, 2, phase>(x, w, cq, cr, cs, nz, nr, k_levels, t, first, count);
    else
        level_groups<L, 1, phase>(x, w, cq, cr, cs, nz, nr, k_levels, t, first, count);
}

// The whole solve with w (work_count(nz, nr) doubles) as working storage:
// the rows are solved in a row-major copy of the interior columns, whose
// rows load into and out of the block as whole vectors, and the map is
// written from it at the end; the same steps and sums as the one-row form.
template <int L>
__attribute__((always_inline)) inline void flux_solve_lanes(
    double *f, const double *fb, const double *jy, const double *cx, const double *cq,
    const double *cr, const double *cs, double ci, double co, double *w, int32_t nz,
    int32_t nr, double dz) {
    const int32_t big_n = nz - 1;
    const int32_t k_levels = levels_of(big_n);
    double *x = w + static_cast<int64_t>(block_lanes(nz)) * (nr - 2);
    load_rows<L>(x, fb, jy, cx, ci, co, nz, nr);
    // Reduction: level t works on rows 2h, 4h, ..., N-2h.
    level<L, REDUCE_FIRST>(x, w, cq, cr, cs, nz, nr, k_levels, 0, 2, big_n / 2 - 1);
    for (int32_t t = 1; t <= k_levels - 2; ++t) {
        const int32_t h = int32_t{1} << t;
        level<L, REDUCE>(x, w, cq, cr, cs, nz, nr, k_levels, t, 2 * h, big_n / (2 * h) - 1);
    }
    level<L, TOP>(x, w, cq, cr, cs, nz, nr, k_levels, k_levels - 1, big_n / 2, 1);
    // Back substitution: level t fills rows h, 3h, ..., N-h.
    for (int32_t t = k_levels - 2; t >= 1; --t) {
        const int32_t h = int32_t{1} << t;
        level<L, BACK>(x, w, cq, cr, cs, nz, nr, k_levels, t, h, big_n / (2 * h));
    }
    level<L, BACK_FIRST>(x, w, cq, cr, cs, nz, nr, k_levels, 0, 1, big_n / 2);
    store_map<L>(f, x, fb, nz, nr);
    shift_map<L>(f, nz, nr, dz);
}

SIMD_PATHS(flux_solve, flux_solve_lanes,
           (double *f, const double *fb, const double *jy, const double *cx, const double *cq,
            const double *cr, const double *cs, double ci, double co, double *w, int32_t nz,
            int32_t nr, double dz),
           (f, fb, jy, cx, cq, cr, cs, ci, co, w, nz, nr, dz))

}  // namespace fluxsolve_kernel

#endif

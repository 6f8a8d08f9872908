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
// flux_solve_fractions, further down, is the equilibrium core's form of the
// same reduction: its upper levels by partial fractions, the same solution
// to rounding with bits of its own.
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

// The sweeps of one factor set through G = L*U lanes of the block w
// (element k of all lanes at w + k*G). U independent vectors hide the
// latency of each sweep's dependent chain; unrolled, they stay in
// registers, where a store and a reload through the stack would lengthen
// that chain at every step. C gives vector u's coefficients at element k:
// one set's for every lane (Splat), or each lane's own (Slots).
template <int L, int U, class C>
__attribute__((always_inline)) inline void sweep_lanes(double *w, const double *q, const double *r,
                                                       const double *s, int32_t n, const C &coef) {
    typedef typename simd::Doubles<L>::type V;
    using simd::add;
    using simd::mul;
    constexpr int G = L * U;
    V a[U];
#pragma GCC unroll 8
    for (int u = 0; u < U; ++u) a[u] = simd::load<V>(w + static_cast<int64_t>(n - 1) * G + u * L);
    for (int32_t k = n - 2; k >= 0; --k) {
        double *wk = w + static_cast<int64_t>(k) * G;
#pragma GCC unroll 8
        for (int u = 0; u < U; ++u) {
            a[u] = add<L>(mul<L>(a[u], coef.template at<V>(r, k, u)), simd::load<V>(wk + u * L));
            simd::store(wk + u * L, a[u]);
        }
    }
#pragma GCC unroll 8
    for (int u = 0; u < U; ++u) {
        a[u] = mul<L>(a[u], coef.template at<V>(q, 0, u));
        simd::store(w + u * L, a[u]);
    }
    for (int32_t k = 1; k < n; ++k) {
        double *wk = w + static_cast<int64_t>(k) * G;
#pragma GCC unroll 8
        for (int u = 0; u < U; ++u) {
            a[u] = add<L>(mul<L>(a[u], coef.template at<V>(s, k, u)),
                          mul<L>(coef.template at<V>(q, k, u), simd::load<V>(wk + u * L)));
            simd::store(wk + u * L, a[u]);
        }
    }
}

struct Splat {
    template <class V>
    __attribute__((always_inline)) V at(const double *c, int32_t k, int) const {
        return simd::splat<V>(c[k]);
    }
};

template <int U> struct Slots {
    int32_t slot[U];  // vector u's first lane's set
    int32_t sets;     // sets of the level, the stride of element k
    template <class V>
    __attribute__((always_inline)) V at(const double *c, int32_t k, int u) const {
        return simd::load<V>(c + static_cast<int64_t>(k) * sets + slot[u]);
    }
};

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
            sweep_lanes<L, U>(w, cq + set, cr + set, cs + set, n, Splat{});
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

/* === The same reduction with the upper levels by partial fractions === */

// A level's matrix is the product of its factor sets S_j = M - lambda_j I,
// so its inverse is the sum of c_j S_j^-1 with c_j = 1/prod_{k != j}
// (lambda_j - lambda_k). The sets of the sequential form are solved one
// after the other, each sweep a chain of dependent steps, and on the upper
// levels (few rows, many sets) the solve waits on that chain; there, every
// (row, set) pair of a level is a lane of its own, and each row's solution
// is the sum of its lanes'. Different rounding from the sequential form
// (the same solution to rounding), and bits of its own: every lane takes
// the one-row form's operations (the tests keep it as the oracle), and a
// row sums its sets in ascending order on every path.

// The levels solved by partial fractions: those of at least 8 sets and at
// most 8 rows (2^t >= N/16); below them, the rows of a level fill the lanes
// already, and the sequential form does less work. On grids of more than
// 2^17 interior columns times N, none: there a level's factors and the
// lanes' block no longer stay in cache, and the sequential form, which
// streams one set at a time, is as fast or faster.
inline int32_t fraction_least_sets(int32_t big_n, int32_t nr) {
    if (static_cast<int64_t>(big_n) * (nr - 2) > (int64_t{1} << 17)) return big_n;  // no level has N sets
    return big_n / 16 > 8 ? big_n / 16 : 8;
}

// Doubles of one of the laid-out arrays (FQ, FR, FS); FC takes one per set.
inline int64_t fraction_coefficients(int32_t nz, int32_t nr) {
    const int32_t k_levels = levels_of(nz - 1), least = fraction_least_sets(nz - 1, nr);
    int64_t sets = 0;
    for (int32_t t = 0; t < k_levels; ++t)
        if ((int32_t{1} << t) >= least) sets += int32_t{1} << t;
    return sets;
}
inline int64_t fraction_count(int32_t nz, int32_t nr) {
    return fraction_coefficients(nz, nr) * (nr - 2);
}

// The factor sets CQ, CR, CS (set l, l = 1..nz-2, at n*(l-1)) and their
// coefficients CF (one per set) in the lanes' layout: each level's in turn,
// element k of its set j at k*S + j.
inline void fraction_layout(double *fq, double *fr, double *fs, double *fc, const double *cq,
                            const double *cr, const double *cs, const double *cf, int32_t nz,
                            int32_t nr) {
    const int32_t n = nr - 2, big_n = nz - 1, k_levels = levels_of(big_n);
    int64_t off = 0;
    for (int32_t t = 0; t < k_levels; ++t) {
        const int32_t sets = int32_t{1} << t;
        if (sets < fraction_least_sets(big_n, nr)) continue;
        const int32_t stride = int32_t{1} << (k_levels - 1 - t);
        for (int32_t j = 0; j < sets; ++j) {
            const int32_t l = (2 * j + 1) * stride;
            const int64_t set = static_cast<int64_t>(n) * (l - 1);
            fc[off + j] = cf[l - 1];
            for (int32_t k = 0; k < n; ++k) {
                const int64_t at = off * n + static_cast<int64_t>(k) * sets + j;
                fq[at] = cq[set + k];
                fr[at] = cr[set + k];
                fs[at] = cs[set + k];
            }
        }
        off += sets;
    }
}

// Working storage of flux_solve_fractions: the interleaved block (at most
// 32 lanes), the row-major copy of the interior columns, a level's right
// sides (at most N/2 rows) and its lanes' solutions (at most N/2).
inline int64_t fraction_work_count(int32_t nz, int32_t nr) {
    return (32 + static_cast<int64_t>(nz) + (nz - 1)) * (nr - 2);
}

// The level's jobs (row q, set j as job q*S + j, S >= 8, so that the lanes
// of one vector share a row) in groups of G lanes: each lane's right side
// is its row's times c_j, the sweeps follow, and each lane's solution is
// added to its row's sum in y (row q at y + q*n) in ascending j.
template <int L, int U>
__attribute__((always_inline)) inline void fraction_groups(double *w, const double *b, double *y,
                                                           const double *fq, const double *fr,
                                                           const double *fs, const double *fc,
                                                           int32_t sets, int32_t n, int32_t jobs) {
    constexpr int G = L * U;
    typedef typename simd::Doubles<L>::type V;
    // Groups by blocks of sets, each block through every row in turn, so
    // that a block's factors stay in cache for the level's rows.
    const int32_t span = sets < G ? sets : G, rows = jobs / sets;
    for (int32_t block = 0; block < sets; block += span) {
        for (int32_t q = 0; q < rows; q += G / span) {
            const int32_t g0 = q * sets + block;
            Slots<U> slots;
            slots.sets = sets;
            const double *bu[U];
            V cu[U];
#pragma GCC unroll 8
            for (int u = 0; u < U; ++u) {
                // A vector past the jobs repeats the last one, and is not summed.
                const int32_t m0 = g0 + u * L < jobs ? g0 + u * L : jobs - L;
                slots.slot[u] = m0 % sets;
                bu[u] = b + static_cast<int64_t>(m0 / sets) * n;
                cu[u] = simd::load<V>(fc + slots.slot[u]);
            }
            for (int32_t k = 0; k < n; ++k)
#pragma GCC unroll 8
                for (int u = 0; u < U; ++u)
                    simd::store(w + static_cast<int64_t>(k) * G + u * L,
                                simd::mul<L>(simd::splat<V>(bu[u][k]), cu[u]));
            sweep_lanes<L, U>(w, fq, fr, fs, n, slots);
            for (int u = 0; u < U && g0 + u * L < jobs; ++u) {
                const int32_t m0 = g0 + u * L;
                const double *wu = w + u * L;
                double *yq = y + static_cast<int64_t>(m0 / sets) * n;
                const bool first = m0 % sets == 0;
                int32_t k = 0;
                for (; k + L <= n; k += L) {
                    V v[L];
#pragma GCC unroll 8
                    for (int c = 0; c < L; ++c) v[c] = simd::load<V>(wu + static_cast<int64_t>(k + c) * G);
                    simd::transpose(v);
                    V acc = first ? v[0] : simd::add<L>(simd::load<V>(yq + k), v[0]);
#pragma GCC unroll 8
                    for (int c = 1; c < L; ++c) acc = simd::add<L>(acc, v[c]);
                    simd::store(yq + k, acc);
                }
                for (; k < n; ++k) {
                    const double *wk = wu + static_cast<int64_t>(k) * G;
                    double acc = first ? wk[0] : simd::add<L>(yq[k], wk[0]);
                    for (int c = 1; c < L; ++c) acc = simd::add<L>(acc, wk[c]);
                    yq[k] = acc;
                }
            }
        }
    }
}

// One level of S >= 8 sets: the rows' right sides into b (each row updated
// as in the sequential form), the jobs, then each row plus its sum.
template <int L, Phase phase>
__attribute__((always_inline)) inline void fraction_level(double *x, double *w, double *b, double *y,
                                                          const double *fq, const double *fr,
                                                          const double *fs, const double *fc,
                                                          int32_t nz, int32_t nr, int32_t t,
                                                          int32_t first, int32_t rows) {
    typedef typename simd::Doubles<L>::type V;
    const int32_t n = nr - 2, big_n = nz - 1;
    const int32_t h = phase == TOP ? big_n / 2 : int32_t{1} << t;
    const int32_t step = 2 * h, sets = int32_t{1} << t;
    const double *top = x, *bottom = x + static_cast<int64_t>(big_n) * n;
    for (int32_t q = 0; q < rows; ++q) {
        double *p = x + static_cast<int64_t>(first + q * step) * n;
        double *bq = b + static_cast<int64_t>(q) * n;
        int32_t k = 0;
        for (; k + L <= n; k += L)
            simd::store(bq + k, right_side<L, phase, V>(p + k, top + k, bottom + k, n, h));
        for (; k < n; ++k) bq[k] = right_side<L, phase, double>(p + k, top + k, bottom + k, n, h);
    }
    const int32_t jobs = rows * sets;
    if (jobs > 2 * L)
        fraction_groups<L, 4>(w, b, y, fq, fr, fs, fc, sets, n, jobs);
    else
        fraction_groups<L, 2>(w, b, y, fq, fr, fs, fc, sets, n, jobs);
    for (int32_t q = 0; q < rows; ++q) {
        double *p = x + static_cast<int64_t>(first + q * step) * n;
        const double *yq = y + static_cast<int64_t>(q) * n;
        int32_t k = 0;
        for (; k + L <= n; k += L) simd::store(p + k, simd::add<L>(simd::load<V>(p + k), simd::load<V>(yq + k)));
        for (; k < n; ++k) p[k] = simd::add<L>(p[k], yq[k]);
    }
}

// The whole solve, as flux_solve: the levels below fraction_least_sets
// as there, with the sets CQ, CR, CS; the others by partial fractions,
// with the same sets laid out in FQ, FR, FS and the coefficients FC
// (fraction_layout); w holds fraction_work_count doubles.
template <int L>
__attribute__((always_inline)) inline void flux_solve_fractions_lanes(
    double *f, const double *fb, const double *jy, const double *cx, const double *cq,
    const double *cr, const double *cs, const double *fq, const double *fr, const double *fs,
    const double *fc, double ci, double co, double *w, int32_t nz, int32_t nr, double dz) {
    const int32_t n = nr - 2, big_n = nz - 1;
    const int32_t k_levels = levels_of(big_n);
    double *x = w + 32 * static_cast<int64_t>(n);
    double *b = x + static_cast<int64_t>(nz) * n, *y = b + static_cast<int64_t>(big_n / 2) * n;
    const int32_t least = fraction_least_sets(big_n, nr);
    int64_t off[32];  // each level's first set in the laid-out arrays
    off[0] = 0;
    for (int32_t t = 1; t < k_levels; ++t)
        off[t] = off[t - 1] + ((int32_t{1} << (t - 1)) >= least ? (int32_t{1} << (t - 1)) : 0);
#define FRACTIONS_LEVEL(P, t, first, rows)                                                           \
    if ((int32_t{1} << (t)) >= least)                                                               \
        fraction_level<L, P>(x, w, b, y, fq + off[t] * n, fr + off[t] * n, fs + off[t] * n,        \
                             fc + off[t], nz, nr, t, first, rows);                                 \
    else                                                                                            \
        level<L, P>(x, w, cq, cr, cs, nz, nr, k_levels, t, first, rows)
    load_rows<L>(x, fb, jy, cx, ci, co, nz, nr);
    FRACTIONS_LEVEL(REDUCE_FIRST, 0, 2, big_n / 2 - 1);
    for (int32_t t = 1; t <= k_levels - 2; ++t) {
        const int32_t h = int32_t{1} << t;
        FRACTIONS_LEVEL(REDUCE, t, 2 * h, big_n / (2 * h) - 1);
    }
    FRACTIONS_LEVEL(TOP, k_levels - 1, big_n / 2, 1);
    for (int32_t t = k_levels - 2; t >= 1; --t) {
        const int32_t h = int32_t{1} << t;
        FRACTIONS_LEVEL(BACK, t, h, big_n / (2 * h));
    }
    FRACTIONS_LEVEL(BACK_FIRST, 0, 1, big_n / 2);
#undef FRACTIONS_LEVEL
    store_map<L>(f, x, fb, nz, nr);
    shift_map<L>(f, nz, nr, dz);
}

SIMD_PATHS(flux_solve_fractions, flux_solve_fractions_lanes,
           (double *f, const double *fb, const double *jy, const double *cx, const double *cq,
            const double *cr, const double *cs, const double *fq, const double *fr,
            const double *fs, const double *fc, double ci, double co, double *w, int32_t nz,
            int32_t nr, double dz),
           (f, fb, jy, cx, cq, cr, cs, fq, fr, fs, fc, ci, co, w, nz, nr, dz))

}  // namespace fluxsolve_kernel

#endif

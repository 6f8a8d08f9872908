// The straightforward kernels the fast ones replace, kept as their oracles:
// each states the result the way the arithmetic defines it, one element,
// row or cell at a time, and the fast kernels must give its bits. Nothing
// here comes from the kernels' own headers: an oracle that called a
// kernel's helper would agree with any fault in it.
#ifndef TESTS_ORACLE_KERNELS_H
#define TESTS_ORACLE_KERNELS_H

#include <cmath>
#include <cstdint>
#include <cstring>

namespace oracle {

/* === Sums and products that keep the first operand's NaN === */

// Where both operands are NaN the kernels keep the first one, quietened; a
// single NaN comes out quietened whichever side it stands on, and so does
// a new one. Written out, so that no operand order is taken from the
// kernels' own helpers.
inline double add(double a, double b) { return a != a ? a + a : a + b; }
inline double mul(double a, double b) { return a != a ? a * a : a * b; }

/* === fluxsolve, one row at a time through a single vector of nr-2 doubles === */

// W = S^-1 * W for the factor set (q, r, s) of S = U*L: the upward sweep
// undoes U, the downward sweep undoes L. No division: the pivots come as
// reciprocals.
inline void solve_set(double *w, const double *q, const double *r, const double *s, int32_t n) {
    for (int32_t k = n - 2; k >= 0; --k) w[k] = add(mul(w[k + 1], r[k]), w[k]);
    w[0] = mul(w[0], q[0]);
    for (int32_t k = 1; k < n; ++k) w[k] = add(mul(w[k - 1], s[k]), mul(q[k], w[k]));
}

// W = A_t^-1 * W, A_t being the reduced matrix of level t: the product of
// the level's factor sets l = (2m+1)*2^(K-1-t), applied in ascending l.
inline void apply_level(double *w, const double *cq, const double *cr, const double *cs,
                        int32_t n, int32_t n_steps, int32_t k_levels, int32_t t) {
    const int32_t stride = int32_t{1} << (k_levels - 1 - t);
    for (int32_t l = stride; l < n_steps; l += 2 * stride) {
        const int32_t set = n * (l - 1);
        solve_set(w, cq + set, cr + set, cs + set, n);
    }
}

// W = A_t^-1 * W by partial fractions: the sum over the level's sets, in
// ascending l, of S_l^-1 * (W * CF(l)), each set on its own copy of W.
inline void apply_fractions(double *w, const double *cq, const double *cr, const double *cs,
                            const double *cf, int32_t n, int32_t n_steps, int32_t k_levels,
                            int32_t t) {
    const int32_t stride = int32_t{1} << (k_levels - 1 - t);
    double *u = new double[n], *sum = new double[n];
    for (int32_t l = stride; l < n_steps; l += 2 * stride) {
        for (int32_t k = 0; k < n; ++k) u[k] = mul(w[k], cf[l - 1]);
        const int32_t set = n * (l - 1);
        solve_set(u, cq + set, cr + set, cs + set, n);
        for (int32_t k = 0; k < n; ++k) sum[k] = l == stride ? u[k] : add(sum[k], u[k]);
    }
    std::memcpy(w, sum, sizeof(double) * n);
    delete[] u;
    delete[] sum;
}

// The map's right side in f (nz-by-nr, column-major): CX(j)*JY(i,j) on the
// interior, plus CI times the first column's boundary value on the first
// interior column and CO times the last column's on the last (both, in that
// order, when they are one column); the boundary values FB in boundary
// order on the edge.
inline void right_side(double *f, const double *fb, const double *jy, const double *cx, double ci,
                       double co, int32_t nz, int32_t nr) {
    auto F = [f, nz](int32_t i, int32_t j) -> double & { return f[i + static_cast<int64_t>(nz) * j]; };
    for (int32_t j = 1; j <= nr - 2; ++j)
        for (int32_t i = 1; i <= nz - 2; ++i)
            F(i, j) = mul(jy[(i - 1) + static_cast<int64_t>(nz - 2) * (j - 1)], cx[j - 1]);
    const double *last_column = fb + nz + 2 * (nr - 2);
    for (int32_t i = 0; i < nz; ++i) {
        F(i, 0) = fb[i];
        F(i, nr - 1) = last_column[i];
        F(i, 1) = add(mul(fb[i], ci), F(i, 1));
        F(i, nr - 2) = add(mul(last_column[i], co), F(i, nr - 2));
    }
    for (int32_t j = 1; j <= nr - 2; ++j) {
        F(0, j) = fb[nz + 2 * (j - 1)];
        F(nz - 1, j) = fb[nz + 2 * (j - 1) + 1];
    }
}

// The map moved by dz rows by a first-order Taylor step, from a copy of each
// column as it was: central differences inside, one-sided at both ends.
inline void shift_rows(double *f, int32_t nz, int32_t nr, double dz) {
    if (dz == 0.0) return;  // a NaN shift is applied
    double *u = new double[nz];
    for (int32_t j = 0; j < nr; ++j) {
        double *col = f + static_cast<int64_t>(nz) * j;
        std::memcpy(u, col, sizeof(double) * nz);
        col[0] = add(mul(u[1] - u[0], dz), u[0]);
        for (int32_t i = 1; i <= nz - 2; ++i) col[i] = add(mul(u[i + 1] - u[i - 1], 0.5 * dz), u[i]);
        col[nz - 1] = add(mul(u[nz - 1] - u[nz - 2], dz), u[nz - 1]);
    }
    delete[] u;
}

// The whole solve in place in f, with w (nr-2 doubles) as the only working
// storage. Every sum is taken left to right as written: the order is part of
// the result, which must agree bit for bit between builds.
// With CF given, the solves of the upper levels are by partial fractions
// with those coefficients (one per set) instead.
inline void flux_solve_rows(double *f, const double *fb, const double *jy, const double *cx,
                            const double *cq, const double *cr, const double *cs, double ci,
                            double co, double *w, int32_t nz, int32_t nr, double dz,
                            const double *cf = nullptr) {
    const int32_t n = nr - 2;
    const int32_t big_n = nz - 1;
    int32_t k_levels = 0;  // big_n = 2^k_levels
    while ((int32_t{1} << k_levels) < big_n) ++k_levels;
    // Partial fractions on the levels of at least 8 sets and 2^t >= N/16,
    // when N times the interior columns is at most 2^17.
    const bool fractions = cf && int64_t{big_n} * n <= (int64_t{1} << 17);
    auto apply_level = [cf, fractions](double *w, const double *cq, const double *cr, const double *cs,
                                       int32_t n, int32_t n_steps, int32_t k_levels, int32_t t) {
        const int32_t sets = int32_t{1} << t;
        if (fractions && sets >= 8 && sets >= n_steps / 16)
            oracle::apply_fractions(w, cq, cr, cs, cf, n, n_steps, k_levels, t);
        else oracle::apply_level(w, cq, cr, cs, n, n_steps, k_levels, t);
    };
    auto F = [f, nz](int32_t i, int32_t j) -> double & { return f[i + static_cast<int64_t>(nz) * j]; };
    right_side(f, fb, jy, cx, ci, co, nz, nr);

    /* --- Reduction, level 0: rows 2, 4, ..., N-2 --- */
    for (int32_t i = 2; i <= big_n - 2; i += 2) {
        for (int32_t j = 1; j <= nr - 2; ++j) {
            w[j - 1] = 2.0 * F(i, j);
            F(i, j) = add(F(i + 1, j), F(i - 1, j));
        }
        apply_level(w, cq, cr, cs, n, big_n, k_levels, 0);
        for (int32_t j = nr - 2; j >= 1; --j) F(i, j) = add(F(i, j), w[j - 1]);
    }

    /* --- Reduction, middle levels: Buneman's p is rebuilt from the rows the
           lower levels left in place --- */
    for (int32_t t = 1; t <= k_levels - 2; ++t) {
        const int32_t h = int32_t{1} << t;
        const int32_t h2 = h / 2, h32 = 3 * h / 2;
        for (int32_t i = 2 * h; i <= big_n - 2 * h; i += 2 * h) {
            for (int32_t j = 1; j <= nr - 2; ++j) {
                w[j - 1] = F(i, j) - F(i + h32, j) - F(i - h32, j);
                F(i, j) = add(add(F(i + h, j), F(i - h, j)) - F(i + h2, j) - F(i - h2, j), F(i, j));
                w[j - 1] = add(w[j - 1], F(i, j));
            }
            apply_level(w, cq, cr, cs, n, big_n, k_levels, t);
            for (int32_t j = 1; j <= nr - 2; ++j) F(i, j) = add(F(i, j), w[j - 1]);
        }
    }

    /* --- Top: the middle row, coupled to the two boundary rows only --- */
    {
        const int32_t i = big_n / 2, h2 = big_n / 4;
        for (int32_t j = 1; j <= nr - 2; ++j) {
            w[j - 1] = add(add(2.0 * F(i, j), F(big_n, j)), F(0, j));
            F(i, j) = F(i, j) - add(F(i + h2, j), F(i - h2, j));
        }
        apply_level(w, cq, cr, cs, n, big_n, k_levels, k_levels - 1);
        for (int32_t j = 1; j <= nr - 2; ++j) F(i, j) = add(F(i, j), w[j - 1]);
    }

    /* --- Back substitution, levels K-2 down to 0: rows h, 3h, ..., N-h --- */
    for (int32_t t = k_levels - 2; t >= 0; --t) {
        const int32_t h = int32_t{1} << t;
        const int32_t h2 = h / 2;
        for (int32_t i = h; i <= big_n - h; i += 2 * h) {
            for (int32_t j = 1; j <= nr - 2; ++j) {
                w[j - 1] = add(add(2.0 * F(i, j), F(i + h, j)), F(i - h, j));
                F(i, j) = t >= 1 ? F(i, j) - add(F(i + h2, j), F(i - h2, j)) : 0.0;
            }
            apply_level(w, cq, cr, cs, n, big_n, k_levels, t);
            for (int32_t j = 1; j <= nr - 2; ++j) F(i, j) = add(F(i, j), w[j - 1]);
        }
    }
    shift_rows(f, nz, nr, dz);
}

/* === The normal matrix, element by element === */

// M := H + A'*diag(t)*A; A is ni-by-n column-major, H and M packed upper.
inline void normal_matrix(double *m, const double *h, const double *a, const double *t,
                                int32_t n, int32_t ni) {
    std::memcpy(m, h, sizeof(double) * (static_cast<size_t>(n) * (n + 1) / 2));
    for (int32_t j = 0; j < n; ++j) {
        const double *aj = a + static_cast<int64_t>(ni) * j;
        double *mj = m + static_cast<int64_t>(j) * (j + 1) / 2;
        for (int32_t i = 0; i <= j; ++i) {
            const double *ai = a + static_cast<int64_t>(ni) * i;
            double sum = mj[i];
            for (int32_t k = 0; k < ni; ++k)
                sum = add(sum, mul(mul(aj[k], t[k]), ai[k]));
            mj[i] = sum;
        }
    }
}

/* === sidemask's list form, stopping at the first rejection === */

// sidemask's reference points (rx, zx) with their directions (vrx, vzx).
struct References {
    const double *rx, *zx, *vrx, *vzx;
    int32_t n;
};

// Points paired by linear position: mask byte p belongs to (r[p], z[p]), 1
// until a reference rejects it. A = 0 asks for the half-plane ahead of each
// reference (dot >= 0); otherwise the point must lie where |cross|*A does
// not exceed dot. Comparisons with a NaN are false and reject nothing.
inline void mask_points_plain(unsigned char *mask, double a, const References &x,
                              const double *r, const double *z, int32_t n) {
    for (int32_t p = 0; p < n; ++p) {
        mask[p] = 1;
        for (int32_t k = 0; k < x.n; ++k) {
            const double dr = r[p] - x.rx[k], dz = z[p] - x.zx[k];
            const double dot = dr * x.vrx[k] + dz * x.vzx[k];
            const bool rejected = a == 0.0 ? 0.0 > dot
                                           : std::fabs(dr * x.vzx[k] - dz * x.vrx[k]) * a > dot;
            if (rejected) {
                mask[p] = 0;
                break;
            }
        }
    }
}

/* === extents, cell by cell === */

// b = [xmin, ymin, xmax, ymax] over the true cells of the nx-by-ny mask l
// (one byte per cell, column-major), [0 0 0 0] when there is none.
inline void bounding_box_cells(double *b, const uint8_t *l, const double *x, const double *y,
                               int32_t nx, int32_t ny) {
    bool found = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const uint8_t *cell = l;
    for (int32_t j = 0; j < ny; ++j) {
        for (int32_t i = 0; i < nx; ++i) {
            if (!*cell++) continue;
            const double xi = x[i], yj = y[j];
            if (!found) {
                found = true;
                x0 = x1 = xi;
                y0 = y1 = yj;
                continue;
            }
            if (x0 > xi) x0 = xi;
            else if (xi > x1) x1 = xi;
            if (y0 > yj) y0 = yj;
            else if (yj > y1) y1 = yj;
        }
    }
    b[0] = x0;
    b[1] = y0;
    b[2] = x1;
    b[3] = y1;
}

}  // namespace oracle

#endif

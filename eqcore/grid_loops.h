// The grid-wide loops of an iteration, compiled for each vector path of the
// kernels (SSE2, AVX2, AVX-512, as gateway/simd.h picks and
// FLUXKERNELS_SIMD lowers). Each element takes the same operations in the
// same order on every path, and the dot product's eight partial sums are
// added in a fixed order, so every path gives the same bits.
#ifndef EQCORE_GRID_LOOPS_H
#define EQCORE_GRID_LOOPS_H

#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "gateway/simd.h"

namespace grid_loops {

#define EQ_INLINE __attribute__((always_inline)) inline

// y += a x.
template <int L>
EQ_INLINE void axpy_lanes(double *y, const double *x, double a, size_t n) {
    for (size_t p = 0; p < n; ++p) y[p] += x[p] * a;
}

// out = a . b, in eight interleaved partial sums.
template <int L>
EQ_INLINE void dot_lanes(double *out, const double *a, const double *b, size_t n) {
    double part[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    size_t p = 0;
    for (; p + 8 <= n; p += 8)
        for (int k = 0; k < 8; ++k) part[k] += a[p + k] * b[p + k];
    for (int k = 0; p < n; ++p, ++k) part[k] += a[p] * b[p];
    *out = ((part[0] + part[1]) + (part[2] + part[3])) + ((part[4] + part[5]) + (part[6] + part[7]));
}

// The eight partial sums of dot_lanes, L to a vector, for the passes that
// take a dot product of what they write: the same sums as the dot product
// of the finished vectors, in the same order.
template <int L>
struct DotParts {
    typedef typename simd::Doubles<L>::type V;
    static constexpr int P = 8 / L;
    V s[P];
    EQ_INLINE DotParts() {
        for (int j = 0; j < P; ++j) s[j] = simd::splat<V>(0.0);
    }
    // part[k] += a[k] b[k] over the eight values from a and b, the tail's
    // (fewer than eight) into the first parts; then the parts' sum.
    EQ_INLINE double total(const double *a, const double *b, size_t tail) const {
        double part[8];
        for (int j = 0; j < P; ++j)
            for (int l = 0; l < L; ++l) part[j * L + l] = s[j][l];
        for (size_t k = 0; k < tail; ++k) part[k] += a[k] * b[k];
        return ((part[0] + part[1]) + (part[2] + part[3])) +
               ((part[4] + part[5]) + (part[6] + part[7]));
    }
};

// Anderson mixing's differences with the dot products that follow them:
// v = f - fo, u = (x - xo) + relax v, dots[0] = v . v and, with q,
// dots[1] = q . v.
template <int L>
EQ_INLINE void differences_dots_lanes(double *dots, double *v, double *u, const double *f,
                                      const double *fo, const double *x, const double *xo,
                                      const double *q, double relax, size_t n) {
    typedef typename simd::Doubles<L>::type V;
    constexpr int P = 8 / L;
    DotParts<L> vv, qv;
    const V rl = simd::splat<V>(relax);
    size_t p = 0;
    auto body = [&](auto with_q) {
        for (; p + 8 <= n; p += 8) {
#pragma GCC unroll 8
            for (int j = 0; j < P; ++j) {
                const size_t i = p + j * L;
                const V d = simd::load<V>(f + i) - simd::load<V>(fo + i);
                simd::store(v + i, d);
                simd::store(u + i, (simd::load<V>(x + i) - simd::load<V>(xo + i)) + rl * d);
                vv.s[j] += d * d;
                if (decltype(with_q)::value) qv.s[j] += simd::load<V>(q + i) * d;
            }
        }
    };
    if (q) body(std::true_type()); else body(std::false_type());
    for (size_t k = p; k < n; ++k) {
        v[k] = f[k] - fo[k];
        u[k] = (x[k] - xo[k]) + relax * v[k];
    }
    dots[0] = vv.total(v + p, v + p, n - p);
    if (q) dots[1] = qv.total(q + p, v + p, n - p);
}

// v -= r q and u -= r w (Gram-Schmidt on a pair of vectors), then z . v.
template <int L>
EQ_INLINE void remove_dot_lanes(double *dot, double *v, double *u, const double *q,
                                const double *w, double r, const double *z, size_t n) {
    typedef typename simd::Doubles<L>::type V;
    constexpr int P = 8 / L;
    DotParts<L> zv;
    const V rv = simd::splat<V>(r);
    size_t p = 0;
    for (; p + 8 <= n; p += 8) {
#pragma GCC unroll 8
        for (int j = 0; j < P; ++j) {
            const size_t i = p + j * L;
            const V d = simd::load<V>(v + i) - rv * simd::load<V>(q + i);
            simd::store(v + i, d);
            simd::store(u + i, simd::load<V>(u + i) - rv * simd::load<V>(w + i));
            zv.s[j] += simd::load<V>(z + i) * d;
        }
    }
    for (size_t k = p; k < n; ++k) {
        v[k] = v[k] - r * q[k];
        u[k] = u[k] - r * w[k];
    }
    *dot = zv.total(z + p, v + p, n - p);
}

// v *= s and u *= s, then v . f.
template <int L>
EQ_INLINE void scale_dot_lanes(double *dot, double *v, double *u, double s, const double *f,
                               size_t n) {
    typedef typename simd::Doubles<L>::type V;
    constexpr int P = 8 / L;
    DotParts<L> vf;
    const V sv = simd::splat<V>(s);
    size_t p = 0;
    for (; p + 8 <= n; p += 8) {
#pragma GCC unroll 8
        for (int j = 0; j < P; ++j) {
            const size_t i = p + j * L;
            const V d = simd::load<V>(v + i) * sv;
            simd::store(v + i, d);
            simd::store(u + i, simd::load<V>(u + i) * sv);
            vf.s[j] += d * simd::load<V>(f + i);
        }
    }
    for (size_t k = p; k < n; ++k) {
        v[k] = v[k] * s;
        u[k] = u[k] * s;
    }
    *dot = vf.total(v + p, f + p, n - p);
}

// out = x + relax f, less r[0] W_0, r[1] W_1, .. in turn (the columns W_k
// n apart).
template <int L>
EQ_INLINE void relaxed_less_lanes(double *out, const double *x, const double *f, double relax,
                                  const double *W, const double *r, int32_t m, size_t n) {
    typedef typename simd::Doubles<L>::type V;
    const V rl = simd::splat<V>(relax);
    size_t p = 0;
    for (; p + L <= n; p += L) {
        V o = simd::load<V>(x + p) + rl * simd::load<V>(f + p);
        for (int32_t k = 0; k < m; ++k)
            o = o - simd::splat<V>(r[k]) * simd::load<V>(W + n * static_cast<size_t>(k) + p);
        simd::store(out + p, o);
    }
    for (; p < n; ++p) {
        double o = x[p] + relax * f[p];
        for (int32_t k = 0; k < m; ++k) o = o - r[k] * W[n * static_cast<size_t>(k) + p];
        out[p] = o;
    }
}

// out = a + b.
template <int L>
EQ_INLINE void sum_lanes(double *out, const double *a, const double *b, size_t n) {
    for (size_t p = 0; p < n; ++p) out[p] = a[p] + b[p];
}

// out = (a + b) + G_1 x_1 + G_2 x_2 + ... node by node, the circuits' flux G
// laid out in blocks of kBlock nodes (each block holds every circuit's
// values for its nodes in turn, the last block padded with zeros), so that
// the whole of G is read as one forward stream rather than as nc columns.
constexpr size_t kBlock = 8;
// NB blocks from node p (G at their first block): NB * kBlock / L vectors
// of sums in registers.
template <int L, size_t NB>
EQ_INLINE void circuit_blocks(double *out, const double *a, const double *b, const double *G,
                              const double *x, int32_t nc, size_t p) {
    typedef typename simd::Doubles<L>::type V;
    constexpr size_t nv = kBlock / L;
    V acc[NB * nv];
#pragma GCC unroll 8
    for (size_t v = 0; v < NB * nv; ++v)
        acc[v] = simd::load<V>(a + p + L * v) + simd::load<V>(b + p + L * v);
    for (int32_t c = 0; c < nc; ++c) {
        const V xc = simd::splat<V>(x[c]);
#pragma GCC unroll 8
        for (size_t k = 0; k < NB; ++k)
#pragma GCC unroll 8
            for (size_t v = 0; v < nv; ++v)
                acc[k * nv + v] += simd::load<V>(G + kBlock * (nc * k + c) + L * v) * xc;
    }
#pragma GCC unroll 8
    for (size_t v = 0; v < NB * nv; ++v) simd::store(out + p + L * v, acc[v]);
}

template <int L>
EQ_INLINE void circuit_sum_lanes(double *out, const double *a, const double *b, const double *G,
                                 const double *x, int32_t nc, size_t n) {
    // L blocks at a time: each node's sum is one chain of dependent adds, so
    // eight chains in flight keep the adder busy where one block's few
    // would wait on it; then block by block.
    size_t p = 0;
    for (; p + L * kBlock <= n; p += L * kBlock, G += L * kBlock * nc)
        circuit_blocks<L, L>(out, a, b, G, x, nc, p);
    for (; p + kBlock <= n; p += kBlock, G += kBlock * nc) circuit_blocks<L, 1>(out, a, b, G, x, nc, p);
    for (size_t k = 0; p + k < n; ++k) {
        double v = a[p + k] + b[p + k];
        for (int32_t c = 0; c < nc; ++c) v += G[kBlock * c + k] * x[c];
        out[p + k] = v;
    }
}

// out = sum over k of f_k a_k (added from zero in slot order) where mask
// is set, else outside: the functions f_k are m columns rows apart and are
// read only where mask is set.
template <int L>
EQ_INLINE void masked_combination_lanes(double *out, const double *f, size_t rows, const double *a,
                                        int32_t m, const uint8_t *mask, double outside, size_t n) {
    typedef typename simd::Doubles<L>::type V;
    typedef typename simd::Doubles<L>::bits B;
    const V off = simd::splat<V>(outside);
    B off_bits;
    std::memcpy(&off_bits, &off, sizeof off);
    size_t p = 0;
    for (; p + L <= n; p += L) {
        V v = simd::splat<V>(0.0);
        for (int32_t k = 0; k < m; ++k) v += simd::load<V>(f + rows * k + p) * a[k];
        B keep, v_bits;
        for (int l = 0; l < L; ++l) keep[l] = mask[p + l] ? ~uint64_t(0) : 0;
        std::memcpy(&v_bits, &v, sizeof v);
        const B r = (v_bits & keep) | (off_bits & ~keep);
        std::memcpy(out + p, &r, sizeof r);
    }
    for (; p < n; ++p) {
        double v = 0;
        for (int32_t k = 0; k < m; ++k) v += f[rows * k + p] * a[k];
        out[p] = mask[p] ? v : outside;
    }
}

// out = G x for n rows of ncols columns ld apart: each row's products added
// from zero in column order, 4L rows at a time in registers.
template <int L>
EQ_INLINE void columns_product_lanes(double *out, const double *G, size_t ld, const double *x,
                                     int32_t ncols, size_t n) {
    typedef typename simd::Doubles<L>::type V;
    size_t p = 0;
    for (; p + 4 * L <= n; p += 4 * L) {
        V acc[4];
        for (int v = 0; v < 4; ++v) acc[v] = simd::splat<V>(0.0);
        for (int32_t e = 0; e < ncols; ++e) {
            const double *col = G + ld * e + p;
            const double xe = x[e];
            for (int v = 0; v < 4; ++v) acc[v] += simd::load<V>(col + L * v) * xe;
        }
        for (int v = 0; v < 4; ++v) simd::store(out + p + L * v, acc[v]);
    }
    for (; p < n; ++p) {
        double s = 0;
        for (int32_t e = 0; e < ncols; ++e) s += G[ld * e + p] * x[e];
        out[p] = s;
    }
}

// y = G x for a matrix G(a, e) = psi(a, e) w(e) whose psi is symmetric, of
// nt*kTile rows and columns: each y(a) summed from zero over e in order, as
// columns_product sums G's stored columns. psi's lower triangle is stored in
// kTile-square tiles, column-major, pass by pass: pass J holds the tiles
// (I, J) for I = J .. nt-1. Each tile is read once: for the rows of I (its
// columns in order) and, turned over, for the rows of J (its rows in
// order). A row's sums then come in column order: from the passes before
// its own, the tiles left of the diagonal; in its own pass, its diagonal
// tile and then the tiles right of it, by I.
constexpr int32_t kTile = 8;
inline size_t tiles_before(int32_t J, int32_t nt) {  // tiles of the passes before J
    return static_cast<size_t>(J) * nt - static_cast<size_t>(J) * (J - 1) / 2;
}
// Where psi(a, e), a >= e, lies among the tiles.
inline size_t tile_element(int32_t a, int32_t e, int32_t nt) {
    const int32_t I = a / kTile, J = e / kTile;
    return (tiles_before(J, nt) + (I - J)) * kTile * kTile + static_cast<size_t>(e - J * kTile) * kTile +
           (a - I * kTile);
}
template <int L>
EQ_INLINE void symmetric_product_lanes(double *y, const double *tiles, const double *w,
                                       const double *x, int32_t nt) {
    typedef typename simd::Doubles<L>::type V;
    constexpr int T = kTile, S = T / L;  // S vectors down a tile's column
    for (int32_t a = 0; a < nt * T; ++a) y[a] = 0;
    const double *tile = tiles;
    for (int32_t J = 0; J < nt; ++J) {
        V yj[S];
#pragma GCC unroll 8
        for (int s = 0; s < S; ++s) yj[s] = simd::load<V>(y + J * T + s * L);
        for (int32_t I = J; I < nt; ++I, tile += T * T) {
            // The rows of I, over the columns of J (the diagonal tile whole).
            V yi[S];
#pragma GCC unroll 8
            for (int s = 0; s < S; ++s) yi[s] = I == J ? yj[s] : simd::load<V>(y + I * T + s * L);
            for (int c = 0; c < T; ++c) {
                const double we = w[J * T + c], xe = x[J * T + c];
#pragma GCC unroll 8
                for (int s = 0; s < S; ++s) yi[s] += simd::load<V>(tile + c * T + s * L) * we * xe;
            }
            if (I == J) {
#pragma GCC unroll 8
                for (int s = 0; s < S; ++s) yj[s] = yi[s];
                continue;
            }
#pragma GCC unroll 8
            for (int s = 0; s < S; ++s) simd::store(y + I * T + s * L, yi[s]);
            // The rows of J, over the columns of I: the tile turned over,
            // L rows and L columns at a time, its rows in order.
#pragma GCC unroll 8
            for (int rb = 0; rb < S; ++rb)
#pragma GCC unroll 8
                for (int cb = 0; cb < S; ++cb) {
                    V v[L];
#pragma GCC unroll 8
                    for (int k = 0; k < L; ++k) v[k] = simd::load<V>(tile + (cb * L + k) * T + rb * L);
                    simd::transpose(v);  // v[k]: row rb*L + k, columns cb*L ..
#pragma GCC unroll 8
                    for (int k = 0; k < L; ++k) {
                        const int32_t e = I * T + rb * L + k;
                        yj[cb] += v[k] * w[e] * x[e];
                    }
                }
        }
#pragma GCC unroll 8
        for (int s = 0; s < S; ++s) simd::store(y + J * T + s * L, yj[s]);
    }
}

// out = a - b, and the largest |out| (NaN if any difference is NaN).
template <int L>
EQ_INLINE void difference_lanes(double *largest, double *out, const double *a, const double *b,
                                size_t n) {
    typedef typename simd::Doubles<L>::type V;
    typedef typename simd::Doubles<L>::bits B;
    V big = simd::splat<V>(0.0);
    B nan = {};
    size_t p = 0;
    for (; p + L <= n; p += L) {
        const V d = simd::load<V>(a + p) - simd::load<V>(b + p);
        simd::store(out + p, d);
        B bits;
        std::memcpy(&bits, &d, sizeof d);
        bits &= B{} + 0x7fffffffffffffffULL;  // |d|
        V mag;
        std::memcpy(&mag, &bits, sizeof mag);
        big = mag > big ? mag : big;
        nan |= (B)(mag != mag);
    }
    double m = 0;
    bool any_nan = false;
    for (int l = 0; l < L; ++l) {
        if (big[l] > m) m = big[l];
        if (nan[l]) any_nan = true;
    }
    for (; p < n; ++p) {
        const double d = a[p] - b[p];
        out[p] = d;
        const double mag = std::fabs(d);
        if (mag > m) m = mag;
        if (mag != mag) any_nan = true;
    }
    *largest = any_nan ? std::numeric_limits<double>::quiet_NaN() : m;
}

// A[ld k + p] += x[p] b[k] for k < m, p < n: one vector x into m columns.
template <int L>
EQ_INLINE void axpy_columns_lanes(double *A, size_t ld, const double *x, const double *b, int32_t m,
                                  size_t n) {
    for (int32_t k = 0; k < m; ++k) {
        double *y = A + ld * k;
        const double bk = b[k];
        for (size_t p = 0; p < n; ++p) y[p] += x[p] * bk;
    }
}

// The fourth-order truncation term of the rows i0 <= i < i1 of a column c
// whose neighbours two either side are columns too (c - 2 .. c + 2, nz
// apart), at rows two or more from either end:
// tau[i] = (d4z / cz + d4r / cr) - d3r / c3, each difference summed from
// zero in stencil order as the one-point form does.
template <int L>
EQ_INLINE void truncation_rows_lanes(double *tau, const double *c, size_t nz, int32_t i0,
                                     int32_t i1, double cz, double cr, double c3) {
    typedef typename simd::Doubles<L>::type V;
    const double d4[5] = {1.0, -4.0, 6.0, -4.0, 1.0}, d3[5] = {-0.5, 1.0, 0.0, -1.0, 0.5};
    const ptrdiff_t s = static_cast<ptrdiff_t>(nz);
    auto at = [&](int32_t i, int32_t t) {  // the five terms of the row i
        double zz = 0, rr = 0, r3 = 0;
        for (int k = 0; k < 5; ++k) zz = zz + d4[k] * c[i - 2 + k];
        for (int k = 0; k < 5; ++k) rr = rr + d4[k] * c[i + (k - 2) * s];
        for (int k = 0; k < 5; ++k) r3 = r3 + d3[k] * c[i + (k - 2) * s];
        tau[i - t] = (zz / cz + rr / cr) - r3 / c3;
    };
    int32_t i = i0;
    for (; i + L <= i1; i += L) {
        V zz = simd::splat<V>(0.0), rr = zz, r3 = zz;
        for (int k = 0; k < 5; ++k) zz = zz + d4[k] * simd::load<V>(c + i - 2 + k);
        for (int k = 0; k < 5; ++k) rr = rr + d4[k] * simd::load<V>(c + i + (k - 2) * s);
        for (int k = 0; k < 5; ++k) r3 = r3 + d3[k] * simd::load<V>(c + i + (k - 2) * s);
        simd::store(tau + i - i0, (zz / cz + rr / cr) - r3 / c3);
    }
    for (; i < i1; ++i) at(i, i0);
}

// keep[p] = 0 where a + b[p] > 0 fails (NaN included).
template <int L>
EQ_INLINE void keep_positive_lanes(uint8_t *keep, const double *b, double a, size_t n) {
    for (size_t p = 0; p < n; ++p) keep[p] = a + b[p] > 0 ? keep[p] : 0;
}

#undef EQ_INLINE

SIMD_PATHS(axpy, axpy_lanes, (double *y, const double *x, double a, size_t n), (y, x, a, n))
SIMD_PATHS(dot_into, dot_lanes, (double *out, const double *a, const double *b, size_t n),
           (out, a, b, n))
SIMD_PATHS(differences_dots, differences_dots_lanes,
           (double *dots, double *v, double *u, const double *f, const double *fo,
            const double *x, const double *xo, const double *q, double relax, size_t n),
           (dots, v, u, f, fo, x, xo, q, relax, n))
SIMD_PATHS(remove_dot, remove_dot_lanes,
           (double *dot, double *v, double *u, const double *q, const double *w, double r,
            const double *z, size_t n),
           (dot, v, u, q, w, r, z, n))
SIMD_PATHS(scale_dot, scale_dot_lanes,
           (double *dot, double *v, double *u, double s, const double *f, size_t n),
           (dot, v, u, s, f, n))
SIMD_PATHS(relaxed_less, relaxed_less_lanes,
           (double *out, const double *x, const double *f, double relax, const double *W,
            const double *r, int32_t m, size_t n),
           (out, x, f, relax, W, r, m, n))
SIMD_PATHS(sum, sum_lanes, (double *out, const double *a, const double *b, size_t n),
           (out, a, b, n))

SIMD_PATHS(circuit_sum, circuit_sum_lanes,
           (double *out, const double *a, const double *b, const double *G, const double *x,
            int32_t nc, size_t n),
           (out, a, b, G, x, nc, n))

SIMD_PATHS(masked_combination, masked_combination_lanes,
           (double *out, const double *f, size_t rows, const double *a, int32_t m,
            const uint8_t *mask, double outside, size_t n),
           (out, f, rows, a, m, mask, outside, n))
SIMD_PATHS(columns_product, columns_product_lanes,
           (double *out, const double *G, size_t ld, const double *x, int32_t ncols, size_t n),
           (out, G, ld, x, ncols, n))
SIMD_PATHS(symmetric_product, symmetric_product_lanes,
           (double *y, const double *tiles, const double *w, const double *x, int32_t nt),
           (y, tiles, w, x, nt))
SIMD_PATHS(difference, difference_lanes,
           (double *largest, double *out, const double *a, const double *b, size_t n),
           (largest, out, a, b, n))
SIMD_PATHS(axpy_columns, axpy_columns_lanes,
           (double *A, size_t ld, const double *x, const double *b, int32_t m, size_t n),
           (A, ld, x, b, m, n))
SIMD_PATHS(truncation_rows, truncation_rows_lanes,
           (double *tau, const double *c, size_t nz, int32_t i0, int32_t i1, double cz, double cr,
            double c3),
           (tau, c, nz, i0, i1, cz, cr, c3))
SIMD_PATHS(keep_positive, keep_positive_lanes, (uint8_t *keep, const double *b, double a, size_t n),
           (keep, b, a, n))

inline double dot(const double *a, const double *b, size_t n) {
    double v;
    dot_into(&v, a, b, n);
    return v;
}

}  // namespace grid_loops

#endif

// critpoints kernels: the sign-change count around a node on its six-node
// neighbourhood, a branch-free pre-test that passes over the nodes that are
// plainly on a slope, and the search built on them (scan, refine, prune,
// list), which the critpoints module and the equilibrium code both call.
//
// Neighbour cycle of node (i, j): for even j (i-1, j), (i, j-1), (i+1, j-1),
// (i+1, j), (i+1, j+1), (i, j+1); for odd j the same mirrored in the row.
// This triangulates the grid with diagonals that alternate in direction
// from one column pair to the next.
#ifndef MAPGEOM_CRITPOINTS_KERNEL_H
#define MAPGEOM_CRITPOINTS_KERNEL_H

#include <cstdint>
#include <cstring>

#include "gateway/simd.h"

namespace critpoints_kernel {

// Number of sign changes around the closed cycle of differences, halved.
// Zeros and NaNs never become the running sign; a NaN first difference (the
// node or a neighbour is NaN) compares false everywhere and gives 0.
inline int32_t half_sign_changes(const double d[6]) {
    int32_t first = 0;
    while (first < 6 && d[first] == 0.0) ++first;
    if (first == 6) return 0;
    int32_t changes = 0;
    double current = d[first];
    for (int32_t k = first + 1; k < 6; ++k)
        if (current * d[k] < 0.0) {
            ++changes;
            current = d[k];
        }
    if (current * d[first] < 0.0) ++changes;
    return changes / 2;
}

// Below this magnitude a product of two differences could underflow to
// zero and hide a sign change from half_sign_changes.
constexpr double kPlainMagnitude = 1e-150;

// For the interior rows i = 1..nx-2 of column j (c0, between columns cm and
// cp), maybe[i] := 0 when the node is plainly on a slope, 1 otherwise.
// Plainly on a slope: every difference is a number of magnitude above
// kPlainMagnitude, so none is zero, NaN or small enough for a product to
// underflow, and the signs change exactly twice around the cycle. For such
// a node half_sign_changes counts every change of sign and gives 1; every
// other node is left to it. Rows 0 and nx-1 are not written.
//
// The tests work on the bits of the differences (integer lanes only, which
// every path compiles to plain vector code): magnitude bits above those of
// kPlainMagnitude and at most those of infinity, and the sign bit, which for
// such a number says d < 0.
template <int L>
__attribute__((always_inline)) inline void slope_pretest_lanes(uint8_t *maybe, const double *cm,
                                                               const double *c0,
                                                               const double *cp, int32_t nx,
                                                               bool odd) {
    typedef typename simd::Doubles<L>::type V;
    typedef typename simd::Doubles<L>::bits U;
    const int32_t da = odd ? 1 : -1, db = -da;  // row offsets of neighbours a and b
    uint64_t small_bits, inf_bits;
    const double inf = __builtin_inf();
    std::memcpy(&small_bits, &kPlainMagnitude, sizeof small_bits);
    std::memcpy(&inf_bits, &inf, sizeof inf_bits);
    const uint64_t magnitude = ~(uint64_t{1} << 63);
    int32_t i = 1;
    for (; i + L <= nx - 1; i += L) {
        const V f = simd::load<V>(c0 + i);
        const V d[6] = {simd::load<V>(c0 + i + da) - f, simd::load<V>(cm + i) - f,
                        simd::load<V>(cm + i + db) - f, simd::load<V>(c0 + i + db) - f,
                        simd::load<V>(cp + i + db) - f, simd::load<V>(cp + i) - f};
        U plain = U{} + 1, flips = U{};
        U sign_before = (U)d[5] >> 63;
#pragma GCC unroll 6
        for (int k = 0; k < 6; ++k) {
            const U bits = (U)d[k];
            const U mag = bits & magnitude;
            plain &= ((small_bits - mag) >> 63) & (((inf_bits - mag) >> 63) ^ 1);
            const U sign = bits >> 63;
            flips += sign ^ sign_before;
            sign_before = sign;
        }
        const U other = (plain ^ 1) | (flips ^ 2);  // zero for a plain slope
        typedef uint8_t B __attribute__((vector_size(L)));
        const B bytes = __builtin_convertvector((other | -other) >> 63, B);
        std::memcpy(maybe + i, &bytes, L);
    }
    for (; i <= nx - 2; ++i) maybe[i] = 1;
}

SIMD_PATHS(slope_pretest, slope_pretest_lanes,
           (uint8_t *maybe, const double *cm, const double *c0, const double *cp, int32_t nx,
            bool odd),
           (maybe, cm, c0, cp, nx, odd))

// Candidate types; the type of an extremum or saddle is its half count of
// sign changes around the node.
enum { EXTREMUM = 0, CANCELLED = 1, SADDLE = 2, THREEFOLD = 3 };

// Working storage of a search, all the caller's: one record per candidate in
// scan order. type, row and col (1-based node indices) hold `allocated`
// records; quantity[q][c] is quantity q of candidate c (0 x, 1 y, 2 value,
// 3 hxx, 4 hyy, 5 hxy), at least `count` entries each once the scan has
// counted the candidates; maybe is nx bytes for the slope pre-test. At most
// `capacity` candidates are recorded.
struct Storage {
    int32_t *type, *row, *col;
    double *quantity[6];
    uint8_t *maybe;
    int32_t capacity, count, allocated;
};

// f(i, j) of the nx-row map f.
inline double at(const double *f, int32_t nx, int32_t i, int32_t j) {
    return f[i + static_cast<int64_t>(nx) * j];
}

inline int32_t clamp(int32_t k, int32_t last) { return k < 0 ? 0 : (k > last ? last : k); }

/* --- Scan: classify every admissible node on its six-node neighbourhood --- */
// The grid (nx-by-ny map f, column-major, admissible nx*ny flags) is
// triangulated with diagonals alternating in direction from one column pair
// to the next; indices past the edge are clamped, so a missing neighbour
// repeats the node or another neighbour. In the interior columns a pre-test
// first passes over the nodes plainly on a slope (c.maybe says which are
// not); every other node is counted in full. grow(c) is called when a
// record is due and count == allocated < capacity, and must raise
// `allocated`. Returns false when a qualifying node found the storage full.
// A caller that knows every admissible node lies in columns j_first ..
// j_last and rows i_first .. i_last may pass them: the nodes outside hold no
// candidate, and the records are those of the whole scan.
template <class Grow>
bool scan(Storage &c, const double *f, int32_t nx, int32_t ny, const unsigned char *admissible,
          Grow grow, int32_t j_first = 0, int32_t j_last = -1, int32_t i_first = 0,
          int32_t i_last = -1) {
    bool kept_all = true;
    uint8_t *const maybe = c.maybe;
    const int32_t last_i = nx - 1, last_j = ny - 1;
    if (j_last < 0 || j_last > last_j) j_last = last_j;
    if (j_first < 0) j_first = 0;
    if (i_last < 0 || i_last > last_i) i_last = last_i;
    if (i_first < 0) i_first = 0;
    // The pre-test covers the interior rows a .. b of the range (reading a
    // row either side), and the eight-at-a-time skip reads no further.
    const int32_t a = i_first > 1 ? i_first : 1, b = i_last < nx - 2 ? i_last : nx - 2;
    for (int32_t j = j_first; j <= j_last; ++j) {
        const int32_t jm = clamp(j - 1, last_j), jp = clamp(j + 1, last_j);
        const bool odd = (j % 2) != 0;
        const bool inner = j > 0 && j < last_j;
        if (inner && a <= b)
            slope_pretest(maybe + (a - 1), f + static_cast<int64_t>(nx) * jm + (a - 1),
                          f + static_cast<int64_t>(nx) * j + (a - 1),
                          f + static_cast<int64_t>(nx) * jp + (a - 1), b - a + 3, odd);
        const unsigned char *allowed = admissible + static_cast<int64_t>(nx) * j;
        for (int32_t i = i_first; i <= i_last; ++i) {
            // Eight nodes plainly on a slope at a time.
            if (inner && i > 0 && i + 7 <= b) {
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
            const double f0 = at(f, nx, i, j);
            const double d[6] = {at(f, nx, ia, j) - f0,  at(f, nx, i, jm) - f0,
                                 at(f, nx, ib, jm) - f0, at(f, nx, ib, j) - f0,
                                 at(f, nx, ib, jp) - f0, at(f, nx, i, jp) - f0};
            const int32_t half = half_sign_changes(d);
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
// Fills the six quantities of every candidate: the position from the node
// coordinates x (nx) and y (ny) and the steps dx, dy; the fitted value; the
// second differences scaled by idx and idy. The fit is centred one node
// inward for candidates on the edge rows or columns. Differences are taken
// relative to the centre value f0 first, so a large constant offset in the
// map costs no precision in the curvatures.
inline void refine(Storage &c, const double *f, int32_t nx, int32_t ny, const double *x,
                   const double *y, double dx_step, double dy_step, double idx, double idy) {
    for (int32_t k = 0; k < c.count; ++k) {
        const int32_t i = c.row[k] - 1, j = c.col[k] - 1;
        const int32_t ic = i == 0 ? 1 : (i == nx - 1 ? nx - 2 : i);
        const int32_t jc = j == 0 ? 1 : (j == ny - 1 ? ny - 2 : j);
        const double f0 = at(f, nx, ic, jc);
        const double fxm = at(f, nx, ic - 1, jc) - f0, fxp = at(f, nx, ic + 1, jc) - f0;
        const double fym = at(f, nx, ic, jc - 1) - f0, fyp = at(f, nx, ic, jc + 1) - f0;
        const double fpm = at(f, nx, ic + 1, jc - 1) - f0;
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

inline int64_t distance2(const Storage &c, int32_t a, int32_t b) {
    const int64_t di = c.row[a] - c.row[b], dj = c.col[a] - c.col[b];
    return di * di + dj * dj;
}

/* --- Pair cancellation and flat duplicates --- */
// An extremum with a saddle within sqrt(dc) grid steps is a ripple of the
// sampling: both go, the latest saddle first. On flat ground neighbouring
// extrema of exactly equal value are one feature; the later one is kept.
// Cancelled candidates keep their records, typed CANCELLED.
inline void prune(Storage &c, const double *f, int32_t nx, int32_t ny, int32_t dc) {
    (void)ny;  // the records' nodes are inside the grid already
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
        const double fa = at(f, nx, c.row[a] - 1, c.col[a] - 1);
        for (int32_t b = a - 1; b >= 0; --b)
            if (c.type[b] == EXTREMUM && distance2(c, a, b) == 1 &&
                at(f, nx, c.row[b] - 1, c.col[b] - 1) == fa)
                c.type[b] = CANCELLED;
    }
}

// Quantity q of the extrema (saddles false) or of the saddles, in recorded
// order, into out (room for as many as there are); returns how many.
inline int32_t list(const Storage &c, bool saddles, int q, double *out) {
    int32_t n = 0;
    for (int32_t k = 0; k < c.count; ++k)
        if (c.type[k] != CANCELLED && (c.type[k] != EXTREMUM) == saddles)
            out[n++] = c.quantity[q][k];
    return n;
}

}  // namespace critpoints_kernel

#endif

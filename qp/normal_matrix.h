// The normal matrix of the interior-point step, M = H + A'*diag(t)*A, in
// packed upper storage (element (i, j), 0 <= i <= j < n, at j*(j+1)/2 + i),
// written twice with the same arithmetic.
//
// Each element is H(i, j) plus the terms (A(k, j)*t_k)*A(k, i) added one by
// one in increasing k: that order fixes its rounding. The tests keep the
// triple loop that says so as the oracle of normal_matrix, which computes
// several elements side by side: the scaled rows
// u(k, j) = A(k, j)*t_k are formed once per call, in panels of 16 columns
// stored row after row, so that a vector loads u(k, j..j+L-1) for L columns
// j at once and k runs through memory in order; a tile of R rows i by W
// columns j keeps R*W element sums in registers while k runs.
// The panels and the columns of M they serve fall into parts that threads
// may compute at once (normal_matrix_threads).
// Every sum still takes the same products in the same order, and every sum
// and product its operands in the order written (simd::add, simd::mul), so
// that a NaN among them comes out the same on every path.
#ifndef QP_NORMAL_MATRIX_H
#define QP_NORMAL_MATRIX_H

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "gateway/simd.h"

namespace normal_kernel {

// Tile: 4 rows by two vectors of columns, eight independent sums, enough to
// hide the latency of each one's chain of additions. Scaled rows are padded
// to the widest tile, 16 columns.
constexpr int32_t kTileRows = 4;
constexpr int32_t kTileColumns = 16;

// Columns of the scaled rows, padded to whole panels.
inline int32_t padded_columns(int32_t n) {
    return (n + kTileColumns - 1) / kTileColumns * kTileColumns;
}

// Position of u(k, j): panel j/16, row k of the panel, column j%16 in it.
inline int64_t panel_at(int32_t k, int32_t j, int32_t ni) {
    return (static_cast<int64_t>(j / kTileColumns) * ni + k) * kTileColumns + j % kTileColumns;
}

// Doubles of working storage normal_matrix takes: the scaled rows.
inline int64_t work_count(int32_t n, int32_t ni) {
    return static_cast<int64_t>(padded_columns(n)) * ni;
}

// Panel p of the scaled rows, and the columns of M it serves, belong to
// part p of parts when (p / parts) is even and p % parts == part, or odd and
// parts-1 - p % parts == part: panels dealt back and forth, so that the later,
// longer columns spread evenly. Each part forms its own panels and writes
// only its own columns of M, so the parts may run at once.
inline bool panel_of_part(int32_t panel, int32_t part, int32_t parts) {
    const int32_t r = panel % parts;
    return ((panel / parts) % 2 == 0 ? r : parts - 1 - r) == part;
}

template <int L>
__attribute__((always_inline)) inline void normal_matrix_lanes(double *m, const double *h,
                                                               const double *a,
                                                               const double *t, int32_t n,
                                                               int32_t ni, double *u,
                                                               int32_t part, int32_t parts) {
    typedef typename simd::Doubles<L>::type V;
    constexpr int R = kTileRows, U = 2, W = U * L;  // the loop below is written for 4 by 2
    static_assert(R == 4 && U == 2, "tile shape");
    static_assert(kTileColumns % W == 0, "whole tiles in a panel");
    for (int32_t p0 = 0; p0 < n; p0 += kTileColumns) {
        if (!panel_of_part(p0 / kTileColumns, part, parts)) continue;
        // u(k, j) = A(k, j)*t_k, the padding columns zero; written panel
        // row by panel row, reading the panel's columns of A side by side.
        const int32_t width = n - p0 < kTileColumns ? n - p0 : kTileColumns;
        double *row = u + panel_at(0, p0, ni);
        for (int32_t k = 0; k < ni; ++k, row += kTileColumns) {
            const double tk = t[k];
            for (int32_t c = 0; c < width; ++c)
                row[c] = simd::mul<L>(a[static_cast<int64_t>(ni) * (p0 + c) + k], tk);
            for (int32_t c = width; c < kTileColumns; ++c) row[c] = 0.0;
        }
        for (int32_t j0 = p0; j0 < n && j0 < p0 + kTileColumns; j0 += W) {
            for (int32_t i0 = 0; i0 < n && i0 < j0 + W; i0 += R) {
                // Rows past the last read the last row again; their sums are dropped.
                const double *ai[R];
                for (int r = 0; r < R; ++r)
                    ai[r] = a + static_cast<int64_t>(ni) * (i0 + r < n ? i0 + r : n - 1);
                double start[R][W];
                for (int r = 0; r < R; ++r)
                    for (int c = 0; c < W; ++c) {
                        const int32_t i = i0 + r, j = j0 + c;
                        start[r][c] = (i <= j && j < n) ? h[static_cast<int64_t>(j) * (j + 1) / 2 + i] : 0.0;
                    }
                V sum[R][U];
                for (int r = 0; r < R; ++r)
                    for (int v = 0; v < U; ++v) sum[r][v] = simd::load<V>(&start[r][v * L]);
                // Registers only: the loops over the tile are unrolled in full.
                const double *uk = u + panel_at(0, j0, ni);
                const double *a0 = ai[0], *a1 = ai[1], *a2 = ai[2], *a3 = ai[3];
                V s00 = sum[0][0], s01 = sum[0][1], s10 = sum[1][0], s11 = sum[1][1];
                V s20 = sum[2][0], s21 = sum[2][1], s30 = sum[3][0], s31 = sum[3][1];
                for (int32_t k = 0; k < ni; ++k, uk += kTileColumns) {
                    const V c0 = simd::load<V>(uk), c1 = simd::load<V>(uk + L);
                    const V b0 = simd::splat<V>(a0[k]), b1 = simd::splat<V>(a1[k]),
                            b2 = simd::splat<V>(a2[k]), b3 = simd::splat<V>(a3[k]);
                    s00 = simd::add<L>(s00, simd::mul<L>(c0, b0));
                    s01 = simd::add<L>(s01, simd::mul<L>(c1, b0));
                    s10 = simd::add<L>(s10, simd::mul<L>(c0, b1));
                    s11 = simd::add<L>(s11, simd::mul<L>(c1, b1));
                    s20 = simd::add<L>(s20, simd::mul<L>(c0, b2));
                    s21 = simd::add<L>(s21, simd::mul<L>(c1, b2));
                    s30 = simd::add<L>(s30, simd::mul<L>(c0, b3));
                    s31 = simd::add<L>(s31, simd::mul<L>(c1, b3));
                }
                sum[0][0] = s00, sum[0][1] = s01, sum[1][0] = s10, sum[1][1] = s11;
                sum[2][0] = s20, sum[2][1] = s21, sum[3][0] = s30, sum[3][1] = s31;
                for (int r = 0; r < R; ++r)
                    for (int v = 0; v < U; ++v) simd::store(&start[r][v * L], sum[r][v]);
                for (int r = 0; r < R; ++r)
                    for (int c = 0; c < W; ++c) {
                        const int32_t i = i0 + r, j = j0 + c;
                        if (i <= j && j < n) m[static_cast<int64_t>(j) * (j + 1) / 2 + i] = start[r][c];
                    }
            }
        }
    }
}

// Part part of parts of M := H + A'*diag(t)*A with u (work_count(n, ni)
// doubles) as working storage; all parts together give the bits of the
// triple loop.
SIMD_PATHS(normal_matrix, normal_matrix_lanes,
           (double *m, const double *h, const double *a, const double *t, int32_t n,
            int32_t ni, double *u, int32_t part, int32_t parts),
           (m, h, a, t, n, ni, u, part, parts))

// Multiply-adds below which a second thread costs more than it saves (its
// start is some tens of microseconds).
constexpr double kThreadWork = 4e6;

// Starts a helper thread running f; std::thread throws std::system_error
// when the system cannot start one. The tests put a starter that fails in
// its place, to reach the caller's fallback.
struct StartThread {
    template <class F> std::thread operator()(F f) const { return std::thread(f); }
};

// M := H + A'*diag(t)*A on up to threads threads, the calling one among
// them: the parts of normal_matrix, one per thread, where the work pays for
// them. The bits do not depend on the count. A thread that cannot be started
// leaves its part to the caller.
template <class Start = StartThread>
inline void normal_matrix_threads(double *m, const double *h, const double *a, const double *t,
                                  int32_t n, int32_t ni, double *u, int32_t threads,
                                  Start start = Start()) {
    const int32_t panels = (n + kTileColumns - 1) / kTileColumns;
    const double work = 0.5 * n * (n + 1.0) * ni;
    int32_t parts = threads < panels ? threads : panels;
    if (work < kThreadWork * (parts - 1)) parts = static_cast<int32_t>(work / kThreadWork) + 1;
    if (parts <= 1) {
        normal_matrix(m, h, a, t, n, ni, u, 0, 1);
        return;
    }
    std::vector<std::thread> helpers;
    std::vector<int32_t> left;  // parts no thread took
    try {
        helpers.reserve(parts);
        left.reserve(parts);
    } catch (...) {
        normal_matrix(m, h, a, t, n, ni, u, 0, 1);
        return;
    }
    for (int32_t part = 1; part < parts; ++part) {
        try {
            // Room was reserved: only the start can throw.
            helpers.push_back(start([=] { normal_matrix(m, h, a, t, n, ni, u, part, parts); }));
        } catch (...) {
            left.push_back(part);
        }
    }
    normal_matrix(m, h, a, t, n, ni, u, 0, parts);
    for (int32_t part : left) normal_matrix(m, h, a, t, n, ni, u, part, parts);
    for (std::thread &helper : helpers) helper.join();
}

}  // namespace normal_kernel

#endif

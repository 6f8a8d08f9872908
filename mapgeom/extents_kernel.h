// extents kernel: the bounding box of the true cells of a mask,
// b = [xmin, ymin, xmax, ymax] over the true cells of the nx-by-ny mask
// (one byte per cell, column-major), [0 0 0 0] when there is none.
//
// bounding_box_rows gives the four values of the scan cell by cell (the
// tests keep it as the oracle) from one pass that only notes, for every row,
// the first column holding a true cell of it, and for every column whether
// it holds one; a loop the compiler vectorises. The
// box then follows from those alone: a row's or column's later true cells
// find the bounds already around its coordinate and change nothing, so the
// bounds are folds over rows and columns in the order of their first true
// cell. Among coordinates that compare equal the first met is kept, which
// matters only for +0 and -0, and a NaN coordinate is kept only when it is
// that of the first true cell.
#ifndef MAPGEOM_EXTENTS_KERNEL_H
#define MAPGEOM_EXTENTS_KERNEL_H

#include <cstdint>

#include "gateway/simd.h"

namespace extents_kernel {

// One pass over the mask: first[i] := first column with a true cell in row
// i (ny when none), any[j] := whether column j has one.
template <int L>
__attribute__((always_inline)) inline void first_columns_lanes(int32_t *first, uint8_t *any,
                                                               const uint8_t *l, int32_t nx,
                                                               int32_t ny) {
    for (int32_t i = 0; i < nx; ++i) first[i] = ny;
    int32_t j = 0;
    for (; j < ny; ++j) {
        const uint8_t *col = l + static_cast<int64_t>(nx) * j;
        uint8_t seen = 0;
        int32_t open = 0;  // rows still without a true cell
        for (int32_t i = 0; i < nx; ++i) {
            const bool mark = col[i] != 0;
            first[i] = (mark && first[i] == ny) ? j : first[i];
            seen |= static_cast<uint8_t>(mark);
            open += first[i] == ny;
        }
        any[j] = seen;
        if (open == 0) break;
    }
    // Every row placed: the remaining columns only say whether they hold a
    // true cell.
    for (++j; j < ny; ++j) {
        const uint8_t *col = l + static_cast<int64_t>(nx) * j;
        uint8_t seen = 0;
        for (int32_t i = 0; i < nx; ++i) seen |= col[i];
        any[j] = seen != 0;
    }
}

#pragma GCC push_options
#pragma GCC optimize("tree-vectorize")
SIMD_PATHS(first_columns, first_columns_lanes,
           (int32_t *first, uint8_t *any, const uint8_t *l, int32_t nx, int32_t ny),
           (first, any, l, nx, ny))
#pragma GCC pop_options

// The box from first (nx) and any (ny) as first_columns leaves them.
inline void bounding_box_rows(double *b, const int32_t *first, const uint8_t *any,
                              const double *x, const double *y, int32_t nx, int32_t ny) {
    // The first true cell: the first column with one, its first row.
    int32_t j_first = 0;
    while (j_first < ny && !any[j_first]) ++j_first;
    if (j_first == ny) {
        b[0] = b[1] = b[2] = b[3] = 0.0;
        return;
    }
    int32_t i_first = 0;
    while (first[i_first] != j_first) ++i_first;
    // Rows: fold in the order of (first column, row); a candidate equal to
    // the bound replaces it only if met earlier than the bound's own row.
    double x0 = x[i_first], x1 = x[i_first];
    int32_t at0 = i_first, at1 = i_first;
    auto earlier = [first](int32_t a, int32_t b) {
        return first[a] < first[b] || (first[a] == first[b] && a < b);
    };
    for (int32_t i = 0; i < nx; ++i) {
        if (first[i] == ny || i == i_first) continue;
        const double xi = x[i];
        if (x0 > xi || (xi == x0 && earlier(i, at0) && at0 != i_first)) x0 = xi, at0 = i;
        if (xi > x1 || (xi == x1 && earlier(i, at1) && at1 != i_first)) x1 = xi, at1 = i;
    }
    // Columns: in column order, as the scan meets them.
    double y0 = y[j_first], y1 = y[j_first];
    for (int32_t j = j_first + 1; j < ny; ++j) {
        if (!any[j]) continue;
        const double yj = y[j];
        if (y0 > yj) y0 = yj;
        else if (yj > y1) y1 = yj;
    }
    b[0] = x0;
    b[1] = y0;
    b[2] = x1;
    b[3] = y1;
}

}  // namespace extents_kernel

#endif

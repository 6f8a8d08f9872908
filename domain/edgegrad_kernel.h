// Inward-normal edge differences of a map, for double (edgegrad) and single
// precision (the edgegradblock kernel).
#ifndef DOMAIN_EDGEGRAD_KERNEL_H
#define DOMAIN_EDGEGRAD_KERNEL_H

#include <cstdint>

#include "mapgeom/grid.h"

// For every edge node b, in edge order, writes 4*F(b1) - F(b2), b1 and b2
// being the nodes one and two steps inward along b's normal: for a map zero
// on the boundary this is 2h times the second-order one-sided inward
// derivative. Neither F(b) nor the corners are read. out holds
// grid::edge_count(m, n) values; m, n >= 3.
template <class T>
void edge_values(T *out, const T *f, int32_t m, int32_t n) {
    const T four = static_cast<T>(4.0);
    /* --- Column 0, rows 1..m-2: inward is +r --- */
    for (int32_t i = 1; i <= m - 2; ++i)
        *out++ = (f[grid::node(i, 1, m)] * four) - f[grid::node(i, 2, m)];
    /* --- Interior columns: first-row node (inward +z), then last-row node --- */
    for (int32_t j = 1; j <= n - 2; ++j) {
        *out++ = (f[grid::node(1, j, m)] * four) - f[grid::node(2, j, m)];
        *out++ = (f[grid::node(m - 2, j, m)] * four) - f[grid::node(m - 3, j, m)];
    }
    /* --- Column n-1, rows 1..m-2: inward is -r --- */
    for (int32_t i = 1; i <= m - 2; ++i)
        *out++ = (f[grid::node(i, n - 2, m)] * four) - f[grid::node(i, n - 3, m)];
}

#endif

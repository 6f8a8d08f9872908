// Grid conventions shared by the map kernels.
//
// A map is nz-by-nr doubles, column-major: rows run along z, columns along r,
// node (i, j) (0-based) at linear position i + nz*j. Boundary nodes are rows
// 0 and nz-1 and columns 0 and nr-1, 2*(nz+nr-2) of them; the interior grid is
// nzy = nz-2 rows by nry = nr-2 columns, interior cell (i, j) standing for
// map node (i+1, j+1), at position i + nzy*j of an interior array.
//
// Boundary order (a boundary vector): column 0 from row 0 to nz-1, then for
// each interior column j = 1..nr-2 its first-row node (0, j) and last-row
// node (nz-1, j), then column nr-1 from row 0 to nz-1. Edge order is the
// same with the four corners left out.
#ifndef MAPGEOM_GRID_H
#define MAPGEOM_GRID_H

#include <cstdint>

namespace grid {

// Linear position of node (i, j) in a map with nz rows.
inline int32_t node(int32_t i, int32_t j, int32_t nz) { return i + nz * j; }

// Number of boundary nodes, and of edge nodes (the boundary without corners).
inline int32_t boundary_count(int32_t nz, int32_t nr) { return 2 * (nz + nr - 2); }
inline int32_t edge_count(int32_t nz, int32_t nr) { return 2 * (nz + nr - 4); }

// Boundary-order positions of the first-row and last-row node of interior
// column j (1..nr-2), and of node (i, nr-1) of the last column.
inline int32_t boundary_first_row(int32_t j, int32_t nz) { return nz + 2 * (j - 1); }
inline int32_t boundary_last_row(int32_t j, int32_t nz) { return nz + 2 * (j - 1) + 1; }
inline int32_t boundary_last_column(int32_t i, int32_t nz, int32_t nr) {
    return nz + 2 * (nr - 2) + i;
}

}  // namespace grid

#endif

"""Small helpers over the modules' array conventions (grid, boundary order,
packed storage, factor sets). Kept in this one file so that the package's
public helpers can take their place."""
import math

import numpy as np


def linspace(base, limit, n):
    """Octave's linspace: the first half counted from base, the second from
    limit, so that both hosts build the same coordinates."""
    delta = (limit - base) / (n - 1)
    i = np.arange(n, dtype=np.float64)
    half = n // 2
    return np.concatenate([base + i[:half] * delta, limit - (n - 1 - i[half:]) * delta])


def boundary_index(nz, nr):
    """Linear (column-major) positions of the boundary nodes in boundary order:
    column 0 top to bottom, the first- and last-row node of each interior
    column, then the last column."""
    inner = np.arange(1, nr - 1) * nz
    pairs = np.column_stack([inner, inner + nz - 1]).ravel()
    return np.concatenate([np.arange(nz), pairs, (nr - 1) * nz + np.arange(nz)])


def edge_index(nz, nr):
    """Boundary order without the four corners (edgegrad's order)."""
    b = boundary_index(nz, nr)
    corners = np.array([0, nz - 1, (nr - 1) * nz, nr * nz - 1])
    return b[~np.isin(b, corners)]


def factor_sets(a, d, c, nz):
    """Factor sets of M - 2 cos(l pi/(nz-1)) I, l = 1 .. nz-2, for fluxsolve:
    elimination from the last row upward, all shifts at once."""
    n = d.size
    N = nz - 1
    shift = 2 * np.cos(np.arange(1, N) * math.pi / N)
    CQ = np.zeros((n, N - 1), order="F")
    CR = np.zeros_like(CQ)
    CS = np.zeros_like(CQ)
    e = d[n - 1] - shift
    CQ[n - 1] = 1 / e
    for k in range(n - 2, -1, -1):
        u = c[k] / e
        e = (d[k] - shift) - u * a[k + 1]
        CQ[k] = 1 / e
        CR[k] = -u
    CS[1:] = -CQ[1:] * a[1:, None]
    return CQ, CR, CS


def packed_upper(H):
    """Upper triangle of a symmetric matrix, column by column."""
    i, j = np.triu_indices(H.shape[0])
    order = np.lexsort((i, j))
    return H[i[order], j[order]]


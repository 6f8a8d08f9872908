"""Helpers for callers of the modules, one for each of the toolbox's .m
helpers and computing the same numbers in the same order (the same bits where
they compute the same thing): fluxsolve's operator and factor sets, boundary
vectors, packed symmetric storage, mask forms, critical points as a record,
and a flux-map plot on matplotlib.

Unlike the modules, they take and return what a Python user expects: 1-d
vectors, records, keyword options.
"""
import math
from typing import NamedTuple

import numpy as np


def linspace(base, limit, n):
    """Octave's linspace, so that grids built in Python and in Octave hold
    the same coordinates (NumPy's differs in the last bits): base + i*delta
    from the first end, limit - i*delta from the last, and the middle of an
    odd count (base + limit)/2, or 0 when base == -limit."""
    delta = (limit - base) / (n - 1)
    i = np.arange(n // 2, dtype=np.float64)
    x = np.empty(n)
    x[:n // 2] = base + i * delta
    x[::-1][:n // 2] = limit - i * delta
    x[0], x[-1] = base, limit
    if n % 2:
        x[n // 2] = 0.0 if base == -limit else (base + limit) / 2
    return x


def _refuse(helper, kind, message):
    """Raises Error with the identifier and message the Octave helper gives
    for the same fault: <helper>:<kind> and "<helper>: <message>"."""
    from . import Error
    raise Error(f"{helper}:{kind}", f"{helper}: {message}")


class FluxOperator(NamedTuple):
    """fluxsolve's operator on a (z, r) grid: its factor sets, couplings and
    source scaling, with the grid they belong to."""
    CQ: np.ndarray
    CR: np.ndarray
    CS: np.ndarray
    CX: np.ndarray
    CI: float
    CO: float
    z: np.ndarray
    r: np.ndarray
    dz: float
    dr: float
    nz: int
    nr: int


def factorsets(a, d, c, nz):
    """Factor sets of the tridiagonal matrices M - 2*cos(l*pi/(nz-1))*I.

    Parameters
    ----------
    a, d, c : array_like, n elements each
        Sub-diagonal (``a[k]`` couples row k to row k-1; ``a[0]`` unused),
        diagonal, and super-diagonal (``c[k]`` couples row k to k+1;
        ``c[-1]`` unused) of M.
    nz : int
        Grid rows; one set for each shift l = 1 .. nz-2.

    Returns
    -------
    CQ, CR, CS : ndarray, n-by-(nz-2)
        As fluxsolve reads them: elimination from the last row upward, CQ
        the reciprocal pivots, CR the negated multipliers, CS the scaled
        sub-diagonal.

    Examples
    --------
    >>> import numpy as np, fluxkernels as fk
    >>> CQ, CR, CS = fk.factorsets(-np.ones(3), 4 * np.ones(3), -np.ones(3), 5)
    >>> CQ.shape
    (3, 3)
    """
    a = np.asarray(a, dtype=float).ravel(order="F")
    d = np.asarray(d, dtype=float).ravel(order="F")
    c = np.asarray(c, dtype=float).ravel(order="F")
    n = d.size
    N = int(nz) - 1
    CQ = np.zeros((n, max(N - 1, 0)), order="F")
    CR = np.zeros_like(CQ)
    CS = np.zeros_like(CQ)
    if N < 2 or n == 0:
        return CQ, CR, CS
    # Every shift at once, each an element of a row: the same operations as
    # one set at a time. The shifts come from math.cos (the C library's, as
    # Octave's cos), not np.cos, whose vector form differs in the last bit.
    shift = np.array([2 * math.cos(l * math.pi / N) for l in range(1, N)])
    e = d[n - 1] - shift
    CQ[n - 1] = 1 / e
    for k in range(n - 2, -1, -1):
        u = c[k] / e
        e = (d[k] - shift) - u * a[k + 1]
        CQ[k] = 1 / e
        CR[k] = -u
    CS[1:] = -CQ[1:] * a[1:, None]
    return CQ, CR, CS


def fluxoperator(z, r):
    """fluxsolve's operator for the Grad-Shafranov difference equations on a
    uniform (z, r) grid.

    The five-point form of d2psi/dz2 + r*d/dr((1/r)*dpsi/dr) scaled by dz^2:
    along r the couplings are -alpha*(1 +- dr/(2r)), alpha = (dz/dr)^2, and
    the diagonal 2 + 2*alpha.

    Parameters
    ----------
    z, r : array_like
        Node coordinates, uniformly spaced: at least 5 along z, 3 along r.

    Returns
    -------
    FluxOperator
        CQ, CR, CS (factor sets), CX (source scaling dz^2*r/2 at the
        interior columns), CI and CO (couplings of the first and last
        interior column to the boundary), with z, r, dz, dr, nz, nr.

    Examples
    --------
    >>> import numpy as np, fluxkernels as fk
    >>> op = fk.fluxoperator(np.linspace(-1, 1, 9), np.linspace(0.5, 1.5, 5))
    >>> op.CQ.shape, op.CX.shape
    ((3, 7), (3,))
    """
    z = np.asarray(z, dtype=float).ravel(order="F")
    r = np.asarray(r, dtype=float).ravel(order="F")
    nz, nr = z.size, r.size
    if nz < 5 or nr < 3:
        _refuse("fluxoperator", "inputSize", f"needs at least 5 z and 3 r coordinates, got {nz} and {nr}")
    dz = _uniform_step("fluxoperator", "z", z, "grid")
    dr = _uniform_step("fluxoperator", "r", r, "grid")
    if not np.all(r > 0):
        _refuse("fluxoperator", "grid",
                f"r must be positive (the operator divides by r), got min(r) = {r.min():g}")
    ri = r[1:nr - 1]
    alpha = (dz / dr) ** 2
    inner = -alpha * (1 + dr / (2 * ri))   # coefficient of column j-1
    outer = -alpha * (1 - dr / (2 * ri))   # coefficient of column j+1
    CQ, CR, CS = factorsets(inner, (2 + 2 * alpha) * np.ones(nr - 2), outer, nz)
    return FluxOperator(CQ, CR, CS, dz ** 2 * ri / 2, float(-inner[0] / 2),
                        float(-outer[-1] / 2), z, r, dz, dr, nz, nr)


def _uniform_step(helper, name, x, nan_kind):
    """The step of a grid coordinate x (a vector of at least 2), refused as
    the .m helpers refuse it: a NaN (identifier helper:nan_kind), or a zero
    step or steps that differ by more than rounding (helper:grid)."""
    if np.isnan(x).any():
        _refuse(helper, nan_kind, f"{name} holds NaN")
    d = np.diff(x)
    if d[0] == 0 or not np.all(np.abs(d - d[0]) <= 1e-9 * abs(d[0]) + 4 * np.spacing(np.abs(x).max())):
        _refuse(helper, "grid", f"{name} must be uniformly spaced with a nonzero step")
    return float(d[0])


def _matrix(helper, name, F):
    F = np.asarray(F)
    if F.ndim != 2:
        _refuse(helper, "inputSize", f"{name} must be a matrix, got {F.ndim} dimensions")
    return F


def boundaryvector(F):
    """The boundary values of a map in fluxsolve's boundary order.

    Column 0 from the first row to the last, then the first-row and last-row
    node of each interior column, then the last column: 2*(nz+nr-2) values.

    Examples
    --------
    >>> import numpy as np, fluxkernels as fk
    >>> fk.boundaryvector(np.arange(9.0).reshape(3, 3, order="F"))
    array([0., 1., 2., 3., 5., 6., 7., 8.])
    """
    F = _matrix("boundaryvector", "F", F)
    nz, nr = F.shape
    if nz < 2 or nr < 2:
        _refuse("boundaryvector", "inputSize", "F must be a matrix with at least 2 rows and 2 columns")
    inner = np.stack([F[0, 1:nr - 1], F[nz - 1, 1:nr - 1]])
    return np.concatenate([F[:, 0], inner.ravel(order="F"), F[:, nr - 1]])


def boundarymap(FB, nz, nr, F=None):
    """An nz-by-nr map holding boundary values FB (fluxsolve's boundary
    order) on its edge; the interior from F (default zeros).

    Examples
    --------
    >>> import numpy as np, fluxkernels as fk
    >>> fk.boundarymap(np.arange(8.0), 3, 3)
    array([[0., 3., 5.],
           [1., 0., 6.],
           [2., 4., 7.]])
    """
    nz, nr = int(nz), int(nr)
    if F is None:
        F = np.zeros((nz, nr), order="F")
    else:
        F = np.array(F, dtype=float, order="F")
        if F.shape != (nz, nr):
            _refuse("boundarymap", "inputSize", f"F0 must be {nz}-by-{nr}")
    FB = np.asarray(FB, dtype=float).ravel(order="F")
    if FB.size != 2 * (nz + nr - 2) or nz < 2 or nr < 2:
        _refuse("boundarymap", "inputSize", f"FB must hold 2*(nz+nr-2) = {2 * (nz + nr - 2)} values, got {FB.size}")
    F[:, 0] = FB[:nz]
    inner = FB[nz:FB.size - nz].reshape((2, nr - 2), order="F")
    F[0, 1:nr - 1] = inner[0]
    F[nz - 1, 1:nr - 1] = inner[1]
    F[:, nr - 1] = FB[FB.size - nz:]
    return F


def packsym(H):
    """The upper triangle of a square matrix, column by column
    (n*(n+1)/2 values), as qpgeneral, qpbound and packedfactor take it.

    Examples
    --------
    >>> import numpy as np, fluxkernels as fk
    >>> fk.packsym(np.array([[4.0, 1], [1, 3]]))
    array([4., 1., 3.])
    """
    H = np.asarray(H)
    if H.ndim != 2 or H.shape[0] != H.shape[1]:
        shape = "-by-".join(str(s) for s in H.shape) or "scalar"
        _refuse("packsym", "inputSize", f"H must be square, got {shape}")
    n = H.shape[0]
    return np.concatenate([H[:j + 1, j] for j in range(n)]) if n else H.ravel()[:0]


def unpacksym(P):
    """The symmetric matrix of a packed upper triangle (the inverse of packsym).

    Examples
    --------
    >>> import numpy as np, fluxkernels as fk
    >>> fk.unpacksym([4.0, 1, 3])
    array([[4., 1.],
           [1., 3.]])
    """
    P = np.asarray(P, dtype=float).ravel(order="F")
    k = P.size
    n = round((math.sqrt(8 * k + 1) - 1) / 2)
    if n * (n + 1) // 2 != k:
        _refuse("unpacksym", "inputSize", f"{k} values are not a packed triangle n*(n+1)/2")
    H = np.zeros((n, n), order="F")
    H.T[np.tril_indices(n)] = P    # the upper triangle, column by column
    return H + np.triu(H, 1).T


_FORMS = ("grid", "interior", "basis")


def convertmask(M, source, target):
    """A domain mask in another form.

    Forms: ``'grid'`` (logical, nz-by-nr, the edge included), ``'interior'``
    (logical, (nz-2)-by-(nr-2), as regionmask returns it) and ``'basis'``
    (int8 interior, as tribasis and pairbasis take it). Any nonzero counts
    as inside; the edge of a grid mask is outside.

    Examples
    --------
    >>> import numpy as np, fluxkernels as fk
    >>> fk.convertmask(np.array([[True]]), "interior", "grid").astype(int)
    array([[0, 0, 0],
           [0, 1, 0],
           [0, 0, 0]])
    """
    if source not in _FORMS or target not in _FORMS:
        _refuse("convertmask", "form", "FROM and TO must each be 'grid', 'interior' or 'basis'")
    M = _matrix("convertmask", "M", M) != 0
    if source == "grid":
        if min(M.shape) < 2:
            _refuse("convertmask", "inputSize", "a grid mask needs at least 2 rows and 2 columns")
        if target != "grid":
            M = M[1:-1, 1:-1]
    elif target == "grid":
        G = np.zeros((M.shape[0] + 2, M.shape[1] + 2), dtype=bool, order="F")
        G[1:-1, 1:-1] = M
        M = G
    M = np.asfortranarray(M)
    return M.astype(np.int8, order="F") if target == "basis" else M


class Points(NamedTuple):
    """Critical points of one kind: coordinates, flux and second derivatives,
    one entry a point."""
    z: np.ndarray
    r: np.ndarray
    psi: np.ndarray
    psi_zz: np.ndarray
    psi_rr: np.ndarray
    psi_zr: np.ndarray


class CritPoints(NamedTuple):
    """critpoints' results as a record: extrema, saddles, and whether the
    search completed."""
    extrema: Points
    saddles: Points
    complete: bool


def mapcritpoints(F, z, r, admit=None, dc=2):
    """The extrema and saddles of a map on a uniform (z, r) grid, as a record.

    Parameters
    ----------
    F : ndarray, nz-by-nr
        The map (rows at z, columns at r).
    z, r : array_like
        Node coordinates.
    admit : ndarray of bool, nz-by-nr, optional
        Nodes where points are looked for (default: all).
    dc : int, optional
        critpoints' DC (default 2).

    Returns
    -------
    CritPoints
        ``extrema`` and ``saddles`` (each :class:`Points` of 1-d arrays:
        z, r, psi, psi_zz, psi_rr, psi_zr) and ``complete``.

    Examples
    --------
    >>> import numpy as np, fluxkernels as fk
    >>> z, r = np.linspace(-1, 1, 41), np.linspace(0.5, 1.5, 41)
    >>> F = (r[None, :] - 1) ** 2 + z[:, None] ** 2 / 2
    >>> cp = fk.mapcritpoints(F, z, r)
    >>> cp.extrema.z.round(9), cp.extrema.r.round(9), len(cp.saddles.z), cp.complete
    (array([-0.]), array([1.]), 0, True)
    """
    from . import critpoints
    F = np.asarray(F)
    z = np.asarray(z, dtype=float).ravel(order="F")
    r = np.asarray(r, dtype=float).ravel(order="F")
    shape = F.shape if F.ndim >= 2 else (F.size, 1) if F.ndim == 1 else (1, 1)  # as MATLAB's
    nz, nr = shape[0], shape[1]
    if F.ndim > 2 or nz < 3 or nr < 3:
        _refuse("mapcritpoints", "inputSize", "F must be a map with at least 3 rows and 3 columns, "
                f"got {'-by-'.join(map(str, shape))}")
    if z.size == nr and r.size == nz and nz != nr:
        _refuse("mapcritpoints", "inputSize", f"z has {z.size} values and r {r.size}, but F is "
                f"{nz}-by-{nr} (rows along z): z and r seem swapped")
    if z.size != nz:
        _refuse("mapcritpoints", "inputSize", f"z must hold one value per row of F ({nz}), got {z.size}")
    if r.size != nr:
        _refuse("mapcritpoints", "inputSize",
                f"r must hold one value per column of F ({nr}), got {r.size}")
    if np.count_nonzero(F != F):
        _refuse("mapcritpoints", "nan", f"F holds {np.count_nonzero(F != F)} NaN values; extrema "
                "and saddles of such a map are not defined")
    dz = _uniform_step("mapcritpoints", "z", z, "nan")
    dr = _uniform_step("mapcritpoints", "r", r, "nan")
    if admit is None or np.size(admit) == 0:
        admit = np.ones(F.shape, dtype=bool, order="F")
    out = critpoints(F, z, r, dc, dz, dr, 1 / dz, 1 / dr, np.asarray(admit) != 0, nargout=13)
    flat = [np.asarray(v).ravel(order="F") for v in out]
    return CritPoints(Points(*flat[:6]), Points(*flat[6:12]), bool(flat[12][0]))


def plotfluxmap(z, r, F, psi_axis, psi_boundary, *, mask=None, axis=None, saddles=None,
                filled=True, levels=10, units="m", ax=None):
    """A picture of a flux map on matplotlib: normalised flux in the domain,
    its boundary, axis and saddles.

    Draws the nz-by-nr map F as contours of the normalised flux
    x = (F - psi_axis)/(psi_boundary - psi_axis), 0 on the axis and 1 on the
    boundary, inside the domain; the domain boundary as the contour of F at
    psi_boundary (smooth, through the saddles that bound it); the axis and
    the saddles as markers with a legend; a colour bar, and r and z axes in
    the given unit, at equal scale.

    Parameters
    ----------
    z, r : array_like
        Node coordinates (rows at z, columns at r).
    F : ndarray, nz-by-nr
        The map.
    psi_axis, psi_boundary : float
        Flux on the axis and on the boundary.
    mask : ndarray, optional
        The domain: a mask in 'grid' or 'interior' form (see
        :func:`convertmask`), e.g. regionmask's result; default: the nodes
        with x in [0, 1].
    axis : (z, r), optional
        The axis; ``saddles``: k-by-2 [z, r] rows of the saddles.
    filled : bool, optional
        Filled contours (default) or lines.
    levels : int, optional
        Bands between axis and boundary (default 10).
    units : str, optional
        Unit of z and r for the labels (default 'm').
    ax : matplotlib Axes, optional
        Axes to draw into (default: the current axes).

    Returns
    -------
    dict
        The artists: contours, boundary, axis, saddles, colorbar, legend
        (None where nothing was drawn).

    Examples
    --------
    >>> import matplotlib; matplotlib.use("Agg")
    >>> import numpy as np, fluxkernels as fk
    >>> z, r = np.linspace(-1, 1, 41), np.linspace(0.5, 1.5, 41)
    >>> F = (r[None, :] - 1) ** 2 + z[:, None] ** 2 / 2
    >>> h = fk.plotfluxmap(z, r, F, 0, 0.09, axis=(0, 1))
    >>> sorted(k for k, v in h.items() if v is not None)
    ['axis', 'boundary', 'colorbar', 'contours', 'legend']
    """
    import matplotlib.pyplot as plt
    from matplotlib.lines import Line2D

    z = np.asarray(z, dtype=float).ravel()
    r = np.asarray(r, dtype=float).ravel()
    F = np.asarray(F, dtype=float)
    nz, nr = F.shape if F.ndim == 2 else (-1, -1)
    if z.size != nz or r.size != nr:
        _refuse("plotfluxmap", "inputSize", f"F must be numel(z)-by-numel(r), {z.size}-by-{r.size}, "
                               f"got {'-by-'.join(map(str, F.shape))}")
    x = (F - psi_axis) / (psi_boundary - psi_axis)
    if mask is None:
        inside = (x >= 0) & (x <= 1)
    elif np.shape(mask) == (nz, nr):
        inside = np.asarray(mask) != 0
    else:
        inside = convertmask(mask, "interior", "grid")
    # Inside: -x in [-1, 0]; beyond the boundary and outside: below the scale.
    v = -x
    v[~inside & (x <= 1)] = -2
    if ax is None:
        ax = plt.gca()
    bands = np.linspace(-1, 0, int(levels) + 1)
    draw = ax.contourf if filled else ax.contour
    h = {"contours": draw(r, z, v, bands, cmap="viridis", vmin=-1, vmax=0)}
    ax.contour(r, z, F, [psi_boundary], colors="k", linewidths=2)
    h["boundary"] = Line2D([], [], color="k", linewidth=2)
    items, labels = [h["boundary"]], [f"boundary, psi = {psi_boundary:.4g}"]
    h["axis"] = h["saddles"] = None
    if axis is not None and np.size(axis):
        za, ra = np.asarray(axis, dtype=float).reshape(-1, 2).T
        h["axis"], = ax.plot(ra, za, "r+", markersize=12, markeredgewidth=2)
        items.append(h["axis"])
        labels.append(f"axis, psi = {psi_axis:.4g}")
    if saddles is not None and np.size(saddles):
        zs, rs = np.asarray(saddles, dtype=float).reshape(-1, 2).T
        h["saddles"], = ax.plot(rs, zs, "bx", markersize=12, markeredgewidth=2)
        items.append(h["saddles"])
        labels.append("saddle points")
    ax.set_aspect("equal")
    ax.set_xlim(r.min(), r.max())
    ax.set_ylim(z.min(), z.max())
    ax.set_xlabel(f"r ({units})")
    ax.set_ylabel(f"z ({units})")
    ticks = np.linspace(-1, 0, 6)
    h["colorbar"] = ax.figure.colorbar(h["contours"], ax=ax, ticks=ticks)
    h["colorbar"].ax.set_yticklabels([f"{abs(t):.1f}" for t in ticks])
    h["colorbar"].set_label("normalised flux: 0 axis, 1 boundary")
    h["legend"] = ax.legend(items, labels, loc="upper right")
    return h

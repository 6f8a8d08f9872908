"""The plasma domain of a flux map, found in the compiled core: the nodes
connected to the magnetic axis that lie beyond the boundary level, never
past an X-point into private flux.

The boundary level is the X-point's or the limiter's, whichever the plasma
touches first as it grows from the axis: with psi decreasing away from the
axis (sense +1), the higher of the two. An X-point is a saddle below the
axis level with the flux falling all the way from the axis to it.
"""
from dataclasses import dataclass

import numpy as np

from ._core import _eqcore, refusals


class EquilibriumError(RuntimeError):
    """The plasma is lost (no axis inside the limiter, no boundary, no
    domain, a domain that touches the grid box or shrank below the minimum)
    or the iteration did not converge; the message says which, and at what
    iteration.

    Attributes
    ----------
    identifier : str
        "eq:plasmaLost" or "eq:noConvergence".
    result : Equilibrium or None
        The last state, when there is one.
    """

    def __init__(self, message, result=None, identifier="eq:plasmaLost"):
        super().__init__(message)
        self.result = result
        self.identifier = identifier

    def __reduce__(self):
        return (type(self), (str(self), self.result, self.identifier))


@dataclass
class Domain:
    """The plasma domain of a map.

    Attributes
    ----------
    axis : (r, z, psi)
        The magnetic axis.
    xpoints : (k, 3) array
        (r, z, psi) of the X-points that bound the plasma's reach; the first
        is the one the boundary level comes from when not limited.
    psi_boundary : float
        The boundary level.
    limited : bool
        True when the limiter sets the level.
    mask : (nz-2, nr-2) bool array
        The interior mask (regionmask's form).
    mask_int8 : (nz-2, nr-2) int8 array
        The same (the basis sets' form).
    touches_box : bool
        True when the domain reaches the interior nodes next to the box.
    """
    axis: tuple
    xpoints: np.ndarray
    psi_boundary: float
    limited: bool
    mask: np.ndarray
    mask_int8: np.ndarray = None
    touches_box: bool = False

    def __post_init__(self):
        if self.mask_int8 is None and self.mask is not None:
            self.mask_int8 = np.asfortranarray(self.mask.astype(np.int8))


_LOST = {1: "no magnetic axis: the map has no {} inside the limiter",
         2: "no plasma boundary: no X-point and no limiter point on the axis side",
         3: "no plasma domain: the node at the axis is not inside the boundary level"}


def _domain(d):
    return Domain(axis=tuple(d["axis"]), xpoints=d["xpoints"], psi_boundary=d["psi_boundary"],
                  limited=d["limited"], mask=d["mask"], touches_box=d["touches_box"])


def inside_polygon(r, z, poly):
    """Even-odd test of the points (r, z) against a closed polygon.

    Examples
    --------
    >>> import numpy as np
    >>> from fluxkernels import equilibrium as eq
    >>> square = np.array([(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)])
    >>> eq.inside_polygon([0.5, 1.5, 0.2], [0.5, 0.5, -0.1], square).tolist()
    [True, False, False]
    """
    r, z = np.broadcast_arrays(np.asarray(r, dtype=np.float64), np.asarray(z, dtype=np.float64))
    poly = np.asarray(poly, dtype=np.float64)
    inside = _eqcore.polygon_inside(r.ravel(), z.ravel(), np.ascontiguousarray(poly[:, 0]),
                                    np.ascontiguousarray(poly[:, 1]))
    return inside.reshape(r.shape)


def interpolate(grid, F, r, z):
    """Bilinear interpolation of a map at the points (r, z), clamped to the
    grid.

    Examples
    --------
    >>> from fluxkernels import equilibrium as eq
    >>> g = eq.Grid(0.5, 1.5, -0.5, 0.5, nr=5, nz=5)
    >>> [round(v, 12) for v in eq.interpolate(g, 2 * g.R + g.Z, [0.8, 1.1], [0.1, -0.3])]
    [1.7, 1.9]
    """
    r, z = np.broadcast_arrays(np.asarray(r, dtype=np.float64), np.asarray(z, dtype=np.float64))
    with refusals():
        return grid._core.interpolate(F, r.ravel(), z.ravel()).reshape(r.shape)


class DomainFinder:
    """The plasma domain search for one grid and limiter: the nodes inside
    the limiter (all interior nodes without one) and points along the
    limiter (the grid's boundary nodes without one), at which the limiter
    level is taken, are made once.

    Parameters
    ----------
    grid : Grid
    limiter : (n, 2) array_like, optional
        (r, z) vertices of the limiter outline.
    sense : {1, -1}
        1 when the flux falls away from the axis (the axis a maximum), -1
        when it rises.

    Examples
    --------
    A hill at (1, 0) with saddles at z = +-0.5, beyond which the map rises
    again (private flux): the domain is the core between the saddles, its
    level the saddles' (a level test alone would add 188 private-flux
    nodes); a limiter nearer the axis limits it instead.

    >>> import numpy as np
    >>> from fluxkernels import equilibrium as eq
    >>> g = eq.Grid(0.3, 1.7, -1.0, 1.0, nr=29, nz=33)
    >>> F = -2 * (g.R - 1) ** 2 - g.Z ** 2 + g.Z ** 4 / 0.5
    >>> d = eq.DomainFinder(g).find(F)
    >>> d.limited, d.xpoints.shape[0], round(d.psi_boundary, 3)
    (False, 2, -0.125)
    >>> core = (F[1:-1, 1:-1] > d.psi_boundary) & (abs(g.Z[1:-1, 1:-1]) < 0.5)
    >>> bool((d.mask == core).all()), int(((F[1:-1, 1:-1] > d.psi_boundary) & ~core).sum())
    (True, 188)
    >>> wall = [(0.75, -0.3), (1.3, -0.3), (1.3, 0.3), (0.75, 0.3)]
    >>> eq.DomainFinder(g, wall).find(F).limited
    True
    """

    def __init__(self, grid, limiter=None, sense=1):
        self.grid = grid
        self.sense = 1.0 if sense > 0 else -1.0
        lim = np.zeros((0, 2)) if limiter is None else np.asarray(limiter, dtype=np.float64)
        if lim.ndim != 2 or lim.shape[1] != 2:
            raise ValueError("DomainFinder: the limiter must be an (n, 2) array of (r, z) vertices")
        with refusals():
            self._core = _eqcore.DomainFinder(grid._core, np.ascontiguousarray(lim[:, 0]),
                                              np.ascontiguousarray(lim[:, 1]))

    def find(self, F):
        """The plasma domain of an nz-by-nr map F, a Domain.

        Raises
        ------
        EquilibriumError
            When there is no axis, no boundary or no domain.
        """
        with refusals():
            d = self._core.find(F, self.sense)
        if d["code"]:
            raise EquilibriumError(_LOST[d["code"]].format("maximum" if self.sense > 0 else "minimum"))
        return _domain(d)


def boundary_contour(grid, F, domain, n=72):
    """Points (r, z) of the boundary level along n rays from the axis, the
    crossing nearest the axis on each (levelcross).

    Examples
    --------
    Circles about (1, 0): the level -0.04 lies at radius 0.2.

    >>> import numpy as np
    >>> from fluxkernels import equilibrium as eq
    >>> g = eq.Grid(0.5, 1.5, -0.5, 0.5, nr=33, nz=33)
    >>> F = -(g.R - 1) ** 2 - g.Z ** 2
    >>> wall = [(0.8, -0.2), (1.2, -0.2), (1.2, 0.2), (0.8, 0.2)]
    >>> d = eq.DomainFinder(g, wall).find(F)
    >>> pts = eq.boundary_contour(g, F, d, n=8)
    >>> len(pts), bool(np.abs(np.hypot(pts[:, 0] - 1, pts[:, 1]) - 0.2).max() < 2e-3)
    (8, True)
    """
    with refusals():
        return _eqcore.boundary_contour(grid._core, F, dict(axis=tuple(domain.axis),
                                                           psi_boundary=domain.psi_boundary), int(n))

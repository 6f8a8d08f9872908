"""A machine: coils of filaments (rectangles or polygons) with turns and
current limits, wired alone or in circuits or held at a fixed current, and
an optional limiter; their Green's functions in the compiled core.

A filament of radius rc at height zc carrying 1 A gives at (r, z)

    psi = mu0/(2 pi) * beta * ((1 - m/2) K(m) - E(m)),
    beta^2 = (r + rc)^2 + (z - zc)^2,  m = 4 r rc / beta^2,

(the poloidal flux per radian), with legendreke's elliptic integrals; a
point within the filament's radius (half its cell's smaller side, at least
1 mm) sees a round wire of uniform current, so a filament on a grid node
gives a finite flux.
"""
from dataclasses import dataclass, field as _field
import math

import numpy as np

from ._core import _eqcore, refusals


@dataclass(frozen=True)
class Coil:
    """A coil of `turns` turns, its current the current of one turn (A).

    Its cross-section is the rectangle (r, z, dr, dz), or a polygon of
    (r, z) vertices, filled with filaments by the midpoint rule: the
    rectangle in n_r-by-n_z equal cells (0: about one per 5 cm of side),
    the polygon's bounding box in cells of `spacing` (0: 5 cm) whose centres
    lie inside it. The turns are shared equally.

    Parameters
    ----------
    name : str
    r, z : float
        Centre of the rectangle (m).
    dr, dz : float
        Its sides (m); 0 for a filament.
    turns : float
    i_min, i_max : float
        Limits of the current (A per turn), i_min <= i_max; infinite for none.
    n_r, n_z : int
        Filaments along each side; 0 for about one per 5 cm.
    polygon : (n, 2) array_like, optional
        (r, z) vertices of the cross-section, in place of the rectangle.
    spacing : float
        Filament spacing in a polygon (m); 0 for 5 cm.
    circuit : str
        Coils with the same circuit name share one current...
    circuit_sign : float
        ...each carrying circuit_sign times it.
    fixed : bool
        Held at `current`, outside the fit.
    current : float
        The fixed current (A per turn).

    Examples
    --------
    >>> from fluxkernels import equilibrium as eq
    >>> r, z, turns = eq.Coil("PF", 1.5, 0.5, 0.2, 0.1, turns=60).filaments()
    >>> r.size, float(turns.sum())
    (8, 60.0)
    """
    name: str
    r: float = 0.0
    z: float = 0.0
    dr: float = 0.0
    dz: float = 0.0
    turns: float = 1.0
    i_min: float = -math.inf
    i_max: float = math.inf
    n_r: int = 0
    n_z: int = 0
    polygon: object = None
    spacing: float = 0.0
    circuit: str = ""
    circuit_sign: float = 1.0
    fixed: bool = False
    current: float = 0.0

    def settings(self):
        d = dict(name=str(self.name), r=float(self.r), z=float(self.z), dr=float(self.dr),
                 dz=float(self.dz), turns=float(self.turns), i_min=float(self.i_min),
                 i_max=float(self.i_max), n_r=int(self.n_r), n_z=int(self.n_z),
                 spacing=float(self.spacing), circuit=str(self.circuit),
                 circuit_sign=float(self.circuit_sign), fixed=bool(self.fixed),
                 current=float(self.current))
        if self.polygon is not None:
            d["polygon"] = np.asarray(self.polygon, dtype=np.float64)
        return d

    def filaments(self):
        """Filament radii, heights and turns."""
        with refusals():
            core = _eqcore.Machine([self.settings()], np.zeros(0), np.zeros(0), math.inf)
        r, z, turns, _, _ = core.filaments
        return r, z, turns


def _outline(limiter):
    if limiter is None:
        return None
    lim = np.asarray(limiter, dtype=np.float64)
    if lim.ndim != 2 or lim.shape[1] != 2 or lim.shape[0] < 3:
        with refusals():
            raise _eqcore.CoreError("eq:input", "machine: the limiter must be an (n, 2) array of "
                                    f"(r, z) vertices, n >= 3; got shape {lim.shape}")
    return lim


@dataclass
class Machine:
    """Coils and an optional limiter.

    Parameters
    ----------
    coils : list of Coil
        At least one.
    limiter : (n, 2) array_like, optional
        (r, z) vertices of a closed outline the plasma must stay within,
        n >= 3, not crossing itself, every coil outside it.
    total_current_limit : float
        A limit on |sum of turns * current| over the coils (A); inf for none.

    A Machine is fixed once made (its Green's functions come from it): its
    coils, limiter and limit cannot be reassigned; make a new Machine.

    Raises
    ------
    fluxkernels.Error
        ("eq:input") naming the coil and the rule: no coil, a coil at
        r <= 0, i_min > i_max, values that are not finite, a limiter of the
        wrong shape or crossing itself.

    Examples
    --------
    The flux of a coil of 100 turns equals that of 100 A in one filament:

    >>> from fluxkernels import equilibrium as eq
    >>> m = eq.Machine([eq.Coil("A", 1.0, 0.5, turns=100), eq.Coil("B", 1.0, -0.5)])
    >>> psi = m.flux([1.2], [0.0])
    >>> psi.shape, bool(abs(psi[0, 0] - 100 * psi[0, 1]) < 1e-12 * psi[0, 0])
    ((1, 2), True)
    >>> eq.Machine([eq.Coil("C", 1.0, 0.0, i_min=1e4, i_max=-1e4)])
    Traceback (most recent call last):
    ...
    fluxkernels.Error: coil C: needs i_min <= i_max, got i_min = 10000 > i_max = -10000
    """
    coils: list
    limiter: np.ndarray = None
    total_current_limit: float = math.inf
    _core: object = _field(default=None, init=False, repr=False, compare=False)

    def __post_init__(self):
        object.__setattr__(self, "coils", tuple(self.coils))
        object.__setattr__(self, "limiter", _outline(self.limiter))
        if self.limiter is not None:
            self.limiter.setflags(write=False)
        lim = self.limiter if self.limiter is not None else np.zeros((0, 2))
        with refusals():
            core = _eqcore.Machine([c.settings() for c in self.coils],
                                   np.ascontiguousarray(lim[:, 0]),
                                   np.ascontiguousarray(lim[:, 1]),
                                   float(self.total_current_limit))
        object.__setattr__(self, "_core", core)
        object.__setattr__(self, "_fixed", True)

    def __setattr__(self, name, value):
        if self.__dict__.get("_fixed"):
            raise AttributeError(f"Machine is fixed once made: make a new Machine to change {name}")
        object.__setattr__(self, name, value)

    def __getstate__(self):
        state = dict(self.__dict__)
        state["_core"] = None
        state["_fixed"] = False
        state.pop("_grid_flux", None)
        return state

    def __setstate__(self, state):
        self.__dict__.update(state)
        self.__post_init__()

    @property
    def names(self):
        return [c.name for c in self.coils]

    @property
    def limits(self):
        """(i_min, i_max) of every coil, as two arrays."""
        return (np.array([c.i_min for c in self.coils], dtype=np.float64),
                np.array([c.i_max for c in self.coils], dtype=np.float64))

    def grid_flux(self, grid):
        """The coils' flux on the grid's nodes, made once per grid (the last
        grid asked about is kept) and shared by every solver of this machine
        on it, whatever their shape constraints."""
        kept = self.__dict__.get("_grid_flux")
        if kept is None or kept[0] is not grid._core:
            with refusals():
                kept = (grid._core, _eqcore.CoilGridFlux(grid._core, self._core))
            object.__setattr__(self, "_grid_flux", kept)
        return kept[1]

    def flux(self, r, z):
        """Flux per ampere of each coil at the points (r, z): an (npoints,
        ncoils) matrix."""
        with refusals():
            return self._core.flux(np.asarray(r, dtype=np.float64).ravel(),
                                   np.asarray(z, dtype=np.float64).ravel())

    def field(self, r, z):
        """Poloidal field (Br, Bz) per ampere of each coil at the points
        (r, z): two (npoints, ncoils) matrices.

        Examples
        --------
        On the midplane between two equal coils Br vanishes, and
        Bz = (1/r) dpsi/dr:

        >>> from fluxkernels import equilibrium as eq
        >>> m = eq.Machine([eq.Coil("A", 1.0, 0.5, 0.1, 0.1), eq.Coil("B", 1.0, -0.5, 0.1, 0.1)])
        >>> Br, Bz = m.field([0.8], [0.0])
        >>> h = 1e-5
        >>> dpsi = (m.flux([0.8 + h], [0.0]) - m.flux([0.8 - h], [0.0])) / (2 * h)
        >>> bool(abs(Br[0, 0] + Br[0, 1]) < 1e-20), bool(abs(Bz[0, 0] - dpsi[0, 0] / 0.8) < 1e-9)
        (True, True)
        """
        with refusals():
            return self._core.field(np.asarray(r, dtype=np.float64).ravel(),
                                    np.asarray(z, dtype=np.float64).ravel())


def greens_flux(r, z, rc, zc):
    """Flux per ampere at the points (r, z) of one filament at (rc, zc).

    Examples
    --------
    Against r times the vector potential summed around the filament,
    (mu0 rc / 4 pi) * integral of cos(phi) / distance dphi:

    >>> import numpy as np
    >>> from fluxkernels import equilibrium as eq
    >>> r, z, rc, zc = 1.3, 0.4, 1.0, -0.2
    >>> phi = 2 * np.pi * np.arange(400) / 400
    >>> dist = np.sqrt(r ** 2 + rc ** 2 - 2 * r * rc * np.cos(phi) + (z - zc) ** 2)
    >>> direct = r * eq.MU0 * rc / (4 * np.pi) * np.mean(np.cos(phi) / dist) * 2 * np.pi
    >>> bool(abs(float(eq.greens_flux(r, z, rc, zc)) / direct - 1) < 1e-7)
    True
    """
    r, z = np.broadcast_arrays(np.asarray(r, dtype=np.float64), np.asarray(z, dtype=np.float64))
    return _eqcore.filament_flux(r.ravel(), z.ravel(), float(rc), float(zc), 0.0).reshape(r.shape)


def greens_field(r, z, rc, zc):
    """(Br, Bz) per ampere at the points (r, z) of one filament at (rc, zc).

    Examples
    --------
    At the centre of a loop Bz = mu0 / (2 rc):

    >>> from fluxkernels import equilibrium as eq
    >>> Br, Bz = eq.greens_field(1e-9, 0.0, 2.0, 0.0)
    >>> bool(abs(float(Bz) / (eq.MU0 / 4) - 1) < 1e-9), bool(abs(float(Br)) < 1e-15)
    (True, True)
    """
    r, z = np.broadcast_arrays(np.asarray(r, dtype=np.float64), np.asarray(z, dtype=np.float64))
    br, bz = _eqcore.filament_field(r.ravel(), z.ravel(), float(rc), float(zc), 0.0)
    return br.reshape(r.shape), bz.reshape(r.shape)

"""A machine: coils, each a rectangle of filaments with turns and current
limits, and an optional limiter outline."""
from dataclasses import dataclass, field
import math

import numpy as np

from . import greens


@dataclass
class Coil:
    """A coil of `turns` turns filling a rectangle, modelled by n_r-by-n_z
    filaments that share the turns equally. Its current is the current of
    one turn, in A.

    Parameters
    ----------
    name : str
    r, z : float
        Centre of the rectangle (m).
    dr, dz : float
        Its sides (m); 0 for a filament.
    turns : float
    i_min, i_max : float
        Limits of the current (A per turn); infinite for none.
    n_r, n_z : int
        Filaments along each side; 0 for about one per 5 cm.

    Examples
    --------
    >>> from fluxkernels import equilibrium as eq
    >>> r, z, turns = eq.Coil("PF", 1.5, 0.5, 0.2, 0.1, turns=60).filaments()
    >>> r.size, float(turns.sum())
    (8, 60.0)
    """
    name: str
    r: float
    z: float
    dr: float = 0.0
    dz: float = 0.0
    turns: float = 1.0
    i_min: float = -math.inf
    i_max: float = math.inf
    n_r: int = 0
    n_z: int = 0

    def filaments(self):
        """Filament radii, heights and turns: about one per 5 cm of side
        unless n_r, n_z are given."""
        n_r = self.n_r or max(1, math.floor(self.dr / 0.05 + 0.5))
        n_z = self.n_z or max(1, math.floor(self.dz / 0.05 + 0.5))
        fr = self.r + self.dr * ((np.arange(n_r) + 0.5) / n_r - 0.5)
        fz = self.z + self.dz * ((np.arange(n_z) + 0.5) / n_z - 0.5)
        R, Z = np.meshgrid(fr, fz)
        return R.ravel(), Z.ravel(), np.full(R.size, self.turns / R.size)


@dataclass
class Machine:
    """Coils and an optional limiter.

    Parameters
    ----------
    coils : list of Coil
        At least one.
    limiter : (n, 2) array_like, optional
        (r, z) vertices of a closed outline the plasma must stay within,
        n >= 3.

    Raises
    ------
    ValueError
        For no coil or a limiter of the wrong shape.

    Examples
    --------
    The flux of a coil of 100 turns equals that of 100 A in one filament:

    >>> import fluxkernels as fk
    >>> from fluxkernels import equilibrium as eq
    >>> m = eq.Machine([eq.Coil("A", 1.0, 0.5, turns=100), eq.Coil("B", 1.0, -0.5)])
    >>> psi = m.flux(fk, [1.2], [0.0])
    >>> psi.shape, bool(abs(psi[0, 0] - 100 * psi[0, 1]) < 1e-12 * psi[0, 0])
    ((1, 2), True)
    >>> eq.Machine([])
    Traceback (most recent call last):
    ...
    ValueError: Machine: needs at least one coil
    """
    coils: list
    limiter: np.ndarray = None
    _filaments: tuple = field(default=None, init=False, repr=False)
    _grid_flux: tuple = field(default=None, init=False, repr=False)

    def __post_init__(self):
        if not self.coils:
            raise ValueError("Machine: needs at least one coil")
        if self.limiter is not None:
            self.limiter = np.asarray(self.limiter, dtype=np.float64)
            if self.limiter.ndim != 2 or self.limiter.shape[1] != 2 or self.limiter.shape[0] < 3:
                raise ValueError("Machine: the limiter must be an (n, 2) array of (r, z) "
                                 f"vertices, n >= 3; got shape {self.limiter.shape}")

    @property
    def names(self):
        return [c.name for c in self.coils]

    @property
    def limits(self):
        """(i_min, i_max) of every coil, as two arrays."""
        return (np.array([c.i_min for c in self.coils], dtype=np.float64),
                np.array([c.i_max for c in self.coils], dtype=np.float64))

    def _all_filaments(self):
        if self._filaments is None:
            parts = [c.filaments() for c in self.coils]
            owner = np.concatenate([np.full(p[0].size, k) for k, p in enumerate(parts)])
            self._filaments = tuple(np.concatenate([p[i] for p in parts]) for i in range(3)) + (owner,)
        return self._filaments

    def _per_coil(self, values):
        """Filament columns (weighted by turns) summed into coil columns."""
        fr, fz, turns, owner = self._all_filaments()
        out = np.zeros((values.shape[0], len(self.coils)))
        for k in range(len(self.coils)):
            out[:, k] = values[:, owner == k] @ turns[owner == k]
        return out

    def flux(self, fk, r, z):
        """Flux per ampere of each coil at the points (r, z): an (npoints,
        ncoils) matrix, from legendreke."""
        fr, fz = self._all_filaments()[:2]
        r = np.asarray(r, dtype=np.float64).ravel()[:, None]
        z = np.asarray(z, dtype=np.float64).ravel()[:, None]
        return self._per_coil(greens.flux(fk, r, z, fr[None, :], fz[None, :]))

    def field(self, fk, r, z):
        """Poloidal field (Br, Bz) per ampere of each coil at the points
        (r, z): two (npoints, ncoils) matrices.

        Examples
        --------
        On the midplane between two equal coils Br vanishes, and
        Bz = (1/r) dpsi/dr:

        >>> import fluxkernels as fk
        >>> from fluxkernels import equilibrium as eq
        >>> m = eq.Machine([eq.Coil("A", 1.0, 0.5, 0.1, 0.1), eq.Coil("B", 1.0, -0.5, 0.1, 0.1)])
        >>> Br, Bz = m.field(fk, [0.8], [0.0])
        >>> h = 1e-5
        >>> dpsi = (m.flux(fk, [0.8 + h], [0.0]) - m.flux(fk, [0.8 - h], [0.0])) / (2 * h)
        >>> bool(abs(Br[0, 0] + Br[0, 1]) < 1e-20), bool(abs(Bz[0, 0] - dpsi[0, 0] / 0.8) < 1e-9)
        (True, True)
        """
        fr, fz = self._all_filaments()[:2]
        r = np.asarray(r, dtype=np.float64).ravel()[:, None]
        z = np.asarray(z, dtype=np.float64).ravel()[:, None]
        Br, Bz = greens.field(fk, r, z, fr[None, :], fz[None, :])
        return self._per_coil(Br), self._per_coil(Bz)

    def grid_flux(self, fk, grid):
        """Flux per ampere of each coil on the grid nodes (column-major, an
        (nz*nr, ncoils) matrix) and on the boundary nodes in boundary order;
        kept for the last grid asked about."""
        if self._grid_flux is None or self._grid_flux[0] is not grid:
            G = self.flux(fk, grid.R.ravel(order="F"), grid.Z.ravel(order="F"))
            self._grid_flux = (grid, G, G[grid.boundary_index])
        return self._grid_flux[1:]

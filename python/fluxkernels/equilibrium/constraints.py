"""Coil currents for a shape: isoflux pairs, X-point positions and fixed
flux values as rows of a weighted least-squares objective with a Tikhonov
term, the coils' current limits as bounds, solved in the compiled core (a
Cholesky solve when no bound binds, else qpgeneral)."""
from dataclasses import dataclass

import numpy as np

from ._core import _eqcore, refusals


@dataclass
class Constraints:
    """The shape asked of an equilibrium, as rows of a least-squares fit.

    Parameters
    ----------
    isoflux : sequence of (r1, z1, r2, z2)
        Pairs of points on one flux surface.
    xpoints : sequence of (r, z)
        Points where the poloidal field must vanish.
    psivals : sequence of (r, z, psi)
        Points where the flux must take a value (Wb/rad).
    isoflux_weight, xpoint_weight, psival_weight : float
        Weights of the three kinds of rows (the X-point rows are flux
        gradients, Wb/m, taken over one metre), >= 0.
    tikhonov : float
        Weight of the current norm, relative to the mean diagonal of the
        least-squares matrix in currents scaled by their limits, >= 0.

    Every point must lie inside the grid; the solver refuses others.

    Examples
    --------
    >>> from fluxkernels import equilibrium as eq
    >>> shape = eq.Constraints(isoflux=[(1.3, 0.0, 0.7, 0.0)], xpoints=[(0.9, -0.6)])
    >>> shape.points().tolist()
    [[1.3, 0.0], [0.7, 0.0], [0.9, -0.6]]
    """
    isoflux: tuple = ()
    xpoints: tuple = ()
    psivals: tuple = ()
    isoflux_weight: float = 1.0
    xpoint_weight: float = 1.0
    psival_weight: float = 1.0
    tikhonov: float = 1e-4

    def arrays(self):
        """The rows as (k, 4), (k, 2) and (k, 3) arrays."""
        return (np.asarray(self.isoflux, dtype=np.float64).reshape(-1, 4),
                np.asarray(self.xpoints, dtype=np.float64).reshape(-1, 2),
                np.asarray(self.psivals, dtype=np.float64).reshape(-1, 3))

    def settings(self):
        pairs, xs, ps = self.arrays()
        return dict(isoflux=pairs, xpoints=xs, psivals=ps,
                    isoflux_weight=float(self.isoflux_weight),
                    xpoint_weight=float(self.xpoint_weight),
                    psival_weight=float(self.psival_weight), tikhonov=float(self.tikhonov))

    def points(self):
        """Every point the rows name: (r, z) of the isoflux pairs, the
        X-points, then the psivals."""
        pairs, xs, ps = self.arrays()
        return np.vstack([pairs[:, :2], pairs[:, 2:], xs, ps[:, :2]])


class CoilFit:
    """The fixed part of the coil fit for one grid, machine and set of
    constraints; fit() takes the plasma's flux map and returns the coil
    currents.

    Raises
    ------
    fluxkernels.Error
        "eq:input" for constraints that name no point or a point outside the
        grid; "eq:singularFit" when the rows leave the currents undetermined
        (fewer rows than free coils and no Tikhonov term), naming the counts.

    Examples
    --------
    Two coils above and below, asked to make the flux equal at (1, 0.25)
    and (1, -0.25) against a plasma flux of 1e-4 z: the fit cancels the
    plasma's difference with equal and opposite currents, and limits of
    50 A bind (qpgeneral):

    >>> import numpy as np
    >>> from fluxkernels import equilibrium as eq
    >>> g = eq.Grid(0.5, 1.5, -0.5, 0.5, nr=9, nz=9)
    >>> shape = eq.Constraints(isoflux=[(1.0, 0.25, 1.0, -0.25)], tikhonov=1e-6)
    >>> for limit in (1e3, 50):
    ...     machine = eq.Machine([eq.Coil("A", 1.0, 1.0, i_min=-limit, i_max=limit),
    ...                           eq.Coil("B", 1.0, -1.0, i_min=-limit, i_max=limit)])
    ...     fit = eq.CoilFit(g, machine, shape)
    ...     currents, met = fit.fit(1e-4 * g.Z, return_converged=True)
    ...     psi = machine.flux([1.0, 1.0], [0.25, -0.25]) @ currents + [2.5e-5, -2.5e-5]
    ...     print(np.round(currents, 3), bool(abs(psi[0] - psi[1]) < 1e-9), met)
    [-418.97  418.97] True True
    [-50.  50.] False True
    >>> eq.CoilFit(g, machine, eq.Constraints(isoflux=[(1.0, 0.25, 1.0, -0.25)], tikhonov=0))
    Traceback (most recent call last):
    ...
    fluxkernels.Error: coil fit: 1 constraint rows for 2 free coil currents with tikhonov = 0 leave the fit singular; add constraints or a positive tikhonov
    """

    def __init__(self, grid, machine, constraints):
        self.grid, self.machine, self.constraints = grid, machine, constraints
        with refusals():
            self._core = _eqcore.CoilFit(grid._core, machine._core, constraints.settings())

    def fit(self, psi_plasma, return_converged=False):
        """Coil currents (A per turn, in the machine's order) for the plasma
        flux map psi_plasma (nz-by-nr); with return_converged, also whether
        qpgeneral, when it ran, met its stopping rule."""
        with refusals():
            currents, ok = self._core.fit(psi_plasma)
        return (currents, ok) if return_converged else currents

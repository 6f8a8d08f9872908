"""Free-boundary plasma equilibria over the toolbox's kernels.

Grid: the (z, r) grid and its fluxsolve operator; fixed-boundary solves
(second order, or fourth with deferred correction) and the plasma's own
flux by von Hagenow's method. Machine, Coil: coils of filaments with current
limits and a limiter; their Green's functions from legendreke. DomainFinder:
the plasma domain (axis, X-points, boundary level). Profiles: pairbasis
profiles scaled to the plasma current and pressure. Constraints, CoilFit:
coil currents by qpgeneral. FreeBoundary, solve: the Picard iteration;
Equilibrium: its result. EquilibriumError: the plasma was lost or the
iteration did not converge.

Examples
--------
A plasma of 200 kA held by four coils inside a rectangular wall, its shape
asked for by isoflux pairs (each point on the flux surface of (1.33, 0)):

>>> import fluxkernels as fk
>>> from fluxkernels import equilibrium as eq
>>> grid = eq.Grid(fk, 0.3, 1.8, -1.2, 1.2, nr=33, nz=33)
>>> machine = eq.Machine(
...     [eq.Coil("CS", 0.18, 0.0, 0.08, 1.6, turns=100, i_min=-2e4, i_max=2e4),
...      eq.Coil("PFU", 1.1, 1.4, 0.15, 0.15, turns=50, i_min=-2e4, i_max=2e4),
...      eq.Coil("PFL", 1.1, -1.4, 0.15, 0.15, turns=50, i_min=-2e4, i_max=2e4),
...      eq.Coil("PFO", 2.0, 0.0, 0.15, 0.2, turns=50, i_min=-2e4, i_max=2e4)],
...     limiter=[(0.45, -1.0), (1.6, -1.0), (1.6, 1.0), (0.45, 1.0)])
>>> shape = eq.Constraints(isoflux=[(1.33, 0.0, 0.67, 0.0), (1.33, 0.0, 1.0, 0.45),
...                                 (1.33, 0.0, 1.0, -0.45)])
>>> res = eq.solve(fk, grid, machine, shape, eq.Profiles(ip=200e3, p_axis=5e3))
>>> res.change < 1e-8, res.limited, res.xpoints.shape[0]
(True, True, 0)
>>> round(res.axis[0], 2), round(res.profiles.ip / 1e3, 6)
(1.05, 200.0)
"""
from .constraints import CoilFit, Constraints
from .domain import (Domain, DomainFinder, EquilibriumError, boundary_contour, connected,
                     inside_polygon, interpolate)
from .greens import MU0
from .grid import Grid
from .machine import Coil, Machine
from .profiles import Profiles, ProfileState
from .solve import Equilibrium, FreeBoundary, solve

__all__ = ["Coil", "CoilFit", "Constraints", "Domain", "DomainFinder", "Equilibrium",
           "EquilibriumError", "FreeBoundary", "Grid", "MU0", "Machine", "ProfileState",
           "Profiles", "boundary_contour", "connected", "inside_polygon", "interpolate", "solve"]

"""Free-boundary plasma equilibria over the toolbox's kernels.

    import fluxkernels as fk
    from fluxkernels import equilibrium as eq
    grid = eq.Grid(fk, 0.4, 1.8, -1.2, 1.2, nr=65, nz=65)
    machine = eq.Machine([eq.Coil("PF1", 1.5, 0.9, 0.2, 0.2, turns=100, i_min=-5e3, i_max=5e3),
                          ...], limiter=outline)
    shape = eq.Constraints(isoflux=[(r1, z1, r2, z2), ...], xpoints=[(rx, zx)])
    result = eq.solve(fk, grid, machine, shape, eq.Profiles(ip=300e3, beta_p=0.5))

Grid: the (z, r) grid and its fluxsolve operator; fixed-boundary solves
(second order, or fourth with deferred correction) and the plasma's own
flux by von Hagenow's method. Machine, Coil: coils of filaments with current
limits and a limiter; their Green's functions from legendreke. DomainFinder:
the plasma domain (axis, X-points, boundary level). Profiles: pairbasis
profiles scaled to the plasma current and pressure. Constraints, CoilFit:
coil currents by qpgeneral. FreeBoundary, solve: the Picard iteration;
Equilibrium: its result. EquilibriumError: the plasma was lost or the
iteration did not converge.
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

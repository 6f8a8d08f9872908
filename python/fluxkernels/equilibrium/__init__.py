"""Free-boundary plasma equilibria, computed by the toolbox's compiled
equilibrium core (the same C++ that Octave, MATLAB and the C interface
call), over its kernels.

Grid: the (z, r) grid and its fluxsolve operator; fixed-boundary solves
(second order, or fourth with deferred correction) and the plasma's own
flux by von Hagenow's method. Machine, Coil: coils of filaments
(rectangles or polygons, alone, in circuits or at a fixed current) with
current limits, and a limiter. DomainFinder: the plasma domain (axis,
X-points, boundary level). Profiles: pairbasis profiles scaled to the
plasma current and pressure. Constraints, CoilFit: coil currents for a
shape. FreeBoundary, solve: the Picard iteration; Equilibrium: its result,
which says what the shape met; FixedBoundary: the same for a given last
closed surface. physics(), Physics: q, beta, li, shape and
coil forces of a result; write_geqdsk, read_geqdsk: G EQDSK files. EquilibriumError: the plasma was lost or the
iteration did not converge. Refused arguments raise fluxkernels.Error (a
ValueError) with the identifier "eq:input" and a message naming the
culprit.

Units: r, z in m, psi in Wb/rad (the poloidal flux over 2 pi), currents in
A (coil currents per turn), J in A/m^2, pressure in Pa; a positive plasma
current makes the axis a maximum of psi.

Examples
--------
A plasma of 200 kA held by four coils inside a rectangular wall, its shape
asked for by isoflux pairs (each point on the flux surface of (1.33, 0)):

>>> from fluxkernels import equilibrium as eq
>>> grid = eq.Grid(0.3, 1.8, -1.2, 1.2, nr=33, nz=33)
>>> machine = eq.Machine(
...     [eq.Coil("CS", 0.18, 0.0, 0.08, 1.6, turns=100, i_min=-2e4, i_max=2e4),
...      eq.Coil("PFU", 1.1, 1.4, 0.15, 0.15, turns=50, i_min=-2e4, i_max=2e4),
...      eq.Coil("PFL", 1.1, -1.4, 0.15, 0.15, turns=50, i_min=-2e4, i_max=2e4),
...      eq.Coil("PFO", 2.0, 0.0, 0.15, 0.2, turns=50, i_min=-2e4, i_max=2e4)],
...     limiter=[(0.45, -1.0), (1.6, -1.0), (1.6, 1.0), (0.45, 1.0)])
>>> shape = eq.Constraints(isoflux=[(1.33, 0.0, 0.67, 0.0), (1.33, 0.0, 1.0, 0.45),
...                                 (1.33, 0.0, 1.0, -0.45)])
>>> res = eq.solve(grid, machine, shape, eq.Profiles(ip=200e3, p_axis=5e3))
>>> res.converged, res.shape_met, res.limited, res.xpoints.shape[0]
(True, True, True, 0)
>>> round(res.axis[0], 2), round(res.profiles.ip / 1e3, 6)
(1.05, 200.0)
"""
from ._core import MU0
from .constraints import CoilFit, Constraints
from .domain import (Domain, DomainFinder, EquilibriumError, boundary_contour, inside_polygon,
                     interpolate)
from .grid import Grid
from .machine import Coil, Machine, greens_field, greens_flux
from .physics import Geqdsk, Physics, physics, read_geqdsk, write_geqdsk
from .profiles import Profiles, ProfileState
from .solve import Equilibrium, FixedBoundary, FreeBoundary, ShapeWarning, solve

__all__ = ["Coil", "CoilFit", "Constraints", "Domain", "DomainFinder", "Equilibrium",
           "EquilibriumError", "FixedBoundary", "FreeBoundary", "Geqdsk", "Grid", "MU0", "Machine", "Physics",
           "ProfileState", "Profiles", "ShapeWarning", "physics", "read_geqdsk", "write_geqdsk", "boundary_contour", "greens_field", "greens_flux",
           "inside_polygon", "interpolate", "solve"]

"""The free-boundary equilibrium: a Picard iteration over the plasma's own
flux (von Hagenow), the coil fit and the profiles, under-relaxed and
corrected by Anderson mixing, in the compiled core."""
from dataclasses import dataclass, field
import math
import warnings

import numpy as np

from ._core import _eqcore, refusals
from .domain import Domain, EquilibriumError
from .profiles import ProfileState


class ShapeWarning(UserWarning):
    """A solve converged but its shape missed the constraints' tolerance."""


@dataclass
class Equilibrium(Domain):
    """A free-boundary equilibrium: the Domain of its map (axis, xpoints,
    psi_boundary, limited, mask, mask_int8) and more. It pickles (and so
    crosses Dask processes) with its grid and machine.

    Attributes
    ----------
    grid, machine : what it was solved on.
    psi : (nz, nr) array
        The map (Wb/rad), coils plus plasma.
    psi_plasma : (nz, nr) array
        The plasma's part.
    J : (nz-2, nr-2) array
        Current density on the interior nodes (A/m^2).
    currents : array
        Coil currents (A per turn, in the machine's order).
    circuit_currents : array
        The fitted currents, one per circuit (a coil alone is its own).
    boundary : (n, 2) array
        Points (r, z) of the boundary level around the axis.
    profiles : ProfileState
    history : list of dict
        One record per iteration: iteration, change, currents,
        coil_fit_converged, and from the second on the domain's psi_axis,
        psi_boundary, r_axis, z_axis, domain_points and the profiles' ip,
        p_axis, beta_p.
    iterations : int
    change : float
        The last relative change.
    converged : bool
        The change met the tolerance.
    shape_met : bool
        Converged, and every isoflux pair and psival within shape_tolerance
        of the axis-to-boundary flux, every X-point target within
        xpoint_tolerance grid steps of an X-point found, the coil fit within
        its own stopping rule.
    isoflux_residual, psival_residual : arrays
        psi(p1) - psi(p2) per isoflux pair, psi(p) - target per psival (Wb/rad).
    xpoint_field : array
        |Bp| at each X-point target (T).
    xpoint_distance : array
        From each X-point target to the nearest X-point found (m; inf: none).
    coils_at_limit : list of int
        Coils whose current sits at a limit.
    status : str
        What was met, and by how much, in words.
    solved_with : Profiles
        The profiles it was solved with (for physics() and G EQDSK files).
    """
    grid: object = None
    machine: object = None
    psi: np.ndarray = None
    psi_plasma: np.ndarray = None
    J: np.ndarray = None
    currents: np.ndarray = None
    circuit_currents: np.ndarray = None
    boundary: np.ndarray = None
    profiles: object = None
    history: list = field(default_factory=list)
    iterations: int = 0
    change: float = math.inf
    converged: bool = False
    shape_met: bool = False
    isoflux_residual: np.ndarray = None
    psival_residual: np.ndarray = None
    xpoint_field: np.ndarray = None
    xpoint_distance: np.ndarray = None
    coils_at_limit: list = field(default_factory=list)
    status: str = ""
    solved_with: object = None

    def plot(self, ax=None, levels=10):
        """The equilibrium on matplotlib, from the result itself (so that no
        (r, z) can be passed where (z, r) is meant): normalised flux in the
        domain with a colour bar, the boundary, the axis and X-points, the
        limiter, and the coils coloured by the sign of their current (red
        positive, blue negative) with a legend. Returns
        fluxkernels.plotfluxmap's artists."""
        import matplotlib.pyplot as plt
        from matplotlib.patches import Patch

        from ..helpers import plotfluxmap
        g = self.grid
        if ax is None:
            ax = plt.gca()
        h = plotfluxmap(g.z, g.r, self.psi, self.axis[2], self.psi_boundary, mask=self.mask,
                        axis=(self.axis[1], self.axis[0]),
                        saddles=self.xpoints[:, [1, 0]] if self.xpoints.size else None,
                        levels=levels, ax=ax)
        lim = self.machine.limiter
        if lim is not None:
            ax.plot(np.append(lim[:, 0], lim[0, 0]), np.append(lim[:, 1], lim[0, 1]), "k-", lw=1)
        for c, current in zip(self.machine.coils, self.currents):
            colour = "tab:red" if current > 0 else "tab:blue"
            if c.polygon is not None:
                ax.add_patch(plt.Polygon(np.asarray(c.polygon), color=colour, alpha=0.7))
            else:
                ax.add_patch(plt.Rectangle((c.r - c.dr / 2, c.z - c.dz / 2), max(c.dr, 0.02),
                                           max(c.dz, 0.02), color=colour, alpha=0.7))
        handles, labels = [], []
        old = h.get("legend")
        if old is not None:
            handles = list(getattr(old, "legend_handles", None) or old.legendHandles)
            labels = [t.get_text() for t in old.get_texts()]
        for colour, sign in (("tab:red", ">"), ("tab:blue", "<")):
            handles.append(Patch(color=colour, alpha=0.7))
            labels.append(f"coil current {sign} 0")
        h["legend"] = ax.legend(handles, labels, fontsize=8, loc="lower right")
        # Widen the view to the coils.
        fr, fz, *_ = self.machine._core.filaments
        ax.set_xlim(min(g.r[0], fr.min() - 0.1), max(g.r[-1], fr.max() + 0.1))
        ax.set_ylim(min(g.z[0], fz.min() - 0.1), max(g.z[-1], fz.max() + 0.1))
        return h

    def physics(self, fvac=None, psi_n=None, coil_forces=True):
        """q, beta, li, shape, forces...: see fluxkernels.equilibrium.physics."""
        from .physics import physics
        return physics(self, fvac=fvac, psi_n=psi_n, coil_forces=coil_forces)


class FreeBoundary:
    """A free-boundary solver for one grid, machine and set of shape
    constraints: the coils' Green's functions on the grid, the boundary
    Green's matrix, the coil fit's fixed part and the limiter's nodes are
    made once here, so that many equilibria share them. The solver holds no
    state of a solve: threads may solve with one solver at once.

    solve() iterates, from a current density (a parabolic one inside the
    limiter, or a previous result's):
      1. psi_p = the plasma's own flux of J (two fluxsolve calls, the edge
         differences and the boundary Green's matrix);
      2. coil currents fitted to the shape constraints with psi_p;
      3. psi_new = psi_p + the coils' flux;
      4. change = max|psi_new - psi| / |psi_axis - psi_boundary|; stop when it
         is below tol;
      5. psi = psi + relax * (psi_new - psi), corrected by Anderson mixing
         over the last few iterations; the domain of psi (the plasma is lost
         when there is no axis inside the limiter, the domain touches the
         grid box or has fewer than min_domain_points nodes); J from the
         profiles over that domain.
    The result is psi_new of the last step, with its own domain.

    Parameters
    ----------
    grid : Grid
    machine : Machine
    constraints : Constraints

    Raises
    ------
    fluxkernels.Error
        "eq:input" naming the culprit: a target outside the grid, a coil
        inside the limiter, a limiter enclosing no node of the grid;
        "eq:singularFit" for a fit that leaves the currents undetermined.

    Examples
    --------
    One solver, two plasma currents: the map and the coil currents scale
    with the current when the profiles' shapes stay and nothing limits
    the coils.

    >>> import numpy as np
    >>> from fluxkernels import equilibrium as eq
    >>> table = [("CS", 0.18, 0.0, 0.08, 1.6, 100), ("PFO", 2.0, 0.0, 0.15, 0.2, 50),
    ...          ("PFU", 1.1, 1.4, 0.15, 0.15, 50), ("PFL", 1.1, -1.4, 0.15, 0.15, 50)]
    >>> coils = [eq.Coil(*row, i_min=-2e4, i_max=2e4) for row in table]
    >>> wall = np.array([(0.45, -1.0), (1.6, -1.0), (1.6, 1.0), (0.45, 1.0)])
    >>> ring = [(1.0 + 0.33 * np.cos(t), 0.45 * np.sin(t)) for t in (np.pi / 2, np.pi, -np.pi / 2)]
    >>> shape = eq.Constraints(isoflux=[(1.33, 0.0, r, z) for r, z in ring])
    >>> grid = eq.Grid(0.3, 1.8, -1.2, 1.2, nr=33, nz=33)
    >>> solver = eq.FreeBoundary(grid, eq.Machine(coils, limiter=wall), shape)
    >>> a = solver.solve(eq.Profiles(ip=100e3))
    >>> b = solver.solve(eq.Profiles(ip=200e3), warm=a)
    >>> bool(np.allclose(b.psi, 2 * a.psi, rtol=0, atol=1e-6 * abs(b.psi).max()))
    True
    >>> bool(np.allclose(b.currents, 2 * a.currents, rtol=1e-6)), bool((a.mask == b.mask).all())
    (True, True)
    >>> a.shape_met, b.iterations < a.iterations
    (True, True)
    """

    def __init__(self, grid, machine, constraints):
        self.grid, self.machine, self.constraints = grid, machine, constraints
        with refusals():
            self._core = _eqcore.Solver(grid._core, machine._core, constraints.settings(),
                                        machine.grid_flux(grid))

    def initial_current(self, ip, shape=None):
        """A parabolic current of total ip in an ellipse (r0, z0, a, kappa),
        by default the one the isoflux points span, kept inside the limiter."""
        with refusals():
            return self._core.initial_current(float(ip), shape)

    def solve(self, profiles, tol=1e-8, relax=0.8, max_iterations=200, order=2,
              initial_shape=None, on_iteration=None, anderson=2, warm=None,
              shape_tolerance=0.1, xpoint_tolerance=2.0, min_domain_points=9):
        """The equilibrium of the given profiles.

        Parameters
        ----------
        profiles : Profiles
            A negative plasma current makes the axis a minimum of the map.
        tol : float
            The stopping rule's bound on the relative change, in (0, 1).
        relax : float
            The under-relaxation factor, in (0, 1].
        max_iterations : int
            1 to 100000; after these, an EquilibriumError (its .result the
            last state).
        order : {2, 4}
            4 for the deferred correction in every solve.
        initial_shape : (r0, z0, a, kappa), optional
            The ellipse of the first current; by default the one the
            isoflux points span.
        on_iteration : callable, optional
            Called with each iteration's record (a dict).
        anderson : int
            How many past iterations Anderson mixing uses, 0 to 8 (0: plain
            under-relaxation). A mixed step that loses the plasma is
            replaced by the plain one.
        warm : Equilibrium, optional
            Start from this result's current density (a previous solve on
            the same grid) instead of the parabolic guess.
        shape_tolerance : float
            Isoflux and psival residuals allowed, relative to the flux
            between axis and boundary.
        xpoint_tolerance : float
            Distance allowed from an X-point target to an X-point, in grid
            steps (the larger of dr and dz).
        min_domain_points : int
            A domain of fewer nodes is a lost plasma.

        Returns
        -------
        Equilibrium
            With shape_met and the residuals; a ShapeWarning says so when
            the solve converged but missed its shape.

        Raises
        ------
        EquilibriumError
            When the plasma is lost or the iteration does not converge.
        fluxkernels.Error
            ("eq:input") for options or profiles out of range.
        """
        options = dict(tol=tol, relax=relax, max_iterations=max_iterations, order=order,
                       anderson=anderson, shape_tolerance=shape_tolerance,
                       xpoint_tolerance=xpoint_tolerance, min_domain_points=min_domain_points,
                       initial_shape=None if initial_shape is None
                       else [float(v) for v in initial_shape])
        for name in ("max_iterations", "order", "anderson", "min_domain_points"):
            v = options[name]
            if isinstance(v, bool) or not float(v).is_integer():
                with refusals():
                    raise _eqcore.CoreError("eq:input", f"solve: {name} must be a whole number, got {v!r}")
            options[name] = int(v)
        with refusals():
            r = self._core.solve(profiles.settings(), options, on_iteration,
                                 None if warm is None else warm.J)
        result = self._result(r)
        if result is not None:
            result.solved_with = profiles
        if r["error_identifier"]:
            raise EquilibriumError(r["error_message"], result, r["error_identifier"])
        if not result.shape_met:
            warnings.warn(result.status, ShapeWarning, stacklevel=2)
        return result

    def _result(self, r):
        if r["psi"] is None:
            return None
        return Equilibrium(
            grid=self.grid, machine=self.machine, psi=r["psi"], psi_plasma=r["psi_plasma"],
            J=r["J"], currents=r["currents"], circuit_currents=r["circuit_currents"],
            axis=r["axis"], xpoints=r["xpoints"], psi_boundary=r["psi_boundary"],
            limited=r["limited"], mask=r["mask"], touches_box=r["touches_box"],
            boundary=r["boundary"], profiles=ProfileState(**r["profiles"]),
            history=r["history"], iterations=r["iterations"], change=r["change"],
            converged=r["converged"], shape_met=r["shape_met"],
            isoflux_residual=r["isoflux_residual"], psival_residual=r["psival_residual"],
            xpoint_field=r["xpoint_field"], xpoint_distance=r["xpoint_distance"],
            coils_at_limit=list(r["coils_at_limit"]), status=r["status"])


class FixedBoundary(FreeBoundary):
    """A fixed-boundary solve for a given last closed surface, on the same
    core, profiles and outputs as the free-boundary one: the surface becomes
    the limiter and a set of isoflux pairs, held by free currents on a ring
    of filaments just outside the grid's box (their field inside the box is
    a vacuum solution of the operator). The result's isoflux residuals say
    how closely the surface was held. The boundary level is the limiter's,
    and every point of this limiter lies on the surface to the fit's
    residual, so the iteration settles to about 1e-7 rather than to the
    free-boundary default: solve() takes tol = 1e-6 unless told otherwise.

    Parameters
    ----------
    grid : Grid
    boundary : (n, 2) array_like
        (r, z) vertices of the last closed surface, inside the grid, not
        crossing itself.

    Examples
    --------
    >>> import numpy as np
    >>> from fluxkernels import equilibrium as eq
    >>> t = np.linspace(0, 2 * np.pi, 48, endpoint=False)
    >>> lcfs = np.column_stack([1.0 + 0.3 * np.cos(t + 0.3 * np.sin(t)), 0.5 * np.sin(t)])
    >>> grid = eq.Grid(0.4, 1.6, -0.8, 0.8, nr=65, nz=65)
    >>> res = eq.FixedBoundary(grid, lcfs).solve(eq.Profiles(ip=200e3, beta_p=0.3))
    >>> res.converged, res.limited, round(res.boundary[:, 0].min(), 2), round(res.boundary[:, 0].max(), 2)
    (True, True, 0.7, 1.3)
    >>> bool(np.abs(res.isoflux_residual).max() < 1e-3 * abs(res.axis[2] - res.psi_boundary))
    True
    """

    def __init__(self, grid, boundary):
        from .constraints import Constraints
        from .machine import Coil, Machine
        b = np.asarray(boundary, dtype=np.float64)
        if b.ndim != 2 or b.shape[1] != 2:
            with refusals():
                raise _eqcore.CoreError("eq:input", "fixed boundary: the surface must be an (n, 2) "
                                        f"array of (r, z) vertices, got shape {b.shape}")
        with refusals():
            coils, lr, lz, isoflux, tikhonov = _eqcore.fixed_boundary_problem(
                grid._core, np.ascontiguousarray(b[:, 0]), np.ascontiguousarray(b[:, 1]))
        machine = Machine([Coil(**c) for c in coils], limiter=np.column_stack([lr, lz]))
        super().__init__(grid, machine, Constraints(isoflux=isoflux, tikhonov=tikhonov))

    def solve(self, profiles, tol=1e-6, **options):
        """FreeBoundary.solve, with tol 1e-6 by default."""
        return super().solve(profiles, tol=tol, **options)


def solve(grid, machine, constraints, profiles, **options):
    """A free-boundary equilibrium in one call: FreeBoundary(grid, machine,
    constraints).solve(profiles, **options); see FreeBoundary.solve for the
    options and the package's docstring for an example."""
    return FreeBoundary(grid, machine, constraints).solve(profiles, **options)

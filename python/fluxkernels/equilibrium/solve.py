"""The free-boundary equilibrium: a Picard iteration over the plasma's own
flux (von Hagenow), the coil fit and the profiles, with under-relaxation."""
from dataclasses import dataclass, field
import math

import numpy as np

from .constraints import CoilFit
from .domain import Domain, DomainFinder, EquilibriumError, boundary_contour


@dataclass
class Equilibrium(Domain):
    """A converged free-boundary equilibrium: the Domain of its map (axis,
    xpoints, psi_boundary, limited, mask, mask_int8) and more.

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
    """
    grid: object = None
    machine: object = None
    psi: np.ndarray = None
    psi_plasma: np.ndarray = None
    J: np.ndarray = None
    currents: np.ndarray = None
    boundary: np.ndarray = None
    profiles: object = None
    history: list = field(default_factory=list)
    iterations: int = 0
    change: float = math.inf


class FreeBoundary:
    """A free-boundary solver for one grid, machine and set of shape
    constraints: the coils' Green's functions on the grid, the boundary
    Green's matrix, the coil fit's fixed part and the limiter's nodes are
    made once here, so that many equilibria share them.

    solve() iterates, from a guessed current:
      1. psi_p = the plasma's own flux of J (two fluxsolve calls, edgegrad
         and the boundary Green's matrix);
      2. coil currents I fitted to the shape constraints with psi_p;
      3. psi_new = psi_p + sum_k I_k G_k (the coils' Green's functions);
      4. change = max|psi_new - psi| / |psi_axis - psi_boundary|; stop when it
         is below tol;
      5. psi = psi + relax * (psi_new - psi), corrected by Anderson mixing
         over the last few iterations (see _mixed); the domain of psi
         (raises when the plasma is lost: no axis, or the domain touches
         the grid box); J from the profiles over that domain.
    The result is psi_new of the last step, with its own domain.

    Parameters
    ----------
    fk : module
        The fluxkernels package.
    grid : Grid
    machine : Machine
    constraints : Constraints

    Examples
    --------
    One solver, two plasma currents: the map and the coil currents scale
    with the current when the profiles' shapes stay and nothing limits
    the coils.

    >>> import fluxkernels as fk
    >>> import numpy as np
    >>> from fluxkernels import equilibrium as eq
    >>> table = [("CS", 0.18, 0.0, 0.08, 1.6, 100), ("PFO", 2.0, 0.0, 0.15, 0.2, 50),
    ...          ("PFU", 1.1, 1.4, 0.15, 0.15, 50), ("PFL", 1.1, -1.4, 0.15, 0.15, 50)]
    >>> coils = [eq.Coil(*row, i_min=-2e4, i_max=2e4) for row in table]
    >>> wall = np.array([(0.45, -1.0), (1.6, -1.0), (1.6, 1.0), (0.45, 1.0)])
    >>> ring = [(1.0 + 0.33 * np.cos(t), 0.45 * np.sin(t)) for t in (np.pi / 2, np.pi, -np.pi / 2)]
    >>> shape = eq.Constraints(isoflux=[(1.33, 0.0, r, z) for r, z in ring])
    >>> grid = eq.Grid(fk, 0.3, 1.8, -1.2, 1.2, nr=33, nz=33)
    >>> machine = eq.Machine(coils, limiter=wall)
    >>> solver = eq.FreeBoundary(fk, grid, machine, shape)
    >>> a = solver.solve(eq.Profiles(ip=100e3))
    >>> b = solver.solve(eq.Profiles(ip=200e3))
    >>> bool(np.allclose(b.psi, 2 * a.psi, rtol=0, atol=1e-6 * abs(b.psi).max()))
    True
    >>> bool(np.allclose(b.currents, 2 * a.currents, rtol=1e-6)), bool((a.mask == b.mask).all())
    (True, True)
    """

    def __init__(self, fk, grid, machine, constraints):
        self.fk, self.grid, self.machine, self.constraints = fk, grid, machine, constraints
        self.coil_grid, self.coil_boundary = machine.grid_flux(fk, grid)
        self.fit = CoilFit(fk, grid, machine, constraints)
        self.domains = DomainFinder(fk, grid, machine.limiter, 1)
        grid.boundary_greens   # made now, not inside the first solve

    def initial_current(self, ip, shape=None):
        """A parabolic current of total ip in an ellipse (r0, z0, a, kappa),
        by default the one the isoflux points span."""
        g = self.grid
        if shape is None:
            pts = self.constraints.points()
            lo, hi = pts.min(axis=0), pts.max(axis=0)
            r0, z0 = (lo + hi) / 2
            a = 0.6 * max((hi[0] - lo[0]) / 2, 2 * g.dr)
            kappa = max((hi[1] - lo[1]) / 2, 2 * g.dz) * 0.6 / a
        else:
            r0, z0, a, kappa = shape
        rho2 = ((g.R[1:-1, 1:-1] - r0) / a) ** 2 + ((g.Z[1:-1, 1:-1] - z0) / (a * kappa)) ** 2
        J = np.maximum(1 - rho2, 0)
        return J * (ip / (J.sum() * g.dr * g.dz))

    def step(self, J, order=2):
        """One free-boundary step: the map of J with fitted coil currents.
        Returns (psi, psi_plasma, currents)."""
        psi_p, _ = self.grid.plasma_flux(J, order)
        currents = self.fit.fit(psi_p)
        psi = psi_p + (self.coil_grid @ currents).reshape(psi_p.shape, order="F")
        return psi, psi_p, currents

    def solve(self, profiles, tol=1e-8, relax=0.8, max_iterations=200, order=2,
              initial_shape=None, on_iteration=None, anderson=2):
        """The equilibrium of the given profiles.

        Parameters
        ----------
        profiles : Profiles
            A negative plasma current makes the axis a minimum of the map.
        tol : float
            The stopping rule's bound on the relative change, above 0.
        relax : float
            The under-relaxation factor, in (0, 1].
        max_iterations : int
            After these, an EquilibriumError (its .result the last state).
        order : {2, 4}
            4 for the deferred correction in every solve.
        initial_shape : (r0, z0, a, kappa), optional
            The ellipse of the first current; by default the one the
            isoflux points span.
        on_iteration : callable, optional
            Called with each iteration's record (a dict).
        anderson : int
            How many past iterations Anderson mixing uses (0: plain
            under-relaxation); 2 takes the example from 26 to 15 iterations.
            A mixed step that loses the plasma is replaced by the plain one.

        Returns
        -------
        Equilibrium

        Raises
        ------
        EquilibriumError
            When the plasma is lost (no axis, or the domain touches the grid
            box) or the iteration does not converge.
        ValueError
            For relax outside (0, 1], tol not above 0 or no iterations.
        """
        if not (0 < relax <= 1 and tol > 0 and max_iterations >= 1 and anderson >= 0):
            raise ValueError("solve: needs 0 < relax <= 1, tol > 0, max_iterations >= 1 and "
                             f"anderson >= 0; got {relax}, {tol}, {max_iterations}, {anderson}")
        fk, g = self.fk, self.grid
        # A positive current makes the axis a maximum of the map, a negative
        # one a minimum.
        sense = 1 if profiles.ip > 0 else -1
        if self.domains.sense != sense:
            self.domains = DomainFinder(fk, g, self.machine.limiter, sense)
        J = self.initial_current(profiles.ip, initial_shape)
        psi, history, change = None, [], math.inf
        state = domain = None
        past = []
        for it in range(1, max_iterations + 1):
            psi_new, psi_p, currents = self.step(J, order)
            if domain is not None:
                change = float(np.abs(psi_new - psi).max()
                               / abs(domain.axis[2] - domain.psi_boundary))
            record = dict(iteration=it, change=change, currents=currents.copy(),
                          coil_fit_converged=self.fit.converged)
            if domain is not None:
                record.update(psi_axis=domain.axis[2], psi_boundary=domain.psi_boundary,
                              r_axis=domain.axis[0], z_axis=domain.axis[1],
                              domain_points=int(np.count_nonzero(domain.mask)),
                              ip=state.ip, p_axis=state.p_axis, beta_p=state.beta_p)
            history.append(record)
            if on_iteration:
                on_iteration(record)
            if change < tol:
                break
            if psi is None:
                psi = psi_new
                domain = self._domain(psi, history)
            else:
                f = psi_new - psi
                try:
                    step = _mixed(psi, f, past, relax)
                    domain = self._domain(step, history)
                except EquilibriumError:
                    if not past:
                        raise
                    # The mixed step lost the plasma: take the plain one and
                    # start the mixing afresh.
                    past = []
                    step = psi + relax * f
                    domain = self._domain(step, history)
                past = (past + [(psi, f)])[-anderson:] if anderson else []
                psi = step
            J, state = profiles.current(fk, g, psi, domain)
        else:
            raise EquilibriumError(f"no convergence in {max_iterations} iterations: last "
                                   f"relative change {change:.3e} (tolerance {tol:g})",
                                   self._result(psi_new, psi_p, J, currents, profiles,
                                                history, change))
        return self._result(psi_new, psi_p, J, currents, profiles, history, change)

    def _domain(self, psi, history):
        domain = self.domains.find(psi)
        if domain.touches_box:
            raise EquilibriumError("the plasma domain touches the grid box (after "
                                   f"{len(history)} iterations): the plasma is lost or the "
                                   "grid is too small")
        return domain

    def _result(self, psi, psi_p, J, currents, profiles, history, change):
        domain = self.domains.find(psi)
        _, state = profiles.current(self.fk, self.grid, psi, domain)
        return Equilibrium(grid=self.grid, machine=self.machine, psi=psi, psi_plasma=psi_p,
                           J=J, currents=currents, axis=domain.axis, xpoints=domain.xpoints,
                           psi_boundary=domain.psi_boundary, limited=domain.limited,
                           mask=domain.mask, mask_int8=domain.mask_int8,
                           boundary=boundary_contour(self.fk, self.grid, psi, domain),
                           profiles=state, history=history, iterations=len(history),
                           change=change)


def _mixed(x, f, past, relax):
    """The next iterate after x, whose residual (G(x) - x) is f, by Anderson
    mixing over the past (x, f) pairs: with dX, dF the differences of x and
    of f from the past ones (the newest first), gamma minimises
    |f - dF gamma| and the step is x + relax f - (dX + relax dF) gamma.
    dF = Q R by modified Gram-Schmidt, the same column operations turning
    dX + relax dF into W = (dX + relax dF) R^-1, so that the correction is
    W Q' f; a difference nearly dependent on the newer ones is left out."""
    step = x + relax * f
    Q, W = [], []
    for xo, fo in reversed(past):
        v = f - fo
        w = (x - xo) + relax * v
        size = math.sqrt(float(np.sum(v * v)))
        for q, u in zip(Q, W):
            r = float(np.sum(q * v))
            v = v - r * q
            w = w - r * u
        norm = math.sqrt(float(np.sum(v * v)))
        if norm > 1e-8 * size:
            Q.append(v / norm)
            W.append(w / norm)
    for q, u in zip(Q, W):
        step = step - float(np.sum(q * f)) * u
    return step


def solve(fk, grid, machine, constraints, profiles, **options):
    """A free-boundary equilibrium in one call: FreeBoundary(fk, grid,
    machine, constraints).solve(profiles, **options); see FreeBoundary.solve
    for the options and the package's docstring for an example."""
    return FreeBoundary(fk, grid, machine, constraints).solve(profiles, **options)

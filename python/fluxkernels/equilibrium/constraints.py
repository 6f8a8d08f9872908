"""Coil currents for a shape: isoflux pairs, X-point positions and a
Tikhonov term in a least-squares objective, the coils' current limits as
bounds: the unconstrained minimiser when it meets the limits, else
qpgeneral's solution."""
from dataclasses import dataclass

import numpy as np

from ..helpers import packsym


@dataclass
class Constraints:
    """The shape asked of an equilibrium, as rows of a least-squares fit.

    Parameters
    ----------
    isoflux : sequence of (r1, z1, r2, z2)
        Pairs of points on one flux surface.
    xpoints : sequence of (r, z)
        Points where the poloidal field must vanish.
    isoflux_weight, xpoint_weight : float
        Weights of the two kinds of rows (the X-point rows are flux
        gradients, Wb/m, taken over one metre).
    tikhonov : float
        Weight of the current norm, relative to the mean diagonal of the
        least-squares matrix in currents scaled by their limits.

    Examples
    --------
    >>> from fluxkernels import equilibrium as eq
    >>> shape = eq.Constraints(isoflux=[(1.3, 0.0, 0.7, 0.0)], xpoints=[(0.9, -0.6)])
    >>> shape.points().tolist()
    [[1.3, 0.0], [0.7, 0.0], [0.9, -0.6]]
    """
    isoflux: tuple = ()
    xpoints: tuple = ()
    isoflux_weight: float = 1.0
    xpoint_weight: float = 1.0
    tikhonov: float = 1e-4

    def points(self):
        """Every point the rows name: (r, z) of the isoflux pairs, then of
        the X-points."""
        pairs = np.asarray(self.isoflux, dtype=np.float64).reshape(-1, 4)
        xs = np.asarray(self.xpoints, dtype=np.float64).reshape(-1, 2)
        return np.vstack([pairs[:, :2], pairs[:, 2:], xs])


def _lagrange4(t):
    """Cubic Lagrange weights at the nodes -1, 0, 1, 2 and their
    derivatives, at the offset t in steps from node 0."""
    w = np.column_stack([-t * (t - 1) * (t - 2) / 6, (t + 1) * (t - 1) * (t - 2) / 2,
                         -(t + 1) * t * (t - 2) / 2, (t + 1) * t * (t - 1) / 6])
    d = np.column_stack([-(3 * t ** 2 - 6 * t + 2) / 6, (3 * t ** 2 - 4 * t - 1) / 2,
                         -(3 * t ** 2 - 2 * t - 2) / 2, (3 * t ** 2 - 1) / 6])
    return w, d


def stencils(grid, r, z):
    """Bicubic interpolation of a map at the points (r, z): the linear
    positions of each point's 4-by-4 nodes and the weights of the value and
    of d/dr and d/dz."""
    fr = (np.asarray(r) - grid.r[0]) / grid.dr
    fz = (np.asarray(z) - grid.z[0]) / grid.dz
    j = np.clip(np.floor(fr).astype(int), 1, grid.nr - 3)
    i = np.clip(np.floor(fz).astype(int), 1, grid.nz - 3)
    wr, dr = _lagrange4(fr - j)
    wz, dz = _lagrange4(fz - i)
    k = np.arange(-1, 3)
    index = ((i[:, None, None] + k[None, :, None])
             + grid.nz * (j[:, None, None] + k[None, None, :])).reshape(-1, 16)
    outer = lambda a, b: (a[:, :, None] * b[:, None, :]).reshape(-1, 16)
    return index, outer(wz, wr), outer(wz, dr) / grid.dr, outer(dz, wr) / grid.dz


class CoilFit:
    """The fixed part of the coil fit for one grid, machine and set of
    constraints (the coils' rows, the Hessian, the bounds); fit() takes the
    plasma's flux map and returns the coil currents.

    Raises
    ------
    ValueError
        When the constraints name no point.

    Examples
    --------
    Two coils above and below, asked to make the flux equal at (1, 0.25)
    and (1, -0.25) against a plasma flux of 1e-4 z: the fit cancels the
    plasma's difference with equal and opposite currents, and limits of
    50 A bind (qpgeneral):

    >>> import fluxkernels as fk
    >>> import numpy as np
    >>> from fluxkernels import equilibrium as eq
    >>> g = eq.Grid(fk, 0.5, 1.5, -0.5, 0.5, nr=9, nz=9)
    >>> shape = eq.Constraints(isoflux=[(1.0, 0.25, 1.0, -0.25)], tikhonov=1e-6)
    >>> for limit in (1e3, 50):
    ...     machine = eq.Machine([eq.Coil("A", 1.0, 1.0, i_min=-limit, i_max=limit),
    ...                           eq.Coil("B", 1.0, -1.0, i_min=-limit, i_max=limit)])
    ...     fit = eq.CoilFit(fk, g, machine, shape)
    ...     currents = fit.fit(1e-4 * g.Z)
    ...     psi = machine.flux(fk, [1.0, 1.0], [0.25, -0.25]) @ currents + [2.5e-5, -2.5e-5]
    ...     print(np.round(currents, 3), bool(abs(psi[0] - psi[1]) < 1e-9), fit.converged)
    [-418.97  418.97] True True
    [-50.  50.] False True
    """

    def __init__(self, fk, grid, machine, constraints):
        self.fk = fk
        c = constraints
        pairs = np.asarray(c.isoflux, dtype=np.float64).reshape(-1, 4)
        xs = np.asarray(c.xpoints, dtype=np.float64).reshape(-1, 2)
        self.n_pairs, self.n_x = pairs.shape[0], xs.shape[0]
        pts = c.points()
        if not pts.size:
            raise ValueError("Constraints: need isoflux pairs or X-points")
        self.index, self.w, self.w_r, self.w_z = stencils(grid, pts[:, 0], pts[:, 1])
        G = machine.flux(fk, pts[:, 0], pts[:, 1])
        n = self.n_pairs
        rows = [np.sqrt(c.isoflux_weight) * (G[:n] - G[n:2 * n])]
        if self.n_x:
            rx = xs[:, 0][:, None]
            Br, Bz = machine.field(fk, xs[:, 0], xs[:, 1])
            # dpsi/dr = r Bz, dpsi/dz = -r Br.
            rows += [np.sqrt(c.xpoint_weight) * rx * Bz, -np.sqrt(c.xpoint_weight) * rx * Br]
        A = np.vstack(rows)
        self.weights = (np.sqrt(c.isoflux_weight), np.sqrt(c.xpoint_weight))

        lo, hi = machine.limits
        scale = np.maximum(np.where(np.isfinite(lo), np.abs(lo), 0),
                           np.where(np.isfinite(hi), np.abs(hi), 0))
        scale[scale == 0] = 1e5
        self.scale = scale
        As = A * scale
        H = As.T @ As
        H += c.tikhonov * np.trace(H) / H.shape[0] * np.eye(H.shape[0])
        self.norm = H.diagonal().max()
        self.As = As / self.norm
        self.H = H / self.norm
        self.H_packed = packsym(self.H)
        self.H_inverse = np.linalg.inv(self.H)
        # Bounds as rows of A x >= b in scaled currents.
        nc = H.shape[0]
        eye = np.eye(nc)
        lo_s, hi_s = lo / scale, hi / scale
        fl, fh = np.isfinite(lo_s), np.isfinite(hi_s)
        self.bound_A = np.asfortranarray(np.vstack([eye[fl], -eye[fh]]))
        self.bound_b = np.concatenate([lo_s[fl], -hi_s[fh]])
        self.lo_s, self.hi_s = lo_s, hi_s
        self.converged = True

    def targets(self, psi_plasma):
        """The right side: minus the plasma's part of every row."""
        f = psi_plasma.ravel(order="F")[self.index]
        n = self.n_pairs
        v = (f * self.w).sum(axis=1)
        parts = [self.weights[0] * (v[:n] - v[n:2 * n])]
        if self.n_x:
            fx = f[2 * n:]
            parts += [self.weights[1] * (fx * self.w_r[2 * n:]).sum(axis=1),
                      self.weights[1] * (fx * self.w_z[2 * n:]).sum(axis=1)]
        return -np.concatenate(parts)

    def fit(self, psi_plasma):
        """Coil currents (A per turn) for the plasma flux map psi_plasma
        (nz-by-nr); `converged` tells whether qpgeneral, when it ran,
        reported convergence."""
        c = -(self.As.T @ self.targets(psi_plasma))
        x = self.H_inverse @ -c
        # A convex QP whose unconstrained minimiser meets every bound has that
        # minimiser as its solution; qpgeneral is needed only when a bound binds.
        if (x > self.lo_s).all() and (x < self.hi_s).all():
            self.converged = True
            return x * self.scale
        # Start inside the bounds, near the unconstrained solution.
        margin = 0.02 * np.minimum(1.0, np.where(np.isfinite(self.hi_s - self.lo_s),
                                                 self.hi_s - self.lo_s, 1.0))
        x0 = np.minimum(np.maximum(x, self.lo_s + margin), self.hi_s - margin)
        s0 = self.bound_A @ x0 - self.bound_b
        z0 = np.full(s0.size, 1e-3)
        ok = False
        # The stopping test looks at the residuals only: go on from the last
        # iterate until the complementarity gap is small too.
        for _ in range(4):
            x0, s0, z0, ok = self.fk.qpgeneral(self.H_packed, c, self.bound_A, self.bound_b,
                                               x0, s0, z0, 1e-13, 60, nargout=4)
            x0, s0, z0 = x0.ravel(), s0.ravel(), z0.ravel()
            ok = bool(np.asarray(ok).item())
            if ok and s0 @ z0 < 1e-14:
                break
        self.converged = ok
        return x0 * self.scale

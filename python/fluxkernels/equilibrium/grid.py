"""The (z, r) grid of an equilibrium: coordinates, the factored flux
operator for fluxsolve, the boundary nodes, and the solves built on them
(fixed boundary, with an optional fourth-order correction, and the plasma's
own flux with a free boundary by von Hagenow's method)."""
import math

import numpy as np

from . import _glue, greens
from .greens import MU0


def _fd_weights(offsets, order):
    """Weights of a finite difference for the derivative of the given order
    from the values at the given offsets (in steps), exact for polynomials
    of degree len(offsets) - 1."""
    offsets = np.asarray(offsets, dtype=np.float64)
    n = offsets.size
    V = np.array([offsets ** k / math.factorial(k) for k in range(n)])
    rhs = np.zeros(n)
    rhs[order] = 1.0
    return np.linalg.solve(V, rhs)


class Grid:
    """A uniform grid of nz rows along z and nr columns along r (nz - 1 a
    power of two, at least 4; nr at least 5) with the operator

        d2psi/dz2 + d2psi/dr2 - (1/r) dpsi/dr = -mu0 r J

    in five-point form, factored once for fluxsolve. Maps are nz-by-nr,
    J the current density on the interior nodes, (nz-2)-by-(nr-2), in A/m^2,
    psi in Wb/rad.
    """

    def __init__(self, fk, r_min, r_max, z_min, z_max, nr=65, nz=65):
        N = nz - 1
        if nz < 5 or N & (N - 1) or nr < 5 or not 0 < r_min < r_max or not z_min < z_max:
            raise ValueError("Grid: needs nz - 1 a power of two (nz >= 5), nr >= 5, "
                             f"0 < r_min < r_max and z_min < z_max; got nz={nz}, nr={nr}, "
                             f"r in [{r_min}, {r_max}], z in [{z_min}, {z_max}]")
        self.fk = fk
        self.nz, self.nr = nz, nr
        self.r = _glue.linspace(float(r_min), float(r_max), nr)
        self.z = _glue.linspace(float(z_min), float(z_max), nz)
        self.dr = self.r[1] - self.r[0]
        self.dz = self.z[1] - self.z[0]
        self.R, self.Z = np.meshgrid(self.r, self.z)
        ri = self.r[1:-1]

        # Multiplied by -dz^2: M x_i - x_{i-1} - x_{i+1} = dz^2 mu0 r J.
        alpha = (self.dz / self.dr) ** 2
        inner = -alpha * (1 + self.dr / (2 * ri))       # coefficient of column j-1
        outer = -alpha * (1 - self.dr / (2 * ri))       # coefficient of column j+1
        diag = np.full(nr - 2, 2 + 2 * alpha)
        self.CQ, self.CR, self.CS = _glue.factor_sets(inner, diag, outer, nz)
        self.CX = (MU0 * self.dz ** 2 / 2) * ri         # fluxsolve doubles it
        self.CI = -inner[0] / 2
        self.CO = -outer[-1] / 2

        self.boundary_index = _glue.boundary_index(nz, nr)
        self.edge_index = _glue.edge_index(nz, nr)
        flat_r, flat_z = self.R.ravel(order="F"), self.Z.ravel(order="F")
        self.boundary_r = flat_r[self.boundary_index]
        self.boundary_z = flat_z[self.boundary_index]
        e = self.edge_index
        col, row = e // nz, e % nz
        side = (col == 0) | (col == nr - 1)
        # One step inward along the normal, as a linear offset.
        self._inward = np.where(col == 0, nz, np.where(col == nr - 1, -nz,
                                np.where(row == 0, 1, -1)))
        self._normal_step = np.where(side, self.dr, self.dz)
        self._edge_length = np.where(side, self.dz, self.dr)
        self.edge_r, self.edge_z = flat_r[e], flat_z[e]
        self._boundary_greens = None

        # Truncation error of the five-point form, for the fourth-order
        # correction: L_h psi - L psi = dz^2/12 psi_zzzz + dr^2/12 psi_rrrr
        # - dr^2/(6 r) psi_rrr + O(h^4).
        self._d4_mid = _fd_weights([-2, -1, 0, 1, 2], 4)
        self._d4_end = _fd_weights([-1, 0, 1, 2, 3, 4], 4)
        self._d3_mid = _fd_weights([-2, -1, 0, 1, 2], 3)
        self._d3_end = _fd_weights([-1, 0, 1, 2, 3], 3)

    # --- Boundary vectors ------------------------------------------------
    def boundary_vector(self, F):
        """The boundary values of an nz-by-nr map in boundary order."""
        return np.asarray(F).ravel(order="F")[self.boundary_index]

    def boundary_map(self, FB):
        """The nz-by-nr map with the boundary FB and a zero interior."""
        F = np.zeros(self.nz * self.nr)
        F[self.boundary_index] = FB
        return F.reshape((self.nz, self.nr), order="F")

    # --- Solves ------------------------------------------------------------
    def _fluxsolve(self, FB, J):
        return self.fk.fluxsolve(FB, J, self.CX, self.CQ, self.CR, self.CS, self.CI, self.CO, 0)

    def truncation(self, F):
        """Estimate of L_h psi - L psi on the interior nodes from a map, to
        second order (so that the corrected solve is fourth order)."""
        nz, nr = self.nz, self.nr
        zz = np.empty((nz - 2, nr - 2))
        c = F[:, 1:-1]
        w = self._d4_mid
        zz[1:-1] = (w[0] * c[:-4] + w[1] * c[1:-3] + w[2] * c[2:-2] + w[3] * c[3:-1] + w[4] * c[4:])
        w = self._d4_end
        zz[0] = sum(w[k] * c[k] for k in range(6))
        zz[-1] = sum(w[k] * c[nz - 1 - k] for k in range(6))
        rrrr = np.empty((nz - 2, nr - 2))
        rrr = np.empty((nz - 2, nr - 2))
        c = F[1:-1, :]
        w4, w3 = self._d4_mid, self._d3_mid
        rrrr[:, 1:-1] = sum(w4[k] * c[:, k:nr - 4 + k] for k in range(5))
        rrr[:, 1:-1] = sum(w3[k] * c[:, k:nr - 4 + k] for k in range(5))
        w4, w3 = self._d4_end, self._d3_end
        rrrr[:, 0] = sum(w4[k] * c[:, k] for k in range(6))
        rrrr[:, -1] = sum(w4[k] * c[:, nr - 1 - k] for k in range(6))
        rrr[:, 0] = sum(w3[k] * c[:, k] for k in range(5))
        rrr[:, -1] = -sum(w3[k] * c[:, nr - 1 - k] for k in range(5))
        return (zz / (12 * self.dz ** 2) + rrrr / (12 * self.dr ** 2)
                - rrr / (6 * self.dr * self.r[1:-1]))

    def solve(self, FB, J, order=2):
        """The map with boundary values FB (boundary order) and current
        density J. order=4 corrects the second-order solution once: with
        tau the truncation error estimated from it, a second solve of
        L_h psi = -mu0 r J + tau (deferred correction)."""
        F = self._fluxsolve(FB, J)
        if order == 4:
            F = self._fluxsolve(FB, J - self.truncation(F) / (MU0 * self.r[1:-1]))
        elif order != 2:
            raise ValueError(f"order must be 2 or 4, not {order!r}")
        return F

    # --- The plasma's own flux (von Hagenow) -------------------------------
    def normal_differences(self, F, order=2):
        """2h times the inward normal derivative at the edge nodes (edge order)
        of a map that vanishes on the boundary: edgegrad's second-order
        difference, or a fourth-order one-sided one."""
        if order == 2:
            return np.asarray(self.fk.edgegrad(F)).ravel()
        f = F.ravel(order="F")
        e, s = self.edge_index, self._inward
        return (-25 * f[e] + 48 * f[e + s] - 36 * f[e + 2 * s] + 16 * f[e + 3 * s]
                - 3 * f[e + 4 * s]) / 6

    @property
    def boundary_greens(self):
        """The boundary-to-boundary Green's matrix, built once per grid: the
        plasma's flux at every boundary node (boundary order) from the
        normal differences at the edge nodes of its zero-boundary solution,

            psi_p(x) = (1/mu0) * integral over the box edge of
                       G(x, x') (1/r') dpsi_1/dn_in dl'

        (Green's second identity; psi_1 vanishes on the edge), by the
        trapezoidal rule with the corrected weight at the coincident node."""
        if self._boundary_greens is None:
            rb, zb = self.boundary_r[:, None], self.boundary_z[:, None]
            re, ze = self.edge_r[None, :], self.edge_z[None, :]
            same = (rb == re) & (zb == ze)
            G = greens.flux(self.fk, rb, zb, np.where(same, re + 1.0, re), ze)
            p, q = np.nonzero(same)
            G[p, q] = greens.self_flux(self.edge_r[q], self._edge_length[q])
            self._boundary_greens = G * (self._edge_length / (MU0 * self.edge_r * 2 * self._normal_step))
        return self._boundary_greens

    def plasma_flux(self, J, order=2):
        """The flux of the plasma current J alone, with its own boundary
        values: J solved with zero boundary flux, its normal differences on
        the edge taken through the boundary Green's matrix, then J solved
        again with that boundary. Returns the map and its boundary vector."""
        zero = np.zeros(self.boundary_index.size)
        F1 = self.solve(zero, J, order)
        FB = self.boundary_greens @ self.normal_differences(F1, order)
        return self.solve(FB, J, order), FB

"""The (z, r) grid of an equilibrium: coordinates, the factored flux
operator for fluxsolve, the boundary nodes, and the solves built on them
(fixed boundary, with an optional fourth-order correction, and the plasma's
own flux with a free boundary by von Hagenow's method)."""
import numpy as np

from ..helpers import boundaryvector, fluxoperator, linspace
from . import greens
from .greens import MU0


# Finite differences with second-order error: the fourth derivative at the
# offsets -2..2 and, next to the boundary, -1..4; the third at -2..2 and -1..3.
_D4_MID = (1.0, -4.0, 6.0, -4.0, 1.0)
_D4_END = (2.0, -9.0, 16.0, -14.0, 6.0, -1.0)
_D3_MID = (-0.5, 1.0, 0.0, -1.0, 0.5)
_D3_END = (-1.5, 5.0, -6.0, 3.0, -0.5)


class Grid:
    """A uniform grid of nz rows along z and nr columns along r with the
    operator

        d2psi/dz2 + d2psi/dr2 - (1/r) dpsi/dr = -mu0 r J

    in five-point form, factored once for fluxsolve. Maps are nz-by-nr,
    J the current density on the interior nodes, (nz-2)-by-(nr-2), in A/m^2,
    psi in Wb/rad.

    Parameters
    ----------
    fk : module
        The fluxkernels package.
    r_min, r_max, z_min, z_max : float
        The box, 0 < r_min < r_max, z_min < z_max (m).
    nr, nz : int
        Nodes along r (at least 5) and along z (nz - 1 a power of two, at
        least 4).

    Attributes
    ----------
    r, z, dr, dz : coordinates and steps; R, Z : nz-by-nr node coordinates.
    boundary_index : linear (column-major) positions of the boundary nodes,
        in boundary order; boundary_r, boundary_z : their coordinates.

    Raises
    ------
    ValueError
        For a grid fluxsolve cannot take.

    Examples
    --------
    A current-free map with boundary values r^2 is r^2 everywhere (r^2
    satisfies the operator exactly and the five-point form too):

    >>> import fluxkernels as fk
    >>> from fluxkernels import equilibrium as eq
    >>> import numpy as np
    >>> g = eq.Grid(fk, 0.5, 1.5, -0.5, 0.5, nr=9, nz=9)
    >>> g.R.shape, g.boundary_index.size
    ((9, 9), 32)
    >>> F = g.solve(g.boundary_r ** 2, np.zeros((7, 7)))
    >>> bool(np.abs(F - g.R ** 2).max() < 1e-13)
    True
    >>> eq.Grid(fk, 0.5, 1.5, -0.5, 0.5, nr=9, nz=10)
    Traceback (most recent call last):
    ...
    ValueError: Grid: needs nz - 1 a power of two (nz >= 5), ...
    """

    def __init__(self, fk, r_min, r_max, z_min, z_max, nr=65, nz=65):
        N = nz - 1
        if nz < 5 or N & (N - 1) or nr < 5 or not 0 < r_min < r_max or not z_min < z_max:
            raise ValueError("Grid: needs nz - 1 a power of two (nz >= 5), nr >= 5, "
                             f"0 < r_min < r_max and z_min < z_max; got nz={nz}, nr={nr}, "
                             f"r in [{r_min}, {r_max}], z in [{z_min}, {z_max}]")
        self.fk = fk
        self.nz, self.nr = nz, nr
        self.r = linspace(float(r_min), float(r_max), nr)
        self.z = linspace(float(z_min), float(z_max), nz)
        self.dr = self.r[1] - self.r[0]
        self.dz = self.z[1] - self.z[0]
        self.R, self.Z = np.meshgrid(self.r, self.z)
        ri = self.r[1:-1]

        # Multiplied by -dz^2: M x_i - x_{i-1} - x_{i+1} = dz^2 mu0 r J.
        op = fluxoperator(self.z, self.r)
        self.CQ, self.CR, self.CS, self.CI, self.CO = op.CQ, op.CR, op.CS, op.CI, op.CO
        self.CX = (MU0 * self.dz ** 2 / 2) * ri         # fluxsolve doubles it

        # The boundary order is boundaryvector's; edgegrad's leaves out the corners.
        self.boundary_index = boundaryvector(np.arange(nz * nr).reshape((nz, nr), order="F"))
        b = self.boundary_index
        self.edge_index = b[~np.isin(b, [0, nz - 1, (nr - 1) * nz, nr * nz - 1])]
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

    # --- Boundary vectors ------------------------------------------------
    def boundary_vector(self, F):
        """The boundary values of an nz-by-nr map in boundary order (the
        order fluxsolve reads them; boundary_map is its inverse).

        Examples
        --------
        >>> import fluxkernels as fk
        >>> from fluxkernels import equilibrium as eq
        >>> g = eq.Grid(fk, 0.5, 1.5, -0.5, 0.5, nr=5, nz=5)
        >>> FB = g.boundary_vector(g.R + 10 * g.Z)
        >>> bool((g.boundary_vector(g.boundary_map(FB)) == FB).all())
        True
        """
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
        second order (so that the corrected solve is fourth order):
        dz^2/12 psi_zzzz + dr^2/12 psi_rrrr - dr^2/(6 r) psi_rrr, with
        central differences, shifted by one node next to the boundary."""
        nz, nr = self.nz, self.nr

        def along(c, n, w_mid, w_end, odd):
            # Difference along the first axis of c (n nodes) at nodes 1..n-2.
            out = np.zeros((n - 2,) + c.shape[1:])
            for k, w in enumerate(w_mid):
                out[1:-1] = out[1:-1] + w * c[k:n - 4 + k]
            first = np.zeros(c.shape[1:])
            last = np.zeros(c.shape[1:])
            for k, w in enumerate(w_end):
                first = first + w * c[k]
                last = last + w * c[n - 1 - k]
            out[0], out[-1] = first, -last if odd else last
            return out

        zzzz = along(F[:, 1:-1], nz, _D4_MID, _D4_END, False)
        rrrr = along(F[1:-1, :].T, nr, _D4_MID, _D4_END, False).T
        rrr = along(F[1:-1, :].T, nr, _D3_MID, _D3_END, True).T
        return (zzzz / (12 * self.dz ** 2) + rrrr / (12 * self.dr ** 2)
                - rrr / (6 * self.dr * self.r[1:-1]))

    def solve(self, FB, J, order=2):
        """The map with given boundary values and current density.

        Parameters
        ----------
        FB : array
            Boundary values in boundary order (Wb/rad).
        J : (nz-2, nr-2) array
            Current density on the interior nodes (A/m^2).
        order : {2, 4}
            4 corrects the second-order solution once: with tau the
            truncation error estimated from it, a second solve of
            L_h psi = -mu0 r J + tau (deferred correction).

        Returns
        -------
        (nz, nr) array

        Examples
        --------
        psi = r^4 / 8 gives r^2 under the operator, so J = -r / mu0; the
        corrected solve is far closer to it than the plain one.

        >>> import fluxkernels as fk
        >>> from fluxkernels import equilibrium as eq
        >>> import numpy as np
        >>> g = eq.Grid(fk, 0.5, 1.5, -0.5, 0.5, nr=33, nz=33)
        >>> exact = g.R ** 4 / 8
        >>> J = -g.R[1:-1, 1:-1] / eq.MU0
        >>> e2, e4 = (np.abs(g.solve(g.boundary_vector(exact), J, k) - exact).max() for k in (2, 4))
        >>> bool(e4 < e2 / 1000)
        True
        """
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
        again with that boundary.

        Parameters
        ----------
        J : (nz-2, nr-2) array
            Current density on the interior nodes (A/m^2).
        order : {2, 4}
            As for solve.

        Returns
        -------
        psi : (nz, nr) array
        FB : its boundary values in boundary order.

        Examples
        --------
        A current of 1 kA on one node: its flux at a far boundary node is
        nearly that of a filament of 1 kA there.

        >>> import fluxkernels as fk
        >>> from fluxkernels import equilibrium as eq
        >>> from fluxkernels.equilibrium import greens
        >>> import numpy as np
        >>> g = eq.Grid(fk, 0.5, 1.5, -0.5, 0.5, nr=33, nz=33)
        >>> J = np.zeros((31, 31))
        >>> J[15, 15] = 1e3 / (g.dr * g.dz)
        >>> psi, FB = g.plasma_flux(J)
        >>> direct = 1e3 * greens.flux(fk, g.boundary_r, g.boundary_z, g.r[16], g.z[16])
        >>> bool(np.abs(FB - direct).max() < 1e-2 * np.abs(direct).max())
        True
        """
        zero = np.zeros(self.boundary_index.size)
        F1 = self.solve(zero, J, order)
        FB = self.boundary_greens @ self.normal_differences(F1, order)
        return self.solve(FB, J, order), FB

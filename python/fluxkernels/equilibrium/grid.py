"""The (z, r) grid of an equilibrium: coordinates, the factored flux
operator, the boundary nodes, and the solves built on them (fixed boundary,
with an optional fourth-order correction, and the plasma's own flux with a
free boundary by von Hagenow's method), all in the compiled core."""
import numpy as np

from ._core import MU0, _eqcore, refusals  # noqa: F401  (MU0 is part of this module's API)


class Grid:
    """A uniform grid of nz rows along z and nr columns along r with the
    operator

        d2psi/dz2 + d2psi/dr2 - (1/r) dpsi/dr = -mu0 r J

    in five-point form, factored once for fluxsolve. Maps are nz-by-nr,
    J the current density on the interior nodes, (nz-2)-by-(nr-2), in A/m^2,
    psi in Wb/rad.

    Parameters
    ----------
    r_min, r_max, z_min, z_max : float
        The box, 0 < r_min < r_max, z_min < z_max (m), finite.
    nr, nz : int
        Nodes along r (5 to 4097) and along z (nz - 1 a power of two, 5 to
        4097).

    Attributes
    ----------
    r, z, dr, dz : coordinates and steps; R, Z : nz-by-nr node coordinates.
    boundary_index : linear (column-major) positions of the boundary nodes,
        in boundary order; boundary_r, boundary_z : their coordinates.

    Raises
    ------
    fluxkernels.Error
        ("eq:input", a ValueError) for a grid the operator cannot take.

    Examples
    --------
    A current-free map with boundary values r^2 is r^2 everywhere (r^2
    satisfies the operator exactly and the five-point form too):

    >>> import numpy as np
    >>> from fluxkernels import equilibrium as eq
    >>> g = eq.Grid(0.5, 1.5, -0.5, 0.5, nr=9, nz=9)
    >>> g.R.shape, g.boundary_index.size
    ((9, 9), 32)
    >>> F = g.solve(g.boundary_r ** 2, np.zeros((7, 7)))
    >>> bool(np.abs(F - g.R ** 2).max() < 1e-13)
    True
    >>> eq.Grid(0.5, 1.5, -0.5, 0.5, nr=9, nz=10)
    Traceback (most recent call last):
    ...
    fluxkernels.Error: grid: needs nz - 1 a power of two with 5 <= nz <= 4097 and 5 <= nr <= 4097; got nz = 10, nr = 9
    """

    def __init__(self, r_min, r_max, z_min, z_max, nr=65, nz=65):
        for name, v in (("nr", nr), ("nz", nz)):
            if isinstance(v, (float, np.floating)) and not float(v).is_integer():
                with refusals():
                    raise _eqcore.CoreError("eq:input", f"grid: {name} must be a whole number, got {v}")
        self._given = (float(r_min), float(r_max), float(z_min), float(z_max), int(nr), int(nz))
        with refusals():
            self._core = _eqcore.Grid(*self._given)
        c = self._core
        self.nz, self.nr = c.nz, c.nr
        self.r, self.z, self.dr, self.dz = c.r, c.z, c.dr, c.dz
        self.R, self.Z = np.meshgrid(self.r, self.z)
        self.CQ, self.CR, self.CS, self.CX, self.CI, self.CO = c.CQ, c.CR, c.CS, c.CX, c.CI, c.CO
        self.boundary_index, self.edge_index = c.boundary_index, c.edge_index
        self.boundary_r, self.boundary_z = c.boundary_r, c.boundary_z
        self.edge_r, self.edge_z = c.edge_r, c.edge_z

    def __reduce__(self):
        # Rebuilt from its box and sizes in another process.
        r0, r1, z0, z1, nr, nz = self._given
        return (Grid, (r0, r1, z0, z1, nr, nz))

    def __repr__(self):
        r0, r1, z0, z1, nr, nz = self._given
        return f"Grid({r0}, {r1}, {z0}, {z1}, nr={nr}, nz={nz})"

    # --- Boundary vectors ------------------------------------------------
    def boundary_vector(self, F):
        """The boundary values of an nz-by-nr map in boundary order (the
        order fluxsolve reads them; boundary_map is its inverse).

        Examples
        --------
        >>> from fluxkernels import equilibrium as eq
        >>> g = eq.Grid(0.5, 1.5, -0.5, 0.5, nr=5, nz=5)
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
    @property
    def boundary_greens(self):
        """The boundary-to-boundary Green's matrix (made with the grid): the
        plasma's flux at every boundary node (boundary order) per unit of
        2h times the inward normal derivative at each edge node of its
        zero-boundary solution (Green's second identity, trapezoidal rule
        with a corrected weight at the coincident node)."""
        return self._core.boundary_greens

    def truncation(self, F):
        """Estimate of L_h psi - L psi on the interior nodes from a map, to
        second order (so that the corrected solve is fourth order)."""
        with refusals():
            return self._core.truncation(F)

    def solve(self, FB, J, order=2):
        """The map with given boundary values and current density.

        fluxsolve's cyclic reduction, its upper levels (few rows, many
        factors) solved by partial fractions, the factors side by side
        rather than one after another: the same solution to rounding
        (about 1e-13 relative at 257x257), not fluxsolve's bits.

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

        >>> import numpy as np
        >>> from fluxkernels import equilibrium as eq
        >>> g = eq.Grid(0.5, 1.5, -0.5, 0.5, nr=33, nz=33)
        >>> exact = g.R ** 4 / 8
        >>> J = -g.R[1:-1, 1:-1] / eq.MU0
        >>> e2, e4 = (np.abs(g.solve(g.boundary_vector(exact), J, k) - exact).max() for k in (2, 4))
        >>> bool(e4 < e2 / 1000)
        True
        """
        with refusals():
            return self._core.solve(np.asarray(FB, dtype=np.float64), J, order)

    def plasma_flux(self, J, order=2):
        """The flux of the plasma current J alone, with its own boundary
        values: J solved with zero boundary flux, its normal differences on
        the edge taken through the boundary Green's matrix, then J solved
        again with that boundary.

        Returns
        -------
        psi : (nz, nr) array
        FB : its boundary values in boundary order.

        Examples
        --------
        A current of 1 kA on one node: its flux at a far boundary node is
        nearly that of a filament of 1 kA there.

        >>> import numpy as np
        >>> from fluxkernels import equilibrium as eq
        >>> g = eq.Grid(0.5, 1.5, -0.5, 0.5, nr=33, nz=33)
        >>> J = np.zeros((31, 31))
        >>> J[15, 15] = 1e3 / (g.dr * g.dz)
        >>> psi, FB = g.plasma_flux(J)
        >>> direct = 1e3 * eq.greens_flux(g.boundary_r, g.boundary_z, g.r[16], g.z[16])
        >>> bool(np.abs(FB - direct).max() < 1e-2 * np.abs(direct).max())
        True
        """
        with refusals():
            return self._core.plasma_flux(J, order)

"""The plasma domain of a flux map: the nodes connected to the magnetic axis
that lie beyond the boundary level, never past an X-point into private flux.

The boundary level is the X-point's or the limiter's, whichever the plasma
touches first as it grows from the axis: with psi decreasing away from the
axis (sense +1), the higher of the two.
"""
from dataclasses import dataclass
import math

import numpy as np

from ..helpers import linspace


class EquilibriumError(RuntimeError):
    """The plasma is lost (no axis, no domain, the domain touches the grid
    box) or the iteration failed to converge.

    Attributes
    ----------
    result : Equilibrium or None
        The last state, when there is one (after too many iterations).
    """

    def __init__(self, message, result=None):
        super().__init__(message)
        self.result = result


@dataclass
class Domain:
    """The plasma domain of a map.

    Attributes
    ----------
    axis : (r, z, psi)
        The magnetic axis.
    xpoints : (k, 3) array
        (r, z, psi) of the X-points that bound the plasma's reach; the first
        is the one the boundary level comes from when not limited.
    psi_boundary : float
        The boundary level.
    limited : bool
        True when the limiter sets the level.
    mask : (nz-2, nr-2) bool array
        The interior mask (regionmask's form).
    mask_int8 : (nz-2, nr-2) int8 array
        The same (the basis sets' form).
    touches_box : bool
        True when the domain reaches the interior nodes next to the box.
    """
    axis: tuple
    xpoints: np.ndarray
    psi_boundary: float
    limited: bool
    mask: np.ndarray
    mask_int8: np.ndarray

    @property
    def touches_box(self):
        m = self.mask
        return bool(m[0].any() or m[-1].any() or m[:, 0].any() or m[:, -1].any())


def inside_polygon(r, z, poly):
    """Even-odd test of the points (r, z) against a closed polygon.

    Examples
    --------
    >>> import numpy as np
    >>> from fluxkernels import equilibrium as eq
    >>> square = np.array([(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)])
    >>> eq.inside_polygon([0.5, 1.5, 0.2], [0.5, 0.5, -0.1], square).tolist()
    [True, False, False]
    """
    r = np.asarray(r, dtype=np.float64)
    z = np.asarray(z, dtype=np.float64)
    inside = np.zeros(r.shape, dtype=bool)
    pr, pz = poly[:, 0], poly[:, 1]
    qr, qz = np.roll(pr, -1), np.roll(pz, -1)
    for ar, az, br, bz in zip(pr, pz, qr, qz):
        crosses = (az > z) != (bz > z)
        with np.errstate(divide="ignore", invalid="ignore"):
            rc = ar + (z - az) * (br - ar) / (bz - az)
        inside ^= crosses & (r < rc)
    return inside


def bilinear(grid, r, z):
    """Bilinear interpolation at the points (r, z), clamped to the grid, as
    the linear positions of each point's four nodes and their weights."""
    fr = np.clip((np.asarray(r, dtype=np.float64) - grid.r[0]) / grid.dr, 0, grid.nr - 1 - 1e-9)
    fz = np.clip((np.asarray(z, dtype=np.float64) - grid.z[0]) / grid.dz, 0, grid.nz - 1 - 1e-9)
    j, i = fr.astype(int), fz.astype(int)
    tr, tz = fr - j, fz - i
    k = i + grid.nz * j
    index = np.stack([k, k + 1, k + grid.nz, k + grid.nz + 1], axis=-1)
    weight = np.stack([(1 - tz) * (1 - tr), tz * (1 - tr), (1 - tz) * tr, tz * tr], axis=-1)
    return index, weight


def interpolate(grid, F, r, z):
    """Bilinear interpolation of a map at the points (r, z), clamped to the
    grid.

    Examples
    --------
    >>> import fluxkernels as fk
    >>> from fluxkernels import equilibrium as eq
    >>> g = eq.Grid(fk, 0.5, 1.5, -0.5, 0.5, nr=5, nz=5)
    >>> [round(v, 12) for v in eq.interpolate(g, 2 * g.R + g.Z, [0.8, 1.1], [0.1, -0.3])]
    [1.7, 1.9]
    """
    index, weight = bilinear(grid, r, z)
    return (np.asarray(F).ravel(order="F")[index] * weight).sum(axis=-1)


def connected(allowed, seed):
    """The nodes of `allowed` 4-connected to `seed`: runs of allowed nodes
    along columns and along rows are labelled once, then a run that holds a
    reached node is reached whole, alternately by columns and rows, until a
    sweep adds nothing (three sweeps for a domain of simple shape).

    Examples
    --------
    >>> import numpy as np
    >>> from fluxkernels import equilibrium as eq
    >>> allowed = np.array([[1, 1, 0, 1],
    ...                     [0, 1, 0, 1],
    ...                     [1, 1, 0, 0]], dtype=bool)
    >>> eq.connected(allowed, (0, 0)).astype(int)
    array([[1, 1, 0, 0],
           [0, 1, 0, 0],
           [1, 1, 0, 0]])
    """
    reach = np.zeros(allowed.shape, dtype=bool)
    if not allowed[seed]:
        return reach
    start = allowed.copy()
    start[1:, :] &= ~allowed[:-1, :]
    by_col = np.cumsum(start.ravel(order="F")).reshape(allowed.shape, order="F") * allowed
    start = allowed.copy()
    start[:, 1:] &= ~allowed[:, :-1]
    by_row = np.cumsum(start.ravel()).reshape(allowed.shape) * allowed
    reach[seed] = True
    count = 1
    sweeps = [(by_col, np.zeros(by_col.max() + 1, dtype=bool)),
              (by_row, np.zeros(by_row.max() + 1, dtype=bool))]
    # After a sweep the reached set is closed under that kind of sweep; when
    # the next sweep adds nothing it is closed under both.
    for k in range(allowed.size):
        labels, hit = sweeps[k % 2]
        hit[labels[reach]] = True
        hit[0] = False
        reach = hit[labels]
        now = np.count_nonzero(reach)
        if now == count and k > 0:
            break
        count = now
    return reach


class DomainFinder:
    """The plasma domain search for one grid and limiter.

    What the search needs is made once: the nodes inside the limiter (all
    interior nodes without one) and points along the limiter (the grid's
    boundary nodes without one, so that a plasma the box limits touches the
    box), at which the limiter level is taken.

    Parameters
    ----------
    fk : module
        The fluxkernels package.
    grid : Grid
    limiter : (n, 2) array_like, optional
        (r, z) vertices of the limiter outline.
    sense : {1, -1}
        1 when the flux falls away from the axis (the axis a maximum), -1
        when it rises.

    Examples
    --------
    A hill at (1, 0) with saddles at z = +-0.5, beyond which the map rises
    again (private flux): the domain is the core between the saddles, its
    level the saddles' (a level test alone would add 188 private-flux
    nodes); a limiter nearer the axis limits it instead.

    >>> import fluxkernels as fk
    >>> import numpy as np
    >>> from fluxkernels import equilibrium as eq
    >>> g = eq.Grid(fk, 0.3, 1.7, -1.0, 1.0, nr=29, nz=33)
    >>> F = -2 * (g.R - 1) ** 2 - g.Z ** 2 + g.Z ** 4 / 0.5
    >>> d = eq.DomainFinder(fk, g).find(F)
    >>> d.limited, d.xpoints.shape[0], round(d.psi_boundary, 3)
    (False, 2, -0.125)
    >>> core = (F[1:-1, 1:-1] > d.psi_boundary) & (abs(g.Z[1:-1, 1:-1]) < 0.5)
    >>> bool((d.mask == core).all()), int(((F[1:-1, 1:-1] > d.psi_boundary) & ~core).sum())
    (True, 188)
    >>> wall = [(0.75, -0.3), (1.3, -0.3), (1.3, 0.3), (0.75, 0.3)]
    >>> eq.DomainFinder(fk, g, wall).find(F).limited
    True
    """

    def __init__(self, fk, grid, limiter=None, sense=1):
        self.fk, self.grid = fk, grid
        self.sense = 1.0 if sense > 0 else -1.0
        nz, nr = grid.nz, grid.nr
        if limiter is None:
            inside = np.zeros((nz, nr), dtype=bool)
            inside[1:-1, 1:-1] = True
            self.limiter_r, self.limiter_z = grid.boundary_r, grid.boundary_z
        else:
            limiter = np.asarray(limiter, dtype=np.float64)
            inside = inside_polygon(grid.R, grid.Z, limiter)
            inside[[0, -1], :] = False
            inside[:, [0, -1]] = False
            # Points along the outline, about half a grid step apart.
            step = 0.5 * min(grid.dr, grid.dz)
            a, b = limiter, np.roll(limiter, -1, axis=0)
            pieces = []
            for (ar, az), (br, bz) in zip(a, b):
                n = max(1, int(np.ceil(np.hypot(br - ar, bz - az) / step)))
                t = np.arange(n) / n
                pieces.append(np.column_stack([ar + t * (br - ar), az + t * (bz - az)]))
            pts = np.vstack(pieces)
            self.limiter_r, self.limiter_z = pts[:, 0], pts[:, 1]
        self._limiter_stencil = bilinear(grid, self.limiter_r, self.limiter_z)
        self._t = (np.arange(1, 11) / 11)[None, :]
        self.admit_grid = np.asfortranarray(inside)
        self.admit = np.asfortranarray(inside[1:-1, 1:-1])

    def _critical(self, F):
        # critpoints itself, not mapcritpoints: the search wants the points as
        # rows, every iteration, on a grid already checked once.
        g = self.grid
        cp = self.fk.critpoints(F, g.z, g.r, 2, g.dz, g.dr, 1 / g.dz, 1 / g.dr, self.admit_grid,
                                nargout=12)
        return np.hstack(cp[:6]), np.hstack(cp[6:12])   # columns z, r, psi, psi_zz, psi_rr, psi_zr

    def find(self, F):
        """The plasma domain of an nz-by-nr map F, a Domain.

        Raises
        ------
        EquilibriumError
            When there is no axis or no domain.
        """
        g, s = self.grid, self.sense
        ext, sad = self._critical(F)
        peaks = ext[(s * ext[:, 3] < 0) & (s * ext[:, 4] < 0)]
        if not peaks.size:
            raise EquilibriumError("no magnetic axis: the map has no "
                                   + ("maximum" if s > 0 else "minimum") + " inside the limiter")
        za, ra, pa = peaks[np.argmax(s * peaks[:, 2])][:3]

        # X-points: saddles below the axis level with the flux falling all the
        # way from the axis to them (no other hill in between).
        xpoints = np.zeros((0, 3))
        below = sad[s * (pa - sad[:, 2]) > 0]
        if below.size:
            # Ten points between the axis and each saddle, bilinear (the
            # segment lies inside the grid).
            fz = (za - g.z[0]) / g.dz + self._t * ((below[:, :1] - za) / g.dz)
            fr = (ra - g.r[0]) / g.dr + self._t * ((below[:, 1:2] - ra) / g.dr)
            i, j = fz.astype(int), fr.astype(int)
            tz, tr = fz - i, fr - j
            v = ((F[i, j] * (1 - tz) + F[i + 1, j] * tz) * (1 - tr)
                 + (F[i, j + 1] * (1 - tz) + F[i + 1, j + 1] * tz) * tr)
            u = s * (v - below[:, 2:3]) / (s * (pa - below[:, 2:3]))
            ok = (u.min(axis=1) > -0.05) & (np.diff(u, axis=1).max(axis=1) < 0.05)
            xpoints = below[ok][:, [1, 0, 2]]
            xpoints = xpoints[np.argsort(-s * xpoints[:, 2], kind="stable")]

        # Beyond each X-point, seen from the axis, lies its private flux.
        admit = self.admit
        lim_ok = np.ones(self.limiter_r.shape, dtype=bool)
        ri, zi = g.r[1:-1], g.z[1:-1]
        for rx, zx, _ in xpoints.tolist():
            admit = admit & (((ri - rx) * (ra - rx))[None, :] + ((zi - zx) * (za - zx))[:, None] > 0)
            lim_ok &= (self.limiter_r - rx) * (ra - rx) + (self.limiter_z - zx) * (za - zx) > 0

        level, limited = None, False
        if xpoints.size:
            level = xpoints[0, 2]
        if lim_ok.any():
            index, weight = self._limiter_stencil
            lim = (F.ravel(order="F")[index[lim_ok]] * weight[lim_ok]).sum(axis=1)
            k = np.argmax(s * lim)
            if level is None or s * lim[k] > s * level:
                level, limited = lim[k], True
        if level is None:
            raise EquilibriumError("no plasma boundary: no X-point and no limiter point "
                                   "on the axis side")
        level = float(level)

        above = np.asarray(self.fk.regionmask(F, level, s, np.asfortranarray(admit)), dtype=bool)
        # Seed: the interior node nearest the axis inside the level.
        i = math.floor((za - g.z[0]) / g.dz + 0.5) - 1
        j = math.floor((ra - g.r[0]) / g.dr + 0.5) - 1
        i, j = min(max(i, 0), g.nz - 3), min(max(j, 0), g.nr - 3)
        mask = connected(above, (i, j))
        if not mask.any():
            raise EquilibriumError("no plasma domain: the node at the axis is not inside the "
                                   "boundary level")
        mask = np.asfortranarray(mask)
        return Domain(axis=(float(ra), float(za), float(pa)), xpoints=xpoints,
                      psi_boundary=level, limited=limited, mask=mask,
                      mask_int8=mask.astype(np.int8))


def boundary_contour(fk, grid, F, domain, n=72):
    """Points (r, z) of the boundary level along n rays from the axis: each
    ray's flux, listed from the box edge inward, goes through levelcross,
    which reports the crossing nearest the axis first.

    Examples
    --------
    Circles about (1, 0): the level -0.04 lies at radius 0.2.

    >>> import fluxkernels as fk
    >>> import numpy as np
    >>> from fluxkernels import equilibrium as eq
    >>> g = eq.Grid(fk, 0.5, 1.5, -0.5, 0.5, nr=33, nz=33)
    >>> F = -(g.R - 1) ** 2 - g.Z ** 2
    >>> wall = [(0.8, -0.2), (1.2, -0.2), (1.2, 0.2), (0.8, 0.2)]
    >>> d = eq.DomainFinder(fk, g, wall).find(F)
    >>> pts = eq.boundary_contour(fk, g, F, d, n=8)
    >>> len(pts), bool(np.abs(np.hypot(pts[:, 0] - 1, pts[:, 1]) - 0.2).max() < 2e-3)
    (8, True)
    """
    ra, za, _ = domain.axis
    theta = 2 * np.pi * np.arange(n) / n
    reach = np.hypot(grid.r[-1] - grid.r[0], grid.z[-1] - grid.z[0])
    t = linspace(reach, 0.0, 400)                  # the Octave layer's points
    r = ra + t[None, :] * np.cos(theta)[:, None]
    z = za + t[None, :] * np.sin(theta)[:, None]
    inside = (r >= grid.r[0]) & (r <= grid.r[-1]) & (z >= grid.z[0]) & (z <= grid.z[-1])
    psi = np.zeros(r.shape)
    psi[inside] = interpolate(grid, F, r[inside], z[inside])   # only what is searched
    out = np.full((n, 2), np.nan)
    for k in range(n):
        ok = inside[k]
        if ok.sum() < 2:
            continue
        d = float(np.asarray(fk.levelcross(t[ok], psi[k, ok], domain.psi_boundary)).ravel()[0])
        out[k] = (ra + d * np.cos(theta[k]), za + d * np.sin(theta[k]))
    return out[np.isfinite(out[:, 0])]

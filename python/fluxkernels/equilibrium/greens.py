"""Green's functions of circular filaments, with complete elliptic integrals
from legendreke.

A filament of radius rc at height zc carrying 1 A gives at (r, z)

    psi = mu0/(2 pi) * beta * ((1 - m/2) K(m) - E(m)),
    beta^2 = (r + rc)^2 + (z - zc)^2,  alpha^2 = (r - rc)^2 + (z - zc)^2,
    m = 4 r rc / beta^2,

the poloidal flux per radian (r times the vector potential), and the field

    Bz = mu0/(2 pi alpha^2 beta) * ((rc^2 - r^2 - dz^2) E + alpha^2 K)
    Br = mu0 dz/(2 pi alpha^2 beta r) * ((rc^2 + r^2 + dz^2) E - alpha^2 K)

with dz = z - zc, so that Br = -(1/r) dpsi/dz and Bz = (1/r) dpsi/dr.
"""
import math

import numpy as np

MU0 = 4e-7 * math.pi


def _elliptic(fk, m):
    m = np.ascontiguousarray(m, dtype=np.float64)
    flat = m.reshape(-1)
    return (np.asarray(fk.legendreke(flat, 1)).reshape(m.shape),
            np.asarray(fk.legendreke(flat, 2)).reshape(m.shape))


def flux(fk, r, z, rc, zc):
    """Flux per ampere at the points (r, z) of filaments at (rc, zc), the
    arrays broadcast against each other.

    Examples
    --------
    Against r times the vector potential summed around the filament,
    (mu0 rc / 4 pi) * integral of cos(phi) / distance dphi (the periodic
    trapezoidal rule converges fast; legendreke is good to about 1e-8):

    >>> import fluxkernels as fk
    >>> import numpy as np
    >>> from fluxkernels.equilibrium import greens
    >>> r, z, rc, zc = 1.3, 0.4, 1.0, -0.2
    >>> phi = 2 * np.pi * np.arange(400) / 400
    >>> dist = np.sqrt(r ** 2 + rc ** 2 - 2 * r * rc * np.cos(phi) + (z - zc) ** 2)
    >>> direct = r * greens.MU0 * rc / (4 * np.pi) * np.mean(np.cos(phi) / dist) * 2 * np.pi
    >>> bool(abs(greens.flux(fk, r, z, rc, zc) / direct - 1) < 1e-7)
    True
    """
    r, z, rc, zc = np.broadcast_arrays(*(np.asarray(v, dtype=np.float64) for v in (r, z, rc, zc)))
    dz = z - zc
    beta2 = (r + rc) ** 2 + dz ** 2
    m = 4 * r * rc / beta2
    K, E = _elliptic(fk, m)
    return (MU0 / (2 * math.pi)) * np.sqrt(beta2) * ((1 - m / 2) * K - E)


def field(fk, r, z, rc, zc):
    """(Br, Bz) per ampere at the points (r, z) of filaments at (rc, zc).

    Examples
    --------
    At the centre of a loop Bz = mu0 / (2 rc):

    >>> import fluxkernels as fk
    >>> from fluxkernels.equilibrium import greens
    >>> Br, Bz = greens.field(fk, 1e-9, 0.0, 2.0, 0.0)
    >>> bool(abs(Bz / (greens.MU0 / 4) - 1) < 1e-9), bool(abs(Br) < 1e-15)
    (True, True)
    """
    r, z, rc, zc = np.broadcast_arrays(*(np.asarray(v, dtype=np.float64) for v in (r, z, rc, zc)))
    dz = z - zc
    beta2 = (r + rc) ** 2 + dz ** 2
    alpha2 = (r - rc) ** 2 + dz ** 2
    K, E = _elliptic(fk, 4 * r * rc / beta2)
    c = MU0 / (2 * math.pi * alpha2 * np.sqrt(beta2))
    Bz = c * ((rc ** 2 - r ** 2 - dz ** 2) * E + alpha2 * K)
    Br = c * dz / r * ((rc ** 2 + r ** 2 + dz ** 2) * E - alpha2 * K)
    return Br, Bz


def self_flux(r, length):
    """Flux per ampere at a filament averaged over the arc of the given
    length along its own line of nodes: the quadrature weight that replaces
    the singular Green's function at a coincident node.

    Near the filament psi = mu0 r/(2 pi) (ln(8 r/s) - 2); the trapezoidal rule
    over nodes s_j = j h, with ln|s| at s = 0 replaced by ln(h/(2 pi)),
    integrates f(s) ln|s| to second order (the corrected rule of Navot).
    """
    return (MU0 * r / (2 * math.pi)) * (np.log(16 * math.pi * r / length) - 2)

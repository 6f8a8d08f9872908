"""Current profiles from pairbasis, scaled to the plasma current and to the
pressure on axis or the poloidal beta.

The toroidal current density is J = r p'(psi) + FF'(psi)/(mu0 r) with, in
the normalised flux x = (psi - psi_axis)/(psi_boundary - psi_axis),

    p'(psi) = alpha_P * sum_k cP_k f_k(x),   FF'(psi) = alpha_T * sum_k cT_k f_k(x),

f_k being pairbasis's functions (x - 1, x(x - 1), (2x - 1)x(x - 1)). The
shapes cP, cT are given; alpha_T sets the plasma current, alpha_P the
pressure on axis or the poloidal beta

    beta_p = 4 * integral(p dV) / (mu0 Ip^2 R_axis)

(2 mu0 <p>/Bp^2 with Bp = mu0 Ip / perimeter, for a circular section).
"""
from dataclasses import dataclass
import math

import numpy as np

from .greens import MU0


@dataclass
class ProfileState:
    """The scaled profiles of one map.

    Attributes
    ----------
    coefficients : array
        Map-form coefficients of pairbasis, one per slot, P group first.
    alpha_p, alpha_t : float
        The scale factors.
    ip, p_axis, beta_p : float
        The plasma current, pressure on axis and poloidal beta they give.
    """
    coefficients: np.ndarray
    alpha_p: float
    alpha_t: float
    ip: float
    p_axis: float
    beta_p: float


class Profiles:
    """Profile shapes and the scales they are held to.

    Parameters
    ----------
    ip : float
        Plasma current (A), finite and non-zero; its sign picks the axis as
        a maximum (positive) or a minimum of the map.
    p_axis : float, optional
        Pressure on axis (Pa).
    beta_p : float, optional
        Poloidal beta; at most one of p_axis and beta_p, neither meaning no
        pressure.
    p_shape, ff_shape : sequence of float
        1 to 3 coefficients of the P and T groups' functions.

    Raises
    ------
    ValueError
        For both pressure scales, a shape of the wrong length or a zero
        current.

    Examples
    --------
    On a map of nested circles the current is scaled to ip exactly, and the
    pressure on axis to p_axis:

    >>> import fluxkernels as fk
    >>> from fluxkernels import equilibrium as eq
    >>> g = eq.Grid(fk, 0.5, 1.5, -0.5, 0.5, nr=33, nz=33)
    >>> F = -(g.R - 1) ** 2 - g.Z ** 2
    >>> domain = eq.DomainFinder(fk, g, [(0.7, -0.3), (1.3, -0.3), (1.3, 0.3), (0.7, 0.3)]).find(F)
    >>> J, state = eq.Profiles(ip=1e5, p_axis=2e3, ff_shape=(1.0, 0.5)).current(fk, g, F, domain)
    >>> round(float(J.sum() * g.dr * g.dz), 6), round(state.p_axis, 9)
    (100000.0, 2000.0)
    >>> eq.Profiles(ip=1e5, p_axis=2e3, beta_p=0.5)
    Traceback (most recent call last):
    ...
    ValueError: Profiles: give p_axis or beta_p, not both
    """

    def __init__(self, ip, p_axis=None, beta_p=None, p_shape=(1.0,), ff_shape=(1.0,)):
        if p_axis is not None and beta_p is not None:
            raise ValueError("Profiles: give p_axis or beta_p, not both")
        self.p_shape = np.asarray(p_shape, dtype=np.float64).ravel()
        self.ff_shape = np.asarray(ff_shape, dtype=np.float64).ravel()
        if not (1 <= self.p_shape.size <= 3 and 1 <= self.ff_shape.size <= 3):
            raise ValueError("Profiles: p_shape and ff_shape take 1 to 3 coefficients each")
        if not math.isfinite(ip) or ip == 0:
            raise ValueError(f"Profiles: the plasma current must be finite and non-zero, not {ip}")
        self.ip, self.p_axis, self.beta_p = float(ip), p_axis, beta_p
        self.par = np.array([self.p_shape.size, self.ff_shape.size], dtype=np.float64)

    def current(self, fk, grid, F, domain):
        """The current density on the interior nodes of the map F over its
        domain (a Domain of F), and the ProfileState."""
        nP = self.p_shape.size
        pa, pb = domain.axis[2], domain.psi_boundary
        ri = grid.r[1:-1]
        G, S2, S3 = fk.pairbasis(1, self.par, F, pa, pb, domain.mask_int8, ri, 1 / (MU0 * ri),
                                 nargout=3)
        _, P_axis = fk.pairbasis(5, self.par, F, pa, pb, nargout=2)
        S2, S3, P_axis = S2.ravel(), S3.ravel(), P_axis.ravel()
        delta = pb - pa
        powers = np.concatenate([np.arange(1, nP + 1), np.arange(1, self.ff_shape.size + 1)])
        c = np.concatenate([self.p_shape, self.ff_shape]) / delta ** powers
        cP, cT = c[:nP], c[nP:]
        area = grid.dr * grid.dz
        volume_p = 2 * math.pi * area * (S3[:nP] @ cP)      # integral of p dV per alpha_P
        if self.p_axis is not None:
            alpha_p = self.p_axis / (P_axis[:nP] @ cP)
        elif self.beta_p is not None:
            alpha_p = self.beta_p * MU0 * self.ip ** 2 * domain.axis[0] / (4 * volume_p)
        else:
            alpha_p = 0.0
        alpha_t = (self.ip / area - alpha_p * (S2[:nP] @ cP)) / (S2[nP:] @ cT)
        a = np.concatenate([alpha_p * cP, alpha_t * cT])
        J = (G @ a).reshape((grid.nz - 2, grid.nr - 2), order="F")
        state = ProfileState(coefficients=a, alpha_p=float(alpha_p), alpha_t=float(alpha_t),
                             ip=float(area * (S2 @ a)), p_axis=float(P_axis[:nP] @ a[:nP]),
                             beta_p=float(4 * alpha_p * volume_p
                                          / (MU0 * self.ip ** 2 * domain.axis[0])))
        return J, state

    def sampled(self, fk, state, domain, n=33):
        """p, p' and FF' at n normalised flux values from the axis (x = 0)
        to the boundary (x = 1): a dict of arrays."""
        x = np.linspace(0.0, 1.0, n)
        nP = self.p_shape.size
        f, Fp = fk.pairbasis(2, self.par, x, domain.axis[2], domain.psi_boundary, nargout=2)
        delta = domain.psi_boundary - domain.axis[2]
        return dict(x=x, dp=state.alpha_p * (f[:, :nP] @ self.p_shape),
                    p=state.alpha_p * delta * (Fp[:, :nP] @ self.p_shape),
                    ffprime=state.alpha_t * (f[:, nP:] @ self.ff_shape))

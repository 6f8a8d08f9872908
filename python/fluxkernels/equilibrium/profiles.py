"""Current profiles from pairbasis, scaled to the plasma current and to the
pressure on axis or the poloidal beta, in the compiled core.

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
import numpy as np

from ._core import _eqcore, refusals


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
        Pressure on axis (Pa), >= 0.
    beta_p : float, optional
        Poloidal beta, >= 0; at most one of p_axis and beta_p, neither
        meaning no pressure.
    p_shape, ff_shape : sequence of float
        1 to 3 coefficients of the P and T groups' functions (ff_shape not
        all zero), for shape "pairbasis".
    shape : {"pairbasis", "power", "table"}
        "power": p' and FF' proportional to (1 - x^alpha_m)^alpha_n (as
        FreeGS users give them; alpha_m > 0, alpha_n >= 0); "table": p' and
        FF' given at the normalised flux values psi_n (rising from 0 to 1),
        linear between.
    alpha_m, alpha_n : float
        The exponents of shape "power".
    psi_n, pprime, ffprime : sequence of float
        The table of shape "table" (p' in Pa per Wb/rad, FF' in T^2 m^2 per
        Wb/rad, scaled to ip and the pressure unless pressure_given).
    beta_p_definition : {"volume", "area"}
        "volume": beta_p = 4 int p dV / (mu0 Ip^2 R_axis) (the default);
        "area": beta_p = 8 pi int p dR dZ / (mu0 Ip^2), the cross-section
        form (shapes "power" and "table").
    pressure_given : bool
        Shape "table": take the table's p' as given (no p_axis or beta_p).
    fvac : float
        R B_phi of the vacuum field (T m, with its sign), for the physics
        outputs and G EQDSK files; 0 when not given.

    Raises
    ------
    fluxkernels.Error
        ("eq:input") for both pressure scales, a negative or non-finite
        one, a shape of the wrong length or a zero or non-finite current.

    Examples
    --------
    On a map of nested circles the current is scaled to ip exactly, and the
    pressure on axis to p_axis:

    >>> from fluxkernels import equilibrium as eq
    >>> g = eq.Grid(0.5, 1.5, -0.5, 0.5, nr=33, nz=33)
    >>> F = -(g.R - 1) ** 2 - g.Z ** 2
    >>> domain = eq.DomainFinder(g, [(0.7, -0.3), (1.3, -0.3), (1.3, 0.3), (0.7, 0.3)]).find(F)
    >>> J, state = eq.Profiles(ip=1e5, p_axis=2e3, ff_shape=(1.0, 0.5)).current(g, F, domain)
    >>> round(float(J.sum() * g.dr * g.dz), 6), round(state.p_axis, 9)
    (100000.0, 2000.0)
    >>> eq.Profiles(ip=1e5, beta_p=-1)
    Traceback (most recent call last):
    ...
    fluxkernels.Error: profiles: beta_p must be finite and >= 0, got -1
    """

    def __init__(self, ip, p_axis=None, beta_p=None, p_shape=(1.0,), ff_shape=(1.0,),
                 shape="pairbasis", alpha_m=1.0, alpha_n=1.0, psi_n=(), pprime=(), ffprime=(),
                 beta_p_definition="volume", pressure_given=False, fvac=0.0):
        self.p_shape = np.asarray(p_shape, dtype=np.float64).ravel()
        self.ff_shape = np.asarray(ff_shape, dtype=np.float64).ravel()
        self.ip = float(ip)
        self.p_axis = None if p_axis is None else float(p_axis)
        self.beta_p = None if beta_p is None else float(beta_p)
        self.shape, self.alpha_m, self.alpha_n = str(shape), float(alpha_m), float(alpha_n)
        self.psi_n = np.asarray(psi_n, dtype=np.float64).ravel()
        self.pprime = np.asarray(pprime, dtype=np.float64).ravel()
        self.ffprime = np.asarray(ffprime, dtype=np.float64).ravel()
        self.beta_p_definition = str(beta_p_definition)
        self.pressure_given = bool(pressure_given)
        self.fvac = float(fvac)
        # The core's checks, now rather than at the first solve.
        g = _eqcore.Grid(0.5, 1.5, -0.5, 0.5, 5, 5)
        with refusals():
            _eqcore.profile_current(g, self.settings(), np.zeros((5, 5)),
                                    dict(axis=(1.0, 0.0, 1.0), psi_boundary=0.0,
                                         mask=np.zeros((3, 3), dtype=bool)))

    def __repr__(self):
        return (f"Profiles(ip={self.ip!r}, p_axis={self.p_axis!r}, beta_p={self.beta_p!r}, "
                f"p_shape={tuple(self.p_shape)}, ff_shape={tuple(self.ff_shape)})")

    def settings(self):
        return dict(ip=self.ip, p_axis=self.p_axis, beta_p=self.beta_p,
                    p_shape=[float(v) for v in self.p_shape],
                    ff_shape=[float(v) for v in self.ff_shape], shape=self.shape,
                    alpha_m=self.alpha_m, alpha_n=self.alpha_n,
                    table_psi_n=[float(v) for v in self.psi_n],
                    table_pprime=[float(v) for v in self.pprime],
                    table_ffprime=[float(v) for v in self.ffprime],
                    beta_p_definition=self.beta_p_definition,
                    pressure_given=self.pressure_given, fvac=self.fvac)

    def current(self, grid, F, domain):
        """The current density on the interior nodes of the map F over its
        domain (a Domain of F), and the ProfileState."""
        with refusals():
            J, state = _eqcore.profile_current(grid._core, self.settings(), F,
                                               dict(axis=tuple(domain.axis),
                                                    psi_boundary=domain.psi_boundary,
                                                    mask=domain.mask))
        return J, ProfileState(**state)


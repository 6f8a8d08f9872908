"""What a physicist reports of an equilibrium, computed in the compiled core
from a result: F, p, q and flux-surface quantities on a set of normalised
flux levels, global quantities (beta, li, stored energy), the shape, strike
points and coil forces; and G EQDSK files written and read.

Convention: COCOS 7 (psi the poloidal flux per radian, B_R = -psi_Z/R,
B_Z = psi_R/R; a positive plasma current makes the axis a maximum of psi;
q = sign(Ip) F/(2 pi) * closed integral of dl/(R |grad psi|)). G EQDSK files
are written and read in COCOS 1: psi, simag, sibry, p' and FF' negated.

Definitions (V, A the plasma's volume and cross-section, sums over the
domain's nodes as in the solve):

- beta_p = 4 int p dV / (mu0 Ip^2 R_axis); beta_p_area = 8 pi int p dA / (mu0 Ip^2);
- beta_t = 2 mu0 <p> / B0^2 with B0 = fvac / R_geo; beta_n = 100 beta_t a |B0| / |Ip in MA|;
- stored_energy = 3/2 int p dV;
- li1 = <Bp^2>_V / (mu0 Ip / perimeter)^2; li2 = 2 int Bp^2 dV / (mu0^2 Ip^2 R_axis);
  li3 the same with R_geo;
- coil forces: per coil, F_R = 2 pi r I Bz and F_Z = -2 pi r I Br summed over
  its filaments, B from the plasma (each interior node a filament of J dr dz)
  and every other coil (a coil's own field left out), in N.
"""
from dataclasses import dataclass, fields

import numpy as np

from ._core import _eqcore, refusals


@dataclass
class Physics:
    """The physics of one equilibrium (SI units; names as in the module's
    docstring). Arrays per level: psi_n, psi, F, p, pprime, ffprime, q,
    volume, area, current (enclosed), dvdpsi, avg_inv_r2 (<1/R^2>), avg_b2
    (<B^2>), avg_grad_psi2_r2 (<|grad psi|^2/R^2>). Scalars: q0, q95, q_min,
    q_min_psi_n, fvac, b0, ip, plasma_volume, plasma_area, beta_p,
    beta_p_area, beta_t, beta_n, stored_energy, li1, li2, li3, r_axis,
    z_axis, psi_axis, psi_boundary, r_geo, z_geo, minor_radius,
    aspect_ratio, elongation, triangularity_upper, triangularity_lower,
    shafranov_shift, perimeter, limited. Shapes: strike_points and lcfs
    ((n, 2) points r, z; lcfs a closed polygon), psi_n_grid (nz-by-nr),
    coil_force_r and coil_force_z (one per coil, N)."""
    psi_n: np.ndarray = None
    psi: np.ndarray = None
    F: np.ndarray = None
    p: np.ndarray = None
    pprime: np.ndarray = None
    ffprime: np.ndarray = None
    q: np.ndarray = None
    volume: np.ndarray = None
    area: np.ndarray = None
    current: np.ndarray = None
    dvdpsi: np.ndarray = None
    avg_inv_r2: np.ndarray = None
    avg_b2: np.ndarray = None
    avg_grad_psi2_r2: np.ndarray = None
    q0: float = 0.0
    q95: float = 0.0
    q_min: float = 0.0
    q_min_psi_n: float = 0.0
    fvac: float = 0.0
    b0: float = 0.0
    ip: float = 0.0
    plasma_volume: float = 0.0
    plasma_area: float = 0.0
    beta_p: float = 0.0
    beta_p_area: float = 0.0
    beta_t: float = 0.0
    beta_n: float = 0.0
    stored_energy: float = 0.0
    li1: float = 0.0
    li2: float = 0.0
    li3: float = 0.0
    r_axis: float = 0.0
    z_axis: float = 0.0
    psi_axis: float = 0.0
    psi_boundary: float = 0.0
    r_geo: float = 0.0
    z_geo: float = 0.0
    minor_radius: float = 0.0
    aspect_ratio: float = 0.0
    elongation: float = 0.0
    triangularity_upper: float = 0.0
    triangularity_lower: float = 0.0
    shafranov_shift: float = 0.0
    perimeter: float = 0.0
    limited: bool = False
    strike_points: np.ndarray = None
    lcfs: np.ndarray = None
    psi_n_grid: np.ndarray = None
    coil_force_r: np.ndarray = None
    coil_force_z: np.ndarray = None


def _result_dict(res):
    return dict(psi=res.psi, psi_plasma=res.psi_plasma, J=res.J, currents=res.currents,
                axis=tuple(res.axis), xpoints=res.xpoints, psi_boundary=res.psi_boundary,
                limited=res.limited, mask=res.mask, boundary=res.boundary,
                profiles=dict(coefficients=res.profiles.coefficients,
                              alpha_p=res.profiles.alpha_p, alpha_t=res.profiles.alpha_t,
                              ip=res.profiles.ip, p_axis=res.profiles.p_axis,
                              beta_p=res.profiles.beta_p))


def _options(fvac, psi_n, coil_forces, n_theta=64):
    o = dict(coil_forces=bool(coil_forces), n_theta=int(n_theta))
    if fvac is not None:
        o["fvac"] = float(fvac)
    if psi_n is not None:
        o["psi_n"] = [float(v) for v in np.ravel(psi_n)]
    return o


def physics(result, fvac=None, psi_n=None, coil_forces=True):
    """The Physics of an Equilibrium.

    Parameters
    ----------
    result : Equilibrium
    fvac : float, optional
        R B_phi of the vacuum field (T m, with its sign); by default the
        profiles' fvac, which must then be given (non-zero).
    psi_n : array_like, optional
        Levels of the normalised flux in [0, 1]; 101 from 0 to 1 by default.
    coil_forces : bool
        False skips the forces on the coils (the costliest part).

    Examples
    --------
    >>> from fluxkernels import equilibrium as eq
    >>> grid = eq.Grid(0.3, 1.8, -1.2, 1.2, nr=33, nz=33)
    >>> machine = eq.Machine(
    ...     [eq.Coil("CS", 0.18, 0.0, 0.08, 1.6, turns=100, i_min=-2e4, i_max=2e4),
    ...      eq.Coil("PFU", 1.1, 1.4, 0.15, 0.15, turns=50, i_min=-2e4, i_max=2e4),
    ...      eq.Coil("PFL", 1.1, -1.4, 0.15, 0.15, turns=50, i_min=-2e4, i_max=2e4),
    ...      eq.Coil("PFO", 2.0, 0.0, 0.15, 0.2, turns=50, i_min=-2e4, i_max=2e4)],
    ...     limiter=[(0.45, -1.0), (1.6, -1.0), (1.6, 1.0), (0.45, 1.0)])
    >>> shape = eq.Constraints(isoflux=[(1.33, 0.0, 0.67, 0.0), (1.33, 0.0, 1.0, 0.45),
    ...                                 (1.33, 0.0, 1.0, -0.45)])
    >>> res = eq.solve(grid, machine, shape, eq.Profiles(ip=200e3, beta_p=0.5, fvac=1.0))
    >>> ph = res.physics()
    >>> round(ph.beta_p, 9), 3 < ph.q0 < ph.q95 < 20, 1.0 < ph.elongation < 2.0
    (0.5, True, True)
    >>> abs(ph.current[-1] / 200e3 - 1) < 1e-2
    True
    """
    given = result.solved_with.settings()
    with refusals():
        d = _eqcore.physics(result.grid._core, result.machine._core, _result_dict(result), given,
                            _options(fvac, psi_n, coil_forces))
    return Physics(**{f.name: d[f.name] for f in fields(Physics)})


@dataclass
class Geqdsk:
    """A G EQDSK file's numbers as written (COCOS 1), and psi, its map in
    the core's sign and orientation (nh-by-nw, z along the rows), and
    q_traced, q traced afresh in that map."""
    description: str
    nw: int
    nh: int
    rdim: float
    zdim: float
    rcentr: float
    rleft: float
    zmid: float
    rmaxis: float
    zmaxis: float
    simag: float
    sibry: float
    bcentr: float
    current: float
    fpol: np.ndarray
    pres: np.ndarray
    ffprim: np.ndarray
    pprime: np.ndarray
    qpsi: np.ndarray
    psirz: np.ndarray
    rbbbs: np.ndarray
    zbbbs: np.ndarray
    rlim: np.ndarray
    zlim: np.ndarray
    psi: np.ndarray
    q_traced: np.ndarray


def write_geqdsk(path, result, fvac=None, description=""):
    """Writes an Equilibrium as a G EQDSK file (on its own grid, the
    profiles on nr levels of psi_n, the boundary and the limiter) and
    returns the Geqdsk written.

    Examples
    --------
    >>> import os, tempfile
    >>> from fluxkernels import equilibrium as eq
    >>> grid = eq.Grid(0.3, 1.8, -1.2, 1.2, nr=33, nz=33)
    >>> machine = eq.Machine([eq.Coil("CS", 0.18, 0.0, 0.08, 1.6, turns=100),
    ...                       eq.Coil("PFO", 2.0, 0.0, 0.15, 0.2, turns=50)],
    ...                      limiter=[(0.45, -1.0), (1.6, -1.0), (1.6, 1.0), (0.45, 1.0)])
    >>> shape = eq.Constraints(isoflux=[(1.33, 0.0, 0.67, 0.0)])
    >>> res = eq.solve(grid, machine, shape, eq.Profiles(ip=100e3, fvac=0.8))
    >>> path = os.path.join(tempfile.mkdtemp(), "g.eqdsk")
    >>> written = eq.write_geqdsk(path, res)
    >>> back = eq.read_geqdsk(path)
    >>> back.nw, back.nh, abs(back.current / 100e3 - 1) < 1e-9
    (33, 33, True)
    """
    given = result.solved_with.settings()
    with refusals():
        d = _eqcore.geqdsk_write(str(path), result.grid._core, result.machine._core,
                                 _result_dict(result), given, _options(fvac, None, False),
                                 str(description))
    return Geqdsk(**d)


def read_geqdsk(path):
    """Reads a G EQDSK file; a truncated or malformed file is refused with
    fluxkernels.Error ("eq:geqdsk") naming the item and line."""
    with refusals():
        return Geqdsk(**_eqcore.geqdsk_read(str(path)))

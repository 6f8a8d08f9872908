"""Equilibrium reconstruction from magnetic measurements.

Diagnostics are small frozen records: FluxLoop (psi at a point, Wb/rad),
Probe (the poloidal field along a direction at a point, T), Rogowski (the
plasma current, A) and CoilCurrent (a coil's current per turn, A), each with
a name, a value (NaN: missing) and an uncertainty sigma > 0.

synthetic() gives what they read for an equilibrium (the coils' Green's
functions and the plasma's current density as filaments of J dA), with
optional Gaussian noise from a seed (the core's SplitMix64 and Box-Muller,
the same numbers on every host). Reconstructor fits the p' and FF'
coefficients (of pairbasis or tribasis), the circuit currents and a vertical
shift to them by weighted least squares (qpgeneral when a current limit or a
falling pressure binds), iterated with the plasma domain; Reconstruction
tells the chi^2 in total and per measurement, the coefficients with their
uncertainties from the fit's covariance, Ip, beta_p and li with theirs, the
equilibrium and, given the vacuum field fvac, its physics record. The whole
algorithm is the C++ core's (eqcore/recon.h); this module converts, checks
and documents.

Examples
--------
Twelve flux loops, twelve probes, a Rogowski coil and the coil currents of
a small machine read a solved equilibrium, and the reconstruction gives it
back:

>>> import numpy as np
>>> from fluxkernels import equilibrium as eq
>>> grid = eq.Grid(0.3, 1.8, -1.2, 1.2, nr=33, nz=33)
>>> table = [("CS", 0.18, 0.0, 0.08, 1.6, 100), ("PFU", 1.1, 1.4, 0.15, 0.15, 50),
...          ("PFL", 1.1, -1.4, 0.15, 0.15, 50), ("PFO", 2.0, 0.0, 0.15, 0.2, 50)]
>>> machine = eq.Machine([eq.Coil(*row[:5], turns=row[5], i_min=-2e4, i_max=2e4)
...                       for row in table], limiter=[(0.45, -1), (1.6, -1), (1.6, 1), (0.45, 1)])
>>> iso = [(1.33, 0.0, r, z) for r, z in [(0.67, 0.0), (1.0, 0.45), (1.0, -0.45)]]
>>> truth = eq.solve(grid, machine, eq.Constraints(isoflux=iso), eq.Profiles(ip=2e5, p_axis=5e3))
>>> diagnostics = eq.ring(machine, 1.03, 0.0, 0.7, 1.15, 12) + [eq.Rogowski()]
>>> data = eq.synthetic(truth, diagnostics)
>>> len(data), round(data[-1].value / 1e3, 6)
(29, 200.0)
>>> rec = eq.reconstruct(grid, machine, data, n_p=1, n_ff=1)
>>> rec.converged, rec.n_used, rec.n_unknowns
(True, 29, 7)
>>> round(rec.ip / 1e3, 3), bool(rec.chi2 < 1e-6)
(200.0, True)
"""
import math
import warnings
from dataclasses import dataclass, fields, replace

import numpy as np

from ._core import _eqcore, refusals
from .physics import Physics
from .profiles import ProfileState, Profiles
from .solve import Equilibrium

_NAN = float("nan")


class ReconstructionWarning(UserWarning):
    """A reconstruction that did not converge (or lost the plasma): the
    result keeps the last iterate and its status says what was met."""


@dataclass(frozen=True)
class FluxLoop:
    """psi at (r, z) (Wb/rad, the poloidal flux over 2 pi)."""
    name: str
    r: float
    z: float
    value: float = _NAN
    sigma: float = 0.0

    def _given(self, machine):
        return dict(kind=0, name=self.name, r=float(self.r), z=float(self.z),
                    value=float(self.value), sigma=float(self.sigma))


@dataclass(frozen=True)
class Probe:
    """The poloidal field at (r, z) along direction (dir_r, dir_z) (T); the
    direction need not have unit length (it is normalised)."""
    name: str
    r: float
    z: float
    direction: tuple = (0.0, 1.0)
    value: float = _NAN
    sigma: float = 0.0

    def _given(self, machine):
        dr, dz = self.direction
        return dict(kind=1, name=self.name, r=float(self.r), z=float(self.z), dir_r=float(dr),
                    dir_z=float(dz), value=float(self.value), sigma=float(self.sigma))


@dataclass(frozen=True)
class Rogowski:
    """The plasma current (A)."""
    name: str = "Ip"
    value: float = _NAN
    sigma: float = 0.0

    def _given(self, machine):
        return dict(kind=2, name=self.name, value=float(self.value), sigma=float(self.sigma))


@dataclass(frozen=True)
class CoilCurrent:
    """The current per turn of the machine's coil `coil` (its name; A)."""
    coil: str
    value: float = _NAN
    sigma: float = 0.0

    @property
    def name(self):
        return self.coil

    def _given(self, machine):
        names = [c.name for c in machine.coils]
        if self.coil not in names:
            from .. import Error
            raise Error("eq:input", f"coil current {self.coil!r} names no coil of the machine "
                                    f"(coils: {', '.join(names)})")
        return dict(kind=3, name=self.coil, coil=names.index(self.coil), value=float(self.value),
                    sigma=float(self.sigma))


def ring(machine, r0, z0, a, b, n, coil_currents=True):
    """A set of diagnostics: n flux loops and n probes (measuring the field
    along the ring) evenly around the ellipse of centre (r0, z0) and
    half-axes a (in r), b (in z), and a CoilCurrent for every coil of the
    machine unless coil_currents is False."""
    made = {0: lambda e: FluxLoop(e["name"], e["r"], e["z"]),
            1: lambda e: Probe(e["name"], e["r"], e["z"], (e["dir_r"], e["dir_z"])),
            3: lambda e: CoilCurrent(e["name"])}
    return [made[e["kind"]](e) for e in
            _eqcore.diagnostic_ring(machine._core, float(r0), float(z0), float(a), float(b),
                                    int(n), bool(coil_currents))]


def _specs(diagnostics, machine):
    return [d._given(machine) for d in diagnostics]


def synthetic(equilibrium, diagnostics, sigma_rel=0.01, noise=False, seed=0):
    """The diagnostics with the values they read for an equilibrium (on its
    own grid and machine) and sigma = sigma_rel * max(|value|, 0.1 * the
    largest |value| of its kind); with noise, each value plus sigma times a
    standard normal deviate from `seed` (one per diagnostic, in order)."""
    g, m = equilibrium.grid, equilibrium.machine
    with refusals():
        values, sigmas = _eqcore.synthetic(g._core, m._core, _specs(diagnostics, m),
                                           np.asarray(equilibrium.J, dtype=np.float64),
                                           np.asarray(equilibrium.currents, dtype=np.float64),
                                           float(sigma_rel), bool(noise), int(seed))
    return [replace(d, value=float(v), sigma=float(s)) for d, v, s in zip(diagnostics, values, sigmas)]


@dataclass
class Reconstruction:
    """What a reconstruction met.

    Attributes
    ----------
    equilibrium : Equilibrium
        The map of the last fit with its domain, boundary, J and currents.
    names, measured, fitted, sigma, residual, used :
        Per diagnostic; residual = (fitted - measured)/sigma, NaN where the
        measurement was missing and left out (used False).
    chi2 : float
        The sum of the used residuals squared; n_used measurements,
        n_unknowns fitted (p', FF', circuits and the vertical shift).
    coefficients, coefficient_sigma :
        The p' then FF' coefficients in map form (J = sum a_k B_k, B_k the
        pairbasis functions of psi - psi_boundary) and their standard
        deviations; normalised, normalised_sigma the same for p'(x) = sum
        c_k f_k(x), f_k = x - 1, x(x - 1), (2x - 1)x(x - 1), x the
        normalised flux.
    circuit_currents, circuit_sigma : per circuit (A per turn).
    vertical_shift : float
        The last fit's shift (m); near zero once converged.
    covariance : (n_unknowns, n_unknowns) array
        The inverse of the weighted normal matrix, in the unknowns' units.
    ip, ip_sigma, beta_p, beta_p_sigma :
        Of the fitted current (A) and beta_p = 4 int p dV / (mu0 Ip^2
        R_axis), propagated linearly at the last domain.
    physics : Physics or None
        The equilibrium's physics record (q, q95, li1/li2/li3, shape...;
        no coil forces) when the Reconstructor was given fvac; None
        otherwise, or when the domain was lost (a note says why). Without
        fvac, equilibrium.physics(fvac=...) makes it.
    li_sigma : float
        The standard deviation of physics.li3 (NaN without the record),
        propagated linearly as beta_p's: Bp^2 is quadratic in the fitted
        map, which is linear in the unknowns; the domain and R_geo held.
    iterations, change, converged : the map's last relative change and
        whether it met tol.
    fit_met : bool
        The constrained fit met its stopping rule.
    status : str
        What was met, and by how much, in words.
    notes : list of str
        Measurements left out, and why.
    """
    equilibrium: object = None
    names: list = None
    measured: np.ndarray = None
    fitted: np.ndarray = None
    sigma: np.ndarray = None
    residual: np.ndarray = None
    used: np.ndarray = None
    chi2: float = math.nan
    n_used: int = 0
    n_unknowns: int = 0
    coefficients: np.ndarray = None
    coefficient_sigma: np.ndarray = None
    normalised: np.ndarray = None
    normalised_sigma: np.ndarray = None
    circuit_currents: np.ndarray = None
    circuit_sigma: np.ndarray = None
    vertical_shift: float = 0.0
    covariance: np.ndarray = None
    ip: float = math.nan
    ip_sigma: float = math.nan
    beta_p: float = math.nan
    beta_p_sigma: float = math.nan
    physics: object = None
    li_sigma: float = math.nan
    iterations: int = 0
    change: float = math.inf
    converged: bool = False
    fit_met: bool = True
    status: str = ""
    notes: list = None

    def table(self):
        """One line per measurement: name, measured, fitted, sigma,
        normalised residual."""
        lines = ["%-10s %14s %14s %12s %9s" % ("name", "measured", "fitted", "sigma", "residual")]
        for k, n in enumerate(self.names):
            lines.append("%-10s %14.6g %14.6g %12.4g %9.3f" % (
                n, self.measured[k], self.fitted[k] if self.fitted.size else math.nan,
                self.sigma[k], self.residual[k] if self.residual.size else math.nan))
        return "\n".join(lines)


class Reconstructor:
    """A reconstruction set up for one grid, machine and diagnostic list
    (the Green's functions of every diagnostic, computed once), to be run on
    many sets of values.

    Parameters
    ----------
    grid, machine : Grid, Machine
    diagnostics : list of FluxLoop, Probe, Rogowski, CoilCurrent
        Their sigma must be > 0; their values are the default data.
    basis : {"pairbasis", "tribasis"}
        The basis set of p' and FF'. pairbasis: n_p and n_ff of its
        functions X, X(X - D), (2X - D)X(X - D), 1 to 3 each. tribasis: its
        p' function X (n_p = 1) and the first n_ff (1 or 2) of its FF'
        functions X, X(X - D). (X = psi - psi_boundary, D = psi_axis -
        psi_boundary.)
    n_p, n_ff : int
        Functions of p' and FF'.
    tikhonov : float
        Weight (>= 0) of the profile coefficients' norm in the scaled fit,
        relative to the normal matrix's mean diagonal.
    current_limits : bool
        The circuits' current limits as inequalities of the fit.
    falling_pressure : bool
        p' of a pressure that falls outward (at x = 0, .25, .5, .75, .95).
        Vanishing p' and FF' at the boundary needs no constraint: every
        function of both sets carries the factor X (x - 1 normalised).
    vertical_shift : bool
        Fit a rigid vertical shift of the last current (holds an elongated
        plasma where the measurements put it; see eqcore/recon.h).
    tol, relax, anderson, max_iterations, min_domain_points, initial_shape :
        The iteration: the map's relative change to reach, its
        under-relaxation, the past iterations Anderson mixing takes into
        each step (0 to 8; 0: plain Picard steps), the limit, the smallest
        domain, and (r0, z0, a, kappa) of a cold start's parabolic current
        (default: inside the limiter), scaled to the Rogowski's reading.
    fvac : float, optional
        R B_phi of the vacuum field (T m, with its sign), which magnetics
        do not measure; given, each Reconstruction carries its physics
        record and li's uncertainty.
    """

    _BASES = ("pairbasis", "tribasis")

    def __init__(self, grid, machine, diagnostics, n_p=1, n_ff=2, tikhonov=0.0,
                 current_limits=True, falling_pressure=False, vertical_shift=True, tol=1e-7,
                 relax=1.0, anderson=2, max_iterations=100, min_domain_points=9, initial_shape=None,
                 basis="pairbasis", fvac=None):
        self.grid, self.machine = grid, machine
        self.diagnostics = list(diagnostics)
        if basis not in self._BASES:
            from .. import Error
            raise Error("eq:input", f"basis must be 'pairbasis' or 'tribasis', got {basis!r}")
        options = dict(basis=self._BASES.index(basis), n_p=int(n_p), n_ff=int(n_ff),
                       tikhonov=float(tikhonov),
                       current_limits=bool(current_limits),
                       falling_pressure=bool(falling_pressure),
                       vertical_shift=bool(vertical_shift), tol=float(tol), relax=float(relax),
                       anderson=int(anderson), max_iterations=int(max_iterations),
                       min_domain_points=int(min_domain_points))
        if initial_shape is not None:
            options["initial_shape"] = [float(v) for v in initial_shape]
        if fvac is not None:
            options["fvac"] = float(fvac)
        with refusals():
            self._core = _eqcore.Reconstructor(grid._core, machine._core,
                                               _specs(self.diagnostics, machine), options)

    @property
    def n_unknowns(self):
        return self._core.n_unknowns

    def reconstruct(self, values=None, sigmas=None, warm=None):
        """Fit values (one per diagnostic, NaN: missing; default: the
        diagnostics' own) with sigmas (default: the diagnostics' own); warm:
        a previous Reconstruction (or Equilibrium) to start from. Refuses
        sigma <= 0 and fewer usable measurements than unknowns; a fit that
        does not converge warns (ReconstructionWarning) and keeps the last
        iterate."""
        def arr(v):
            return None if v is None else np.asarray(v, dtype=np.float64).ravel()
        warm_eq = getattr(warm, "equilibrium", warm)
        with refusals():
            r = self._core.reconstruct(
                arr(values), arr(sigmas),
                None if warm_eq is None or warm_eq.psi is None else warm_eq.psi,
                None if warm_eq is None or warm_eq.J is None else warm_eq.J)
        e = r.pop("equilibrium")
        given = r.pop("profiles")
        equilibrium = None
        if e["psi"] is not None:
            equilibrium = Equilibrium(
                grid=self.grid, machine=self.machine, psi=e["psi"], psi_plasma=e["psi_plasma"],
                J=e["J"], currents=e["currents"], circuit_currents=e["circuit_currents"],
                axis=e["axis"], xpoints=e["xpoints"], psi_boundary=e["psi_boundary"],
                limited=e["limited"], mask=e["mask"], touches_box=e["touches_box"],
                boundary=e["boundary"], profiles=ProfileState(**e["profiles"]),
                iterations=e["iterations"], change=e["change"], converged=e["converged"],
                status=e["status"])
            if math.isfinite(given["ip"]) and given["ip"] != 0:
                equilibrium.solved_with = Profiles(**given)
        if r["physics"] is not None:
            r["physics"] = Physics(**{f.name: r["physics"][f.name] for f in fields(Physics)})
        r["used"] = np.asarray(r["used"], dtype=bool)
        rec = Reconstruction(equilibrium=equilibrium, **r)
        if not rec.converged:
            warnings.warn(rec.status, ReconstructionWarning, stacklevel=2)
        return rec


def reconstruct(grid, machine, diagnostics, warm=None, **options):
    """Reconstructor(grid, machine, diagnostics, **options).reconstruct(
    warm=warm): the diagnostics' own values in one call."""
    return Reconstructor(grid, machine, diagnostics, **options).reconstruct(warm=warm)

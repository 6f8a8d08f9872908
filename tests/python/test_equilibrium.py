"""Free-boundary equilibria (fluxkernels.equilibrium) against references the
layer does not compute itself: Green's functions written out here, direct
sums over the plasma current, an analytic Solov'ev solution, analytic maps
with known domains, and mirror images."""
import dataclasses
import math
import os
import shutil
import subprocess
import sys

import numpy as np
import pytest

from conftest import BUILD_DIR

EXAMPLES = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "examples"))
sys.path.insert(0, EXAMPLES)
sys.dont_write_bytecode = True
import free_boundary as example  # noqa: E402

MU0 = 4e-7 * math.pi


@pytest.fixture(scope="module")
def eq():
    from fluxkernels import equilibrium
    return equilibrium


def filament_flux(fk, r, z, rc, zc):
    """Flux per ampere of a circular filament: (mu0/pi) sqrt(r rc)/k
    ((1 - k^2/2) K - E), k^2 = 4 r rc/((r + rc)^2 + (z - zc)^2)."""
    m = 4 * r * rc / ((r + rc) ** 2 + (z - zc) ** 2)
    K = np.asarray(fk.legendreke(m.ravel(), 1)).reshape(m.shape)
    E = np.asarray(fk.legendreke(m.ravel(), 2)).reshape(m.shape)
    return MU0 / math.pi * np.sqrt(r * rc / m) * ((1 - m / 2) * K - E)


def coils_flux(fk, machine, currents, r, z):
    """Sum over every coil's filaments, from the machine's table."""
    total = np.zeros(np.shape(r))
    for coil, current in zip(machine.coils, currents):
        fr, fz, turns = coil.filaments()
        for a, b, t in zip(fr, fz, turns):
            total += current * t * filament_flux(fk, r, z, a, b)
    return total


@pytest.fixture(scope="module")
def solved(fk, eq):
    """The example's equilibrium on 33, 65 and 129 nodes a side."""
    out = {}
    for n in (33, 65, 129):
        grid, machine, shape, profiles = example.make_problem(nr=n, nz=n)
        out[n] = eq.FreeBoundary(grid, machine, shape).solve(profiles)
    return out


# --- Green's functions -------------------------------------------------------

def test_vacuum_map_is_the_coils_greens_sum(fk, eq):
    grid, machine, shape, _ = example.make_problem(nr=33, nz=33)
    psi_p, FB = grid.plasma_flux(np.zeros((31, 31)))
    assert not psi_p.any() and not FB.any()
    currents = eq.CoilFit(grid, machine, shape).fit(psi_p)
    psi = (machine.flux(grid.R, grid.Z) @ currents).reshape(grid.R.shape)
    want = coils_flux(fk, machine, currents, grid.R, grid.Z)
    assert np.abs(psi - want).max() <= 1e-13 * np.abs(want).max()


def test_greens_flux_and_field_against_independent_forms(fk, eq):
    scipy_special = pytest.importorskip("scipy.special")
    r = np.array([0.35, 0.8, 1.2, 1.7])
    z = np.array([-1.0, 0.1, 0.4, 1.1])
    rc, zc = 1.3, -0.2
    m = 4 * r * rc / ((r + rc) ** 2 + (z - zc) ** 2)
    exact = MU0 / math.pi * np.sqrt(r * rc / m) * ((1 - m / 2) * scipy_special.ellipk(m)
                                                  - scipy_special.ellipe(m))
    assert np.allclose(eq.greens_flux(r, z, rc, zc), exact, rtol=1e-7, atol=0)
    # Br = -(1/r) dpsi/dz, Bz = (1/r) dpsi/dr, by central differences.
    h = 1e-5
    Br, Bz = eq.greens_field(r, z, rc, zc)
    dz = (filament_flux(fk, r, z + h, rc, zc) - filament_flux(fk, r, z - h, rc, zc)) / (2 * h)
    dr = (filament_flux(fk, r + h, z, rc, zc) - filament_flux(fk, r - h, z, rc, zc)) / (2 * h)
    assert np.allclose(Br, -dz / r, rtol=1e-4, atol=1e-12)
    assert np.allclose(Bz, dr / r, rtol=1e-4, atol=1e-12)


def test_greens_consistency_falls_at_second_order(fk, eq, solved):
    """On the box and outside the limiter the map equals the coils' Green's
    sum plus a direct Green's sum over the current of every plasma node, to
    the discretisation error, which falls by four as the step halves. The
    samples are the nodes of the 33-node grid, which every finer grid has."""
    errors = []
    for n, res in solved.items():
        g, s = res.grid, (n - 1) // 32
        R, Z = g.R[::s, ::s], g.Z[::s, ::s]
        on_box = np.zeros(R.shape, dtype=bool)
        on_box[[0, -1], :] = on_box[:, [0, -1]] = True
        sample = on_box | ~eq.inside_polygon(R, Z, res.machine.limiter)
        r, z = R[sample], Z[sample]
        inside = res.J != 0
        Rp, Zp, Jp = g.R[1:-1, 1:-1][inside], g.Z[1:-1, 1:-1][inside], res.J[inside]
        direct = filament_flux(fk, r[:, None], z[:, None], Rp[None, :], Zp[None, :]) @ Jp
        want = coils_flux(fk, res.machine, res.currents, r, z) + direct * g.dr * g.dz
        errors.append(np.abs(res.psi[::s, ::s][sample] - want).max() / np.abs(want).max())
    ratios = [errors[0] / errors[1], errors[1] / errors[2]]
    assert errors[1] < 1e-3 and all(3.5 < q < 4.5 for q in ratios), (errors, ratios)


# --- Symmetry, accuracy of the solves -----------------------------------------

def test_up_down_symmetric_machine_and_targets_give_a_symmetric_equilibrium(fk, eq):
    grid, machine, _, profiles = example.make_problem()
    ring = [(1.33, 0.0), (1.2, 0.35), (1.2, -0.35), (0.95, 0.48), (0.95, -0.48), (0.7, 0.3),
            (0.7, -0.3), (0.62, 0.0)]
    shape = eq.Constraints(isoflux=[(*ring[0], *p) for p in ring[1:]])
    res = eq.FreeBoundary(grid, machine, shape).solve(profiles)
    assert res.limited and not res.xpoints.size
    assert np.abs(res.psi - res.psi[::-1]).max() <= 1e-8 * np.abs(res.psi).max()
    assert (res.mask == res.mask[::-1]).all()
    upper, lower = res.currents[[1, 3, 5]], res.currents[[2, 4, 6]]     # PFnU, PFnL
    assert np.abs(upper - lower).max() <= 1e-8 * np.abs(res.currents).max()


def solovev(R, Z):
    """A Solov'ev flux with p' and FF' constant: its operator is -(R^2 + 0.8),
    so J = (R^2 + 0.8)/(mu0 R); R^2 ln R makes it more than a polynomial."""
    return -((R ** 2 - 1) ** 2 / 8 + 0.4 * Z ** 2 + 0.2 * (Z ** 2 - R ** 2 * np.log(R)))


def test_fixed_boundary_solovev_second_and_fourth_order(fk, eq):
    errors = {2: [], 4: []}
    for n in (33, 65, 129):
        g = eq.Grid(0.5, 1.5, -0.6, 0.6, nr=n, nz=n)
        exact = solovev(g.R, g.Z)
        ri = g.R[1:-1, 1:-1]
        for order in (2, 4):
            F = g.solve(g.boundary_vector(exact), (ri ** 2 + 0.8) / (MU0 * ri), order)
            errors[order].append(np.abs(F - exact).max())
    e2, e4 = np.array(errors[2]), np.array(errors[4])
    assert all(3.8 < q < 4.2 for q in e2[:-1] / e2[1:]), e2
    assert all(14 < q < 17 for q in e4[:-1] / e4[1:]), e4
    assert e4[1] * 20 <= e2[1]


@pytest.mark.parametrize("nz, nr", [(17, 9), (65, 65), (129, 33), (257, 257)])
def test_grid_solve_is_fluxsolves_solution_to_rounding(fk, eq, nz, nr):
    """The grid's solve takes its upper levels by partial fractions: against
    fluxsolve's sequential factors on the same operator, the same map to
    rounding (a wrong coefficient or a set left out would miss by far
    more), but not its bits once a level is solved that way."""
    g = eq.Grid(0.1, 2.0, -1.5, 1.5, nr=nr, nz=nz)
    rng = np.random.default_rng(nz)
    FB = rng.uniform(-1, 1, 2 * (nz + nr - 2))
    J = rng.uniform(0, 1e6, (nz - 2, nr - 2))
    F = g.solve(FB, J)
    F0 = fk.fluxsolve(FB, J, g.CX, g.CQ, g.CR, g.CS, g.CI, g.CO, 0)
    assert np.abs(F - F0).max() <= 1e-12 * np.abs(F0).max()
    assert F.tobytes() != F0.tobytes()


def test_fourth_order_free_boundary_step_changes_the_map_by_the_truncation_error(fk, solved):
    """Inside the free-boundary step the correction moves the map by about
    the second-order error, not more."""
    res = solved[65]
    solver_grid = res.grid
    plain, _ = solver_grid.plasma_flux(res.J, 2)
    fourth, _ = solver_grid.plasma_flux(res.J, 4)
    assert 0 < np.abs(fourth - plain).max() < 1e-2 * np.abs(plain).max()


# --- The plasma domain ----------------------------------------------------------

def double_well(R, Z, zx=0.5):
    """A hill at (1, 0) with saddles at (1, +-zx); beyond each saddle the map
    rises again (private flux): psi = -2 (R - 1)^2 - Z^2 + Z^4/(2 zx^2)."""
    return -2 * (R - 1) ** 2 - Z ** 2 + Z ** 4 / (2 * zx ** 2)


# Without a limiter, and with one that holds the saddles and part of the
# private flux beyond them (the search then works on the limiter's box).
@pytest.mark.parametrize("wall", [None, [(0.45, -0.85), (1.55, -0.85), (1.55, 0.85), (0.45, 0.85)]])
def test_diverted_domain_excludes_both_private_flux_regions(fk, eq, wall):
    g = eq.Grid(0.3, 1.7, -1.0, 1.0, nr=57, nz=65)
    F = double_well(g.R, g.Z)
    dom = (eq.DomainFinder(g) if wall is None else eq.DomainFinder(g, np.array(wall))).find(F)
    level = -0.5 ** 2 / 2
    assert dom.xpoints.shape[0] == 2 and not dom.limited
    assert dom.psi_boundary == pytest.approx(level, abs=1e-3)
    Ri, Zi = g.R[1:-1, 1:-1], g.Z[1:-1, 1:-1]
    core = (F[1:-1, 1:-1] > dom.psi_boundary) & (np.abs(Zi) < 0.5)
    private = (F[1:-1, 1:-1] > dom.psi_boundary) & (np.abs(Zi) > 0.5)
    assert private.sum() > 100                        # what a level test alone would add
    assert (dom.mask == core).all()
    assert dom.mask_int8.dtype == np.int8 and (dom.mask_int8 == core).all()
    assert dom.axis[:2] == pytest.approx((1.0, 0.0), abs=1e-9)


def test_limited_domain_stops_at_the_limiter(fk, eq):
    g = eq.Grid(0.3, 1.7, -1.0, 1.0, nr=57, nz=65)
    F = double_well(g.R, g.Z)
    wall = np.array([(0.75, -0.3), (1.3, -0.3), (1.3, 0.3), (0.75, 0.3)])
    dom = eq.DomainFinder(g, wall).find(F)
    # The map is highest on the wall where the wall is nearest the axis, at
    # (1, +-0.3) (to the interpolation along the wall); the plasma stops
    # there, before the saddles.
    assert dom.limited and dom.psi_boundary == pytest.approx(double_well(1.0, 0.3), rel=1e-3)
    Ri, Zi = g.R[1:-1, 1:-1], g.Z[1:-1, 1:-1]
    want = (F[1:-1, 1:-1] > dom.psi_boundary) & eq.inside_polygon(Ri, Zi, wall)
    assert (dom.mask == want).all() and want.sum() > 50


@pytest.mark.parametrize("make, message", [
    (lambda R, Z: R + Z, "no magnetic axis"),
    (lambda R, Z: -(R - 1) ** 2 - Z ** 2, None),
])
def test_lost_plasma_is_a_clear_error(fk, eq, make, message):
    g = eq.Grid(0.3, 1.7, -1.0, 1.0, nr=33, nz=33)
    finder = eq.DomainFinder(g)
    if message:
        with pytest.raises(eq.EquilibriumError, match=message):
            finder.find(make(g.R, g.Z))
    else:
        # No X-point, no limiter: the box limits the plasma, which then
        # touches it.
        assert finder.find(make(g.R, g.Z)).touches_box


def test_solver_reports_a_plasma_that_reaches_the_box(fk, eq):
    grid, machine, shape, profiles = example.make_problem(nr=33, nz=33)
    machine = eq.Machine(machine.coils)
    shape = eq.Constraints(isoflux=[(0.5, 0.0, 1.6, 0.0), (0.5, 0.0, 1.0, 1.0)])
    with pytest.raises(eq.EquilibriumError, match="touches the grid box"):
        eq.FreeBoundary(grid, machine, shape).solve(profiles)


# --- The record --------------------------------------------------------------

def test_record_meets_current_pressure_and_limits(fk, eq, solved):
    res = solved[65]
    g = res.grid
    assert res.change < 1e-8 and res.history[-1]["change"] == res.change
    assert [h["iteration"] for h in res.history] == list(range(1, res.iterations + 1))
    assert res.J.sum() * g.dr * g.dz == pytest.approx(example.IP, rel=1e-12)
    # beta_p = 4 int p dV / (mu0 Ip^2 R_axis), p from its own primitive:
    # with x the normalised flux and one P function x - 1, p = alpha_P D (x-1)^2/2.
    x = (res.psi[1:-1, 1:-1] - res.axis[2]) / (res.psi_boundary - res.axis[2])
    delta = res.psi_boundary - res.axis[2]
    p = res.profiles.alpha_p * delta * (x - 1) ** 2 / 2 * res.mask
    beta = 4 * (2 * math.pi * (g.R[1:-1, 1:-1] * p).sum() * g.dr * g.dz) / (
        MU0 * example.IP ** 2 * res.axis[0])
    assert beta == pytest.approx(example.BETA_P, rel=1e-9)
    assert res.profiles.beta_p == pytest.approx(beta, rel=1e-9)
    lo, hi = res.machine.limits
    assert ((lo <= res.currents) & (res.currents <= hi)).all()
    # The boundary passes through the X-point, and every isoflux pair's
    # residual is what the result reports.
    assert res.xpoints[0, :2] == pytest.approx((0.891, -0.61), abs=0.02)
    assert len(res.boundary) > 60
    assert res.converged and res.shape_met and "shape met" in res.status
    pairs = np.array(example.shape_constraints().isoflux)
    v = eq.interpolate(g, res.psi, pairs[:, [0, 2]], pairs[:, [1, 3]])
    assert np.abs((v[:, 0] - v[:, 1]) - res.isoflux_residual).max() < 5e-3 * abs(delta)
    assert res.xpoint_distance[0] < max(g.dr, g.dz)


def test_reversed_current_gives_the_negated_equilibrium(fk, eq):
    """Flux, coil fit and profiles are linear in the current, and the limits
    symmetric: a negative plasma current (its axis a minimum) with the same
    pressure negates the map, p' changing sign with the flux."""
    grid, machine, shape, _ = example.make_problem(nr=33, nz=33)
    solver = eq.FreeBoundary(grid, machine, shape)
    plus = solver.solve(eq.Profiles(ip=2e5, p_axis=5e3))
    minus = solver.solve(eq.Profiles(ip=-2e5, p_axis=5e3))
    assert minus.iterations == plus.iterations and (minus.mask == plus.mask).all()
    assert np.abs(minus.psi + plus.psi).max() <= 1e-10 * np.abs(plus.psi).max()
    assert np.abs(minus.currents + plus.currents).max() <= 1e-10 * np.abs(plus.currents).max()


@pytest.mark.parametrize("option, message", [
    (dict(relax=0), "relax must lie in"), (dict(relax=1.5), "relax must lie in"),
    (dict(tol=0), "tol is the relative change"), (dict(tol=1e300), "tol is the relative change"),
    (dict(max_iterations=0), "max_iterations must be"), (dict(anderson=-1), "anderson must be"),
    (dict(max_iterations=2.5), "max_iterations must be a whole number"),
    (dict(order=3), "order must be 2 or 4")])
def test_solve_refuses_meaningless_options(fk, eq, option, message):
    grid, machine, shape, profiles = example.make_problem(nr=33, nz=33)
    with pytest.raises(fk.Error, match=message) as caught:
        eq.FreeBoundary(grid, machine, shape).solve(profiles, **option)
    assert caught.value.identifier == "eq:input"


def test_anderson_mixing_reaches_the_plain_iterations_equilibrium_sooner(eq):
    grid, machine, shape, profiles = example.make_problem(nr=33, nz=33)
    solver = eq.FreeBoundary(grid, machine, shape)
    plain = solver.solve(profiles, relax=1.0, tol=1e-11, anderson=0)
    mixed = solver.solve(profiles, relax=1.0, tol=1e-11)
    assert mixed.iterations < 0.7 * plain.iterations
    assert (mixed.mask == plain.mask).all()
    assert np.abs(mixed.psi - plain.psi).max() <= 1e-9 * np.abs(plain.psi).max()


def test_current_limits_bind(fk, eq):
    grid, machine, shape, profiles = example.make_problem(nr=33, nz=33)
    machine = eq.Machine([dataclasses.replace(c, i_min=-6e3, i_max=6e3) for c in machine.coils],
                         limiter=machine.limiter)
    with pytest.warns(eq.ShapeWarning, match="coil.s. at a current limit"):
        res = eq.FreeBoundary(grid, machine, shape).solve(profiles)
    assert not res.shape_met and res.coils_at_limit
    assert np.abs(res.currents).max() <= 6e3 * (1 + 1e-9)
    assert np.isclose(np.abs(res.currents), 6e3, rtol=1e-6).any()


# --- Python and Octave ----------------------------------------------------------

@pytest.mark.skipif(not shutil.which("octave-cli") or
                    not os.path.isfile(os.path.join(BUILD_DIR, "octave", "eqfreeboundary.m")),
                    reason="no Octave build")
def test_python_and_octave_give_the_same_equilibrium(fk, eq, tmp_path):
    """The example machine in both hosts, each solved to a relative change of
    1e-11: the same iterations, domain, coil currents and map, bit for bit."""
    dump = tmp_path / "octave.txt"
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1", FLUXKERNELS_EQ_DUMP=str(dump),
               FLUXKERNELS_EQ_TOL="1e-11", FLUXKERNELS_OUTDIR=str(tmp_path),
               FLUXKERNELS_BUILD=os.path.abspath(BUILD_DIR))
    done = subprocess.run(["octave-cli", "--norc", "--no-window-system", "--no-history", "--quiet",
                           "--eval", "warning ('off', 'Octave:gnuplot-graphics'); run ('%s')"
                           % os.path.join(EXAMPLES, "free_boundary.m")],
                          capture_output=True, text=True, env=env, timeout=600, cwd=tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr
    values = np.loadtxt(dump)
    grid, machine, shape, profiles = example.make_problem()
    res = eq.FreeBoundary(grid, machine, shape).solve(profiles, relax=1.0, tol=1e-11)
    nc, nodes = len(machine.coils), grid.nz * grid.nr
    iterations, axis, level = values[0], values[1:4], values[4]
    currents = values[5:5 + nc]
    psi = values[5 + nc:5 + nc + nodes].reshape((grid.nz, grid.nr), order="F")
    mask = values[5 + nc + nodes:].reshape(res.mask.shape, order="F") != 0
    # One core in both hosts: the same bits.
    assert iterations == res.iterations
    assert (mask == res.mask).all()
    assert psi.tobytes() == res.psi.tobytes()
    assert currents.tobytes() == res.currents.tobytes()
    assert axis.tobytes() == np.array(res.axis).tobytes()
    assert level == res.psi_boundary


@pytest.mark.skipif(not shutil.which("octave-cli") or
                    not os.path.isfile(os.path.join(BUILD_DIR, "octave", "eqgrid.m")),
                    reason="no Octave build")
def test_grid_has_the_octave_grids_bits(fk, eq, tmp_path):
    """Coordinates, operator and boundary order of eq.Grid and eqgrid, bit
    for bit (the factor sets' shifts 2 cos(l pi/(nz-1)) are where a vector
    cosine would differ in the last bit)."""
    grids = [(0.3, 1.8, -1.2, 1.2, 65, 65), (0.45, 1.7, -0.9, 1.1, 21, 33)]
    script = "addpath ('%s');\n" % os.path.abspath(os.path.join(BUILD_DIR, "octave"))
    for k, (r0, r1, z0, z1, nr, nz) in enumerate(grids):
        script += (f"g = eqgrid ([{r0!r} {r1!r}], [{z0!r} {z1!r}], {nr}, {nz});\n"
                   f"f = fopen ('{tmp_path}/{k}.txt', 'w');\n"
                   "fprintf (f, '%.17g\\n', [g.r(:); g.z(:); g.CQ(:); g.CR(:); g.CS(:); g.CX(:); "
                   "g.CI; g.CO; g.bindex(:) - 1]);\nfclose (f);\n")
    done = subprocess.run(["octave-cli", "--norc", "--no-window-system", "--no-history", "--quiet",
                           "--eval", script], capture_output=True, text=True, timeout=300,
                          env=dict(os.environ, OPENBLAS_NUM_THREADS="1"))
    assert done.returncode == 0, done.stderr
    for k, (r0, r1, z0, z1, nr, nz) in enumerate(grids):
        g = eq.Grid(r0, r1, z0, z1, nr=nr, nz=nz)
        ours = np.concatenate([np.ravel(v, order="F") for v in
                               (g.r, g.z, g.CQ, g.CR, g.CS, g.CX, [g.CI, g.CO], g.boundary_index)])
        theirs = np.loadtxt(tmp_path / f"{k}.txt")
        assert ours.shape == theirs.shape
        assert ours.tobytes() == theirs.tobytes(), np.flatnonzero(ours != theirs)[:5]


def test_python_example_prints_its_summary_and_draws(tmp_path):
    os.symlink(os.path.abspath(os.path.join(BUILD_DIR, "python")), tmp_path / "python")
    done = subprocess.run([sys.executable, os.path.join(EXAMPLES, "free_boundary.py"),
                           str(tmp_path)], capture_output=True, text=True, timeout=300,
                          env=dict(os.environ, OPENBLAS_NUM_THREADS="1"))
    assert done.returncode == 0, done.stdout + done.stderr
    assert "(diverted)" in done.stdout and "coil currents (kA per turn):" in done.stdout
    assert (tmp_path / "example" / "free_boundary.png").stat().st_size > 0


def test_the_core_gives_the_equilibrium_the_python_layer_gave(eq):
    """The README's example as the Python layer that the core replaced
    solved it (its map, currents and iterations kept in a fixture): the
    same equilibrium to 1e-9, the iteration count within one."""
    before = np.load(os.path.join(os.path.dirname(__file__), "fixtures", "example_before_core.npz"))
    grid, machine, shape, profiles = example.make_problem()
    res = eq.FreeBoundary(grid, machine, shape).solve(profiles, relax=1.0)
    assert abs(res.iterations - int(before["iterations"])) <= 1
    assert np.abs(res.psi - before["psi"]).max() <= 1e-9 * np.abs(before["psi"]).max()
    assert np.abs(res.currents - before["currents"]).max() <= 1e-9 * np.abs(before["currents"]).max()
    assert (res.mask == before["mask"]).all()


def test_physics_and_geqdsk_of_the_example(eq, solved, tmp_path):
    """The physics of the example against its own invariants, and a G EQDSK
    file of it that reads back to the same numbers and the same q."""
    res = solved[65]
    res.solved_with.fvac = 1.2
    ph = res.physics()
    assert ph.beta_p == pytest.approx(example.BETA_P, rel=1e-9)
    assert ph.ip == pytest.approx(example.IP, rel=1e-12)
    assert ph.current[-1] == pytest.approx(example.IP, rel=2e-3)
    assert 1 < ph.q0 < ph.q95 and ph.elongation == pytest.approx(1.6, rel=0.15)
    assert ph.lcfs.shape[1] == 2 and len(ph.strike_points) >= 1
    assert np.isfinite(ph.coil_force_r).all() and np.isfinite(ph.coil_force_z).all()
    written = eq.write_geqdsk(tmp_path / "example.geqdsk", res)
    back = eq.read_geqdsk(tmp_path / "example.geqdsk")
    assert (back.nw, back.nh) == (65, 65) and back.current == pytest.approx(example.IP, rel=1e-9)
    assert np.abs(back.psi - res.psi).max() <= 1e-8 * np.abs(res.psi).max()
    assert np.abs(back.qpsi - written.qpsi).max() <= 1e-8 * np.abs(written.qpsi).max()
    inner = back.qpsi[:60]
    assert np.abs(back.q_traced[:60] - inner).max() <= 1e-6 * np.abs(inner).max()
    (tmp_path / "short.geqdsk").write_text("\n".join((tmp_path / "example.geqdsk").read_text().splitlines()[:20]))
    with pytest.raises(ValueError, match="G EQDSK|geqdsk|truncated|missing"):
        eq.read_geqdsk(tmp_path / "short.geqdsk")


def test_a_result_draws_itself(eq, solved):
    """The plot of a result puts the axis and X-points where they are (no
    (r, z) for (z, r) mix-up) and explains the coils' colours."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    res = solved[33]
    fig, ax = plt.subplots()
    h = res.plot(ax=ax)
    r, z = h["axis"].get_data()
    assert (r[0], z[0]) == (res.axis[0], res.axis[1])
    labels = [t.get_text() for t in h["legend"].get_texts()]
    assert "coil current > 0" in labels and h["colorbar"] is not None
    plt.close(fig)

"""What the equilibrium solver refuses, what it reports it met, and the
rules of its parts that a cross-host comparison cannot check now that both
hosts run one core."""
import dataclasses
import math
import os
import sys
import threading
import warnings

import numpy as np
import pytest

EXAMPLES = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "examples"))
sys.path.insert(0, EXAMPLES)
sys.dont_write_bytecode = True
import free_boundary as example  # noqa: E402


@pytest.fixture(scope="module")
def eq():
    from fluxkernels import equilibrium
    return equilibrium


def problem(eq, coils=None, limiter=example.LIMITER, shape=None, n=33, **machine):
    grid = eq.Grid(0.3, 1.8, -1.2, 1.2, nr=n, nz=n)
    coils = coils or [eq.Coil(name, r, z, dr, dz, turns=t, i_min=lo, i_max=hi)
                      for name, r, z, dr, dz, t, lo, hi in example.COILS]
    return grid, eq.Machine(coils, limiter=limiter, **machine), shape or example.shape_constraints()


def replace_coil(eq, k, **change):
    coils = [eq.Coil(name, r, z, dr, dz, turns=t, i_min=lo, i_max=hi)
             for name, r, z, dr, dz, t, lo, hi in example.COILS]
    coils[k] = dataclasses.replace(coils[k], **change)
    return coils


# --- Refusals: one table, each naming the culprit and the rule ---------------

def bad_inputs(eq):
    nan, inf = math.nan, math.inf
    P = lambda **kw: eq.Profiles(**dict(dict(ip=3e5, beta_p=0.4), **kw))
    iso = example.shape_constraints().isoflux
    return [
        ("coil r nan", lambda: problem(eq, replace_coil(eq, 1, r=nan)), "coil PF1U: r must be finite"),
        ("coil r negative", lambda: problem(eq, replace_coil(eq, 1, r=-0.5)), "filaments must lie at r > 0"),
        ("coil r zero", lambda: problem(eq, replace_coil(eq, 0, r=0.0)), "filaments must lie at r > 0"),
        ("coil side inf", lambda: problem(eq, replace_coil(eq, 1, dz=inf)), "coil PF1U: dz must be finite"),
        ("turns nan", lambda: problem(eq, replace_coil(eq, 2, turns=nan)), "turns must be finite"),
        ("i_min > i_max", lambda: problem(eq, replace_coil(eq, 3, i_min=1e4, i_max=-1e4)), "needs i_min <= i_max"),
        ("i_min nan", lambda: problem(eq, replace_coil(eq, 3, i_min=nan)), "i_min and i_max must be numbers"),
        ("limiter (z, r)", lambda: problem(eq, limiter=[(z, r) for r, z in example.LIMITER]), "given as (z, r)"),
        ("limiter vertex inf", lambda: problem(eq, limiter=[(inf, 0.0)] + example.LIMITER[1:]), "must be finite"),
        ("limiter crosses itself", lambda: problem(eq, limiter=[(0.5, -0.5), (1.5, 0.5), (1.5, -0.5), (0.5, 0.5)]),
         "crosses itself"),
        ("limiter outside grid", lambda: eq.FreeBoundary(*problem(eq, limiter=[(3, -1), (4, -1), (4, 1), (3, 1)])),
         "encloses no interior node"),
        ("coil inside limiter", lambda: eq.FreeBoundary(*problem(eq, replace_coil(eq, 7, r=1.0, z=0.0))),
         "coil PF4 lies inside the limiter"),
        ("X-point outside grid", lambda: eq.FreeBoundary(*problem(eq, shape=eq.Constraints(isoflux=iso, xpoints=[(0.9, -1.5)]))),
         "xpoints entry 1 has the point"),
        ("X-point at r < 0", lambda: eq.FreeBoundary(*problem(eq, shape=eq.Constraints(isoflux=iso, xpoints=[(-0.9, -0.6)]))),
         "outside the grid"),
        ("isoflux nan", lambda: eq.FreeBoundary(*problem(eq, shape=eq.Constraints(isoflux=[(1.0, 0.0, nan, 0.2)]))),
         "isoflux must be finite"),
        ("tikhonov negative", lambda: eq.FreeBoundary(*problem(eq, shape=eq.Constraints(isoflux=iso, tikhonov=-1))),
         "tikhonov must be finite and >= 0"),
        ("tikhonov nan", lambda: eq.FreeBoundary(*problem(eq, shape=eq.Constraints(isoflux=iso, tikhonov=nan))),
         "tikhonov must be finite and >= 0"),
        ("beta_p negative", lambda: P(beta_p=-1), "beta_p must be finite and >= 0"),
        ("p_axis negative", lambda: P(beta_p=None, p_axis=-1e3), "p_axis must be finite and >= 0"),
        ("ip zero", lambda: P(ip=0), "ip must be finite and non-zero"),
        ("ip inf", lambda: P(ip=inf), "ip must be finite and non-zero"),
        ("grid too small", lambda: eq.Grid(0.3, 1.8, -1.2, 1.2, nr=4, nz=5), "needs nz - 1 a power of two"),
        ("grid fractional", lambda: eq.Grid(0.3, 1.8, -1.2, 1.2, nr=33.5, nz=33), "nr must be a whole number"),
        ("grid box nan", lambda: eq.Grid(0.3, nan, -1.2, 1.2, nr=33, nz=33), "r_max must be finite"),
    ]


def test_bad_inputs_are_refused_naming_the_culprit(fk, eq):
    for name, make, message in bad_inputs(eq):
        with pytest.raises(fk.Error) as caught:
            make()
        assert caught.value.identifier == "eq:input", name
        assert message in str(caught.value), (name, str(caught.value))


def test_singular_fit_is_an_error_naming_the_counts(fk, eq):
    grid, machine, _ = problem(eq)
    shape = eq.Constraints(isoflux=[(1.3, 0.0, 0.7, 0.0)], tikhonov=0)
    with pytest.raises(fk.Error, match="1 constraint rows for 8 free coil currents") as caught:
        eq.FreeBoundary(grid, machine, shape)
    assert caught.value.identifier == "eq:singularFit"


# --- What the result says was met --------------------------------------------

def test_a_shape_the_coils_cannot_hold_is_reported_not_met(eq):
    """At 10 MA every coil saturates: the solve may converge, but the result
    and a warning say the shape was missed and which coils sit at a limit."""
    solver = eq.FreeBoundary(*problem(eq))
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        try:
            res = solver.solve(eq.Profiles(ip=10e6, beta_p=0.4))
        except eq.EquilibriumError as e:
            res = e.result
            assert res is not None and not res.converged
    assert not res.shape_met and res.coils_at_limit
    if res.converged:
        assert any(issubclass(w.category, eq.ShapeWarning) for w in seen)
        assert "shape NOT met" in res.status


def test_a_plasma_of_a_few_nodes_is_lost_not_converged(eq):
    """Coils limited to 1 A cannot hold 300 kA: the plasma shrinks against
    the limiter to a handful of nodes, which is a lost plasma."""
    coils = [eq.Coil(name, r, z, dr, dz, turns=t, i_min=-1, i_max=1)
             for name, r, z, dr, dz, t, lo, hi in example.COILS]
    solver = eq.FreeBoundary(*problem(eq, coils))
    with pytest.raises(eq.EquilibriumError) as caught:
        solver.solve(eq.Profiles(ip=3e5, beta_p=0.4), min_domain_points=30)
    assert caught.value.identifier in ("eq:plasmaLost", "eq:noConvergence")


def test_a_filament_on_a_grid_node_gives_a_finite_flux(eq):
    grid = eq.Grid(0.3, 1.8, -1.2, 1.2, nr=33, nz=33)
    on_node = eq.Coil("N", grid.r[3], grid.z[5], turns=10)
    psi = eq.Machine([on_node]).flux(grid.R, grid.Z)
    assert np.isfinite(psi).all()
    # Inside the wire the flux still peaks at its centre.
    k = np.argmax(psi)
    assert (grid.R.ravel()[k], grid.Z.ravel()[k]) == (grid.r[3], grid.z[5])


# --- The parts' own rules -------------------------------------------------------

def test_a_saddle_behind_another_hill_is_no_xpoint(eq):
    """Three hills in a row, the axis on the first: the saddle between the
    first two bounds the plasma; the one between the second and third lies
    lower still, but the flux climbs the second hill on the way to it, so
    it is no X-point of this plasma (dropping that check would list it)."""
    g = eq.Grid(0.3, 1.7, -1.0, 1.0, nr=57, nz=65)
    hill = lambda r0, h: h * np.exp(-((g.R - r0) ** 2 + g.Z ** 2) / 0.02)
    F = hill(0.6, 1.0) + hill(1.0, 0.9) + hill(1.4, 0.85)
    d = eq.DomainFinder(g).find(F)
    assert d.axis[0] == pytest.approx(0.6, abs=0.02)
    assert d.xpoints.shape[0] == 1 and d.xpoints[0, 0] == pytest.approx(0.8, abs=0.03)
    assert not d.limited and d.psi_boundary == d.xpoints[0, 2]


def test_fit_with_one_bound_binding(eq):
    """Only the upper limit of coil B binds: the fit must not return the
    unconstrained currents (a bounds test that passes when either side
    holds would)."""
    g = eq.Grid(0.5, 1.5, -0.5, 0.5, nr=9, nz=9)
    machine = eq.Machine([eq.Coil("A", 1.0, 1.0, i_min=-1e3, i_max=1e3),
                          eq.Coil("B", 1.0, -1.0, i_min=-1e3, i_max=30)])
    shape = eq.Constraints(isoflux=[(1.0, 0.25, 1.0, -0.25)], tikhonov=1e-6)
    currents, met = eq.CoilFit(g, machine, shape).fit(1e-4 * g.Z, return_converged=True)
    assert met and currents[1] == pytest.approx(30, rel=1e-6) and -1e3 < currents[0] < 0


def test_circuits_fixed_coils_and_polygons(eq):
    """A circuit of the two PF2 coils wired with opposite signs carries one
    current; a coil held at a fixed current keeps it; a square polygon is
    the rectangle of the same cells."""
    coils = replace_coil(eq, 3, circuit="PF2", circuit_sign=1.0)
    coils[4] = dataclasses.replace(coils[4], circuit="PF2", circuit_sign=-1.0)
    coils[0] = dataclasses.replace(coils[0], fixed=True, current=1.5e3)
    res = eq.FreeBoundary(*problem(eq, coils)).solve(eq.Profiles(ip=3e5, beta_p=0.4))
    assert res.currents[3] == -res.currents[4] and res.currents[0] == 1.5e3
    assert len(res.circuit_currents) == 6
    square = eq.Coil("S", polygon=[(1.0, 0.0), (1.2, 0.0), (1.2, 0.2), (1.0, 0.2)], spacing=0.05)
    rect = eq.Coil("R", 1.1, 0.1, 0.2, 0.2, n_r=4, n_z=4)
    for a, b in zip(square.filaments(), rect.filaments()):
        assert np.allclose(a, b, rtol=0, atol=1e-15)


def test_total_current_limit_holds(eq):
    res = eq.FreeBoundary(*problem(eq, total_current_limit=2e5)).solve(
        eq.Profiles(ip=3e5, beta_p=0.4), max_iterations=300)
    turns = np.array([row[5] for row in example.COILS])
    assert abs(turns @ res.currents) <= 2e5 * (1 + 1e-6)


def test_warm_start_and_threads_give_what_serial_solves_give(eq):
    solver = eq.FreeBoundary(*problem(eq))
    cases = [eq.Profiles(ip=ip, beta_p=0.4) for ip in (2e5, 2.5e5, 3e5, 3.5e5)]
    serial = [solver.solve(p) for p in cases]
    out = [None] * len(cases)

    def run(k):
        out[k] = solver.solve(cases[k])

    threads = [threading.Thread(target=run, args=(k,)) for k in range(len(cases))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for a, b in zip(serial, out):
        assert a.psi.tobytes() == b.psi.tobytes() and a.iterations == b.iterations
    warm = solver.solve(cases[1], warm=serial[0])
    assert warm.iterations < serial[1].iterations
    assert np.abs(warm.psi - serial[1].psi).max() < 1e-7 * np.abs(serial[1].psi).max()


def test_results_pickle(eq):
    import pickle
    res = eq.FreeBoundary(*problem(eq)).solve(eq.Profiles(ip=3e5, beta_p=0.4))
    back = pickle.loads(pickle.dumps(res))
    assert back.psi.tobytes() == res.psi.tobytes() and back.grid.nr == res.grid.nr
    assert back.machine.names == res.machine.names


def test_every_vector_path_gives_the_same_equilibrium(eq, tmp_path):
    """The core's grid-wide loops run on the kernels' vector path, which
    FLUXKERNELS_SIMD lowers: the narrowest path gives the same bits."""
    import subprocess
    script = ("import sys, numpy as np; sys.path.insert(0, %r); import free_boundary as ex; "
              "from fluxkernels import equilibrium as eq; g, m, s, p = ex.make_problem(nr=33, nz=33); "
              "np.save(sys.argv[1], eq.FreeBoundary(g, m, s).solve(p, relax=1.0).psi)" % EXAMPLES)
    out = {}
    for path in ("sse2", "avx512"):
        target = tmp_path / f"{path}.npy"
        env = dict(os.environ, FLUXKERNELS_SIMD=path, OPENBLAS_NUM_THREADS="1")
        done = subprocess.run([sys.executable, "-c", script, str(target)], env=env,
                              capture_output=True, text=True, timeout=300)
        assert done.returncode == 0, done.stderr
        out[path] = np.load(target)
    assert out["sse2"].tobytes() == out["avx512"].tobytes()

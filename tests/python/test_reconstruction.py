"""Reconstruction from magnetic measurements: an equilibrium's own synthetic
readings give it back (boundary, Ip, beta_p, li, q95) in either basis set,
noisy readings give chi^2 in its band and uncertainties that cover the
truth, and bad data is dropped or refused as documented.

li is li3 (2 int Bp^2 dV / (mu0^2 Ip^2 R_geo)), the form the magnetics'
beta_p + li/2 is usually quoted with; its R_geo comes from the boundary,
which the fit holds to a millimetre, not from the axis, which it holds
least well."""
import dataclasses
import os
import shutil
import subprocess
import sys
import warnings

import numpy as np
import pytest

from conftest import BUILD_DIR

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "examples"))


@pytest.fixture(scope="module")
def eq(fk):
    from fluxkernels import equilibrium
    return equilibrium


@pytest.fixture(scope="module")
def cases(eq):
    """Diverted and limited equilibria at two beta_p each (0.4 and 1.0
    diverted, 0.8 and 0.3 limited; li3 0.85, 0.94, 0.97, 0.87), each with
    the pairbasis sizes that hold its profiles; 24 flux loops, 24 probes,
    the Rogowski coil and 8 coil currents (57 measurements)."""
    import free_boundary
    grid, machine, shape, profiles = free_boundary.make_problem()
    fvac = profiles.fvac
    iso = [(0.46, 0.0, 1.20, 0.0), (0.46, 0.0, 0.83, 0.45), (0.46, 0.0, 0.83, -0.45),
           (0.46, 0.0, 1.1, 0.3), (0.46, 0.0, 1.1, -0.3)]

    def limited(**p):
        return eq.solve(grid, machine, eq.Constraints(isoflux=iso), eq.Profiles(ip=250e3, fvac=fvac, **p))
    out = dict(grid=grid, machine=machine, fvac=fvac,
               diagnostics=eq.ring(machine, 1.04, 0.0, 0.66, 1.16, 24) + [eq.Rogowski()])
    out["diverted"] = (eq.solve(grid, machine, shape, profiles), dict(n_p=1, n_ff=2))
    out["diverted_high_beta"] = (
        eq.solve(grid, machine, shape, eq.Profiles(ip=profiles.ip, beta_p=1.0, ff_shape=(1.0, -0.4),
                                                   fvac=fvac)), dict(n_p=1, n_ff=2))
    out["limited"] = (limited(beta_p=0.8, p_shape=(1.0, 0.3)), dict(n_p=2, n_ff=1))
    out["limited_low_beta"] = (limited(beta_p=0.3, ff_shape=(1.0, 0.8)), dict(n_p=1, n_ff=2))
    for name in ("diverted", "diverted_high_beta", "limited", "limited_low_beta"):
        assert out[name][0].converged and out[name][0].limited == name.startswith("limited")
    return out


def boundary_gap(a, b):
    """The largest distance from a point of boundary a to the closed polygon b."""
    c = np.vstack([b, b[:1]])
    p, q = c[:-1], c[1:]
    d = q - p
    worst = 0.0
    for x in a:
        t = np.clip(np.einsum("ij,ij->i", x - p, d) / np.einsum("ij,ij->i", d, d), 0, 1)
        worst = max(worst, np.min(np.hypot(*(p + t[:, None] * d - x).T)))
    return worst


@pytest.mark.parametrize("name, basis", [
    ("diverted", None), ("diverted_high_beta", None), ("limited", None), ("limited_low_beta", None),
    # tribasis holds one p' function: the truths whose pressure is one.
    ("diverted", "tribasis"), ("diverted_high_beta", "tribasis"), ("limited_low_beta", "tribasis")])
def test_noise_free_readings_give_the_equilibrium_back(eq, cases, name, basis):
    truth, sizes = cases[name]
    data = eq.synthetic(truth, cases["diagnostics"])
    options = sizes if basis is None else dict(basis=basis)
    rec = eq.reconstruct(cases["grid"], cases["machine"], data, fvac=cases["fvac"], **options)
    assert rec.converged and rec.n_used == 57, rec.status
    assert rec.equilibrium.limited == truth.limited
    assert boundary_gap(rec.equilibrium.boundary, truth.boundary) < 1e-3
    assert boundary_gap(truth.boundary, rec.equilibrium.boundary) < 1e-3
    assert abs(rec.ip / truth.profiles.ip - 1) < 1e-3
    assert abs(rec.beta_p / truth.profiles.beta_p - 1) < 1e-2
    known = truth.physics(coil_forces=False)
    assert abs(rec.physics.li3 / known.li3 - 1) < 2e-2
    assert abs(rec.physics.q95 / known.q95 - 1) < 1e-2
    assert np.max(np.abs(rec.residual)) < 1e-3
    np.testing.assert_allclose(rec.equilibrium.currents, truth.currents, rtol=1e-4, atol=1.0)
    # The record is the equilibrium's own: physics() of it gives the same.
    assert rec.equilibrium.physics(coil_forces=False).li3 == rec.physics.li3


@pytest.mark.parametrize("name", ["diverted", "limited"])
def test_one_percent_noise_chi2_band_and_beta_p_and_li_coverage(eq, cases, name):
    truth, basis = cases[name]
    r = eq.Reconstructor(cases["grid"], cases["machine"],
                         eq.synthetic(truth, cases["diagnostics"]), fvac=cases["fvac"], **basis)
    li = truth.physics(coil_forces=False).li3
    seeds = range(50)
    covered, li_covered, chi2 = 0, 0, []
    warm = None
    for seed in seeds:
        data = eq.synthetic(truth, cases["diagnostics"], noise=True, seed=seed)
        rec = r.reconstruct([d.value for d in data], [d.sigma for d in data], warm=warm)
        assert rec.converged, rec.status
        nu = rec.n_used - rec.n_unknowns
        # chi^2 of nu degrees of freedom: mean nu, standard deviation sqrt(2 nu).
        assert abs(rec.chi2 - nu) < 5 * np.sqrt(2 * nu), (seed, rec.chi2, nu)
        chi2.append(rec.chi2 / nu)
        covered += abs(rec.beta_p - truth.profiles.beta_p) <= 2 * rec.beta_p_sigma
        li_covered += abs(rec.physics.li3 - li) <= 2 * rec.li_sigma
        assert abs(rec.ip - truth.profiles.ip) <= 4 * rec.ip_sigma
        warm = rec
    assert covered >= 0.9 * len(seeds), covered
    assert li_covered >= 0.9 * len(seeds), li_covered
    # The mean of 50 such ratios: 1 within about 3 of its standard deviations.
    assert abs(np.mean(chi2) - 1) < 3 * np.sqrt(2 / 45) / np.sqrt(len(seeds)) + 0.05


def test_same_seed_same_readings_and_the_documented_generator(eq, cases, fk):
    truth, _ = cases["diverted"]
    a = eq.synthetic(truth, cases["diagnostics"], noise=True, seed=7)
    b = eq.synthetic(truth, cases["diagnostics"], noise=True, seed=7)
    c = eq.synthetic(truth, cases["diagnostics"], noise=True, seed=8)
    assert [d.value for d in a] == [d.value for d in b] != [d.value for d in c]

    # SplitMix64, 53-bit uniforms, the Box-Muller cosine branch.
    def deviates(seed, n):
        mask, state, out = (1 << 64) - 1, seed, []

        def nxt():
            nonlocal state
            state = (state + 0x9E3779B97F4A7C15) & mask
            z = state
            z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & mask
            z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & mask
            return (z ^ (z >> 31)) >> 11
        for _ in range(n):
            u1 = 0.0
            while u1 == 0.0:
                u1 = nxt() * 2.0 ** -53
            u2 = nxt() * 2.0 ** -53
            out.append(np.sqrt(-2 * np.log(u1)) * np.cos(2 * np.pi * u2))
        return np.array(out)
    np.testing.assert_allclose(fk._eqcore.normal_deviates(7, 50), deviates(7, 50), rtol=1e-14)


def test_warm_start_from_the_previous_slice(eq, cases):
    truth, basis = cases["diverted"]
    data = eq.synthetic(truth, cases["diagnostics"], noise=True, seed=3)
    r = eq.Reconstructor(cases["grid"], cases["machine"], data, **basis)
    cold = r.reconstruct()
    warm = r.reconstruct(warm=cold)
    assert warm.converged and warm.iterations < cold.iterations
    assert abs(warm.beta_p - cold.beta_p) < 1e-4 * cold.beta_p_sigma + 1e-9
    assert boundary_gap(warm.equilibrium.boundary, cold.equilibrium.boundary) < 1e-5
    # Plain Picard steps reach the same fixed point, in more iterations than
    # the default mixing of the last two: from a cold start, and warm from
    # the slice before (other readings).
    plain = eq.Reconstructor(cases["grid"], cases["machine"], data, anderson=0, **basis)
    after = [d.value for d in eq.synthetic(truth, cases["diagnostics"], noise=True, seed=4)]
    for values, start in ((None, None), (after, cold)):
        a, b = r.reconstruct(values, warm=start), plain.reconstruct(values, warm=start)
        assert a.converged and b.converged and a.iterations < b.iterations
        assert abs(a.beta_p - b.beta_p) < 1e-4 * a.beta_p_sigma
        assert boundary_gap(a.equilibrium.boundary, b.equilibrium.boundary) < 1e-5


def test_bad_data(eq, cases, fk):
    truth, basis = cases["diverted"]
    grid, machine = cases["grid"], cases["machine"]
    data = eq.synthetic(truth, cases["diagnostics"])
    r = eq.Reconstructor(grid, machine, data, **basis)
    values = np.array([d.value for d in data])

    # A missing reading is left out, with a note naming it.
    values[3] = np.nan
    rec = r.reconstruct(values)
    assert rec.converged and rec.n_used == 56 and not rec.used[3] and np.isnan(rec.residual[3])
    assert len(rec.notes) == 1 and "FL04" in rec.notes[0]
    assert abs(rec.ip / truth.profiles.ip - 1) < 1e-3
    # Without fvac no physics record; the equilibrium makes one when asked.
    assert rec.physics is None and np.isnan(rec.li_sigma)
    assert rec.equilibrium.physics(fvac=cases["fvac"], coil_forces=False).li3 > 0

    refusals = [
        # (values, sigmas, constructor diagnostics, words of the message)
        (None, np.r_[0.0, [d.sigma for d in data[1:]]], None, "sigma = 0"),
        (None, np.r_[-1.0, [d.sigma for d in data[1:]]], None, "sigma = -1"),
        (np.r_[values[:10], np.full(47, np.nan)], None, None,
         "9 usable measurements (of 57, the rest missing) for 12 unknowns"),
        (None, None, [eq.FluxLoop("F", 1.9, 0.0, 1.0, sigma=0.0)], "sigma = 0"),
        (None, None, [eq.CoilCurrent("PF9", 1.0, 1.0)], "names no coil"),
    ]
    for vals, sigmas, diags, words in refusals:
        with pytest.raises(fk.Error) as e:
            if diags is None:
                r.reconstruct(vals, sigmas)
            else:
                eq.Reconstructor(grid, machine, diags + data[1:])
        assert words in str(e.value)
    for options, words in [(dict(basis="tribasis", n_p=2), "n_p = 1 and n_ff 1 or 2, got 2 and 2"),
                           (dict(basis="tribasis", n_ff=3), "got 1 and 3"),
                           (dict(basis="legendre"), "basis must be 'pairbasis' or 'tribasis'"),
                           (dict(anderson=9), "anderson must be 0 to 8 past iterations, got 9"),
                           (dict(fvac=0.0), "fvac (R B_phi of the vacuum field, T m) must be")]:
        with pytest.raises(fk.Error) as e:
            eq.Reconstructor(grid, machine, data, **options)
        assert words in str(e.value), (options, str(e.value))

    # A fit stopped early says so, warns, and keeps its last iterate.
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        rec = eq.reconstruct(grid, machine, data, max_iterations=2, **basis)
    assert not rec.converged and "NOT converged" in rec.status and "2 iterations" in rec.status
    assert any(issubclass(w.category, eq.ReconstructionWarning) for w in caught)
    assert rec.equilibrium is not None and np.isfinite(rec.chi2) and rec.iterations == 2


def test_readings_of_a_finer_grid_give_the_boundary_within_5_mm(eq, cases):
    import free_boundary
    fine_grid, machine, shape, profiles = free_boundary.make_problem(nr=129, nz=129)
    fine = eq.solve(fine_grid, machine, shape, profiles)
    data = eq.synthetic(fine, cases["diagnostics"])
    rec = eq.reconstruct(cases["grid"], machine, data, n_p=1, n_ff=2)
    assert rec.converged, rec.status
    assert boundary_gap(rec.equilibrium.boundary, fine.boundary) < 5e-3
    assert abs(rec.ip / fine.profiles.ip - 1) < 1e-3


def test_discharge_pipeline_on_dask_to_netcdf(eq, fk, tmp_path, monkeypatch):
    """The discharge example's path at 12 slices: forward scenario, chunks
    reconstructed on a one-worker LocalCluster, the NetCDF file read back."""
    pytest.importorskip("distributed")
    xr = pytest.importorskip("xarray")
    import discharge
    examples = os.path.dirname(discharge.__file__)
    package = os.path.dirname(os.path.dirname(fk.__file__))
    monkeypatch.setenv("PYTHONPATH", os.pathsep.join([package, examples,
                                                      os.environ.get("PYTHONPATH", "")]))
    t, values, sigmas, truth = discharge.forward(12, progress=False)
    out, wall = discharge.run_dask(values, sigmas, workers=1, chunk=5, progress=False)
    assert out["converged"].sum() == 12 and wall > 0
    assert np.all(np.abs(out["ip"] - truth["ip"]) < 4 * out["ip_sigma"])
    assert np.all(np.abs(out["li"] - truth["li"]) < 4 * out["li_sigma"])
    path = str(tmp_path / "discharge.nc")
    discharge.write_netcdf(path, t, out, truth)
    with xr.open_dataset(path) as ds:
        assert ds.sizes["time"] == 12
        np.testing.assert_array_equal(ds["beta_p"].values, out["beta_p"])
        np.testing.assert_array_equal(ds["kappa_true"].values, truth["kappa"])
        np.testing.assert_array_equal(ds["q95"].values, out["q95"])
        assert ds["ip"].attrs["units"] == "A"


def test_constraints_and_regularisation(eq, cases):
    """A current limit below the truth's current binds (the circuit sits on
    it, qpgeneral's path, at a chi^2 cost); a falling pressure holds at its
    points; Tikhonov regularisation trades chi^2 for smaller uncertainties."""
    import dataclasses
    truth, _ = cases["diverted"]
    grid, machine = cases["grid"], cases["machine"]
    data = eq.synthetic(truth, cases["diagnostics"], noise=True, seed=2)
    free = eq.reconstruct(grid, machine, data)

    k = int(np.argmax(np.abs(truth.currents)))
    cap = 0.9 * abs(truth.currents[k])
    coils = list(machine.coils)
    coils[k] = dataclasses.replace(coils[k], i_min=-cap, i_max=cap)
    capped = eq.reconstruct(grid, eq.Machine(coils, limiter=machine.limiter), data)
    assert capped.converged and capped.fit_met
    assert abs(abs(capped.circuit_currents[k]) - cap) < 1e-6 * cap
    assert capped.chi2 > 2 * free.chi2

    rec = eq.reconstruct(grid, machine, data, n_p=3, falling_pressure=True)
    assert rec.converged and rec.fit_met
    e = rec.equilibrium
    delta = e.psi_boundary - e.axis[2]
    for x in (0.0, 0.25, 0.5, 0.75, 0.95):
        f = np.array([x - 1, x * (x - 1), (2 * x - 1) * x * (x - 1)])
        dp_dx = delta * (f @ rec.normalised[:3])  # dp/dx = p'(x) dpsi/dx
        assert dp_dx <= 1e-9 * np.max(np.abs(rec.normalised[:3] * delta)), x

    plain, tight = (eq.reconstruct(grid, machine, data, n_p=2, n_ff=3, tikhonov=t)
                    for t in (0.0, 1e-3))
    assert plain.converged and tight.converged
    assert np.all(tight.coefficient_sigma < plain.coefficient_sigma)
    assert plain.chi2 < tight.chi2


@pytest.mark.skipif(not shutil.which("octave-cli") or
                    not os.path.isfile(os.path.join(BUILD_DIR, "octave", "eqreconstruct.m")),
                    reason="no Octave build")
def test_octave_slice_loop_has_pythons_bits(eq, tmp_path):
    """examples/discharge.m's 20 slices, reconstructed in Octave warm from
    slice to slice, and the same readings in Python the same way (its
    problem read back from the example's 17-digit files): every slice's Ip,
    beta_p, li, li's sigma, q95, chi^2 and iterations and the last map, bit
    for bit."""
    examples = os.path.join(os.path.dirname(__file__), "..", "..", "examples")
    done = subprocess.run(
        ["octave-cli", "--norc", "--no-window-system", "--no-history", "--quiet", "--eval",
         "addpath ('%s'); discharge (20, '%s');" % (os.path.abspath(examples), tmp_path)],
        capture_output=True, text=True, timeout=300, cwd=tmp_path,
        env=dict(os.environ, OPENBLAS_NUM_THREADS="1", FLUXKERNELS_BUILD=os.path.abspath(BUILD_DIR)))
    assert "20 converged" in done.stdout, done.stdout + done.stderr

    def read(name):
        return np.loadtxt(tmp_path / f"{name}.txt", ndmin=2)
    r0, r1, z0, z1, nr, nz = read("grid")[0]
    grid = eq.Grid(r0, r1, z0, z1, nr=int(nr), nz=int(nz))
    machine = eq.Machine([eq.Coil(f"C{k}", r, z, dr, dz, turns=t, i_min=lo, i_max=hi)
                          for k, (r, z, dr, dz, t, lo, hi) in enumerate(read("coils"))],
                         limiter=read("limiter"))
    values, sigmas = read("values"), read("sigmas")
    diagnostics = []
    for k, (kind, r, z, dr, dz, coil) in enumerate(read("diagnostics")):
        make = [lambda: eq.FluxLoop(f"D{k}", r, z), lambda: eq.Probe(f"D{k}", r, z, (dr, dz)),
                lambda: eq.Rogowski(), lambda: eq.CoilCurrent(f"C{int(coil)}")][int(kind)]
        diagnostics.append(dataclasses.replace(make(), sigma=sigmas[0, k]))
    r = eq.Reconstructor(grid, machine, diagnostics, fvac=1.0)
    rows, warm = [], None
    for k in range(len(values)):
        rec = r.reconstruct(values[k], sigmas[k], warm=warm)
        warm = rec if rec.converged else None
        rows.append([rec.ip, rec.beta_p, rec.physics.li3, rec.li_sigma, rec.physics.q95, rec.chi2,
                     rec.iterations, rec.converged])
    theirs = read("results")
    assert np.array(rows).tobytes() == theirs.tobytes(), np.argwhere(np.array(rows) != theirs)[:5]
    assert rec.equilibrium.psi.tobytes() == read("psi").tobytes()

"""A synthetic discharge of 1000 time slices, reconstructed on Dask from its
own noisy magnetic measurements, written to NetCDF and drawn as time traces.

    OPENBLAS_NUM_THREADS=1 /usr/bin/python3 examples/discharge.py [BUILD] [--slices N] [--workers W]

The forward scenario is the free-boundary example's machine (examples/
free_boundary.py) over one second: the plasma current ramps up from 100 kA
to 300 kA in 0.3 s and stays there; at 0.45 .. 0.6 s the elongation rises
from 1.45 to 1.7; at 0.5 .. 0.7 s heating lifts beta_p from 0.2 to 0.6.
Each slice is a free-boundary solve, warm-started from the one before.
24 flux loops, 24 probes, the Rogowski coil and the 8 coil currents read
each slice with 1% Gaussian noise (seed = the slice's index).

The reconstruction runs on a distributed.LocalCluster of W single-threaded
worker processes, in chunks of consecutive slices, each slice warm-started
from the one before it; a progress bar counts the chunks. The results go to
BUILD/example/discharge.nc (one variable per quantity over time, with the
scenario's true values beside them) and BUILD/example/discharge.png (Ip,
beta_p, li3, q95, kappa, the axis' R and Z, chi^2/(N - n)); li and q95 come
from each slice's physics record (the vacuum field fvac given, as magnetics
do not measure it). examples/discharge.m is the same loop in Octave, on a
smaller machine and without Dask.
"""
import argparse
import os
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)


def smooth(t, t0, t1):
    """0 before t0, 1 after t1, a cubic smoothstep between."""
    x = np.clip((np.asarray(t, dtype=float) - t0) / (t1 - t0), 0.0, 1.0)
    return x * x * (3 - 2 * x)


def scenario(n):
    """Times (s) and the programmed Ip (A), kappa and beta_p of n slices."""
    t = np.linspace(0.0, 1.0, n)
    ip = 100e3 + 200e3 * smooth(t, 0.0, 0.3)
    kappa = 1.45 + 0.25 * smooth(t, 0.45, 0.6)
    beta_p = 0.2 + 0.4 * smooth(t, 0.5, 0.7)
    return t, ip, kappa, beta_p


def diagnostics(machine):
    from fluxkernels import equilibrium as eq
    return eq.ring(machine, 1.04, 0.0, 0.66, 1.16, 24) + [eq.Rogowski()]


def elongation(boundary):
    r, z = boundary[:, 0], boundary[:, 1]
    return (z.max() - z.min()) / (r.max() - r.min())


def forward(n, progress=True):
    """The scenario's equilibria: the measured values and sigmas (n-by-57)
    and the true Ip, beta_p, kappa and axis of every slice."""
    import warnings
    import free_boundary as fb
    from fluxkernels import equilibrium as eq
    grid, machine, _, _ = fb.make_problem()
    diags = diagnostics(machine)
    t, ip, kappa, beta_p = scenario(n)
    solvers, values, sigmas = {}, [], []
    truth = {k: np.empty(n) for k in ("ip", "beta_p", "li", "q95", "kappa", "r_axis", "z_axis")}
    prev = None
    for k in range(n):
        key = round(float(kappa[k]), 3)
        if key not in solvers:
            solvers[key] = eq.FreeBoundary(grid, machine, fb.shape_constraints(kappa=key))
        profiles = eq.Profiles(ip=float(ip[k]), beta_p=float(beta_p[k]), p_shape=(1.0,),
                               ff_shape=(1.0, 0.5), fvac=fb.FVAC)
        with warnings.catch_warnings():
            # At the lowest currents the coils meet the shape only to ~10%
            # of the flux span: a scenario need not be exact to be read.
            warnings.simplefilter("ignore", eq.ShapeWarning)
            res = solvers[key].solve(profiles, relax=1.0, warm=prev, tol=1e-9)
        prev = res
        data = eq.synthetic(res, diags, noise=True, seed=k)
        values.append([d.value for d in data])
        sigmas.append([d.sigma for d in data])
        truth["ip"][k] = res.profiles.ip
        truth["beta_p"][k] = res.profiles.beta_p
        ph = res.physics(coil_forces=False)
        truth["li"][k], truth["q95"][k] = ph.li3, ph.q95
        truth["kappa"][k] = elongation(res.boundary)
        truth["r_axis"][k], truth["z_axis"][k] = res.axis[0], res.axis[1]
        if progress and (k + 1) % max(1, n // 10) == 0:
            print(f"  forward scenario: {k + 1}/{n} slices", flush=True)
    return t, np.array(values), np.array(sigmas), truth


QUANTITIES = ("ip", "ip_sigma", "beta_p", "beta_p_sigma", "li", "li_sigma", "q95", "kappa",
              "r_axis", "z_axis", "chi2", "n_used", "n_unknowns", "iterations", "converged")


def reconstruct_chunk(start, values, sigmas):
    """Reconstruct consecutive slices, each warm-started from the one
    before (the first cold); one record of QUANTITIES per slice."""
    import warnings
    import free_boundary as fb
    from fluxkernels import equilibrium as eq
    grid, machine, _, _ = fb.make_problem()
    r = eq.Reconstructor(grid, machine, [replace_sigma(d, s) for d, s in
                                         zip(diagnostics(machine), sigmas[0])], n_p=1, n_ff=2,
                         fvac=fb.FVAC)
    out = {q: np.empty(len(values)) for q in QUANTITIES}
    warm = None
    for k in range(len(values)):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            rec = r.reconstruct(values[k], sigmas[k], warm=warm)
        # A slice that lost its plasma does not seed the next one.
        warm = rec if rec.equilibrium is not None and rec.converged else None
        e = rec.equilibrium
        ok = e is not None and e.boundary is not None and len(e.boundary) > 2
        ph = rec.physics
        row = dict(ip=rec.ip, ip_sigma=rec.ip_sigma, beta_p=rec.beta_p,
                   beta_p_sigma=rec.beta_p_sigma, li=ph.li3 if ph else np.nan,
                   li_sigma=rec.li_sigma, q95=ph.q95 if ph else np.nan,
                   kappa=elongation(e.boundary) if ok else np.nan,
                   r_axis=e.axis[0] if ok else np.nan, z_axis=e.axis[1] if ok else np.nan,
                   chi2=rec.chi2, n_used=rec.n_used, n_unknowns=rec.n_unknowns,
                   iterations=rec.iterations, converged=float(rec.converged))
        for q in QUANTITIES:
            out[q][k] = row[q]
    return start, out


def replace_sigma(d, s):
    from dataclasses import replace
    return replace(d, sigma=float(s))


def run_dask(values, sigmas, workers, chunk=50, progress=True):
    """Every slice reconstructed on a LocalCluster of `workers` processes;
    returns the records in time order and the wall time (s) of the
    reconstruction alone (the cluster started and warm)."""
    from distributed import Client, LocalCluster, as_completed
    n = len(values)
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                      dashboard_address=None, silence_logs=40) as cluster, Client(cluster) as client:
        # Every worker imports the package once before the clock starts.
        client.run(lambda: __import__("fluxkernels.equilibrium"))
        t0 = time.perf_counter()
        futures = [client.submit(reconstruct_chunk, s, values[s:s + chunk], sigmas[s:s + chunk],
                                 pure=False) for s in range(0, n, chunk)]
        out = {q: np.empty(n) for q in QUANTITIES}
        done = 0
        for fut in as_completed(futures):
            start, part = fut.result()
            for q in QUANTITIES:
                out[q][start:start + len(part[q])] = part[q]
            done += 1
            if progress:
                bar = "#" * (30 * done // len(futures))
                print(f"\r  reconstruction [{bar:<30}] {done}/{len(futures)} chunks, "
                      f"{min(n, done * chunk) / (time.perf_counter() - t0):.1f} slices/s",
                      end="", flush=True)
        wall = time.perf_counter() - t0
    if progress:
        print()
    return out, wall


def write_netcdf(path, t, out, truth):
    import xarray as xr
    units = dict(ip="A", ip_sigma="A", beta_p="1", beta_p_sigma="1", li="1", li_sigma="1",
                 q95="1", kappa="1", r_axis="m",
                 z_axis="m", chi2="1", n_used="1", n_unknowns="1", iterations="1", converged="1")
    data = {q: ("time", out[q], {"units": units[q]}) for q in QUANTITIES}
    for q, v in truth.items():
        data[q + "_true"] = ("time", v, {"units": units[q]})
    ds = xr.Dataset(data, coords={"time": ("time", t, {"units": "s"})},
                    attrs={"title": "fluxkernels synthetic discharge, reconstructed",
                           "measurements": "24 flux loops, 24 probes, Rogowski, 8 coil currents, 1% noise"})
    ds.to_netcdf(path)
    return ds


def draw(path, t, out, truth):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    panels = [("ip", 1e-3, "Ip (kA)"), ("beta_p", 1, "beta_p"), ("li", 1, "li3"),
              ("q95", 1, "q95"), ("kappa", 1, "kappa"),
              ("r_axis", 1, "R axis (m)"), ("z_axis", 1e3, "Z axis (mm)"),
              ("chi2", 1, "chi^2 / (N - n)")]
    fig, axes = plt.subplots(len(panels), 1, figsize=(7, 14), sharex=True, dpi=90)
    for ax, (q, s, label) in zip(axes, panels):
        if q == "chi2":
            ax.plot(t, out["chi2"] / (out["n_used"] - out["n_unknowns"]), "k.", ms=2)
            ax.axhline(1.0, color="tab:red", lw=0.8)
        else:
            if q + "_sigma" in out:
                ax.fill_between(t, (out[q] - 2 * out[q + "_sigma"]) * s,
                                (out[q] + 2 * out[q + "_sigma"]) * s, color="tab:blue",
                                alpha=0.25, lw=0, label="2 sigma")
            ax.plot(t, out[q] * s, "tab:blue", lw=0.8, label="reconstructed")
            ax.plot(t, truth[q] * s, "k--", lw=0.8, label="scenario")
        ax.set_ylabel(label)
    axes[0].legend(loc="lower right", fontsize=7)
    axes[-1].set_xlabel("time (s)")
    fig.suptitle("synthetic discharge: reconstruction from 57 magnetic measurements (1% noise)")
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build", nargs="?", default="build")
    p.add_argument("--slices", type=int, default=1000)
    p.add_argument("--workers", type=int, default=2)
    p.add_argument("--chunk", type=int, default=50)
    a = p.parse_args()
    pkg = os.path.abspath(os.path.join(a.build, "python"))
    sys.path.insert(0, pkg)
    # The workers are new processes: they find the package and the example
    # through the environment, one BLAS thread each.
    os.environ["PYTHONPATH"] = os.pathsep.join([pkg, HERE, os.environ.get("PYTHONPATH", "")])
    os.environ["OPENBLAS_NUM_THREADS"] = "1"
    print(f"forward scenario: {a.slices} slices (ramp-up, flat-top, elongation and beta_p rise)")
    t0 = time.perf_counter()
    t, values, sigmas, truth = forward(a.slices)
    print(f"  {time.perf_counter() - t0:.1f} s")
    out, wall = run_dask(values, sigmas, a.workers, a.chunk)
    nu = out["n_used"] - out["n_unknowns"]
    conv = int(out["converged"].sum())
    err_ip = np.nanmax(np.abs(out["ip"] / truth["ip"] - 1))
    covered = {q: np.mean(np.abs(out[q] - truth[q]) <= 2 * out[q + "_sigma"]) for q in ("beta_p", "li")}
    print(f"reconstructed {a.slices} slices on {a.workers} worker(s) in {wall:.1f} s "
          f"({a.slices / wall:.1f} slices/s); {conv} converged (tol 1e-7 on the map)")
    print(f"  chi^2/(N - n): median {np.nanmedian(out['chi2'] / nu):.3f}; largest |Ip error| "
          f"{100 * err_ip:.3f}%; within 2 sigma of the scenario: beta_p in "
          f"{100 * covered['beta_p']:.1f}%, li3 in {100 * covered['li']:.1f}% of slices")
    out_dir = os.path.join(a.build, "example")
    os.makedirs(out_dir, exist_ok=True)
    nc = os.path.join(out_dir, "discharge.nc")
    write_netcdf(nc, t, out, truth)
    png = os.path.join(out_dir, "discharge.png")
    draw(png, t, out, truth)
    print(f"  written: {nc}, {png}")


if __name__ == "__main__":
    main()

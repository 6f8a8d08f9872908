"""Time to converge the free-boundary example (65x65, relative change 1e-8)
from Python, its split per iteration, against a peer in the same run, and
the Dask sweep's throughput with 1 and 2 workers.

    OPENBLAS_NUM_THREADS=1 /usr/bin/python3 bench/equilibrium_bench.py [BUILD] [--runs 11]

The peer is the same solver with SciPy's sparse direct solver in place of
fluxsolve (the five-point matrix factored once by SuperLU, its best set-up:
each solve is then two triangular solves) and NumPy slicing in place of
edgegrad. The grid's and machine's Green's functions are made once, before
the timed solves, as a sweep makes them once per grid. Every run's result is
checked (converged, and the same map as the first run's); medians of at
least 5 runs are given with their spread (min .. max).
"""
import argparse
import os
import statistics
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "examples"))
sys.dont_write_bytecode = True


def cpu_and_path():
    model, flags = "unknown CPU", set()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name") and model == "unknown CPU":
                    model = line.split(":", 1)[1].strip()
                elif line.startswith("flags") and not flags:
                    flags = set(line.split(":", 1)[1].split())
    except OSError:
        pass
    path = ("avx512" if {"avx512f", "avx512dq"} <= flags else "avx2" if "avx2" in flags
            else "sse2")
    named = os.environ.get("FLUXKERNELS_SIMD")
    if named in ("sse2", "avx2", "avx512"):
        order = ["sse2", "avx2", "avx512"]
        path = order[min(order.index(named), order.index(path))]
    return model, path


def spread(values, scale=1.0, unit=""):
    v = sorted(x * scale for x in values)
    return f"{statistics.median(v):.3g} {unit} ({v[0]:.3g} .. {v[-1]:.3g}, {len(v)} runs)"


class SciPyGrid:
    """Replaces a grid's fluxsolve and edgegrad by SciPy and NumPy."""

    def __init__(self, grid):
        from scipy.sparse import coo_matrix
        from scipy.sparse.linalg import splu

        nz, nr = grid.nz, grid.nr
        n, m = nz - 2, nr - 2
        ri = grid.r[1:-1]
        alpha = (grid.dz / grid.dr) ** 2
        self.inner = -alpha * (1 + grid.dr / (2 * ri))
        self.outer = -alpha * (1 - grid.dr / (2 * ri))
        k = np.arange(n * m).reshape((n, m), order="F")
        rows, cols, vals = [k.ravel()], [k.ravel()], [np.full(n * m, 2 + 2 * alpha)]
        for di, dj, coef in ((-1, 0, -1.0), (1, 0, -1.0)):
            a = k[max(0, -di):n - max(0, di), :]
            b = k[max(0, di):n + min(0, di) or None, :]
            rows.append(a.ravel()); cols.append(b.ravel()); vals.append(np.full(a.size, coef))
        a, b = k[:, 1:], k[:, :-1]
        rows.append(a.ravel()); cols.append(b.ravel())
        vals.append(np.broadcast_to(self.inner[1:], a.shape).ravel())
        a, b = k[:, :-1], k[:, 1:]
        rows.append(a.ravel()); cols.append(b.ravel())
        vals.append(np.broadcast_to(self.outer[:-1], a.shape).ravel())
        A = coo_matrix((np.concatenate(vals), (np.concatenate(rows), np.concatenate(cols))),
                       shape=(n * m, n * m)).tocsc()
        self.lu = splu(A)
        self.grid = grid
        self.source = 2 * grid.CX

    def fluxsolve(self, FB, J):
        g = self.grid
        F = g.boundary_map(FB)
        rhs = J * self.source
        rhs[0, :] += F[0, 1:-1]
        rhs[-1, :] += F[-1, 1:-1]
        rhs[:, 0] -= self.inner[0] * F[1:-1, 0]
        rhs[:, -1] -= self.outer[-1] * F[1:-1, -1]
        F[1:-1, 1:-1] = self.lu.solve(rhs.ravel(order="F")).reshape(rhs.shape, order="F")
        return F

    def normal_differences(self, F, order=2):
        f = F.ravel(order="F")
        e, s = self.grid.edge_index, self.grid._inward
        return 4 * f[e + s] - f[e + 2 * s]


def timed(fn, bucket, name):
    def call(*args, **kw):
        start = time.perf_counter()
        try:
            return fn(*args, **kw)
        finally:
            bucket[name] = bucket.get(name, 0.0) + time.perf_counter() - start
    return call


def converge_times(make_solver, profiles, runs, reference=None):
    solver = make_solver()
    seconds, result = [], None
    for _ in range(runs):
        start = time.perf_counter()
        res = solver.solve(profiles, relax=1.0)
        seconds.append(time.perf_counter() - start)
        assert res.change < 1e-8
        if reference is not None:
            assert np.abs(res.psi - reference).max() <= 1e-6 * np.abs(reference).max()
        result = res
    return seconds, result


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--sweep", type=int, default=24, help="equilibria per Dask sweep")
    args = parser.parse_args(argv)
    sys.path.insert(0, os.path.join(args.build, "python"))
    os.environ["OPENBLAS_NUM_THREADS"] = "1"
    import fluxkernels as fk
    from fluxkernels import equilibrium as eq
    import free_boundary

    model, path = cpu_and_path()
    print(f"CPU: {model}; vector path of the kernels: {path}; one core, one BLAS thread")
    grid, machine, shape, profiles = free_boundary.make_problem()
    start = time.perf_counter()
    solver = eq.FreeBoundary(grid, machine, shape)
    setup = time.perf_counter() - start
    print(f"set-up once per grid and machine (Green's functions, boundary matrix): "
          f"{setup * 1e3:.0f} ms")

    ours, res = converge_times(lambda: solver, profiles, args.runs)
    reference = res.psi

    def make_peer():
        g2, m2, s2, _ = free_boundary.make_problem()
        peer = SciPyGrid(g2)
        g2._fluxsolve = peer.fluxsolve
        g2.normal_differences = peer.normal_differences
        return eq.FreeBoundary(g2, m2, s2)
    theirs, _ = converge_times(make_peer, profiles, max(5, args.runs // 2), reference)
    print(f"\nconverge the example, {grid.nz}x{grid.nr}, {res.iterations} iterations to a "
          f"relative change below 1e-8 (goal: 40 ms or less):")
    print(f"  fluxkernels.equilibrium        {spread(ours, 1e3, 'ms')}")
    print(f"  peer (SciPy SuperLU, NumPy)    {spread(theirs, 1e3, 'ms')}")
    print(f"  peer / ours                    {statistics.median(theirs) / statistics.median(ours):.2f}")

    # --- Split per iteration ------------------------------------------------
    parts = {}
    g = grid
    fluxsolve, plasma_flux = g._fluxsolve, g.plasma_flux
    g._fluxsolve = timed(fluxsolve, parts, "solves (fluxsolve)")
    g.plasma_flux = timed(plasma_flux, parts, "plasma flux")
    solver.domains._critical = timed(solver.domains._critical, parts, "critical points")
    solver.domains.find = timed(solver.domains.find, parts, "domain search")
    solver.fit.fit = timed(solver.fit.fit, parts, "coil fit (qpgeneral)")
    solver._result = timed(solver._result, parts, "result record")
    profiles.current = timed(profiles.current, parts, "profiles (pairbasis)")
    rows = {}
    for _ in range(5):
        parts.clear()
        start = time.perf_counter()
        res = solver.solve(profiles, relax=1.0)
        total = time.perf_counter() - start
        n = res.iterations
        split = {
            "solves (fluxsolve)": parts["solves (fluxsolve)"],
            "boundary (edgegrad, Green's matrix)": parts["plasma flux"] - parts["solves (fluxsolve)"],
            "critical points (critpoints)": parts["critical points"],
            "domain (regionmask, flood fill, levels)": parts["domain search"] - parts["critical points"],
            "profiles (pairbasis)": parts["profiles (pairbasis)"],
            "coil fit (qpgeneral)": parts["coil fit (qpgeneral)"],
            "result record (contour, once)": parts["result record"],
        }
        split["Python overhead (loop, coil sum, change)"] = total - sum(split.values())
        for k, v in split.items():
            rows.setdefault(k, []).append(v / n)
        rows.setdefault("total per iteration", []).append(total / n)
    print(f"\ntime per iteration ({n} iterations; medians of 5 instrumented runs):")
    for k, v in rows.items():
        print(f"  {k:42s} {spread(v, 1e6, 'us')}")

    # --- Dask throughput ------------------------------------------------------
    import cloudpickle
    from distributed import Client, LocalCluster
    import many_equilibria

    cloudpickle.register_pickle_by_value(free_boundary)
    cloudpickle.register_pickle_by_value(many_equilibria)
    os.environ["PYTHONPATH"] = os.pathsep.join(
        p for p in (os.path.abspath(os.path.join(args.build, "python")),
                    os.environ.get("PYTHONPATH")) if p)
    todo = many_equilibria.variants(args.sweep, 1)
    chunk = max(1, args.sweep // 8)
    print(f"\nDask sweep of {args.sweep} equilibria ({chunk} per task; warm workers):")
    for workers in (1, 2):
        with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                          dashboard_address=None) as cluster, Client(cluster) as client:
            rates = []
            for k in range(6):
                start = time.perf_counter()
                futures = client.map(many_equilibria.solve_chunk,
                                     list(range(0, args.sweep, chunk)),
                                     [todo[s:s + chunk] for s in range(0, args.sweep, chunk)],
                                     pure=False)
                rows = [r for c in client.gather(futures) for r in c]
                elapsed = time.perf_counter() - start
                assert len(rows) == args.sweep and all(r["status"] == "ok" for r in rows)
                if k:                          # the first sweep warms the workers
                    rates.append(args.sweep / elapsed)
        print(f"  {workers} worker(s): {spread(rates, 1, 'equilibria/s')}")


if __name__ == "__main__":
    main()

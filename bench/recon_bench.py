"""Reconstruction throughput: one warm-started slice at 65x65 and 129x129
(its time and time per iteration), and the synthetic discharge of
examples/discharge.py on Dask with 1 and 2 workers (slices per second).

    OPENBLAS_NUM_THREADS=1 /usr/bin/python3 bench/recon_bench.py [BUILD] [--runs 5] [--slices 1000]

Medians of --runs runs (at least 5) with their spread (min .. max); the CPU,
its vector path and the machine's load average (1 minute, before and
after) are printed beside them, since a shared machine's load moves every
figure. The control loop's step latency is bench/recon_step_bench.cpp's.
"""
import argparse
import os
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "examples"))
sys.dont_write_bytecode = True


def slice_times(n, runs, slices=50):
    """Per run: the median time of one slice warm-started from the one
    before (the discharge's flat-top readings with noise), and its
    iterations."""
    import discharge
    import free_boundary as fb
    from fluxkernels import equilibrium as eq
    grid, machine, shape, profiles = fb.make_problem(nr=n, nz=n)
    truth = eq.solve(grid, machine, shape, profiles)
    diags = discharge.diagnostics(machine)
    data = [eq.synthetic(truth, diags, noise=True, seed=s) for s in range(slices + 1)]
    r = eq.Reconstructor(grid, machine, data[0])
    # Two seconds of slices first: from an idle machine the first seconds
    # ran slower (the core's clock, the caches).
    prev, warm_until = r.reconstruct(), time.perf_counter() + 2.0
    while time.perf_counter() < warm_until:
        prev = r.reconstruct([d.value for d in data[1]], warm=prev)
    per_slice, per_iter = [], []
    for _ in range(runs):
        prev = r.reconstruct()
        times, iters = [], []
        for k in range(1, slices + 1):
            v = [d.value for d in data[k]]
            t0 = time.perf_counter()
            rec = r.reconstruct(v, warm=prev)
            times.append(time.perf_counter() - t0)
            iters.append(rec.iterations)
            assert rec.converged, rec.status
            prev = rec
        per_slice.append(np.median(times))
        per_iter.append(np.median(np.array(times) / np.array(iters)))
    return per_slice, per_iter, int(np.median(iters))


def main():
    from equilibrium_bench import cpu_and_path, spread_text as spread
    p = argparse.ArgumentParser()
    p.add_argument("build", nargs="?", default="build")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--slices", type=int, default=1000)
    a = p.parse_args()
    runs = max(5, a.runs)
    pkg = os.path.abspath(os.path.join(a.build, "python"))
    sys.path.insert(0, pkg)
    os.environ["PYTHONPATH"] = os.pathsep.join([pkg, os.path.join(HERE, "..", "examples"),
                                                os.environ.get("PYTHONPATH", "")])
    os.environ["OPENBLAS_NUM_THREADS"] = "1"
    import discharge
    model, path = cpu_and_path()
    load0 = os.getloadavg()[0]
    print(f"CPU: {model}; vector path: {path}; {os.cpu_count()} cores; load average "
          f"(1 min) {load0:.2f} at the start")
    for n in (65, 129):
        s, it, iters = slice_times(n, runs)
        print(f"one slice warm-started, {n}x{n}, 57 measurements, 12 unknowns "
              f"(median {iters} iterations to 1e-7): {spread(s, 1e3, 'ms')}; "
              f"per iteration {spread(it, 1e6, 'us')}")
    print(f"forward scenario of {a.slices} slices (once) ...", flush=True)
    t, values, sigmas, truth = discharge.forward(a.slices, progress=False)
    for workers in (1, 2):
        rates = []
        for _ in range(runs):
            out, wall = discharge.run_dask(values, sigmas, workers, progress=False)
            assert out["converged"].sum() == a.slices
            rates.append(a.slices / wall)
        print(f"discharge of {a.slices} slices on {workers} Dask worker(s) (chunks of 50): "
              f"{spread(rates, 1.0, 'slices/s')}")
    print(f"load average (1 min) {os.getloadavg()[0]:.2f} at the end (2 cores shared)")


if __name__ == "__main__":
    main()

"""Many free-boundary equilibria at once on a Dask cluster: a sweep over the
plasma current, the poloidal beta, the current profile and the shape asked
for (elongation, triangularity), each variant the equilibrium of
examples/free_boundary.py's machine solved by fluxkernels.equilibrium.

    /usr/bin/python3 examples/many_equilibria.py [--build BUILD] [--count 200]
        [--workers 2] [--scheduler tcp://HOST:8786] [--out DIR] [--seed 1] [--chunk 10]

fluxkernels is taken from BUILD/python when --build is given, else from the
installed package, else from the build folder beside this example; so the
script runs from any folder. A build folder whose package a build left
unfinished is refused in one line. Dask's progress bar shows on a terminal;
in a log, a line every few seconds. Without --scheduler a LocalCluster of --workers
processes starts on this machine, one thread and one BLAS thread each. With
--scheduler the tasks go to that running scheduler's workers, which must
import fluxkernels themselves (an installed package, or PYTHONPATH); the
script checks that first on every worker and stops with one line naming the
workers that cannot. Each task solves a chunk of variants; each worker makes
the grid's and the machine's Green's functions once. The table of results goes to DIR/many_equilibria.csv
with a plot beside it (DIR: BUILD/many, or ./many_equilibria without a build
folder); the throughput is printed.
"""
import argparse
import csv
import os
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # no __pycache__ left in the checkout
import free_boundary  # noqa: E402  (the example beside this one)

COLUMNS = ["variant", "ip", "beta_p", "ff2", "kappa", "delta", "r_axis", "z_axis", "psi_axis",
           "psi_boundary", "limited", "domain_points", "iterations", "change", "seconds",
           "status"]


def variants(count, seed):
    """Plasma current, poloidal beta, the second FF' coefficient, elongation
    and triangularity, drawn around the single example's values."""
    rng = np.random.default_rng(seed)
    return [dict(ip=rng.uniform(250e3, 350e3), beta_p=rng.uniform(0.2, 0.6),
                 ff2=rng.uniform(0.0, 1.0), kappa=rng.uniform(1.45, 1.7),
                 delta=rng.uniform(0.2, 0.4)) for _ in range(count)]


def solve_chunk(first, chunk, nr=65, nz=65):
    """One task: the equilibria of a chunk of variants, as rows of the table,
    on one grid and machine. A variant the solver cannot handle is a row with
    its reason, not a failed sweep."""
    import fluxkernels as fk
    from fluxkernels import equilibrium as eq

    # The grid and the machine's Green's functions are made once per worker
    # and kept on it for the tasks that follow.
    try:
        from distributed import get_worker
        store = get_worker().__dict__.setdefault("free_boundary_problems", {})
    except (ImportError, ValueError):
        store = {}
    if (nr, nz) not in store:
        store[(nr, nz)] = free_boundary.make_problem(nr=nr, nz=nz)[:2]
    grid, machine = store[(nr, nz)]
    rows = []
    for k, v in enumerate(chunk, start=first):
        row = dict(variant=k, **v)
        start = time.perf_counter()
        try:
            shape = free_boundary.shape_constraints(v["kappa"], v["delta"])
            profiles = eq.Profiles(ip=v["ip"], beta_p=v["beta_p"], p_shape=(1.0,),
                                   ff_shape=(1.0, v["ff2"]))
            res = eq.FreeBoundary(grid, machine, shape).solve(profiles, relax=1.0)
            row.update(r_axis=res.axis[0], z_axis=res.axis[1], psi_axis=res.axis[2],
                       psi_boundary=res.psi_boundary, limited=res.limited,
                       domain_points=int(np.count_nonzero(res.mask)),
                       iterations=res.iterations, change=res.change, status="ok")
        except (eq.EquilibriumError, fk.Error, ValueError, FloatingPointError) as e:
            row.update(status=str(e).splitlines()[0])
        row["seconds"] = time.perf_counter() - start
        rows.append(row)
    return rows


def importable():
    """Run on every worker: None when fluxkernels imports, else the reason."""
    try:
        import fluxkernels.equilibrium  # noqa: F401
        return None
    except ImportError as e:
        return f"{type(e).__name__}: {e}"


def write_table(rows, path):
    with open(path, "w", newline="") as f:
        out = csv.DictWriter(f, fieldnames=COLUMNS, restval="")
        out.writeheader()
        out.writerows(rows)


def plot(rows, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    ok = [r for r in rows if r["status"] == "ok"]
    fig, (left, right) = plt.subplots(1, 2, figsize=(11, 4.5), dpi=90)
    if ok:
        dots = left.scatter([r["beta_p"] for r in ok], [r["r_axis"] for r in ok],
                            c=[r["ip"] / 1e3 for r in ok], s=12, cmap="viridis")
        fig.colorbar(dots, ax=left, label="plasma current (kA)")
        dots = right.scatter([r["kappa"] for r in ok], [r["domain_points"] for r in ok],
                             c=[r["iterations"] for r in ok], s=12, cmap="plasma")
        fig.colorbar(dots, ax=right, label="iterations")
    left.set_xlabel("poloidal beta")
    left.set_ylabel("axis R (m)")
    left.set_title("Shafranov shift")
    right.set_xlabel("elongation asked for")
    right.set_ylabel("domain nodes")
    right.set_title("plasma size")
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def half_built(python_dir):
    """Whether python_dir holds a fluxkernels that a build left unfinished
    (no extension or no module list yet), which would fail on import with a
    partially initialised module."""
    package = os.path.join(python_dir, "fluxkernels")
    if not os.path.isdir(package):
        return False
    names = os.listdir(package)
    return "_modules.py" not in names or not any(n.startswith("_host") for n in names)


def find_package(build):
    """The folder to put on the path for fluxkernels ('' when it is
    installed), or exit with one line."""
    if build:
        chosen = os.path.abspath(os.path.join(build, "python"))
    else:
        try:
            import fluxkernels.equilibrium  # noqa: F401
            return ""
        except ImportError:
            chosen = os.path.abspath(os.path.join(HERE, "..", "build", "python"))
            if not os.path.isdir(os.path.join(chosen, "fluxkernels")):
                sys.exit("many_equilibria: fluxkernels is not installed and no build was found; "
                         "pass --build BUILD or install the package")
    if half_built(chosen):
        sys.exit(f"many_equilibria: {chosen} holds a half-built fluxkernels; finish the build "
                 "(cmake --build build --target python_package) or install the package")
    return chosen


def show_progress(futures, every=5.0):
    """Dask's progress bar on a terminal; in a log, where the bar's redraws
    would pile up, one line every few seconds and one at the end."""
    from distributed import progress
    if sys.stdout.isatty():
        progress(futures)
        return
    start = last = time.perf_counter()
    while not all(f.done() for f in futures):
        time.sleep(0.2)
        if time.perf_counter() - last >= every:
            last = time.perf_counter()
            done = sum(f.done() for f in futures)
            print(f"{done} of {len(futures)} tasks done after {last - start:.0f} s", flush=True)
    print(f"{len(futures)} of {len(futures)} tasks done after {time.perf_counter() - start:.0f} s",
          flush=True)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", help="build folder whose python/ holds fluxkernels")
    parser.add_argument("--count", type=int, default=200, help="number of variants")
    parser.add_argument("--workers", type=int, default=2, help="LocalCluster worker processes")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler")
    parser.add_argument("--out", help="folder of the table and plot")
    parser.add_argument("--seed", type=int, default=1, help="seed of the sweep")
    parser.add_argument("--chunk", type=int, default=10, help="variants per task")
    args = parser.parse_args(argv)

    python_dir = find_package(args.build)
    if python_dir:
        sys.path.insert(0, python_dir)
    out_dir = args.out or (os.path.join(args.build, "many") if args.build else "many_equilibria")
    os.makedirs(out_dir, exist_ok=True)
    # Local worker processes inherit these: the package, and one BLAS thread
    # each, so that workers do not compete for the cores.
    if python_dir:
        os.environ["PYTHONPATH"] = os.pathsep.join(
            p for p in (python_dir, os.environ.get("PYTHONPATH")) if p)
    for var in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
        os.environ[var] = "1"

    import cloudpickle
    from distributed import Client, LocalCluster

    # The examples' functions travel with the tasks: workers need fluxkernels,
    # not this folder.
    cloudpickle.register_pickle_by_value(free_boundary)
    cloudpickle.register_pickle_by_value(sys.modules[__name__])

    cluster = None
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    try:
        missing = {w: why for w, why in client.run(importable).items() if why}
        if missing:
            print(f"many_equilibria: fluxkernels cannot be imported on {len(missing)} worker(s) "
                  f"({', '.join(sorted(missing))}): {next(iter(missing.values()))}; "
                  "install the package there or set PYTHONPATH in the workers' environment",
                  file=sys.stderr)
            return 1
        workers = len(client.scheduler_info()["workers"])
        print(f"{args.count} free-boundary equilibria on {workers} Dask worker(s) "
              f"at {client.scheduler.address}")
        todo = variants(args.count, args.seed)
        starts = range(0, args.count, args.chunk)
        start = time.perf_counter()
        futures = client.map(solve_chunk, list(starts),
                             [todo[s:s + args.chunk] for s in starts], pure=False)
        show_progress(futures)
        rows = [row for chunk in client.gather(futures) for row in chunk]
        elapsed = time.perf_counter() - start
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    print()

    table = os.path.join(out_dir, "many_equilibria.csv")
    picture = os.path.join(out_dir, "many_equilibria.png")
    write_table(rows, table)
    plot(rows, picture)
    solved = sum(r["status"] == "ok" for r in rows)
    task_seconds = sum(r["seconds"] for r in rows)
    print(f"{solved} of {len(rows)} converged; table {table}, plot {picture}")
    failures = sorted({r["status"] for r in rows if r["status"] != "ok"})
    for why in failures[:5]:
        print(f"  not converged: {why}")
    print(f"throughput: {len(rows) / elapsed:.2f} equilibria/s on {workers} worker(s) "
          f"({elapsed:.1f} s wall, {task_seconds / max(len(rows), 1):.3f} s per equilibrium "
          "inside a task)")
    return 0


if __name__ == "__main__":
    sys.exit(main())

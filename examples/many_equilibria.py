"""Many equilibria at once on a Dask cluster: a sweep over coil currents and
heights, the vertical field, the plasma current and the profile of the
source, each variant the equilibrium of examples/equilibrium.py solved as one
task.

    /usr/bin/python3 examples/many_equilibria.py [--build BUILD] [--count 500]
        [--workers 2] [--scheduler tcp://HOST:8786] [--out DIR] [--seed 1]

Without --scheduler a LocalCluster of --workers processes starts on this
machine, each worker with one thread and one BLAS thread. With --scheduler the
tasks go to that running Dask scheduler's workers, which must be able to
import fluxkernels (PYTHONPATH=BUILD/python, the build made on a machine like
theirs, at the same path). The table of results (axis position, boundary
level, domain size, iterations) goes to DIR/many_equilibria.csv with a plot
beside it, DIR being BUILD/many by default; the throughput is printed.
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
import equilibrium  # noqa: E402  (the example beside this one)

COLUMNS = ["variant", "coil_I", "coil_z", "field", "Ip", "profile_r", "profile_inv_r",
           "r_axis", "z_axis", "psi_axis", "level", "domain_points", "iterations",
           "converged", "seconds", "status"]


def variants(count, seed):
    """Coil currents and heights, vertical field, plasma current and source
    profile, drawn around the single example's values."""
    rng = np.random.default_rng(seed)
    return [dict(coil_I=rng.uniform(0.8, 1.0), coil_z=rng.uniform(1.45, 1.65),
                 field=rng.uniform(0.10, 0.14), Ip=rng.uniform(0.8, 1.2),
                 profile=(rng.uniform(0.4, 0.8), rng.uniform(0.2, 0.6)))
            for _ in range(count)]


def solve_variant(k, params, grid):
    """One task: the equilibrium of one variant, as a row of the table. A
    variant the method cannot handle is a row with its reason, not a failed
    sweep."""
    import fluxkernels as fk

    row = dict(variant=k, coil_I=params["coil_I"], coil_z=params["coil_z"],
               field=params["field"], Ip=params["Ip"], profile_r=params["profile"][0],
               profile_inv_r=params["profile"][1])
    start = time.perf_counter()
    try:
        s = equilibrium.equilibrium(fk, grid, **params)
        row.update(r_axis=s.r_axis, z_axis=s.z_axis, psi_axis=s.psi_axis, level=s.level,
                   domain_points=int(np.count_nonzero(s.mask)), iterations=s.it,
                   converged=bool(s.converged and s.change < 1e-8), status="ok")
    except fk.Error as e:
        row.update(status=e.identifier)
    except (RuntimeError, FloatingPointError, ValueError) as e:
        row.update(status=str(e))
    row["seconds"] = time.perf_counter() - start
    return row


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
        dots = left.scatter([r["r_axis"] for r in ok], [r["z_axis"] for r in ok],
                            c=[r["level"] for r in ok], s=12, cmap="viridis")
        fig.colorbar(dots, ax=left, label="boundary level")
        dots = right.scatter([r["coil_I"] for r in ok], [r["domain_points"] for r in ok],
                             c=[r["iterations"] for r in ok], s=12, cmap="plasma")
        fig.colorbar(dots, ax=right, label="iterations")
    left.set_xlabel("axis R")
    left.set_ylabel("axis Z")
    left.set_title("magnetic axis of each equilibrium")
    right.set_xlabel("coil current")
    right.set_ylabel("domain points")
    right.set_title("domain size")
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build", help="build folder (default: build)")
    parser.add_argument("--count", type=int, default=500, help="number of variants")
    parser.add_argument("--workers", type=int, default=2, help="LocalCluster worker processes")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler")
    parser.add_argument("--out", help="folder of the table and plot (default: BUILD/many)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the sweep")
    args = parser.parse_args(argv)

    python_dir = os.path.abspath(os.path.join(args.build, "python"))
    sys.path.insert(0, python_dir)
    out_dir = args.out or os.path.join(args.build, "many")
    os.makedirs(out_dir, exist_ok=True)
    # Local worker processes inherit these: the package, and one BLAS thread
    # each, so that workers do not compete for the cores.
    os.environ["PYTHONPATH"] = os.pathsep.join(
        p for p in (python_dir, os.environ.get("PYTHONPATH")) if p)
    for var in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
        os.environ[var] = "1"

    import cloudpickle
    from distributed import Client, LocalCluster, progress

    # The example's functions travel with the tasks: workers need fluxkernels,
    # not this folder.
    cloudpickle.register_pickle_by_value(equilibrium)

    cluster = None
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    try:
        workers = len(client.scheduler_info()["workers"])
        print(f"{args.count} equilibria on {workers} Dask worker(s) at {client.scheduler.address}")
        grid = client.scatter(equilibrium.make_grid(), broadcast=True)
        start = time.perf_counter()
        futures = client.map(solve_variant, range(args.count), variants(args.count, args.seed),
                             grid=grid, pure=False)
        progress(futures)
        rows = client.gather(futures)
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
    converged = sum(bool(r.get("converged")) for r in rows)
    task_seconds = sum(r["seconds"] for r in rows)
    print(f"{solved} of {len(rows)} solved, {converged} converged; table {table}, plot {picture}")
    print(f"throughput: {len(rows) / elapsed:.2f} equilibria/s on {workers} worker(s) "
          f"({elapsed:.1f} s wall, {task_seconds / max(len(rows), 1):.3f} s per equilibrium "
          "inside a task)")


if __name__ == "__main__":
    main()

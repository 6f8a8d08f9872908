#!/usr/bin/env python3
"""Runs every benchmark against its peer in one run and reports the ratios.

    python3 bench/run_bench.py BUILD_DIR [--quick]

fluxsolve against the FFTW sine-transform solver, the grid kernels against
a memcpy moving as many bytes as each reads and writes (both through
build/bench/peer_bench), qpgeneral and qpbound against CVXOPT's solvers.qp
on the same instances from the same starting point (written here, read by
peer_bench), and each module's call in Octave against an empty MEX
function returning outputs of the same sizes. Every ratio is the median of
at least RUNS (5) independent runs, printed with its spread (least and
greatest) and their difference as a share of the median, which the
fluxsolve rows hold to 10%; those rows also give the FFTW peer's transform
timed alone in the same run and when its plan was chosen (peer_bench plans
again while a run's time is more than 10% from the planning one). The report names the CPU and
the vector path. Prints one table
and writes BUILD_DIR/bench/report.csv and BUILD_DIR/bench/report.png.
A refused or wrong benchmarked call stops the run with an error.
"""
import csv
import os
import subprocess
import sys
import time

import numpy as np

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
QUICK = "--quick" in sys.argv
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(BUILD, "bench")
PEER = os.path.join(OUT, "peer_bench")
RUNS = 5
SPREAD_GOAL = 0.10  # fluxsolve rows: (greatest - least) / median of the runs' ratios
FIELDS = ["group", "case", "size", "module_s", "peer", "peer_s", "ratio", "ratio_lo", "ratio_hi",
          "runs", "goal", "detail"]

# Goals of the ratio module/peer, by group and size (None: reported only).
def goal(group, case, size):
    if group == "fluxsolve":
        return 0.85 if size in ("65x65", "129x129", "257x257") else None
    if group == "qp" and case.startswith("qpgeneral"):
        return 1 / 1.5 if size in ("100x500", "300x2000") else 1.0
    if group == "qp":
        return 1.0
    if group == "grid":
        return None if case == "critpoints" else 2.0  # critpoints: 3 ns per node
    return None


def peer_out(args, env=None):
    r = subprocess.run([PEER] + args, capture_output=True, text=True, env=env)
    if r.returncode != 0:
        sys.exit(f"benchmark failed: peer_bench {' '.join(args)}: {r.stderr.strip()}")
    return r.stdout


def peer_rows(args):
    rows = []
    for line in peer_out(args).splitlines():
        group, case, size, t_mod, peer, t_peer, ratio, lo, hi, runs, detail = line.split(",", 10)
        rows.append(dict(group=group, case=case, size=size, module_s=float(t_mod), peer=peer,
                         peer_s=float(t_peer), ratio=float(ratio), ratio_lo=float(lo),
                         ratio_hi=float(hi), runs=int(runs), detail=detail))
    return rows


def summary(module_times, peer_times):
    """Medians of the two times, and the median and spread of the ratio of
    each run's pair."""
    ratios = [m / p for m, p in zip(module_times, peer_times)]
    return dict(module_s=float(np.median(module_times)), peer_s=float(np.median(peer_times)),
                ratio=float(np.median(ratios)), ratio_lo=min(ratios), ratio_hi=max(ratios),
                runs=len(ratios))


# --- Quadratic programmes: random strictly convex instances, fixed seeds ---

def hessian(rng, n):
    """Symmetric positive definite, eigenvalues spread over 1e-1.5..1e1.5."""
    q, _ = np.linalg.qr(rng.standard_normal((n, n)))
    return (q * np.logspace(-1.5, 1.5, n)) @ q.T


def packed_upper(h):
    n = h.shape[0]
    return np.concatenate([h[: j + 1, j] for j in range(n)])


def general_instance(n, ni, seed):
    rng = np.random.default_rng(seed)
    h = hessian(rng, n)
    c = rng.standard_normal(n)
    a = rng.standard_normal((ni, n))
    x0 = rng.standard_normal(n)
    s0 = rng.uniform(0.5, 1.5, ni)
    b = a @ x0 - s0  # x0 strictly inside: A*x0 - b = s0 > 0
    z0 = np.ones(ni)
    return h, c, a, b, x0, s0, z0


def bound_instance(n, seed):
    rng = np.random.default_rng(seed)
    h = hessian(rng, n)
    c = rng.standard_normal(n)
    return h, c, rng.uniform(0.5, 1.5, n), np.ones(n)


def best_time(fn, budget):
    fn()
    best, end, runs = float("inf"), time.perf_counter() + budget, 0
    while runs < 3 or (time.perf_counter() < end and runs < 100):
        t0 = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t0)
        runs += 1
    return best


def general_solver(n, ni):
    """CVXOPT on the general instance of size n x ni from the module's start:
    a function solving it, and the instance."""
    from cvxopt import matrix, solvers
    solvers.options["show_progress"] = False
    h, c, a, b, x0, s0, z0 = general_instance(n, ni, 1000 + n)
    # CVXOPT's form: minimise x'Hx/2 + c'x subject to G*x + s = h, s >= 0;
    # A*x - b = s >= 0 is G = -A, h = -b. Both start from the same strictly
    # feasible (x0, s0 = A*x0 - b, z0).
    args = (matrix(h), matrix(c), matrix(-a), matrix(-b))
    start = dict(x=matrix(x0), s=matrix(s0), z=matrix(z0))
    return (lambda: solvers.qp(*args, initvals=start)), (h, c, a, b, x0, s0, z0)


def cvxopt_seconds_with(threads, n, ni, budget):
    """One timing of CVXOPT on the general instance in a fresh interpreter
    whose BLAS runs threads threads."""
    env = dict(os.environ, OPENBLAS_NUM_THREADS=str(threads), OMP_NUM_THREADS=str(threads))
    r = subprocess.run([sys.executable, os.path.abspath(__file__), BUILD, "--time-cvxopt", str(n),
                        str(ni), str(budget)], env=env, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit(f"benchmark failed: CVXOPT timing: {r.stderr.strip()}")
    return float(r.stdout)


def qp_rows():
    from cvxopt import matrix, solvers
    solvers.options["show_progress"] = False
    rows = []
    general = [(10, 20), (40, 80)] if QUICK else [(10, 20), (40, 80), (100, 500), (300, 2000)]
    bound = [10, 40] if QUICK else [10, 40, 100, 300]
    for n, ni in general:
        run, (h, c, a, b, x0, s0, z0) = general_solver(n, ni)
        sol = run()
        x, s, z = (np.array(sol[k]).ravel() for k in ("x", "s", "z"))
        rd = np.abs(h @ x + c - a.T @ z).max()
        rp = np.abs(a @ x - b - s).max()
        gap = s @ z / ni
        rows += matched_timing(0, n, ni, [packed_upper(h), c, a.ravel(order="F"), b, x0, s0, z0],
                               sol, x, rd, rp, gap, run, two_cores=n >= 100)
    for n in bound:
        h, c, x0, z0 = bound_instance(n, 2000 + n)
        args = (matrix(h), matrix(c), matrix(-np.eye(n)), matrix(np.zeros(n)))
        start = dict(x=matrix(x0), s=matrix(x0), z=matrix(z0))  # x >= 0 is s = x
        run = lambda: solvers.qp(*args, initvals=start)
        sol = run()
        x, z = np.array(sol["x"]).ravel(), np.array(sol["z"]).ravel()
        rd = np.abs(h @ x + c - z).max()
        rp = max(0.0, (-x).max())
        gap = x @ z / n
        rows += matched_timing(1, n, 0, [packed_upper(h), c, x0, z0], sol, x, rd, rp, gap, run)
    return rows


def matched_timing(kind, n, ni, arrays, sol, x_peer, rd, rp, gap, run_peer, two_cores=False):
    """The module at the tolerance that matches CVXOPT's residuals, then RUNS
    timings of each, alternating process by process: on one core (one BLAS
    thread each, the module's normal matrix on one thread), and with
    two_cores also on two (FLUXKERNELS_THREADS=2 for the module, two BLAS
    threads for CVXOPT)."""
    if sol["status"] != "optimal":
        sys.exit(f"benchmark failed: CVXOPT did not solve the {n}x{ni} instance: {sol['status']}")
    path = os.path.join(OUT, "qp", f"{'general' if kind == 0 else 'bound'}_{n}_{ni}")
    with open(path + ".bin", "wb") as f:
        np.array([kind, n, ni], dtype="<i4").tofile(f)
        for v in arrays:
            np.asarray(v, dtype="<f8").tofile(f)
    np.asarray(x_peer, dtype="<f8").tofile(path + ".x")
    # The modules must reach residuals and a gap at least as small as
    # CVXOPT's, or below 1e-9 where CVXOPT's are smaller still (its own
    # feasibility and gap tolerances are 1e-7).
    lim = lambda v: repr(max(float(v), 1e-9))
    tol, iterations, matched, t_first, detail = peer_out(
        ["qp", path + ".bin", lim(rd), lim(rp), lim(gap), str(sol["iterations"]),
         path + ".x"]).strip().split(",", 4)
    budget = 1.0 if n < 100 else 3.0
    t_mod, t_peer = [float(t_first)], [best_time(run_peer, budget)]
    for _ in range(RUNS - 1):
        t_mod.append(float(peer_out(["qptime", path + ".bin", tol]).strip()))
        t_peer.append(best_time(run_peer, budget))
    case = "qpgeneral" if kind == 0 else "qpbound"
    size = f"{n}x{ni}" if kind == 0 else str(n)
    if matched != "1":
        detail = "NO TOLERANCE MATCHED CVXOPT's residuals (timed at TOL 1e-13); " + detail
    rows = [dict(group="qp", case=case, size=size, peer="CVXOPT solvers.qp, same start (initvals)",
                 detail=detail, nomatch=matched != "1", **summary(t_mod, t_peer))]
    if two_cores:
        # The module's own BLAS calls here are small products that a second
        # BLAS thread slows: its best set-up is one BLAS thread.
        two = dict(os.environ, FLUXKERNELS_THREADS="2", OPENBLAS_NUM_THREADS="1")
        t_mod, t_peer, t_one = [], [], []
        for _ in range(RUNS):
            t_mod.append(float(peer_out(["qptime", path + ".bin", tol], env=two).strip()))
            t_peer.append(cvxopt_seconds_with(2, n, ni, budget))
            t_one.append(cvxopt_seconds_with(1, n, ni, budget))
        # The peer's best set-up may be one BLAS thread: that ratio too.
        one = summary(t_mod, t_one)
        rows.append(dict(group="qp", case=case + " 2 threads", size=size,
                         peer="CVXOPT solvers.qp, 2 BLAS threads, same start",
                         detail=f"module: FLUXKERNELS_THREADS=2, 1 BLAS thread; TOL {tol}; "
                                f"against CVXOPT on 1 BLAS thread ({one['peer_s'] * 1e3:.1f} ms, same "
                                f"runs): {one['ratio']:.3f} [{one['ratio_lo']:.3f}, {one['ratio_hi']:.3f}]",
                         nomatch=matched != "1", **summary(t_mod, t_peer)))
    return rows


# --- Octave: module calls against an empty MEX function ---

def octave_rows():
    out = subprocess.run(
        ["octave-cli", "--norc", "--no-window-system", "--no-history", "--quiet",
         os.path.join(HERE, "octave_bench.m"), BUILD, "1" if QUICK else "0"],
        check=True, capture_output=True, text=True).stdout
    rows = []
    for line in out.splitlines():
        if not line.startswith("octave,"):
            continue
        group, case, size, t_mod, peer, t_peer, ratio, lo, hi, runs, detail = line.split(",", 10)
        rows.append(dict(group=group, case=case, size=size, module_s=float(t_mod), peer=peer,
                         peer_s=float(t_peer), ratio=float(ratio), ratio_lo=float(lo),
                         ratio_hi=float(hi), runs=int(runs), detail=detail))
    return rows


def main():
    os.makedirs(os.path.join(OUT, "qp"), exist_ok=True)
    cpu, path = peer_out(["info"]).strip().rsplit(",", 1)
    blas = os.environ.get("OPENBLAS_NUM_THREADS", "unset")
    load_before = os.getloadavg()[0]
    rows = []
    rows += peer_rows(["flux"] + (["17", "65"] if QUICK else ["65", "129", "257", "513"]))
    rows += qp_rows()
    rows += peer_rows(["grid"] + (["65"] if QUICK else ["257", "1025"]))
    rows += octave_rows()
    for r in rows:
        r["goal"] = goal(r["group"], r["case"], r["size"])
        if r["case"] == "critpoints" and r["group"] == "grid":
            n = int(r["size"].split("x")[0])
            ns = r["module_s"] * 1e9 / (n * n)
            verdict = ("ok" if ns <= 3.0 else "MISSED") if n == 257 else "reported"
            r["detail"] += f"; goal 3 ns/node at 257x257: {verdict}"
        if r["group"] == "fluxsolve":
            # The five runs must hold still against the peer (its plan above all).
            spread = (r["ratio_hi"] - r["ratio_lo"]) / r["ratio"]
            verdict = "ok" if spread <= SPREAD_GOAL else "MISSED"
            r["detail"] += (f"; spread of the {r['runs']} runs {spread * 100:.1f}% of the median "
                            f"(goal <= {SPREAD_GOAL * 100:.0f}%: {verdict})")

    print(f"CPU: {cpu}; vector path: {path}; BLAS threads: {blas}; one process at a time; "
          f"load average {load_before:.1f} before, {os.getloadavg()[0]:.1f} after, "
          f"on {os.cpu_count()} CPUs (above 1, other work shared the machine).")
    print(f"Each ratio: median of {RUNS} runs (module and peer alternating), [least, greatest] "
          f"and their spread, (greatest - least) / median.")
    print(f"{'benchmark':<22}{'size':>10}{'module':>12}{'peer':>12}  {'ratio':>7} {'spread':>21} "
          f"{'goal':>7}  peer / detail")
    for r in rows:
        g = r["goal"]
        mark = "" if g is None else (" ok" if r["ratio"] <= g else " MISSED")
        if r.get("nomatch"):
            mark = " NOMATCH"
        gtxt = "" if g is None else f"<={g:.2f}"
        spread = (f"[{r['ratio_lo']:.3f}, {r['ratio_hi']:.3f}] "
                  f"{(r['ratio_hi'] - r['ratio_lo']) / r['ratio'] * 100:4.1f}%")
        print(f"{r['group'] + ' ' + r['case'] if r['group'] != r['case'] else r['case']:<22}"
              f"{r['size']:>10}{r['module_s'] * 1e6:>10.1f}us{r['peer_s'] * 1e6:>10.1f}us"
              f"  {r['ratio']:>7.3f} {spread:>21} {gtxt:>7}{mark:<8} {r['peer']}; {r['detail']}")
    with open(os.path.join(OUT, "report.csv"), "w", newline="") as f:
        f.write(f"# CPU {cpu}; vector path {path}; BLAS threads {blas}\n")
        w = csv.DictWriter(f, fieldnames=FIELDS, extrasaction="ignore")
        w.writeheader()
        w.writerows(rows)
    plot(rows)
    print(f"\nWritten: {os.path.join(OUT, 'report.csv')}, {os.path.join(OUT, 'report.png')}")


def plot(rows):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    labels = [f"{r['case']} {r['size']}" + (" (oct)" if r["group"] == "octave" else "") for r in rows]
    fig, ax = plt.subplots(figsize=(10, 0.28 * len(rows) + 1.5))
    y = np.arange(len(rows))
    ratio = np.array([r["ratio"] for r in rows])
    spread = np.array([[r["ratio"] - r["ratio_lo"] for r in rows], [r["ratio_hi"] - r["ratio"] for r in rows]])
    ax.barh(y, ratio, xerr=spread, ecolor="black", capsize=2, color=[
        "tab:gray" if r["goal"] is None else ("tab:green" if r["ratio"] <= r["goal"] else "tab:red")
        for r in rows])
    for k, r in enumerate(rows):
        if r["goal"] is not None:
            ax.plot([r["goal"]] * 2, [k - 0.4, k + 0.4], color="black", lw=1.5)
    ax.set_yticks(y, labels, fontsize=7)
    ax.invert_yaxis()
    ax.set_xscale("log")
    ax.set_xlabel("time of the module / time of its peer, median of runs with spread (black: goal; one core)")
    ax.set_title("fluxkernels against peers: FFTW, CVXOPT, memcpy, empty Octave MEX")
    fig.tight_layout()
    fig.savefig(os.path.join(OUT, "report.png"), dpi=110)


if __name__ == "__main__":
    if "--time-cvxopt" in sys.argv:
        k = sys.argv.index("--time-cvxopt")
        n, ni, budget = int(sys.argv[k + 1]), int(sys.argv[k + 2]), float(sys.argv[k + 3])
        print(best_time(general_solver(n, ni)[0], budget))
    else:
        main()

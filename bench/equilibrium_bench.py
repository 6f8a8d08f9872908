"""The free-boundary equilibrium's figures against the goals of issue 24, and
against FreeGS on FreeGS's own example 01, in one run.

    OPENBLAS_NUM_THREADS=1 /usr/bin/python3 bench/equilibrium_bench.py [BUILD]
        [--runs 7] [--freegs DIR] [--freegs-runs 5] [--count 200] [--sweep-runs 5]

Every figure is the median of at least 5 runs with its spread (least ..
greatest), on one core (one process, one BLAS thread), unless it says
otherwise:

1. The README's example (examples/free_boundary.py's make_problem(): 65x65,
   eight coils, 300 kA, beta_p 0.4) solved from Python as the example does
   (relax 1, tol 1e-8): the time to converge with the solver made once
   before (set-up apart), and that time over the iterations. Set-up is
   make_problem() (Grid, coils, Machine, Constraints, Profiles) and the
   FreeBoundary on it, at 65x65 and at 257x257; the same machine on a
   129x129 grid gives the time per iteration there.
2. FreeGS's example 01 (01-freeboundary.py: TestTokamak, its 65x65 box
   R 0.1 .. 2 m, Z -1 .. 1 m with von Hagenow's boundary, ConstrainPaxisIp
   with p_axis 1 kPa and Ip 200 kA, two X-points and one isoflux pair),
   solved by FreeGS with the settings its example uses (its defaults: the
   fourth-order operator factored once by SuperLU, rtol 1e-3) and by
   fluxkernels.equilibrium with the same tokamak, profiles and constraints
   rebuilt here, at 65x65, 129x129 and 257x257: the whole job, set-up
   included, each side's runs alternating. Each run of both sides is checked
   (converged; axis and boundary flux agreeing), and the last pair is
   compared in full (maps, axis, X-point, coil currents, the boundary's
   shape).
3. The Dask sweep: examples/many_equilibria.py run as it is (--count,
   --workers 1 and 2, a LocalCluster), its printed throughput.

FreeGS is taken from --freegs DIR or the FREEGS_PATH environment variable (a
folder from which `import freegs` works, such as its source with its
package metadata), else from an installed freegs; without one its rows are
skipped with a note. Prints one table and writes it to
BUILD/bench/equilibrium_bench.csv; MPLCONFIGDIR and Dask's files go to a
temporary folder that is removed at the end.
"""
import argparse
import contextlib
import csv
import io
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import warnings

os.environ["OPENBLAS_NUM_THREADS"] = "1"
os.environ["OMP_NUM_THREADS"] = "1"
os.environ["MKL_NUM_THREADS"] = "1"
os.environ.setdefault("MPLBACKEND", "Agg")
import numpy as np  # noqa: E402  (after the BLAS thread count)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
EXAMPLES = os.path.join(ROOT, "examples")
sys.path.insert(0, EXAMPLES)
sys.dont_write_bytecode = True

# The goals of issue 24 (seconds, or a ratio, or equilibria per second).
GOAL_EXAMPLE = 2e-3
GOAL_SETUP = {65: 30e-3, 257: 150e-3}
GOAL_ITERATION = {65: 100e-6, 129: 375e-6}
GOAL_FREEGS_RATIO = 100.0
OLD_SWEEP_RATE = 64.0          # equilibria/s of the old Python layer on 2 workers
GOAL_SWEEP_RATE = 4 * OLD_SWEEP_RATE

# FreeGS's example 01, as its 01-freeboundary.py and freegs.machine.TestTokamak
# set it up. Coils (name, R, Z, dR, dZ; one turn, currents fitted, no limits):
# P1L and P1U are ShapedCoils on the squares 0.95 .. 1.05 m by 1.05 .. 1.15 m
# (here rectangles of 4x4 filaments), P2L and P2U single filaments.
FREEGS01_COILS = [("P1L", 1.0, -1.1, 0.1, 0.1), ("P1U", 1.0, 1.1, 0.1, 0.1),
                  ("P2L", 1.75, -0.6, 0.0, 0.0), ("P2U", 1.75, 0.6, 0.0, 0.0)]
FREEGS01_WALL = [(0.75, -0.85), (0.75, 0.85), (1.5, 0.85), (1.8, 0.25), (1.8, -0.25),
                 (1.5, -0.85)]
FREEGS01_BOX = (0.1, 2.0, -1.0, 1.0)
FREEGS01_XPOINTS = [(1.1, -0.6), (1.1, 0.8)]
FREEGS01_ISOFLUX = [(1.1, -0.6, 1.1, 0.6)]
FREEGS01_PAXIS, FREEGS01_IP, FREEGS01_FVAC = 1e3, 2e5, 2.0
# Agreement asked of every pair of runs: axis and boundary flux within this
# fraction of the axis-to-boundary flux; in the full comparison also the
# axis and X-point within AGREE_M metres, the boundary's points within
# AGREE_M of FreeGS's boundary, each coil current within AGREE_I of the
# largest.
AGREE_FLUX, AGREE_M, AGREE_I = 0.01, 0.01, 0.03


def cpu_and_path():
    """The CPU's model and the kernels' vector path: the widest the CPU has,
    lowered by FLUXKERNELS_SIMD as the kernels' dispatch does."""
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
    order = ["sse2", "avx2", "avx512"]
    if named in order:
        path = order[min(order.index(named), order.index(path))]
    return model, path


class Row:
    """One line of the table: a figure (median of runs), its spread, its goal."""

    def __init__(self, figure, unit, values, scale=1.0, goal=None, kind="max", note="",
                 cpu=None):
        v = sorted(x * scale for x in values)
        # The median of the process's own CPU time over the same runs, beside
        # the wall time, for a loaded machine.
        self.cpu = None if cpu is None else statistics.median(cpu) * scale
        self.figure, self.unit, self.runs, self.note = figure, unit, len(v), note
        self.median, self.lo, self.hi = statistics.median(v), v[0], v[-1]
        self.goal = None if goal is None else goal * scale
        self.kind = kind  # "max": the goal is an upper bound; "min": a lower bound

    def verdict(self):
        if self.goal is None:
            return ""
        if self.kind == "max":
            met = self.median <= self.goal
            by = (f"{self.goal / self.median:.2f}x under" if met
                  else f"{self.median / self.goal:.2f}x over")
        else:
            met = self.median >= self.goal
            by = (f"{self.median / self.goal:.2f}x the goal" if met
                  else f"{self.median / self.goal:.2f}x the goal")
        return ("met, " if met else "NOT MET, ") + by

    def goal_text(self):
        if self.goal is None:
            return ""
        return ("<= " if self.kind == "max" else ">= ") + f"{self.goal:.4g} {self.unit}"

    def line(self):
        return (f"{self.figure:<50} {self.median:>10.4g} {self.unit:<6} "
                f"({self.lo:.4g} .. {self.hi:.4g}, {self.runs}) "
                f"{self.goal_text():>16}  {self.verdict()}"
                + ("" if self.cpu is None else f"; cpu {self.cpu:.4g} {self.unit}"))


def spread_text(values, scale=1.0, unit=""):
    v = sorted(x * scale for x in values)
    return f"{statistics.median(v):.4g} {unit} ({v[0]:.4g} .. {v[-1]:.4g}, {len(v)} runs)"


def same_map(a, b, what):
    if np.abs(a - b).max() > 1e-12 * np.abs(a).max():
        raise SystemExit(f"equilibrium_bench: {what}: a run's map differs from the first run's")


def checked(res, what):
    """A result of ours that converged and met its shape, or stop."""
    if not (res.converged and res.shape_met):
        raise SystemExit(f"equilibrium_bench: {what}: not converged or shape missed: {res.status}")
    return res


# --- 1. The README's example --------------------------------------------------
def readme_rows(eq, free_boundary, runs):
    rows, notes = [], []

    def setup(n):
        grid, machine, shape, profiles = free_boundary.make_problem(nr=n, nz=n)
        return eq.FreeBoundary(grid, machine, shape), profiles

    # Time to converge, the solver made once before. The warm-up solves for
    # two seconds first: from an idle machine the first seconds ran slower
    # (the core's clock, the caches), by as much as half again.
    solver, profiles = setup(65)
    warm_until = time.perf_counter() + 2.0
    while time.perf_counter() < warm_until:
        checked(solver.solve(profiles, relax=1.0), "65x65 warm-up")
    seconds, cpu, first = [], [], None
    for _ in range(runs):
        start, cpu0 = time.perf_counter(), time.process_time()
        res = solver.solve(profiles, relax=1.0)
        seconds.append(time.perf_counter() - start)
        cpu.append(time.process_time() - cpu0)
        checked(res, "65x65 example")
        first = first if first is not None else res
        same_map(first.psi, res.psi, "65x65 example")
    its = first.iterations
    rows.append(Row("README example 65x65: converge (set-up apart)", "ms", seconds, 1e3,
                    GOAL_EXAMPLE, note=f"{its} iterations to a relative change below 1e-8",
                    cpu=cpu))
    rows.append(Row("README example 65x65: per iteration", "us",
                    [s / its for s in seconds], 1e6, GOAL_ITERATION[65],
                    note="time to converge / iterations", cpu=[c / its for c in cpu]))

    # Set-up at 65x65 and 257x257: each solver made is then solved (untimed).
    for n in (65, 257):
        seconds, cpu, ref = [], [], None
        for _ in range(runs):
            start, cpu0 = time.perf_counter(), time.process_time()
            made, prof = setup(n)
            seconds.append(time.perf_counter() - start)
            cpu.append(time.process_time() - cpu0)
            res = checked(made.solve(prof, relax=1.0), f"{n}x{n} set-up")
            ref = ref if ref is not None else res
            same_map(ref.psi, res.psi, f"{n}x{n} set-up")
        rows.append(Row(f"set-up {n}x{n} (Grid, Machine, FreeBoundary)", "ms", seconds, 1e3,
                        GOAL_SETUP[n], note=f"each made solver then converged in "
                        f"{ref.iterations} iterations", cpu=cpu))

    # Per iteration at 129x129: the same machine on a finer grid.
    solver, profiles = setup(129)
    checked(solver.solve(profiles, relax=1.0), "129x129 warm-up")
    per, cpu, first = [], [], None
    for _ in range(runs):
        start, cpu0 = time.perf_counter(), time.process_time()
        res = solver.solve(profiles, relax=1.0)
        elapsed = time.perf_counter() - start
        cpu.append((time.process_time() - cpu0) / res.iterations)
        checked(res, "129x129")
        first = first if first is not None else res
        same_map(first.psi, res.psi, "129x129")
        per.append(elapsed / res.iterations)
    rows.append(Row("README machine 129x129: per iteration", "us", per, 1e6,
                    GOAL_ITERATION[129], note=f"{first.iterations} iterations to 1e-8; "
                    "time to converge / iterations", cpu=cpu))
    return rows, notes


# --- 2. FreeGS's example 01 ----------------------------------------------------
def find_freegs(path):
    """The freegs module, or None and the reason."""
    if path:
        sys.path.insert(0, os.path.abspath(path))
    try:
        with contextlib.redirect_stdout(io.StringIO()):
            import freegs
        return freegs, ""
    except Exception as e:  # noqa: BLE001  (any failure to import means no peer)
        if path:
            sys.path.remove(os.path.abspath(path))
        return None, f"{type(e).__name__}: {e}"


def freegs_job(freegs, n, **tighter):
    """FreeGS's example 01 as its script runs it (no plots): the whole job.
    tighter: solve options for the untimed check only (rtol, maxits)."""
    r0, r1, z0, z1 = FREEGS01_BOX
    tokamak = freegs.machine.TestTokamak()
    equil = freegs.Equilibrium(tokamak=tokamak, Rmin=r0, Rmax=r1, Zmin=z0, Zmax=z1, nx=n, ny=n,
                               boundary=freegs.boundary.freeBoundaryHagenow)
    profiles = freegs.jtor.ConstrainPaxisIp(equil, FREEGS01_PAXIS, FREEGS01_IP, FREEGS01_FVAC)
    constrain = freegs.control.constrain(xpoints=FREEGS01_XPOINTS, isoflux=FREEGS01_ISOFLUX)
    freegs.solve(equil, profiles, constrain, **tighter)
    return equil


def ours_job(eq, n):
    """The same problem with fluxkernels.equilibrium: the whole job.

    The profiles: FreeGS's ConstrainPaxisIp, p' and FF' both proportional to
    (1 - x^alpha_m)^alpha_n (its defaults alpha_m = 1, alpha_n = 2), scaled
    to Ip and p_axis: ours in the same power form, with its fvac. The fit: FreeGS's X-point rows are Br, Bz; ours are r Bz and -r Br, so the
    weight 1/r^2 (both X-points at r = 1.1 m) gives FreeGS's objective; a
    Tikhonov term of 1e-10 (FreeGS: 1e-12 squared on the currents) only
    regularises, as the five rows fix the four currents. Fourth order, as
    FreeGS's operator."""
    r0, r1, z0, z1 = FREEGS01_BOX
    coils = [eq.Coil(name, r, z, dr, dz, n_r=4 if dr else 0, n_z=4 if dz else 0)
             for name, r, z, dr, dz in FREEGS01_COILS]
    grid = eq.Grid(r0, r1, z0, z1, nr=n, nz=n)
    machine = eq.Machine(coils, limiter=FREEGS01_WALL)
    xr = {r for r, _ in FREEGS01_XPOINTS}
    shape = eq.Constraints(isoflux=FREEGS01_ISOFLUX, xpoints=FREEGS01_XPOINTS,
                           xpoint_weight=1.0 / (xr.pop() ** 2), tikhonov=1e-10)
    profiles = eq.Profiles(ip=FREEGS01_IP, p_axis=FREEGS01_PAXIS, shape="power", alpha_m=1.0,
                           alpha_n=2.0, fvac=FREEGS01_FVAC)
    return eq.FreeBoundary(grid, machine, shape).solve(profiles, order=4)


def segment_distance(points, poly):
    """Distance of each point to a closed polyline."""
    a = poly
    b = np.roll(poly, -1, axis=0)
    ab = b - a
    out = np.empty(len(points))
    for k, p in enumerate(points):
        t = np.clip(((p - a) * ab).sum(1) / np.maximum((ab * ab).sum(1), 1e-300), 0, 1)
        out[k] = np.sqrt((((a + t[:, None] * ab) - p) ** 2).sum(1)).min()
    return out


def compare(ours, theirs, freegs):
    """How far the two answers differ: a dict of differences."""
    flux = abs(ours.axis[2] - ours.psi_boundary)
    opt, xpt = freegs.critical.find_critical(theirs.R, theirs.Z, theirs.psi())
    psi_f = theirs.psi().T  # FreeGS's maps are nr-by-nz
    d = dict(flux=flux)
    d["psi_axis"] = abs(ours.axis[2] - theirs.psi_axis) / flux
    d["psi_boundary"] = abs(ours.psi_boundary - theirs.psi_bndry) / flux
    d["axis_m"] = math.hypot(ours.axis[0] - opt[0][0], ours.axis[1] - opt[0][1])
    d["xpoint_m"] = math.hypot(ours.xpoints[0, 0] - xpt[0][0], ours.xpoints[0, 1] - xpt[0][1])
    inside = np.zeros_like(ours.psi, dtype=bool)
    inside[1:-1, 1:-1] = ours.mask
    d["map_in_plasma"] = np.abs(ours.psi - psi_f)[inside].max() / flux
    d["map_all"] = np.abs(ours.psi - psi_f).max() / flux
    sep = np.asarray(theirs.separatrix(npoints=720))
    d["lcfs_m"] = segment_distance(ours.boundary, sep).max()
    currents = np.array([c.current for _, c in theirs.tokamak.coils])
    d["currents"] = np.abs(ours.currents - currents).max() / np.abs(currents).max()
    d["ip"] = (ours.profiles.ip, theirs.plasmaCurrent())
    return d


def difference_text(d):
    return (f"psi axis differs by {d['psi_axis']:.2e} and psi boundary by "
            f"{d['psi_boundary']:.2e} of the axis-to-boundary flux ({d['flux']:.5f} Wb/rad); "
            f"map {d['map_in_plasma']:.2e} in the plasma, {d['map_all']:.2e} anywhere; axis "
            f"{d['axis_m'] * 1e3:.2f} mm, lower X-point {d['xpoint_m'] * 1e3:.2f} mm apart; our "
            f"boundary's points within {d['lcfs_m'] * 1e3:.2f} mm of FreeGS's separatrix; coil "
            f"currents within {d['currents']:.2%} of the largest")


def freegs_rows(eq, freegs, sizes, runs_by_size, tight_sizes):
    rows, notes = [], []
    for n in sizes:
        runs = runs_by_size[n]
        ours_s, theirs_s, ours_c, theirs_c, last = [], [], [], [], None
        for k in range(runs):
            start, cpu0 = time.perf_counter(), time.process_time()
            ours = ours_job(eq, n)
            ours_s.append(time.perf_counter() - start)
            ours_c.append(time.process_time() - cpu0)
            checked(ours, f"FreeGS 01 on ours, {n}x{n}")
            with contextlib.redirect_stdout(io.StringIO()), warnings.catch_warnings():
                warnings.simplefilter("ignore")
                start, cpu0 = time.perf_counter(), time.process_time()
                theirs = freegs_job(freegs, n)  # raises when it does not converge
                theirs_s.append(time.perf_counter() - start)
                theirs_c.append(time.process_time() - cpu0)
            flux = abs(ours.axis[2] - ours.psi_boundary)
            for what, a, b in (("axis flux", ours.axis[2], theirs.psi_axis),
                               ("boundary flux", ours.psi_boundary, theirs.psi_bndry)):
                if abs(a - b) > AGREE_FLUX * flux:
                    raise SystemExit(f"equilibrium_bench: FreeGS 01 {n}x{n}: {what} differs by "
                                     f"{abs(a - b) / flux:.3g} of the axis-to-boundary flux "
                                     f"(allowed {AGREE_FLUX})")
            last = (ours, theirs)
        d = compare(*last, freegs)
        for what, v, lim in (("axis position", d["axis_m"], AGREE_M),
                             ("X-point position", d["xpoint_m"], AGREE_M),
                             ("boundary shape", d["lcfs_m"], AGREE_M),
                             ("coil currents", d["currents"], AGREE_I)):
            if v > lim:
                raise SystemExit(f"equilibrium_bench: FreeGS 01 {n}x{n}: {what} differs by "
                                 f"{v:.3g} (allowed {lim})")
        ratio = statistics.median(theirs_s) / statistics.median(ours_s)
        few = "" if runs >= 5 else f" (only {runs} runs)"
        rows.append(Row(f"FreeGS 01 {n}x{n}: ours, whole job", "ms", ours_s, 1e3,
                        note=f"{last[0].iterations} iterations to 1e-8, fourth order",
                        cpu=ours_c))
        rows.append(Row(f"FreeGS 01 {n}x{n}: FreeGS, whole job{few}", "s", theirs_s,
                        note="its defaults: fourth order, SuperLU, rtol 1e-3", cpu=theirs_c))
        r = Row(f"FreeGS 01 {n}x{n}: FreeGS / ours", "x", [ratio], goal=GOAL_FREEGS_RATIO,
                kind="min", note="ratio of medians; spread: FreeGS least / ours greatest .. "
                "FreeGS greatest / ours least")
        r.lo, r.hi = min(theirs_s) / max(ours_s), max(theirs_s) / min(ours_s)
        r.runs = min(runs, len(ours_s))
        r.cpu = statistics.median(theirs_c) / statistics.median(ours_c)
        rows.append(r)
        notes.append(f"FreeGS 01 {n}x{n}, last runs compared: " + difference_text(d) +
                     f"; Ip {d['ip'][0]:.6g} A (ours, node sum) and {d['ip'][1]:.6g} A (FreeGS, "
                     "Romberg)")
        if n in tight_sizes:
            # Untimed: how much of the difference is FreeGS's own stopping point.
            with contextlib.redirect_stdout(io.StringIO()), warnings.catch_warnings():
                warnings.simplefilter("ignore")
                tight = freegs_job(freegs, n, rtol=1e-6, maxits=400)
            notes.append(f"FreeGS 01 {n}x{n} with FreeGS stopped at rtol 1e-6 instead (untimed "
                         "check): " + difference_text(compare(last[0], tight, freegs)))
    return rows, notes


# --- 3. The Dask sweep -------------------------------------------------------------
def sweep_rows(build, count, runs, scratch):
    script = os.path.join(EXAMPLES, "many_equilibria.py")
    env = dict(os.environ, MPLCONFIGDIR=os.path.join(scratch, "mpl"),
               DASK_TEMPORARY_DIRECTORY=os.path.join(scratch, "dask"),
               DASK_CONFIG=os.path.join(scratch, "dask-config"), PYTHONDONTWRITEBYTECODE="1")
    rows = []
    for workers in (1, 2):
        rates = []
        for k in range(runs):
            out = subprocess.run(
                [sys.executable, script, "--build", build, "--count", str(count),
                 "--workers", str(workers), "--out", os.path.join(scratch, "many")],
                cwd=scratch, env=env, capture_output=True, text=True)
            m = re.search(r"throughput: ([0-9.]+) equilibria/s on (\d+) worker", out.stdout)
            done = re.search(r"(\d+) of (\d+) converged", out.stdout)
            if out.returncode or not m or not done or done.group(1) != done.group(2) \
                    or int(done.group(2)) != count or int(m.group(2)) != workers:
                raise SystemExit("equilibrium_bench: the sweep failed or did not converge every "
                                 f"equilibrium:\n{out.stdout[-2000:]}\n{out.stderr[-2000:]}")
            rates.append(float(m.group(1)))
        if workers == 2:
            rows.append(Row(f"Dask sweep, {count} equilibria, 2 workers", "eq/s", rates,
                            goal=GOAL_SWEEP_RATE, kind="min",
                            note=f"goal 4x the old layer's {OLD_SWEEP_RATE:g}/s on 2 workers "
                            "(measured on a quiet machine in an earlier session, not this run)"))
        else:
            rows.append(Row(f"Dask sweep, {count} equilibria, 1 worker", "eq/s", rates,
                            note="reported only"))
    return rows


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--runs", type=int, default=7, help="runs of each figure of ours (>= 5)")
    parser.add_argument("--freegs", default=os.environ.get("FREEGS_PATH"),
                        help="folder from which `import freegs` works (or FREEGS_PATH)")
    parser.add_argument("--freegs-runs", type=int, default=5,
                        help="runs of each FreeGS size (>= 5 for a figure)")
    parser.add_argument("--freegs-runs-257", type=int, default=None,
                        help="runs at 257x257 when FreeGS is too slow to repeat 5 times")
    parser.add_argument("--freegs-sizes", default="65,129,257")
    parser.add_argument("--freegs-tight-sizes", default="65",
                        help="sizes also compared, untimed, with FreeGS stopped at rtol 1e-6")
    parser.add_argument("--count", type=int, default=200, help="equilibria per Dask sweep")
    parser.add_argument("--sweep-runs", type=int, default=5)
    parser.add_argument("--no-sweep", action="store_true")
    args = parser.parse_args(argv)
    if args.runs < 5 or args.sweep_runs < 5:
        parser.error("--runs and --sweep-runs must be at least 5")
    build = os.path.abspath(args.build)
    sys.path.insert(0, os.path.join(build, "python"))
    scratch = tempfile.mkdtemp(prefix="equilibrium_bench_")
    os.environ["MPLCONFIGDIR"] = os.path.join(scratch, "mpl")
    try:
        return run(args, build, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def run(args, build, scratch):
    from fluxkernels import equilibrium as eq
    import free_boundary

    model, path = cpu_and_path()
    load0 = os.getloadavg()
    print(f"CPU: {model}; vector path of the kernels: {path}; one process, one BLAS thread; "
          f"load average {load0[0]:.2f} {load0[1]:.2f} {load0[2]:.2f} on {os.cpu_count()} CPUs "
          "at the start", flush=True)
    rows, notes = readme_rows(eq, free_boundary, args.runs)
    for r in rows:
        print(r.line(), flush=True)

    freegs, why = find_freegs(args.freegs)
    if freegs is None:
        notes.append("FreeGS rows skipped: FreeGS not found (" + why.splitlines()[0][:120] +
                     "); fetch github.com/freegs-plasma/freegs and pass its folder as --freegs "
                     "DIR or FREEGS_PATH (it needs numpy, scipy, matplotlib, h5py, shapely and its "
                     "package metadata), or install it")
        print(notes[-1], flush=True)
    else:
        sizes = [int(s) for s in args.freegs_sizes.split(",")]
        runs_by_size = {n: args.freegs_runs for n in sizes}
        if args.freegs_runs_257 is not None and 257 in runs_by_size:
            runs_by_size[257] = args.freegs_runs_257
        tight = [int(s) for s in args.freegs_tight_sizes.split(",") if s]
        more, more_notes = freegs_rows(eq, freegs, sizes, runs_by_size, tight)
        version = getattr(freegs, "__version__", "?")
        notes.append(f"FreeGS {version} from {os.path.dirname(os.path.dirname(freegs.__file__))}")
        for r in more:
            print(r.line(), flush=True)
        rows += more
        notes += more_notes
        notes.append("FreeGS 01, the difference in the problem: FreeGS's fourth-order operator "
                     "(a wider stencil) against ours second order with one deferred correction; "
                     "its shaped "
                     "coils by 12-point triangle quadrature against 4x4 midpoint filaments; its "
                     "stop at rtol 1e-3 (change over max - min psi, and the boundary flux) against"
                     " ours at 1e-8 (change over the axis-to-boundary flux); its Ip by Romberg "
                     "against our node sum; its wall unused (check_limited off) against ours as "
                     "a limiter that does not bind (both diverted); its Gaussian starting flux "
                     "against our parabolic current")

    if not args.no_sweep:
        more = sweep_rows(build, args.count, args.sweep_runs, scratch)
        for r in more:
            print(r.line(), flush=True)
        rows += more

    load1 = os.getloadavg()
    header = (f"CPU {model}; vector path {path}; one process (the sweep: its workers), one BLAS "
              f"thread; load average {load0[0]:.2f} at the start, {load1[0]:.2f} at the end, on "
              f"{os.cpu_count()} CPUs")
    print()
    print(header)
    print("Each figure: the median of wall times (least .. greatest, runs), the goal of issue 24,"
          " the verdict on the median, and the median of this process's CPU time (cpu; for a"
          " ratio, the ratio of those medians).")
    print(f"{'figure':<50} {'median':>10} {'unit':<6} {'spread':<24} {'goal':>16}  verdict")
    for r in rows:
        print(r.line())
    for n in notes:
        print("note: " + n)
    out = os.path.join(build, "bench")
    os.makedirs(out, exist_ok=True)
    table = os.path.join(out, "equilibrium_bench.csv")
    with open(table, "w", newline="") as f:
        f.write("# " + header + "\n")
        w = csv.writer(f)
        w.writerow(["figure", "unit", "median", "least", "greatest", "runs", "goal", "verdict",
                    "cpu_median", "detail"])
        for r in rows:
            w.writerow([r.figure, r.unit, f"{r.median:.6g}", f"{r.lo:.6g}", f"{r.hi:.6g}",
                        r.runs, r.goal_text(), r.verdict(),
                        "" if r.cpu is None else f"{r.cpu:.6g}", r.note])
        for n in notes:
            f.write("# " + n + "\n")
    print(f"table written to {table}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

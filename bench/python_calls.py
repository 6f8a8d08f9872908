"""Cost of calling modules from Python, measured in one run against peers in
that run: the same calls made by the C++ driver (bench/module_bench), the
cost of a call with many results alive against none, and the throughput of
four threads against one.

    OPENBLAS_NUM_THREADS=1 python3 bench/python_calls.py [BUILD]

Every figure is the median of RUNS runs (each the mean of one call over a
batch timed as a whole) with the spread (smallest to largest run). Single
calls are timed in CPU time of the calling thread, on both sides, so that
other work on the machine does not count; thread throughput in wall time.
The package is the one Python imports (installed, or BUILD/python when none
is).
"""
import json
import os
import subprocess
import sys
import threading
import time

import numpy as np

RUNS = 7


def smooth_map(n):
    """module_bench's map: sin(0.1*i)*cos(0.07*j)."""
    i, j = np.meshgrid(np.arange(n), np.arange(n), indexing="ij")
    return np.asfortranarray(np.sin(0.1 * i) * np.cos(0.07 * j))


def flux_problem(nz, nr):
    """module_bench's fluxsolve problem, element for element."""
    n, N = nr - 2, nz - 1
    cq = np.zeros((n, nz - 2), order="F")
    cr, cs = np.zeros_like(cq), np.zeros_like(cq)
    for l in range(1, N):
        d = 4.0 - 2.0 * np.cos(l * np.pi / N)
        e = d
        cq[n - 1, l - 1] = 1 / e
        for k in range(n - 2, -1, -1):
            u = -1.0 / e
            e = d - u * -1.0
            cq[k, l - 1] = 1 / e
            cr[k, l - 1] = -u
        cs[1:, l - 1] = cq[1:, l - 1]
    return (np.zeros((2 * (nz + nr - 2), 1)), np.ones((nz - 2, n), order="F"),
            np.full((n, 1), 0.01), cq, cr, cs, 0.5, 0.5, 0.0)


def batch(call):
    """Calls in a batch of about 50 ms of CPU time."""
    clock = time.thread_time
    number, start = 1, clock()
    while clock() - start < 0.05:
        call()
        number += 1
    return number


def timed(call, number):
    """CPU seconds per call, over one batch."""
    clock = time.thread_time
    start = clock()
    for _ in range(number):
        call()
    return (clock() - start) / number


def runs(call, check):
    """CPU seconds per call of RUNS runs, each a batch of about 50 ms."""
    check(call())
    number = batch(call)
    return np.array([timed(call, number) for _ in range(RUNS)])


def summary(t, unit=1e-6):
    return "%9.2f (%.2f-%.2f)" % (np.median(t) / unit, t.min() / unit, t.max() / unit)


def driver_runs(build, names, repetitions):
    """CPU seconds per call of the same calls in module_bench: every repetition."""
    done = subprocess.run([os.path.join(build, "bench", "module_bench"),
                           "--benchmark_filter=^(" + "|".join(names) + ")$",
                           "--benchmark_format=json", f"--benchmark_repetitions={repetitions}",
                           "--benchmark_min_time=0.05"],
                          capture_output=True, text=True, check=True)
    out = {}
    for b in json.loads(done.stdout)["benchmarks"]:
        if b.get("run_type") == "iteration":
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            out.setdefault(b["run_name"], []).append(b["cpu_time"] * scale)
    return {k: np.array(v) for k, v in out.items()}


def cpu_and_path():
    model, flags = "unknown CPU", set()
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name") and model == "unknown CPU":
                model = line.split(":", 1)[1].strip()
            if line.startswith("flags") and not flags:
                flags = set(line.split(":", 1)[1].split())
    path = "avx512" if {"avx512f", "avx512dq"} <= flags else "avx2" if "avx2" in flags else "sse2"
    wanted = os.environ.get("FLUXKERNELS_SIMD")
    return model, f"{path} (widest this CPU has)" if not wanted else f"{wanted} (FLUXKERNELS_SIMD)"


def main(build):
    try:
        import fluxkernels as fk
    except ImportError:
        sys.path.insert(0, os.path.join(build, "python"))
        import fluxkernels as fk
    model, path = cpu_and_path()
    print(f"fluxkernels {fk.__version__} from {os.path.dirname(fk.__file__)}")
    print(f"CPU: {model}, {os.cpu_count()} cores; vector path: {path}; "
          f"medians of {RUNS} runs (smallest-largest)")
    print("load average at the start: %.1f %.1f %.1f (other work on the machine takes "
          "cores from the threads' figure)\n" % os.getloadavg())

    # --- Python against the C++ driver, the same calls ---------------------
    F65 = smooth_map(65)
    coords = np.arange(65.0).reshape(-1, 1)
    admit = np.ones((65, 65), dtype=bool, order="F")
    flux = flux_problem(65, 65)
    one = np.full((1, 1), 0.5)
    expected_flux = fk.fluxsolve(*flux)
    calls = [
        ("fluxsolve 65x65", "BM_fluxsolve/65", lambda: fk.fluxsolve(*flux),
         lambda r: np.array_equal(r, expected_flux) and r.shape == (65, 65)),
        ("critpoints 65x65", "BM_critpoints/65",
         lambda: fk.critpoints(F65, coords, coords, 2, 1, 1, 1, 1, admit, nargout=13),
         lambda r: len(r) == 13 and bool(r.OK[0, 0])),
        ("legendreke, 1 element", "BM_legendreke/1", lambda: fk.legendreke(one, 1),
         lambda r: r.shape == (1, 1) and abs(r[0, 0] - 1.854074677) < 1e-8),
    ]
    # Rounds of the driver and of Python in turn, so that both see the same
    # load; the extra cost is the median of each round's difference.
    for label, _, call, ok in calls:
        assert ok(call()), label
    numbers = [batch(call) for _, _, call, _ in calls]
    driver = {name: [] for _, name, _, _ in calls}
    python = {name: [] for _, name, _, _ in calls}
    for _ in range(RUNS):
        for name, t in driver_runs(build, list(driver), 1).items():
            driver[name].extend(t)
        for (_, name, call, _), number in zip(calls, numbers):
            python[name].append(timed(call, number))
    print("One call, Python against the C++ driver (CPU us per call, in alternate rounds)")
    print("%-24s %22s %22s %22s" % ("call", "C++ driver", "Python", "extra"))
    for label, name, _, _ in calls:
        cpp, py = np.array(driver[name]), np.array(python[name])
        print("%-24s %22s %22s %22s" % (label, summary(cpp), summary(py), summary(py - cpp)))

    # --- Per-call cost with results alive -------------------------------
    print("\nlegendreke, 1 element, with results of earlier calls alive (CPU us per call)")
    base = None
    for alive in (0, 10_000, 30_000):
        held = [fk.legendreke(one, 1) for _ in range(alive)]
        t = runs(lambda: fk.legendreke(one, 1), lambda r: r.shape == (1, 1))
        base = np.median(t) if base is None else base
        print("%8d alive %22s   ratio to none %.3f" % (alive, summary(t), np.median(t) / base))
        del held

    # --- Threads --------------------------------------------------------
    per_thread = 2000

    def work():
        for _ in range(per_thread):
            r = fk.fluxsolve(*flux)
        assert np.array_equal(r, expected_flux)

    print(f"\nfluxsolve 65x65, {per_thread} calls per thread: throughput (calls per second)")
    rates = {}
    for threads in (1, 4):
        t, cores = [], []
        for _ in range(5):
            pool = [threading.Thread(target=work) for _ in range(threads)]
            start, cpu = time.perf_counter(), time.process_time()
            for p in pool:
                p.start()
            for p in pool:
                p.join()
            wall = time.perf_counter() - start
            t.append(threads * per_thread / wall)
            cores.append((time.process_time() - cpu) / wall)
        rates[threads] = np.array(t)
        # Cores the process had: CPU time over wall time (other work on the
        # machine takes the rest).
        print("%3d threads %12.0f (%.0f-%.0f), cores obtained %.2f"
              % (threads, np.median(t), min(t), max(t), np.median(cores)))
    print("4 threads against 1: %.2fx (on %d cores)"
          % (np.median(rates[4]) / np.median(rates[1]), os.cpu_count()))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build")

"""Cost of calling a module from Python, as a ratio to the same call made by
the C++ driver (module_bench) in the same run: the conversions, the GIL
hand-over and the wrapping of outputs, against the module's own work.

    OPENBLAS_NUM_THREADS=1 /usr/bin/python3 bench/python_calls.py [BUILD]
"""
import json
import os
import subprocess
import sys
import timeit

import numpy as np


def smooth_map(n):
    """module_bench's map: sin(0.1*i)*cos(0.07*j)."""
    i, j = np.meshgrid(np.arange(n), np.arange(n), indexing="ij")
    return np.asfortranarray(np.sin(0.1 * i) * np.cos(0.07 * j))


def python_seconds(call, repeat=5):
    """Best of a few rounds of the mean time of one call."""
    number, _ = timeit.Timer(call).autorange()
    return min(timeit.repeat(call, number=number, repeat=repeat)) / number


def main(build):
    sys.path.insert(0, os.path.join(build, "python"))
    import fluxkernels as fk

    sizes = (65, 257, 1025)
    done = subprocess.run([os.path.join(build, "bench", "module_bench"),
                           "--benchmark_filter=BM_edgegrad/", "--benchmark_format=json",
                           "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"],
                          capture_output=True, text=True, check=True)
    driver = {}
    for b in json.loads(done.stdout)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            n = int(b["run_name"].split("/")[1])
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            driver[n] = b["real_time"] * scale

    print("edgegrad, one call: Python against the C++ driver (same run)")
    print("%6s %14s %14s %8s" % ("n", "driver (us)", "Python (us)", "ratio"))
    for n in sizes:
        F = smooth_map(n)
        py = python_seconds(lambda: fk.edgegrad(F))
        print("%6d %14.2f %14.2f %8.2f" % (n, driver[n] * 1e6, py * 1e6, py / driver[n]))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build")

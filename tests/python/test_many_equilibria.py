"""The Dask sweep end to end on a LocalCluster of two worker processes: every
variant comes back as a row, the table and the plot are written."""
import csv
import os
import subprocess
import sys

from conftest import BUILD_DIR

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "many_equilibria.py")


def test_sweep_on_two_local_workers(tmp_path):
    done = subprocess.run([sys.executable, SCRIPT, "--build", BUILD_DIR, "--count", "8",
                           "--workers", "2", "--out", str(tmp_path)],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr
    assert "on 2 Dask worker(s)" in done.stdout and "throughput:" in done.stdout
    with open(tmp_path / "many_equilibria.csv") as f:
        rows = list(csv.DictReader(f))
    assert sorted(int(r["variant"]) for r in rows) == list(range(8))
    assert all(r["status"] == "ok" and r["converged"] == "True" for r in rows)
    assert all(0.4 < float(r["r_axis"]) < 2.0 and int(r["domain_points"]) > 0 for r in rows)
    assert (tmp_path / "many_equilibria.png").stat().st_size > 0

"""The Dask sweep of free-boundary equilibria end to end on a LocalCluster of
two worker processes, run from a folder outside the checkout: every variant
comes back as a row, the table and the plot are written. Workers that cannot
import the package stop the sweep with one line, not a traceback per task."""
import csv
import os
import subprocess
import sys

import pytest

from conftest import BUILD_DIR

SCRIPT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "examples",
                                      "many_equilibria.py"))


def run(args, cwd):
    env = dict(os.environ)
    env.pop("PYTHONPATH", None)
    return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True,
                          timeout=300, cwd=cwd, env=env)


def test_sweep_on_two_local_workers(tmp_path):
    done = run(["--build", os.path.abspath(BUILD_DIR), "--count", "6", "--chunk", "3",
                "--workers", "2", "--out", str(tmp_path / "out")], cwd=tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr
    assert "on 2 Dask worker(s)" in done.stdout and "throughput:" in done.stdout
    # Not a terminal: progress as lines, not the bar's redraws.
    assert "2 of 2 tasks done after" in done.stdout and "\r" not in done.stdout
    with open(tmp_path / "out" / "many_equilibria.csv") as f:
        rows = list(csv.DictReader(f))
    assert sorted(int(r["variant"]) for r in rows) == list(range(6))
    assert all(r["status"] == "ok" and float(r["change"]) < 1e-8 for r in rows)
    assert all(0.9 < float(r["r_axis"]) < 1.2 and int(r["domain_points"]) > 300 for r in rows)
    assert (tmp_path / "out" / "many_equilibria.png").stat().st_size > 0


def test_workers_without_the_package_give_one_line(tmp_path):
    installed = subprocess.run([sys.executable, "-c", "import fluxkernels"], cwd=tmp_path,
                               env={k: v for k, v in os.environ.items() if k != "PYTHONPATH"},
                               capture_output=True).returncode == 0
    if installed:
        pytest.skip("fluxkernels is installed for every process here")
    done = run(["--build", str(tmp_path / "nowhere"), "--count", "4", "--workers", "1",
                "--out", str(tmp_path / "out")], cwd=tmp_path)
    assert done.returncode == 1
    lines = [line for line in done.stderr.splitlines() if "many_equilibria:" in line]
    assert len(lines) == 1 and "cannot be imported on 1 worker(s)" in lines[0], done.stderr
    assert "Traceback" not in done.stderr


def test_a_half_built_package_is_refused_in_one_line(tmp_path):
    package = tmp_path / "build" / "python" / "fluxkernels"
    package.mkdir(parents=True)
    (package / "__init__.py").write_text("from . import _host\n")
    done = run(["--build", str(tmp_path / "build"), "--count", "2"], cwd=tmp_path)
    assert done.returncode == 1
    assert done.stderr.strip().count("\n") == 0 and "half-built fluxkernels" in done.stderr

"""The Python example against the Octave one: the same core line to the last
digit, a summary and a picture. Each runs in a temporary folder that links to
the build, so that nothing of the build's own example output is touched."""
import os
import re
import shutil
import subprocess
import sys

import pytest

from conftest import BUILD_DIR

SOURCE_DIR = os.path.join(os.path.dirname(__file__), "..", "..")


def run(cmd, **extra_env):
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1", **extra_env)
    done = subprocess.run(cmd, capture_output=True, text=True, env=env, timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


def core_line(log):
    return next(line for line in log.splitlines() if line.startswith("core:"))


@pytest.mark.skipif(not shutil.which("octave-cli") or
                    not os.path.isdir(os.path.join(BUILD_DIR, "octave")),
                    reason="no Octave build")
def test_example_agrees_with_octave(tmp_path):
    for sub in ("python", "octave"):
        os.symlink(os.path.abspath(os.path.join(BUILD_DIR, sub)), tmp_path / sub)
    py_log = run([sys.executable, os.path.join(SOURCE_DIR, "examples", "equilibrium.py"),
                  str(tmp_path)])
    octave_log = run(["octave-cli", "--norc", "--no-window-system", "--no-history", "--quiet",
                      os.path.join(SOURCE_DIR, "examples", "equilibrium.m")],
                     FLUXKERNELS_BUILD=str(tmp_path),
                     FLUXKERNELS_OUTDIR=str(tmp_path / "example"))
    assert core_line(py_log) == core_line(octave_log)
    assert "\nSummary (lengths in m" in py_log
    assert re.search(r"fit converged \(qpgeneral flag\) +yes", py_log)
    assert (tmp_path / "example" / "map_python.png").stat().st_size > 0

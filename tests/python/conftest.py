"""Shared set-up of the Python suite: the package as the interpreter finds it
(installed by pip, or the build tree's build/python on PYTHONPATH), the build
folder for the Octave comparisons, Hypothesis without an example database
(nothing is written into the checkout), and matplotlib's configuration and
font cache in a temporary folder of the run (its default is the home
folder), for this process and the examples it starts.
"""
import atexit
import os
import shutil
import tempfile

if "MPLCONFIGDIR" not in os.environ:
    os.environ["MPLCONFIGDIR"] = tempfile.mkdtemp(prefix="fluxkernels-mpl-")
    atexit.register(shutil.rmtree, os.environ["MPLCONFIGDIR"], True)

import numpy as np  # noqa: E402
import pytest  # noqa: E402
from hypothesis import settings  # noqa: E402

BUILD_DIR = os.environ.get("FLUXKERNELS_BUILD_DIR",
                           os.path.join(os.path.dirname(__file__), "..", "..", "build"))

# Derandomised: the same examples on every run, so a pass is repeatable.
settings.register_profile("suite", database=None, deadline=None, max_examples=40, derandomize=True)
settings.load_profile("suite")


@pytest.fixture(scope="session")
def fk():
    import fluxkernels
    return fluxkernels


def factor_sets(a, d, c, nz):
    """CQ, CR, CS of the tridiagonal M (sub-diagonal a[1:], diagonal d,
    super-diagonal c[:-1]) for every shift l = 1 .. nz-2, as fluxsolve reads
    them: elimination from the last row upward."""
    n = d.size
    CQ = np.zeros((n, nz - 2), order="F")
    CR = np.zeros_like(CQ)
    CS = np.zeros_like(CQ)
    for l in range(1, nz - 1):
        dl = d - 2 * np.cos(l * np.pi / (nz - 1))
        e = np.zeros(n)
        e[n - 1] = dl[n - 1]
        for k in range(n - 2, -1, -1):
            u = c[k] / e[k + 1]
            e[k] = dl[k] - u * a[k + 1]
            CR[k, l - 1] = -u
        CQ[:, l - 1] = 1 / e
        CS[1:, l - 1] = -CQ[1:, l - 1] * a[1:]
    return CQ, CR, CS


def packed_upper(H):
    """Upper triangle of a symmetric matrix, column by column."""
    return np.concatenate([H[: j + 1, j] for j in range(H.shape[0])])


def same_bits(x, y):
    """Same class, shape and bytes, NaNs included."""
    x, y = np.asarray(x), np.asarray(y)
    return (x.dtype == y.dtype and x.shape == y.shape
            and x.tobytes(order="F") == y.tobytes(order="F"))

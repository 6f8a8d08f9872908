"""Bit for bit with the Octave build: the same calls, run in Octave from the
inputs this suite writes, give the same classes, shapes and bytes, and the
same identifiers and messages when refused (Octave prefixes "name: "). One Octave run serves every case."""
import os
import shutil
import struct
import subprocess

import numpy as np
import pytest

from conftest import BUILD_DIR, factor_sets, packed_upper

CLASS_IDS = {"b": {1: 3}, "f": {4: 7, 8: 6}, "i": {1: 8, 2: 10, 4: 12, 8: 14},
             "u": {1: 9, 2: 11, 4: 13, 8: 15}}
DTYPES = {3: np.bool_, 4: np.uint16, 6: np.float64, 7: np.float32, 8: np.int8, 9: np.uint8,
          10: np.int16, 11: np.uint16, 12: np.int32, 13: np.uint32, 14: np.int64, 15: np.uint64}


def fluxsolve_case(rng, nz, nr, dz):
    n = nr - 2
    CQ, CR, CS = factor_sets(-np.ones(n), 4 + rng.random(n), -np.ones(n), nz)
    return (rng.standard_normal(2 * (nz + nr - 2)), rng.standard_normal((nz - 2, n)),
            rng.uniform(0.5, 2, n), CQ, CR, CS, 0.4, 0.6, dz)


def cases():
    rng = np.random.default_rng(20240611)
    x, y = np.meshgrid(np.linspace(-2, 2, 41), np.linspace(-1.5, 1.5, 31), indexing="ij")
    F = (x ** 2 - 1) ** 2 + y ** 2 + 0.01 * rng.standard_normal(x.shape)
    u = rng.uniform(-1, 2, (7, 6))
    mask = rng.integers(0, 2, (5, 4)).astype(np.int8)
    L = rng.standard_normal((5, 5))
    H = packed_upper(L @ L.T + np.eye(5))
    A = rng.standard_normal((7, 3))
    knots = np.concatenate([[0, 0, 0], np.linspace(0, 1, 6), [1, 1, 1]])
    return [
        ("fluxsolve", 1, fluxsolve_case(rng, 17, 9, 0)),
        ("fluxsolve", 1, fluxsolve_case(rng, 33, 12, 0.3)),
        ("critpoints", 13, (F, x[:, 0], y[0, :], 2, 0.1, 0.1, 10, 10, np.ones(F.shape, bool))),
        ("regionmask", 1, (F, 0.8, 1, rng.random((39, 29)) > 0.2)),
        ("edgegrad", 1, (F,)),
        ("extents", 1, (F[:20, :] < 1, x[:20, 0], y[0, :])),
        ("gridinterp", 1, (F, np.array([0, 5, 77, 300], np.int32), rng.random(16))),
        ("sidemask", 1, (1.0, 0.0, 1.0, 0.0, 1 / np.tan(np.pi / 6), np.linspace(0, 2, 11),
                         np.linspace(-1, 1, 21)[:, None], "grid")),
        ("qpgeneral", 4, (H, rng.standard_normal(5), rng.standard_normal((3, 5)), -np.ones(3),
                          np.zeros(5), np.ones(3), np.ones(3), 1e-11, 80)),
        ("qpbound", 3, (H, rng.standard_normal(5), 1, np.ones(5), np.ones(5), 1e-11, 80)),
        ("packedfactor", 1, (5, H)),
        ("twosweep", 2, ([1.0, -2.0], [0.5, 3.0], [0.0, 0.0],
                         np.array([[0.25, 0.125], [-0.5, 0.25]]),
                         np.array([[0.5, -0.375], [0.125, 0.25]]), 60)),
        ("grampacked", 1, (A,)),
        ("grampacked", 1, (A.astype(np.float32),)),
        ("pairproduct", 1, (A, rng.standard_normal((3, 2)), A, rng.standard_normal((3, 4)))),
        ("pairbasis", 3, (1, [2.0, 3.0], u, 1.3, -0.2, mask, rng.random(4), rng.random(4))),
        ("pairbasis", 2, (6, [3.0, 2.0], u, 1.3, -0.2, 2, 3, 0.5)),
        ("tribasis", 3, (1, False, u, 1.3, -0.2, mask, rng.random(4), rng.random(4))),
        ("tribasis", 1, (8, False, u, 1.3, -0.2, mask, rng.random(3), 2.0, 1.5, rng.random(4))),
        ("legendreke", 1, (rng.random((3, 4)), 2)),
        ("splinevalues", 1, (knots, 4, rng.random(9))),
        ("basisintegral", 1, (rng.standard_normal((12, 3)),)),
        ("levelcross", 1, (np.linspace(0, 1, 20), np.sin(np.linspace(0, 9, 20)), [0.2, -0.5], 3)),
        ("extremaseek", 2, (np.linspace(0, 1, 20), np.sin(np.linspace(0, 9, 20)), -1, 3)),
        ("hysteresis", 1, (np.array([0.2, 2, 0.5, -1, 0.5]), 0, 1)),
        ("tableindex", 1, (np.array([0.0, 1, 2]), np.array([-1, 0, 0.5, 1, 2, 3]), 1)),
        ("octetview", 1, (np.arange(6, dtype=np.int16).reshape(2, 3),)),
        ("octetview", 1, ("char",)),
        # Refusals: identifier and message as Octave reports them.
        ("pairbasis", 1, (1, [2.0, 3.0])),
        ("hysteresis", 1, (np.zeros(3), True, 1)),
        ("pairproduct", 1, (A, A.astype(np.float32), A, A)),
        ("tableindex", 1, (np.zeros(0), np.zeros(2), 0)),
        ("regionmask", 2, (F, 0.8, 1, np.ones((39, 29), bool))),
    ]


def prepared(value):
    """An argument as the package hands it to a module: (array, is_char)."""
    if isinstance(value, str):
        return np.frombuffer(value.encode("utf-16-le"), dtype="<u2"), True
    a = np.asarray(value)
    if not isinstance(value, (np.ndarray, np.generic)) and a.dtype.kind in "iu":
        a = a.astype(np.float64)     # Python numbers as MATLAB literals
    return a, False


def write_record(f, fk, name, position, value):
    a, is_char = prepared(value)
    if is_char:
        cls, dims = 4, (1 if a.size else 0, a.size)
    else:
        cls = CLASS_IDS[a.dtype.kind][a.dtype.itemsize]
        dims = {0: (1, 1), 1: (a.size, 1)}.get(a.ndim, a.shape)
    f.write(struct.pack("<3i", cls, 0, len(dims)) + struct.pack(f"<{len(dims)}q", *dims))
    f.write(a.tobytes(order="F"))


def read_outcome(path):
    with open(path, "rb") as f:
        data = f.read()
    pos = 0

    def take(fmt):
        nonlocal pos
        values = struct.unpack_from(fmt, data, pos)
        pos += struct.calcsize(fmt)
        return values

    if take("<i")[0]:
        texts = []
        for _ in range(2):
            n = take("<i")[0]
            texts.append(data[pos:pos + n].decode())
            pos += n
        return tuple(texts)
    outputs = []
    for _ in range(take("<i")[0]):
        cls, cplx, nd = take("<3i")
        dims = take(f"<{nd}q")
        dtype = np.dtype(DTYPES[cls])
        n = int(np.prod(dims)) * dtype.itemsize
        outputs.append((cls, dims, data[pos:pos + n]))
        pos += n
    return outputs


def run_in_octave(tmp_path_factory, calls, label):
    """Outcomes of the calls (name, nlhs, args) made in Octave on the build's
    modules and helpers, through octave_calls.m; skips without Octave."""
    if not shutil.which("octave-cli") or not os.path.isdir(os.path.join(BUILD_DIR, "octave")):
        pytest.skip("no Octave build")
    import fluxkernels as fk
    folder = tmp_path_factory.mktemp(label)
    with open(folder / "cases.txt", "w") as listing:
        for k, (name, nlhs, args) in enumerate(calls):
            listing.write(f"{k} {name} {nlhs}\n")
            with open(folder / f"{k}.in", "wb") as f:
                f.write(struct.pack("<i", len(args)))
                for position, value in enumerate(args, 1):
                    write_record(f, fk, name, position, value)
    script = os.path.join(os.path.dirname(__file__), "octave_calls.m")
    done = subprocess.run(["octave-cli", "--norc", "--no-window-system", "--no-history", "--quiet",
                           script, BUILD_DIR, str(folder)], capture_output=True, text=True,
                          env=dict(os.environ, OPENBLAS_NUM_THREADS="1"), timeout=300)
    assert done.returncode == 0, done.stderr
    return [read_outcome(folder / f"{k}.out") for k in range(len(calls))]


@pytest.fixture(scope="module")
def octave_outcomes(tmp_path_factory):
    return run_in_octave(tmp_path_factory, cases(), "octave_calls")


@pytest.mark.parametrize("k", range(len(cases())),
                         ids=[f"{c[0]}-{k}" for k, c in enumerate(cases())])
def test_same_bits_as_octave(fk, octave_outcomes, k):
    name, nlhs, args = cases()[k]
    expected = octave_outcomes[k]
    before = [np.array(a, copy=True) for a in args]
    try:
        got = getattr(fk, name)(*args, nargout=nlhs)
    except fk.Error as e:
        # Octave puts the module's name and a colon before the message.
        assert (e.identifier, f"{name}: {e}") == expected
        return
    finally:
        # Inputs are lent to the module, not copied: it must leave them alone.
        assert all(np.array_equal(a, b) for a, b in zip(args, before))
    assert isinstance(expected, list), f"Octave refused: {expected}"
    got = got if isinstance(got, tuple) else (got,)
    assert len(got) == len(expected)
    for out, (cls, dims, raw) in zip(got, expected):
        assert CLASS_IDS[out.dtype.kind][out.dtype.itemsize] == cls
        assert out.shape == dims
        assert out.tobytes(order="F") == raw

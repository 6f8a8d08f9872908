"""The Python helpers against the toolbox's .m helpers: the same inputs give
the same bits in Octave and in Python (fields of a record in the same
order), and misuse is refused with the helper's identifier."""
import re

import numpy as np
import pytest

from test_octave import CLASS_IDS, run_in_octave


def cases():
    rng = np.random.default_rng(5)
    n = 7
    z, r = np.linspace(-1.2, 1.2, 25), np.linspace(0.4, 1.6, 13)
    Fcp = (z[:, None] ** 2 - 0.5) ** 2 + (r[None, :] - 1) ** 2 + 0.01 * rng.random((25, 13))
    F = rng.standard_normal((6, 5))
    H = rng.standard_normal((4, 4))
    mask = rng.random((6, 5)) > 0.4
    return [
        ("factorsets", 3, (-1 - rng.random(n), 4 + rng.random(n), -1 - rng.random(n), 17.0)),
        ("fluxoperator", 1, (z, r)),
        ("boundaryvector", 1, (F,)),
        ("boundarymap", 1, (rng.standard_normal(18), 6.0, 5.0)),
        ("boundarymap", 1, (rng.standard_normal(18), 6.0, 5.0, F)),
        ("packsym", 1, (H,)),
        ("unpacksym", 1, (rng.standard_normal(10),)),
        ("convertmask", 1, (mask, "grid", "basis")),
        ("convertmask", 1, (mask, "grid", "interior")),
        ("convertmask", 1, (mask[1:-1, 1:-1].astype(np.int8), "basis", "grid")),
        ("mapcritpoints", 1, (Fcp, z, r)),
        ("mapcritpoints", 1, (Fcp, z, r, Fcp < 0.3, 3.0)),
    ]


def python_result(fk, name, args):
    """What the Python helper gives, as the list of arrays Octave writes:
    a record's fields in order, nested records flattened."""
    call_args = [int(a) if isinstance(a, float) and name in ("factorsets", "boundarymap") else a
                 for a in args]
    got = getattr(fk, name)(*call_args)
    if name == "fluxoperator":
        got = [*got[:10], float(got.nz), float(got.nr)]   # counts are ints in Python
    if name == "mapcritpoints":
        got = [*got.extrema, *got.saddles, got.complete]
    return list(got) if isinstance(got, tuple) or isinstance(got, list) else [got]


@pytest.fixture(scope="module")
def octave_results(tmp_path_factory):
    return run_in_octave(tmp_path_factory, cases(), "helper_calls")


@pytest.mark.parametrize("k", range(len(cases())), ids=[f"{c[0]}-{k}" for k, c in enumerate(cases())])
def test_same_bits_as_the_octave_helper(fk, octave_results, k):
    name, _, args = cases()[k]
    expected = octave_results[k]
    assert isinstance(expected, list), f"Octave refused: {expected}"
    got = python_result(fk, name, args)
    assert len(got) == len(expected)
    for out, (cls, dims, raw) in zip(got, expected):
        out = np.asarray(out)
        assert CLASS_IDS[out.dtype.kind][out.dtype.itemsize] == cls
        # Python gives vectors as 1-d and scalars as numbers; Octave's shapes
        # hold the same elements.
        assert out.size == int(np.prod(dims))
        if out.ndim == 2:
            assert out.shape == dims
        assert out.tobytes(order="F") == raw


MISUSE = [
    ("fluxoperator", (np.zeros(4), np.zeros(3))),
    ("boundaryvector", (np.zeros((1, 4)),)),
    ("boundarymap", (np.zeros(5), 3.0, 3.0)),
    ("packsym", (np.zeros((2, 3)),)),
    ("unpacksym", (np.zeros(4),)),
    ("convertmask", (np.zeros((3, 3)), "grid", "mask")),
    ("convertmask", (np.zeros((1, 3)), "grid", "interior")),
    ("plotfluxmap", (np.array([0.0, 1]), np.array([0.0, 1, 2]), np.zeros((2, 2)), 0.0, 1.0)),
    ("fluxoperator", (np.linspace(-1, 1, 5), np.array([0.5, 1, 2]))),
    ("fluxoperator", (np.array([0, 1, 2, np.nan, 4]), np.linspace(0.5, 1.5, 3))),
    ("fluxoperator", (np.linspace(-1, 1, 5), np.linspace(-0.5, 0.5, 3))),
    ("mapcritpoints", (np.zeros((2, 4)), np.arange(2.0), np.arange(4.0))),
    ("mapcritpoints", (np.zeros(5), np.arange(5.0), np.arange(1.0))),
    ("mapcritpoints", (np.zeros((5, 4)), np.arange(4.0), np.arange(5.0))),
    ("mapcritpoints", (np.zeros((5, 4)), np.arange(6.0), np.arange(4.0))),
    ("mapcritpoints", (np.zeros((5, 4)), np.arange(5.0), np.arange(3.0))),
    ("mapcritpoints", (np.where(np.eye(5, 4) > 0, np.nan, 0.0), np.arange(5.0), np.arange(4.0))),
    ("mapcritpoints", (np.zeros((5, 4)), np.array([0, 1, 2, 4, 5.0]), np.arange(4.0))),
    ("mapcritpoints", (np.zeros((5, 4)), np.arange(5.0), np.array([0, 1, np.nan, 3]))),
]


@pytest.fixture(scope="module")
def octave_refusals(tmp_path_factory):
    return run_in_octave(tmp_path_factory, [(n, 1, a) for n, a in MISUSE], "helper_refusals")


@pytest.mark.parametrize("k", range(len(MISUSE)), ids=[f"{m[0]}-{k}" for k, m in enumerate(MISUSE)])
def test_helpers_refuse_as_the_octave_helpers_do(fk, octave_refusals, k):
    # One scheme in both hosts: the identifier <helper>:<kind> and the
    # message word for word.
    name, args = MISUSE[k]
    args = [int(a) if isinstance(a, float) and name == "boundarymap" else a for a in args]
    with pytest.raises(fk.Error) as e:
        getattr(fk, name)(*args)
    assert re.fullmatch(rf"{name}:[a-z]\w*", e.value.identifier)
    assert (e.value.identifier, str(e.value)) == octave_refusals[k]


def test_plotfluxmap_draws_a_flux_map(fk, tmp_path):
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    z, r = np.linspace(-1, 1, 41), np.linspace(0.5, 1.5, 41)
    F = (r[None, :] - 1) ** 2 + z[:, None] ** 2 / 2
    fig, ax = plt.subplots()
    h = fk.plotfluxmap(z, r, F, 0, 0.09, axis=(0, 1), saddles=[[0.5, 1.3]], ax=ax)
    assert ax.get_xlabel() == "r (m)" and ax.get_ylabel() == "z (m)"
    assert [t.get_text() for t in h["legend"].get_texts()] == [
        "boundary, psi = 0.09", "axis, psi = 0", "saddle points"]
    assert h["colorbar"].ax.get_ylabel() == "normalised flux: 0 axis, 1 boundary"
    assert list(h["contours"].levels) == list(np.linspace(-1, 0, 11))
    fig.savefig(tmp_path / "map.png")
    plt.close(fig)
    assert (tmp_path / "map.png").stat().st_size > 10000

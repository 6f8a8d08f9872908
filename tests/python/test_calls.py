"""The Python face of the modules: signatures with the help's names, keywords,
named tuples, nargout checked before anything is allocated, and every
refusal in the documented table (fluxkernels.Error, TypeError, MemoryError)."""
import inspect
import os
import pickle
import time

import numpy as np
import pytest

from conftest import same_bits


def test_signatures_carry_the_help_names(fk):
    cases = {
        "qpgeneral": "(H, C, A, B, X0, S0, Z0, TOL, NIT, *, nargout=1)",
        "extremaseek": "(AQ, QQ, SQ, NMIN=None, NF=None, *, nargout=1)",
        "packedfactor": "(N, A, B=None, *, nargout=1)",
        "pairbasis": "(MODE, par, *rest, nargout=1)",
    }
    for name, text in cases.items():
        assert str(inspect.signature(getattr(fk, name))) == text
    for name in fk._NAMES:
        assert "nargout" in inspect.signature(getattr(fk, name)).parameters


def test_keywords_and_omitted_arguments_make_the_same_call(fk):
    aq, qq = np.linspace(0, 6, 61), np.cos(np.linspace(0, 6, 61))
    by_position = fk.extremaseek(aq, qq, 1, 3, nargout=2)
    by_keyword = fk.extremaseek(SQ=1, QQ=qq, AQ=aq, NMIN=3, nargout=2)
    assert all(same_bits(x, y) for x, y in zip(by_position, by_keyword))
    with pytest.raises(TypeError, match="NMIN is omitted"):
        fk.extremaseek(aq, qq, 1, NF=2)
    with pytest.raises(TypeError):
        fk.legendreke(np.zeros(2), 1, KINDS=2)


def test_several_outputs_are_named_tuples(fk):
    H, C, A, B = [2.0, 0, 2], [-2.0, -1], np.array([[1.0, 1], [1, 0]]), [2.0, 0]
    r = fk.qpgeneral(H, C, A, B, [0, 0], [1, 1], [1, 1], 1e-10, 50, nargout=4)
    assert r._fields == ("X", "S", "Z", "OK") and isinstance(r, tuple)
    assert r.OK.shape == (1, 1) and r.OK[0, 0] and same_bits(r.X, r[0])
    assert fk.qpgeneral(H, C, A, B, [0, 0], [1, 1], [1, 1], 1e-10, 50, nargout=2)._fields == ("X", "S")
    # A worker process hands results back pickled.
    again = pickle.loads(pickle.dumps(r))
    assert type(again) is type(r) and all(same_bits(x, y) for x, y in zip(again, r))
    # The fields of a mode-selected module follow the mode.
    assert fk.pairbasis(0, [2.0, 3.0], nargout=3)._fields == ("P", "T", "ALL")
    assert fk.critpoints.__doc__ and len(fk.mapcritpoints(
        np.add.outer(np.linspace(-1, 1, 9) ** 2, np.linspace(-1, 1, 7) ** 2),
        np.linspace(-1, 1, 9), np.linspace(-1, 1, 7)).extrema.z) == 1


@pytest.mark.parametrize("nargout", [4 * 10 ** 8, 2 ** 31, 2 ** 64, 2 ** 70])
def test_a_huge_nargout_is_refused_at_once(fk, nargout):
    start = time.process_time()
    with pytest.raises(fk.Error) as e:
        fk.legendreke(np.array([0.5]), 1, nargout=nargout)
    assert e.value.identifier == "legendreke:nargout"
    assert str(e.value) == f"legendreke expects exactly 1 output arguments but got {nargout} instead"
    assert time.process_time() - start < 0.5   # no slot allocated per output asked


@pytest.mark.parametrize("nargout, words", [(-1, "0 or more"), (-2 ** 70, "0 or more"),
                                            (1.0, "an int, not float"), (True, "an int, not bool"),
                                            ("2", "an int, not str")])
def test_a_nargout_that_is_no_count_is_a_type_error(fk, nargout, words):
    with pytest.raises(TypeError, match=words) as e:
        fk.legendreke(np.array([0.5]), 1, nargout=nargout)
    assert "Invoked with" not in str(e.value)   # not a binding's signature dump
    assert fk.legendreke(np.array([0.5]), 1, nargout=np.int64(1)).shape == (1, 1)


def test_python_ints_are_doubles_of_any_size(fk):
    # legendreke hands back NaN beyond [0, 1]; octetview shows the double's bytes.
    for value in (2 ** 64, 2 ** 100, -(2 ** 80)):
        assert fk.octetview(value).tobytes(order="F") == np.float64(float(value)).tobytes()
        assert fk.octetview([value, 1]).tobytes(order="F") == np.array([float(value), 1.0]).tobytes()
    for value in (10 ** 400, [1, -(10 ** 400)]):
        with pytest.raises(fk.Error) as e:
            fk.legendreke(value, 1)
        assert e.value.identifier == "legendreke:inputType"
        assert str(e.value) == ("legendreke expects argument 1 to be a double array but got an "
                                "integer beyond the double range instead")


@pytest.mark.parametrize("value", [[[1.0, 2.0], [3.0]], None, {"a": 1}, ["a", 1], [None, 1.0],
                                   np.zeros(2, np.float16), np.array([object()])])
def test_values_without_an_array_form_are_type_errors(fk, value):
    with pytest.raises(TypeError, match="legendreke argument 1"):
        fk.legendreke(value, 1)


def test_text_keeps_its_utf16_code_units(fk):
    # A lone surrogate is a char like any other, as in MATLAB.
    for text in ("\ud800", "a\udfffb", "\U0001f600"):
        units = np.frombuffer(text.encode("utf-16-le", "surrogatepass"), "<u2")
        assert np.array_equal(np.frombuffer(fk.octetview(text).tobytes(order="F"), "<u2"), units)


def test_views_and_foreign_layouts_arrive_by_value(fk):
    rng = np.random.default_rng(3)
    m = rng.random((5, 4))
    cases = [m.T, m[::2, ::-1], np.asfortranarray(m).astype(">f8"), m[:, 1], m.tolist()]
    for a in cases:
        expected = np.asarray(a, dtype=np.float64)
        got = fk.legendreke(a, 1)
        want = fk.legendreke(np.asfortranarray(expected), 1)
        assert same_bits(got, want)
        assert got.shape == (expected.shape if expected.ndim == 2 else (expected.size, 1))
    # A list becomes a temporary array that must live for the whole call,
    # also when the arguments themselves come as a list.
    values = [0.1 * k for k in range(10)]
    module = fk._signatures._module("octetview")
    for _ in range(20):
        assert fk.octetview(values).tobytes(order="F") == np.array(values).tobytes()
        assert module.call(1, [values]).tobytes(order="F") == np.array(values).tobytes()


@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the address checker aborts on an impossible allocation")
def test_memory_running_out_is_a_memory_error(fk):
    n = 300000   # a 300000-by-300000 result: 720 GB
    with pytest.raises(MemoryError):
        fk.splinevalues(np.arange(float(n) + 1), 1, np.zeros(n))
    assert fk.splinevalues(np.arange(4.0), 1, np.array([0.5])).shape == (3, 1)

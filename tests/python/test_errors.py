"""Refused calls: fluxkernels.Error with the module's identifier and message
word for word; Python-side misuse as TypeError; nothing left in the host."""
import pickle

import numpy as np
import pytest

Z2 = np.zeros(2)

# module, arguments, nargout, identifier, message
REFUSALS = [
    # A mode-selected module counts its arguments itself.
    ("pairbasis", (1, [2.0, 3.0]), 1, "pairbasis:nargin",
     "pairbasis expects exactly 8 arguments but got 2 instead"),
    ("hysteresis", (Z2, True, 1.0), 1, "hysteresis:inputType",
     "hysteresis expects XL to be a numeric array but got logical instead"),
    ("hysteresis", (Z2, Z2, 1.0), 1, "hysteresis:inputSize", "hysteresis expects XL to be a scalar array"),
    ("legendreke", (Z2, 1), 2, "legendreke:nargout",
     "legendreke expects exactly 1 output arguments but got 2 instead"),
    ("qpgeneral", (np.zeros(2), Z2, np.zeros((0, 2)), [], Z2, [], [], 1e-9, 10), 1,
     "qpgeneral:inputSize", "qpgeneral expects H to be an array of size n*(n+1)/2(3) but got 2 instead"),
    ("tableindex", (np.zeros(0), Z2, 0), 1, "tableindex:emptyT", None),
    ("pairbasis", (2, [1.0, 1.0], Z2, Z2, 0.0), 1, "pairbasis:multiD", None),
]


@pytest.mark.parametrize("name, args, nargout, identifier, message", REFUSALS,
                         ids=[r[3] for r in REFUSALS])
def test_refusals_carry_identifier_and_message(fk, name, args, nargout, identifier, message):
    with pytest.raises(fk.Error) as e:
        getattr(fk, name)(*args, nargout=nargout)
    assert isinstance(e.value, ValueError)
    assert e.value.identifier == identifier
    if message is not None:
        assert str(e.value) == message
    # Dask hands a worker's exception back to the client pickled.
    again = pickle.loads(pickle.dumps(e.value))
    assert type(again) is fk.Error and again.identifier == identifier and str(again) == str(e.value)


@pytest.mark.parametrize("args, nargout", [
    ((np.array(["a"], dtype=object), 1), 1),
    ((np.array(["2024-01-01"], dtype="datetime64[D]"), 1), 1),
    ((np.zeros(2), None), 1),
    ((np.zeros(2), 1), -1),
    ((np.zeros(2), 1), 1.0),
    ((np.zeros(2), 1, 2), 1),
    ((np.zeros(2),), 1),
])
def test_python_misuse_is_a_type_error(fk, args, nargout):
    with pytest.raises(TypeError):
        fk.legendreke(*args, nargout=nargout)


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096


def test_calls_leave_nothing_behind(fk):
    """Outputs live exactly as long as Python holds them, refusals free what
    the call made: thousands of calls leave the process no larger."""
    F = np.linspace(0, 1, 45).reshape(9, 5)
    big = np.zeros(20000)

    def calls():
        out = fk.critpoints(F, np.arange(9.0), np.arange(5.0), 2, 1, 1, 1, 1,
                            np.ones((9, 5), bool), nargout=13)
        assert len(out) == 13
        for name, args, nargout, _, _ in REFUSALS:
            with pytest.raises(fk.Error):
                getattr(fk, name)(*args, nargout=nargout)
        fk.legendreke(big, 1)            # 160 kB handed out and let go
        with pytest.raises(fk.Error):
            fk.legendreke(big, "x")      # refused after nothing was made

    for _ in range(200):
        calls()
    before = resident_bytes()
    for _ in range(2000):
        calls()
    # 2000 leaked outputs of legendreke alone would be 320 MB.
    assert resident_bytes() - before < 16 << 20


def test_docstrings_come_from_the_help(fk):
    assert fk.fluxsolve.__doc__.startswith("Flux map on the (z, r) grid")
    assert "fluxsolve:inputSize" in fk.fluxsolve.__doc__
    assert "\nParameters\n----------\nSizes: n = numel(C), ni = size(A, 1).\nH : double" in fk.qpgeneral.__doc__
    assert "\nReturns\n-------\nX : double, n-by-1\n" in fk.qpgeneral.__doc__
    assert set(fk.__all__) >= {"Error", "fluxsolve", "qpgeneral", "tribasis", "octetview",
                               "plotfluxmap", "factorsets"}


def test_help_of_a_function_file_is_its_first_comment_block(fk, tmp_path):
    path = tmp_path / "demo.m"
    path.write_text("function y = demo (x)\n  ## DEMO  One line.\n  ##\n  ##   y = demo (x)\n"
                    "  y = x;\nendfunction\n\n%!test\n%! assert (demo (1), 1)\n")
    assert fk._signatures.help_text(str(path)) == "DEMO  One line.\n\n  y = demo (x)"

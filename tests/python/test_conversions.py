"""NumPy <-> host array conversions, seen through modules that reveal what
they were given: octetview hands back the raw bytes of its argument in
storage order, legendreke keeps its argument's rows and columns, and a class
test names the class it found."""
import numpy as np
import pytest

from conftest import same_bits

# dtype -> MATLAB class, as a class test reports it.
CLASSES = [
    (np.float64, "double"), (np.float32, "single"), (np.bool_, "logical"),
    (np.int8, "int8"), (np.uint8, "uint8"), (np.int16, "int16"), (np.uint16, "uint16"),
    (np.int32, "int32"), (np.uint32, "uint32"), (np.int64, "int64"), (np.uint64, "uint64"),
    (np.complex128, "double"), (np.complex64, "single"),
]


def storage_values(fk, a):
    """The elements of a as the module saw them, in storage order."""
    raw = fk.octetview(a)
    real = np.real(np.asarray(a))
    return raw.T.copy().view(real.dtype.newbyteorder("=")).ravel()


@pytest.mark.parametrize("dtype, cls", CLASSES)
def test_every_class_arrives_with_its_class_and_elements(fk, dtype, cls):
    a = (np.arange(1, 7).reshape(2, 3) % 2 == 0) if dtype is np.bool_ else \
        np.arange(1, 7).reshape(2, 3).astype(dtype)
    if np.iscomplexobj(a):
        a = a + 1j * a[::-1]
    # Column-major storage order, the real parts of a complex array.
    assert np.array_equal(storage_values(fk, a), np.real(a).ravel(order="F"))
    with pytest.raises(fk.Error) as e:
        fk.hysteresis(a, "x", 1)   # X must be double; a char XL fails next
    if cls == "double":
        assert e.value.identifier == "hysteresis:inputType" and "XL" in str(e.value)
    else:
        assert str(e.value).endswith(f"but got {cls} instead")


@pytest.mark.parametrize("value, cls", [
    (3, "double"), (2.5, "double"), ([1, 2], "double"), (True, "logical"),
    ([True, False], "logical"), (1 + 2j, "double"), ("grid", "char"), ("", "char"),
    (np.int32(3), "int32"), (np.float32(1), "single"),
])
def test_python_values_take_their_matlab_class(fk, value, cls):
    with pytest.raises(fk.Error) as e:
        fk.hysteresis(value, "x", 1)
    if cls == "double":
        assert str(e.value).startswith("hysteresis expects XL")
    else:
        assert str(e.value).startswith("hysteresis expects X ") and f"got {cls} instead" in str(e.value)


def test_str_is_a_char_row_of_utf16_code_units(fk):
    assert np.array_equal(fk.octetview("aé"), np.array([[97, 233], [0, 0]], np.uint8))
    assert fk.octetview("").shape == (2, 0)


@pytest.mark.parametrize("shape, matlab", [
    ((), (1, 1)), ((4,), (4, 1)), ((1, 4), (1, 4)), ((3, 2), (3, 2)),
    ((2, 3, 4), (2, 12)), ((2, 3, 1), (2, 3)), ((0,), (0, 1)), ((0, 3), (0, 3)),
])
def test_shapes_follow_matlab(fk, shape, matlab):
    m = np.linspace(0.05, 0.95, int(np.prod(shape))).reshape(shape)
    y = fk.legendreke(m, 1)
    assert y.shape == matlab and y.dtype == np.float64
    assert y.flags.f_contiguous
    assert np.array_equal(y.ravel(order="F"), fk.legendreke(np.asfortranarray(m).ravel(order="F"), 1).ravel())


def layouts():
    base = np.arange(60, dtype=np.float64).reshape(6, 10) / 61
    big_endian = np.asfortranarray(base).astype(">f8")
    unaligned = np.frombuffer(b"\0" + base.tobytes(order="F"), dtype=np.float64, count=60,
                              offset=1).reshape(6, 10, order="F")
    return [
        ("C order", np.ascontiguousarray(base)), ("F order", np.asfortranarray(base)),
        ("strided", (np.arange(240.0) / 241).reshape(12, 20)[::2, ::2]),
        ("reversed", base[::-1, ::-1]), ("transposed", base.T),
        ("big-endian", big_endian), ("unaligned", unaligned),
    ]


@pytest.mark.parametrize("name, a", layouts(), ids=[n for n, _ in layouts()])
def test_any_memory_layout_gives_the_same_bits(fk, name, a):
    assert np.array_equal(storage_values(fk, a), np.asarray(a, dtype=np.float64).ravel(order="F"))
    ref = fk.legendreke(np.array(a, dtype=np.float64, order="F"), 2)
    assert same_bits(fk.legendreke(a, 2), ref)


def test_inputs_are_left_unchanged(fk):
    m = np.linspace(0.1, 0.9, 12).reshape(3, 4, order="F")
    keep = m.copy()
    fk.legendreke(m, 1)
    assert np.array_equal(m, keep)


def test_outputs_have_their_class_and_own_their_memory(fk):
    F = np.arange(20.0).reshape(4, 5)
    mask = fk.regionmask(F, 6.5, 1, np.ones((2, 3), dtype=bool))
    assert mask.dtype == np.bool_ and mask.shape == (2, 3)
    assert np.array_equal(mask, F[1:-1, 1:-1] > 6.5)
    raw = fk.octetview(np.float32(1))
    assert raw.dtype == np.uint8 and raw.shape == (4, 1)
    # Outputs are writable and outlive every later call.
    mask[:] = False
    keep = [fk.legendreke(np.full(3, k / 10), 1) for k in range(1, 9)]
    for k, y in enumerate(keep, 1):
        assert np.array_equal(y, fk.legendreke(np.full(3, k / 10), 1))


def test_nargout_selects_how_many_outputs(fk):
    A, B, C, E = fk.tribasis(3, False, np.array([1.0, 2, 3]), 1.0, 0.0, 0, 0, 2.0, nargout=4)
    assert all(v.shape == (3, 1) for v in (A, B, C, E))
    first = fk.tribasis(3, False, np.array([1.0, 2, 3]), 1.0, 0.0, 0, 0, 2.0)
    assert np.array_equal(first, A)
    assert np.array_equal(fk.tribasis(3, False, np.array([1.0, 2, 3]), 1.0, 0.0, 0, 0, 2.0,
                                      nargout=0), A)

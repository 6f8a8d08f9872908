"""fluxkernels: the toolbox's compiled modules, called from NumPy.

Every function module is a function of this package under its own name,
taking the arguments MATLAB would pass and returning what MATLAB would get::

    import numpy as np, fluxkernels as fk
    K = fk.legendreke(np.array([0.1, 0.5]), 1)      # a 2-by-1 array
    x, s, z, ok = fk.qpgeneral(H, C, A, B, X0, S0, Z0, 1e-10, 50, nargout=4)

The same compiled code runs as in MATLAB and Octave, through the substitute
MATLAB host's array model, so results agree with those hosts bit for bit.

Arguments: NumPy arrays of float64 (double), float32 (single), complex128 or
complex64 (complex double or single), bool (logical) and every integer type
(int8 ... uint64, as MATLAB's integer classes); str is a char row. A 0-d
array or a scalar is 1-by-1, a 1-d array a column; any memory order is
accepted, and an array is copied only when it is not already column-major,
aligned and native-endian (complex arrays always are, into separate real and
imaginary parts). Python numbers and lists are read as MATLAB literals:
int and float become double, bool logical, complex complex double.

Results: NumPy arrays in column-major order with MATLAB's shapes (a vector
result is 2-d, n-by-1 or 1-by-n). ``nargout=K`` asks for K outputs and
returns a tuple; the default, 1, returns the first output alone (so does 0).

A refused call raises :class:`Error` (a ``ValueError``) with the module's
identifier and message. The GIL is released while a module runs; any number
of threads may call at once.
"""
import os
import threading

import numpy as np

from . import _host
from ._modules import NAMES as _NAMES, VERSION as __version__

__all__ = ["Error", *_NAMES]


class Error(ValueError):
    """A module refused its arguments.

    ``identifier`` is the module's error identifier (``fluxsolve:inputSize``),
    ``str(error)`` its message, word for word.
    """

    def __init__(self, identifier, message):
        super().__init__(message)
        self.identifier = identifier

    def __reduce__(self):
        # Raised in a worker process and re-raised in the client by Dask.
        return (type(self), (self.identifier, str(self)))


_modules = {}
_modules_lock = threading.Lock()


def _module(name):
    module = _modules.get(name)
    if module is None:
        with _modules_lock:
            module = _modules.get(name)
            if module is None:
                module = _modules[name] = _host.Module(_host.module_path(name))
    return module


def _prepared(name, position, value):
    """One argument as the host takes it: (array, is_char)."""
    if isinstance(value, str):
        return np.frombuffer(value.encode("utf-16-le"), dtype="<u2"), True
    if isinstance(value, np.ndarray) or isinstance(value, np.generic):
        a = np.asarray(value)
    else:
        # Python numbers and lists, as MATLAB literals.
        a = np.asarray(value)
        if a.dtype.kind in "iu":
            a = a.astype(np.float64)
    if a.dtype.kind not in "biufc":
        raise TypeError(f"{name}: argument {position} of dtype {a.dtype} has no MATLAB class")
    if not a.dtype.isnative:
        a = a.astype(a.dtype.newbyteorder("="))
    return np.require(a, requirements=("F_CONTIGUOUS", "ALIGNED")), False


def _call(name, args, nargout):
    if isinstance(nargout, bool) or not isinstance(nargout, (int, np.integer)) or nargout < 0:
        raise TypeError(f"{name}: nargout must be a count, 0 or more, not {nargout!r}")
    inputs = [_prepared(name, k + 1, a) for k, a in enumerate(args)]
    outputs, identifier, message = _module(name).call(int(nargout), inputs)
    if identifier:
        raise Error(identifier, message)
    if nargout <= 1:
        return outputs[0]
    return outputs


def _help_text(path):
    """A help companion's first comment block, after an optional function line."""
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError:
        return ""
    block = []
    for line in lines:
        text = line.strip()
        is_comment = text.startswith(("%", "#")) and not text.startswith(("%!", "#!"))
        if is_comment:
            body = text.lstrip("%#")
            block.append(body[1:] if body.startswith(" ") else body)
        elif block:
            break
        elif text and not text.startswith("function"):
            break
    return "\n".join(block).strip("\n")


_CALLING = """

In Python: fluxkernels.{name}(...) takes NumPy arrays (1-d as columns) and
returns the first output; nargout=K returns a tuple of K outputs. A refused
call raises fluxkernels.Error with .identifier."""


def _function(name):
    def call(*args, nargout=1):
        return _call(name, args, nargout)

    call.__name__ = call.__qualname__ = name
    call.__module__ = __name__
    help_file = os.path.join(os.path.dirname(__file__), "help", name + ".m")
    call.__doc__ = _help_text(help_file) + _CALLING.format(name=name)
    return call


for _name in _NAMES:
    globals()[_name] = _function(_name)
del _name

"""fluxkernels: the toolbox's compiled modules, called from NumPy.

Every function module is a function of this package under its own name,
with the parameter names of its help (keywords accepted), returning what
MATLAB would get::

    import numpy as np, fluxkernels as fk
    K = fk.legendreke(np.array([0.1, 0.5]), 1)      # a 2-by-1 array
    r = fk.qpgeneral(H, C, A, B, X0, S0, Z0, 1e-10, 50, nargout=4)
    r.X, r.OK                                      # a named tuple

The same compiled code runs as in MATLAB and Octave, so results agree with
those hosts bit for bit. Helpers for callers (operator factor sets, boundary
vectors, packing, mask forms, critical points as a record, a flux-map plot)
are in :mod:`fluxkernels.helpers` and here under the same names.

Free-boundary equilibria over these modules (the grid and its operator,
coils and their Green's functions, the plasma domain, profiles, the coil
fit and the Picard iteration) are in the subpackage
:mod:`fluxkernels.equilibrium`::

    from fluxkernels import equilibrium as eq
    help(eq)                                       # its classes, with examples

Arguments
---------
NumPy arrays of float64 (double), float32 (single), complex128 or complex64
(complex double or single), bool (logical) and every integer type (int8 ...
uint64, as MATLAB's integer classes); ``str`` is a char row (UTF-16 code
units, a lone surrogate included). A 0-d array or a scalar is 1-by-1, a 1-d
array a column. Any memory order is accepted: an array is lent to the module
without a copy when it is column-major, aligned and native-endian, and
copied otherwise (complex arrays always are, into separate real and
imaginary parts). Python numbers and lists are read as MATLAB reads
literals: int and float become double, bool logical, complex complex
double. An int of any size becomes the nearest double, as a MATLAB literal
does (``2**64`` is 1.8446744073709552e19); one beyond the double range is
refused (below).

An input array is lent to the module for the length of the call with the
GIL released: when another thread writes to it meanwhile, the result may
mix old and new values, but the call never crashes.

Results
-------
NumPy arrays in column-major order with MATLAB's shapes (a vector result is
2-d, n-by-1 or 1-by-n; a scalar 1-by-1). ``nargout=K`` asks for K outputs:
0 or 1 returns the first output alone, K > 1 a named tuple of the first K
outputs with the names of the help (``X, S, Z, OK``).

Refusals
--------
Every refusal is one of these:

``Error`` with identifier ``name:nargin``
    Wrong number of arguments for a mode-selected module (the others count
    their arguments by their Python signature: ``TypeError``).
``Error`` with ``name:inputType``
    An argument of the wrong MATLAB class, or an int beyond the double
    range.
``Error`` with ``name:inputSize``
    An argument of the wrong size.
``Error`` with ``name:nargout``
    More outputs asked for than the module has (refused before anything is
    allocated, whatever the count).
``Error`` with a module's own kind
    ``tribasis:multiD``, ``pairbasis:mode``, ``tableindex:emptyT``, ...
``Error`` with ``name:internal``
    A module broke the calling rules (a fault, never expected).
``TypeError``
    A value of a wrong Python type: an object with no array form (None, a
    dict, a list of str, a nested list whose rows differ in length), an
    array of a dtype with no MATLAB class (object, str, datetime, float16),
    a keyword the function does not have, a wrong number of arguments, or a
    nargout that is not an int of 0 or more.
``MemoryError``
    Memory ran out during the call.

:class:`Error` is a ``ValueError`` with ``.identifier`` and the module's
message word for word. The helpers raise ``Error`` with the identifiers
and messages of the toolbox's .m helpers, ``<helper>:<kind>``
(``packsym:inputSize``, ``convertmask:form``).

Threads: any number of threads may call at once; each call's arrays are its
own, and no lock is held while a module runs.
"""
import ctypes as _ctypes
import os as _os

_HERE = _os.path.dirname(__file__)
# The BLAS and LAPACK the runtime stands on: the system's, not shipped.
_OPENBLAS = "libopenblas64.so.0"


def _load_runtime(folder):
    """The package's own array runtime, loaded by path before the extension
    and the modules, which then bind to it by name: a library of the same
    name found first on LD_LIBRARY_PATH (MATLAB's own libmx, say) is never
    used."""
    handles = []
    for name in ("libmx.so", "libmex.so", "libmwblas.so", "libmwlapack.so"):
        try:
            handles.append(_ctypes.CDLL(_os.path.join(folder, name)))
        except OSError as e:
            if _OPENBLAS in str(e):
                raise ImportError(f"fluxkernels needs the system's ILP64 OpenBLAS, {_OPENBLAS}, "
                                  f"which cannot be loaded (Debian: apt-get install "
                                  f"libopenblas64-0): {e}") from None
            raise
    return handles


_RUNTIME = _load_runtime(_os.path.join(_HERE, "lib"))

from . import _host  # noqa: E402  (after the runtime it binds to)
from ._modules import NAMES as _NAMES, VERSION as __version__  # noqa: E402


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


_host.set_error_class(Error)

from . import _signatures  # noqa: E402  (needs Error)
from .helpers import (boundarymap, boundaryvector, convertmask, factorsets,  # noqa: E402
                      fluxoperator, mapcritpoints, packsym, plotfluxmap, unpacksym)

_HELPERS = ["boundarymap", "boundaryvector", "convertmask", "factorsets", "fluxoperator",
            "mapcritpoints", "packsym", "plotfluxmap", "unpacksym"]
__all__ = ["Error", *_NAMES, *_HELPERS]

for _name in _NAMES:
    globals()[_name] = _signatures.make_function(_name, globals())
del _name

"""The compiled equilibrium core and the translation of its refusals."""
import contextlib

from .. import Error
from .. import _eqcore

MU0 = _eqcore.MU0


@contextlib.contextmanager
def refusals():
    """The core's refusals as fluxkernels.Error (a ValueError) with the
    core's identifier ("eq:input", "eq:singularFit")."""
    try:
        yield
    except _eqcore.CoreError as e:
        identifier, message = e.args
        raise Error(identifier, message) from None

"""The examples in fluxkernels.equilibrium's docstrings run as written."""
import doctest
import importlib

import pytest

MODULES = ["", ".constraints", ".domain", ".grid", ".machine", ".physics", ".profiles", ".solve"]


@pytest.mark.parametrize("name", MODULES)
def test_docstring_examples(fk, name):
    module = importlib.import_module("fluxkernels.equilibrium" + name)
    result = doctest.testmod(module, optionflags=doctest.NORMALIZE_WHITESPACE | doctest.ELLIPSIS,
                             raise_on_error=False, verbose=False)
    assert result.attempted > 0 and result.failed == 0, \
        f"{result.failed} of {result.attempted} examples failed"

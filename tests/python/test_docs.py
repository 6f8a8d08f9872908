"""Every function shows its signature and a Python example that runs: the
examples of the package's docstrings, run by doctest, give what they show."""
import doctest
import inspect

import pytest


def functions(fk):
    return [getattr(fk, name) for name in fk.__all__ if name != "Error"]


def test_every_function_has_a_numpy_style_docstring_with_an_example(fk):
    for f in functions(fk):
        doc = inspect.cleandoc(f.__doc__ or "")
        assert "\nExamples\n--------\n>>> " in doc, f.__name__
        if f.__name__ in fk._NAMES:
            assert "\nParameters\n----------\n" in doc and "nargout : int" in doc, f.__name__


def test_the_examples_run(fk):
    pytest.importorskip("matplotlib")
    finder = doctest.DocTestFinder(recurse=False)
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    ran = 0
    for f in functions(fk):
        for test in finder.find(f, f.__name__, globs={}):
            result = runner.run(test)
            assert result.failed == 0, f.__name__
            ran += result.attempted
    assert ran > 3 * len(functions(fk))

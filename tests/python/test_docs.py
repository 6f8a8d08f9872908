"""Every function shows its signature and a Python example that runs: the
examples of the package's docstrings, run by doctest, give what they show;
each module's docstring carries its help text whole and well formed."""
import collections
import doctest
import inspect
import os
import re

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


def sections(doc):
    """A numpydoc docstring as {title: lines}; the text before the first
    section under ""."""
    out, title = {"": []}, ""
    lines = doc.splitlines()
    for k, line in enumerate(lines):
        if k + 1 < len(lines) and lines[k + 1] == "-" * len(line) and line:
            title = line
            out[title] = []
        elif not re.fullmatch(r"-+", line) or title not in out or out[title]:
            out[title].append(line)
    return out


def without_examples_and_usage(text):
    """The help without its calling forms and its Example block, which the
    docstring replaces by the signature and a Python example."""
    kept, example = [], None
    for line in text.splitlines():
        indent = len(line) - len(line.lstrip())
        if example is not None and (not line.strip() or indent > example):
            continue
        example = None
        if re.match(r"^ {0,2}Examples?\b", line):
            example = indent
        elif not re.match(r"^\s+((\[[^\]]*\]|\w+)?\s*=?\s*\w+\(.*\)|\[[^\]]*\]\s*=\s*\.\.\.)\s*$",
                          line):
            kept.append(line)
    return "\n".join(kept)


NAMES = r"[A-Za-z_]\w*(?:(?:, | \.\.\. )[A-Za-z_]\w*)*"


def test_each_docstring_carries_its_help_whole_and_well_formed(fk):
    for name in fk._NAMES:
        text = fk._signatures.help_text(os.path.join(os.path.dirname(fk.__file__), "help",
                                                     name + ".m"))
        doc = getattr(fk, name).__doc__
        parts = sections(doc)
        # No word of the help is lost on the way (the example aside).
        prose = without_examples_and_usage(text).split(None, 1)[1]     # NAME goes
        prose = re.sub(r"(?m)^( {0,2})(Inputs?|Outputs?|Errors)\b|See also", "", prose)
        words = collections.Counter(re.findall(r"\w+", prose))
        missing = words - collections.Counter(re.findall(r"\w+", doc))
        assert not missing, (name, missing)
        # Entries are "NAMES : kind" or "NAMES" (or a mode's), their text indented
        # below; a sizes line says something.
        for title in ("Parameters", "Returns"):
            for line in parts.get(title, []):
                if line and not line.startswith("    "):
                    assert re.fullmatch(rf"(?:{NAMES})(?: : \S.*)?|Mode \d+|(?:Sizes|Outputs): \S.*\.",
                                        line), (name, title, line)
        listed = {n for line in parts["Parameters"] if not line.startswith(" ")
                  for n in re.findall(r"\w+", line.split(" : ")[0])}
        signature = inspect.signature(getattr(fk, name)).parameters
        assert set(signature) - {"rest"} <= listed, name
        # Every identifier of the help's Errors among the raises.
        raises = "\n".join(parts["Raises"])
        for identifier in set(re.findall(rf"\b{name}:\w+", text)):
            assert identifier in raises, (name, identifier)
        # See Also is the help's whole list, and nothing of it is left behind.
        see_also = re.search(r"See also\s+([^.]*)\.", text)
        assert "\n".join(parts["See Also"]).strip() == ", ".join(
            re.findall(r"\w+", see_also.group(1))), name


def test_the_package_lists_only_its_own_names(fk):
    # No module the package imports for itself (os, re, collections) among
    # what dir(fk) and completion show.
    public = {n for n in dir(fk) if not n.startswith("_")}
    assert public - set(fk.__all__) <= {"helpers", "equilibrium"}, public - set(fk.__all__)

"""The package's function for each module: a real signature with the names of
the module's help, a NumPy-style docstring made from that help with a Python
example, and several outputs as a named tuple with the help's names."""
import collections
import os
import re
import textwrap
import threading

import numpy as np

from . import _host
from ._examples import EXAMPLES

_HERE = os.path.dirname(__file__)
_modules = {}
_modules_lock = threading.Lock()


def _module(name):
    module = _modules.get(name)
    if module is None:
        with _modules_lock:
            module = _modules.get(name)
            if module is None:
                path = os.path.join(_HERE, "modules", name + ".mexa64")
                module = _modules[name] = _host.Module(path)
    return module


def help_text(path):
    """A help companion's first comment block, after an optional function line."""
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError:
        return ""
    block = []
    for line in lines:
        text = line.strip()
        if text.startswith(("%", "#")) and not text.startswith(("%!", "#!")):
            body = text.lstrip("%#")
            block.append(body[1:] if body.startswith(" ") else body)
        elif block:
            break
        elif text and not text.startswith("function"):
            break
    return "\n".join(block).strip("\n")


# --- Calling forms, from the help's usage lines ---

_USAGE = re.compile(r"^\s+(?:(\[[^\]]*\]|\w+)\s*=\s*)?(\w+)\((.*)\)\s*$")


def calling_forms(name, text):
    """(outputs, inputs) of each usage line of the help, in order."""
    forms = []
    pending = None
    for line in text.splitlines():
        head = re.match(r"^\s+\[([^\]]*)\]\s*=\s*\.\.\.\s*$", line)
        if head:  # outputs too many for one line: "[...] = name(...)" follows
            pending = [s.strip() for s in head.group(1).split(",")]
            continue
        m = _USAGE.match(line)
        if not m or m.group(2) != name:
            continue
        outs = (m.group(1) or "").strip("[]")
        outs = pending if outs == "..." and pending else [s.strip() for s in outs.split(",") if s.strip()]
        ins = [s.strip() for s in m.group(3).split(",") if s.strip()]
        forms.append((outs, ins))
    return forms


class Form:
    """A module's Python signature: parameter names, how many are required,
    whether the first is a mode that selects the rest, and output names (by
    mode for a mode-selected module)."""

    def __init__(self, name, text):
        forms = calling_forms(name, text)
        self.by_mode = {}
        if forms and all(ins and ins[0].isdigit() for _, ins in forms):
            for outs, ins in forms:
                self.by_mode[int(ins[0])] = outs
            self.params = ["MODE", forms[0][1][1]]
            self.required = 2
            self.outputs = max((o for o, _ in forms), key=len)
            return
        longest = max(forms, key=lambda f: len(f[1])) if forms else ([], [])
        self.params = [p if p.isidentifier() else f"arg{k + 1}" for k, p in enumerate(longest[1])]
        # A later form may rename a position (packedfactor(N, A) and
        # packedfactor(N, U, B)): the first form's names come first.
        for _, ins in forms:
            for k, p in enumerate(ins):
                if k < len(self.params) and p.isidentifier() and p not in self.params:
                    self.params[k] = p if k >= len(forms[0][1]) else self.params[k]
        for k, p in enumerate(forms[0][1] if forms else []):
            if p.isidentifier() and p not in self.params[:k] + self.params[k + 1:]:
                self.params[k] = p
        self.required = min(len(ins) for _, ins in forms) if forms else 0
        self.outputs = max((o for o, _ in forms), key=len) if forms else []


# --- Several outputs as a named tuple ---

_tuples = {}


def _tuple_class(name, mode, fields):
    cls = collections.namedtuple(name + "_result", fields)
    cls.__module__ = "fluxkernels"
    # Pickled (a Dask worker's result) as what rebuilds it in any process.
    cls.__reduce__ = lambda self: (_rebuilt, (name, mode, tuple(self)))
    return cls


def _rebuilt(name, mode, outputs):
    from . import _FORMS
    return _named(name, _FORMS[name], outputs, mode)


def _named(name, form, outputs, mode):
    """outputs (a tuple) as the named tuple of the help's names for that many
    outputs of that mode; a plain tuple where the help gives no usable names."""
    key = (name, mode, len(outputs))
    cls = _tuples.get(key)
    if cls is None:
        fields = form.by_mode.get(mode, form.outputs) if form.by_mode else form.outputs
        fields = fields[:len(outputs)]
        usable = (len(fields) == len(outputs) and len(set(fields)) == len(fields)
                  and all(f.isidentifier() and not f.startswith("_") for f in fields))
        cls = _tuples[key] = _tuple_class(name, mode, fields) if usable else tuple
    return tuple.__new__(cls, outputs)


def _mode_of(value):
    try:
        return int(np.asarray(value).flat[0])
    except (TypeError, ValueError, IndexError, OverflowError):
        return None


def _given(name, params, values):
    """The arguments up to the last one given; an omitted one before a given
    one is refused."""
    n = len(values)
    while n and values[n - 1] is None:
        n -= 1
    for k in range(n):
        if values[k] is None:
            raise TypeError(f"{name}() argument {params[k]} is omitted but a later one is given")
    return values[:n]


# --- Docstrings ---

def _section(title, body):
    return f"{title}\n{'-' * len(title)}\n{body}"


# An item of an Inputs or Outputs block: a name, or names joined by commas
# ("CQ, CR, CS") or spanned ("XS ... HXYS"), then at least two spaces before
# what it is, or what it is on the lines below; or a mode's entry ("Mode 0:
# ..."). A line of that indent that is neither ("X and Y need not be
# sorted.") belongs to the item before it.
_ITEM = re.compile(r"^    ([A-Za-z_]\w*(?:(?:, | \.\.\. )[A-Za-z_]\w*)*)(?:\s{2,}(\S.*))?$")
_MODE_ITEM = re.compile(r"^    (Mode \d+): (.*)$")


def _items(lines):
    """Items of an Inputs or Outputs block as numpydoc entries."""
    entries = []
    for line in lines:
        m = None if line.startswith("     ") else (_MODE_ITEM.match(line) or _ITEM.match(line))
        if m:
            entries.append([m.group(1), m.group(2) or ""])
        elif entries and line.strip():
            entries[-1][1] = (entries[-1][1] + " " + line.strip()).lstrip()
        elif line.strip():
            entries.append([None, line.strip()])
    out = []
    for name, text in entries:
        kind, sep, what = text.partition(": ")
        if name is None or name.startswith("Mode "):
            out.append(f"{name}\n    {text}" if name else text)
        else:
            # "logical. 7 inputs: ..." has no kind before its first colon.
            typed = sep and ". " not in kind
            out.append(f"{name} : {kind}\n    {what}" if typed else f"{name}\n    {text}")
    return "\n".join(out)


_HEADER = re.compile(r"^( {0,2})(Inputs?|Outputs?|Errors|Examples?)\b(.*)$")


def docstring(name, text, form):
    lines = text.splitlines()
    summary = lines[0].split("  ", 1)[-1].strip() if lines else name
    paragraphs, sections, notes, current, depth = [], {}, {}, None, 0
    for line in lines[1:]:
        header = _HEADER.match(line)
        if header:
            current, depth = header.group(2).rstrip("s"), len(header.group(1))
            # "Inputs (n = numel(C))", "Outputs (all double; ...)", "Inputs:"
            note = header.group(3).strip().rstrip(":").strip()
            if note.startswith("(") and note.endswith(")"):
                note = note[1:-1].strip()
            sections[current], notes[current] = [], note
            continue
        indent = len(line) - len(line.lstrip(" "))
        if current == "See Also":
            # The list goes on past a trailing comma or on an indented line.
            if line.strip() and (sections[current][0].endswith(",") or indent > depth):
                sections[current][0] += " " + line.strip()
                continue
            current = None
        if current and line.strip() and indent > depth + 1:
            sections[current].append(line[depth - 2:] if depth >= 2 else "  " + line[depth:])
            continue
        if current == "Error" and line.strip() and indent == depth:
            # A note on the refusals ("Sizes past 32 bits ..."), at the
            # header's own indent, closes the block.
            sections[current].append("    " + line[depth:])
            continue
        current = None
        if _USAGE.match(line) or re.match(r"^\s+\[[^\]]*\]\s*=\s*\.\.\.\s*$", line):
            continue
        if line.strip().startswith("See also"):
            current, depth = "See Also", indent
            sections[current] = [line.strip()[len("See also"):].strip()]
            continue
        paragraphs.append(line)
    # Dedented as a whole, so that a table or an equation keeps its indent
    # relative to the prose around it.
    body = textwrap.dedent("\n".join(paragraphs)).strip("\n")
    body = re.sub(r"\n{3,}", "\n\n", body)
    parts = [summary]
    if body:
        parts.append(body)
    params = _items(sections.get("Input", []))
    if notes.get("Input"):
        params = f"Sizes: {notes['Input']}.\n" + params
    nargout = ("nargout : int, optional\n    How many outputs to return: 0 or 1 (default) returns "
               "the first alone, more a named tuple of that many.")
    parts.append(_section("Parameters", (params + "\n" if params else "") + nargout))
    if sections.get("Output"):
        returns = _items(sections["Output"])
        if notes.get("Output"):
            returns = f"Outputs: {notes['Output']}.\n" + returns
        parts.append(_section("Returns", returns))
    if sections.get("Error"):
        errors = "\n".join("    " + line[4:] for line in sections["Error"] if line.strip())
        parts.append(_section("Raises", "Error\n" + errors))
    if sections.get("See Also"):
        parts.append(_section("See Also", sections["See Also"][0].rstrip(".")))
    example = EXAMPLES.get(name)
    if example:
        parts.append(_section("Examples", example.strip("\n")))
    return "\n\n".join(parts) + "\n"


# --- The function itself ---

# The module is loaded on the first call and kept in the function's own
# cell; the named-tuple classes of a module without modes are kept by count.
_TEMPLATE = '''\
def {name}({signature}):
    args = {args}
    module = _cell_{name}[0]
    if module is None:
        module = _cell_{name}[0] = _module({name!r})
    out = module.call(nargout, args)
    if out.__class__ is tuple:
        {named}
    return out
'''


def make_function(name, namespace):
    text = help_text(os.path.join(_HERE, "help", name + ".m"))
    form = Form(name, text)
    if form.by_mode:
        signature = f"{form.params[0]}, {form.params[1]}, *rest, nargout=1"
        args = f"({form.params[0]}, {form.params[1]}) + rest"
        named = f"return _named({name!r}, _form_{name}, out, _mode_of({form.params[0]}))"
    else:
        required = form.params[:form.required]
        optional = form.params[form.required:]
        signature = ", ".join(required + [p + "=None" for p in optional] + ["*", "nargout=1"])
        every = ", ".join(form.params)
        if not optional:
            args = f"({every},)"
        else:
            # All given, or all omitted: no trimming to do.
            given = " and ".join(f"{p} is not None" for p in optional)
            omitted = " and ".join(f"{p} is None" for p in optional)
            args = (f"({every},) if {given} else ({', '.join(required)},) if {omitted} "
                    f"else _given({name!r}, {form.params!r}, ({every},))")
        named = (f"cls = _classes_{name}.get(len(out))\n"
                 f"        if cls is None:\n"
                 f"            cls = _classes_{name}[len(out)] = "
                 f"_named({name!r}, _form_{name}, out, None).__class__\n"
                 f"        return tuple.__new__(cls, out)")
    source = _TEMPLATE.format(name=name, signature=signature, args=args, named=named)
    # Made in the package's namespace, so that doctest and help() see it as
    # the package's own.
    namespace.update({"_module": _module, "_named": _named, "_given": _given,
                      "_mode_of": _mode_of, f"_form_{name}": form, f"_cell_{name}": [None],
                      f"_classes_{name}": {}})
    namespace.setdefault("_FORMS", {})[name] = form
    exec(compile(source, f"<fluxkernels.{name}>", "exec"), namespace)
    function = namespace[name]
    function.__doc__ = docstring(name, text, form)
    return function

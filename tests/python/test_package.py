"""The package stands on its own: the extension needs only the array runtime
inside the package (found through $ORIGIN), every library a call loads comes
from there, and a copy of the package elsewhere works alone. Nothing of the
package's source reaches the substitute hosts."""
import os
import re
import shutil
import subprocess
import sys

import numpy as np
import pytest

SOURCE_DIR = os.path.join(os.path.dirname(__file__), "..", "..")
RUNTIME = {"libmx.so", "libmex.so", "libmwblas.so", "libmwlapack.so"}
SYSTEM = re.compile(r"^(libstdc\+\+|libgcc_s|libc|libm|ld-linux-x86-64)\.so")


@pytest.mark.skipif(not shutil.which("readelf"), reason="no readelf")
def test_the_extension_needs_only_the_runtime_in_the_package(fk):
    dynamic = subprocess.run(["readelf", "-d", fk._host.__file__], capture_output=True,
                             text=True, check=True).stdout
    needed = set(re.findall(r"\(NEEDED\).*\[(.*)\]", dynamic))
    assert RUNTIME <= needed
    assert all(n in RUNTIME or SYSTEM.match(n) for n in needed), needed
    assert re.findall(r"\((?:RUNPATH|RPATH)\).*\[(.*)\]", dynamic) == ["$ORIGIN/lib"]
    package = os.path.dirname(fk.__file__)
    for name in fk._NAMES:
        assert os.path.isfile(os.path.join(package, "modules", name + ".mexa64"))
        assert os.path.isfile(os.path.join(package, "help", name + ".m"))


def test_calls_load_the_runtime_from_the_package(fk):
    fk.qpgeneral([2.0, 0, 2], [-2.0, -1], np.eye(2), [0.0, 0], [0, 0], [1, 1], [1, 1], 1e-9, 9)
    package = os.path.realpath(os.path.dirname(fk.__file__))
    with open("/proc/self/maps") as f:
        paths = {line.split()[-1] for line in f if line.rstrip().endswith(".so")
                 or ".mexa64" in line}
    ours = {p for p in paths if os.path.basename(p) in RUNTIME or p.endswith(".mexa64")}
    assert ours and all(os.path.realpath(p).startswith(package + os.sep) for p in ours), ours


def test_a_copy_of_the_package_works_alone(fk, tmp_path):
    shutil.copytree(os.path.dirname(fk.__file__), tmp_path / "fluxkernels",
                    ignore=shutil.ignore_patterns("__pycache__"))
    code = ("import fluxkernels as fk, numpy as np; "
            "print(fk.__file__); print(fk.legendreke(np.array([0.5]), 1)[0, 0])")
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_LIBRARY_PATH")}
    env.update(PYTHONPATH=str(tmp_path), PYTHONDONTWRITEBYTECODE="1", OPENBLAS_NUM_THREADS="1")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          cwd=tmp_path, env=env, timeout=60)
    assert done.returncode == 0, done.stderr
    where, value = done.stdout.split()
    assert where.startswith(str(tmp_path)) and float(value) == fk.legendreke(np.array([0.5]), 1)[0, 0]


def test_the_package_source_never_reaches_the_test_hosts():
    python_dir = os.path.join(SOURCE_DIR, "python")
    for root, _, files in os.walk(python_dir):
        for name in files:
            if name.endswith((".py", ".cpp", ".h", ".txt")):
                with open(os.path.join(root, name), encoding="utf-8") as f:
                    text = f.read()
                assert not re.search(r"testing/|mexhost|mx_standin|\bblockhost\b", text), name


def test_contents_lists_every_module_and_helper_with_its_help_line():
    """help fluxkernels (mhelpers/Contents.m) against the module list, the
    .m helpers and the equilibrium functions: every one listed once, with the
    summary of its own help, the equilibrium functions in a section of their
    own."""
    def m_files(folder):
        return [n[:-2] for n in os.listdir(os.path.join(SOURCE_DIR, folder))
                if n.endswith(".m") and n != "Contents.m"]

    with open(os.path.join(SOURCE_DIR, "cmake", "module_list.cmake"), encoding="utf-8") as f:
        modules = re.findall(r"^add_(?:function|block)_module\((\w+)", f.read(), re.M)
    folders = {**{n: "help" for n in modules}, **{n: "mhelpers" for n in m_files("mhelpers")},
               **{n: "equilibrium" for n in m_files("equilibrium")}}
    with open(os.path.join(SOURCE_DIR, "mhelpers", "Contents.m"), encoding="utf-8") as f:
        text = f.read()
    listed = re.findall(r"^%   (\w+) +- (.*)$", text, re.M)
    names = [name for name, _ in listed]
    assert sorted(names) == sorted(folders)
    for name, summary in listed:
        with open(os.path.join(SOURCE_DIR, folders[name], name + ".m"), encoding="utf-8") as f:
            h1 = re.search(r"^\s*[%#]+ *" + name.upper() + r" +(.*)$", f.read(), re.M)
        assert h1, name
        assert summary.rstrip(".") == h1.group(1).strip().rstrip("."), name
    # Sections are separated by a bare "%" line.
    sections = [set(re.findall(r"^%   (\w+) +- ", part, re.M)) for part in text.split("\n%\n")]
    equilibrium = {n for n, folder in folders.items() if folder == "equilibrium"}
    assert equilibrium and equilibrium in sections

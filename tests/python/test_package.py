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


def dynamic_section(path):
    text = subprocess.run(["readelf", "-d", "-W", path], capture_output=True, text=True,
                          check=True).stdout
    return (set(re.findall(r"\(NEEDED\).*\[(.*)\]", text)),
            re.findall(r"\((?:RUNPATH|RPATH)\).*\[(.*)\]", text))


def dynamic_symbols(path):
    """(defined, undefined) names of a library's dynamic symbol table."""
    text = subprocess.run(["readelf", "--dyn-syms", "-W", path], capture_output=True, text=True,
                          check=True).stdout
    defined, undefined = set(), set()
    for line in text.splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[0].endswith(":") and fields[4] in ("GLOBAL", "WEAK"):
            (undefined if fields[6] == "UND" else defined).add(fields[7].split("@")[0])
    return defined, undefined


@pytest.mark.skipif(not shutil.which("readelf"), reason="no readelf")
def test_the_shipped_modules_and_runtime_need_only_the_runtime_and_the_system(fk):
    """What the package's files NEED, read from the files: the modules and the
    runtime's libraries name nothing of the substitute hosts, the modules
    find every array and BLAS call they use in the package's own runtime,
    and that runtime carries none of the test double's calls."""
    package = os.path.dirname(fk.__file__)
    lib = os.path.join(package, "lib")
    modules = [os.path.join(package, "modules", n + ".mexa64") for n in fk._NAMES]
    libraries = [os.path.join(lib, n) for n in sorted(RUNTIME)]
    cases = [(modules, RUNTIME, []),
             (libraries, RUNTIME | {"libopenblas64.so.0"}, ["$ORIGIN"])]
    for paths, allowed, runpath in cases:
        for path in paths:
            needed, found_runpath = dynamic_section(path)
            assert all(n in allowed or SYSTEM.match(n) for n in needed), (path, needed)
            assert found_runpath == runpath, (path, found_runpath)
    provided = set().union(*(dynamic_symbols(p)[0] for p in libraries))
    for path in modules:
        wanted = {n for n in dynamic_symbols(path)[1] if n.startswith("mx") or n.startswith("mex")
                  or re.fullmatch(r"[sd][a-z]+_", n)}
        assert wanted and wanted <= provided, (path, wanted - provided)
    double_only = {"mxCreateCellMatrix_730", "mxCreateStructMatrix_730", "mxCreateSparse_730",
                   "mxCreateDoubleMatrix_700", "mxGetIr_730", "mxGetJc_730",
                   "mexCallMATLABWithObject"}
    assert not provided & double_only
    assert not [n for n in provided if "mxstandin" in n or "mx_observer" in n or "set_hooks" in n]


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


def python_env(fk, **extra):
    """This process's environment for another interpreter that imports the
    same package, whether installed or in the build tree."""
    env = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
    env.update(PYTHONPATH=os.path.dirname(os.path.dirname(os.path.abspath(fk.__file__))),
               PYTHONDONTWRITEBYTECODE="1", OPENBLAS_NUM_THREADS="1", **extra)
    return env


def run_python(fk, code, tmp_path, timeout=120, **extra):
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          cwd=tmp_path, env=python_env(fk, **extra), timeout=timeout)


@pytest.mark.skipif(not shutil.which("cc"), reason="no C compiler")
def test_a_libmx_ahead_on_LD_LIBRARY_PATH_is_not_used(fk, tmp_path):
    """MATLAB's library folder on LD_LIBRARY_PATH holds libraries of the
    runtime's names: the package loads its own by path, so stubs of those
    names there change nothing."""
    stubs = tmp_path / "matlab-bin"
    stubs.mkdir()
    (stubs / "stub.c").write_text("int stub_of_another_platform;\n")
    for name in sorted(RUNTIME):
        subprocess.run(["cc", "-shared", "-fPIC", f"-Wl,-soname,{name}", "-o", str(stubs / name),
                        str(stubs / "stub.c")], check=True)
    code = ("import numpy as np, fluxkernels as fk; "
            "print(fk.packedfactor(3, np.array([4., 2, 5, 1, 3, 6])).ravel().tolist()); "
            "print(sorted({l.split()[-1] for l in open('/proc/self/maps') "
            "if l.split()[-1].endswith(('libmx.so', 'libmex.so', 'libmwblas.so', 'libmwlapack.so'))}))")
    done = run_python(fk, code, tmp_path, LD_LIBRARY_PATH=str(stubs))
    assert done.returncode == 0, done.stderr
    values, loaded = done.stdout.strip().splitlines()
    assert eval(values) == fk.packedfactor(3, np.array([4., 2, 5, 1, 3, 6])).ravel().tolist()
    package = os.path.realpath(os.path.dirname(fk.__file__))
    assert loaded != "[]" and str(stubs) not in loaded and package in loaded


def test_without_the_system_openblas_the_import_fails_in_one_line(fk, tmp_path):
    """The runtime stands on the system's ILP64 OpenBLAS: hidden (an empty
    file over it, in a private mount namespace), the import says so."""
    openblas = os.path.realpath("/usr/lib/x86_64-linux-gnu/libopenblas64.so.0")
    if not (shutil.which("unshare") and os.path.exists(openblas)
            and subprocess.run(["unshare", "-rm", "true"], capture_output=True).returncode == 0):
        pytest.skip("no private mount namespace here, or no system OpenBLAS at the known path")
    done = subprocess.run(
        ["unshare", "-rm", "sh", "-c", 'mount --bind /dev/null "$0" && exec "$1" -c "import fluxkernels"',
         openblas, sys.executable], capture_output=True, text=True, cwd=tmp_path,
        env=python_env(fk), timeout=60)
    assert done.returncode != 0
    last = done.stderr.strip().splitlines()[-1]
    assert last.startswith("ImportError: fluxkernels needs the system's ILP64 OpenBLAS, "
                           "libopenblas64.so.0"), done.stderr


@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the address checker reserves more address space than any limit here")
@pytest.mark.parametrize("module", ["packedfactor", "qpgeneral"])
def test_an_address_space_limit_gives_memory_error_not_a_hang(fk, module, tmp_path):
    """OpenBLAS retries its work buffer's allocation forever when the address
    space cannot hold it: under a limit leaving too little room, the first
    call that needs the buffer raises MemoryError at once, and with the limit
    lifted the same call succeeds (qpgeneral on four threads, as well)."""
    call = {"packedfactor": "fk.packedfactor(3, np.array([4., 2, 5, 1, 3, 6]))",
            "qpgeneral": "fk.qpgeneral([2.0, 0, 2], [-2.0, -1], np.eye(2), [0.0, 0], "
                         "[0, 0], [1, 1], [1, 1], 1e-9, 9)"}[module]
    code = f"""
import resource, numpy as np, fluxkernels as fk
with open('/proc/self/status') as f:
    size = next(int(l.split()[1]) for l in f if l.startswith('VmSize:')) * 1024
hard = resource.getrlimit(resource.RLIMIT_AS)[1]
resource.setrlimit(resource.RLIMIT_AS, (size + (48 << 20), hard))
try:
    {call}
    print('no MemoryError')
except MemoryError:
    print('MemoryError')
resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
{call}
print('after')
"""
    done = run_python(fk, code, tmp_path, timeout=60, FLUXKERNELS_THREADS="4")
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["MemoryError", "after"]

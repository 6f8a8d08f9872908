"""Builds the package with CMake (as pybind11's cmake_example does): the
project is configured for the interpreter that runs this build, without the
substitute hosts, tests and Octave, the target python_package lays out build/python/fluxkernels
(extension, array runtime, modules, help, Python files, libraries found
through $ORIGIN), and that folder becomes the installed package.

The CMake build folder is build/pip in the source tree (FLUXKERNELS_CMAKE_BUILD
to choose another, such as an existing build), kept between runs so that a
reinstall rebuilds only what changed. It is configured again whenever the
interpreter or CMAKE_ARGS (options for CMake, space-separated, as
scikit-build reads them) differ from the last configure; a folder configured
by hand keeps its other options. The version is the project's, in
CMakeLists.txt."""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = os.path.dirname(os.path.abspath(__file__))


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"^project\(fluxkernels VERSION ([0-9.]+)", f.read(), re.M)
    if not found:
        raise RuntimeError("CMakeLists.txt names no project version")
    return found.group(1)


def cached(cache, name):
    """The value of NAME in a CMake cache, or None."""
    with open(cache, encoding="utf-8") as f:
        found = re.search(r"^" + re.escape(name) + r":[A-Z]+=(.*)$", f.read(), re.M)
    return found.group(1) if found else None


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = os.environ.get("FLUXKERNELS_CMAKE_BUILD", os.path.join(SOURCE, "build", "pip"))
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        caller = shlex.split(os.environ.get("CMAKE_ARGS", ""))
        wanted = [f"-DPython_EXECUTABLE={sys.executable}", "-DWITH_PYTHON=ON", *caller]
        # The CMAKE_ARGS this build last configured the folder with.
        stamp = os.path.join(build, "fluxkernels-pip-cmake-args.json")
        last_args = None
        if os.path.exists(stamp):
            with open(stamp, encoding="utf-8") as f:
                last_args = json.load(f)
        cache = os.path.join(build, "CMakeCache.txt")
        if not os.path.exists(cache):
            # The package needs the runtime and the modules alone.
            subprocess.run(["cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                            "-DWITH_MATLAB_HOST=OFF", "-DWITH_OCTAVE=OFF", *wanted],
                           check=True, stdout=subprocess.DEVNULL)
        elif (cached(cache, "Python_EXECUTABLE") != sys.executable
              or cached(cache, "WITH_PYTHON") != "ON" or last_args != caller):
            # Another interpreter or other options: configured again with
            # them, the folder's other settings kept.
            subprocess.run(["cmake", "-S", SOURCE, "-B", build, *wanted],
                           check=True, stdout=subprocess.DEVNULL)
        with open(stamp, "w", encoding="utf-8") as f:
            json.dump(caller, f)
        subprocess.run(["cmake", "--build", build, "--target", "python_package", "-j", jobs],
                       check=True)
        package = os.path.join(build, "python", "fluxkernels")
        target = os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name)))
        shutil.rmtree(target, ignore_errors=True)
        shutil.copytree(package, target, symlinks=False,
                        ignore=shutil.ignore_patterns("__pycache__"))


# setuptools' own working files (egg-info, build/lib.*, build/bdist.*) stay
# under build/, out of the checkout's tracked folders.
os.makedirs(os.path.join(SOURCE, "build"), exist_ok=True)
setup(version=project_version(),
      ext_modules=[CMakeExtension("fluxkernels._host")], cmdclass={"build_ext": CMakeBuild},
      options={"egg_info": {"egg_base": os.path.relpath(os.path.join(SOURCE, "build"))}})

"""Builds the package with CMake (as pybind11's cmake_example does): the
project is configured without tests and Octave, the target python_package
lays out build/python/fluxkernels (extension, array runtime, modules, help,
Python files, libraries found through $ORIGIN), and that folder becomes the
installed package.

The CMake build folder is build/pip in the source tree (FLUXKERNELS_CMAKE_BUILD
to choose another, such as an existing build), kept between runs so that a
reinstall rebuilds only what changed."""
import os
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = os.path.dirname(os.path.abspath(__file__))


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = os.environ.get("FLUXKERNELS_CMAKE_BUILD", os.path.join(SOURCE, "build", "pip"))
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
            # A folder already configured (the test command's full build)
            # is built as it stands.
            subprocess.run(["cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                            "-DWITH_TESTS=OFF", "-DWITH_OCTAVE=OFF", "-DWITH_PYTHON=ON",
                            f"-DPython3_EXECUTABLE={sys.executable}"],
                           check=True, stdout=subprocess.DEVNULL)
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
setup(ext_modules=[CMakeExtension("fluxkernels._host")], cmdclass={"build_ext": CMakeBuild},
      options={"egg_info": {"egg_base": os.path.relpath(os.path.join(SOURCE, "build"))}})

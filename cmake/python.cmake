# Whether the Python package fluxkernels can be built (python/), decided
# before the modules, which it needs: the interpreter that runs the build
# (FindPython: Python_EXECUTABLE when the caller names one, as pip's build
# does, else the first python3 found), with pybind11 and NumPy importable
# there. Naming another interpreter re-runs the search with that one.
#
# FindPython and pybind11 keep what they learnt of an interpreter in the
# cache; when another is named, that is forgotten so that its own headers,
# module suffix and packages are found.
if(DEFINED CACHE{FLUXKERNELS_PYTHON_SEEN} AND DEFINED Python_EXECUTABLE
   AND NOT Python_EXECUTABLE STREQUAL FLUXKERNELS_PYTHON_SEEN)
  get_cmake_property(_cached CACHE_VARIABLES)
  foreach(v IN LISTS _cached)
    if(v MATCHES "^_Python_" OR v MATCHES "^(PYTHON_MODULE_EXTENSION|PYTHON_IS_DEBUG|pybind11_DIR)$")
      unset(${v} CACHE)
    endif()
  endforeach()
endif()
find_package(Python COMPONENTS Interpreter Development.Module)
set(FLUXKERNELS_PYTHON_SEEN "${Python_EXECUTABLE}" CACHE INTERNAL "The interpreter the cache describes")
set(_python_ready OFF)
if(Python_FOUND)
  execute_process(COMMAND ${Python_EXECUTABLE} -c "import numpy, pybind11; print(pybind11.get_cmake_dir())"
                  OUTPUT_VARIABLE _pybind11_dir OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _probe ERROR_QUIET)
  if(_probe EQUAL 0)
    find_package(pybind11 CONFIG HINTS ${_pybind11_dir})
    set(_python_ready ${pybind11_FOUND})
  endif()
endif()
# AUTO: built when the interpreter has both, judged again at each configure.
set(WITH_PYTHON AUTO CACHE STRING "Build the Python package fluxkernels (ON, OFF, AUTO: when pybind11 and NumPy are there)")
set_property(CACHE WITH_PYTHON PROPERTY STRINGS AUTO ON OFF)
set(_python_wanted ${WITH_PYTHON})
if(WITH_PYTHON STREQUAL "AUTO")
  set(WITH_PYTHON ${_python_ready})
endif()
if(WITH_PYTHON AND NOT _python_ready)
  message(FATAL_ERROR "WITH_PYTHON needs an interpreter with pybind11 and NumPy; "
                      "${Python_EXECUTABLE} has not both (name one with -DPython_EXECUTABLE=...)")
endif()
if(WITH_PYTHON)
  message(STATUS "Python package: built for ${Python_EXECUTABLE}")
elseif(NOT _python_wanted STREQUAL "AUTO")
  message(STATUS "Python package: not built (WITH_PYTHON is OFF)")
elseif(Python_FOUND)
  message(STATUS "Python package: not built (${Python_EXECUTABLE} lacks pybind11 or NumPy; "
                 "name another with -DPython_EXECUTABLE=...)")
else()
  message(STATUS "Python package: not built (no Python interpreter with its headers found; "
                 "name one with -DPython_EXECUTABLE=...)")
endif()

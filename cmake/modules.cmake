# Build rules of the modules named in cmake/module_list.cmake, for one of
# two platforms:
#
# - the array runtime (the default): each function module is built as a
#   MEX file against the toolbox's own runtime (build/modules/NAME.mexa64,
#   linked to its libmx, libmex and MATLAB's BLAS and LAPACK libraries, which
#   stand on ILP64 OpenBLAS), which the substitute MATLAB host loads in tests
#   and the Python package ships, and, with WITH_OCTAVE, for Octave
#   (build/octave/NAME.mex, against Octave's mex.h and the process's own LP64
#   BLAS and LAPACK); each block module against the substitute Simulink.
#   The substitute MATLAB platform lays itself out as a MATLAB root in
#   build/matlab-root.
# - a MATLAB root, -DMatlab_ROOT_DIR=<root> (a MATLAB installation, or the
#   substitute's build/matlab-root): every module is built with FindMatlab's
#   matlab_add_mex, against that root's headers, libmx, libmex, libmwblas and
#   libmwlapack, with its exports map and version file, its help companion as
#   documentation. The substitute hosts, tests and example are not built
#   then: tests/check_matlab_build.sh runs the suites of a substitute build
#   against such modules.
#
# Recorded for the package generator: the list FUNCTION_MODULES and, per
# function module, FK_<name>_SOURCE (the source relative to the source root)
# and FK_<name>_LINALG (TRUE or FALSE).
#
#   add_function_module(NAME SUBSYSTEM SOURCE [LINALG])
#   add_block_module(NAME SUBSYSTEM SOURCE [LINALG])

set(MODULE_DIR ${CMAKE_BINARY_DIR}/modules)
set(OCTAVE_MODULE_DIR ${CMAKE_BINARY_DIR}/octave)
set(HOST_DIR ${CMAKE_BINARY_DIR}/host)
set(BLOCK_DIR ${CMAKE_BINARY_DIR}/blocks)
set(MODULE_MAP ${CMAKE_SOURCE_DIR}/cmake/module.map)
set(SUBSTITUTE_MATLAB_ROOT ${CMAKE_BINARY_DIR}/matlab-root)

if(Matlab_ROOT_DIR)
  set(MATLAB_ROOT_BUILD ON)
  # FindMatlab learns the version by running MATLAB; a root without the
  # MATLAB program states it in VersionInfo.xml.
  if(NOT EXISTS "${Matlab_ROOT_DIR}/bin/matlab" AND EXISTS "${Matlab_ROOT_DIR}/VersionInfo.xml"
     AND NOT Matlab_VERSION_STRING_INTERNAL)
    file(STRINGS "${Matlab_ROOT_DIR}/VersionInfo.xml" _version REGEX "<version>")
    string(REGEX REPLACE ".*<version>([0-9]+\\.[0-9]+).*" "\\1" _version "${_version}")
    set(Matlab_VERSION_STRING_INTERNAL ${_version} CACHE INTERNAL "MATLAB version from VersionInfo.xml")
  endif()
  find_package(Matlab REQUIRED COMPONENTS MX_LIBRARY SIMULINK)
  set(_matlab_bin ${Matlab_ROOT_DIR}/bin/glnxa64)
  find_library(MATLAB_MWBLAS_LIBRARY mwblas PATHS ${_matlab_bin} NO_DEFAULT_PATH REQUIRED)
  find_library(MATLAB_MWLAPACK_LIBRARY mwlapack PATHS ${_matlab_bin} NO_DEFAULT_PATH REQUIRED)
  # The block record's operations, where the platform keeps them in a library.
  find_library(MATLAB_SIMULINK_LIBRARY simulink PATHS ${_matlab_bin} NO_DEFAULT_PATH)

  # The platform's libraries under the names the build rules use.
  add_library(mx INTERFACE)
  target_link_libraries(mx INTERFACE Matlab::mx)
  add_library(mex INTERFACE)
  target_link_libraries(mex INTERFACE Matlab::mex)
  add_library(mwblas INTERFACE)
  target_link_libraries(mwblas INTERFACE ${MATLAB_MWBLAS_LIBRARY})
  add_library(mwlapack INTERFACE)
  target_link_libraries(mwlapack INTERFACE ${MATLAB_MWLAPACK_LIBRARY})
  add_library(simulink INTERFACE)
  target_include_directories(simulink INTERFACE ${Matlab_SIMULINK_INCLUDE_DIR})
  if(MATLAB_SIMULINK_LIBRARY)
    target_link_libraries(simulink INTERFACE ${MATLAB_SIMULINK_LIBRARY})
  endif()
  target_link_libraries(simulink INTERFACE mex mx)
  if(WITH_TESTS)
    message(STATUS "Tests are run against this build by tests/check_matlab_build.sh "
                   "from a build of the substitute hosts")
    set(WITH_TESTS OFF)
  endif()
else()
  set(MATLAB_ROOT_BUILD OFF)
endif()
# The substitute MATLAB and Simulink platforms, the tests' hosts.
if(NOT MATLAB_ROOT_BUILD AND WITH_MATLAB_HOST)
  set(SUBSTITUTE_HOSTS ON)
else()
  set(SUBSTITUTE_HOSTS OFF)
endif()
# The array runtime (runtime/), whose BLAS and LAPACK libraries stand on
# ILP64 OpenBLAS, and the function modules built against it: for the
# substitute hosts, which load them, and for the Python package, which ships
# them with the runtime. Built with either.
if(NOT MATLAB_ROOT_BUILD AND (WITH_MATLAB_HOST OR WITH_PYTHON))
  set(RUNTIME_MODULES ON)
  find_library(OPENBLAS64_LIBRARY NAMES openblas64 REQUIRED)
else()
  set(RUNTIME_MODULES OFF)
endif()

if(WITH_OCTAVE)
  find_program(MKOCTFILE mkoctfile REQUIRED)
  execute_process(COMMAND ${MKOCTFILE} -p INCFLAGS OUTPUT_VARIABLE _oct_inc OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${MKOCTFILE} -p OCTLIBDIR OUTPUT_VARIABLE OCTAVE_LIB_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${MKOCTFILE} -p BLAS_LIBS OUTPUT_VARIABLE _oct_blas OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${MKOCTFILE} -p LAPACK_LIBS OUTPUT_VARIABLE _oct_lapack OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(_oct_inc)
  set(OCTAVE_INCLUDE_DIRS "")
  foreach(flag IN LISTS _oct_inc)
    string(REGEX REPLACE "^-I" "" dir "${flag}")
    list(APPEND OCTAVE_INCLUDE_DIRS "${dir}")
  endforeach()
  separate_arguments(OCTAVE_LINALG_LIBS UNIX_COMMAND "${_oct_lapack} ${_oct_blas}")
  find_program(OCTAVE_CLI octave-cli REQUIRED)
endif()

set_property(GLOBAL PROPERTY FUNCTION_MODULES "")

function(_module_flags target)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_options(${target} PRIVATE -Wl,--version-script=${MODULE_MAP} -Wl,-Bsymbolic)
  # Under clang's sanitizers the runtime lives in the executable that loads
  # the module, so its symbols stay undefined here.
  if(NOT (SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${MODULE_MAP})
endfunction()

# Through FindMatlab: the root's version file, exports map and libraries;
# the module's own include root, hidden symbols and full linking.
function(_matlab_module name src outdir)
  set(help ${CMAKE_SOURCE_DIR}/help/${name}.m)
  # Listed among the target's sources, the help file is text to copy, not
  # code to compile.
  set_source_files_properties(${help} PROPERTIES HEADER_FILE_ONLY TRUE)
  matlab_add_mex(NAME ${name} MODULE R2017b SRC ${src} DOCUMENTATION ${help} LINK_TO ${ARGN})
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${outdir}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,-Bsymbolic)
endfunction()

function(add_function_module name subsystem source)
  cmake_parse_arguments(ARG "LINALG" "" "" ${ARGN})
  set(src ${CMAKE_SOURCE_DIR}/${subsystem}/${source})
  set(linalg "")
  if(ARG_LINALG)
    set(linalg linalg_ilp64 mwlapack mwblas)
  endif()

  if(MATLAB_ROOT_BUILD)
    _matlab_module(${name} ${src} ${MODULE_DIR} gateway_mx ${linalg})
  elseif(RUNTIME_MODULES)
    add_library(${name} MODULE ${src})
    _module_flags(${name})
    set_target_properties(${name} PROPERTIES SUFFIX ".mexa64"
      LIBRARY_OUTPUT_DIRECTORY ${MODULE_DIR})
    target_link_libraries(${name} PRIVATE gateway_mx ${linalg} mex mx)
  endif()

  if(WITH_OCTAVE)
    add_library(${name}_octave MODULE ${src})
    _module_flags(${name}_octave)
    set_target_properties(${name}_octave PROPERTIES OUTPUT_NAME ${name} SUFFIX ".mex"
      LIBRARY_OUTPUT_DIRECTORY ${OCTAVE_MODULE_DIR})
    target_compile_definitions(${name}_octave PRIVATE HOST_OCTAVE)
    target_include_directories(${name}_octave PRIVATE ${OCTAVE_INCLUDE_DIRS})
    target_link_libraries(${name}_octave PRIVATE gateway_octave)
    if(ARG_LINALG)
      target_link_libraries(${name}_octave PRIVATE linalg_lp64 ${OCTAVE_LINALG_LIBS})
    endif()
    target_link_directories(${name}_octave PRIVATE ${OCTAVE_LIB_DIR})
    target_link_libraries(${name}_octave PRIVATE octinterp octave)
  endif()

  # The module list the Octave package is generated from.
  set_property(GLOBAL APPEND PROPERTY FUNCTION_MODULES ${name})
  set_property(GLOBAL PROPERTY FK_${name}_SOURCE ${subsystem}/${source})
  if(ARG_LINALG)
    set_property(GLOBAL PROPERTY FK_${name}_LINALG TRUE)
  else()
    set_property(GLOBAL PROPERTY FK_${name}_LINALG FALSE)
  endif()
endfunction()

# A block module: one source file with its block methods, built with the
# block frame and the platform's entry code (build/blocks/NAME.mexa64),
# linked with the kernels library and only the platform's libraries; LINALG
# adds MATLAB's BLAS and LAPACK for the sgemm binding. Blocks are built for
# the 32-bit compatible array interface.
set_property(GLOBAL PROPERTY BLOCK_MODULES "")

function(add_block_module name subsystem source)
  if(NOT MATLAB_ROOT_BUILD AND NOT SUBSTITUTE_HOSTS)
    return()
  endif()
  cmake_parse_arguments(ARG "LINALG" "" "" ${ARGN})
  set(src ${CMAKE_SOURCE_DIR}/${subsystem}/${source})
  set(linalg "")
  if(ARG_LINALG)
    # The bindings are one object, LAPACK's too; the platform's own libraries.
    if(MATLAB_ROOT_BUILD)
      set(linalg linalg_ilp64 mwblas mwlapack)
    else()
      set(linalg linalg_ilp64 standin_mwblas standin_mwlapack)
    endif()
  endif()
  if(MATLAB_ROOT_BUILD)
    _matlab_module(${name} ${src} ${BLOCK_DIR} blockkernels ${linalg} simulink)
  else()
    add_library(${name} MODULE ${src})
    _module_flags(${name})
    set_target_properties(${name} PROPERTIES SUFFIX ".mexa64"
      LIBRARY_OUTPUT_DIRECTORY ${BLOCK_DIR})
    # The platform's own libmx and libmex, through its block library.
    target_link_libraries(${name} PRIVATE blockkernels ${linalg} simulink)
  endif()
  target_compile_definitions(${name} PRIVATE MX_COMPAT_32)
  set_property(GLOBAL APPEND PROPERTY BLOCK_MODULES ${name})
endfunction()

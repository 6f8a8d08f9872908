# Declaring a function module: one source file, built twice from the same
# source, as a MEX file for the substitute MATLAB host (build/modules/NAME.mexa64,
# linked to ILP64 OpenBLAS as MATLAB's own libraries would be) and, with
# WITH_OCTAVE, for Octave (build/octave/NAME.mex, against Octave's mex.h and
# the process's own LP64 BLAS and LAPACK).
#
#   add_function_module(NAME SOURCE [LINALG])

set(MODULE_DIR ${CMAKE_BINARY_DIR}/modules)
set(OCTAVE_MODULE_DIR ${CMAKE_BINARY_DIR}/octave)
set(MODULE_MAP ${CMAKE_SOURCE_DIR}/cmake/module.map)

find_library(OPENBLAS64_LIBRARY NAMES openblas64 REQUIRED)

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

function(add_function_module name source)
  cmake_parse_arguments(ARG "LINALG" "" "" ${ARGN})
  set(src ${CMAKE_CURRENT_SOURCE_DIR}/${source})

  add_library(${name} MODULE ${src})
  _module_flags(${name})
  set_target_properties(${name} PROPERTIES SUFFIX ".mexa64"
    LIBRARY_OUTPUT_DIRECTORY ${MODULE_DIR})
  target_link_libraries(${name} PRIVATE gateway_mx)
  if(ARG_LINALG)
    target_link_libraries(${name} PRIVATE linalg_ilp64 ${OPENBLAS64_LIBRARY})
  endif()
  target_link_libraries(${name} PRIVATE mex mx)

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

  set_property(GLOBAL APPEND PROPERTY FUNCTION_MODULES ${name})
endfunction()

# Declaring a block module: one source file with its block methods, built
# with the block frame and the entry code for the substitute Simulink host
# (build/blocks/NAME.mexa64) and linked with the kernels library; LINALG adds
# the ILP64 BLAS for the sgemm binding.
#
#   add_block_module(NAME SOURCE [LINALG])

set(BLOCK_DIR ${CMAKE_BINARY_DIR}/blocks)
set_property(GLOBAL PROPERTY BLOCK_MODULES "")

function(add_block_module name source)
  cmake_parse_arguments(ARG "LINALG" "" "" ${ARGN})
  add_library(${name} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  _module_flags(${name})
  set_target_properties(${name} PROPERTIES SUFFIX ".mexa64"
    LIBRARY_OUTPUT_DIRECTORY ${BLOCK_DIR})
  target_link_libraries(${name} PRIVATE blockkernels)
  if(ARG_LINALG)
    target_link_libraries(${name} PRIVATE ${OPENBLAS64_LIBRARY})
  endif()
  target_link_libraries(${name} PRIVATE blockhost mex mx)
  set_property(GLOBAL APPEND PROPERTY BLOCK_MODULES ${name})
endfunction()

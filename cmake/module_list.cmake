# Every module of the toolbox, in one list: its name, its subsystem folder,
# its source in that folder, and LINALG when it calls the BLAS or LAPACK.
# The build rules (cmake/modules.cmake) make the targets from it; the
# package generator reads what add_function_module records.

#                   name          subsystem  source               libraries
add_function_module(qpgeneral     qp         qpgeneral.cpp        LINALG)
add_function_module(qpbound       qp         qpbound.cpp          LINALG)
add_function_module(packedfactor  qp         packedfactor.cpp     LINALG)
add_function_module(twosweep      qp         twosweep.cpp         LINALG)

add_function_module(pairproduct   arrayutil  pairproduct.cpp      LINALG)
add_function_module(grampacked    arrayutil  grampacked.cpp       LINALG)
add_function_module(octetview     arrayutil  octetview.cpp)
add_function_module(hysteresis    arrayutil  hysteresis.cpp)
add_function_module(tableindex    arrayutil  tableindex.cpp)

add_function_module(fluxsolve     mapgeom    fluxsolve.cpp)
add_function_module(critpoints    mapgeom    critpoints.cpp)
add_function_module(sidemask      mapgeom    sidemask.cpp)
add_function_module(extents       mapgeom    extents.cpp)
add_function_module(gridinterp    mapgeom    gridinterp.cpp)

add_function_module(tribasis      basis      tribasis.cpp)
add_function_module(pairbasis     basis      pairbasis.cpp)
add_function_module(basisintegral basis      basisintegral.cpp)
add_function_module(splinevalues  basis      splinevalues.cpp)
add_function_module(legendreke    basis      legendreke.cpp)
add_function_module(extremaseek   basis      extremaseek.cpp)

add_function_module(edgegrad      domain     edgegrad.cpp)
add_function_module(regionmask    domain     regionmask.cpp)
add_function_module(levelcross    domain     levelcross.cpp)

add_block_module(edgegradblock    blocks     edgegradblock.cpp)
add_block_module(matprodblock     blocks     matprodblock.cpp     LINALG)
add_block_module(regionmaskblock  blocks     regionmaskblock.cpp)
add_block_module(levelcrossblock  blocks     levelcrossblock.cpp)

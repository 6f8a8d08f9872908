/* Array calls of MATLAB's libmx that no shipped module makes, which the
 * substitute platform adds to the array runtime for its tests and its block
 * entry code: cells, structs and sparse arrays to pass as wrong inputs, their
 * sparse storage, a function handle, and the 32-bit compatible creation call
 * of MATLAB's entry code for blocks. */
#ifndef SUBSTITUTE_MX_CONTAINERS_H
#define SUBSTITUTE_MX_CONTAINERS_H

#include "matrix.h"

#ifdef __cplusplus
extern "C" {
#endif

mxArray *mxCreateDoubleMatrix_700(int m, int n, mxComplexity flag);
mxArray *mxCreateCellMatrix_730(size_t m, size_t n);
mxArray *mxCreateStructMatrix_730(size_t m, size_t n, int nfields, const char **fieldnames);
mxArray *mxCreateSparse_730(size_t m, size_t n, size_t nzmax, mxComplexity flag);

/* Struct fields and cell elements: a value set into a struct or cell
 * belongs to it from then on (destroyed with it; a value it replaces is
 * destroyed); a missing field or an index past the end reads as null. */
mxArray *mxGetField(const mxArray *a, size_t index, const char *name);
void mxSetField(mxArray *a, size_t index, const char *name, mxArray *value);
mxArray *mxGetCell(const mxArray *a, size_t index);
void mxSetCell(mxArray *a, size_t index, mxArray *value);

/* Sparse storage: row index of each stored value, start of each column. */
mwIndex *mxGetIr_730(const mxArray *a);
mwIndex *mxGetJc_730(const mxArray *a);

#define mxCreateCellMatrix mxCreateCellMatrix_730
#define mxCreateStructMatrix mxCreateStructMatrix_730
#define mxCreateSparse mxCreateSparse_730
#define mxGetIr mxGetIr_730
#define mxGetJc mxGetJc_730

#ifdef __cplusplus
}
#endif

#endif

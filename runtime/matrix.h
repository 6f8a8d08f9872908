/* Array interface (libmx) of the toolbox's array runtime, which the Python
 * package ships and the substitute MATLAB platform builds on.
 *
 * Written from what the toolbox needs of MATLAB's external interface: the
 * 64-bit API (sizes as size_t, the _730 creation calls), MATLAB's class ids
 * and class names. Function modules reach it through mex.h, which
 * gateway/hostapi.h includes; block modules through simstruc.h. Creation is
 * limited to what the modules hand out; the substitute platform adds cells,
 * structs and sparse arrays for its tests (mx_containers.h). */
#ifndef FKRUNTIME_MATRIX_H
#define FKRUNTIME_MATRIX_H

#include <stddef.h>
#include <stdint.h>
#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mxArray_tag mxArray;
typedef size_t mwSize;
typedef size_t mwIndex;
typedef ptrdiff_t mwSignedIndex;
typedef bool mxLogical;
typedef uint16_t mxChar;

typedef enum {
    mxUNKNOWN_CLASS = 0,
    mxCELL_CLASS,
    mxSTRUCT_CLASS,
    mxLOGICAL_CLASS,
    mxCHAR_CLASS,
    mxVOID_CLASS,
    mxDOUBLE_CLASS,
    mxSINGLE_CLASS,
    mxINT8_CLASS,
    mxUINT8_CLASS,
    mxINT16_CLASS,
    mxUINT16_CLASS,
    mxINT32_CLASS,
    mxUINT32_CLASS,
    mxINT64_CLASS,
    mxUINT64_CLASS,
    mxFUNCTION_CLASS,
    mxOPAQUE_CLASS,
    mxOBJECT_CLASS
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* --- Class queries --- */
bool mxIsDouble(const mxArray *a);
bool mxIsSingle(const mxArray *a);
bool mxIsLogical(const mxArray *a);
bool mxIsInt8(const mxArray *a);
bool mxIsInt32(const mxArray *a);
bool mxIsNumeric(const mxArray *a);
bool mxIsChar(const mxArray *a);
bool mxIsCell(const mxArray *a);
bool mxIsStruct(const mxArray *a);
bool mxIsSparse(const mxArray *a);
bool mxIsComplex(const mxArray *a);
bool mxIsFunctionHandle(const mxArray *a);
bool mxIsScalar(const mxArray *a);
bool mxIsEmpty(const mxArray *a);
bool mxIsLogicalScalarTrue(const mxArray *a);
mxClassID mxGetClassID(const mxArray *a);
const char *mxGetClassName(const mxArray *a);

/* --- Sizes --- */
size_t mxGetM(const mxArray *a);
size_t mxGetN(const mxArray *a);
size_t mxGetNumberOfElements(const mxArray *a);
size_t mxGetElementSize(const mxArray *a);
mwSize mxGetNumberOfDimensions_730(const mxArray *a);
const mwSize *mxGetDimensions_730(const mxArray *a);

/* --- Element access --- */
double *mxGetPr(const mxArray *a);
double *mxGetPi(const mxArray *a);
void *mxGetData(const mxArray *a);
void *mxGetImagData(const mxArray *a);
mxLogical *mxGetLogicals(const mxArray *a);
double mxGetScalar(const mxArray *a);

/* A char array's text into buf (at most buflen - 1 characters, always
 * terminated); 0 when it fits, 1 when it is not a char array or was cut. */
int mxGetString(const mxArray *a, char *buf, size_t buflen);

/* --- Creation and destruction --- */
mxArray *mxCreateDoubleMatrix_730(size_t m, size_t n, mxComplexity flag);
mxArray *mxCreateNumericMatrix_730(size_t m, size_t n, mxClassID cls, mxComplexity flag);
mxArray *mxCreateNumericArray_730(size_t ndim, const size_t *dims, mxClassID cls,
                                  mxComplexity flag);
mxArray *mxCreateLogicalMatrix_730(size_t m, size_t n);
mxArray *mxCreateLogicalScalar(bool value);
mxArray *mxCreateDoubleScalar(double value);
mxArray *mxCreateString(const char *text);
void mxDestroyArray(mxArray *a);

/* --- Scratch memory --- */
void *mxCalloc(size_t count, size_t size);
void mxFree(void *block);

/* The 64-bit API's names, as MATLAB's own headers map them. */
#define mxCreateDoubleMatrix mxCreateDoubleMatrix_730
#define mxCreateNumericMatrix mxCreateNumericMatrix_730
#define mxCreateNumericArray mxCreateNumericArray_730
#define mxCreateLogicalMatrix mxCreateLogicalMatrix_730
#define mxGetNumberOfDimensions mxGetNumberOfDimensions_730
#define mxGetDimensions mxGetDimensions_730

/* The interface version a module built against this header asks for: the
 * 64-bit API, or the 32-bit compatible one under MX_COMPAT_32. */
#if defined(MX_COMPAT_32)
#define MX_TARGET_API_VER 0x07000000
#else
#define MX_TARGET_API_VER 0x07300000
#endif

#ifdef __cplusplus
}
#endif

#endif

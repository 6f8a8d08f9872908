/* MEX interface (libmex) of the toolbox's array runtime, as MATLAB's mex.h
 * declares what the function modules use: the error call, which never
 * returns to the module, and a warning. Includes the array interface. */
#ifndef FKRUNTIME_MEX_H
#define FKRUNTIME_MEX_H

#include "matrix.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
__attribute__((noreturn, format(printf, 2, 3)))
#endif
void mexErrMsgIdAndTxt(const char *id, const char *fmt, ...);
void mexWarnMsgTxt(const char *text);

#ifdef __cplusplus
}
#endif

#endif

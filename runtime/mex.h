/* MEX interface (libmex) of the substitute MATLAB platform: the error call,
 * which never returns to the module, a warning, and the call MATLAB's entry
 * code for blocks uses. Includes the array interface. */
#ifndef SUBSTITUTE_MEX_H
#define SUBSTITUTE_MEX_H

#include "matrix.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
__attribute__((noreturn, format(printf, 2, 3)))
#endif
void mexErrMsgIdAndTxt(const char *id, const char *fmt, ...);
void mexWarnMsgTxt(const char *text);
mxArray *mexCallMATLABWithObject(int nlhs, mxArray *plhs[], int nrhs, mxArray *prhs[],
                                 const char *name);

#ifdef __cplusplus
}
#endif

#endif

// The one place that knows which host a module is built for. Module sources
// include this header and use MATLAB's interface names; the build selects
// Octave's public mex.h (HOST_OCTAVE) or the substitute MATLAB host.
#ifndef GATEWAY_HOSTAPI_H
#define GATEWAY_HOSTAPI_H

#if defined(HOST_OCTAVE)
#include <mex.h>
#else
#include "mxapi.h"
#endif

// The entry point every module defines; modules are built with hidden
// visibility, and this declaration makes it the exported one.
extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray *plhs[],
                                                                   int nrhs,
                                                                   const mxArray *prhs[]);

#endif

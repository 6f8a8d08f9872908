// The one place that knows which host a module is built for. Module sources
// include this header and use MATLAB's interface names; the build puts one
// platform's mex.h on the include path: Octave's public one (HOST_OCTAVE), a
// MATLAB root's, or the substitute MATLAB platform's.
#ifndef GATEWAY_HOSTAPI_H
#define GATEWAY_HOSTAPI_H

#include <mex.h>

// The entry point every module defines; modules are built with hidden
// visibility, and this declaration makes it the exported one.
extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray *plhs[],
                                                                   int nrhs,
                                                                   const mxArray *prhs[]);

#endif

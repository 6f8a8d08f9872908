// The one place that knows which host a block module is built for. Block
// sources include this header for the platform's block interface and end
// with blocks/hostentry.h; the build puts the platform's include folder
// (the substitute Simulink's, or a MATLAB root's simulink/include) on the
// include path.
#ifndef BLOCKS_HOSTAPI_H
#define BLOCKS_HOSTAPI_H

#include <simstruc.h>

#endif

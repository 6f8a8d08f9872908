// edgegradblock: inward-normal edge differences of a map signal, in single
// precision, at every sample hit.
//
// Parameters: P1 = nz (map rows), P2 = nr (map columns), whole numbers of at
// least 3, not tunable (they fix the port widths).
// Input 1: the map, nz*nr singles, column-major.
// Output 1: the 2*(nz+nr)-8 edge values in edge order.
#define S_FUNCTION_NAME edgegradblock
#define MDL_CHECK_PARAMETERS
#define MDL_PROCESS_PARAMETERS
#define MDL_SET_WORK_WIDTHS
#define BLOCK_SIZED_BY_PARAMETERS
#include "blocks/frame.h"
#include "blocks/kernels.h"
#include "gateway/sizes.h"

namespace {

constexpr frame::Layout kLayout{
    "edgegradf", 2, "int32", /*tunable=*/false, /*own_checks=*/true,
    1, {{SS_SINGLE, frame::kSized}}, {SS_SINGLE, frame::kSized},
    {0, frame::kWidth}, {0, frame::kWidth}, /*state_compliance=*/3};

// Map rows and columns from the parameters; false when either is missing (a
// request for sizes only, before the parameters are evaluated).
bool grid_size(SimStruct *S, int32_t *m, int32_t *n) {
    const mxArray *p1 = ssGetSFcnParam(S, 0);
    const mxArray *p2 = ssGetSFcnParam(S, 1);
    if (mxIsEmpty(p1) || mxIsEmpty(p2)) return false;
    *m = frame::truncated(mxGetScalar(p1));
    *n = frame::truncated(mxGetScalar(p2));
    return true;
}

}  // namespace

static const frame::Layout &block_layout() { return kLayout; }

static bool block_input_width(SimStruct *S, int_T *width) {
    int32_t m = 0, n = 0;
    if (!grid_size(S, &m, &n)) {
        *width = DYNAMICALLY_SIZED;
        return true;
    }
    const int32_t w = sizes::wrap32(static_cast<int64_t>(m) * n);
    if (w < 1 && w != DYNAMICALLY_SIZED) {
        ssSetErrorStatus(S, "Input 1: the current width is < 1");
        return false;
    }
    *width = w;
    return true;
}

static bool block_output_width(SimStruct *S, int_T *width) {
    int32_t m = 0, n = 0;
    if (!grid_size(S, &m, &n)) {
        *width = DYNAMICALLY_SIZED;
        return true;
    }
    const int32_t v = sizes::wrap32(2 * (static_cast<int64_t>(m) + n - 4));
    if (v < 1) {
        ssSetErrorStatus(S, "Output 1: the current width is < 1");
        return false;
    }
    // Every difference reaches two nodes inward, and the map must fit one
    // 32-bit width.
    if (m < 3) {
        ssSetErrorStatus(S, "Parameter 1 must be at least 3");
        return false;
    }
    if (n < 3) {
        ssSetErrorStatus(S, "Parameter 2 must be at least 3");
        return false;
    }
    if (static_cast<int64_t>(m) * n > INT32_MAX) {
        ssSetErrorStatus(S, "Parameters 1 and 2 give a map of more than 2147483647 values");
        return false;
    }
    *width = v;
    return true;
}

static void mdlOutputs(SimStruct *S, int_T) {
    const int32_t m = *static_cast<const int32_t *>(ssGetRunTimeParamInfo(S, 0)->data);
    const int32_t n = *static_cast<const int32_t *>(ssGetRunTimeParamInfo(S, 1)->data);
    edgegradf(static_cast<float *>(ssGetOutputPortSignal(S, 0)),
              static_cast<const float *>(ssGetInputPortSignal(S, 0)), m, n);
}

#include "blocks/hostentry.h"

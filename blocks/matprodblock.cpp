// matprodblock: Y = p1 * U1' * U2 in single precision at every sample hit.
//
// Parameter: P1, the scale, a real scalar, tunable (read at every step).
// Input 1: U1, K-by-M singles; input 2: U2, K-by-N singles (the same K >= 1).
// Output 1: Y, M-by-N singles.
#define S_FUNCTION_NAME matprodblock
#define MDL_CHECK_PARAMETERS
#define MDL_PROCESS_PARAMETERS
#define MDL_SET_WORK_WIDTHS
#define MDL_SET_INPUT_PORT_DIMENSION_INFO
#include "blocks/frame.h"
#include "gateway/linalg.h"

namespace {

constexpr frame::Layout kLayout{
    "cblas_sgemm", 1, "single", /*tunable=*/true, /*own_checks=*/false,
    2, {{SS_SINGLE, frame::kMatrix}, {SS_SINGLE, frame::kMatrix}}, {SS_SINGLE, frame::kMatrix},
    {0, frame::kColumns}, {1, frame::kColumns}, /*state_compliance=*/1};

constexpr frame::Source kRows1{0, frame::kRows};
constexpr frame::Source kRows2{1, frame::kRows};

}  // namespace

static const frame::Layout &block_layout() { return kLayout; }

// Both factors are read with the rows of input 1 as leading dimension, which
// the BLAS needs to be at least 1.
static bool block_inputs_agree(SimStruct *S) {
    const int_T k1 = frame::measure(S, kRows1);
    const int_T k2 = frame::measure(S, kRows2);
    if (k1 != DYNAMICALLY_SIZED && k1 < 1) {
        ssSetErrorStatus(S, "Input 1: the current number of rows is < 1");
        return false;
    }
    if (k1 != DYNAMICALLY_SIZED && k2 != DYNAMICALLY_SIZED && k1 != k2) {
        ssSetErrorStatus(S, "Input 2: the number of rows must equal the number of rows of input 1");
        return false;
    }
    return true;
}

static void mdlOutputs(SimStruct *S, int_T) {
    const int32_t k = frame::measure(S, kRows1);
    const int32_t m = frame::measure(S, kLayout.rows);
    const int32_t n = frame::measure(S, kLayout.cols);
    const float alpha = *static_cast<const float *>(ssGetRunTimeParamInfo(S, 0)->data);
    cblas_sgemm(CblasColMajor, CblasTrans, CblasNoTrans, m, n, k, alpha,
                static_cast<const float *>(ssGetInputPortSignal(S, 0)), k,
                static_cast<const float *>(ssGetInputPortSignal(S, 1)), k, 0.0f,
                static_cast<float *>(ssGetOutputPortSignal(S, 0)), m);
}

#include "blocks/hostentry.h"

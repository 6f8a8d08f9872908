// levelcrossblock: for each query level, the G quantities interpolated at
// the crossing of a profile nearest to its end, in single precision, at
// every sample hit.
//
// Input 1: the quantities, G-by-nQ singles (column p at profile point p).
// Input 2: the profile, nQ singles. Input 3: the query levels, nR singles.
// Input 4: the fill value for queries without a crossing (single scalar).
// Output 1: G-by-nR singles, column k for query k.
#define S_FUNCTION_NAME levelcrossblock
#define MDL_SET_INPUT_PORT_DIMENSION_INFO
#include "blocks/frame.h"
#include "blocks/kernels.h"

namespace {

constexpr frame::Source kQuantities{0, frame::kRows};
constexpr frame::Source kPoints{0, frame::kColumns};
constexpr frame::Source kProfile{1, frame::kWidth};
constexpr frame::Source kQueries{2, frame::kWidth};

constexpr frame::Layout kLayout{
    "levelcrossf", 0, nullptr, /*tunable=*/false, /*own_checks=*/false,
    4,
    {{SS_SINGLE, frame::kMatrix}, {SS_SINGLE, frame::kVector}, {SS_SINGLE, frame::kVector},
     {SS_SINGLE, frame::kScalar}},
    {SS_SINGLE, frame::kMatrix},
    kQuantities, kQueries, /*state_compliance=*/1};

}  // namespace

static const frame::Layout &block_layout() { return kLayout; }

// The kernel reads one profile value per column of quantities.
static bool block_inputs_agree(SimStruct *S) {
    const int_T points = frame::measure(S, kPoints);
    const int_T profile = frame::measure(S, kProfile);
    if (points != DYNAMICALLY_SIZED && profile != DYNAMICALLY_SIZED && points != profile) {
        ssSetErrorStatus(S, "Input 2: the width must equal the number of columns of input 1");
        return false;
    }
    return true;
}

static void mdlOutputs(SimStruct *S, int_T) {
    levelcrossf(static_cast<float *>(ssGetOutputPortSignal(S, 0)),
                static_cast<const float *>(ssGetInputPortSignal(S, 0)),
                static_cast<const float *>(ssGetInputPortSignal(S, 1)),
                static_cast<const float *>(ssGetInputPortSignal(S, 2)),
                *static_cast<const float *>(ssGetInputPortSignal(S, 3)),
                frame::measure(S, kPoints), frame::measure(S, kQuantities),
                frame::measure(S, kQueries), 1);
}

#include "blocks/hostentry.h"

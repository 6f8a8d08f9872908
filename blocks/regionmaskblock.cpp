// regionmaskblock: the interior nodes of a map signal that an admission mask
// allows and whose value lies strictly beyond a level, in single precision,
// at every sample hit.
//
// Input 1: the map, (nzy+2)*(nry+2) singles, column-major.
// Input 2: the level (single scalar). Input 3: the side, above when > 0.
// Input 4: the admission mask, nzy-by-nry booleans.
// Output 1: the domain mask, nzy-by-nry booleans.
#define S_FUNCTION_NAME regionmaskblock
#define MDL_SET_INPUT_PORT_DIMENSION_INFO
#include "blocks/frame.h"
#include "blocks/kernels.h"

namespace {

constexpr frame::Source kMaskRows{3, frame::kRows};
constexpr frame::Source kMaskCols{3, frame::kColumns};
constexpr frame::Source kMapWidth{0, frame::kWidth};

constexpr frame::Layout kLayout{
    "regionmaskf", 0, nullptr, /*tunable=*/false, /*own_checks=*/false,
    4,
    {{SS_SINGLE, frame::kVector}, {SS_SINGLE, frame::kScalar}, {SS_SINGLE, frame::kScalar},
     {SS_BOOLEAN, frame::kMatrix}},
    {SS_BOOLEAN, frame::kMatrix},
    kMaskRows, kMaskCols, /*state_compliance=*/1};

}  // namespace

static const frame::Layout &block_layout() { return kLayout; }

// The kernel reads the map as the mask's grid with its boundary ring.
static bool block_inputs_agree(SimStruct *S) {
    const int_T width = frame::measure(S, kMapWidth);
    const int_T rows = frame::measure(S, kMaskRows);
    const int_T cols = frame::measure(S, kMaskCols);
    if (width == DYNAMICALLY_SIZED || rows == DYNAMICALLY_SIZED || cols == DYNAMICALLY_SIZED)
        return true;
    if (static_cast<int64_t>(width) != (static_cast<int64_t>(rows) + 2) * (static_cast<int64_t>(cols) + 2)) {
        ssSetErrorStatus(S, "Input 1: the width must be (rows of input 4 + 2)*(columns of "
                            "input 4 + 2)");
        return false;
    }
    return true;
}

static void mdlOutputs(SimStruct *S, int_T) {
    regionmaskf(static_cast<uint8_t *>(ssGetOutputPortSignal(S, 0)),
                static_cast<const float *>(ssGetInputPortSignal(S, 0)),
                *static_cast<const float *>(ssGetInputPortSignal(S, 1)),
                *static_cast<const float *>(ssGetInputPortSignal(S, 2)),
                static_cast<const uint8_t *>(ssGetInputPortSignal(S, 3)),
                static_cast<uint32_t>(frame::measure(S, kMaskRows)),
                static_cast<uint32_t>(frame::measure(S, kMaskCols)));
}

#include "blocks/hostentry.h"

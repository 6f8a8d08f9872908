// The frame shared by the block modules: set-up declarations, parameter
// checks and run-time parameters, the dimension rules by which the output
// follows the inputs, the sample time and the terminate method.
//
// A block source defines S_FUNCTION_NAME and the MDL_* switches of its
// optional methods, includes this header, then defines
//   static const frame::Layout &block_layout();     its ports, parameters, routine
//   static void mdlOutputs(SimStruct *S, int_T tid);   the one kernel call
// and, as its switches require,
//   static bool block_input_width(SimStruct *S, int_T *width);    (BLOCK_SIZED_BY_PARAMETERS)
//   static bool block_output_width(SimStruct *S, int_T *width);
//   static bool block_inputs_agree(SimStruct *S);   (dimension methods: the
//       input sizes the kernel relies on besides the output's)
// each returning false after setting the error status; it ends with
// blocks/hostentry.h.
#ifndef BLOCKS_FRAME_H
#define BLOCKS_FRAME_H

#include <cmath>
#include <cstdint>

#include "blocks/hostapi.h"
#include "gateway/sizes.h"

namespace frame {

enum Shape {
    kMatrix,  // rows and columns dynamically sized
    kVector,  // width dynamically sized
    kScalar,  // width 1, received by value
    kSized    // width computed from the dialog parameters
};
struct Port {
    DTypeId type;
    Shape shape;
};

enum Measure { kRows, kColumns, kWidth };
struct Source {
    int port;  // input port
    Measure measure;
};

struct Layout {
    const char *routine;       // the kernel's name in generated code
    int params;                // dialog parameters, 0 to 2
    const char *runtime_type;  // data type of their run-time copies
    bool tunable;
    bool own_checks;  // numeric before the host's check, whole number after
    int inputs;
    Port in[4];
    Port out;
    Source rows, cols;     // where the output's rows and columns come from
    int state_compliance;  // the block record's three-bit field
};

constexpr uint32_T kOptions = 0x22081022u;

// Whole numbers the int32 run-time copies hold unchanged: the widths are
// computed by truncation, the copies by the host's rounding, and the two must
// agree.
inline bool whole(double v) { return sizes::whole(v); }

// Truncation toward zero by the toolbox's one rule; NaN and values out of
// range give the most negative 32-bit integer, which no width rule accepts.
inline int32_t truncated(double v) {
    bool exact = false;
    const int32_t r = sizes::truncate(v, &exact);
    return exact ? r : INT32_MIN;
}

inline int_T measure(SimStruct *S, Source s) {
    const int_T *dims = ssGetInputPortDimensions(S, s.port);
    if (!dims) return DYNAMICALLY_SIZED;  // no such port yet: the host has said so
    switch (s.measure) {
    case kRows: return dims[0];
    case kColumns: return ssGetInputPortNumDimensions(S, s.port) >= 2 ? dims[1] : 1;
    default: return ssGetInputPortWidth(S, s.port);
    }
}

// Array inputs are read in place by the kernel; scalars are passed by value
// and may be folded into an expression.
inline void input_storage(SimStruct *S, int_T port, bool by_value) {
    ssSetInputPortRequiredContiguous(S, port, 1);
    ssSetInputPortOptimOpts(S, port, SS_REUSABLE_AND_LOCAL);
    ssSetInputPortOverWritable(S, port, by_value ? 1 : 0);
    ssSetInputPortAcceptExprInRTW(S, port, by_value ? 1 : 0);
}

inline void output_storage(SimStruct *S, int_T port) {
    ssSetOutputPortOptimOpts(S, port, SS_REUSABLE_AND_LOCAL);
    ssSetOutputPortOutputExprInRTW(S, port, 0);
    ssSetOutputPortConstOutputExprInRTW(S, port, 0);
}

}  // namespace frame

static const frame::Layout &block_layout();
static void mdlOutputs(SimStruct *S, int_T tid);
#ifdef BLOCK_SIZED_BY_PARAMETERS
static bool block_input_width(SimStruct *S, int_T *width);
static bool block_output_width(SimStruct *S, int_T *width);
#endif
#ifdef MDL_SET_INPUT_PORT_DIMENSION_INFO
static bool block_inputs_agree(SimStruct *S);
#endif

/* --- Parameters --- */

#ifdef MDL_CHECK_PARAMETERS
// The dialog parameters' checks; `evaluated` when they must all hold values,
// as they must once the block is to run.
static bool frame_parameters_valid(SimStruct *S, bool evaluated) {
    static const char *const kNames[] = {"P1", "P2"};
    static const char *const kMissing[] = {"Parameter 1 is missing", "Parameter 2 is missing"};
    static const char *const kNotNumeric[] = {"Parameter 1 must be numeric",
                                              "Parameter 2 must be numeric"};
    static const char *const kNotWhole[] = {"Parameter 1 must be a 32-bit whole number",
                                            "Parameter 2 must be a 32-bit whole number"};
    static const int_T kOneByOne[] = {1, 1};
    const frame::Layout &b = block_layout();
    for (int_T i = 0; i < b.params; ++i) {
        const mxArray *p = ssGetSFcnParam(S, i);
        if (!p) {
            ssSetErrorStatus(S, kMissing[i]);
            return false;
        }
        // A request for sizes only may come before the parameters are evaluated.
        if (!evaluated && ssGetSimMode(S) == SS_SIMMODE_SIZES_CALL_ONLY && mxIsEmpty(p)) continue;
        if (b.own_checks && !mxIsNumeric(p)) {
            ssSetErrorStatus(S, kNotNumeric[i]);
            return false;
        }
        if (!ssCheckSFcnParamValueAttribs(S, i, kNames[i], DYNAMICALLY_TYPED, 2, kOneByOne, 0))
            return false;
        if (b.own_checks && !frame::whole(mxGetScalar(p))) {
            ssSetErrorStatus(S, kNotWhole[i]);
            return false;
        }
    }
    return true;
}

static void mdlCheckParameters(SimStruct *S) { frame_parameters_valid(S, false); }
#endif

#ifdef MDL_PROCESS_PARAMETERS
// The run-time copies take only values the block can run on.
static void mdlProcessParameters(SimStruct *S) {
    if (!frame_parameters_valid(S, true)) return;
    ssUpdateAllTunableParamsAsRunTimeParams(S);
}
#endif

#ifdef MDL_SET_WORK_WIDTHS
static void mdlSetWorkWidths(SimStruct *S) {
    static const char *const kRunTimeNames[] = {"p1", "p2"};
    const frame::Layout &b = block_layout();
    if (!frame_parameters_valid(S, true)) return;
#ifdef BLOCK_SIZED_BY_PARAMETERS
    // The kernel takes its sizes from the parameters and the ports must hold
    // them: parameters first seen now, or changed since the set-up, may not.
    int_T in_width = 0, out_width = 0;
    if (!block_input_width(S, &in_width) || !block_output_width(S, &out_width)) return;
    if (ssGetInputPortWidth(S, 0) != in_width) {
        ssSetErrorStatus(S, "Input 1: the width does not match the parameters");
        return;
    }
    if (ssGetOutputPortWidth(S, 0) != out_width) {
        ssSetErrorStatus(S, "Output 1: the width does not match the parameters");
        return;
    }
#endif
    if (!ssSetNumRunTimeParams(S, b.params)) return;
    for (int_T i = 0; i < b.params; ++i) {
        const DTypeId type = ssGetDataTypeId(S, b.runtime_type);
        if (!ssRegDlgParamAsRunTimeParam(S, i, i, kRunTimeNames[i], type)) return;
    }
}
#endif

/* --- Set-up --- */

static bool frame_input_shape(SimStruct *S, int_T port, frame::Shape shape) {
    switch (shape) {
    case frame::kMatrix:
        return ssSetInputPortMatrixDimensions(S, port, DYNAMICALLY_SIZED, DYNAMICALLY_SIZED);
    case frame::kVector: ssSetInputPortWidth(S, port, DYNAMICALLY_SIZED); return true;
    case frame::kScalar: ssSetInputPortWidth(S, port, 1); return true;
    default: {
#ifdef BLOCK_SIZED_BY_PARAMETERS
        int_T width = 0;
        if (!block_input_width(S, &width)) return false;
        ssSetInputPortWidth(S, port, width);
        return true;
#else
        return false;
#endif
    }
    }
}

static bool frame_output_shape(SimStruct *S, frame::Shape shape) {
    switch (shape) {
    case frame::kMatrix:
        return ssSetOutputPortMatrixDimensions(S, 0, DYNAMICALLY_SIZED, DYNAMICALLY_SIZED);
    case frame::kVector: ssSetOutputPortWidth(S, 0, DYNAMICALLY_SIZED); return true;
    case frame::kScalar: ssSetOutputPortWidth(S, 0, 1); return true;
    default: {
#ifdef BLOCK_SIZED_BY_PARAMETERS
        int_T width = 0;
        if (!block_output_width(S, &width)) return false;
        ssSetOutputPortWidth(S, 0, width);
        return true;
#else
        return false;
#endif
    }
    }
}

static void mdlInitializeSizes(SimStruct *S) {
    const frame::Layout &b = block_layout();
    ssSetNumSFcnParams(S, b.params);
#ifdef MDL_CHECK_PARAMETERS
    // The host reports a count mismatch itself.
    if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;
    if (!frame_parameters_valid(S, false)) return;
    for (int_T i = 0; i < b.params; ++i)
        ssSetSFcnParamTunable(S, i, b.tunable ? SS_PRM_TUNABLE : SS_PRM_NOT_TUNABLE);
#endif

    if (!ssSetNumDWork(S, 0)) return;
    ssSetNumPWork(S, 0);

    if (!ssSetNumInputPorts(S, b.inputs)) return;
    for (int_T p = 0; p < b.inputs; ++p) {
        ssSetInputPortDataType(S, p, b.in[p].type);
        if (!frame_input_shape(S, p, b.in[p].shape)) return;
        ssSetInputPortComplexSignal(S, p, COMPLEX_NO);
        ssSetInputPortDirectFeedThrough(S, p, 1);
        frame::input_storage(S, p, b.in[p].shape == frame::kScalar);
        ssSetPortHostSetting(S, SS_PORT_SETTING_INPUT, p, 0);
    }

    if (!ssSetNumOutputPorts(S, 1)) return;
    ssSetOutputPortDataType(S, 0, b.out.type);
    if (!frame_output_shape(S, b.out.shape)) return;
    ssSetOutputPortComplexSignal(S, 0, COMPLEX_NO);
    frame::output_storage(S, 0);
    ssSetPortHostSetting(S, SS_PORT_SETTING_OUTPUT, 0, 0);

    // Generated code calls the kernel by name: no other symbol of the model
    // may take it.
    const SS_SimMode mode = ssGetSimMode(S);
    if (mode == SS_SIMMODE_RTWGEN || mode == SS_SIMMODE_EXTERNAL) {
        if (!ssRegMdlInfo(S, b.routine, MDL_INFO_ID_RESERVED, 0, 0, ssGetPath(S))) return;
    }

    ssSetNumSampleTimes(S, 1);
    ssSetSimStateCompliance(S, b.state_compliance);
    ssSupportsMultipleExecInstances(S, true);
    ssSetVersion(S, "10.6");
    ssSetOptions(S, frame::kOptions);
}

static void mdlInitializeSampleTimes(SimStruct *S) {
    ssSetSampleTime(S, 0, INHERITED_SAMPLE_TIME);
    ssSetOffsetTime(S, 0, FIXED_IN_MINOR_STEP_OFFSET);
    ssSetModelReferenceSampleTimeDefaultInheritance(S);
}

static void mdlTerminate(SimStruct *) {}

/* --- Dimensions: the output follows the inputs --- */

#ifdef MDL_SET_INPUT_PORT_DIMENSION_INFO
#define MDL_SET_OUTPUT_PORT_DIMENSION_INFO
#define MDL_SET_DEFAULT_PORT_DIMENSION_INFO

// The output's rows and columns as the inputs now stand (either may still be
// DYNAMICALLY_SIZED); false once a known one is below 1 or the inputs
// disagree.
static bool frame_output_dims(SimStruct *S, int_T *rows, int_T *cols) {
    const frame::Layout &b = block_layout();
    // A matrix input is read as rows-by-columns: further dimensions other
    // than 1 (a 1-by-1-by-0 signal, proposed at once or pieced together from
    // several proposals) would leave fewer values than that.
    for (int_T p = 0; p < b.inputs; ++p) {
        const int_T width = ssGetInputPortWidth(S, p);
        const int_T *dims = ssGetInputPortDimensions(S, p);
        // A scalar input is read by value: a proposal that leaves it without
        // exactly one value would leave nothing to read.
        if (b.in[p].shape == frame::kScalar && width != DYNAMICALLY_SIZED && width != 1) {
            ssSetErrorStatus(S, "Invalid input port dimensions. A scalar input must have width 1.");
            return false;
        }
        if (b.in[p].shape != frame::kMatrix || !dims || width == DYNAMICALLY_SIZED ||
            ssGetInputPortNumDimensions(S, p) <= 2)
            continue;
        if (static_cast<int64_t>(dims[0]) * dims[1] != width) {
            ssSetErrorStatus(S, "Invalid input port dimensions. "
                                "A matrix input must be a 2D (matrix) signal.");
            return false;
        }
    }
    *rows = frame::measure(S, b.rows);
    *cols = frame::measure(S, b.cols);
    if (*rows != DYNAMICALLY_SIZED && *rows < 1) {
        ssSetErrorStatus(S, "Output 1: the current number of rows is < 1");
        return false;
    }
    if (*cols != DYNAMICALLY_SIZED && *cols < 1) {
        ssSetErrorStatus(S, "Output 1: the current number of columns is < 1");
        return false;
    }
    return block_inputs_agree(S);
}

static void mdlSetInputPortDimensionInfo(SimStruct *S, int_T port, const DimsInfo_T *info) {
    if (!ssSetInputPortDimensionInfo(S, port, info)) return;
    int_T rows, cols;
    if (!frame_output_dims(S, &rows, &cols)) return;
    if (rows != DYNAMICALLY_SIZED && cols != DYNAMICALLY_SIZED)
        ssSetOutputPortMatrixDimensions(S, 0, rows, cols);
}

static void mdlSetOutputPortDimensionInfo(SimStruct *S, int_T port, const DimsInfo_T *info) {
    if (!ssSetOutputPortDimensionInfo(S, port, info)) return;
    int_T rows, cols;
    if (!frame_output_dims(S, &rows, &cols)) return;
    if (rows != DYNAMICALLY_SIZED && cols != DYNAMICALLY_SIZED &&
        !(info->numDims == 2 && info->dims[0] == rows && info->dims[1] == cols))
        ssSetErrorStatus(S, "Invalid output port dimensions. "
                            "The output signal 1 must be a 2D (matrix) signal.");
}

static void mdlSetDefaultPortDimensionInfo(SimStruct *S) {
    const frame::Layout &b = block_layout();
    for (int_T p = 0; p < b.inputs; ++p) {
        if (ssGetInputPortWidth(S, p) != DYNAMICALLY_SIZED) continue;
        if (b.in[p].shape == frame::kMatrix) {
            if (!ssSetInputPortMatrixDimensions(S, p, 1, 1)) return;
        } else {
            ssSetInputPortWidth(S, p, 1);
        }
    }
    int_T rows, cols;
    if (!frame_output_dims(S, &rows, &cols)) return;
    if (rows != DYNAMICALLY_SIZED && cols != DYNAMICALLY_SIZED)
        ssSetOutputPortMatrixDimensions(S, 0, rows, cols);
}
#endif

#endif

// The substitute Simulink platform: the block record and its operations as
// a block module calls them, and the host-side operations its driver uses.
#include "sim_standin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// The block record: what the block declared, and the host's own state.
struct SimStruct_tag : simstandin::Declarations {
    // The driver moves the phase from kCreated through kSizes and kPropagation to kRunning;
    // restart returns it to kCreated.
    simstandin::Phase phase = simstandin::kCreated;
    SS_SimMode mode = SS_SIMMODE_NORMAL;
    bool type_lookup = true;
    // The record owns these copies and destroy frees them. replace_param swaps single entries and
    // hands the old one to the caller.
    std::vector<mxArray *> params;  // copies of the dialog parameters
    // Like phase, mode and the parameters, this lies outside Declarations, so restart does not
    // reset it and it lasts across set-ups.
    ssOutputsMethod output_method = nullptr;  // the module's, from its installation
    // Error status (kept on the root record; one block is its own root).
    const char *error = nullptr;
    // error points either into this string, for host messages, or at the block's own text passed
    // to ssSetErrorStatus, which is not copied.
    std::string diagnostic;  // storage for the host's own messages
};

using Record = SimStruct_tag;
using simstandin::Port;
using simstandin::RunTimeParam;
using simstandin::dims_text;
using simstandin::kTooWide;
using simstandin::width_of;

namespace {

// The table is indexed by the SS_CALL_ codes, so its order must follow them. It serves only the
// message of ssMethodNotDefined.
const char *const kMethodNames[SS_CALL_COUNT] = {
    "install",
    "mdlInitializeSizes",
    "mdlCheckParameters",
    "mdlProcessParameters",
    "mdlSetWorkWidths",
    "mdlSetInputPortDimensionInfo",
    "mdlSetOutputPortDimensionInfo",
    "mdlSetDefaultPortDimensionInfo",
    "mdlInitializeSampleTimes",
    "mdlOutputs",
    "mdlTerminate",
    "mdlStart",
    "mdlUpdate",
    "mdlDerivatives",
    "mdlZeroCrossings",
};

// The host's own diagnostic; the first error of a method stands.
void host_fail(SimStruct *S, const std::string &text) {
    // The first host error stands against later host errors. ssSetErrorStatus still replaces it,
    // and clear_error removes it.
    if (S->error) return;
    S->diagnostic = text;
    // The pointer stays valid until the next host message replaces diagnostic or restart clears
    // it.
    S->error = S->diagnostic.c_str();
}

std::string block_ref(SimStruct *S) { return "block '" + S->path + "'"; }


bool declaring(SimStruct *S, const char *what) {
    // The sizes phase is when the driver runs mdlInitializeSizes. Any other phase records a
    // message and refuses.
    if (S->phase == simstandin::kSizes) return true;
    host_fail(S, std::string(what) + " of " + block_ref(S) +
                     " can only be declared while the block is set up");
    return false;
}

Port *port_of(SimStruct *S, std::vector<Port> &ports, int_T port, const char *kind) {
    // A negative or out-of-range index records an error and gives null, and each setter then does
    // nothing.
    if (port >= 0 && static_cast<size_t>(port) < ports.size()) return &ports[port];
    host_fail(S, std::string("Invalid ") + kind + " port index " + std::to_string(port) +
                     " for " + block_ref(S));
    return nullptr;
}
Port *in(SimStruct *S, int_T p) { return port_of(S, S->inputs, p, "input"); }
Port *out(SimStruct *S, int_T p) { return port_of(S, S->outputs, p, "output"); }

// While the block is set up any shape is declared; later, the host takes
// a shape only when it agrees with what is already known of the port, and
// a size it leaves open keeps what is known.
bool set_dims(SimStruct *S, Port *p, const std::vector<int_T> &dims, const char *kind,
              int_T index) {
    // A null port means port_of already recorded the error.
    if (!p) return false;
    // An empty list, as dims_from gives for missing info, is invalid.
    bool valid = !dims.empty();
    // Any dimension below DYNAMICALLY_SIZED is invalid. DYNAMICALLY_SIZED itself is allowed and
    // means left open.
    for (int_T d : dims) valid = valid && d >= DYNAMICALLY_SIZED;
    valid = valid && width_of(dims) < kTooWide;
    std::vector<int_T> merged = dims;
    bool agrees = true;
    // In the sizes phase the declared shape replaces the port's shape with no comparison.
    if (valid && S->phase != simstandin::kSizes) {
        const int64_t width = width_of(dims);
        // Widths are compared only when both are known. A port of width 6 agrees with [3x2] and
        // conflicts with [4x2].
        if (p->width != DYNAMICALLY_SIZED && width != DYNAMICALLY_SIZED && p->width != width)
            agrees = false;
        // When both shapes are two-dimensional, each known dimension must also match, so [2x3]
        // conflicts with a [3x2] port even though the widths agree.
        if (p->dims.size() == 2 && dims.size() == 2)
            for (size_t k = 0; k < 2; ++k)
                if (p->dims[k] != DYNAMICALLY_SIZED && dims[k] != DYNAMICALLY_SIZED &&
                    p->dims[k] != dims[k])
                    agrees = false;
        // With equal rank, open entries take the port's values. A [3x2] port given [-1x2] passes
        // the width check, since the proposal's width is open, and becomes [3x2].
        if (p->dims.size() == dims.size()) {
            for (size_t k = 0; k < dims.size(); ++k)
                if (merged[k] == DYNAMICALLY_SIZED) merged[k] = p->dims[k];
        } else if (width == DYNAMICALLY_SIZED && p->width != DYNAMICALLY_SIZED) {
            merged = p->dims;
        }
    }
    if (!valid || !agrees) {
        host_fail(S, std::string("Cannot set the dimensions of ") + kind + " port " +
                         std::to_string(index + 1) + " of " + block_ref(S) + " to " +
                         dims_text(dims) + "; they are " + dims_text(p->dims));
        return false;
    }
    p->dims = merged;
    // The width is recomputed from the merged shape, so an entry that is still open leaves it
    // DYNAMICALLY_SIZED.
    p->width = static_cast<int_T>(width_of(merged));
    return true;
}

std::vector<int_T> dims_from(const DimsInfo_T *info) {
    // Null info, a count below one or null dims all give an empty list, which set_dims rejects.
    if (!info || info->numDims < 1 || !info->dims) return {};
    return std::vector<int_T>(info->dims, info->dims + info->numDims);
}

// Value of element k of a numeric or logical array, as a double.
double element(const mxArray *a, size_t k) {
    const void *p = mxGetData(a);
    switch (mxGetClassID(a)) {
    case mxDOUBLE_CLASS: return static_cast<const double *>(p)[k];
    case mxSINGLE_CLASS: return static_cast<const float *>(p)[k];
    case mxLOGICAL_CLASS: return static_cast<const bool *>(p)[k] ? 1.0 : 0.0;
    case mxINT8_CLASS: return static_cast<const int8_t *>(p)[k];
    case mxUINT8_CLASS: return static_cast<const uint8_t *>(p)[k];
    case mxINT16_CLASS: return static_cast<const int16_t *>(p)[k];
    case mxUINT16_CLASS: return static_cast<const uint16_t *>(p)[k];
    case mxINT32_CLASS: return static_cast<const int32_t *>(p)[k];
    case mxUINT32_CLASS: return static_cast<const uint32_t *>(p)[k];
    case mxINT64_CLASS: return static_cast<double>(static_cast<const int64_t *>(p)[k]);
    case mxUINT64_CLASS: return static_cast<double>(static_cast<const uint64_t *>(p)[k]);
    // Classes other than numeric and logical, such as char, read as 0.
    default: return 0.0;
    }
}

// The host's conversion to int32: nearest, halves away from zero,
// saturating, NaN to 0.
int32_t to_int32(double v) {
    if (std::isnan(v)) return 0;
    // std::round moves halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
    const double r = std::round(v);
    // Saturation is tested on the rounded double before the cast, because converting an
    // out-of-range double to int32 is undefined.
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(r);
}

// Fills a run-time parameter's copy from its dialog parameter.
void refresh(SimStruct *S, RunTimeParam &rt) {
    // rt.dialog was checked against params.size() at registration, and the parameter list does not
    // shrink.
    const mxArray *a = S->params[static_cast<size_t>(rt.dialog)];
    const size_t n = mxGetNumberOfElements(a);
    const size_t size = simstandin::element_size(rt.type);
    // An empty dialog value still yields one zeroed element, so rec.data is not null, while
    // rec.width reports 0.
    rt.data.assign(std::max<size_t>(n, 1) * size, 0);  // at least one element, zero
    for (size_t k = 0; k < n; ++k) {
        const double v = element(a, k);
        unsigned char *dst = rt.data.data() + k * size;
        // int32 and single are converted here, and every other type is stored as a double.
        // Registration admits only these three types.
        if (rt.type == SS_INT32) {
            const int32_t x = to_int32(v);
            std::memcpy(dst, &x, sizeof x);
        } else if (rt.type == SS_SINGLE) {
            const float x = static_cast<float>(v);
            std::memcpy(dst, &x, sizeof x);
        } else {
            std::memcpy(dst, &v, sizeof v);
        }
    }
    // rec points into rt's own name and buffer, so its pointers change on each refresh and become
    // invalid when runtime is reassigned.
    rt.rec.name = rt.name.c_str();
    rt.rec.dataTypeId = rt.type;
    rt.rec.width = static_cast<int_T>(n);
    rt.rec.data = rt.data.data();
}

}  // namespace

extern "C" {

/* --- Dialog parameters and simulation mode --- */

void ssSetNumSFcnParams(SimStruct *S, int_T n) {
    // Every parameter's tunable mark starts at -1, which set_param treats as not tunable while
    // running. A negative count leaves no marks.
    S->params_declared = n;
    S->tunable.assign(static_cast<size_t>(n > 0 ? n : 0), -1);
}
int_T ssGetNumSFcnParams(SimStruct *S) { return S->params_declared; }
int_T ssGetSFcnParamsCount(SimStruct *S) { return static_cast<int_T>(S->params.size()); }

const mxArray *ssGetSFcnParam(SimStruct *S, int_T index) {
    // An out-of-range index gives null without an error; ssCheckSFcnParamValueAttribs turns that
    // null into a failure.
    if (index < 0 || static_cast<size_t>(index) >= S->params.size()) return nullptr;
    return S->params[static_cast<size_t>(index)];
}

void ssSetSFcnParamTunable(SimStruct *S, int_T index, int_T tunable) {
    if (index >= 0 && static_cast<size_t>(index) < S->tunable.size())
        S->tunable[static_cast<size_t>(index)] = tunable;
}

SS_SimMode ssGetSimMode(SimStruct *S) { return S->mode; }

bool ssCheckSFcnParamValueAttribs(SimStruct *S, int_T index, const char *name, DTypeId type,
                                  int_T numDims, const int_T *dims, int_T complex) {
    const mxArray *a = ssGetSFcnParam(S, index);
    bool ok = a != nullptr;
    // Only DYNAMICALLY_TYPED is checked, and it accepts any numeric or logical value. Other type
    // ids add no check.
    if (ok && type == DYNAMICALLY_TYPED) ok = mxIsNumeric(a) || mxIsLogical(a);
    if (ok && numDims > 0) {
        // The rank must match exactly, and each listed dimension must match unless it is open. For
        // example, {1, DYNAMICALLY_SIZED} accepts 1x5 but not 2x5.
        ok = mxGetNumberOfDimensions_730(a) == static_cast<size_t>(numDims);
        for (int_T k = 0; ok && k < numDims; ++k)
            ok = dims[k] == DYNAMICALLY_SIZED ||
                 mxGetDimensions_730(a)[k] == static_cast<size_t>(dims[k]);
    }
    // A complex argument of 0 demands a real value, while a nonzero one accepts either.
    if (ok && !complex) ok = !mxIsComplex(a);
    if (!ok) {
        std::string want = complex ? "a" : "a real";
        std::vector<int_T> d(dims, dims + (numDims > 0 ? numDims : 0));
        host_fail(S, "Invalid setting for parameter '" + std::string(name) + "' of " +
                         block_ref(S) + ": expected " + want + " " +
                         (numDims > 0 ? dims_text(d) + " " : "") + "value");
    }
    return ok;
}

/* --- Work vectors --- */

bool ssSetNumDWork(SimStruct *S, int_T n) {
    // A negative count is refused without a message.
    if (!declaring(S, "Data work vectors") || n < 0) return false;
    S->dwork = n;
    return true;
}
void ssSetNumPWork(SimStruct *S, int_T n) {
    if (declaring(S, "Pointer work vectors")) S->pwork = n;
}

/* --- Input ports --- */

bool ssSetNumInputPorts(SimStruct *S, int_T n) {
    if (!declaring(S, "Input ports") || n < 0) return false;
    S->num_inputs = n;
    // Declaring the count again resets every port to a default Port, dropping earlier port
    // settings.
    S->inputs.assign(static_cast<size_t>(n), Port{});
    return true;
}
void ssSetInputPortDataType(SimStruct *S, int_T port, DTypeId type) {
    if (Port *p = in(S, port)) p->type = type;
}
bool ssSetInputPortWidth(SimStruct *S, int_T port, int_T width) {
    // A width is declared as the one-dimensional shape {width}.
    return set_dims(S, in(S, port), {width}, "input", port);
}
bool ssSetInputPortMatrixDimensions(SimStruct *S, int_T port, int_T rows, int_T cols) {
    return set_dims(S, in(S, port), {rows, cols}, "input", port);
}
void ssSetInputPortComplexSignal(SimStruct *S, int_T port, CSignal_T c) {
    if (Port *p = in(S, port)) p->complex = c;
}
void ssSetInputPortDirectFeedThrough(SimStruct *S, int_T port, int_T flag) {
    if (Port *p = in(S, port)) p->feedthrough = flag;
}
void ssSetInputPortRequiredContiguous(SimStruct *S, int_T port, int_T flag) {
    if (Port *p = in(S, port)) p->contiguous = flag;
}
void ssSetInputPortOptimOpts(SimStruct *S, int_T port, ssOptimOpts opts) {
    if (Port *p = in(S, port)) p->optim = opts;
}
void ssSetInputPortOverWritable(SimStruct *S, int_T port, int_T flag) {
    if (Port *p = in(S, port)) p->overwritable = flag;
}
void ssSetInputPortAcceptExprInRTW(SimStruct *S, int_T port, int_T flag) {
    if (Port *p = in(S, port)) p->accept_expr = flag;
}
bool ssSetInputPortDimensionInfo(SimStruct *S, int_T port, const DimsInfo_T *info) {
    return set_dims(S, in(S, port), dims_from(info), "input", port);
}
int_T ssGetInputPortWidth(SimStruct *S, int_T port) {
    Port *p = in(S, port);
    // A bad index gives DYNAMICALLY_SIZED after in() has recorded the error.
    return p ? p->width : DYNAMICALLY_SIZED;
}
int_T ssGetInputPortNumDimensions(SimStruct *S, int_T port) {
    Port *p = in(S, port);
    return p ? static_cast<int_T>(p->dims.size()) : 0;
}
const int_T *ssGetInputPortDimensions(SimStruct *S, int_T port) {
    Port *p = in(S, port);
    return p ? p->dims.data() : nullptr;
}
const void *ssGetInputPortSignal(SimStruct *S, int_T port) {
    Port *p = in(S, port);
    // The result is null before start() allocates, or when a port's buffer has zero bytes.
    return p && !p->signal.empty() ? p->signal.data() : nullptr;
}

/* --- Output ports --- */

bool ssSetNumOutputPorts(SimStruct *S, int_T n) {
    if (!declaring(S, "Output ports") || n < 0) return false;
    S->num_outputs = n;
    S->outputs.assign(static_cast<size_t>(n), Port{});
    return true;
}
void ssSetOutputPortDataType(SimStruct *S, int_T port, DTypeId type) {
    if (Port *p = out(S, port)) p->type = type;
}
bool ssSetOutputPortWidth(SimStruct *S, int_T port, int_T width) {
    return set_dims(S, out(S, port), {width}, "output", port);
}
bool ssSetOutputPortMatrixDimensions(SimStruct *S, int_T port, int_T rows, int_T cols) {
    return set_dims(S, out(S, port), {rows, cols}, "output", port);
}
void ssSetOutputPortComplexSignal(SimStruct *S, int_T port, CSignal_T c) {
    if (Port *p = out(S, port)) p->complex = c;
}
void ssSetOutputPortOptimOpts(SimStruct *S, int_T port, ssOptimOpts opts) {
    if (Port *p = out(S, port)) p->optim = opts;
}
void ssSetOutputPortOutputExprInRTW(SimStruct *S, int_T port, int_T flag) {
    if (Port *p = out(S, port)) p->output_expr = flag;
}
void ssSetOutputPortConstOutputExprInRTW(SimStruct *S, int_T port, int_T flag) {
    if (Port *p = out(S, port)) p->const_output_expr = flag;
}
bool ssSetOutputPortDimensionInfo(SimStruct *S, int_T port, const DimsInfo_T *info) {
    return set_dims(S, out(S, port), dims_from(info), "output", port);
}
int_T ssGetOutputPortWidth(SimStruct *S, int_T port) {
    Port *p = out(S, port);
    return p ? p->width : DYNAMICALLY_SIZED;
}
int_T ssGetOutputPortNumDimensions(SimStruct *S, int_T port) {
    Port *p = out(S, port);
    return p ? static_cast<int_T>(p->dims.size()) : 0;
}
const int_T *ssGetOutputPortDimensions(SimStruct *S, int_T port) {
    Port *p = out(S, port);
    return p ? p->dims.data() : nullptr;
}
void *ssGetOutputPortSignal(SimStruct *S, int_T port) {
    Port *p = out(S, port);
    return p && !p->signal.empty() ? p->signal.data() : nullptr;
}

void ssSetPortHostSetting(SimStruct *S, int_T code, int_T port, int_T value) {
    // Any code other than the input or output code gives null and records nothing.
    Port *p = code == SS_PORT_SETTING_INPUT    ? in(S, port)
              : code == SS_PORT_SETTING_OUTPUT ? out(S, port)
                                               : nullptr;
    if (p) p->setting = value;
}

/* --- Run-time parameters --- */

DTypeId ssGetDataTypeId(SimStruct *S, const char *name) {
    static const char *const kNames[] = {"double", "single", "int8",   "uint8", "int16",
                                         "uint16", "int32",  "uint32", "boolean"};
    // When the driver turns lookup off, every name gives INVALID_DTYPE_ID.
    if (!S->type_lookup || !name) return INVALID_DTYPE_ID;
    // The position in kNames is returned as the id, so the list must follow the DTypeId numbering.
    for (int k = 0; k < 9; ++k)
        if (std::strcmp(kNames[k], name) == 0) return k;
    return INVALID_DTYPE_ID;
}

bool ssSetNumRunTimeParams(SimStruct *S, int_T n) {
    // A running block reads its run-time parameters at every step.
    if (S->phase == simstandin::kRunning) {
        host_fail(S, "Run-time parameters of " + block_ref(S) +
                         " cannot be declared while the simulation runs");
        return false;
    }
    // A negative count is refused without a message.
    if (n < 0) return false;
    S->num_runtime = n;
    // Reassigning the slots invalidates any ssParamRec pointer handed out earlier.
    S->runtime.assign(static_cast<size_t>(n), RunTimeParam{});
    return true;
}

bool ssRegDlgParamAsRunTimeParam(SimStruct *S, int_T dlgIndex, int_T rtIndex, const char *name,
                                 DTypeId type) {
    // Only double, single and int32 can be registered, which matches the conversions in refresh.
    const bool known = type == SS_DOUBLE || type == SS_SINGLE || type == SS_INT32;
    if (dlgIndex < 0 || static_cast<size_t>(dlgIndex) >= S->params.size() || rtIndex < 0 ||
        static_cast<size_t>(rtIndex) >= S->runtime.size() || !known) {
        host_fail(S, "Cannot register dialog parameter " + std::to_string(dlgIndex + 1) +
                         " of " + block_ref(S) + " as run-time parameter '" +
                         (name ? name : "") + "' of data type " + std::to_string(type));
        return false;
    }
    RunTimeParam &rt = S->runtime[static_cast<size_t>(rtIndex)];
    // The name is copied into rt, and rec.name then points at this copy.
    rt.name = name;
    rt.dialog = dlgIndex;
    rt.type = type;
    refresh(S, rt);
    return true;
}

void ssUpdateAllTunableParamsAsRunTimeParams(SimStruct *S) {
    for (RunTimeParam &rt : S->runtime)
        if (rt.dialog >= 0) refresh(S, rt);
}

ssParamRec *ssGetRunTimeParamInfo(SimStruct *S, int_T index) {
    if (index < 0 || static_cast<size_t>(index) >= S->runtime.size()) return nullptr;
    return &S->runtime[static_cast<size_t>(index)].rec;
}

/* --- Sample time, block flags, identity --- */

void ssSetNumSampleTimes(SimStruct *S, int_T n) {
    S->sample_times = n;
    // Each sample time starts with a period and offset of 0.0, and a negative count gives none.
    S->period.assign(static_cast<size_t>(n > 0 ? n : 0), 0.0);
    S->offset.assign(static_cast<size_t>(n > 0 ? n : 0), 0.0);
}
void ssSetSampleTime(SimStruct *S, int_T index, real_T period) {
    // An index outside the declared count is ignored without an error, and so is the offset index
    // below.
    if (index >= 0 && static_cast<size_t>(index) < S->period.size())
        S->period[static_cast<size_t>(index)] = period;
}
void ssSetOffsetTime(SimStruct *S, int_T index, real_T offset) {
    if (index >= 0 && static_cast<size_t>(index) < S->offset.size())
        S->offset[static_cast<size_t>(index)] = offset;
}
// Only the low three bits are kept, so a value of 9 is stored as 1.
void ssSetSimStateCompliance(SimStruct *S, int_T value) { S->state_compliance = value & 7; }
void ssSupportsMultipleExecInstances(SimStruct *S, bool flag) {
    S->multiple_instances = flag ? 1 : 0;
}
void ssSetModelReferenceSampleTimeDefaultInheritance(SimStruct *S) {
    S->default_inheritance = 1;
}
void ssSetVersion(SimStruct *S, const char *version) { S->version = version ? version : ""; }
void ssSetOptions(SimStruct *S, uint32_T options) { S->options = options; }
const char *ssGetPath(SimStruct *S) { return S->path.c_str(); }

bool ssRegMdlInfo(SimStruct *S, const char *id, int_T kind, int_T, int_T, const char *owner) {
    // Only a non-empty id of the reserved kind is recorded; a null owner is stored as an empty
    // string.
    if (!id || !*id || kind != MDL_INFO_ID_RESERVED) return false;
    S->reserved.emplace_back(id, owner ? owner : "");
    return true;
}

/* --- Error status --- */

void ssSetErrorStatus(SimStruct *S, const char *message) { S->error = message; }
// A null result means no error, and the driver's ok() tests exactly this.
const char *ssGetErrorStatus(SimStruct *S) { return S->error; }

/* --- Methods --- */

void ssDeclareMethods(SimStruct *S, const char *name, uint32_T methods) {
    // Bit k of the mask set means that method code k is defined, which is how Block::defines reads
    // it.
    S->name = name ? name : "";
    S->methods = methods;
}

// The method is stored outside Declarations, so it survives restart.
void ssDeclareOutputsMethod(SimStruct *S, ssOutputsMethod outputs) { S->output_method = outputs; }

void ssMethodNotDefined(SimStruct *S, int_T method) {
    // The range check guards the table lookup, and codes outside it are named generically.
    const char *what =
        method >= 0 && method < SS_CALL_COUNT ? kMethodNames[method] : "an unknown method";
    host_fail(S, "S-function '" + S->name + "' does not define " + what);
}

}  // extern "C"

namespace simstandin {

namespace {

std::vector<Port> &ports(SimStruct *S, bool input) { return input ? S->inputs : S->outputs; }

}  // namespace

int64_t width_of(const std::vector<int_T> &dims) {
    // For example, {3, 2} gives 6, {3, -1} gives DYNAMICALLY_SIZED, and an empty list gives 1.
    int64_t w = 1;
    for (int_T d : dims) {
        // Once the width is open it stays open, whatever dimensions follow.
        if (d < 0 || w == DYNAMICALLY_SIZED) w = DYNAMICALLY_SIZED;
        else w = std::min(w * d, kTooWide);
    }
    return w;
}

std::string dims_text(const std::vector<int_T> &dims) {
    std::string t = "[";
    // For example, {3, 2} gives "[3x2]" and an empty list gives "[]".
    for (size_t k = 0; k < dims.size(); ++k) t += (k ? "x" : "") + std::to_string(dims[k]);
    return t + "]";
}

size_t element_size(DTypeId type) {
    switch (type) {
    case SS_DOUBLE: return 8;
    case SS_SINGLE: case SS_INT32: case SS_UINT32: return 4;
    case SS_INT16: case SS_UINT16: return 2;
    case SS_INT8: case SS_UINT8: case SS_BOOLEAN: return 1;
    // Unknown types give 0, and allocate_signals treats a size of 0 as a port with no data type.
    default: return 0;
    }
}

mxArray *copy_param(const mxArray *a) {
    // The copy is always a full numeric array of the same dims and class, even when the source is
    // sparse.
    mxArray *c = mxCreateNumericArray_730(mxGetNumberOfDimensions_730(a),
                                          mxGetDimensions_730(a), mxGetClassID(a),
                                          mxIsComplex(a) ? mxCOMPLEX : mxREAL);
    const size_t size = mxGetElementSize(a);
    if (mxIsSparse(a)) {
        // A sparse value holds only its nonzeros: the copy places them in a
        // full array of its size.
        const size_t m = mxGetM(a), n = mxGetN(a);
        const mwIndex *ir = mxGetIr_730(a), *jc = mxGetJc_730(a);
        for (size_t j = 0; j < n; ++j)
            for (size_t q = jc[j]; q < jc[j + 1]; ++q) {
                // The offset is column-major. In a 3-row array, row 1 of column 2 is element 1 +
                // 3×2 = 7.
                const size_t at = (ir[q] + m * j) * size;
                std::memcpy(static_cast<char *>(mxGetData(c)) + at,
                            static_cast<const char *>(mxGetData(a)) + q * size, size);
                if (mxIsComplex(a))
                    std::memcpy(static_cast<char *>(mxGetImagData(c)) + at,
                                static_cast<const char *>(mxGetImagData(a)) + q * size, size);
            }
        return c;
    }
    const size_t bytes = mxGetNumberOfElements(a) * size;
    // An empty value skips the copies.
    if (bytes) {
        std::memcpy(mxGetData(c), mxGetData(a), bytes);
        if (mxIsComplex(a)) std::memcpy(mxGetImagData(c), mxGetImagData(a), bytes);
    }
    return c;
}

SimStruct *create(const std::string &path, SS_SimMode mode,
                  const std::vector<const mxArray *> &params) {
    // The record starts with default declarations in phase kCreated and with no error.
    SimStruct *S = new SimStruct;
    S->path = path;
    S->mode = mode;
    for (const mxArray *p : params) S->params.push_back(copy_param(p));
    return S;
}

void destroy(SimStruct *S) {
    // A null record is accepted and does nothing.
    if (!S) return;
    for (mxArray *p : S->params) mxDestroyArray(p);
    delete S;
}

const Declarations &declarations(const SimStruct *S) { return *S; }
Phase phase(const SimStruct *S) { return S->phase; }
void set_phase(SimStruct *S, Phase phase) { S->phase = phase; }
void set_type_lookup(SimStruct *S, bool offered) { S->type_lookup = offered; }
ssOutputsMethod outputs_method(const SimStruct *S) { return S->output_method; }

void restart(SimStruct *S) {
    // Only name, path and methods survive, while ports, counts and run-time parameters start over.
    // Parameters, mode, type lookup and the output method lie outside Declarations and are kept.
    Declarations kept;
    kept.name = S->name;
    kept.path = S->path;
    kept.methods = S->methods;
    static_cast<Declarations &>(*S) = std::move(kept);
    S->phase = kCreated;
    S->error = nullptr;
    S->diagnostic.clear();
}

size_t param_count(const SimStruct *S) { return S->params.size(); }

mxArray *replace_param(SimStruct *S, size_t index, mxArray *value) {
    // at() throws std::out_of_range for a bad index. The caller owns the returned array.
    mxArray *old = S->params.at(index);
    S->params[index] = value;
    return old;
}

void fail(SimStruct *S, const std::string &text) { host_fail(S, text); }
void clear_error(SimStruct *S) { S->error = nullptr; }

void default_dimensions(SimStruct *S) {
    for (bool input : {true, false})
        for (Port &p : ports(S, input))
            if (p.width == DYNAMICALLY_SIZED) p.dims.assign(p.dims.size(), 1), p.width = 1;
}

bool allocate_signals(SimStruct *S, size_t limit) {
    for (bool input : {true, false}) {
        std::vector<Port> &list = ports(S, input);
        for (size_t k = 0; k < list.size(); ++k) {
            Port &p = list[k];
            // An open width or an unknown type stops start() at the first such port, inputs first.
            if (p.width < 0 || element_size(p.type) == 0) {
                host_fail(S, std::string(input ? "Input" : "Output") + " port " +
                                 std::to_string(k + 1) + " of block '" + S->path +
                                 "' has no fixed size and data type");
                return false;
            }
            // For example, width 6 of SS_SINGLE needs 24 bytes.
            const size_t bytes = static_cast<size_t>(p.width) * element_size(p.type);
            try {
                // Exceeding the limit is reported with the same message as a real allocation
                // failure.
                if (limit && bytes > limit) throw std::bad_alloc();
                // Buffers are zero-filled on every start(), so earlier signal values are lost.
                p.signal.assign(bytes, 0);
            } catch (const std::bad_alloc &) {
                host_fail(S, "Out of memory: " + std::string(input ? "input" : "output") +
                                 " port " + std::to_string(k + 1) + " of block '" + S->path +
                                 "' needs " + std::to_string(bytes) + " bytes");
                return false;
            }
        }
    }
    return true;
}

unsigned char *input_signal(SimStruct *S, int port) {
    // at() throws for a bad port, and the result is null when the port's buffer is empty.
    return S->inputs.at(static_cast<size_t>(port)).signal.data();
}

}  // namespace simstandin

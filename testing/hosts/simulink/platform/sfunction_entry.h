// The platform's standard entry code of a block module: included once, at
// the end of the block's source, after its methods. It exports mexFunction, through which the host
// hands over the block record and asks for one method at a time, and
// mexfilerequiredapiversion.
//
// Host calls: nlhs = -1, plhs[0] is the block record, prhs[0] the method code
// (a real double scalar); the input and output dimension methods also get the
// port (prhs[1], a double scalar) and the proposed dimensions (prhs[2], a
// double row). The first call installs the block: it tells the host the
// module's name and which methods it defines, and hands it the output method
// to call directly at every step.
#ifndef SUBSTITUTE_SFUNCTION_ENTRY_H
#define SUBSTITUTE_SFUNCTION_ENTRY_H

#ifndef S_FUNCTION_NAME
#error "define S_FUNCTION_NAME before the entry code"
#endif

#define SFUNCTION_ENTRY_STR2(x) #x
#define SFUNCTION_ENTRY_STR(x) SFUNCTION_ENTRY_STR2(x)

// Built with MATLAB's tooling (MATLAB_MEX_FILE), the platform's version file
// says this, from the 32-bit compatible API a block is compiled for.
#if !defined(MATLAB_MEX_FILE)
extern "C" __attribute__((visibility("default"))) void mexfilerequiredapiversion(
    unsigned int *built_by_rel, unsigned int *target_api_ver) {
    *built_by_rel = 131627;  // 0x0002022B
    *target_api_ver = 0x07000000;
}
#endif

namespace sfunction_entry {

constexpr uint32_T bit(int m) { return 1u << m; }

constexpr uint32_T kMethods =
    bit(SS_CALL_INITIALIZE_SIZES) | bit(SS_CALL_INITIALIZE_SAMPLE_TIMES) |
    bit(SS_CALL_OUTPUTS) | bit(SS_CALL_TERMINATE)
#ifdef MDL_CHECK_PARAMETERS
    | bit(SS_CALL_CHECK_PARAMETERS)
#endif
#ifdef MDL_PROCESS_PARAMETERS
    | bit(SS_CALL_PROCESS_PARAMETERS)
#endif
#ifdef MDL_SET_WORK_WIDTHS
    | bit(SS_CALL_SET_WORK_WIDTHS)
#endif
#ifdef MDL_SET_INPUT_PORT_DIMENSION_INFO
    | bit(SS_CALL_SET_INPUT_PORT_DIMENSION_INFO)
#endif
#ifdef MDL_SET_OUTPUT_PORT_DIMENSION_INFO
    | bit(SS_CALL_SET_OUTPUT_PORT_DIMENSION_INFO)
#endif
#ifdef MDL_SET_DEFAULT_PORT_DIMENSION_INFO
    | bit(SS_CALL_SET_DEFAULT_PORT_DIMENSION_INFO)
#endif
    ;

inline bool real_double(const mxArray *a) {
    return a && mxGetClassID(a) == mxDOUBLE_CLASS && !mxIsComplex(a);
}

inline bool double_scalar(const mxArray *a, double *v) {
    if (!real_double(a) || mxGetM(a) != 1 || mxGetN(a) != 1) return false;
    *v = mxGetPr(a)[0];
    return true;
}

// A whole number a 32-bit size or index holds.
inline bool whole_int(double v) { return sizes::whole(v); }

// Port and proposed dimensions of a dimension method; false when the host
// passed something else, or a shape no 32-bit width holds.
inline bool port_request(int nrhs, const mxArray *prhs[], int_T *port, int_T *dims,
                         int_T capacity, DimsInfo_T *info) {
    double p = 0.0;
    if (nrhs < 3 || !double_scalar(prhs[1], &p) || !whole_int(p) || !real_double(prhs[2]) ||
        mxGetM(prhs[2]) != 1)
        return false;
    const size_t nd = mxGetN(prhs[2]);
    if (nd < 1 || nd > static_cast<size_t>(capacity)) return false;
    const double *pd = mxGetPr(prhs[2]);
    int64_t width = 1;
    for (size_t k = 0; k < nd; ++k) {
        if (!whole_int(pd[k])) return false;
        dims[k] = static_cast<int_T>(pd[k]);
        if (width == DYNAMICALLY_SIZED || dims[k] == DYNAMICALLY_SIZED) {
            width = DYNAMICALLY_SIZED;
        } else {
            width *= dims[k];
            if (width > INT32_MAX || width < INT32_MIN) return false;
        }
    }
    *port = static_cast<int_T>(p);
    info->width = static_cast<int_T>(width);
    info->numDims = static_cast<int_T>(nd);
    info->dims = dims;
    return true;
}

inline void dispatch(SimStruct *S, int method, [[maybe_unused]] int nrhs,
                     [[maybe_unused]] const mxArray *prhs[]) {
    [[maybe_unused]] int_T port = 0;
    [[maybe_unused]] int_T dims[8];
    [[maybe_unused]] DimsInfo_T info;
    switch (method) {
    case SS_CALL_INSTALL:
        ssDeclareMethods(S, SFUNCTION_ENTRY_STR(S_FUNCTION_NAME), kMethods);
        ssDeclareOutputsMethod(S, mdlOutputs);
        return;
    case SS_CALL_INITIALIZE_SIZES: mdlInitializeSizes(S); return;
    case SS_CALL_INITIALIZE_SAMPLE_TIMES: mdlInitializeSampleTimes(S); return;
    case SS_CALL_OUTPUTS: mdlOutputs(S, 0); return;
    case SS_CALL_TERMINATE: mdlTerminate(S); return;
#ifdef MDL_CHECK_PARAMETERS
    case SS_CALL_CHECK_PARAMETERS: mdlCheckParameters(S); return;
#endif
#ifdef MDL_PROCESS_PARAMETERS
    case SS_CALL_PROCESS_PARAMETERS: mdlProcessParameters(S); return;
#endif
#ifdef MDL_SET_WORK_WIDTHS
    case SS_CALL_SET_WORK_WIDTHS: mdlSetWorkWidths(S); return;
#endif
#ifdef MDL_SET_INPUT_PORT_DIMENSION_INFO
    case SS_CALL_SET_INPUT_PORT_DIMENSION_INFO:
        if (!port_request(nrhs, prhs, &port, dims, 8, &info)) break;
        mdlSetInputPortDimensionInfo(S, port, &info);
        return;
#endif
#ifdef MDL_SET_OUTPUT_PORT_DIMENSION_INFO
    case SS_CALL_SET_OUTPUT_PORT_DIMENSION_INFO:
        if (!port_request(nrhs, prhs, &port, dims, 8, &info)) break;
        mdlSetOutputPortDimensionInfo(S, port, &info);
        return;
#endif
#ifdef MDL_SET_DEFAULT_PORT_DIMENSION_INFO
    case SS_CALL_SET_DEFAULT_PORT_DIMENSION_INFO: mdlSetDefaultPortDimensionInfo(S); return;
#endif
    default: break;
    }
    ssMethodNotDefined(S, method);
}

}  // namespace sfunction_entry

extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray *plhs[],
                                                                   int nrhs,
                                                                   const mxArray *prhs[]) {
    double method = 0.0;
    if (nlhs == -1 && plhs && plhs[0] && nrhs >= 1 &&
        sfunction_entry::double_scalar(prhs[0], &method)) {
        sfunction_entry::dispatch(reinterpret_cast<SimStruct *>(plhs[0]),
                                  static_cast<int>(method), nrhs, prhs);
        return;
    }
    // Called from MATLAB as a function: a block runs only inside a model.
    mexWarnMsgTxt(SFUNCTION_ENTRY_STR(S_FUNCTION_NAME)
                  " is a Simulink block; place it in a model to run it");
    plhs[0] = mxCreateDoubleMatrix_700(0, 0, mxREAL);
}

#endif

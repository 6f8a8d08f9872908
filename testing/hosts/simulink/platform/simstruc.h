/* Block interface of the substitute Simulink platform.
 *
 * A block module sees its block record (SimStruct) only through these
 * operations: declarations made while the host sets the block up, the port
 * records, dialog and run-time parameters, the simulation mode and the error
 * status. The record itself belongs to the platform (libsimulink).
 *
 * A block source defines S_FUNCTION_NAME, says which optional methods it has
 * (MDL_CHECK_PARAMETERS, MDL_PROCESS_PARAMETERS, MDL_SET_WORK_WIDTHS,
 * MDL_SET_INPUT_PORT_DIMENSION_INFO, MDL_SET_OUTPUT_PORT_DIMENSION_INFO,
 * MDL_SET_DEFAULT_PORT_DIMENSION_INFO), defines its methods and ends with
 * the platform's entry code, sfunction_entry.h, which exports mexFunction. */
#ifndef SUBSTITUTE_SIMSTRUC_H
#define SUBSTITUTE_SIMSTRUC_H

#include <stdbool.h>
#include <stdint.h>

#include "mex.h"
#include "mx_containers.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SimStruct_tag SimStruct;

typedef int int_T;
typedef unsigned int uint_T;
typedef double real_T;
typedef float real32_T;
typedef int32_t int32_T;
typedef uint32_t uint32_T;
typedef uint8_t uint8_T;
typedef unsigned char boolean_T;
typedef char char_T;
typedef int DTypeId;

/* Built-in data types by the host's identifiers. */
enum {
    SS_DOUBLE = 0,
    SS_SINGLE = 1,
    SS_INT8 = 2,
    SS_UINT8 = 3,
    SS_INT16 = 4,
    SS_UINT16 = 5,
    SS_INT32 = 6,
    SS_UINT32 = 7,
    SS_BOOLEAN = 8
};
#define DYNAMICALLY_TYPED (-1)
#define INVALID_DTYPE_ID (-10)

/* A size not yet known. */
#define DYNAMICALLY_SIZED (-1)

/* Period inherited from the driving signal; an output that stays fixed in
 * minor time steps. */
#define INHERITED_SAMPLE_TIME (-1.0)
#define FIXED_IN_MINOR_STEP_OFFSET (1.0)

typedef enum { COMPLEX_INHERITED = -1, COMPLEX_NO = 0, COMPLEX_YES = 1 } CSignal_T;

/* Storage of a port's buffer. */
typedef enum {
    SS_NOT_REUSABLE_AND_GLOBAL = 0,
    SS_NOT_REUSABLE_AND_LOCAL = 1,
    SS_REUSABLE_AND_GLOBAL = 2,
    SS_REUSABLE_AND_LOCAL = 3
} ssOptimOpts;

typedef enum {
    SS_SIMMODE_NORMAL = 0,
    SS_SIMMODE_SIZES_CALL_ONLY = 1,
    SS_SIMMODE_RTWGEN = 2,
    SS_SIMMODE_EXTERNAL = 3
} SS_SimMode;

enum { SS_PRM_NOT_TUNABLE = 0, SS_PRM_TUNABLE = 1 };

/* Kinds of model information a block registers. */
enum { MDL_INFO_ID_RESERVED = 0 };

/* Host codes of the further per-port setting. */
enum { SS_PORT_SETTING_INPUT = 106, SS_PORT_SETTING_OUTPUT = 107 };

/* Dimensions handed to and from the host: width, then numDims sizes. */
typedef struct {
    int_T width;
    int_T numDims;
    const int_T *dims;
} DimsInfo_T;

/* A run-time parameter as the host keeps it. */
typedef struct {
    const char *name;
    DTypeId dataTypeId;
    int_T width;
    void *data;
} ssParamRec;

/* --- Dialog parameters and simulation mode --- */
void ssSetNumSFcnParams(SimStruct *S, int_T n);
int_T ssGetNumSFcnParams(SimStruct *S);
int_T ssGetSFcnParamsCount(SimStruct *S);
const mxArray *ssGetSFcnParam(SimStruct *S, int_T index);
void ssSetSFcnParamTunable(SimStruct *S, int_T index, int_T tunable);
SS_SimMode ssGetSimMode(SimStruct *S);
/* Checks a dialog parameter's data type (DYNAMICALLY_TYPED: any), its
 * dimensions and complexity; on failure the host sets its own diagnostic. */
bool ssCheckSFcnParamValueAttribs(SimStruct *S, int_T index, const char *name,
                                  DTypeId type, int_T numDims, const int_T *dims,
                                  int_T complex);

/* --- Work vectors --- */
bool ssSetNumDWork(SimStruct *S, int_T n);
void ssSetNumPWork(SimStruct *S, int_T n);

/* --- Input ports --- */
bool ssSetNumInputPorts(SimStruct *S, int_T n);
void ssSetInputPortDataType(SimStruct *S, int_T port, DTypeId type);
bool ssSetInputPortWidth(SimStruct *S, int_T port, int_T width);
bool ssSetInputPortMatrixDimensions(SimStruct *S, int_T port, int_T rows, int_T cols);
void ssSetInputPortComplexSignal(SimStruct *S, int_T port, CSignal_T c);
void ssSetInputPortDirectFeedThrough(SimStruct *S, int_T port, int_T flag);
void ssSetInputPortRequiredContiguous(SimStruct *S, int_T port, int_T flag);
void ssSetInputPortOptimOpts(SimStruct *S, int_T port, ssOptimOpts opts);
void ssSetInputPortOverWritable(SimStruct *S, int_T port, int_T flag);
void ssSetInputPortAcceptExprInRTW(SimStruct *S, int_T port, int_T flag);
bool ssSetInputPortDimensionInfo(SimStruct *S, int_T port, const DimsInfo_T *info);
int_T ssGetInputPortWidth(SimStruct *S, int_T port);
int_T ssGetInputPortNumDimensions(SimStruct *S, int_T port);
const int_T *ssGetInputPortDimensions(SimStruct *S, int_T port);
const void *ssGetInputPortSignal(SimStruct *S, int_T port);

/* --- Output ports --- */
bool ssSetNumOutputPorts(SimStruct *S, int_T n);
void ssSetOutputPortDataType(SimStruct *S, int_T port, DTypeId type);
bool ssSetOutputPortWidth(SimStruct *S, int_T port, int_T width);
bool ssSetOutputPortMatrixDimensions(SimStruct *S, int_T port, int_T rows, int_T cols);
void ssSetOutputPortComplexSignal(SimStruct *S, int_T port, CSignal_T c);
void ssSetOutputPortOptimOpts(SimStruct *S, int_T port, ssOptimOpts opts);
void ssSetOutputPortOutputExprInRTW(SimStruct *S, int_T port, int_T flag);
void ssSetOutputPortConstOutputExprInRTW(SimStruct *S, int_T port, int_T flag);
bool ssSetOutputPortDimensionInfo(SimStruct *S, int_T port, const DimsInfo_T *info);
int_T ssGetOutputPortWidth(SimStruct *S, int_T port);
int_T ssGetOutputPortNumDimensions(SimStruct *S, int_T port);
const int_T *ssGetOutputPortDimensions(SimStruct *S, int_T port);
void *ssGetOutputPortSignal(SimStruct *S, int_T port);

/* The further per-port setting (code SS_PORT_SETTING_INPUT or _OUTPUT). */
void ssSetPortHostSetting(SimStruct *S, int_T code, int_T port, int_T value);

/* --- Run-time parameters --- */
DTypeId ssGetDataTypeId(SimStruct *S, const char *name);
bool ssSetNumRunTimeParams(SimStruct *S, int_T n);
bool ssRegDlgParamAsRunTimeParam(SimStruct *S, int_T dlgIndex, int_T rtIndex,
                                 const char *name, DTypeId type);
void ssUpdateAllTunableParamsAsRunTimeParams(SimStruct *S);
ssParamRec *ssGetRunTimeParamInfo(SimStruct *S, int_T index);

/* --- Sample time, block flags, identity --- */
void ssSetNumSampleTimes(SimStruct *S, int_T n);
void ssSetSampleTime(SimStruct *S, int_T index, real_T period);
void ssSetOffsetTime(SimStruct *S, int_T index, real_T offset);
void ssSetSimStateCompliance(SimStruct *S, int_T value); /* a three-bit field */
void ssSupportsMultipleExecInstances(SimStruct *S, bool flag);
void ssSetModelReferenceSampleTimeDefaultInheritance(SimStruct *S);
void ssSetVersion(SimStruct *S, const char *version);
void ssSetOptions(SimStruct *S, uint32_T options);
const char *ssGetPath(SimStruct *S);
bool ssRegMdlInfo(SimStruct *S, const char *id, int_T kind, int_T, int_T, const char *owner);

/* --- Error status: a message that outlives the method --- */
void ssSetErrorStatus(SimStruct *S, const char *message);
const char *ssGetErrorStatus(SimStruct *S);

/* --- Entry code and host: the methods a module defines --- */
enum ssMethod {
    SS_CALL_INSTALL = 0,
    SS_CALL_INITIALIZE_SIZES,
    SS_CALL_CHECK_PARAMETERS,
    SS_CALL_PROCESS_PARAMETERS,
    SS_CALL_SET_WORK_WIDTHS,
    SS_CALL_SET_INPUT_PORT_DIMENSION_INFO,
    SS_CALL_SET_OUTPUT_PORT_DIMENSION_INFO,
    SS_CALL_SET_DEFAULT_PORT_DIMENSION_INFO,
    SS_CALL_INITIALIZE_SAMPLE_TIMES,
    SS_CALL_OUTPUTS,
    SS_CALL_TERMINATE,
    SS_CALL_START,
    SS_CALL_UPDATE,
    SS_CALL_DERIVATIVES,
    SS_CALL_ZERO_CROSSINGS,
    SS_CALL_COUNT
};
/* Tells the host the module's name and which methods it defines (bit k for
 * method k). */
void ssDeclareMethods(SimStruct *S, const char *name, uint32_T methods);
/* The host's diagnostic for a method the module does not define. */
void ssMethodNotDefined(SimStruct *S, int_T method);
/* The module's output method itself, which a host may call directly at
 * every step once the block runs, instead of asking through the entry. */
typedef void (*ssOutputsMethod)(SimStruct *S, int_T tid);
void ssDeclareOutputsMethod(SimStruct *S, ssOutputsMethod outputs);

#ifdef __cplusplus
}
#endif

#endif

// What the substitute Simulink platform offers its own side of a block (the
// part of Simulink that drives blocks, not part of the blocks' interface):
// making a block record, the phase of the simulation it is in, the dialog
// parameters, signal storage, the host's own diagnostics, and a read-only
// view of everything the block declared.
#ifndef SUBSTITUTE_SIM_STANDIN_H
#define SUBSTITUTE_SIM_STANDIN_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "simstruc.h"

namespace simstandin {

// Attributes a block never set stay at -1.
struct Port {
    DTypeId type = DYNAMICALLY_TYPED;
    int_T width = DYNAMICALLY_SIZED;
    std::vector<int_T> dims{DYNAMICALLY_SIZED};
    int complex = -2;
    int feedthrough = -1;
    int contiguous = -1;
    int optim = -1;
    int overwritable = -1;
    int accept_expr = -1;
    int output_expr = -1;
    int const_output_expr = -1;
    int setting = -1;  // the further per-port setting
    std::vector<unsigned char> signal;
};

struct RunTimeParam {
    std::string name;
    int dialog = -1;
    DTypeId type = INVALID_DTYPE_ID;
    std::vector<unsigned char> data;
    ssParamRec rec{};
};

// What a block told the host about itself.
struct Declarations {
    std::string name, path;
    uint32_T methods = 0;  // bit k: the block defines method k
    int params_declared = -1;
    std::vector<int> tunable;  // per dialog parameter; -1 unset
    int dwork = -1, pwork = -1;
    int num_inputs = -1, num_outputs = -1;
    std::vector<Port> inputs, outputs;
    std::vector<RunTimeParam> runtime;
    int num_runtime = -1;
    int sample_times = -1;
    std::vector<double> period, offset;
    int state_compliance = -1;
    int multiple_instances = -1;
    int default_inheritance = -1;
    std::string version;
    int64_t options = -1;
    std::vector<std::pair<std::string, std::string>> reserved;  // identifier, owner
};

// Where the host is with a block: declarations are taken while it is set up;
// dimensions change while they are propagated; outputs run afterwards.
enum Phase { kCreated, kSizes, kPropagation, kRunning };

// A record for the block at path, owning copies of the dialog parameters.
SimStruct *create(const std::string &path, SS_SimMode mode,
                  const std::vector<const mxArray *> &params);
void destroy(SimStruct *S);

const Declarations &declarations(const SimStruct *S);
Phase phase(const SimStruct *S);
void set_phase(SimStruct *S, Phase phase);
// Forgets every declaration before the block is set up again; the name,
// path, methods, mode and parameters stay.
void restart(SimStruct *S);
// Without a lookup, ssGetDataTypeId gives INVALID_DTYPE_ID.
void set_type_lookup(SimStruct *S, bool offered);
// The output method the module handed over when it was installed (null if
// it handed over none).
ssOutputsMethod outputs_method(const SimStruct *S);

// Dialog parameters: the number given, and a change to one (the record then
// holds a copy of value; the old copy comes back to the caller to keep or
// to restore with another replace).
size_t param_count(const SimStruct *S);
mxArray *replace_param(SimStruct *S, size_t index, mxArray *value);
mxArray *copy_param(const mxArray *value);  // sparse values become full

// The host's own diagnostic, as the error status; the first one stands.
void fail(SimStruct *S, const std::string &text);
void clear_error(SimStruct *S);

// Dimensions the host gives dynamically sized ports of a block without a
// default-dimension method: every unknown size becomes 1.
void default_dimensions(SimStruct *S);

// Storage for every port's signal once all sizes are known; false, with
// the host's diagnostic, when a port has no fixed size and type, or the
// memory (or the limit in bytes, 0 for none) does not hold it.
bool allocate_signals(SimStruct *S, size_t limit);
unsigned char *input_signal(SimStruct *S, int port);

size_t element_size(DTypeId type);

// The element count of a shape, DYNAMICALLY_SIZED while a size is unknown
// (or negative, which no port takes); counts beyond the 32-bit widths come
// out as kTooWide. dims_text writes a shape as the host's messages do.
constexpr int64_t kTooWide = int64_t{1} << 31;
int64_t width_of(const std::vector<int_T> &dims);
std::string dims_text(const std::vector<int_T> &dims);

}  // namespace simstandin

#endif

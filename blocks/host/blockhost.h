// Substitute Simulink host for one block, for tests: load a block module,
// set it up with dialog parameters in a chosen simulation mode, propagate
// dimensions, run output steps on given input signals, change a parameter
// between steps, and read back every declaration the block made.
//
//   blockhost::Block b("matprodblock", {scalar(2.0)});
//   b.setup();                           // sizes method; false and b.error() on failure
//   b.propose_input(0, {3, 2});          // dimension methods
//   b.apply_defaults();
//   b.start();                           // sample times, work widths, parameters
//   b.input<float>(0, {...}); b.step(); b.output<float>();
#ifndef BLOCKHOST_BLOCKHOST_H
#define BLOCKHOST_BLOCKHOST_H

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "simstruc.h"

// The block record. The block sees it only through the operations of
// simstruc.h; the host and its driver read it directly. Attributes a block
// never set stay at -1.
struct SimStruct_tag {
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
    enum Phase { kCreated, kSizes, kPropagation, kRunning };

    // Identity and host state.
    std::string name, path;
    uint32_T methods = 0;
    Phase phase = kCreated;
    SS_SimMode mode = SS_SIMMODE_NORMAL;
    bool type_lookup = true;
    std::vector<mxArray *> params;  // dialog parameters (owned by the driver)

    // Declarations.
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

    // Error status (kept on the root record; one block is its own root).
    const char *error = nullptr;
    std::string diagnostic;  // storage for the host's own messages
};

namespace blockhost {

using Record = SimStruct_tag;

class Block {
public:
    // Loads build/blocks/NAME.mexa64 (or BLOCKHOST_MODULE_DIR) and installs
    // the block; the parameters are copied.
    Block(const std::string &name, const std::vector<const mxArray *> &params,
          SS_SimMode mode = SS_SIMMODE_NORMAL);
    ~Block();
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;

    // The host offers no data type lookup (ssGetDataTypeId gives -10).
    void without_type_lookup() { rec_.type_lookup = false; }

    // Each step below returns false when the block or the host set the error
    // status; error() then gives its text.
    bool setup();  // sizes method, then the host's parameter count check
    bool propose_input(int port, const std::vector<int_T> &dims);
    bool propose_output(int port, const std::vector<int_T> &dims);
    bool apply_defaults();
    bool start();  // all sizes known; sample times, work widths, parameters
    bool step();   // one output step on the current input signals
    bool set_param(int index, const mxArray *value);  // dialog change
    bool terminate();
    // Any method by its code, as the host would ask for it: outputs only
    // once the block runs.
    bool invoke(int method) {
        if (method == SS_CALL_OUTPUTS) return step();
        rec_.error = nullptr;
        return call(method);
    }

    template <class T> void input(int port, const std::vector<T> &values) {
        Record::Port &p = rec_.inputs.at(static_cast<size_t>(port));
        if (p.signal.size() != values.size() * sizeof(T) || element_size(p.type) != sizeof(T))
            throw std::invalid_argument("signal does not fit input port " + std::to_string(port));
        std::copy(reinterpret_cast<const unsigned char *>(values.data()),
                  reinterpret_cast<const unsigned char *>(values.data() + values.size()),
                  p.signal.begin());
    }
    template <class T> std::vector<T> output(int port = 0) const {
        const Record::Port &p = rec_.outputs.at(static_cast<size_t>(port));
        if (element_size(p.type) != sizeof(T))
            throw std::invalid_argument("wrong element type for output port");
        const T *v = reinterpret_cast<const T *>(p.signal.data());
        return std::vector<T>(v, v + p.signal.size() / sizeof(T));
    }

    const Record &record() const { return rec_; }
    std::string error() const { return rec_.error ? rec_.error : ""; }
    bool defines(int method) const { return (rec_.methods >> method) & 1u; }
    static size_t element_size(DTypeId type);

private:
    bool call(int method, int port = -1, const std::vector<int_T> &dims = {});
    bool proposable(int port, const std::vector<int_T> &dims, bool input);
    bool ok() const { return rec_.error == nullptr; }

    Record rec_;
    bool refused_ = false;  // a dimension method failed since the last set-up
    void *handle_ = nullptr;
    void (*entry_)(int, mxArray *[], int, const mxArray *[]) = nullptr;
};

// Path of a built block module by name.
std::string block_path(const std::string &name);

// Largest signal, in bytes, that start() gives one port (0, the default: no
// limit). A larger one, or one the memory cannot hold, makes start() fail
// with the host's message, as a host out of memory would.
void set_signal_limit(size_t bytes);

}  // namespace blockhost

#endif

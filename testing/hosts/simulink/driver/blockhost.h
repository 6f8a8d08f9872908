// Driver of the substitute Simulink host for one block, for tests: it plays
// Simulink's part over the platform stand-in (libsimulink). Load a block
// module, set it up with dialog parameters in a chosen simulation mode, propagate
// dimensions, run output steps on given input signals, change a parameter
// between steps, and read back every declaration the block made.
//
//   blockhost::Block b("matprodblock", {scalar(2.0)});
//   b.setup();                           // sizes method; false and b.error() on failure
//   b.propose_input(0, {3, 2});          // dimension methods
//   b.apply_defaults();
//   b.start();                           // sample times, work widths, parameters
//   b.input<float>(0, {...}); b.step(); b.output<float>();
//
// Stepping that allocates nothing after start(), to count or time a block's
// own step: write the inputs in place and call the block's output method
// directly.
//   float *u = b.input_signal<float>(0);   // the port's buffer
//   ... fill u ...; b.step_direct(); const float *y = b.output_signal<float>();
#ifndef BLOCKHOST_BLOCKHOST_H
#define BLOCKHOST_BLOCKHOST_H

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sim_standin.h"

namespace blockhost {

using Record = simstandin::Declarations;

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
    void without_type_lookup() { simstandin::set_type_lookup(rec_, false); }

    // Each step below returns false when the block or the host set the error
    // status; error() then gives its text.
    bool setup();  // sizes method, then the host's parameter count check
    bool propose_input(int port, const std::vector<int_T> &dims);
    bool propose_output(int port, const std::vector<int_T> &dims);
    bool apply_defaults();
    bool start();  // all sizes known; sample times, work widths, parameters
    // One output step on the current input signals, asked for through the
    // module's entry as every method is; allocates nothing once running.
    bool step();
    // The same step with the block's output method called directly, as the
    // module handed it over (through the entry if it handed over none):
    // nothing is allocated, and only the phase is checked.
    bool step_direct();
    bool set_param(int index, const mxArray *value);  // dialog change
    bool terminate();
    // Any method by its code, as the host would ask for it: outputs only
    // once the block runs.
    bool invoke(int method) {
        if (method == SS_CALL_OUTPUTS) return step();
        simstandin::clear_error(rec_);
        return call(method);
    }

    template <class T> void input(int port, const std::vector<T> &values) {
        const simstandin::Port &p = record().inputs.at(static_cast<size_t>(port));
        if (p.signal.size() != values.size() * sizeof(T) || element_size(p.type) != sizeof(T))
            throw std::invalid_argument("signal does not fit input port " + std::to_string(port));
        std::copy(reinterpret_cast<const unsigned char *>(values.data()),
                  reinterpret_cast<const unsigned char *>(values.data() + values.size()),
                  simstandin::input_signal(rec_, port));
    }
    template <class T> std::vector<T> output(int port = 0) const {
        const simstandin::Port &p = record().outputs.at(static_cast<size_t>(port));
        if (element_size(p.type) != sizeof(T))
            throw std::invalid_argument("wrong element type for output port");
        const T *v = reinterpret_cast<const T *>(p.signal.data());
        return std::vector<T>(v, v + p.signal.size() / sizeof(T));
    }

    // A port's signal buffer in place, allocated by start(): it stays put
    // until the block is set up again.
    template <class T> T *input_signal(int port) {
        const simstandin::Port &p = record().inputs.at(static_cast<size_t>(port));
        if (element_size(p.type) != sizeof(T) || p.signal.empty())
            throw std::invalid_argument("no signal of this element type on input port " +
                                        std::to_string(port));
        return reinterpret_cast<T *>(simstandin::input_signal(rec_, port));
    }
    template <class T> const T *output_signal(int port = 0) const {
        const simstandin::Port &p = record().outputs.at(static_cast<size_t>(port));
        if (element_size(p.type) != sizeof(T) || p.signal.empty())
            throw std::invalid_argument("no signal of this element type on output port " +
                                        std::to_string(port));
        return reinterpret_cast<const T *>(p.signal.data());
    }

    const Record &record() const { return simstandin::declarations(rec_); }
    std::string error() const {
        const char *e = ssGetErrorStatus(rec_);
        return e ? e : "";
    }
    bool defines(int method) const { return (record().methods >> method) & 1u; }
    static size_t element_size(DTypeId type) { return simstandin::element_size(type); }
    // The module's entry, called with this block's record and the given
    // arguments, as a host that passes anything it likes would.
    void call_entry(const std::vector<const mxArray *> &args);

private:
    bool call(int method, int port = -1, const std::vector<int_T> &dims = {});
    bool proposable(int port, const std::vector<int_T> &dims, bool input);
    bool ok() const { return ssGetErrorStatus(rec_) == nullptr; }

    SimStruct *rec_ = nullptr;
    bool refused_ = false;  // a dimension method failed since the last set-up
    void *handle_ = nullptr;
    void (*entry_)(int, mxArray *[], int, const mxArray *[]) = nullptr;
    ssOutputsMethod outputs_ = nullptr;  // the block's output method, if handed over
    mxArray *outputs_code_ = nullptr;    // the entry's argument asking for outputs
};

// Path of a built block module by name.
std::string block_path(const std::string &name);

// Largest signal, in bytes, that start() gives one port (0, the default: no
// limit). A larger one, or one the memory cannot hold, makes start() fail
// with the host's message, as a host out of memory would.
void set_signal_limit(size_t bytes);

}  // namespace blockhost

#endif

// The driver of the substitute Simulink host: loads a block module and asks
// it for its methods in the order Simulink does, through the record the
// platform stand-in keeps.
#include "blockhost.h"

#include <dlfcn.h>

#include <cstdlib>

#ifndef BLOCKHOST_DEFAULT_MODULE_DIR
// The default directory is relative to the working directory. A build may define
// BLOCKHOST_DEFAULT_MODULE_DIR to replace it, and block_path lets the environment variable
// override both at run time.
#define BLOCKHOST_DEFAULT_MODULE_DIR "build/blocks"
#endif

namespace blockhost {

namespace {

// The per-port byte limit that start() passes to allocate_signals, where 0 means no limit. It is
// shared by every Block in the process, so a value set by one test stays in force until it is set
// again.
size_t signal_limit = 0;

using simstandin::dims_text;
using simstandin::kTooWide;
using simstandin::width_of;

}  // namespace

void set_signal_limit(size_t bytes) { signal_limit = bytes; }

std::string block_path(const std::string &name) {
    const char *dir = std::getenv("BLOCKHOST_MODULE_DIR");
    // An unset variable and an empty one both fall back to the default. For example, the name
    // "matprodblock" with no variable gives "build/blocks/matprodblock.mexa64".
    std::string base = dir && *dir ? dir : BLOCKHOST_DEFAULT_MODULE_DIR;
    return base + "/" + name + ".mexa64";
}

Block::Block(const std::string &name, const std::vector<const mxArray *> &params,
             SS_SimMode mode) {
    const std::string path = block_path(name);
    // RTLD_NOW resolves every symbol at load time, so a module that lacks a platform function
    // fails here with dlerror's text rather than partway through a call. RTLD_LOCAL keeps one
    // module's symbols from resolving another's.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error("cannot load block " + path + ": " + dlerror());
    entry_ = reinterpret_cast<decltype(entry_)>(dlsym(handle_, "mexFunction"));
    // The handle is closed before throwing because the destructor does not run for a constructor
    // that throws.
    if (!entry_) {
        dlclose(handle_);
        throw std::runtime_error("block " + path + " has no mexFunction");
    }
    // The record must exist before installation, since the install call declares into it. create
    // copies the parameters, so the caller's arrays need not outlive the Block.
    rec_ = simstandin::create("model/" + name, mode, params);
    // Installation comes first because whatever it hands over through ssDeclareOutputsMethod is
    // read on the next line. A failure here does not throw; its text stays in the error status for
    // error().
    call(SS_CALL_INSTALL);
    outputs_ = simstandin::outputs_method(rec_);
    // This array is made once and reused by every step(), so stepping creates no array.
    outputs_code_ = mxCreateDoubleScalar(SS_CALL_OUTPUTS);
}

Block::~Block() {
    if (outputs_code_) mxDestroyArray(outputs_code_);
    simstandin::destroy(rec_);
    // The module is unloaded last, after the record that was filled through its calls is gone.
    if (handle_) dlclose(handle_);
}

void Block::call_entry(const std::vector<const mxArray *> &args) {
    // The entry keeps the MEX signature, so the record travels as the single left-hand array, with
    // -1 in place of the count.
    mxArray *record = reinterpret_cast<mxArray *>(rec_);
    entry_(-1, &record, static_cast<int>(args.size()),
           const_cast<const mxArray **>(args.data()));
}

// A proposal whose count no 32-bit width holds is refused before the block
// sees it.
bool Block::proposable(int port, const std::vector<int_T> &dims, bool input) {
    // width_of caps the product at kTooWide, so reaching the cap means the count does not fit. A
    // dimension left open makes the width DYNAMICALLY_SIZED, which passes this check.
    if (width_of(dims) < kTooWide) return true;
    const std::vector<simstandin::Port> &ports = input ? record().inputs : record().outputs;
    // The port's current dims are added to the message only when the index names an existing port.
    const std::string now = port >= 0 && static_cast<size_t>(port) < ports.size()
                                ? "; they are " + dims_text(ports[static_cast<size_t>(port)].dims)
                                : "";
    simstandin::fail(rec_, std::string("Cannot set the dimensions of ") +
                               (input ? "input" : "output") + " port " +
                               std::to_string(port + 1) + " of block '" + record().path +
                               "' to " + dims_text(dims) + now);
    return false;
}

bool Block::call(int method, int port, const std::vector<int_T> &dims) {
    // Each argument is a fresh double array: the method code, then for dimension methods the port
    // and a 1-by-N row of dims. For example, port 0 with {3, 2} gives 0 and [3 2].
    std::vector<mxArray *> args{mxCreateDoubleScalar(method)};
    if (port >= 0) {
        args.push_back(mxCreateDoubleScalar(port));
        mxArray *d = mxCreateDoubleMatrix_730(1, dims.size(), mxREAL);
        for (size_t k = 0; k < dims.size(); ++k) mxGetPr(d)[k] = dims[k];
        args.push_back(d);
    }
    call_entry(std::vector<const mxArray *>(args.begin(), args.end()));
    // The arguments are destroyed right after the call, so a block must not keep pointers to them.
    for (mxArray *a : args) mxDestroyArray(a);
    // A dimension method that failed may have kept part of what it was given.
    if (!ok() && simstandin::phase(rec_) == simstandin::kPropagation &&
        (method == SS_CALL_SET_INPUT_PORT_DIMENSION_INFO ||
         method == SS_CALL_SET_OUTPUT_PORT_DIMENSION_INFO ||
         method == SS_CALL_SET_DEFAULT_PORT_DIMENSION_INFO))
        refused_ = true;
    // refused_ stays set until the next setup(), and start() refuses to run while it is set.
    return ok();
}

bool Block::setup() {
    // Each set-up asks for the whole interface anew.
    simstandin::restart(rec_);
    // Clearing refused_ here means a new set-up forgives a dimension method that failed earlier.
    refused_ = false;
    // The sizes phase is the only one in which declaring() accepts port counts and work vectors.
    simstandin::set_phase(rec_, simstandin::kSizes);
    if (!call(SS_CALL_INITIALIZE_SIZES)) return false;
    const int declared = record().params_declared;
    const size_t given = simstandin::param_count(rec_);
    // A negative declared count skips this check; otherwise the count must equal the number of
    // parameters given.
    if (declared >= 0 && static_cast<size_t>(declared) != given) {
        simstandin::fail(rec_, "Block '" + record().path + "' expects " +
                                   std::to_string(declared) + " parameters but " +
                                   std::to_string(given) + " were given");
        return false;
    }
    // From here on set_dims merges proposals with what is known instead of replacing it.
    simstandin::set_phase(rec_, simstandin::kPropagation);
    return true;
}

bool Block::propose_input(int port, const std::vector<int_T> &dims) {
    simstandin::clear_error(rec_);
    if (!proposable(port, dims, true)) return false;
    // A block that defines its own dimension method decides for itself. Otherwise the host stores
    // the proposal, merging it with the declared shape and failing on a conflict.
    if (defines(SS_CALL_SET_INPUT_PORT_DIMENSION_INFO))
        return call(SS_CALL_SET_INPUT_PORT_DIMENSION_INFO, port, dims);
    // info.dims points into the caller's vector and is only valid during this call. The cast of
    // the width is in range because proposable has already passed it.
    const DimsInfo_T info{static_cast<int_T>(width_of(dims)), static_cast<int_T>(dims.size()),
                          dims.data()};
    ssSetInputPortDimensionInfo(rec_, port, &info);
    return ok();
}

bool Block::propose_output(int port, const std::vector<int_T> &dims) {
    simstandin::clear_error(rec_);
    if (!proposable(port, dims, false)) return false;
    if (defines(SS_CALL_SET_OUTPUT_PORT_DIMENSION_INFO))
        return call(SS_CALL_SET_OUTPUT_PORT_DIMENSION_INFO, port, dims);
    const DimsInfo_T info{static_cast<int_T>(width_of(dims)), static_cast<int_T>(dims.size()),
                          dims.data()};
    ssSetOutputPortDimensionInfo(rec_, port, &info);
    return ok();
}

bool Block::apply_defaults() {
    simstandin::clear_error(rec_);
    if (defines(SS_CALL_SET_DEFAULT_PORT_DIMENSION_INFO))
        return call(SS_CALL_SET_DEFAULT_PORT_DIMENSION_INFO);
    // Without the block's own default method, every port still of open width gets ones in each
    // dimension, so an open [-1x-1] becomes [1x1].
    simstandin::default_dimensions(rec_);
    return true;
}

bool Block::start() {
    simstandin::clear_error(rec_);
    // start() is only allowed after a set-up that ended in the propagation phase.
    if (simstandin::phase(rec_) != simstandin::kPropagation) {
        simstandin::fail(rec_, "Block '" + record().path + "' is not set up");
        return false;
    }
    if (refused_) {
        simstandin::fail(rec_, "Block '" + record().path +
                                   "' refused the dimensions proposed to it; set it up again");
        return false;
    }
    // Buffers are sized only now, once propagation has fixed the widths. A port that is still open
    // or untyped fails here.
    if (!simstandin::allocate_signals(rec_, signal_limit)) return false;
    if (!call(SS_CALL_INITIALIZE_SAMPLE_TIMES)) return false;
    // Work widths and parameter processing are optional, and they are called only when the block
    // declared them.
    if (defines(SS_CALL_SET_WORK_WIDTHS) && !call(SS_CALL_SET_WORK_WIDTHS)) return false;
    if (defines(SS_CALL_PROCESS_PARAMETERS) && !call(SS_CALL_PROCESS_PARAMETERS)) return false;
    simstandin::set_phase(rec_, simstandin::kRunning);
    return true;
}

bool Block::step() {
    simstandin::clear_error(rec_);
    if (simstandin::phase(rec_) != simstandin::kRunning) {
        simstandin::fail(rec_, "Block '" + record().path + "' is not running");
        return false;
    }
    // The method code was made once: a step allocates nothing of its own.
    mxArray *record = reinterpret_cast<mxArray *>(rec_);
    // Reusing outputs_code_ means nothing is created per step.
    const mxArray *args[] = {outputs_code_};
    entry_(-1, &record, 1, args);
    return ok();
}

bool Block::step_direct() {
    // This falls back to step() when no output method was handed over or the block is not running;
    // in the second case step() reports the phase error.
    if (!outputs_ || simstandin::phase(rec_) != simstandin::kRunning) return step();
    simstandin::clear_error(rec_);
    outputs_(rec_, 0);
    return ok();
}

bool Block::set_param(int index, const mxArray *value) {
    simstandin::clear_error(rec_);
    // index counts from zero, but the message counts from one.
    if (index < 0 || static_cast<size_t>(index) >= simstandin::param_count(rec_)) {
        simstandin::fail(rec_, "Block '" + record().path + "' has no parameter " +
                                   std::to_string(index + 1));
        return false;
    }
    const size_t k = static_cast<size_t>(index);
    const bool running = simstandin::phase(rec_) == simstandin::kRunning;
    const std::vector<int> &tunable = record().tunable;
    // While running, only parameters the block marked tunable with exactly 1 may change.
    // ssSetNumSFcnParams fills the marks with -1, and indices past the marks are refused.
    if (running && (k >= tunable.size() || tunable[k] != 1)) {
        simstandin::fail(rec_, "Parameter " + std::to_string(index + 1) + " of block '" +
                                   record().path +
                                   "' cannot be changed while the simulation runs");
        return false;
    }
    // The new copy goes in before the check so that mdlCheckParameters reads it through
    // ssGetSFcnParam. On a rejection the old copy is put back and the rejected one destroyed.
    mxArray *old = simstandin::replace_param(rec_, k, simstandin::copy_param(value));
    if (defines(SS_CALL_CHECK_PARAMETERS) && !call(SS_CALL_CHECK_PARAMETERS)) {
        mxDestroyArray(simstandin::replace_param(rec_, k, old));
        return false;
    }
    mxDestroyArray(old);
    // Before start() there is nothing more to do, because start() calls the process-parameters
    // method itself.
    if (!running) return true;
    if (defines(SS_CALL_PROCESS_PARAMETERS)) return call(SS_CALL_PROCESS_PARAMETERS);
    // Without a process method, the host refreshes every registered run-time parameter from its
    // dialog value.
    ssUpdateAllTunableParamsAsRunTimeParams(rec_);
    return true;
}

bool Block::terminate() {
    simstandin::clear_error(rec_);
    return call(SS_CALL_TERMINATE);
}

}  // namespace blockhost

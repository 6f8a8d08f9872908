// The calling side of the array runtime (libmx, libmex): what a program that
// loads and calls function modules needs beyond the modules' own interface.
//
// Each call keeps its own record of the arrays and scratch blocks it creates,
// so ending a call costs what that call made and takes no lock. Arrays made
// outside a call belong to whoever made them and are recorded nowhere. A call
// made while another runs on the same thread (a module calling back into the
// runtime's caller) has a record of its own; at its end the outer call's
// record is in force again and takes the outputs handed out.
#ifndef FKRUNTIME_H
#define FKRUNTIME_H

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "mex.h"

namespace fkruntime {

// Raised by mexErrMsgIdAndTxt; caught where the runtime entered the module.
class MexError : public std::runtime_error {
public:
    MexError(std::string id, const std::string &message);
    ~MexError() override;
    const std::string &id() const { return id_; }
private:
    std::string id_;
};

// A caller-owned array over element blocks the caller keeps alive until the
// array is destroyed (column-major; im null for a real array): inputs passed
// without a copy.
mxArray *create_borrowed(mxClassID cls, const std::vector<size_t> &dims, void *re, void *im);

// The most output slots a call is given. A module hands out at most
// max(nlhs, 1) outputs and refuses a count beyond what it can produce, so a
// larger request is passed on as this many and the refusal's count restored.
constexpr size_t max_slots = 64;

struct Outcome {
    enum Status { ok, refused, out_of_memory, unassigned, exception };
    Status status = exception;
    std::string id;                   // the module's identifier when refused
    std::string message;              // its message, or what went wrong
    std::vector<mxArray *> out;       // handed-out outputs, owned by the caller
    size_t arrays_released = 0;       // created in the call, not handed out
    size_t blocks_released = 0;       // scratch the module left behind
};

// A loaded function module; calls on it may run from any number of threads.
class Module {
public:
    explicit Module(const std::string &path);  // throws std::runtime_error
    ~Module();
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;
    // Runs the module once: nlhs outputs asked for, inputs as given.
    Outcome call(size_t nlhs, size_t nrhs, const mxArray *const *inputs) const;
    // Values mexfilerequiredapiversion writes.
    void api_version(uint32_t *built, uint32_t *target) const;
    const std::string &path() const { return path_; }
    const std::string &name() const { return name_; }
private:
    std::string path_, name_;
    void *handle_ = nullptr;
    void (*entry_)(int, mxArray *[], int, const mxArray *[]) = nullptr;
};

namespace detail {
// What one call created, kept by the runtime while the call runs on this thread.
struct CallRecord;
CallRecord *begin_call();
void end_call(CallRecord *record, mxArray *const *keep, size_t nkeep, Outcome *outcome);
}  // namespace detail

}  // namespace fkruntime

#endif

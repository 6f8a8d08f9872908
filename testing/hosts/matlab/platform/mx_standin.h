// What the substitute MATLAB platform offers its own side of a call (the
// part of MATLAB that calls modules, not part of the modules' interface):
// the error a module raises, the scope that owns what a call creates, and
// the accounting of what is still alive.
#ifndef SUBSTITUTE_MX_STANDIN_H
#define SUBSTITUTE_MX_STANDIN_H

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "mex.h"

namespace mxstandin {

// Raised by mexErrMsgIdAndTxt; caught where the host called mexFunction.
class MexError : public std::runtime_error {
public:
    MexError(std::string id, const std::string &message);
    ~MexError() override;
    const std::string &id() const { return id_; }
private:
    std::string id_;
};

struct CallScope {
    size_t arrays_released = 0;  // created in the call, not handed out
    size_t blocks_released = 0;  // scratch the module did not free
};

// Arrays and blocks created on this thread between begin and end belong to
// the call; end_call destroys them except those in keep, which pass to the
// caller.
void begin_call(CallScope *scope);
void end_call(CallScope *scope, mxArray *const *keep, size_t nkeep);

// A function handle, as MATLAB passes one (no element data to read).
mxArray *create_function_handle();

// A caller-owned array over element blocks the caller keeps alive until the
// array is destroyed (column-major; im null for a real array): inputs passed
// without a copy.
mxArray *create_borrowed(mxClassID cls, const std::vector<size_t> &dims, void *re, void *im);

// What is alive: arrays (caller-owned included) and scratch blocks.
size_t live_arrays();
size_t live_blocks();

// Largest block, in bytes, that one array or scratch allocation may take (0:
// no limit); a larger one fails as memory running out does.
void set_allocation_limit(size_t bytes);

}  // namespace mxstandin

#endif

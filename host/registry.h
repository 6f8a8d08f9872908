// Internals shared by the substitute host's libraries (libmx, libmex,
// libmexhost): the array record and the registry that owns every array and
// scratch block, so that a call can be cleaned up and leaks reported.
#ifndef MEXHOST_REGISTRY_H
#define MEXHOST_REGISTRY_H

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "mxapi.h"

struct mxArray_tag {
    mxClassID cls = mxDOUBLE_CLASS;
    bool complex = false;
    bool sparse = false;
    std::vector<size_t> dims;          // at least two
    size_t elsize = 8;
    void *re = nullptr;                // element block (zero-filled)
    void *im = nullptr;                // imaginary parts, complex only
    size_t *ir = nullptr;              // sparse row indices
    size_t *jc = nullptr;              // sparse column starts
    std::vector<mxArray *> children;   // cell elements or struct field values
    std::vector<std::string> fields;   // struct field names
    const void *scope = nullptr;       // call that created it; null = caller-owned
    bool borrowed = false;             // re and im belong to the caller: never freed here
};

namespace mexhost {

// Raised by mexErrMsgIdAndTxt; caught by the host's call.
class MexError : public std::runtime_error {
public:
    MexError(std::string id, const std::string &message);
    ~MexError() override;
    const std::string &id() const { return id_; }
private:
    std::string id_;
};

namespace detail {

struct CallScope {
    size_t arrays_released = 0;  // created in the call, not handed out
    size_t blocks_released = 0;  // scratch the module did not free
};

// Arrays and blocks created on this thread between begin and end belong to
// the call; end_call destroys them except those in keep, which pass to the
// caller.
void begin_call(CallScope *scope);
void end_call(CallScope *scope, mxArray *const *keep, size_t nkeep);

mxArray *new_array(mxClassID cls, const std::vector<size_t> &dims, bool complex);
// A caller-owned array over element blocks the caller keeps alive until the
// array is destroyed (im null for a real array).
mxArray *new_array_over(mxClassID cls, const std::vector<size_t> &dims, void *re, void *im);
void adopt(mxArray *child);   // a caller-owned array becomes part of a container
size_t live_arrays();
size_t live_blocks();
void set_allocation_limit(size_t bytes);
const char *class_name(mxClassID cls, bool sparse);

}  // namespace detail
}  // namespace mexhost

#endif

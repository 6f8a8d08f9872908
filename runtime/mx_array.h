// The array record of the runtime's libmx, shared by its own source and by a
// platform that builds the runtime into a libmx of its own with more calls
// (the substitute MATLAB platform's test double). Not installed: modules see
// an mxArray only through matrix.h.
#ifndef FKRUNTIME_MX_ARRAY_H
#define FKRUNTIME_MX_ARRAY_H

#include <cstddef>
#include <memory>
#include <vector>

#include "fkruntime.h"

namespace fkruntime {
namespace detail {
struct CallRecord;
}
}  // namespace fkruntime

struct mxArray_tag {
    // What a platform keeps beside the elements of arrays only it makes
    // (the test double's cells, structs and sparse storage); released with
    // the array.
    struct Extra {
        virtual ~Extra() = default;
    };

    mxClassID cls = mxDOUBLE_CLASS;
    bool complex = false;
    bool sparse = false;
    std::vector<size_t> dims;          // at least two
    size_t elsize = 8;
    void *re = nullptr;                // element block (zero-filled)
    void *im = nullptr;                // imaginary parts, complex only
    std::unique_ptr<Extra> extra;
    fkruntime::detail::CallRecord *record = nullptr;  // call that owns it; null: its caller
    size_t slot = 0;                   // its place in that call's list
    bool borrowed = false;             // re and im belong to the caller: never freed here
};

namespace fkruntime {
namespace detail {

// A zero-filled block of count elements of size bytes, never null; refused
// as memory running out (std::bad_alloc) when it cannot be had.
void *zeroed(size_t count, size_t size);
// A new array of that class and shape, zero-filled, listed in the running
// call's record.
mxArray *new_array(mxClassID cls, const std::vector<size_t> &dims, bool complex);
// Destroys an array (out of its call's list first).
void destroy(mxArray *a);
// Takes an array out of its call's list: whoever holds it now destroys it.
void detach(mxArray *a);

}  // namespace detail
}  // namespace fkruntime

#endif

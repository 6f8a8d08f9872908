// Internals of the substitute platform's libraries (libmx, libmex): the
// array record and the registry that owns every array and scratch block, so
// that a call can be cleaned up and leaks reported.
#ifndef SUBSTITUTE_REGISTRY_H
#define SUBSTITUTE_REGISTRY_H

#include <cstddef>
#include <string>
#include <vector>

#include "mx_standin.h"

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

namespace mxstandin {
namespace detail {

mxArray *new_array(mxClassID cls, const std::vector<size_t> &dims, bool complex);
const char *class_name(mxClassID cls, bool sparse);

}  // namespace detail
}  // namespace mxstandin

#endif

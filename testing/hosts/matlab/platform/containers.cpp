// The calls of mx_containers.h, built into the substitute platform's libmx
// over the runtime's array record: what a cell, struct or sparse array has
// beyond elements is kept as the record's extra part.
#include <new>
#include <string>
#include <vector>

#include "mx_array.h"
#include "mx_containers.h"
#include "mx_standin.h"

namespace {

struct Container : mxArray_tag::Extra {
    std::vector<std::string> fields;  // struct field names
    std::vector<size_t> ir, jc;       // sparse row indices and column starts
};

Container *container(mxArray *a) {
    auto *c = new Container;
    a->extra.reset(c);
    return c;
}

const Container *container_of(const mxArray *a) {
    return dynamic_cast<const Container *>(a->extra.get());
}

}  // namespace

namespace mxstandin {

mxArray *create_function_handle() {
    return fkruntime::detail::new_array(mxFUNCTION_CLASS, {1, 1}, false);
}

}  // namespace mxstandin

extern "C" {

mxArray *mxCreateDoubleMatrix_700(int m, int n, mxComplexity flag) {
    return fkruntime::detail::new_array(
        mxDOUBLE_CLASS, {static_cast<size_t>(m < 0 ? 0 : m), static_cast<size_t>(n < 0 ? 0 : n)},
        flag == mxCOMPLEX);
}

mxArray *mxCreateCellMatrix_730(size_t m, size_t n) {
    return fkruntime::detail::new_array(mxCELL_CLASS, {m, n}, false);
}

mxArray *mxCreateStructMatrix_730(size_t m, size_t n, int nfields, const char **fieldnames) {
    mxArray *a = fkruntime::detail::new_array(mxSTRUCT_CLASS, {m, n}, false);
    try {
        Container *c = container(a);
        for (int k = 0; k < nfields; ++k) c->fields.emplace_back(fieldnames[k]);
    } catch (...) {
        mxDestroyArray(a);
        throw;
    }
    return a;
}

mxArray *mxCreateSparse_730(size_t m, size_t n, size_t nzmax, mxComplexity flag) {
    // A sparse array holds nzmax values, not m*n.
    const size_t values = nzmax ? nzmax : 1;
    mxArray *a = fkruntime::detail::new_array(mxDOUBLE_CLASS, {values, 1}, flag == mxCOMPLEX);
    try {
        a->dims = {m, n};
        a->sparse = true;
        Container *c = container(a);
        if (values > c->ir.max_size() || n >= c->jc.max_size()) throw std::bad_alloc();
        c->ir.assign(values, 0);
        c->jc.assign(n + 1, 0);
    } catch (...) {
        mxDestroyArray(a);
        throw;
    }
    return a;
}

mwIndex *mxGetIr_730(const mxArray *a) {
    const Container *c = container_of(a);
    return c && !c->ir.empty() ? const_cast<size_t *>(c->ir.data()) : nullptr;
}

mwIndex *mxGetJc_730(const mxArray *a) {
    const Container *c = container_of(a);
    return c && !c->jc.empty() ? const_cast<size_t *>(c->jc.data()) : nullptr;
}

}  // extern "C"

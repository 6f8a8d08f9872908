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
    std::vector<mxArray *> children;  // struct fields (element-major) or cell elements
    ~Container() override {
        for (mxArray *c : children)
            if (c) fkruntime::detail::destroy(c);
    }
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
    mxArray *a = fkruntime::detail::new_array(mxCELL_CLASS, {m, n}, false);
    try {
        container(a)->children.assign(m * n, nullptr);
    } catch (...) {
        mxDestroyArray(a);
        throw;
    }
    return a;
}

mxArray *mxCreateStructMatrix_730(size_t m, size_t n, int nfields, const char **fieldnames) {
    mxArray *a = fkruntime::detail::new_array(mxSTRUCT_CLASS, {m, n}, false);
    try {
        Container *c = container(a);
        for (int k = 0; k < nfields; ++k) c->fields.emplace_back(fieldnames[k]);
        c->children.assign(m * n * static_cast<size_t>(nfields < 0 ? 0 : nfields), nullptr);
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

namespace {

Container *holder(const mxArray *a) {
    return a ? dynamic_cast<Container *>(a->extra.get()) : nullptr;
}

long field_number(const mxArray *a, const char *name) {
    const Container *c = holder(a);
    if (!c || a->cls != mxSTRUCT_CLASS || !name) return -1;
    for (size_t k = 0; k < c->fields.size(); ++k)
        if (c->fields[k] == name) return static_cast<long>(k);
    return -1;
}

// A value set into a struct or cell leaves its call's list: the container
// destroys it; a value it replaces is destroyed now.
void put(mxArray *&slot, mxArray *value) {
    if (slot && slot != value) fkruntime::detail::destroy(slot);
    fkruntime::detail::detach(value);
    slot = value;
}

}  // namespace

extern "C" {

mxArray *mxGetField(const mxArray *a, size_t index, const char *name) {
    const long f = field_number(a, name);
    if (f < 0 || index >= mxGetNumberOfElements(a)) return nullptr;
    return holder(a)->children[index * holder(a)->fields.size() + static_cast<size_t>(f)];
}

void mxSetField(mxArray *a, size_t index, const char *name, mxArray *value) {
    const long f = field_number(a, name);
    if (f < 0 || index >= mxGetNumberOfElements(a)) return;
    put(holder(a)->children[index * holder(a)->fields.size() + static_cast<size_t>(f)], value);
}

mxArray *mxGetCell(const mxArray *a, size_t index) {
    const Container *c = holder(a);
    if (!c || a->cls != mxCELL_CLASS || index >= c->children.size()) return nullptr;
    return c->children[index];
}

void mxSetCell(mxArray *a, size_t index, mxArray *value) {
    Container *c = holder(a);
    if (!c || a->cls != mxCELL_CLASS || index >= c->children.size()) return;
    put(c->children[index], value);
}

}  // extern "C"

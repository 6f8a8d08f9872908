/*
 * Builds test input arrays of each class from plain values, loads modules by name, and runs one
 * call through the runtime, turning its outcome into a CallResult. The builders go through the
 * libmx creation calls, so outside a module call no call record lists what they make. Module::call
 * maps each failure status to an identifier, and the counts and allocation limit at the end come
 * from mxstandin.
 */
#include "mexhost.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <cstdlib>
#include <stdexcept>

#include "mx_standin.h"

#ifndef MEXHOST_DEFAULT_MODULE_DIR
#define MEXHOST_DEFAULT_MODULE_DIR "build/modules"
#endif

namespace mexhost {

namespace {

// The array comes back zero-filled, which fill below relies on for elements it does not reach.
Array make(mxClassID cls, const std::vector<size_t> &dims, bool complex = false) {
    return Array(mxCreateNumericArray_730(dims.size(), dims.data(), cls,
                                          complex ? mxCOMPLEX : mxREAL));
}

template <class T, class Values>
void fill(Array &a, const Values &values) {
    // Copies only as many values as both sides have: doubles(2, 2, {1, 2, 3}) leaves the fourth
    // element 0, and values beyond numel are dropped.
    size_t n = std::min<size_t>(values.size(), a.numel());
    auto it = values.begin();
    T *p = a.data<T>();
    // Each value is converted with static_cast, so for logicals any nonzero int becomes true.
    for (size_t k = 0; k < n; ++k) *p++ = static_cast<T>(*it++);
}

}  // namespace

std::vector<double> Array::doubles() const {
    const double *p = pr();
    return std::vector<double>(p, p + numel());
}

Array doubles(size_t m, size_t n, std::initializer_list<double> values) {
    Array a = make(mxDOUBLE_CLASS, {m, n});
    fill<double>(a, values);
    return a;
}

Array doubles(size_t m, size_t n, const std::vector<double> &values) {
    Array a = make(mxDOUBLE_CLASS, {m, n});
    fill<double>(a, values);
    return a;
}

Array doubles(const std::vector<size_t> &dims, const std::vector<double> &values) {
    Array a = make(mxDOUBLE_CLASS, dims);
    fill<double>(a, values);
    return a;
}

Array scalar(double v) { return doubles(1, 1, {v}); }

Array complex_doubles(size_t m, size_t n, const std::vector<double> &re,
                      const std::vector<double> &im) {
    Array a = make(mxDOUBLE_CLASS, {m, n}, true);
    fill<double>(a, re);
    double *pi = mxGetPi(a.get());
    // The imaginary parts follow the same rule as the real ones: extra values are dropped and
    // missing ones stay 0.
    for (size_t k = 0; k < std::min(im.size(), a.numel()); ++k) pi[k] = im[k];
    return a;
}

Array numeric(mxClassID cls, const std::vector<size_t> &dims) { return make(cls, dims); }

Array singles(size_t m, size_t n, const std::vector<float> &values) {
    Array a = make(mxSINGLE_CLASS, {m, n});
    fill<float>(a, values);
    return a;
}

Array logicals(size_t m, size_t n, std::initializer_list<int> values) {
    Array a = make(mxLOGICAL_CLASS, {m, n});
    fill<bool>(a, values);
    return a;
}

// mxCreateString widens each byte to an mxChar; an empty string gives a 0x0 char array.
Array chars(const std::string &text) {
    return Array(mxCreateString(text.c_str()));
}

Array cell(size_t m, size_t n) { return Array(mxCreateCellMatrix_730(m, n)); }

Array structure(size_t m, size_t n, const std::vector<std::string> &fields) {
    std::vector<const char *> names;
    for (const std::string &f : fields) names.push_back(f.c_str());
    return Array(mxCreateStructMatrix_730(m, n, static_cast<int>(names.size()), names.data()));
}

Array sparse(size_t m, size_t n, size_t nzmax) {
    return Array(mxCreateSparse_730(m, n, nzmax, mxREAL));
}

Array function_handle() { return Array(mxstandin::create_function_handle()); }

// re and im stay the caller's memory and are never freed with the array, so they must outlive it;
// the array is complex only when im is non-null.
Array borrowed(mxClassID cls, const std::vector<size_t> &dims, void *re, void *im) {
    return Array(fkruntime::create_borrowed(cls, dims, re, im));
}

Module::Module(const std::string &path) : module_(std::make_unique<fkruntime::Module>(path)) {}

Module::~Module() = default;

void Module::api_version(uint32_t *built, uint32_t *target) const {
    module_->api_version(built, target);
}

const std::string &Module::path() const { return module_->path(); }

CallResult Module::call(int nlhs, std::vector<const mxArray *> inputs) const {
    // A negative nlhs is passed as 0; the runtime still provides slot 1 and keeps an output put
    // there.
    fkruntime::Outcome o =
        module_->call(static_cast<size_t>(std::max(nlhs, 0)), inputs.size(), inputs.data());
    CallResult result;
    result.ok = o.status == fkruntime::Outcome::ok;
    result.message = o.message;
    // A refusal keeps the module's own identifier; the other failures get fixed mexhost
    // identifiers, with the runtime's message.
    switch (o.status) {
    case fkruntime::Outcome::ok: break;
    case fkruntime::Outcome::refused: result.id = o.id; break;
    case fkruntime::Outcome::out_of_memory: result.id = "mexhost:outOfMemory"; break;
    case fkruntime::Outcome::unassigned: result.id = "mexhost:unassignedOutputs"; break;
    case fkruntime::Outcome::exception: result.id = "mexhost:exception"; break;
    }
    // The runtime has already handed these outputs on to the record of the enclosing call, or to
    // none, and released everything else the call made.
    for (mxArray *a : o.out) result.out.emplace_back(a);
    result.arrays_released = o.arrays_released;
    result.blocks_released = o.blocks_released;
    return result;
}

std::string module_path(const std::string &name) {
    const char *dir = std::getenv("MEXHOST_MODULE_DIR");
    // An empty MEXHOST_MODULE_DIR counts as unset: with the default, name "foo" gives
    // build/modules/foo.mexa64.
    std::string base = dir && *dir ? dir : MEXHOST_DEFAULT_MODULE_DIR;
    return base + "/" + name + ".mexa64";
}

const Module &load(const std::string &name) {
    static std::mutex guard;
    static std::vector<std::unique_ptr<Module>> loaded;
    const std::string path = module_path(name);
    // The lock covers both the lookup and the insertion, so two threads loading one path get a
    // single Module. References stay valid as the vector grows, because each Module sits behind
    // its own unique_ptr, and modules are never unloaded.
    std::lock_guard<std::mutex> lock(guard);
    for (const auto &m : loaded)
        if (m->path() == path) return *m;
    loaded.push_back(std::make_unique<Module>(path));
    return *loaded.back();
}

size_t live_arrays() { return mxstandin::live_arrays(); }
size_t live_blocks() { return mxstandin::live_blocks(); }
void set_allocation_limit(size_t bytes) { mxstandin::set_allocation_limit(bytes); }

}  // namespace mexhost

// Driver of the substitute MATLAB host, for tests, examples and benchmarks:
// make arrays of every class a caller can pass, load a module, call it as
// MATLAB would, and see what the call left behind. It plays MATLAB's calling
// side over the platform stand-in (libmx, libmex).
#ifndef MEXHOST_MEXHOST_H
#define MEXHOST_MEXHOST_H

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "fkruntime.h"

namespace mexhost {

// A caller-owned array; destroyed with its owner.
class Array {
public:
    Array() = default;
    explicit Array(mxArray *a) : a_(a) {}
    operator const mxArray *() const { return a_.get(); }  // NOLINT: pass as input
    mxArray *get() const { return a_.get(); }
    mxArray *release() { return a_.release(); }
    explicit operator bool() const { return a_ != nullptr; }
    size_t m() const { return mxGetM(get()); }
    size_t n() const { return mxGetN(get()); }
    size_t numel() const { return mxGetNumberOfElements(get()); }
    double *pr() const { return mxGetPr(get()); }
    template <class T> T *data() const { return static_cast<T *>(mxGetData(get())); }
    std::vector<double> doubles() const;  // elements of a double array
private:
    struct Destroy { void operator()(mxArray *a) const { mxDestroyArray(a); } };
    std::unique_ptr<mxArray, Destroy> a_;
};

// --- Making inputs (column-major values; missing values are zero) ---
Array doubles(size_t m, size_t n, std::initializer_list<double> values = {});
Array doubles(size_t m, size_t n, const std::vector<double> &values);
Array doubles(const std::vector<size_t> &dims, const std::vector<double> &values = {});
Array scalar(double v);
Array complex_doubles(size_t m, size_t n, const std::vector<double> &re,
                      const std::vector<double> &im);
Array numeric(mxClassID cls, const std::vector<size_t> &dims);
template <class T>
Array numeric(mxClassID cls, size_t m, size_t n, std::initializer_list<T> values) {
    Array a = numeric(cls, {m, n});
    T *p = a.data<T>();
    for (T v : values) *p++ = v;
    return a;
}
Array singles(size_t m, size_t n, const std::vector<float> &values = {});
Array logicals(size_t m, size_t n, std::initializer_list<int> values = {});
Array chars(const std::string &text);
Array cell(size_t m, size_t n);
Array structure(size_t m, size_t n, const std::vector<std::string> &fields);
Array sparse(size_t m, size_t n, size_t nzmax);
Array function_handle();
// An array over the caller's own element blocks (column-major; im null for a
// real array), which must outlive it: inputs passed without a copy.
Array borrowed(mxClassID cls, const std::vector<size_t> &dims, void *re, void *im = nullptr);

// --- Calling a module ---
struct CallResult {
    bool ok = false;
    std::string id;       // error identifier when !ok
    std::string message;  // formatted error message when !ok
    std::vector<Array> out;          // the handed-out outputs, slots 1..max(nlhs,1)
    size_t arrays_released = 0;      // created in the call, not handed out
    size_t blocks_released = 0;      // scratch the module left to the host
    const mxArray *operator[](size_t k) const { return out.at(k).get(); }
};

class Module {
public:
    explicit Module(const std::string &path);
    ~Module();
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;
    CallResult call(int nlhs, std::vector<const mxArray *> inputs) const;
    // Values mexfilerequiredapiversion writes.
    void api_version(uint32_t *built, uint32_t *target) const;
    const std::string &path() const;
private:
    std::unique_ptr<fkruntime::Module> module_;
};

// Path of a built module by name, from MEXHOST_MODULE_DIR (environment) or
// the directory the build configured.
std::string module_path(const std::string &name);

// The built module of that name, loaded on first use and kept loaded, as
// MATLAB keeps a MEX file once called.
const Module &load(const std::string &name);

// What is still alive in the host: arrays (caller-owned included) and
// scratch blocks.
size_t live_arrays();
size_t live_blocks();

// Largest block, in bytes, that one array or scratch allocation may take (0,
// the default: no limit). A larger one fails as MATLAB's does when memory
// runs out: the call ends with "mexhost:outOfMemory".
void set_allocation_limit(size_t bytes);

}  // namespace mexhost

#endif

// libmx of the substitute platform: arrays and scratch memory, every one of
// them recorded in a registry so that the host can release what a call left
// behind and report what is still alive.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "registry.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace mxstandin {
namespace detail {
namespace {

// One lock guards both registries below. Every public call that reads or changes them takes it,
// and destroy expects its caller to hold it already, as mxDestroyArray and end_call do.
std::mutex registry_mutex;
// Every live array record, caller-owned and borrowed included, is built on first use. live_arrays
// reports its size, and end_call scans it for the records of a finished call.
std::unordered_set<mxArray *> &arrays() {
    static std::unordered_set<mxArray *> set;
    return set;
}
// Each block mxCalloc handed out maps to the scope current when it was made, which is null outside
// a call. end_call frees exactly the blocks of its own scope.
std::unordered_map<void *, const void *> &blocks() {
    static std::unordered_map<void *, const void *> map;
    return map;
}
// Each thread has its own scope, set by begin_call and cleared by end_call. new_array and mxCalloc
// stamp what they make with it.
thread_local CallScope *current_scope = nullptr;

// Bytes per element by class. Cell and struct slots hold pointers, and any class not listed
// (double, int64, uint64, function handle and others) takes 8.
size_t element_size(mxClassID cls) {
    switch (cls) {
    case mxLOGICAL_CLASS: case mxINT8_CLASS: case mxUINT8_CLASS: return 1;
    case mxCHAR_CLASS: case mxINT16_CLASS: case mxUINT16_CLASS: return 2;
    case mxSINGLE_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS: return 4;
    case mxCELL_CLASS: case mxSTRUCT_CLASS: return sizeof(mxArray *);
    default: return 8;
    }
}

// Multiplies dims from index from to the end, so an empty range gives 1. For example,
// product({2,3,4}, 0) is 24 elements.
size_t product(const std::vector<size_t> &dims, size_t from) {
    size_t p = 1;
    for (size_t k = from; k < dims.size(); ++k) p *= dims[k];
    return p;
}

// Read on every call of zeroed, so a new limit applies to the next allocation.
std::atomic<size_t> allocation_limit{0};  // bytes in one block; 0: none

// The limit test divides instead of multiplying so count*size cannot overflow. With a limit of 100
// and size 8, a count of 12 (96 bytes) passes and a count of 13 throws bad_alloc before any memory
// is taken.
void *zeroed(size_t count, size_t size) {
    const size_t limit = allocation_limit.load();
    if (limit && size && count > limit / size) throw std::bad_alloc();
    // Never hand out a null block, even for no elements.
    void *p = std::calloc(count ? count : 1, size ? size : 1);
    // A failed calloc reports the same bad_alloc as the limit, so callers see one kind of
    // out-of-memory failure.
    if (!p) throw std::bad_alloc();
#if defined(__SANITIZE_ADDRESS__)
    // MATLAB gives an empty array no element block at all: under the
    // address checker, reading or writing the placeholder is an error.
    if (!count || !size) ASAN_POISON_MEMORY_REGION(p, size ? size : 1);
#endif
    return p;
}

// Destroys children first, depth first, then the element blocks unless they are borrowed (those
// belong to the caller), then the sparse index arrays. The record is unregistered before it is
// deleted. It does not lock, so the registry lock must already be held.
void destroy(mxArray *a) {
    for (mxArray *c : a->children) {
        if (c) destroy(c);
    }
    if (!a->borrowed) {
        std::free(a->re);
        std::free(a->im);
    }
    std::free(a->ir);
    std::free(a->jc);
    arrays().erase(a);
    delete a;
}

}  // namespace

// The unique_ptr deletes the bare record if either element block is refused, and nothing has been
// registered by then.
mxArray *new_array(mxClassID cls, const std::vector<size_t> &dims_in, bool complex) {
    // Held until registered, so that a refused element block loses nothing.
    std::unique_ptr<mxArray_tag> owner(new mxArray_tag);
    mxArray_tag *a = owner.get();
    a->cls = cls;
    a->complex = complex;
    // Dims are normalised to at least two entries, with trailing singletons past the second
    // dropped. For example, {} becomes {0,0}, {5} becomes {5,1}, and {2,3,1,1} becomes {2,3}.
    // mxGetM relies on this.
    a->dims = dims_in;
    while (a->dims.size() < 2) a->dims.push_back(a->dims.empty() ? 0 : 1);
    // Trailing singleton dimensions beyond the second are dropped, as MATLAB does.
    while (a->dims.size() > 2 && a->dims.back() == 1) a->dims.pop_back();
    a->elsize = element_size(cls);
    size_t count = product(a->dims, 0);
    // A function handle always gets one element, whatever its dims say.
    if (cls == mxFUNCTION_CLASS) count = 1;
    a->re = zeroed(count, a->elsize);
    // If the imaginary block is refused, the real block is freed before rethrowing, and owner then
    // deletes the record.
    if (complex) {
        try {
            a->im = zeroed(count, a->elsize);
        } catch (...) {
            std::free(a->re);
            throw;
        }
    }
    // A cell gets one null child slot per element.
    if (cls == mxCELL_CLASS) a->children.assign(count, nullptr);
    // Allocation happens outside the lock; only registration and stamping with the scope run under
    // it.
    std::lock_guard<std::mutex> lock(registry_mutex);
    a->scope = current_scope;
    arrays().insert(a);
    // Ownership passes to the caller only after the insert has succeeded.
    return owner.release();
}

}  // namespace detail

// Uses the same dims normalisation as new_array but keeps the caller's blocks without copying
// them. The array is complex exactly when im is non-null, and borrowed stops destroy from freeing
// them. No scope is assigned here.
mxArray *create_borrowed(mxClassID cls, const std::vector<size_t> &dims_in, void *re, void *im) {
    auto *a = new mxArray_tag;
    a->cls = cls;
    a->complex = im != nullptr;
    a->dims = dims_in;
    while (a->dims.size() < 2) a->dims.push_back(a->dims.empty() ? 0 : 1);
    while (a->dims.size() > 2 && a->dims.back() == 1) a->dims.pop_back();
    a->elsize = detail::element_size(cls);
    a->re = re;
    a->im = im;
    a->borrowed = true;
    std::lock_guard<std::mutex> lock(detail::registry_mutex);
    detail::arrays().insert(a);
    return a;
}

using detail::arrays;
using detail::blocks;
using detail::registry_mutex;

// Only records the scope for this thread. It must be followed by end_call on the same thread
// before the next call begins.
void begin_call(CallScope *scope) { detail::current_scope = scope; }

// The lock is held throughout, so destroy runs under it. Kept arrays have their scope cleared, so
// they outlive the call as the caller's. For example, a call that made 3 arrays and kept 1 adds 2
// to arrays_released. The scope's scratch blocks are then freed and counted.
void end_call(CallScope *scope, mxArray *const *keep, size_t nkeep) {
    std::lock_guard<std::mutex> lock(registry_mutex);
    detail::current_scope = nullptr;
    std::unordered_set<mxArray *> kept(keep, keep + nkeep);
    // Doomed arrays are collected first, because destroy erases from arrays() and would break the
    // iteration.
    std::vector<mxArray *> doomed;
    for (mxArray *a : arrays()) {
        if (a->scope != scope) continue;
        if (kept.count(a)) a->scope = nullptr;
        else doomed.push_back(a);
    }
    for (mxArray *a : doomed) detail::destroy(a);
    scope->arrays_released += doomed.size();
    for (auto it = blocks().begin(); it != blocks().end();) {
        if (it->second == scope) {
            std::free(it->first);
            // erase returns the next iterator, which keeps the walk valid while removing entries.
            it = blocks().erase(it);
            ++scope->blocks_released;
        } else {
            ++it;
        }
    }
}

void set_allocation_limit(size_t bytes) { detail::allocation_limit.store(bytes); }

size_t live_arrays() {
    std::lock_guard<std::mutex> lock(registry_mutex);
    return arrays().size();
}

size_t live_blocks() {
    std::lock_guard<std::mutex> lock(registry_mutex);
    return blocks().size();
}

mxArray *create_function_handle() {
    return detail::new_array(mxFUNCTION_CLASS, {1, 1}, false);
}

namespace detail {

// Names the class for mxGetClassName. Any unlisted ID gives "unknown".
const char *class_name(mxClassID cls, bool) {
    switch (cls) {
    case mxCELL_CLASS: return "cell";
    case mxSTRUCT_CLASS: return "struct";
    case mxLOGICAL_CLASS: return "logical";
    case mxCHAR_CLASS: return "char";
    case mxDOUBLE_CLASS: return "double";
    case mxSINGLE_CLASS: return "single";
    case mxINT8_CLASS: return "int8";
    case mxUINT8_CLASS: return "uint8";
    case mxINT16_CLASS: return "int16";
    case mxUINT16_CLASS: return "uint16";
    case mxINT32_CLASS: return "int32";
    case mxUINT32_CLASS: return "uint32";
    case mxINT64_CLASS: return "int64";
    case mxUINT64_CLASS: return "uint64";
    case mxFUNCTION_CLASS: return "function_handle";
    case mxOBJECT_CLASS: return "object";
    default: return "unknown";
    }
}

}  // namespace detail
}  // namespace mxstandin

using mxstandin::detail::new_array;

extern "C" {

bool mxIsDouble(const mxArray *a) { return a->cls == mxDOUBLE_CLASS; }
bool mxIsSingle(const mxArray *a) { return a->cls == mxSINGLE_CLASS; }
bool mxIsLogical(const mxArray *a) { return a->cls == mxLOGICAL_CLASS; }
bool mxIsInt8(const mxArray *a) { return a->cls == mxINT8_CLASS; }
bool mxIsInt32(const mxArray *a) { return a->cls == mxINT32_CLASS; }
bool mxIsChar(const mxArray *a) { return a->cls == mxCHAR_CLASS; }
bool mxIsCell(const mxArray *a) { return a->cls == mxCELL_CLASS; }
bool mxIsStruct(const mxArray *a) { return a->cls == mxSTRUCT_CLASS; }
bool mxIsSparse(const mxArray *a) { return a->sparse; }
bool mxIsComplex(const mxArray *a) { return a->complex; }
bool mxIsFunctionHandle(const mxArray *a) { return a->cls == mxFUNCTION_CLASS; }

// Counts as numeric every class ID from double to uint64 in mxClassID order.
bool mxIsNumeric(const mxArray *a) {
    return a->cls >= mxDOUBLE_CLASS && a->cls <= mxUINT64_CLASS;
}

// Scalar means exactly one element, so a function handle counts as one.
bool mxIsScalar(const mxArray *a) { return mxGetNumberOfElements(a) == 1; }
bool mxIsEmpty(const mxArray *a) { return mxGetNumberOfElements(a) == 0; }

bool mxIsLogicalScalarTrue(const mxArray *a) {
    return a->cls == mxLOGICAL_CLASS && mxIsScalar(a) && static_cast<const bool *>(a->re)[0];
}

mxClassID mxGetClassID(const mxArray *a) { return a->cls; }
const char *mxGetClassName(const mxArray *a) {
    return mxstandin::detail::class_name(a->cls, a->sparse);
}

// dims[0] always exists, because both creation paths leave at least two entries.
size_t mxGetM(const mxArray *a) { return a->dims[0]; }

// Multiplies every dim after the first. For dims {2,3,4}, M is 2 and N is 12.
size_t mxGetN(const mxArray *a) {
    size_t n = 1;
    for (size_t k = 1; k < a->dims.size(); ++k) n *= a->dims[k];
    return n;
}

size_t mxGetNumberOfElements(const mxArray *a) {
    if (a->cls == mxFUNCTION_CLASS) return 1;
    return a->dims[0] * mxGetN(a);
}

size_t mxGetElementSize(const mxArray *a) { return a->elsize; }
mwSize mxGetNumberOfDimensions_730(const mxArray *a) { return a->dims.size(); }
const mwSize *mxGetDimensions_730(const mxArray *a) { return a->dims.data(); }

double *mxGetPr(const mxArray *a) { return static_cast<double *>(a->re); }
double *mxGetPi(const mxArray *a) { return static_cast<double *>(a->im); }
void *mxGetData(const mxArray *a) { return a->re; }
void *mxGetImagData(const mxArray *a) { return a->im; }
mxLogical *mxGetLogicals(const mxArray *a) {
    return a->cls == mxLOGICAL_CLASS ? static_cast<mxLogical *>(a->re) : nullptr;
}

// An empty non-sparse array reads as 0. Otherwise the first element of re is converted to double,
// and the two 64-bit integer cases may round large values.
double mxGetScalar(const mxArray *a) {
    if (mxIsEmpty(a) && !a->sparse) return 0.0;
    const void *p = a->re;
    switch (a->cls) {
    case mxDOUBLE_CLASS: return *static_cast<const double *>(p);
    case mxSINGLE_CLASS: return *static_cast<const float *>(p);
    case mxLOGICAL_CLASS: return *static_cast<const bool *>(p) ? 1.0 : 0.0;
    case mxCHAR_CLASS: return *static_cast<const uint16_t *>(p);
    case mxINT8_CLASS: return *static_cast<const int8_t *>(p);
    case mxUINT8_CLASS: return *static_cast<const uint8_t *>(p);
    case mxINT16_CLASS: return *static_cast<const int16_t *>(p);
    case mxUINT16_CLASS: return *static_cast<const uint16_t *>(p);
    case mxINT32_CLASS: return *static_cast<const int32_t *>(p);
    case mxUINT32_CLASS: return *static_cast<const uint32_t *>(p);
    case mxINT64_CLASS: return static_cast<double>(*static_cast<const int64_t *>(p));
    case mxUINT64_CLASS: return static_cast<double>(*static_cast<const uint64_t *>(p));
    default: return 0.0;
    }
}

mxArray *mxCreateDoubleMatrix_730(size_t m, size_t n, mxComplexity flag) {
    return new_array(mxDOUBLE_CLASS, {m, n}, flag == mxCOMPLEX);
}

mxArray *mxCreateNumericMatrix_730(size_t m, size_t n, mxClassID cls, mxComplexity flag) {
    return new_array(cls, {m, n}, flag == mxCOMPLEX);
}

mxArray *mxCreateNumericArray_730(size_t ndim, const size_t *dims, mxClassID cls,
                                  mxComplexity flag) {
    return new_array(cls, std::vector<size_t>(dims, dims + ndim), flag == mxCOMPLEX);
}

mxArray *mxCreateLogicalMatrix_730(size_t m, size_t n) {
    return new_array(mxLOGICAL_CLASS, {m, n}, false);
}

mxArray *mxCreateLogicalScalar(bool value) {
    mxArray *a = new_array(mxLOGICAL_CLASS, {1, 1}, false);
    static_cast<bool *>(a->re)[0] = value;
    return a;
}

mxArray *mxCreateDoubleScalar(double value) {
    mxArray *a = new_array(mxDOUBLE_CLASS, {1, 1}, false);
    static_cast<double *>(a->re)[0] = value;
    return a;
}

// Each byte becomes one 16-bit unit, widened as unsigned, so byte 0xE9 gives 233. Null or empty
// text gives a 0-by-0 char array.
mxArray *mxCreateString(const char *text) {
    size_t len = text ? std::strlen(text) : 0;
    mxArray *a = new_array(mxCHAR_CLASS, {len ? 1u : 0u, len}, false);
    auto *chars = static_cast<uint16_t *>(a->re);
    for (size_t k = 0; k < len; ++k) chars[k] = static_cast<unsigned char>(text[k]);
    return a;
}

// Negative sizes clamp to zero before widening, so -3 by 2 gives a 0-by-2 array.
mxArray *mxCreateDoubleMatrix_700(int m, int n, mxComplexity flag) {
    return new_array(mxDOUBLE_CLASS,
                     {static_cast<size_t>(m < 0 ? 0 : m), static_cast<size_t>(n < 0 ? 0 : n)},
                     flag == mxCOMPLEX);
}

mxArray *mxCreateCellMatrix_730(size_t m, size_t n) {
    return new_array(mxCELL_CLASS, {m, n}, false);
}

// Children are element-major: field f of element i sits at slot i*nfields + f. For example, with 3
// fields, element 2, field 1 is slot 7.
mxArray *mxCreateStructMatrix_730(size_t m, size_t n, int nfields, const char **fieldnames) {
    mxArray *a = new_array(mxSTRUCT_CLASS, {m, n}, false);
    for (int k = 0; k < nfields; ++k) a->fields.emplace_back(fieldnames[k]);
    a->children.assign(m * n * a->fields.size(), nullptr);
    return a;
}

// The array is made dense m-by-n, then its element block is replaced by nzmax values (at least
// one). ir holds one row index per value, and jc holds n+1 column starts, all zero.
mxArray *mxCreateSparse_730(size_t m, size_t n, size_t nzmax, mxComplexity flag) {
    mxArray *a = new_array(mxDOUBLE_CLASS, {m, n}, false);
    // A sparse array holds nzmax values, not m*n.
    const size_t values = nzmax ? nzmax : 1;
    std::free(a->re);
    a->re = std::calloc(values, sizeof(double));
    if (flag == mxCOMPLEX) a->im = std::calloc(values, sizeof(double));
    a->ir = static_cast<size_t *>(std::calloc(values, sizeof(size_t)));
    a->jc = static_cast<size_t *>(std::calloc(n + 1, sizeof(size_t)));
    a->complex = flag == mxCOMPLEX;
    a->sparse = true;
    return a;
}

mwIndex *mxGetIr_730(const mxArray *a) { return a->ir; }
mwIndex *mxGetJc_730(const mxArray *a) { return a->jc; }

// Null is ignored. Otherwise the array is destroyed at once under the lock, whether it is scoped
// or caller-owned.
void mxDestroyArray(mxArray *a) {
    if (!a) return;
    std::lock_guard<std::mutex> lock(mxstandin::detail::registry_mutex);
    mxstandin::detail::destroy(a);
}

// The block is registered with the current scope. Outside a call that scope is null, so end_call
// never frees such a block, and it stays counted until mxFree.
void *mxCalloc(size_t count, size_t size) {
    void *p = mxstandin::detail::zeroed(count, size);
    std::lock_guard<std::mutex> lock(mxstandin::detail::registry_mutex);
    mxstandin::detail::blocks()[p] = mxstandin::detail::current_scope;
    return p;
}

// Only a block still in the registry is freed. Freeing the same pointer a second time finds no
// entry and does nothing.
void mxFree(void *block) {
    if (!block) return;
    std::lock_guard<std::mutex> lock(mxstandin::detail::registry_mutex);
    if (mxstandin::detail::blocks().erase(block)) std::free(block);
}

}  // extern "C"

// libmx of the array runtime: arrays and scratch memory. What a call creates
// is listed in that call's own record (a thread-local pointer while the call
// runs), so the end of a call releases what it left behind by walking its own
// list; nothing is shared between calls and nothing is locked.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "mx_array.h"
// From the include path, not beside this file: a platform that counts puts
// its own ahead (mx_observer.h says why).
#include <mx_observer.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace fkruntime {

namespace detail {

struct CallRecord {
    std::vector<mxArray *> arrays;  // null where destroyed during the call
    std::vector<void *> blocks;     // scratch headers, null where freed
    CallRecord *caller = nullptr;   // the record in force when this call began
};

namespace {

// Before every scratch block, where mxFree finds the call that owns it. Its
// size keeps the block as aligned as malloc's own.
struct alignas(16) BlockHeader {
    CallRecord *record;
    size_t slot;
};

thread_local CallRecord *current = nullptr;

size_t element_size(mxClassID cls) {
    switch (cls) {
    case mxLOGICAL_CLASS: case mxINT8_CLASS: case mxUINT8_CLASS: return 1;
    case mxCHAR_CLASS: case mxINT16_CLASS: case mxUINT16_CLASS: return 2;
    case mxSINGLE_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS: return 4;
    default: return 8;
    }
}

// Element count of a shape; a count that does not fit a size_t is refused as
// memory running out, never wrapped.
size_t product(const std::vector<size_t> &dims) {
    size_t p = 1;
    for (size_t d : dims) {
        if (d && p > SIZE_MAX / d) throw std::bad_alloc();
        p *= d;
    }
    return p;
}

void admit(size_t count, size_t size) {
    if (size && count > SIZE_MAX / size) throw std::bad_alloc();
    if (!mx_observer::admit(count, size)) throw std::bad_alloc();
}

void normalise(mxArray_tag *a, const std::vector<size_t> &dims_in) {
    a->dims = dims_in;
    while (a->dims.size() < 2) a->dims.push_back(a->dims.empty() ? 0 : 1);
    // Trailing singleton dimensions beyond the second are dropped, as MATLAB does.
    while (a->dims.size() > 2 && a->dims.back() == 1) a->dims.pop_back();
    a->elsize = element_size(a->cls);
}

// Lists a in record r (null: nobody's), where the end of that call finds it.
void list(mxArray_tag *a, CallRecord *r) {
    a->record = r;
    if (r) {
        a->slot = r->arrays.size();
        r->arrays.push_back(a);
    }
}

void made(mxArray_tag *a) {
    list(a, current);
    mx_observer::array_made();
}

}  // namespace

void *zeroed(size_t count, size_t size) {
    admit(count, size);
    // Never hand out a null block, even for no elements.
    void *p = std::calloc(count ? count : 1, size ? size : 1);
    if (!p) throw std::bad_alloc();
#if defined(__SANITIZE_ADDRESS__)
    // MATLAB gives an empty array no element block at all: under the
    // address checker, reading or writing the placeholder is an error.
    if (!count || !size) ASAN_POISON_MEMORY_REGION(p, size ? size : 1);
#endif
    return p;
}

mxArray *new_array(mxClassID cls, const std::vector<size_t> &dims_in, bool complex) {
    std::unique_ptr<mxArray_tag> owner(new mxArray_tag);
    mxArray_tag *a = owner.get();
    a->cls = cls;
    a->complex = complex;
    normalise(a, dims_in);
    const size_t count = product(a->dims);
    a->re = zeroed(count, a->elsize);
    if (complex) {
        try {
            a->im = zeroed(count, a->elsize);
        } catch (...) {
            std::free(a->re);
            throw;
        }
    }
    made(a);
    return owner.release();
}

void detach(mxArray *a) {
    if (a && a->record) {
        a->record->arrays[a->slot] = nullptr;
        a->record = nullptr;
    }
}

void destroy(mxArray *a) {
    if (a->record) a->record->arrays[a->slot] = nullptr;
    if (!a->borrowed) {
        std::free(a->re);
        std::free(a->im);
    }
    delete a;
    mx_observer::array_gone();
}

void *scratch(size_t count, size_t size) {
    admit(count, size);
    const size_t bytes = count * size;
    if (bytes > SIZE_MAX - sizeof(BlockHeader)) throw std::bad_alloc();
    void *p = std::calloc(sizeof(BlockHeader) + (bytes ? bytes : 1), 1);
    if (!p) throw std::bad_alloc();
    auto *header = static_cast<BlockHeader *>(p);
    header->record = current;
    if (CallRecord *r = current) {
        header->slot = r->blocks.size();
        try {
            r->blocks.push_back(header);
        } catch (...) {
            std::free(p);
            throw;
        }
    }
    void *block = header + 1;
#if defined(__SANITIZE_ADDRESS__)
    if (!bytes) ASAN_POISON_MEMORY_REGION(block, 1);
#endif
    mx_observer::block_made();
    return block;
}

void free_scratch(void *block) {
    auto *header = static_cast<BlockHeader *>(block) - 1;
    if (header->record) header->record->blocks[header->slot] = nullptr;
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(block, 1);
#endif
    std::free(header);
    mx_observer::block_gone();
}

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

CallRecord *begin_call() {
    auto *r = new CallRecord;
    r->arrays.reserve(8);
    r->caller = current;
    current = r;
    return r;
}

void end_call(CallRecord *record, mxArray *const *keep, size_t nkeep, Outcome *outcome) {
    // A call made from inside another hands its outputs to that one's list,
    // which is in force again from here.
    current = record->caller;
    for (mxArray *a : record->arrays) {
        if (!a) continue;
        bool kept = false;
        for (size_t k = 0; k < nkeep && !kept; ++k) kept = keep[k] == a;
        if (kept) {
            list(a, current);  // the caller's from now on
        } else {
            a->record = nullptr;
            destroy(a);
            ++outcome->arrays_released;
        }
    }
    for (void *p : record->blocks) {
        if (!p) continue;
        static_cast<BlockHeader *>(p)->record = nullptr;
        free_scratch(static_cast<BlockHeader *>(p) + 1);
        ++outcome->blocks_released;
    }
    delete record;
}

}  // namespace detail

mxArray *create_borrowed(mxClassID cls, const std::vector<size_t> &dims, void *re, void *im) {
    auto *a = new mxArray_tag;
    a->cls = cls;
    a->complex = im != nullptr;
    detail::normalise(a, dims);
    a->re = re;
    a->im = im;
    a->borrowed = true;
    detail::made(a);
    return a;
}

}  // namespace fkruntime

using fkruntime::detail::new_array;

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

bool mxIsNumeric(const mxArray *a) {
    return a->cls >= mxDOUBLE_CLASS && a->cls <= mxUINT64_CLASS;
}

bool mxIsScalar(const mxArray *a) { return mxGetNumberOfElements(a) == 1; }
bool mxIsEmpty(const mxArray *a) { return mxGetNumberOfElements(a) == 0; }

bool mxIsLogicalScalarTrue(const mxArray *a) {
    return a->cls == mxLOGICAL_CLASS && mxIsScalar(a) && static_cast<const bool *>(a->re)[0];
}

mxClassID mxGetClassID(const mxArray *a) { return a->cls; }
const char *mxGetClassName(const mxArray *a) {
    return fkruntime::detail::class_name(a->cls, a->sparse);
}

size_t mxGetM(const mxArray *a) { return a->dims[0]; }

size_t mxGetN(const mxArray *a) {
    size_t n = 1;
    for (size_t k = 1; k < a->dims.size(); ++k) n *= a->dims[k];
    return n;
}

size_t mxGetNumberOfElements(const mxArray *a) { return a->dims[0] * mxGetN(a); }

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

mxArray *mxCreateString(const char *text) {
    size_t len = text ? std::strlen(text) : 0;
    mxArray *a = new_array(mxCHAR_CLASS, {len ? 1u : 0u, len}, false);
    auto *chars = static_cast<uint16_t *>(a->re);
    for (size_t k = 0; k < len; ++k) chars[k] = static_cast<unsigned char>(text[k]);
    return a;
}

void mxDestroyArray(mxArray *a) {
    if (a) fkruntime::detail::destroy(a);
}

void *mxCalloc(size_t count, size_t size) { return fkruntime::detail::scratch(count, size); }

void mxFree(void *block) {
    if (block) fkruntime::detail::free_scratch(block);
}

}  // extern "C"

extern "C" {

int mxGetString(const mxArray *a, char *buf, size_t buflen) {
    if (!buf || buflen == 0) return 1;
    buf[0] = 0;
    if (!a || a->cls != mxCHAR_CLASS) return 1;
    const size_t n = mxGetNumberOfElements(a);
    const auto *chars = static_cast<const uint16_t *>(a->re);
    size_t k = 0;
    for (; k < n && k + 1 < buflen; ++k) buf[k] = static_cast<char>(chars[k]);
    buf[k] = 0;
    return k < n ? 1 : 0;
}

}  // extern "C"

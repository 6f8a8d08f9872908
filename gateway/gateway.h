// Gateway framework shared by every function module: the argument checks
// that raise the four message families, the narrowing of host sizes to 32-bit
// counts, scalar reading, output creation, scratch and the hand-out.
//
// A gateway reads top to bottom like its check list:
//
//     const gw::Gate g{"edgegrad", nlhs, nrhs, prhs};
//     gw::nargin_exactly(g, 1);
//     gw::need_class(g, IN_F, "F", gw::kDouble);
//     gw::nargout_at_most(g, 1);
//
// Argument positions are 0-based indices into prhs (name them with an enum);
// every failing check raises "{module}:{kind}" through the host and does not
// return.
//
// Sizes follow one rule (gateway/sizes.h): a dimension or element count is
// narrowed to 32 bits only through rows/columns/count below, which refuse one
// that does not fit with "{module}:inputSize" and its true size; a count
// derived from them is computed in 64 bits and passed through `derived`, or
// straight to a size test, which refuses it when it does not fit. A number
// read as a count (count_value) must be finite and within the 32-bit range
// after truncation toward zero.
#ifndef GATEWAY_GATEWAY_H
#define GATEWAY_GATEWAY_H

#include <cstddef>
#include <cstdint>

#include "hostapi.h"
#include "sizes.h"

namespace gw {

struct Gate {
    const char *module;     // lower-case module name, first word of every message
    int nlhs;
    int nrhs;
    const mxArray **prhs;
};

// Class tests, by the word the inputType message uses.
enum Word { kDouble, kNumeric, kLogical, kInt8, kInt32, kDoubleOrSingle };

// --- Argument count (family nargin) ---
void nargin_exactly(const Gate &g, int n);
void nargin_at_least(const Gate &g, int lo);
void nargin_at_most(const Gate &g, int hi);
void nargin_between(const Gate &g, int lo, int hi);  // "at least" first, then "at most"

// --- Class test (family inputType) ---
bool has_class(const mxArray *a, Word w);
// Also refuses sparse arrays of the right class ("but got sparse double instead").
void need_class(const Gate &g, int pos, const char *name, Word w);

// --- Size tests (family inputSize); rule is the formula the message spells ---
// The expected count is computed in 64 bits; one beyond 32 bits is refused
// with its true value (see `derived`).
void need_scalar(const Gate &g, int pos, const char *name);
void need_count(const Gate &g, int pos, const char *name, const char *rule, int64_t expected);
void need_columns(const Gate &g, int pos, const char *name, const char *rule, int64_t expected);
void need_lines(const Gate &g, int pos, const char *name, const char *rule, int64_t expected);
// Class test for a numeric array, then its scalar test.
void need_numeric_scalar(const Gate &g, int pos, const char *name);

// --- Output count (family nargout): fails only when nlhs > k ---
void nargout_at_most(const Gate &g, int k);

// Raise "{module}:{kind}" with a printf-style message that the framework
// opens with the module name ("{module} " + fmt); never returns. For the
// messages outside the families and the checks a module adds of its own.
[[noreturn]] void fail(const Gate &g, const char *kind, const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
// The same with the message exactly as given, for the few that do not open
// with the module name.
[[noreturn]] void fail_as_is(const Gate &g, const char *kind, const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// --- Sizes of argument pos, narrowed to 32-bit counts once they fit ---
int32_t rows(const Gate &g, int pos, const char *name);     // mxGetM
int32_t columns(const Gate &g, int pos, const char *name);  // mxGetN: all dimensions after the first
int32_t count(const Gate &g, int pos, const char *name);    // mxGetNumberOfElements
// A count derived from narrowed sizes, computed in 64 bits; refused with
// "{module}:inputSize" naming RULE and the value when it does not fit.
int32_t derived(const Gate &g, const char *rule, int64_t value);

// --- Numeric scalars ---
// The double value of the first element, whatever the numeric class.
double scalar(const mxArray *a);
// Truncation toward zero to 32 bits by the rule of gateway/sizes.h.
inline int32_t truncate(double v, bool *exact = nullptr) { return sizes::truncate(v, exact); }
inline int32_t integer(const mxArray *a, bool *exact = nullptr) {
    return truncate(scalar(a), exact);
}
// A count or index read from a scalar: truncated toward zero, and refused
// with "{module}:inputSize" naming the value when it is not finite or lies
// outside the 32-bit range.
int32_t count_value(const Gate &g, int pos, const char *name);
// A number as MATLAB prints it in a message: NaN, Inf, -Inf, else %.15g.
void spell(char *text, size_t size, double v);

// --- Outputs: created zero-filled with their final class and size ---
mxArray *new_double(int32_t m, int32_t n);
mxArray *new_numeric(int32_t m, int32_t n, mxClassID cls);
mxArray *new_logical(int32_t m, int32_t n);

// Element storage of an array (inputs read-only by convention).
template <class T> inline T *data(const mxArray *a) { return static_cast<T *>(mxGetData(a)); }
inline double *doubles(const mxArray *a) { return mxGetPr(a); }

// --- Scratch from the host's zero-filled allocator ---
// The count is 64-bit: a kernel's working storage may hold several arrays of
// up to 2^31-1 elements each.
template <class T> inline T *scratch(int64_t n) {
    return static_cast<T *>(mxCalloc(static_cast<size_t>(n > 0 ? n : 0), sizeof(T)));
}
inline void release(void *p) { mxFree(p); }

// --- Hand-out: slots 1 to max(nlhs, 1) of the k outputs ---
void hand_out(const Gate &g, mxArray **plhs, mxArray *const *outs, int k);

}  // namespace gw

#endif

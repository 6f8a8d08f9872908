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
#ifndef GATEWAY_GATEWAY_H
#define GATEWAY_GATEWAY_H

#include <cstdint>

#include "hostapi.h"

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
void need_scalar(const Gate &g, int pos, const char *name);
void need_count(const Gate &g, int pos, const char *name, const char *rule, int32_t expected);
void need_columns(const Gate &g, int pos, const char *name, const char *rule, int32_t expected);
void need_lines(const Gate &g, int pos, const char *name, const char *rule, int32_t expected);

// --- Output count (family nargout): fails only when nlhs > k ---
void nargout_at_most(const Gate &g, int k);

// Raise "{module}:{kind}" with a printf-style message; never returns. For the
// messages outside the families and the checks a module adds of its own.
[[noreturn]] void fail(const Gate &g, const char *kind, const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// --- Sizes, narrowed at once to 32-bit signed counts ---
int32_t rows(const mxArray *a);     // mxGetM
int32_t columns(const mxArray *a);  // mxGetN: all dimensions after the first
int32_t count(const mxArray *a);    // mxGetNumberOfElements

// --- Numeric scalars ---
// The double value of the first element, whatever the numeric class.
double scalar(const mxArray *a);
// Truncation toward zero to 32 bits. Values outside the 32-bit range saturate
// and NaN gives 0; `exact` (if given) tells whether the value was in range and
// not NaN, for modules that reject such values.
int32_t truncate(double v, bool *exact = nullptr);
inline int32_t integer(const mxArray *a, bool *exact = nullptr) {
    return truncate(scalar(a), exact);
}

// --- Outputs: created zero-filled with their final class and size ---
mxArray *new_double(int32_t m, int32_t n);
mxArray *new_numeric(int32_t m, int32_t n, mxClassID cls);
mxArray *new_logical(int32_t m, int32_t n);

// Element storage of an array (inputs read-only by convention).
template <class T> inline T *data(const mxArray *a) { return static_cast<T *>(mxGetData(a)); }
inline double *doubles(const mxArray *a) { return mxGetPr(a); }

// --- Scratch from the host's zero-filled allocator ---
template <class T> inline T *scratch(int32_t n) {
    return static_cast<T *>(mxCalloc(static_cast<size_t>(n > 0 ? n : 0), sizeof(T)));
}
inline void release(void *p) { mxFree(p); }

// --- Hand-out: slots 1 to max(nlhs, 1) of the k outputs ---
void hand_out(const Gate &g, mxArray **plhs, mxArray *const *outs, int k);

}  // namespace gw

#endif

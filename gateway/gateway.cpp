/*
 * Implements the argument checks, size narrowing, scalar reading and output helpers that each
 * module's gateway calls in sequence. Every failing check funnels through fail or fail_as_is into
 * raise, which builds the identifier "module:kind" from the Gate and passes it with the formatted
 * text to mexErrMsgIdAndTxt, so no check returns on failure. Size tests compare the host's 64-bit
 * sizes before anything is narrowed. rows, columns and count narrow a size only after
 * sizes::fits_size accepts it, and derived applies the same bound to computed counts. The Gate is
 * only read, never changed.
 */
#include "gateway.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

// Every function module reports the same interface version: 64-bit
// dimensions, the _730 creation calls. MATLAB's own build tooling
// (MATLAB_MEX_FILE) compiles its version file into each module instead.
#if !defined(MATLAB_MEX_FILE)
extern "C" __attribute__((visibility("default"))) void mexfilerequiredapiversion(
    unsigned int *built_by_rel, unsigned int *target_api_ver) {
    *built_by_rel = 131627;      // 0x0002022B
    *target_api_ver = 0x07300000;
}
#endif

namespace gw {

namespace {

// Indexed by Word, so the order must match the enum, kDouble at 0 through kDoubleOrSingle at 5.
// need_class prints kWords[w] as the class word.
const char *const kWords[] = {"double", "numeric", "logical", "int8", "int32",
                              "double or single"};

// The identifier is cut to 127 characters by snprintf. The message goes in as a "%s" argument, so
// percent signs in the already formatted text are not read again as conversions.
[[noreturn]] void raise(const Gate &g, const char *kind, const char *message) {
    char id[128];
    std::snprintf(id, sizeof id, "%s:%s", g.module, kind);
    mexErrMsgIdAndTxt(id, "%s", message);
    __builtin_unreachable();  // not every host declares the error call noreturn
}

}  // namespace

// Writes the module name and a space, then appends the formatted text, the whole message truncated
// at 511 characters. If the prefix fails or fills the buffer, used is reset to 0 and the text
// starts at the beginning, replacing the prefix.
void fail(const Gate &g, const char *kind, const char *fmt, ...) {
    char text[512];
    int used = std::snprintf(text, sizeof text, "%s ", g.module);
    if (used < 0 || used >= static_cast<int>(sizeof text)) used = 0;
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text + used, sizeof text - static_cast<size_t>(used), fmt, args);
    va_end(args);
    raise(g, kind, text);
}

// The same buffer limit and raise path as fail, without the module-name prefix.
void fail_as_is(const Gate &g, const char *kind, const char *fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    raise(g, kind, text);
}

// An argument's size that does not narrow to 32 bits.
[[noreturn]] void too_large(const Gate &g, const char *name, const char *unit, uint64_t size) {
    // Prints sizes::kMax as the bound next to the argument's true 64-bit size, so the message
    // never shows a wrapped value.
    fail(g, "inputSize", "expects %s to be an array with at most %lld %s but got %llu instead", name,
         static_cast<long long>(sizes::kMax), unit, static_cast<unsigned long long>(size));
}

// A derived count outside 0..2^31-1 that a size test would compare with.
void need_fit(const Gate &g, const char *rule, int64_t value) {
    // Checks only the upper bound; a negative value passes here, and derived and need_size refuse
    // negatives themselves.
    if (value > sizes::kMax)
        fail(g, "inputSize", "expects %s to be at most %lld but got %lld instead", rule,
             static_cast<long long>(sizes::kMax), static_cast<long long>(value));
}

void nargin_exactly(const Gate &g, int n) {
    if (g.nrhs != n)
        fail(g, "nargin", "expects exactly %d arguments but got %d instead", n, g.nrhs);
}

void nargin_at_least(const Gate &g, int lo) {
    if (g.nrhs < lo)
        fail(g, "nargin", "expects at least %d arguments but got %d instead", lo, g.nrhs);
}

void nargin_at_most(const Gate &g, int hi) {
    if (g.nrhs > hi)
        fail(g, "nargin", "expects at most %d arguments but got %d instead", hi, g.nrhs);
}

void nargin_between(const Gate &g, int lo, int hi) {
    // The lower bound is tested first, so a call with too few arguments always gets the "at least"
    // message.
    nargin_at_least(g, lo);
    nargin_at_most(g, hi);
}

bool has_class(const mxArray *a, Word w) {
    switch (w) {
    case kDouble: return mxIsDouble(a);
    case kNumeric: return mxIsNumeric(a);
    case kLogical: return mxIsLogical(a);
    case kInt8: return mxIsInt8(a);
    case kInt32: return mxIsInt32(a);
    case kDoubleOrSingle: return mxIsDouble(a) || mxIsSingle(a);
    }
    // Reached only for a value outside the enum, which matches no class.
    return false;
}

void need_class(const Gate &g, int pos, const char *name, Word w) {
    const mxArray *a = g.prhs[pos];
    if (!has_class(a, w))
        fail(g, "inputType", "expects %s to be a %s array but got %s instead", name,
             kWords[w], mxGetClassName(a));
    // A sparse array passes the class test but holds only its nonzeros
    // behind the data pointer; every kernel reads full column-major storage.
    if (mxIsSparse(a))
        fail(g, "inputType", "expects %s to be a %s array but got sparse %s instead",
             name, kWords[w], mxGetClassName(a));
}

void need_scalar(const Gate &g, int pos, const char *name) {
    if (!mxIsScalar(g.prhs[pos]))
        fail(g, "inputSize", "expects %s to be a scalar array", name);
}

// The size tests compare the argument's full 64-bit size with the expected
// count; both are printed as they are, never wrapped. An expected count below
// 0 (a rule over too small sizes) matches no array.
namespace {
void need_size(const Gate &g, const char *name, const char *rule, int64_t expected,
               uint64_t size, const char *form) {
    // The comparison runs in 64 bits, so an array of 2^32 + 5 elements does not wrap to match an
    // expected count of 5.
    if (expected < 0 || size != static_cast<uint64_t>(expected))
        fail(g, "inputSize", form, name, rule, static_cast<long long>(expected),
             static_cast<unsigned long long>(size));
    // Reached only when size equals expected, so an array that really has more than kMax elements
    // is still refused.
    need_fit(g, rule, expected);  // an array that large still has no 32-bit count
}
}  // namespace

void need_count(const Gate &g, int pos, const char *name, const char *rule, int64_t expected) {
    need_size(g, name, rule, expected, mxGetNumberOfElements(g.prhs[pos]),
              "expects %s to be an array of size %s(%lld) but got %llu instead");
}

void need_columns(const Gate &g, int pos, const char *name, const char *rule, int64_t expected) {
    need_size(g, name, rule, expected, mxGetN(g.prhs[pos]),
              "expects %s to be an array with %s(%lld) columns but got %llu instead");
}

void need_lines(const Gate &g, int pos, const char *name, const char *rule, int64_t expected) {
    need_size(g, name, rule, expected, mxGetM(g.prhs[pos]),
              "expects %s to be an array with %s(%lld) lines but got %llu instead");
}

void need_numeric_scalar(const Gate &g, int pos, const char *name) {
    need_class(g, pos, name, kNumeric);
    need_scalar(g, pos, name);
}

void nargout_at_most(const Gate &g, int k) {
    // Only more outputs than k fail; fewer outputs, including none, pass.
    if (g.nlhs > k)
        fail(g, "nargout", "expects exactly %d output arguments but got %d instead", k,
             g.nlhs);
}

int32_t rows(const Gate &g, int pos, const char *name) {
    const uint64_t v = mxGetM(g.prhs[pos]);
    // The size is narrowed only after fits_size accepts it; otherwise too_large raises, and the
    // cast below never sees an oversized value.
    if (!sizes::fits_size(v)) too_large(g, name, "lines", v);
    return static_cast<int32_t>(v);
}

int32_t columns(const Gate &g, int pos, const char *name) {
    const uint64_t v = mxGetN(g.prhs[pos]);
    if (!sizes::fits_size(v)) too_large(g, name, "columns", v);
    return static_cast<int32_t>(v);
}

int32_t count(const Gate &g, int pos, const char *name) {
    const uint64_t v = mxGetNumberOfElements(g.prhs[pos]);
    if (!sizes::fits_size(v)) too_large(g, name, "elements", v);
    return static_cast<int32_t>(v);
}

int32_t derived(const Gate &g, const char *rule, int64_t value) {
    need_fit(g, rule, value);
    // The upper bound is tested first through need_fit, then negatives. A value of 0 is accepted
    // and returned as 0.
    if (value < 0)
        fail(g, "inputSize", "expects %s to be at least 0 but got %lld instead", rule,
             static_cast<long long>(value));
    return static_cast<int32_t>(value);
}

// mxGetScalar gives the first element converted to double, whatever the numeric class.
double scalar(const mxArray *a) { return mxGetScalar(a); }

void spell(char *text, size_t size, double v) {
    if (std::isnan(v))
        std::snprintf(text, size, "NaN");
    else if (std::isinf(v))
        std::snprintf(text, size, v > 0 ? "Inf" : "-Inf");
    else
        std::snprintf(text, size, "%.15g", v);
}

int32_t count_value(const Gate &g, int pos, const char *name) {
    const double v = scalar(g.prhs[pos]);
    bool exact = false;
    // Under the truncation rule of sizes.h, 3.7 gives 3. NaN, infinities and values such as 1e10
    // that lie beyond the 32-bit range leave exact false, and the message spells the value, for
    // example "NaN".
    const int32_t r = sizes::truncate(v, &exact);
    if (!exact) {
        char got[32];
        spell(got, sizeof got, v);
        fail(g, "inputSize", "expects %s to be a finite count within the 32-bit range but got %s instead",
             name, got);
    }
    return r;
}

mxArray *new_double(int32_t m, int32_t n) {
    // The sizes are already 32-bit counts from the narrowing helpers and are widened to mwSize for
    // the host call.
    return mxCreateDoubleMatrix(static_cast<mwSize>(m), static_cast<mwSize>(n), mxREAL);
}

mxArray *new_numeric(int32_t m, int32_t n, mxClassID cls) {
    return mxCreateNumericMatrix(static_cast<mwSize>(m), static_cast<mwSize>(n), cls, mxREAL);
}

mxArray *new_logical(int32_t m, int32_t n) {
    return mxCreateLogicalMatrix(static_cast<mwSize>(m), static_cast<mwSize>(n));
}

void hand_out(const Gate &g, mxArray **plhs, mxArray *const *outs, int k) {
    // With nlhs of 0, as when the result goes to ans, one output is still handed out; never more
    // than k are. Entries of outs beyond n are not placed in plhs.
    int n = g.nlhs > 1 ? g.nlhs : 1;
    if (n > k) n = k;
    for (int i = 0; i < n; ++i) plhs[i] = outs[i];
}

}  // namespace gw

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

const char *const kWords[] = {"double", "numeric", "logical", "int8", "int32",
                              "double or single"};

[[noreturn]] void raise(const Gate &g, const char *kind, const char *message) {
    char id[128];
    std::snprintf(id, sizeof id, "%s:%s", g.module, kind);
    mexErrMsgIdAndTxt(id, "%s", message);
    __builtin_unreachable();  // not every host declares the error call noreturn
}

}  // namespace

void fail(const Gate &g, const char *kind, const char *fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    raise(g, kind, text);
}

void nargin_exactly(const Gate &g, int n) {
    if (g.nrhs != n)
        fail(g, "nargin", "%s expects exactly %d arguments but got %d instead", g.module, n, g.nrhs);
}

void nargin_at_least(const Gate &g, int lo) {
    if (g.nrhs < lo)
        fail(g, "nargin", "%s expects at least %d arguments but got %d instead", g.module, lo, g.nrhs);
}

void nargin_at_most(const Gate &g, int hi) {
    if (g.nrhs > hi)
        fail(g, "nargin", "%s expects at most %d arguments but got %d instead", g.module, hi, g.nrhs);
}

void nargin_between(const Gate &g, int lo, int hi) {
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
    return false;
}

void need_class(const Gate &g, int pos, const char *name, Word w) {
    const mxArray *a = g.prhs[pos];
    if (!has_class(a, w))
        fail(g, "inputType", "%s expects %s to be a %s array but got %s instead", g.module, name,
             kWords[w], mxGetClassName(a));
    // A sparse array passes the class test but holds only its nonzeros
    // behind the data pointer; every kernel reads full column-major storage.
    if (mxIsSparse(a))
        fail(g, "inputType", "%s expects %s to be a %s array but got sparse %s instead", g.module,
             name, kWords[w], mxGetClassName(a));
}

void need_scalar(const Gate &g, int pos, const char *name) {
    if (!mxIsScalar(g.prhs[pos]))
        fail(g, "inputSize", "%s expects %s to be a scalar array", g.module, name);
}

void need_count(const Gate &g, int pos, const char *name, const char *rule, int32_t expected) {
    const mxArray *a = g.prhs[pos];
    if (expected < 0 || mxGetNumberOfElements(a) != static_cast<size_t>(expected))
        fail(g, "inputSize", "%s expects %s to be an array of size %s(%d) but got %d instead",
             g.module, name, rule, expected, count(a));
}

void need_columns(const Gate &g, int pos, const char *name, const char *rule, int32_t expected) {
    const mxArray *a = g.prhs[pos];
    if (expected < 0 || mxGetN(a) != static_cast<size_t>(expected))
        fail(g, "inputSize", "%s expects %s to be an array with %s(%d) columns but got %d instead",
             g.module, name, rule, expected, columns(a));
}

void need_lines(const Gate &g, int pos, const char *name, const char *rule, int32_t expected) {
    const mxArray *a = g.prhs[pos];
    if (expected < 0 || mxGetM(a) != static_cast<size_t>(expected))
        fail(g, "inputSize", "%s expects %s to be an array with %s(%d) lines but got %d instead",
             g.module, name, rule, expected, rows(a));
}

void nargout_at_most(const Gate &g, int k) {
    if (g.nlhs > k)
        fail(g, "nargout", "%s expects exactly %d output arguments but got %d instead", g.module, k,
             g.nlhs);
}

int32_t rows(const mxArray *a) { return static_cast<int32_t>(mxGetM(a)); }
int32_t columns(const mxArray *a) { return static_cast<int32_t>(mxGetN(a)); }
int32_t count(const mxArray *a) { return static_cast<int32_t>(mxGetNumberOfElements(a)); }

double scalar(const mxArray *a) { return mxGetScalar(a); }

int32_t truncate(double v, bool *exact) {
    bool ok = true;
    int32_t r = 0;
    if (std::isnan(v)) {
        ok = false;
    } else if (v >= 2147483648.0) {
        ok = false;
        r = INT32_MAX;
    } else if (v <= -2147483649.0) {
        ok = false;
        r = INT32_MIN;
    } else {
        r = static_cast<int32_t>(v);  // truncation toward zero
    }
    if (exact) *exact = ok;
    return r;
}

mxArray *new_double(int32_t m, int32_t n) {
    return mxCreateDoubleMatrix(static_cast<mwSize>(m), static_cast<mwSize>(n), mxREAL);
}

mxArray *new_numeric(int32_t m, int32_t n, mxClassID cls) {
    return mxCreateNumericMatrix(static_cast<mwSize>(m), static_cast<mwSize>(n), cls, mxREAL);
}

mxArray *new_logical(int32_t m, int32_t n) {
    return mxCreateLogicalMatrix(static_cast<mwSize>(m), static_cast<mwSize>(n));
}

void hand_out(const Gate &g, mxArray **plhs, mxArray *const *outs, int k) {
    int n = g.nlhs > 1 ? g.nlhs : 1;
    if (n > k) n = k;
    for (int i = 0; i < n; ++i) plhs[i] = outs[i];
}

}  // namespace gw

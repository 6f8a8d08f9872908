// Hostile calls of every function module: starting from one small valid call
// each, every argument in turn is replaced by empty arrays, scalars,
// non-finite and huge values, and arrays of every other class, and the
// argument and output counts are varied. Whatever comes in, a call either
// succeeds or fails with an identifier of its own module, leaves nothing
// behind, and never brings the host down. Run it in the sanitizer build too
// (-DSANITIZE=ON), where any stray read or write aborts it.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "support.h"
#include "valid_calls.h"

using namespace testing_support;
using namespace mexhost;
using namespace valid_calls;

namespace robustness_test {  // named for its file: test files are compiled together

// --- Reading and writing elements of any class the substitutions make ---

double element(const mxArray *a, size_t k) {
    const void *p = mxGetData(a);
    switch (mxGetClassID(a)) {
    case mxDOUBLE_CLASS: return static_cast<const double *>(p)[k];
    case mxSINGLE_CLASS: return static_cast<const float *>(p)[k];
    case mxLOGICAL_CLASS: return static_cast<const mxLogical *>(p)[k] ? 1 : 0;
    case mxCHAR_CLASS: return static_cast<const mxChar *>(p)[k];
    case mxINT8_CLASS: return static_cast<const int8_t *>(p)[k];
    case mxINT32_CLASS: return static_cast<const int32_t *>(p)[k];
    default: return 0;
    }
}

// MATLAB's conversion to an integer class: rounded, saturated, NaN to 0.
template <class T> T to_integer(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    if (v <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    return static_cast<T>(std::round(v));
}

void put(mxArray *a, size_t k, double v) {
    void *p = mxGetData(a);
    switch (mxGetClassID(a)) {
    case mxDOUBLE_CLASS: static_cast<double *>(p)[k] = v; break;
    case mxSINGLE_CLASS: static_cast<float *>(p)[k] = static_cast<float>(v); break;
    case mxLOGICAL_CLASS: static_cast<mxLogical *>(p)[k] = v != 0; break;
    case mxCHAR_CLASS: static_cast<mxChar *>(p)[k] = to_integer<uint16_t>(v); break;
    case mxINT8_CLASS: static_cast<int8_t *>(p)[k] = to_integer<int8_t>(v); break;
    case mxINT32_CLASS: static_cast<int32_t *>(p)[k] = to_integer<int32_t>(v); break;
    default: break;
    }
}

// An m-by-n array of class cls holding the values of `from` (or `fill`).
Array like(const mxArray *from, mxClassID cls, size_t m, size_t n, const double *fill = nullptr) {
    Array a = numeric(cls, {m, n});
    const size_t have = from ? mxGetNumberOfElements(from) : 0;
    for (size_t k = 0; k < a.numel(); ++k)
        put(a.get(), k, fill ? *fill : (k < have ? element(from, k) : 1.0));
    return a;
}

const size_t kLargeSides[] = {46341, 65535, 2147483647, 2147483648, 4294967295};

struct Variant {
    std::string label;
    Array value;
};

// The substitutions for one argument.
std::vector<Variant> hostile(const mxArray *orig) {
    const mxClassID cls = mxGetClassID(orig);
    const size_t m = mxGetM(orig), n = mxGetN(orig);
    const size_t nm = m ? m : 3, nn = n ? n : 3;
    std::vector<Variant> v;
    v.push_back({"0x0", numeric(cls, {0, 0})});
    v.push_back({"0xN", numeric(cls, {0, nn})});
    v.push_back({"Nx0", numeric(cls, {nm, 0})});
    v.push_back({"1x1", like(orig, cls, 1, 1)});
    // Empty arrays with sides at and past the 32-bit limits: where a packed
    // count n*(n+1)/2 first overflows, the largest packed order, and 2^31-1,
    // 2^31, 2^32-1. They cost nothing to make and must never be narrowed
    // wrapped.
    for (size_t side : kLargeSides) {
        v.push_back({"0x" + std::to_string(side), numeric(cls, {0, side})});
        v.push_back({std::to_string(side) + "x0", numeric(cls, {side, 0})});
    }
    {
        // Its values twice over in a third dimension: m-by-(2n) to every
        // count but the number of dimensions.
        Array deep = numeric(cls, {m, n, 2});
        for (size_t k = 0; k < deep.numel(); ++k) put(deep.get(), k, element(orig, k % (m * n)));
        if (m * n > 0) v.push_back({"m-by-n-by-2", std::move(deep)});
    }
    const double values[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300,
                             -1, 0, 2147483648.0, 3.7};
    for (double x : values) {
        const std::string text = std::to_string(x);
        v.push_back({"scalar " + text, scalar(x)});
        if (m * n > 1) v.push_back({"filled " + text, like(orig, cls, m, n, &x)});
    }
    for (mxClassID c : {mxCHAR_CLASS, mxLOGICAL_CLASS, mxINT8_CLASS, mxINT32_CLASS,
                        mxSINGLE_CLASS, mxDOUBLE_CLASS})
        if (c != cls) v.push_back({std::string("as ") + mxGetClassName(numeric(c, {1, 1})),
                                   like(orig, c, m, n)});
    {
        std::vector<double> re(m * n), im(m * n, 1.0);
        for (size_t k = 0; k < m * n; ++k) re[k] = element(orig, k);
        v.push_back({"complex", complex_doubles(m, n, re, im)});
    }
    v.push_back({"sparse", sparse(m, n, 1)});
    v.push_back({"cell", cell(m, n)});
    v.push_back({"struct", structure(1, 1, {"a"})});
    v.push_back({"function handle", function_handle()});
    return v;
}

std::vector<const mxArray *> view(const ArgValues &a) {
    std::vector<const mxArray *> v;
    for (const Array &x : a) v.push_back(x);
    return v;
}

class Robustness : public LimitedMemory, public ::testing::WithParamInterface<Valid> {};

TEST_P(Robustness, ValidCallAtEveryOutputCount) {
    const Valid &c = GetParam();
    const Module &mod = module(c.module);
    const ArgValues args = c.args();
    ASSERT_TRUE(succeeded(mod.call(c.outputs, view(args)))) << c.label;
    for (int nlhs = 0; nlhs <= c.outputs + 1; ++nlhs) {
        CallResult r = mod.call(nlhs, view(args));
        EXPECT_TRUE(well_behaved(r, c.module, nlhs, c.outputs)) << c.label << ", nlhs " << nlhs;
        EXPECT_EQ(r.ok, nlhs <= c.outputs) << c.label << ", nlhs " << nlhs;
    }
}

TEST_P(Robustness, EveryArgumentCount) {
    const Valid &c = GetParam();
    const Module &mod = module(c.module);
    ArgValues args = c.args();
    args.push_back(scalar(1));
    std::vector<const mxArray *> all = view(args);
    for (size_t k = 0; k <= all.size(); ++k) {
        std::vector<const mxArray *> some(all.begin(), all.begin() + static_cast<long>(k));
        EXPECT_TRUE(well_behaved(mod.call(c.outputs, some), c.module, c.outputs, c.outputs))
            << c.label << ", " << k << " arguments";
    }
}

TEST_P(Robustness, EveryArgumentReplaced) {
    const Valid &c = GetParam();
    const Module &mod = module(c.module);
    const ArgValues args = c.args();
    for (size_t pos = 0; pos < args.size(); ++pos) {
        for (const Variant &v : hostile(args[pos])) {
            std::vector<const mxArray *> in = view(args);
            in[pos] = v.value;
            for (int nlhs : {0, c.outputs})
                EXPECT_TRUE(well_behaved(mod.call(nlhs, in), c.module, nlhs, c.outputs))
                    << c.label << ", argument " << pos + 1 << " " << v.label << ", nlhs " << nlhs;
        }
    }
}

std::string name(const ::testing::TestParamInfo<Valid> &info) {
    std::string s = info.param.label;
    for (char &ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(Modules, Robustness, ::testing::ValuesIn(kValid), name);

}  // namespace

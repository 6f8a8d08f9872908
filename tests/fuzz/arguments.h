// Structure-aware argument lists for the fuzz targets: the fuzzer's bytes
// are read as a sequence of choices (FuzzedDataProvider), each one picking a
// class, a shape or a value from tables that hold the interesting ones: every
// class a caller can pass, empty arrays with sides at and past the 32-bit
// limits, counts at and past every limit, NaN and Inf. Arrays with elements
// stay small, so that a run spends its time in the checks and kernels, not
// in filling memory.
#ifndef TESTS_FUZZ_ARGUMENTS_H
#define TESTS_FUZZ_ARGUMENTS_H

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "mexhost.h"

namespace fuzz_args {

using mexhost::Array;

// Sides of arrays: small ones, and (for empty arrays only) the sides where
// packed counts overflow, the largest packed order, and the 32-bit limits.
inline const size_t kSmallSides[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 17, 33};
inline const size_t kLargeSides[] = {46341, 65535, 65536, 2147483647, 2147483648, 4294967295};

// Values that sit on the edges of every rule a module has.
inline const double kValues[] = {
    0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 8.0, -1.0, -2.0, 0.5, -0.5, 3.7, 1e-10, 4.9e-324,
    -0.0, 1e300, -1e300, 46341.0, 65535.0, 65536.0, 2147483647.0, 2147483648.0,
    4294967295.0, -2147483648.0, -2147483649.0, std::numeric_limits<double>::quiet_NaN(),
    HUGE_VAL, -HUGE_VAL};

inline double pick_value(FuzzedDataProvider &fdp) {
    if (fdp.ConsumeBool()) return fdp.PickValueInArray(kValues);
    return fdp.ConsumeFloatingPoint<double>();
}

inline void put(mxArray *a, size_t k, double v) {
    void *p = mxGetData(a);
    auto to_int = [](double x, double lo, double hi) {
        if (std::isnan(x)) return 0.0;
        return std::round(std::fmin(std::fmax(x, lo), hi));
    };
    switch (mxGetClassID(a)) {
    case mxDOUBLE_CLASS: static_cast<double *>(p)[k] = v; break;
    case mxSINGLE_CLASS: static_cast<float *>(p)[k] = static_cast<float>(v); break;
    case mxLOGICAL_CLASS: static_cast<mxLogical *>(p)[k] = v != 0; break;
    case mxCHAR_CLASS: static_cast<mxChar *>(p)[k] = static_cast<mxChar>(to_int(v, 0, 65535)); break;
    case mxINT8_CLASS: static_cast<int8_t *>(p)[k] = static_cast<int8_t>(to_int(v, -128, 127)); break;
    case mxUINT8_CLASS: static_cast<uint8_t *>(p)[k] = static_cast<uint8_t>(to_int(v, 0, 255)); break;
    case mxINT32_CLASS:
        static_cast<int32_t *>(p)[k] = static_cast<int32_t>(to_int(v, -2147483648.0, 2147483647.0));
        break;
    case mxINT64_CLASS:
        static_cast<int64_t *>(p)[k] = static_cast<int64_t>(to_int(v, -9.2e18, 9.2e18));
        break;
    default: break;
    }
}

inline double get(const mxArray *a, size_t k) {
    const void *p = mxGetData(a);
    switch (mxGetClassID(a)) {
    case mxDOUBLE_CLASS: return static_cast<const double *>(p)[k];
    case mxSINGLE_CLASS: return static_cast<const float *>(p)[k];
    case mxLOGICAL_CLASS: return static_cast<const mxLogical *>(p)[k];
    case mxCHAR_CLASS: return static_cast<const mxChar *>(p)[k];
    case mxINT8_CLASS: return static_cast<const int8_t *>(p)[k];
    case mxUINT8_CLASS: return static_cast<const uint8_t *>(p)[k];
    case mxINT32_CLASS: return static_cast<const int32_t *>(p)[k];
    case mxINT64_CLASS: return static_cast<double>(static_cast<const int64_t *>(p)[k]);
    default: return 0.0;
    }
}

inline const mxClassID kNumericClasses[] = {mxDOUBLE_CLASS, mxSINGLE_CLASS, mxLOGICAL_CLASS,
                                            mxCHAR_CLASS,   mxINT8_CLASS,   mxUINT8_CLASS,
                                            mxINT32_CLASS,  mxINT64_CLASS};

// Dimensions: small ones with at most a few thousand elements, or an empty
// array with large sides; sometimes a third dimension.
inline std::vector<size_t> pick_dims(FuzzedDataProvider &fdp, const std::vector<size_t> &like) {
    switch (fdp.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        if (!like.empty()) return like;  // consistent with the valid argument
        [[fallthrough]];
    case 1: {
        std::vector<size_t> d{fdp.PickValueInArray(kSmallSides), fdp.PickValueInArray(kSmallSides)};
        if (fdp.ConsumeIntegralInRange<int>(0, 7) == 7) d.push_back(fdp.PickValueInArray(kSmallSides));
        return d;
    }
    case 2: {
        // Empty, with a large side (or two).
        std::vector<size_t> d{fdp.PickValueInArray(kLargeSides), fdp.PickValueInArray(kLargeSides)};
        d[fdp.ConsumeBool() ? 0 : 1] = 0;
        if (fdp.ConsumeBool()) d[fdp.ConsumeBool() ? 0 : 1] = fdp.PickValueInArray(kSmallSides);
        if (d[0] != 0 && d[1] != 0) d[0] = 0;
        return d;
    }
    default: {
        // A transposed or stretched copy of the valid shape.
        if (like.size() < 2) return {1, 1};
        std::vector<size_t> d{like[1], like[0]};
        if (fdp.ConsumeBool()) d[fdp.ConsumeBool() ? 0 : 1] += fdp.ConsumeIntegralInRange<size_t>(1, 3);
        return d;
    }
    }
}

// An argument derived from the valid one, or an array of any class.
inline Array pick_argument(FuzzedDataProvider &fdp, const mxArray *valid) {
    std::vector<size_t> like;
    if (valid) {
        const size_t nd = mxGetNumberOfDimensions(valid);
        const size_t *d = mxGetDimensions(valid);
        like.assign(d, d + nd);
    }
    switch (fdp.ConsumeIntegralInRange<int>(0, 15)) {
    case 12: return mexhost::cell(fdp.PickValueInArray(kSmallSides) % 3, 1);
    case 13: return mexhost::structure(1, 1, {"a"});
    case 14: return mexhost::sparse(fdp.PickValueInArray(kSmallSides), 2, 1);
    case 15: {
        const size_t m = fdp.PickValueInArray(kSmallSides) % 4, n = fdp.PickValueInArray(kSmallSides) % 4;
        std::vector<double> re(m * n), im(m * n);
        for (auto &v : re) v = pick_value(fdp);
        for (auto &v : im) v = pick_value(fdp);
        return mexhost::complex_doubles(m, n, re, im);
    }
    default: break;
    }
    const bool same_class = valid && (mxIsNumeric(valid) || mxIsLogical(valid) || mxIsChar(valid)) &&
                            fdp.ConsumeBool();
    const mxClassID cls = same_class ? mxGetClassID(valid) : fdp.PickValueInArray(kNumericClasses);
    std::vector<size_t> dims = pick_dims(fdp, like);
    Array a = mexhost::numeric(cls, dims);
    const size_t n = a.numel();
    const size_t have = valid && same_class ? mxGetNumberOfElements(valid) : 0;
    // Mostly the valid values, a few of them spoiled; or values from the tables.
    const bool keep = have > 0 && fdp.ConsumeBool();
    for (size_t k = 0; k < n; ++k) {
        if (keep && k < have && fdp.ConsumeIntegralInRange<int>(0, 7) != 0)
            put(a.get(), k, get(valid, k));
        else
            put(a.get(), k, pick_value(fdp));
    }
    return a;
}

}  // namespace fuzz_args

#endif

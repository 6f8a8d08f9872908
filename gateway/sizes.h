// The 32-bit size and conversion policy, shared by the gateway framework, the
// block frame and both substitute hosts.
//
// Kernels count in 32-bit signed integers. A host size (64-bit unsigned) is
// narrowed only after it has been found to fit; a size derived from others
// (sums, products, packed triangles) is computed in 64 bits and must fit in
// turn. A number read as a count or index is truncated toward zero by the one
// rule below.
#ifndef GATEWAY_SIZES_H
#define GATEWAY_SIZES_H

#include <cmath>
#include <cstdint>
#include <cstring>

namespace sizes {

constexpr int64_t kMax = INT32_MAX;

// A derived count that a kernel can take: from 0 to 2^31-1.
inline bool fits(int64_t v) { return v >= 0 && v <= kMax; }
// A host size (rows, columns, elements) that narrows without loss.
inline bool fits_size(uint64_t v) { return v <= static_cast<uint64_t>(kMax); }

// A value wrapped to 32 bits as the host's own width arithmetic gives it, for
// block widths compared with what the host proposes.
inline int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Elements of a packed n-by-n triangle, n*(n+1)/2, exact for every 32-bit n.
inline int64_t packed(int64_t n) { return n * (n + 1) / 2; }
// The largest order whose packed triangle fits 32 bits.
constexpr int32_t kMaxPackedOrder = 65535;

// Truncation toward zero to 32 bits, the one rule for every number read as a
// count, index, mode or width: values beyond the 32-bit range saturate and
// NaN gives 0; `exact` (if given) tells whether v was a number within the
// range, so that callers which refuse such values can.
inline int32_t truncate(double v, bool *exact = nullptr) {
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
        r = static_cast<int32_t>(v);
    }
    if (exact) *exact = ok;
    return r;
}

// A whole number that a 32-bit count, index or width holds unchanged.
inline bool whole(double v) {
    bool exact = false;
    const int32_t r = truncate(v, &exact);
    return exact && r == v;
}

// The quiet NaN every module writes as a fill value (sign bit clear).
inline double quiet_nan() {
    const uint64_t bits = 0x7FF8000000000000ULL;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

}  // namespace sizes

#endif

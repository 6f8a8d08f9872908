// Derived sizes in the 32-bit signed arithmetic of the size rules, computed
// without overflow.
#ifndef GATEWAY_SIZES_H
#define GATEWAY_SIZES_H

#include <cstdint>

namespace sizes {

// A value wrapped to 32 bits, as a 32-bit sum or product of the same sizes
// would give it (for absurd sizes no array can then match it).
inline int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Elements of a packed n-by-n triangle, n*(n+1)/2, or -1 when that does not
// fit 32 bits: no array can match -1, while a wrapped value could.
inline int32_t packed_count(int32_t n) {
    const int64_t k = static_cast<int64_t>(n) * (static_cast<int64_t>(n) + 1) / 2;
    return k <= INT32_MAX ? static_cast<int32_t>(k) : -1;
}

}  // namespace sizes

#endif

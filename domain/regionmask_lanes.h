// regionmask's scan over the interior grid in a form the compiler turns
// into vector code on each path: one plain loop per interior column and
// side, comparing a column of the map with the level and ANDing the
// admission bytes. Exact comparisons only, so every path gives the bytes of
// region_scan (regionmask_kernel.h), which it replaces for double maps.
#ifndef DOMAIN_REGIONMASK_LANES_H
#define DOMAIN_REGIONMASK_LANES_H

#include <cstdint>

#include "gateway/simd.h"

namespace regionmask_lanes {

template <int L>
__attribute__((always_inline)) inline void scan_columns(uint8_t *out, const double *fx,
                                                        double fb, double ip,
                                                        const uint8_t *oxy, int32_t nzy,
                                                        int32_t nry) {
    const bool above = ip > 0.0;
    const int64_t stride = static_cast<int64_t>(nzy) + 2;
    for (int32_t j = 0; j < nry; ++j) {
        const double *col = fx + stride * (j + 1) + 1;
        uint8_t *o = out + static_cast<int64_t>(nzy) * j;
        const uint8_t *m = oxy + static_cast<int64_t>(nzy) * j;
        if (above)
            for (int32_t i = 0; i < nzy; ++i) o[i] = m[i] & (col[i] > fb);
        else
            for (int32_t i = 0; i < nzy; ++i) o[i] = m[i] & (col[i] < fb);
    }
}

// The loops above are left to the vectoriser, which -O2 runs only for the
// cheapest loops; here it runs for these.
#pragma GCC push_options
#pragma GCC optimize("tree-vectorize")
SIMD_PATHS(region_scan, scan_columns,
           (uint8_t *out, const double *fx, double fb, double ip, const uint8_t *oxy,
            int32_t nzy, int32_t nry),
           (out, fx, fb, ip, oxy, nzy, nry))
#pragma GCC pop_options

}  // namespace regionmask_lanes

#endif

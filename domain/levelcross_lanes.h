// levelcross's search for one quantity per point (G = 1) with the walk down
// the profile screened in blocks: a loop the compiler vectorises marks the
// segments of a block on which the first or second rule of level_cross
// (levelcross_kernel.h) can hold, and only those, and segment 0 for the
// third rule, are then tried in walk order with exactly level_cross's tests
// and arithmetic. The marks compute the same products and comparisons as
// the rules, so the crossings found, their order and their values are those
// of level_cross.
#ifndef DOMAIN_LEVELCROSS_LANES_H
#define DOMAIN_LEVELCROSS_LANES_H

#include <cstdint>
#include <cstring>

#include "gateway/simd.h"

namespace levelcross_lanes {

// Segments screened at a time; marks holds that many bytes.
constexpr int32_t kBlock = 256;

template <int L>
__attribute__((always_inline)) inline void level_cross_lanes(double *out, const double *aq,
                                                             const double *qq,
                                                             const double *qr, double fill,
                                                             int32_t nq, int32_t nr,
                                                             int32_t nar, uint8_t *marks) {
    const int64_t total = static_cast<int64_t>(nr) * nar;
    for (int64_t k = 0; k < total; ++k) out[k] = fill;
    if (nr <= 0 || nar <= 0 || nq <= 1) return;

    for (int32_t k = 0; k < nr; ++k) {
        const double v = qr[k];
        int32_t c = 0;
        for (int32_t top = nq - 2; top >= 0 && c < nar; top -= kBlock) {
            const int32_t low = top - kBlock + 1 > 0 ? top - kBlock + 1 : 0;
            uint8_t marked = 0;
            for (int32_t s = low; s <= top; ++s) {
                const uint8_t mark = ((v - qq[s]) * (v - qq[s + 1]) < 0.0) | (v == qq[s + 1]);
                marks[s - low] = mark;
                marked |= mark;
            }
            if (!marked && low > 0) continue;  // nothing in the block, and not segment 0
            for (int32_t s = top; s >= low && c < nar; --s) {
                // Eight unmarked segments at a time (never past segment 0,
                // which the third rule may still take).
                if (s - 7 > low) {
                    uint64_t eight;
                    std::memcpy(&eight, marks + (s - 7 - low), sizeof eight);
                    if (eight == 0 && s - 7 > 0) {
                        s -= 7;
                        continue;
                    }
                }
                if (!marks[s - low] && s != 0) continue;
                const double q0 = qq[s], q1 = qq[s + 1];
                const double *a0 = aq + s;
                const double *a1 = a0 + 1;
                double *dst = out + (k + static_cast<int64_t>(nr) * c);
                if ((v - q0) * (v - q1) < 0.0) {
                    const double t = (v - q1) / (q1 - q0);
                    dst[0] = (a1[0] - a0[0]) * t + a1[0];
                    ++c;
                } else if (v == q1) {
                    dst[0] = a1[0];
                    ++c;
                } else if (s == 0 && v == q0) {
                    dst[0] = a0[0];
                    ++c;
                }
            }
        }
    }
}

#pragma GCC push_options
#pragma GCC optimize("tree-vectorize")
SIMD_PATHS(level_cross, level_cross_lanes,
           (double *out, const double *aq, const double *qq, const double *qr, double fill,
            int32_t nq, int32_t nr, int32_t nar, uint8_t *marks),
           (out, aq, qq, qr, fill, nq, nr, nar, marks))
#pragma GCC pop_options

}  // namespace levelcross_lanes

#endif

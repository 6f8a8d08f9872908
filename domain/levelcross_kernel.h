// Level-crossing search along a sampled profile, for double (levelcross, one
// quantity per point) and single precision (the levelcrossblock kernel,
// levelcrossf, G quantities per point).
#ifndef DOMAIN_LEVELCROSS_KERNEL_H
#define DOMAIN_LEVELCROSS_KERNEL_H

#include <cstdint>

#include "gateway/simd.h"

// out holds g*nr*nar values: the value of quantity gi for query k at its
// crossing c lies at gi + g*(k + nr*c). aq is g-by-nq (column p holds the g
// quantities of profile point p), qq the nq profile values, qr the nr query
// levels. Every place starts at fill; then each query walks the segments
// from the end of the profile back to its start and records, in the order
// met, up to nar crossings:
//   1. (v-q0)*(v-q1) < 0: a strict crossing, interpolated linearly with
//      t = (v-q1)/(q1-q0) in [-1, 0] as (a1-a0)*t + a1;
//   2. v == q1: a hit on the upper point, its quantities copied;
//   3. on the last segment only, v == q0: a hit on the first point.
// The first rule that holds decides the segment. Testing each point only as
// the upper end of the segment below it makes a level through an interior
// point count once, and a flat segment never reaches the division. The
// interpolation's product and sum take their operands in the order written
// (simd::add, simd::mul), as levelcross_lanes.h does, so NaNs come out alike.
template <class T>
void level_cross(T *out, const T *aq, const T *qq, const T *qr, T fill, int32_t nq, int32_t g,
                 int32_t nr, int32_t nar) {
    const int32_t total = g * nr * nar;
    for (int32_t k = 0; k < total; ++k) out[k] = fill;
    if (nr <= 0 || nar <= 0 || nq <= 1) return;

    for (int32_t k = 0; k < nr; ++k) {
        const T v = qr[k];
        int32_t c = 0;
        for (int32_t s = nq - 2; s >= 0; --s) {
            const T q0 = qq[s], q1 = qq[s + 1];
            const T *a0 = aq + g * s;
            const T *a1 = a0 + g;
            T *dst = out + g * (k + nr * c);
            if ((v - q0) * (v - q1) < static_cast<T>(0)) {
                const T t = (v - q1) / (q1 - q0);
                for (int32_t gi = 0; gi < g; ++gi)
                    dst[gi] = simd::add<2>(simd::mul<2>(a1[gi] - a0[gi], t), a1[gi]);
                ++c;
            } else if (v == q1) {
                for (int32_t gi = 0; gi < g; ++gi) dst[gi] = a1[gi];
                ++c;
            } else if (s == 0 && v == q0) {
                for (int32_t gi = 0; gi < g; ++gi) dst[gi] = a0[gi];
                ++c;
            }
            if (c == nar) break;
        }
    }
}

#endif

// levelcross's search for one quantity per point (G = 1), walking the
// profile in blocks of kBlock segments with an index of each block's range.
//
// A segment can take level v only when v lies within the values of its two
// points that are not NaN: the first rule of level_cross
// (levelcross_kernel.h) needs (v-q0)*(v-q1) < 0, so both differences are
// numbers of opposite sign and v lies strictly between q0 and q1; the second
// and third need v equal to a point. So a block whose smallest and largest
// non-NaN point values do not enclose v holds no crossing of v and is passed
// over (a NaN level, or a block of NaNs, encloses nothing: no rule holds
// there either). In a block that encloses v, a loop the compiler vectorises
// marks the segments on which the first or second rule can hold, and only
// those, and segment 0 for the third rule, are tried in walk order with
// exactly level_cross's tests and arithmetic, its operands in the same
// order (simd::add, simd::mul), so that NaNs come out alike. The crossings
// found, their order and their values are those of level_cross.
#ifndef DOMAIN_LEVELCROSS_LANES_H
#define DOMAIN_LEVELCROSS_LANES_H

#include <cstdint>
#include <cstring>
#include <limits>

#include "gateway/simd.h"

#if SIMD_X86_64
#include <emmintrin.h>
#endif

namespace levelcross_lanes {

// Segments in a block; marks holds that many bytes.
constexpr int32_t kBlock = 64;  // one bit per segment of a 64-bit word

// Doubles of index for a profile of nq points: the low and the high value
// of each block.
inline int64_t index_size(int32_t nq) {
    return nq > 1 ? 2 * ((static_cast<int64_t>(nq) - 2) / kBlock + 1) : 0;
}

// Block b covers segments b*kBlock to its top, points b*kBlock to top+1.
// lo[b] and hi[b] are the least and greatest of those points that are not
// NaN (+Inf and -Inf when all are NaN).
template <int L>
__attribute__((always_inline)) inline void block_ranges(const double *qq, int32_t nq,
                                                        double *lo, double *hi) {
    const int32_t nseg = nq - 1;
    for (int32_t b = 0, first = 0; first < nseg; ++b, first += kBlock) {
        const int32_t end = (nseg - first > kBlock ? first + kBlock : nseg) + 1;
        double mn[L], mx[L];
        for (int j = 0; j < L; ++j) {
            mn[j] = std::numeric_limits<double>::infinity();
            mx[j] = -std::numeric_limits<double>::infinity();
        }
        int32_t p = first;
        for (; p + L <= end; p += L)
            for (int j = 0; j < L; ++j) {
                const double q = qq[p + j];  // a NaN compares false and is kept out
                mn[j] = q < mn[j] ? q : mn[j];
                mx[j] = q > mx[j] ? q : mx[j];
            }
        for (; p < end; ++p) {
            const double q = qq[p];
            mn[0] = q < mn[0] ? q : mn[0];
            mx[0] = q > mx[0] ? q : mx[0];
        }
        for (int j = 1; j < L; ++j) {
            mn[0] = mn[j] < mn[0] ? mn[j] : mn[0];
            mx[0] = mx[j] > mx[0] ? mx[j] : mx[0];
        }
        lo[b] = mn[0];
        hi[b] = mx[0];
    }
}

// Whether any of the eight ranges [lo[j], hi[j]] holds v, compared two or
// four to a vector (two on the baseline path, where wider ones are split
// poorly).
template <int L>
__attribute__((always_inline)) inline bool any_encloses(const double *lo, const double *hi,
                                                        double v) {
#if SIMD_X86_64
    if constexpr (L == 2) {
        const __m128d vv = _mm_set1_pd(v);
        const __m128d in0 = _mm_and_pd(_mm_cmple_pd(_mm_loadu_pd(lo), vv),
                                       _mm_cmple_pd(vv, _mm_loadu_pd(hi)));
        const __m128d in1 = _mm_and_pd(_mm_cmple_pd(_mm_loadu_pd(lo + 2), vv),
                                       _mm_cmple_pd(vv, _mm_loadu_pd(hi + 2)));
        const __m128d in2 = _mm_and_pd(_mm_cmple_pd(_mm_loadu_pd(lo + 4), vv),
                                       _mm_cmple_pd(vv, _mm_loadu_pd(hi + 4)));
        const __m128d in3 = _mm_and_pd(_mm_cmple_pd(_mm_loadu_pd(lo + 6), vv),
                                       _mm_cmple_pd(vv, _mm_loadu_pd(hi + 6)));
        return _mm_movemask_pd(_mm_or_pd(_mm_or_pd(in0, in1), _mm_or_pd(in2, in3))) != 0;
    } else
#endif
    {
        typedef double v4 __attribute__((vector_size(32)));
        typedef int64_t i4 __attribute__((vector_size(32)));
        const v4 vv = {v, v, v, v};
        v4 l0, l1, h0, h1;
        std::memcpy(&l0, lo, sizeof l0);
        std::memcpy(&l1, lo + 4, sizeof l1);
        std::memcpy(&h0, hi, sizeof h0);
        std::memcpy(&h1, hi + 4, sizeof h1);
        const i4 in = ((l0 <= vv) & (vv <= h0)) | ((l1 <= vv) & (vv <= h1));
        return (in[0] | in[1] | in[2] | in[3]) != 0;
    }
}

// index holds index_size(nq) doubles, marks kBlock bytes.
template <int L>
__attribute__((always_inline)) inline void level_cross_lanes(double *out, const double *aq,
                                                             const double *qq,
                                                             const double *qr, double fill,
                                                             int32_t nq, int32_t nr,
                                                             int32_t nar, double *index,
                                                             uint8_t *marks) {
    const int64_t total = static_cast<int64_t>(nr) * nar;
    for (int64_t k = 0; k < total; ++k) out[k] = fill;
    if (nr <= 0 || nar <= 0 || nq <= 1) return;

    const int32_t nblocks = static_cast<int32_t>(index_size(nq) / 2);
    double *lo = index, *hi = index + nblocks;
    block_ranges<L>(qq, nq, lo, hi);

    for (int32_t k = 0; k < nr; ++k) {
        const double v = qr[k];
        int32_t c = 0;
        for (int32_t b = nblocks - 1; b >= 0 && c < nar; --b) {
            // Eight blocks out of range at a time.
            if (b >= 7 && !any_encloses<L>(lo + b - 7, hi + b - 7, v)) {
                b -= 7;
                continue;
            }
            if (!(lo[b] <= v && v <= hi[b])) continue;
            const int32_t low = b * kBlock;
            const int32_t top = b == nblocks - 1 ? nq - 2 : low + kBlock - 1;
            for (int32_t s = low; s <= top; ++s)
                marks[s - low] = ((v - qq[s]) * (v - qq[s + 1]) < 0.0) | (v == qq[s + 1]);
            for (int32_t i = top - low + 1; i < kBlock; ++i) marks[i] = 0;
            // The marks as bits, segment low + i at bit i: a multiply gathers
            // eight 0/1 bytes into one byte without carries.
            uint64_t bits = 0;
            for (int32_t i = 0; i < kBlock; i += 8) {
                uint64_t eight;
                std::memcpy(&eight, marks + i, sizeof eight);
                bits |= ((eight * 0x0102040810204080ull) >> 56) << i;
            }
            if (low == 0) bits |= 1;  // segment 0, which the third rule may still take
            while (bits && c < nar) {
                const int32_t i = 63 - __builtin_clzll(bits);
                bits &= ~(uint64_t{1} << i);
                const int32_t s = low + i;
                const double q0 = qq[s], q1 = qq[s + 1];
                const double *a0 = aq + s;
                const double *a1 = a0 + 1;
                double *dst = out + (k + static_cast<int64_t>(nr) * c);
                if ((v - q0) * (v - q1) < 0.0) {
                    const double t = (v - q1) / (q1 - q0);
                    dst[0] = simd::add<L>(simd::mul<L>(a1[0] - a0[0], t), a1[0]);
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
            int32_t nq, int32_t nr, int32_t nar, double *index, uint8_t *marks),
           (out, aq, qq, qr, fill, nq, nr, nar, index, marks))
#pragma GCC pop_options

}  // namespace levelcross_lanes

#endif

// critpoints kernels: the sign-change count around a node on its six-node
// neighbourhood, and a branch-free pre-test that passes over the nodes that
// are plainly on a slope.
//
// Neighbour cycle of node (i, j): for even j (i-1, j), (i, j-1), (i+1, j-1),
// (i+1, j), (i+1, j+1), (i, j+1); for odd j the same mirrored in the row.
// This triangulates the grid with diagonals that alternate in direction
// from one column pair to the next.
#ifndef MAPGEOM_CRITPOINTS_KERNEL_H
#define MAPGEOM_CRITPOINTS_KERNEL_H

#include <cstdint>
#include <cstring>

#include "gateway/simd.h"

namespace critpoints_kernel {

// Number of sign changes around the closed cycle of differences, halved.
// Zeros and NaNs never become the running sign; a NaN first difference (the
// node or a neighbour is NaN) compares false everywhere and gives 0.
inline int32_t half_sign_changes(const double d[6]) {
    int32_t first = 0;
    while (first < 6 && d[first] == 0.0) ++first;
    if (first == 6) return 0;
    int32_t changes = 0;
    double current = d[first];
    for (int32_t k = first + 1; k < 6; ++k)
        if (current * d[k] < 0.0) {
            ++changes;
            current = d[k];
        }
    if (current * d[first] < 0.0) ++changes;
    return changes / 2;
}

// Below this magnitude a product of two differences could underflow to
// zero and hide a sign change from half_sign_changes.
constexpr double kPlainMagnitude = 1e-150;

// For the interior rows i = 1..nx-2 of column j (c0, between columns cm and
// cp), maybe[i] := 0 when the node is plainly on a slope, 1 otherwise.
// Plainly on a slope: every difference is a number of magnitude above
// kPlainMagnitude, so none is zero, NaN or small enough for a product to
// underflow, and the signs change exactly twice around the cycle. For such
// a node half_sign_changes counts every change of sign and gives 1; every
// other node is left to it. Rows 0 and nx-1 are not written.
//
// The tests work on the bits of the differences (integer lanes only, which
// every path compiles to plain vector code): magnitude bits above those of
// kPlainMagnitude and at most those of infinity, and the sign bit, which for
// such a number says d < 0.
template <int L>
__attribute__((always_inline)) inline void slope_pretest_lanes(uint8_t *maybe, const double *cm,
                                                               const double *c0,
                                                               const double *cp, int32_t nx,
                                                               bool odd) {
    typedef typename simd::Doubles<L>::type V;
    typedef typename simd::Doubles<L>::bits U;
    const int32_t da = odd ? 1 : -1, db = -da;  // row offsets of neighbours a and b
    uint64_t small_bits, inf_bits;
    const double inf = __builtin_inf();
    std::memcpy(&small_bits, &kPlainMagnitude, sizeof small_bits);
    std::memcpy(&inf_bits, &inf, sizeof inf_bits);
    const uint64_t magnitude = ~(uint64_t{1} << 63);
    int32_t i = 1;
    for (; i + L <= nx - 1; i += L) {
        const V f = simd::load<V>(c0 + i);
        const V d[6] = {simd::load<V>(c0 + i + da) - f, simd::load<V>(cm + i) - f,
                        simd::load<V>(cm + i + db) - f, simd::load<V>(c0 + i + db) - f,
                        simd::load<V>(cp + i + db) - f, simd::load<V>(cp + i) - f};
        U plain = U{} + 1, flips = U{};
        U sign_before = (U)d[5] >> 63;
#pragma GCC unroll 6
        for (int k = 0; k < 6; ++k) {
            const U bits = (U)d[k];
            const U mag = bits & magnitude;
            plain &= ((small_bits - mag) >> 63) & (((inf_bits - mag) >> 63) ^ 1);
            const U sign = bits >> 63;
            flips += sign ^ sign_before;
            sign_before = sign;
        }
        const U other = (plain ^ 1) | (flips ^ 2);  // zero for a plain slope
        typedef uint8_t B __attribute__((vector_size(L)));
        const B bytes = __builtin_convertvector((other | -other) >> 63, B);
        std::memcpy(maybe + i, &bytes, L);
    }
    for (; i <= nx - 2; ++i) maybe[i] = 1;
}

SIMD_PATHS(slope_pretest, slope_pretest_lanes,
           (uint8_t *maybe, const double *cm, const double *c0, const double *cp, int32_t nx,
            bool odd),
           (maybe, cm, c0, cp, nx, odd))

}  // namespace critpoints_kernel

#endif

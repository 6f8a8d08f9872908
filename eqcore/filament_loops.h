// A filament's flux at many points, several at a time on each vector path
// of the kernels (gateway/simd.h), with the same bits as the one-point form.
#ifndef EQCORE_FILAMENT_LOOPS_H
#define EQCORE_FILAMENT_LOOPS_H

#include <cmath>
#include <cstdint>

#include "basis/legendreke_kernel.h"
#include "eqcore/eqcore.h"
#include "gateway/simd.h"

namespace filament_loops {

// col[p] += filament_flux(r[p], z[p], rc, zc, radius) * turns for n points,
// L at a time: the lanes take line_flux's operations in its order. Only the
// logarithm is taken point by point (the same libm call as the one-point
// form), in a pass of its own over a chunk, so that no vector is held across
// a call. A group of L points with one inside the wire, or with a parameter
// the one-point form treats apart, goes through the one-point form.
template <int L>
__attribute__((always_inline)) inline void add_filament_flux_lanes(
    double *col, const double *r, const double *z, double rc, double zc, double radius,
    double turns, int32_t n) {
    typedef typename simd::Doubles<L>::type V;
    constexpr int32_t kChunk = 128;  // points, a multiple of every L
    const double a2 = radius > 0 ? radius * radius : -1.0;
    alignas(64) double m_[kChunk], m1_[kChunk], beta2_[kChunk], lg_[kChunk];
    bool plain_[kChunk / L];
    int32_t p0 = 0;
    for (; p0 + L <= n; p0 += kChunk) {
        const int32_t groups = (n - p0 < kChunk ? n - p0 : kChunk) / L;
        for (int32_t g = 0; g < groups; ++g) {
            const int32_t p = p0 + g * L;
            const V rv = simd::load<V>(r + p), dz = simd::load<V>(z + p) - zc;
            const V dr = rv - rc;
            const V rho2 = dr * dr + dz * dz;
            const V beta2 = (rv + rc) * (rv + rc) + dz * dz;
            const V m = 4 * rv * rc / beta2;
            const V m1 = 1.0 - m;
            bool plain = true;
            for (int l = 0; l < L; ++l)
                plain = plain && !(rho2[l] < a2) && m1[l] > 0.0 && m1[l] <= 1.0;
            plain_[g] = plain;
            simd::store(m_ + g * L, m);
            simd::store(m1_ + g * L, m1);
            simd::store(beta2_ + g * L, beta2);
        }
        for (int32_t g = 0; g < groups; ++g)
            if (plain_[g])
                for (int l = 0; l < L; ++l) lg_[g * L + l] = std::log(m1_[g * L + l]);
        for (int32_t g = 0; g < groups; ++g) {
            const int32_t p = p0 + g * L;
            if (!plain_[g]) {
                for (int l = 0; l < L; ++l)
                    col[p + l] += eqcore::filament_flux(r[p + l], z[p + l], rc, zc, radius) * turns;
                continue;
            }
            const V m = simd::load<V>(m_ + g * L), m1 = simd::load<V>(m1_ + g * L);
            const V lg = simd::load<V>(lg_ + g * L), beta2 = simd::load<V>(beta2_ + g * L);
            V root;
            for (int l = 0; l < L; ++l) root[l] = std::sqrt(beta2[l]);
            const V k = legendreke_kernel::first_kind_with(m1, lg);
            const V e = legendreke_kernel::second_kind_above_zero(m1, lg);
            const V flux = (eqcore::kMu0 / (2 * eqcore::kPi)) * root * ((1 - m / 2) * k - e);
            simd::store(col + p, simd::load<V>(col + p) + flux * turns);
        }
        if (groups * L < kChunk) {
            p0 += groups * L;
            break;
        }
    }
    for (int32_t p = p0; p < n; ++p) col[p] += eqcore::filament_flux(r[p], z[p], rc, zc, radius) * turns;
}

SIMD_PATHS(add_filament_flux, add_filament_flux_lanes,
           (double *col, const double *r, const double *z, double rc, double zc, double radius,
            double turns, int32_t n),
           (col, r, z, rc, zc, radius, turns, n))

}  // namespace filament_loops

#endif

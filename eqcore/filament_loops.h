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
// L at a time: the lanes take line_flux's operations in its order, and only
// the logarithm is taken lane by lane (the same libm call as the one-point
// form); a group with a point inside the wire, or a parameter the one-point
// form treats apart, goes through the one-point form.
template <int L>
__attribute__((always_inline)) inline void add_filament_flux_lanes(
    double *col, const double *r, const double *z, double rc, double zc, double radius,
    double turns, int32_t n) {
    typedef typename simd::Doubles<L>::type V;
    int32_t p = 0;
    const double a2 = radius > 0 ? radius * radius : -1.0;
    for (; p + L <= n; p += L) {
        const V rv = simd::load<V>(r + p), dz = simd::load<V>(z + p) - zc;
        const V dr = rv - rc;
        const V rho2 = dr * dr + dz * dz;
        const V beta2 = (rv + rc) * (rv + rc) + dz * dz;
        const V m = 4 * rv * rc / beta2;
        const V m1 = 1.0 - m;
        bool plain = true;
        for (int l = 0; l < L; ++l)
            plain = plain && !(rho2[l] < a2) && m1[l] > 0.0 && m1[l] <= 1.0;
        if (!plain) {
            for (int l = 0; l < L; ++l)
                col[p + l] += eqcore::filament_flux(r[p + l], z[p + l], rc, zc, radius) * turns;
            continue;
        }
        V lg, root;
        for (int l = 0; l < L; ++l) lg[l] = std::log(m1[l]);
        for (int l = 0; l < L; ++l) root[l] = std::sqrt(beta2[l]);
        const V k = legendreke_kernel::first_kind_with(m1, lg);
        const V e = legendreke_kernel::second_kind_above_zero(m1, lg);
        const V flux = (eqcore::kMu0 / (2 * eqcore::kPi)) * root * ((1 - m / 2) * k - e);
        simd::store(col + p, simd::load<V>(col + p) + flux * turns);
    }
    for (; p < n; ++p) col[p] += eqcore::filament_flux(r[p], z[p], rc, zc, radius) * turns;
}

SIMD_PATHS(add_filament_flux, add_filament_flux_lanes,
           (double *col, const double *r, const double *z, double rc, double zc, double radius,
            double turns, int32_t n),
           (col, r, z, rc, zc, radius, turns, n))

}  // namespace filament_loops

#endif

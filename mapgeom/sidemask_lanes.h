// sidemask's list form in a form the compiler turns into vector code on
// each path: the references in the outer loop and the points in the inner
// one, every point's byte ANDed with each reference's verdict. A point's
// result is the AND of the verdicts, which the comparisons decide exactly,
// so testing every reference gives the bytes of stopping at the first
// rejection, as the scalar form in sidemask.cpp (and the tests' oracle) does.
#ifndef MAPGEOM_SIDEMASK_LANES_H
#define MAPGEOM_SIDEMASK_LANES_H

#include <cmath>
#include <cstdint>
#include <cstring>

#include "gateway/simd.h"

namespace sidemask_lanes {

struct References {
    const double *rx, *zx, *vrx, *vzx;
    int32_t n;
};

// 1 when no reference rejects (r, z). Both tests are ordered comparisons, so
// a NaN on either side never rejects. Across the line the dot product changes
// sign; the cone's boundary is where the perpendicular part |cross| reaches
// dot/A, and a negative A widens the half-plane by a wedge instead.
inline unsigned char admitted(const References &x, double a, bool half_plane, double r,
                              double z) {
    for (int32_t k = 0; k < x.n; ++k) {
        const double dr = r - x.rx[k];
        const double dz = z - x.zx[k];
        const double dot = dr * x.vrx[k] + dz * x.vzx[k];
        if (half_plane) {
            if (0.0 > dot) return 0;
        } else {
            const double cross = dr * x.vzx[k] - dz * x.vrx[k];
            if (std::fabs(cross) * a > dot) return 0;
        }
    }
    return 1;
}

// Points paired by linear position (mask byte p for (r[p], z[p])), reference
// by reference over all points: the bytes of admitted() point by point.
template <int L>
__attribute__((always_inline)) inline void mask_points_lanes(uint8_t *mask, double a,
                                                             const double *rx,
                                                             const double *zx,
                                                             const double *vrx,
                                                             const double *vzx, int32_t nx,
                                                             const double *r, const double *z,
                                                             int32_t n) {
    std::memset(mask, 1, static_cast<size_t>(n > 0 ? n : 0));
    const bool half_plane = (a == 0.0);
    for (int32_t k = 0; k < nx; ++k) {
        const double x0 = rx[k], z0 = zx[k], vr = vrx[k], vz = vzx[k];
        if (half_plane)
            for (int32_t p = 0; p < n; ++p) {
                const double dot = (r[p] - x0) * vr + (z[p] - z0) * vz;
                mask[p] &= static_cast<uint8_t>(!(0.0 > dot));
            }
        else
            for (int32_t p = 0; p < n; ++p) {
                const double dr = r[p] - x0, dz = z[p] - z0;
                const double dot = dr * vr + dz * vz;
                const double cross = dr * vz - dz * vr;
                mask[p] &= static_cast<uint8_t>(!(std::fabs(cross) * a > dot));
            }
    }
}

#pragma GCC push_options
#pragma GCC optimize("tree-vectorize")
SIMD_PATHS(mask_points, mask_points_lanes,
           (uint8_t *mask, double a, const double *rx, const double *zx, const double *vrx,
            const double *vzx, int32_t nx, const double *r, const double *z, int32_t n),
           (mask, a, rx, zx, vrx, vzx, nx, r, z, n))
#pragma GCC pop_options

}  // namespace sidemask_lanes

#endif

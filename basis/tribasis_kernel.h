// The values of the tribasis set: one P-group function q2*X and two T-group
// functions q3*X, q3*X*(X - D) (X = psi - FB, D = FA - FB), in slots 0, 1
// and 2. Every one carries the factor X, so p' and FF' vanish on the
// boundary with no constraint. With `off` functions 1 and 3 are switched
// off (slot 1 alone is written). The tribasis module and the equilibrium
// code both call these, so that there is one copy of the arithmetic;
// outputs are the caller's, zero-filled before the call.
#ifndef BASIS_TRIBASIS_KERNEL_H
#define BASIS_TRIBASIS_KERNEL_H

#include <cstddef>
#include <cstdint>

#include "basis/interior.h"

namespace tribasis_kernel {

constexpr double kMinusThird = -0.3333333333333333;

// The functions over the domain (MODE 1): u is the map around the
// nzy-by-nry interior, mask its int8 mask, q2 and q3 the column weights (nry
// each); a and b the flux on the axis and on the boundary. f is
// (nzy*nry)-by-3, column-major; sum and prim (3 each) take the values and
// the weighted primitives from X = 0 summed over the points the mask keeps.
inline void domain_values(double *f, double *sum, double *prim, const double *u,
                          const int8_t *mask, const double *q2, const double *q3, double a,
                          double b, bool off, int32_t nzy, int32_t nry) {
    const double d = a - b;
    const ptrdiff_t n = static_cast<ptrdiff_t>(nzy) * nry;
    double *f1 = f, *f2 = f + n, *f3 = f + 2 * n;
    basis::for_each_inside(u, mask, b, nzy, nry, [&](ptrdiff_t k, int32_t j, double x) {
        if (off) {
            const double t2 = q3[j] * x;
            f2[k] = t2;
            sum[1] += t2;
            prim[1] += (x * 0.5) * t2;
            return;
        }
        const double t1 = q2[j] * x;
        const double t2 = q3[j] * x;
        const double t3 = (x - d) * t2;
        f1[k] = t1;
        f2[k] = t2;
        f3[k] = t3;
        sum[0] += t1;
        sum[1] += t2;
        sum[2] += t3;
        const double h = (x * 0.5) * x;
        prim[0] += q2[j] * h;
        prim[1] += h * q3[j];
        prim[2] += ((x * basis::kTwoThirds) - d) * (h * q3[j]);
    });
}

// Unweighted functions of the normalised flux x (n values) and their
// primitives from x = 1 (MODE 2): f and prim are n-by-3.
inline void normalised_values(double *f, double *prim, const double *x, int32_t n) {
    double *f1 = f, *f2 = f + n, *f3 = f + 2 * static_cast<ptrdiff_t>(n);
    double *p1 = prim, *p2 = prim + n, *p3 = prim + 2 * static_cast<ptrdiff_t>(n);
    for (int32_t i = 0; i < n; ++i) {
        const double xm = x[i] - 1.0;
        const double gi = (xm * 0.5) * xm;
        f1[i] = xm;
        f2[i] = xm;
        f3[i] = x[i] * xm;
        p1[i] = gi;
        p2[i] = gi;
        p3[i] = ((x[i] + 0.5) * basis::kTwoThirds) * gi;
    }
}

// Values and primitives at the axis, X = D (MODE 5): f and prim have 3
// entries.
inline void axis_values(double *f, double *prim, double a, double b, bool off) {
    const double d = a - b;
    const double h = (0.5 * d) * d;
    f[1] = d;
    prim[1] = h;
    if (!off) {
        f[0] = d;
        prim[0] = h;
        prim[2] = (h * kMinusThird) * d;
    }
}

}  // namespace tribasis_kernel

#endif

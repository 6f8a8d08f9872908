// Complete elliptic integrals K(m) and E(m): Hastings' polynomial-and-
// logarithm approximations (Abramowitz and Stegun 17.3.34 and 17.3.36),
// absolute error at most 2e-8. The legendreke module and the equilibrium
// code both call these, so that there is one copy of the arithmetic.
#ifndef BASIS_LEGENDREKE_KERNEL_H
#define BASIS_LEGENDREKE_KERNEL_H

#include <cmath>
#include <cstddef>

#include "gateway/sizes.h"

namespace legendreke_kernel {

// Abramowitz and Stegun 17.3.34, with the eleven published decimals.
constexpr double a0 = 1.38629436112, a1 = 0.09666344259, a2 = 0.03590092383,
                 a3 = 0.03742563713, a4 = 0.01451196212;
constexpr double b0 = 0.5, b1 = 0.12498593597, b2 = 0.06880248576, b3 = 0.03328355346,
                 b4 = 0.00441787012;
// Abramowitz and Stegun 17.3.36 (its a1..a4 and b1..b4).
constexpr double c1 = 0.44325141463, c2 = 0.06260601220, c3 = 0.04757383546,
                 c4 = 0.01736506451;
constexpr double d1 = 0.24998368310, d2 = 0.09200180037, d3 = 0.04069697526,
                 d4 = 0.00526449639;

// Both forms are polynomials in the complementary parameter m1 = 1 - m plus
// a polynomial times ln(1/m1); the Horner order below fixes the rounding.
// m1 is taken as given: no test of the range [0, 1].

// The polynomials of K and E at m1, apart from the logarithm they share.
// T is double or a vector of doubles (GCC's vector extension), whose lanes
// take the same operations in the same order.
template <class T>
inline T first_kind_with(T m1, T l) {
    const T p = (((a4 * m1 + a3) * m1 + a2) * m1 + a1) * m1 + a0;
    const T q = (((b4 * m1 + b3) * m1 + b2) * m1 + b1) * m1 + b0;
    return p - q * l;
}
// E for m1 > 0.
template <class T>
inline T second_kind_above_zero(T m1, T l) {
    const T p = (((c4 * m1 + c3) * m1 + c2) * m1 + c1) * m1;
    const T q = (((d4 * m1 + d3) * m1 + d2) * m1 + d1) * m1;
    return (p + 1.0) - q * l;
}
inline double second_kind_with(double m1, double l) {
    // ln 0 times the vanishing polynomial would be 0 * inf: E(1) is 1.
    if (m1 == 0.0) return 1.0;
    return second_kind_above_zero(m1, l);
}

// K as a function of m1.
inline double first_kind(double m1) { return first_kind_with(m1, std::log(m1)); }

// E as a function of m1.
inline double second_kind(double m1) {
    return m1 == 0.0 ? 1.0 : second_kind_with(m1, std::log(m1));
}

// K and E together, with one logarithm: the same bits as the two apart.
inline void both_kinds(double m1, double &k, double &e) {
    const double l = std::log(m1);
    k = first_kind_with(m1, l);
    e = second_kind_with(m1, l);
}

// y[e] := K(m[e]) when first, else E(m[e]), for count parameters m = k^2.
inline void elliptic(double *y, const double *m, ptrdiff_t count, bool first) {
    for (ptrdiff_t e = 0; e < count; ++e) {
        const double m1 = 1.0 - m[e];
        // Outside [0, 1] the approximations mean nothing: NaN with its sign
        // bit set, the bits the logarithm of a negative number gives. A NaN m
        // falls through and stays NaN.
        if (m1 < 0.0 || m1 > 1.0) {
            y[e] = -sizes::quiet_nan();
            continue;
        }
        y[e] = first ? first_kind(m1) : second_kind(m1);
    }
}

}  // namespace legendreke_kernel

#endif

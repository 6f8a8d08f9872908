// The values of the pairbasis set: a P group and a T group of one to three
// flux functions each. The P group takes slots 0..np-1, the T group slots
// np..np+nt-1; a group of 1 to 3 holds that many of the functions
// X, X(X - D), (2X - D)X(X - D) (X = psi - FB, D = FA - FB); any other size
// keeps its slots, all zero. The pairbasis module and the equilibrium code
// both call these, so that there is one copy of the arithmetic; outputs are
// the caller's, zero-filled before the call, and only the slots of the
// functions a group holds are written.
#ifndef BASIS_PAIRBASIS_KERNEL_H
#define BASIS_PAIRBASIS_KERNEL_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "basis/interior.h"

namespace pairbasis_kernel {

constexpr double kThird = 0.3333333333333333;
// -1/6 as this decimal, not the correctly rounded double: the results depend
// on these exact digits.
constexpr double kMinusSixth = -0.166666666666666;

// Functions a group of n slots holds: n itself for 1 to 3, none otherwise.
inline int32_t functions(int32_t n) { return n >= 1 && n <= 3 ? n : 0; }

// The weighted functions over the domain (MODE 1). u is the map around the
// nzy-by-nry interior, mask its int8 mask, q2 and q3 the column weights
// (nry each) of the P and T groups; fa and fb the flux on the axis and on
// the boundary. f is (nzy*nry)-by-(np+nt), column-major, with the value of
// each function at each point the mask keeps; sum and prim (np+nt each) take
// the weighted values and primitives summed over those points, in column
// order.
// The group sizes fixed at compile time, so that the running sums stay in
// registers: through the caller's arrays, which the stores of f may alias,
// every node would add a store and a reload to each sum's dependent chain.
template <int32_t FP, int32_t FT>
inline void domain_values_sized(double *f, double *sum, double *prim, const double *u,
                                const int8_t *mask, const double *q2, const double *q3, double fa,
                                double fb, int32_t np, int32_t nzy, int32_t nry) {
    const double d = fa - fb;
    const ptrdiff_t rows = static_cast<ptrdiff_t>(nzy) * nry;
    double sp[FP + 1], pp[FP + 1], st[FT + 1], pt[FT + 1];  // one spare: no zero-length arrays
    for (int32_t s = 0; s < FP; ++s) {
        sp[s] = sum[s];
        pp[s] = prim[s];
    }
    for (int32_t s = 0; s < FT; ++s) {
        st[s] = sum[np + s];
        pt[s] = prim[np + s];
    }
    basis::for_each_inside(u, mask, fb, nzy, nry, [&](ptrdiff_t k, int32_t j, double x) {
        const double v = x * (x - d);
        const double h = (x * x) * 0.5;
        const double value[3] = {x, v, ((x - d) + x) * v};
        const double primitive[3] = {h, ((x * basis::kTwoThirds) - d) * h, (v * 0.5) * v};
#pragma GCC unroll 3
        for (int32_t s = 0; s < FP; ++s) {
            const double t = q2[j] * value[s];
            f[s * rows + k] = t;
            sp[s] += t;
            pp[s] += q2[j] * primitive[s];
        }
#pragma GCC unroll 3
        for (int32_t s = 0; s < FT; ++s) {
            const ptrdiff_t slot = static_cast<ptrdiff_t>(np) + s;
            const double t = q3[j] * value[s];
            f[slot * rows + k] = t;
            st[s] += t;
            pt[s] += q3[j] * primitive[s];
        }
    });
    for (int32_t s = 0; s < FP; ++s) {
        sum[s] = sp[s];
        prim[s] = pp[s];
    }
    for (int32_t s = 0; s < FT; ++s) {
        sum[np + s] = st[s];
        prim[np + s] = pt[s];
    }
}

inline void domain_values(double *f, double *sum, double *prim, const double *u,
                          const int8_t *mask, const double *q2, const double *q3, double fa,
                          double fb, int32_t np, int32_t nt, int32_t nzy, int32_t nry) {
    const int32_t fp = functions(np), ft = functions(nt);
    auto run = [&](auto p, auto t) {
        domain_values_sized<decltype(p)::value, decltype(t)::value>(f, sum, prim, u, mask, q2, q3,
                                                                    fa, fb, np, nzy, nry);
    };
    auto with_t = [&](auto p) {
        switch (ft) {
        case 0: run(p, std::integral_constant<int32_t, 0>{}); break;
        case 1: run(p, std::integral_constant<int32_t, 1>{}); break;
        case 2: run(p, std::integral_constant<int32_t, 2>{}); break;
        default: run(p, std::integral_constant<int32_t, 3>{}); break;
        }
    };
    switch (fp) {
    case 0: with_t(std::integral_constant<int32_t, 0>{}); break;
    case 1: with_t(std::integral_constant<int32_t, 1>{}); break;
    case 2: with_t(std::integral_constant<int32_t, 2>{}); break;
    default: with_t(std::integral_constant<int32_t, 3>{}); break;
    }
}

// Unweighted functions of the normalised flux xs (n values) and their
// primitives from x = 1 (MODE 2): f and prim are n-by-(np+nt).
inline void normalised_values(double *f, double *prim, const double *xs, int32_t n, int32_t np,
                              int32_t nt) {
    const int32_t fp = functions(np), ft = functions(nt);
    for (int32_t i = 0; i < n; ++i) {
        const double x = xs[i];
        const double xm = x - 1.0;
        const double f2 = x * xm;
        const double p1 = (xm * 0.5) * xm;
        const double value[3] = {xm, f2, ((x + x) - 1.0) * f2};
        const double primitive[3] = {p1, (p1 * kThird) * ((x + x) + 1.0), (x * p1) * x};
        for (int32_t s = 0; s < fp; ++s) {
            basis::column(f, n, s)[i] = value[s];
            basis::column(prim, n, s)[i] = primitive[s];
        }
        for (int32_t s = 0; s < ft; ++s) {
            basis::column(f, n, np + s)[i] = value[s];
            basis::column(prim, n, np + s)[i] = primitive[s];
        }
    }
}

// Values and primitives at the axis, X = D (MODE 5): f and prim have np+nt
// entries.
inline void axis_values(double *f, double *prim, double fa, double fb, int32_t np, int32_t nt) {
    const double d = fa - fb;
    const int32_t group[2][2] = {{np, 0}, {nt, np}};  // size, first slot
    for (const auto &gr : group) {
        const int32_t n = functions(gr[0]), s = gr[1];
        if (n == 0) continue;
        f[s] = d;
        prim[s] = 0.5 * (d * d);
        if (n >= 2) prim[s + 1] = kMinusSixth * (d * (d * d));
    }
}

}  // namespace pairbasis_kernel

#endif

// What the basis sets compute with, apart from the gateway: the digits their
// coefficients are made from and the walk over the interior points a mask
// keeps. The modules (through basis/modetable.h) and the equilibrium code
// share them.
#ifndef BASIS_INTERIOR_H
#define BASIS_INTERIOR_H

#include <cstddef>
#include <cstdint>

namespace basis {

// Digits the coefficients of both sets are made from: the results depend on
// these exact decimals. kPoloidal is 1/(2 pi) to 15 digits, not the
// correctly rounded double.
constexpr double kTwoThirds = 0.6666666666666666;
constexpr double kPoloidal = 0.159154943091895;
constexpr double kToroidal = 2e-7;

// The interior values of column j of the map u around an nzy-row interior
// (the map has nzy + 2 rows; interior column j is map column j + 1).
inline const double *interior_column(const double *u, int32_t nzy, int32_t j) {
    return u + static_cast<ptrdiff_t>(nzy + 2) * (j + 1) + 1;
}

// Visits the interior points the int8 mask keeps, column by column, as
// visit(k, j, x): k the point's index in the nzy-by-nry interior, j its
// column, x = psi - b its flux measured from the boundary value b.
template <class Visit>
void for_each_inside(const double *u, const int8_t *mask, double b, int32_t nzy, int32_t nry,
                     Visit &&visit) {
    for (int32_t j = 0; j < nry; ++j) {
        const double *col = interior_column(u, nzy, j);
        for (int32_t i = 0; i < nzy; ++i) {
            const ptrdiff_t k = i + static_cast<ptrdiff_t>(nzy) * j;
            if (mask[k] == 0) continue;
            visit(k, j, col[i] - b);
        }
    }
}

// Start of column c of an output with `rows` rows, in 64-bit offsets so
// that wide outputs never wrap.
inline double *column(double *base, int32_t rows, int32_t c) {
    return base + static_cast<ptrdiff_t>(rows) * c;
}

}  // namespace basis

#endif

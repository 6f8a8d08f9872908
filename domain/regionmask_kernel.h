// Domain scan over the interior grid, for double (regionmask) and single
// precision (the regionmaskblock kernel, regionmaskf).
#ifndef DOMAIN_REGIONMASK_KERNEL_H
#define DOMAIN_REGIONMASK_KERNEL_H

#include <cstdint>

// out(i, j) := oxy(i, j) AND (fx(i+1, j+1) beyond fb), for the nzy-by-nry
// interior grid in column-major order; fx is read with column stride nzy + 2.
// "Beyond" is fx > fb when ip > 0 and fx < fb otherwise (zero, negative or
// NaN ip): strict, so a node on the level never passes, and a NaN in fx or
// fb fails either test. Each node is decided alone; there is no flood fill.
// B is the host's one-byte boolean (mxLogical, boolean_T); the mask byte is
// ANDed with the 0/1 outcome.
template <class T, class B>
void region_scan(B *out, const T *fx, T fb, T ip, const B *oxy, int32_t nzy, int32_t nry) {
    const bool above = ip > static_cast<T>(0);
    const int32_t stride = nzy + 2;
    for (int32_t j = 0; j < nry; ++j) {
        const T *col = fx + stride * (j + 1) + 1;
        for (int32_t i = 0; i < nzy; ++i) {
            const T v = col[i];
            const int pass = above ? (v > fb) : (v < fb);
            *out++ = static_cast<B>(*oxy++ & pass);
        }
    }
}

#endif

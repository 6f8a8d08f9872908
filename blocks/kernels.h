/* Kernel routines of the block modules, as generated model code calls them
 * by name: single precision, counts as 32-bit integers, C linkage. Link with
 * libblockkernels.a, which defines these three and nothing else. matprodblock
 * calls cblas_sgemm: in generated code that is the program's own CBLAS
 * (declared by its cblas.h, linked with its BLAS). */
#ifndef BLOCKS_KERNELS_H
#define BLOCKS_KERNELS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Inward-normal differences 4*F(b1) - F(b2) at the 2*(m+n)-8 edge nodes of an
 * m-by-n map (m, n >= 3), in edge order: column 0 without its corners, the
 * first-row and last-row node of each interior column, column n-1. */
void edgegradf(float *y, const float *f, int32_t m, int32_t n);

/* Domain mask over the nzy-by-nry interior of a (nzy+2)-by-(nry+2) map:
 * y(i,j) = oxy(i,j) AND (fx(i+1,j+1) > fb if ip > 0, else fx(i+1,j+1) < fb). */
void regionmaskf(uint8_t *y, const float *fx, float fb, float ip, const uint8_t *oxy,
                 uint32_t nzy, uint32_t nry);

/* For each of the nr levels qr, the first nar crossings of the profile qq
 * (nq points, walked from the last) with the g quantities of aq (g-by-nq)
 * interpolated there, at y[g_ + g*(k + nr*c)]; nf where crossings are missing. */
void levelcrossf(float *y, const float *aq, const float *qq, const float *qr, float nf,
                 int32_t nq, int32_t g, int32_t nr, int32_t nar);

#ifdef __cplusplus
}
#endif

#endif

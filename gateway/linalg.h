/* Bindings to the dense linear-algebra libraries, with the CBLAS and LAPACKE
 * argument lists: counts and increments by value as 32-bit signed integers,
 * scalars by value, option codes as CBLAS numbers them (LAPACK bindings take
 * the triangle as a character, 'U' or 'L'). Each binding widens its counts to
 * the integer width of the linked library and makes exactly one call.
 *
 * Packed symmetric storage, used by every packed call (always the upper
 * triangle): column by column,
 *     AP = [a11, a12, a22, a13, a23, a33, ...],
 * element (i, j), 1 <= i <= j <= n, at position i + j*(j-1)/2 (from 1). */
#ifndef GATEWAY_LINALG_H
#define GATEWAY_LINALG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum CBLAS_ORDER { CblasRowMajor = 101, CblasColMajor = 102 };
enum CBLAS_TRANSPOSE { CblasNoTrans = 111, CblasTrans = 112, CblasConjTrans = 113 };
enum CBLAS_UPLO { CblasUpper = 121, CblasLower = 122 };
#define LAPACK_COL_MAJOR 102

void cblas_dcopy(int32_t n, const double *x, int32_t incx, double *y, int32_t incy);
void cblas_daxpy(int32_t n, double alpha, const double *x, int32_t incx, double *y,
                 int32_t incy);
double cblas_ddot(int32_t n, const double *x, int32_t incx, const double *y, int32_t incy);
float cblas_sdot(int32_t n, const float *x, int32_t incx, const float *y, int32_t incy);
void cblas_dgemv(enum CBLAS_ORDER layout, enum CBLAS_TRANSPOSE trans, int32_t m, int32_t n,
                 double alpha, const double *a, int32_t lda, const double *x, int32_t incx,
                 double beta, double *y, int32_t incy);
void cblas_dspmv(enum CBLAS_ORDER layout, enum CBLAS_UPLO uplo, int32_t n, double alpha,
                 const double *ap, const double *x, int32_t incx, double beta, double *y,
                 int32_t incy);
void cblas_dgemm(enum CBLAS_ORDER layout, enum CBLAS_TRANSPOSE transa,
                 enum CBLAS_TRANSPOSE transb, int32_t m, int32_t n, int32_t k, double alpha,
                 const double *a, int32_t lda, const double *b, int32_t ldb, double beta,
                 double *c, int32_t ldc);
void cblas_sgemm(enum CBLAS_ORDER layout, enum CBLAS_TRANSPOSE transa,
                 enum CBLAS_TRANSPOSE transb, int32_t m, int32_t n, int32_t k, float alpha,
                 const float *a, int32_t lda, const float *b, int32_t ldb, float beta, float *c,
                 int32_t ldc);
int32_t LAPACKE_dpptrf(int layout, char uplo, int32_t n, double *ap);
int32_t LAPACKE_dpptrs(int layout, char uplo, int32_t n, int32_t nrhs, const double *ap,
                       double *b, int32_t ldb);

#ifdef __cplusplus
}
#endif

#endif

// The bindings in the reference calling convention: every argument by
// address, integers of the linked library's width (BLAS_ILP64: 64 bits, as
// MATLAB's own libraries; otherwise 32 bits, as Octave's), option characters
// by address followed by their hidden lengths, which gfortran-built libraries
// may read and others ignore.
#include "linalg.h"

#include <cstddef>

#if defined(BLAS_ILP64)
// The integer width the Fortran routines read. Each binding copies its 32-bit arguments into
// locals of this type so the routine reads addresses of the right width.
typedef int64_t blas_int;
#else
typedef int32_t blas_int;
#endif
// The hidden length that follows the listed arguments, one per option character; every binding
// passes 1.
typedef size_t char_len;

extern "C" {
// Reference Fortran names with a trailing underscore; every scalar, count and increment is passed
// by address.
void dcopy_(const blas_int *n, const double *x, const blas_int *incx, double *y,
            const blas_int *incy);
void daxpy_(const blas_int *n, const double *alpha, const double *x, const blas_int *incx,
            double *y, const blas_int *incy);
double ddot_(const blas_int *n, const double *x, const blas_int *incx, const double *y,
             const blas_int *incy);
float sdot_(const blas_int *n, const float *x, const blas_int *incx, const float *y,
            const blas_int *incy);
// One trailing char_len per option character: dgemv and dspmv have one, dgemm and sgemm have two.
void dgemv_(const char *trans, const blas_int *m, const blas_int *n, const double *alpha,
            const double *a, const blas_int *lda, const double *x, const blas_int *incx,
            const double *beta, double *y, const blas_int *incy, char_len);
void dspmv_(const char *uplo, const blas_int *n, const double *alpha, const double *ap,
            const double *x, const blas_int *incx, const double *beta, double *y,
            const blas_int *incy, char_len);
void dgemm_(const char *transa, const char *transb, const blas_int *m, const blas_int *n,
            const blas_int *k, const double *alpha, const double *a, const blas_int *lda,
            const double *b, const blas_int *ldb, const double *beta, double *c,
            const blas_int *ldc, char_len, char_len);
void sgemm_(const char *transa, const char *transb, const blas_int *m, const blas_int *n,
            const blas_int *k, const float *alpha, const float *a, const blas_int *lda,
            const float *b, const blas_int *ldb, const float *beta, float *c,
            const blas_int *ldc, char_len, char_len);
// info returns 0 on success and -k when argument k is illegal.
void dpptrf_(const char *uplo, const blas_int *n, double *ap, blas_int *info, char_len);
void dpptrs_(const char *uplo, const blas_int *n, const blas_int *nrhs, const double *ap,
             double *b, const blas_int *ldb, blas_int *info, char_len);
}

namespace {

// Any code other than NoTrans or Trans becomes "C", so CblasConjTrans and any unexpected value
// both select the conjugate transpose.
const char *transpose_char(int code) {
    return code == CblasNoTrans ? "N" : code == CblasTrans ? "T" : "C";
}

// Any code other than CblasUpper selects the lower triangle.
const char *triangle_char(int code) { return code == CblasUpper ? "U" : "L"; }

// LAPACKE counts the layout among the arguments, so an illegal argument
// reported as -k by LAPACK is -(k+1) here.
int32_t lapacke_info(blas_int info) {
    // For example, LAPACK's -3, meaning the third argument, becomes -4 here. Zero and positive
    // values pass unchanged.
    return static_cast<int32_t>(info < 0 ? info - 1 : info);
}

}  // namespace

extern "C" {

void cblas_dcopy(int32_t n, const double *x, int32_t incx, double *y, int32_t incy) {
    // Widening into blas_int locals sign-extends under ILP64, so a negative increment keeps its
    // sign.
    const blas_int n_ = n, incx_ = incx, incy_ = incy;
    dcopy_(&n_, x, &incx_, y, &incy_);
}

void cblas_daxpy(int32_t n, double alpha, const double *x, int32_t incx, double *y,
                 int32_t incy) {
    const blas_int n_ = n, incx_ = incx, incy_ = incy;
    daxpy_(&n_, &alpha, x, &incx_, y, &incy_);
}

double cblas_ddot(int32_t n, const double *x, int32_t incx, const double *y, int32_t incy) {
    const blas_int n_ = n, incx_ = incx, incy_ = incy;
    return ddot_(&n_, x, &incx_, y, &incy_);
}

float cblas_sdot(int32_t n, const float *x, int32_t incx, const float *y, int32_t incy) {
    const blas_int n_ = n, incx_ = incx, incy_ = incy;
    return sdot_(&n_, x, &incx_, y, &incy_);
}

// The layout argument is unnamed and ignored; the matrix is always handed over as column-major,
// the only order the Fortran routine reads.
void cblas_dgemv(enum CBLAS_ORDER, enum CBLAS_TRANSPOSE trans, int32_t m, int32_t n,
                 double alpha, const double *a, int32_t lda, const double *x, int32_t incx,
                 double beta, double *y, int32_t incy) {
    const blas_int m_ = m, n_ = n, lda_ = lda, incx_ = incx, incy_ = incy;
    dgemv_(transpose_char(trans), &m_, &n_, &alpha, a, &lda_, x, &incx_, &beta, y, &incy_, 1);
}

// Packed storage follows the triangle chosen by uplo; the layout argument is ignored as in the
// other bindings.
void cblas_dspmv(enum CBLAS_ORDER, enum CBLAS_UPLO uplo, int32_t n, double alpha,
                 const double *ap, const double *x, int32_t incx, double beta, double *y,
                 int32_t incy) {
    const blas_int n_ = n, incx_ = incx, incy_ = incy;
    dspmv_(triangle_char(uplo), &n_, &alpha, ap, x, &incx_, &beta, y, &incy_, 1);
}

void cblas_dgemm(enum CBLAS_ORDER, enum CBLAS_TRANSPOSE transa, enum CBLAS_TRANSPOSE transb,
                 int32_t m, int32_t n, int32_t k, double alpha, const double *a, int32_t lda,
                 const double *b, int32_t ldb, double beta, double *c, int32_t ldc) {
    const blas_int m_ = m, n_ = n, k_ = k, lda_ = lda, ldb_ = ldb, ldc_ = ldc;
    // Both option characters come first, and their two hidden lengths come last, in the same
    // order.
    dgemm_(transpose_char(transa), transpose_char(transb), &m_, &n_, &k_, &alpha, a, &lda_, b,
           &ldb_, &beta, c, &ldc_, 1, 1);
}

void cblas_sgemm(enum CBLAS_ORDER, enum CBLAS_TRANSPOSE transa, enum CBLAS_TRANSPOSE transb,
                 int32_t m, int32_t n, int32_t k, float alpha, const float *a, int32_t lda,
                 const float *b, int32_t ldb, float beta, float *c, int32_t ldc) {
    const blas_int m_ = m, n_ = n, k_ = k, lda_ = lda, ldb_ = ldb, ldc_ = ldc;
    sgemm_(transpose_char(transa), transpose_char(transb), &m_, &n_, &k_, &alpha, a, &lda_, b,
           &ldb_, &beta, c, &ldc_, 1, 1);
}

int32_t LAPACKE_dpptrf(int, char uplo, int32_t n, double *ap) {
    // uplo is copied into a local so its address can be passed to the Fortran routine.
    const char uplo_ = uplo;
    const blas_int n_ = n;
    blas_int info = 0;
    // Factors the packed matrix in place in ap; info starts at 0 and is translated to the LAPACKE
    // numbering on return.
    dpptrf_(&uplo_, &n_, ap, &info, 1);
    return lapacke_info(info);
}

int32_t LAPACKE_dpptrs(int, char uplo, int32_t n, int32_t nrhs, const double *ap, double *b,
                       int32_t ldb) {
    const char uplo_ = uplo;
    const blas_int n_ = n, nrhs_ = nrhs, ldb_ = ldb;
    blas_int info = 0;
    // Under LAPACK's convention, ap holds the packed factor from dpptrf, and the nrhs columns of
    // b, ldb apart, are overwritten with the solution.
    dpptrs_(&uplo_, &n_, &nrhs_, ap, b, &ldb_, &info, 1);
    return lapacke_info(info);
}

}  // extern "C"

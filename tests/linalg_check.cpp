// The linear-algebra bindings against hand-computed results; built once
// against the ILP64 library and once against the LP64 one.
#include <gtest/gtest.h>

#include <vector>

#include "gateway/linalg.h"

namespace {

// dcopy fills y with x; daxpy then gives y = 2x + y = {3, 6, 9}, so x·y = 3 + 12 + 27 = 42. The
// single-precision dot is 1.5*2 - 2*0.25 = 2.5. Every value here is exact in binary, so exact
// equality holds.
TEST(Bindings, VectorRoutines) {
    double x[] = {1, 2, 3}, y[] = {0, 0, 0};
    cblas_dcopy(3, x, 1, y, 1);
    EXPECT_EQ(std::vector<double>(y, y + 3), (std::vector<double>{1, 2, 3}));
    cblas_daxpy(3, 2.0, x, 1, y, 1);
    EXPECT_EQ(std::vector<double>(y, y + 3), (std::vector<double>{3, 6, 9}));
    EXPECT_EQ(cblas_ddot(3, x, 1, y, 1), 42.0);
    float xs[] = {1.5f, -2.0f}, ys[] = {2.0f, 0.25f};
    EXPECT_EQ(cblas_sdot(2, xs, 1, ys, 1), 2.5f);
}

TEST(Bindings, MatrixVectorProducts) {
    // A = [1 3 5; 2 4 6], column-major.
    double a[] = {1, 2, 3, 4, 5, 6};
    double x3[] = {1, 1, 1}, y2[] = {10, 20};
    // y = 2*A*x + y: the row sums 9 and 12 are doubled and added to the 10 and 20 already in y2.
    cblas_dgemv(CblasColMajor, CblasNoTrans, 2, 3, 2.0, a, 2, x3, 1, 1.0, y2, 1);
    EXPECT_EQ(y2[0], 10 + 2 * 9.0);
    EXPECT_EQ(y2[1], 20 + 2 * 12.0);
    double x2[] = {1, -1}, y3[] = {1, 1, 1};
    // Transposed product with beta 0, so the ones in y3 are discarded: each column of A gives its
    // first entry minus its second, -1.
    cblas_dgemv(CblasColMajor, CblasTrans, 2, 3, 1.0, a, 2, x2, 1, 0.0, y3, 1);
    EXPECT_EQ(std::vector<double>(y3, y3 + 3), (std::vector<double>{-1, -1, -1}));
    // S = [4 1 2; 1 5 3; 2 3 6] packed upper: 4, 1 5, 2 3 6.
    double sp[] = {4, 1, 5, 2, 3, 6}, v[] = {1, 2, 3}, w[] = {1, 1, 1};
    // w = S*v - w, where S*v = [12 20 26] read from the packed upper triangle alone.
    cblas_dspmv(CblasColMajor, CblasUpper, 3, 1.0, sp, v, 1, -1.0, w, 1);
    EXPECT_EQ(std::vector<double>(w, w + 3), (std::vector<double>{11, 19, 25}));
}

TEST(Bindings, MatrixProducts) {
    double a[] = {1, 2, 3, 4};  // [1 3; 2 4]
    double b[] = {5, 6, 7, 8};  // [5 7; 6 8]
    double c[4] = {};
    // C = A*B with beta 0: 1*5+3*6 = 23, 2*5+4*6 = 34, 1*7+3*8 = 31, 2*7+4*8 = 46, stored
    // column-major.
    cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, 2, 2, 2, 1.0, a, 2, b, 2, 0.0, c, 2);
    EXPECT_EQ(std::vector<double>(c, c + 4), (std::vector<double>{23, 34, 31, 46}));
    float as[] = {1, 2, 3, 4}, bs[] = {5, 6, 7, 8}, cs[4] = {};
    // Here A is transposed and alpha is 2, so each entry of A'B is doubled.
    cblas_sgemm(CblasColMajor, CblasTrans, CblasNoTrans, 2, 2, 2, 2.0f, as, 2, bs, 2, 0.0f, cs, 2);
    // A'B = [17 23; 39 53]
    EXPECT_EQ(std::vector<float>(cs, cs + 4), (std::vector<float>{34, 78, 46, 106}));
}

TEST(Bindings, PackedCholeskySolve) {
    // A = U'U with U = [2 1 1; 0 3 2; 0 0 4] -> A = [4 2 2; 2 10 7; 2 7 21].
    double ap[] = {4, 2, 10, 2, 7, 21};
    // A return of zero means success; the factor U overwrites ap in the same packed upper layout.
    ASSERT_EQ(LAPACKE_dpptrf(LAPACK_COL_MAJOR, 'U', 3, ap), 0);
    EXPECT_EQ(std::vector<double>(ap, ap + 6), (std::vector<double>{2, 1, 3, 1, 2, 4}));
    // Solve A X = B for X = [1 0; -1 2; 2 1].
    double b[] = {6, 6, 37, 6, 27, 35};
    ASSERT_EQ(LAPACKE_dpptrs(LAPACK_COL_MAJOR, 'U', 3, 2, ap, b, 3), 0);
    const double want[] = {1, -1, 2, 0, 2, 1};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(b[k], want[k], 1e-14);
    // Not positive definite at order 2.
    double bad[] = {1, 2, 1};
    // [1 2; 2 1] leaves 1 - 2*2 = -3 at the second pivot, so the positive return names order 2 as
    // the failing minor.
    EXPECT_EQ(LAPACKE_dpptrf(LAPACK_COL_MAJOR, 'U', 2, bad), 2);
}

}  // namespace

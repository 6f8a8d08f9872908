#include <cmath>

#include "support.h"

using namespace testing_support;
using namespace mexhost;

namespace packedfactor_test {  // named for its file: test files are compiled together

const Module &packedfactor() { return module("packedfactor"); }

class Packedfactor : public NoLeaks {};

// [4 2 1; 2 5 3; 1 3 6], packed upper by columns.
const std::vector<double> kSpd = {4, 2, 5, 1, 3, 6};

TEST_F(Packedfactor, MessagesInCheckOrder) {
    Array a3 = doubles(3, 1, {4, 2, 3});
    Array b = doubles(2, 1, {1, 1});
    Array n2 = scalar(2), nlog = logicals(1, 1, {1}), nrow = doubles(1, 2), bsingle = singles(2, 1);
    Array n29 = scalar(2.9), nneg1 = scalar(-1), nneg2 = scalar(-2), nbig = scalar(65536);
    Array nnan = scalar(std::nan("")), empty = doubles(0, 0), one = doubles(1, 1, {1});
    Array a4 = doubles(4, 1), aint = numeric<int32_t>(mxINT32_CLASS, 3, 1, {4, 2, 3});
    Array b3 = doubles(3, 1);
    const ErrorCase cases[] = {
        {{n2}, 1, "packedfactor:nargin", "packedfactor expects at least 2 arguments but got 1 instead"},
        {{n2, a3, b, b}, 1, "packedfactor:nargin",
         "packedfactor expects at most 3 arguments but got 4 instead"},
        {{nlog, a3}, 1, "packedfactor:inputType",
         "packedfactor expects N to be a numeric array but got logical instead"},
        {{nrow, a3}, 1, "packedfactor:inputSize", "packedfactor expects N to be a scalar array"},
        // Orders that pass the 32-bit size rule by accident or overflow it.
        {{nneg1, empty}, 1, "packedfactor:inputSize",
         "packedfactor expects N to be an order from 0 to 65535 but got -1 instead"},
        {{nneg2, one}, 1, "packedfactor:inputSize",
         "packedfactor expects N to be an order from 0 to 65535 but got -2 instead"},
        {{nbig, empty}, 1, "packedfactor:inputSize",
         "packedfactor expects N to be an order from 0 to 65535 but got 65536 instead"},
        {{nnan, empty}, 1, "packedfactor:inputSize",
         "packedfactor expects N to be an order from 0 to 65535 but got nan instead"},
        {{n2, aint}, 1, "packedfactor:inputType",
         "packedfactor expects A to be a double array but got int32 instead"},
        {{n29, a4}, 1, "packedfactor:inputSize",
         "packedfactor expects A to be an array of size n*(n+1)/2(3) but got 4 instead"},
        // The output count is tested before the optional B.
        {{n2, a3, bsingle}, 2, "packedfactor:nargout",
         "packedfactor expects exactly 1 output arguments but got 2 instead"},
        {{n2, a3, bsingle}, 1, "packedfactor:inputType",
         "packedfactor expects B to be a double array but got single instead"},
        {{n2, a3, b3}, 1, "packedfactor:inputSize",
         "packedfactor expects B to be an array with n(2) lines but got 3 instead"},
    };
    expect_errors(packedfactor(), cases);
}

TEST_F(Packedfactor, FactorKeepsShapeAndSolves) {
    // A row of six values is factored into a row of six values.
    Array a = doubles(1, 6, kSpd);
    CallResult f = packedfactor().call(0, {scalar(3.7), a});
    ASSERT_TRUE(succeeded(f));
    EXPECT_EQ(f.out[0].m(), 1u);
    EXPECT_EQ(f.out[0].n(), 6u);
    std::vector<double> u = f.out[0].doubles();
    EXPECT_EQ(u[0], 2.0);  // sqrt(4)
    EXPECT_EQ(u[1], 1.0);  // 2/2
    EXPECT_EQ(u[2], 2.0);  // sqrt(5 - 1)
    EXPECT_EQ(a.doubles(), kSpd);  // the input is not written

    // Two right-hand sides: X = A \ B, checked through A*X.
    std::vector<double> bv = {1, 2, 3, -1, 0, 4};
    Array b = doubles(3, 2, bv);
    CallResult s = packedfactor().call(1, {scalar(3), f.out[0], b});
    ASSERT_TRUE(succeeded(s));
    ASSERT_EQ(s.out[0].m(), 3u);
    ASSERT_EQ(s.out[0].n(), 2u);
    std::vector<double> x = s.out[0].doubles();
    const double full[3][3] = {{4, 2, 1}, {2, 5, 3}, {1, 3, 6}};
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 3; ++i) {
            double ax = 0;
            for (int j = 0; j < 3; ++j) ax += full[i][j] * x[j + 3 * c];
            EXPECT_NEAR(ax, bv[i + 3 * c], 1e-13);
        }
    EXPECT_EQ(b.doubles(), bv);
}

TEST_F(Packedfactor, OrderZeroAndIndefiniteMatrices) {
    // Order 0 gives empty results in the shape asked for, without a library call.
    CallResult f = packedfactor().call(1, {scalar(0), doubles(0, 3)});
    ASSERT_TRUE(succeeded(f));
    EXPECT_EQ(f.out[0].m(), 0u);
    EXPECT_EQ(f.out[0].n(), 3u);
    CallResult s = packedfactor().call(1, {scalar(-0.5), doubles(1, 0), doubles(0, 2)});
    ASSERT_TRUE(succeeded(s));
    EXPECT_EQ(s.out[0].m(), 0u);
    EXPECT_EQ(s.out[0].n(), 2u);
    // No right-hand side: n-by-0.
    CallResult z = packedfactor().call(1, {scalar(3), doubles(6, 1, kSpd), doubles(3, 0)});
    ASSERT_TRUE(succeeded(z));
    EXPECT_EQ(z.out[0].m(), 3u);
    EXPECT_EQ(z.out[0].n(), 0u);
    // Not positive definite: no error, the leading pivot is kept.
    CallResult bad = packedfactor().call(1, {scalar(3), doubles(6, 1, {1, 2, 1, 0, 0, 1})});
    ASSERT_TRUE(succeeded(bad));
    EXPECT_EQ(bad.out[0].doubles()[0], 1.0);
}

}  // namespace

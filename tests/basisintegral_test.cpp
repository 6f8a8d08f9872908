#include <cmath>

#include "support.h"

using namespace testing_support;
using namespace mexhost;

namespace basisintegral_test {  // named for its file: test files are compiled together

const Module &basisintegral() { return module("basisintegral"); }

class Basisintegral : public NoLeaks {};

TEST_F(Basisintegral, Messages) {
    Array g = doubles(4, 3);
    EXPECT_TRUE(fails_with(basisintegral().call(1, {}), "basisintegral:nargin",
                           "basisintegral expects exactly 1 arguments but got 0 instead"));
    EXPECT_TRUE(fails_with(basisintegral().call(1, {g, g}), "basisintegral:nargin",
                           "basisintegral expects exactly 1 arguments but got 2 instead"));
    // The class is tested before the column count.
    EXPECT_TRUE(fails_with(basisintegral().call(1, {singles(4, 4)}), "basisintegral:inputType",
                           "basisintegral expects GNG to be a double array but got single instead"));
    EXPECT_TRUE(fails_with(basisintegral().call(1, {logicals(1, 1, {1})}),
                           "basisintegral:inputType",
                           "basisintegral expects GNG to be a double array but got logical instead"));
    for (size_t cols : {0u, 1u, 4u})
        EXPECT_TRUE(fails_with(basisintegral().call(1, {doubles(5, cols)}),
                               "basisintegral:inputSize",
                               "basisintegral expects GNG to be an array with 3(3) columns but got " +
                                   std::to_string(cols) + " instead"));
    // A row of three is one sample, not three rows.
    EXPECT_TRUE(fails_with(basisintegral().call(1, {doubles(3, 1)}), "basisintegral:inputSize",
                           "basisintegral expects GNG to be an array with 3(3) columns but got 1 instead"));
    EXPECT_TRUE(fails_with(basisintegral().call(2, {g}), "basisintegral:nargout",
                           "basisintegral expects exactly 1 output arguments but got 2 instead"));
}

TEST_F(Basisintegral, DegenerateSampleCounts) {
    CallResult r0 = basisintegral().call(0, {doubles(0, 3)});
    ASSERT_TRUE(succeeded(r0));
    EXPECT_EQ(r0.out[0].m(), 0u);
    EXPECT_EQ(r0.out[0].n(), 3u);
    // One sample: nothing to integrate, whatever it holds.
    CallResult r1 = basisintegral().call(1, {doubles(1, 3, {std::nan(""), INFINITY, 2})});
    ASSERT_TRUE(succeeded(r1));
    EXPECT_EQ(r1.out[0].doubles(), (std::vector<double>{0, 0, 0}));
}

// Ones, the linear profile x - 1 and a quadratic, on a grid of n samples:
// the trapezoidal rule is exact for the first two, and the third shows the
// accumulation order from the last row upward.
TEST_F(Basisintegral, ProfilesAgainstTheirPrimitives) {
    const int n = 9;
    std::vector<double> g(3 * n);
    for (int i = 0; i < n; ++i) {
        double x = i / double(n - 1);
        g[i] = 1.0;
        g[n + i] = x - 1.0;
        g[2 * n + i] = x * x;
    }
    CallResult r = basisintegral().call(1, {doubles(n, 3, g)});
    ASSERT_TRUE(succeeded(r));
    const std::vector<double> f = r.out[0].doubles();
    ASSERT_EQ(f.size(), 3u * n);
    const double s = -0.5 / (n - 1);
    double acc = 0.0;
    for (int i = n - 1; i >= 0; --i) {
        double x = i / double(n - 1);
        EXPECT_NEAR(f[i], -(n - 1 - i) / double(n - 1), 1e-15) << i;
        EXPECT_NEAR(f[n + i], (x - 1) * (x - 1) / 2, 1e-15) << i;
        if (i < n - 1) acc = (g[2 * n + i + 1] + g[2 * n + i]) * s + acc;
        EXPECT_TRUE(same_bits(f[2 * n + i], acc)) << i;
    }
    EXPECT_EQ(f[0], -1.0);
    EXPECT_EQ(f[n - 1], 0.0);
}

// The interval below a NaN sample already reads it: its own row and every
// row above turn NaN, the rows below and the other columns stay finite.
TEST_F(Basisintegral, NaNReachesItsRowAndTheRowsAbove) {
    const int n = 6;
    std::vector<double> g(3 * n, 1.0);
    g[n + 3] = std::nan("");  // column 2, row 3
    std::vector<double> f = basisintegral().call(1, {doubles(n, 3, g)}).out[0].doubles();
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(std::isnan(f[n + i]), i <= 3) << i;
        EXPECT_FALSE(std::isnan(f[i]) || std::isnan(f[2 * n + i])) << i;
    }
}

}  // namespace

/*
 * Tests the grampacked module, which forms A'*A for a double or single A and returns its triangle
 * packed into an n*(n+1)/2-by-1 column in A's own precision. The error table shows the checks run
 * in order: argument count, class, column limit, then output count. The last test chains
 * grampacked into packedfactor, first to factor the packed matrix and then to solve with it, and
 * checks a least-squares solution end to end.
 */
#include <cmath>

#include "support.h"

using namespace testing_support;
using namespace mexhost;

namespace grampacked_test {  // named for its file: test files are compiled together

const Module &grampacked() { return module("grampacked"); }
const Module &packedfactor() { return module("packedfactor"); }

class Grampacked : public NoLeaks {};

TEST_F(Grampacked, MessagesInCheckOrder) {
    Array a = doubles(2, 2), i8 = numeric<int8_t>(mxINT8_CLASS, 1, 2, {1, 2}), c = cell(1, 1);
    // With 65536 columns the triangle holds 65536*65537/2 = 2147516416 entries, past the 32-bit
    // limit of 2147483647; 65535 columns give 2147450880, which still fits. The case asks for 2
    // outputs, yet the size error comes before the output count is checked.
    Array wide = doubles(0, 65536);  // no elements, but its triangle would not count in 32 bits
    const ErrorCase cases[] = {
        {{}, 1, "grampacked:nargin", "grampacked expects exactly 1 arguments but got 0 instead"},
        {{a, a}, 1, "grampacked:nargin", "grampacked expects exactly 1 arguments but got 2 instead"},
        {{i8}, 1, "grampacked:inputType",
         "grampacked expects A to be a double or single array but got int8 instead"},
        {{c}, 1, "grampacked:inputType",
         "grampacked expects A to be a double or single array but got cell instead"},
        {{wide}, 2, "grampacked:inputSize",
         "grampacked expects A to be an array with at most 65535 columns but got 65536 instead"},
        {{a}, 2, "grampacked:nargout", "grampacked expects exactly 1 output arguments but got 2 instead"},
    };
    expect_errors(grampacked(), cases);
}

TEST_F(Grampacked, PackedTriangleInBothPrecisions) {
    // A = [1 2; 3 4] stored by columns gives A'*A = [10 14; 14 20], whose three distinct entries
    // form the 3-by-1 result. Asking for 0 outputs still yields one.
    CallResult r = grampacked().call(0, {doubles(2, 2, {1, 3, 2, 4})});
    ASSERT_TRUE(succeeded(r));
    EXPECT_EQ(r.out[0].m(), 3u);
    EXPECT_EQ(r.out[0].n(), 1u);
    EXPECT_EQ(r.out[0].doubles(), (std::vector<double>{10, 14, 20}));

    CallResult s = grampacked().call(1, {singles(2, 2, {1, 3, 2, 4})});
    ASSERT_TRUE(succeeded(s));
    // A single input gives a single output, so its data are read as float.
    ASSERT_EQ(mxGetClassID(s[0]), mxSINGLE_CLASS);
    ASSERT_EQ(s.out[0].numel(), 3u);
    const float *g = s.out[0].data<float>();
    EXPECT_EQ(std::vector<float>(g, g + 3), (std::vector<float>{10, 14, 20}));

    // No rows: n*(n+1)/2 zeros; no columns: 0-by-1.
    CallResult z = grampacked().call(1, {doubles(0, 3)});
    ASSERT_TRUE(succeeded(z));
    // With no rows every entry of A'*A is an empty sum, so 3 columns give 3*4/2 = 6 zeros.
    EXPECT_EQ(z.out[0].doubles(), std::vector<double>(6, 0.0));
    CallResult e = grampacked().call(1, {singles(4, 0)});
    ASSERT_TRUE(succeeded(e));
    // Zero columns give n*(n+1)/2 = 0 entries, still shaped as a column.
    EXPECT_EQ(e.out[0].m(), 0u);
    EXPECT_EQ(e.out[0].n(), 1u);
}

TEST_F(Grampacked, NormalEquationsThroughPackedfactor) {
    // Least squares by the packed route: G = A'*A, U'*U = G, solve with A'*y.
    const int m = 6, n = 3;
    // A is 6-by-3 by columns, with 2 added on its leading diagonal. Because y is formed as A*x,
    // the least-squares solution of A*x = y is x itself, up to rounding, and aty = A'*y is the
    // right side of the normal equations.
    std::vector<double> a(m * n), y(m), x = {0.5, -2, 3};
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) a[i + m * j] = std::cos(1.0 + i * (j + 1)) + (i == j ? 2 : 0);
    std::vector<double> aty(n, 0.0);
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j) y[i] += a[i + m * j] * x[j];
    }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) aty[j] += a[i + m * j] * y[i];

    CallResult g = grampacked().call(1, {doubles(m, n, a)});
    ASSERT_TRUE(succeeded(g));
    // Called with n and the packed G, packedfactor returns the packed factor. Given a third
    // argument, it solves with that factor, here for A'*A*x = A'*y.
    CallResult u = packedfactor().call(1, {scalar(n), g.out[0]});
    ASSERT_TRUE(succeeded(u));
    CallResult s = packedfactor().call(1, {scalar(n), u.out[0], doubles(n, 1, aty)});
    ASSERT_TRUE(succeeded(s));
    std::vector<double> got = s.out[0].doubles();
    // Each recovered component must match x to within 1e-12.
    for (int j = 0; j < n; ++j) EXPECT_NEAR(got[j], x[j], 1e-12);
}

}  // namespace

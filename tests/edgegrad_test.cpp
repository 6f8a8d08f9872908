/*
 * Checks the edgegrad module: its argument checks, and the column it returns with one value per
 * boundary node that is not a corner. Values come in column-major order, each four times the node
 * one step inward minus the node two steps inward. The 3-by-3 and 4-by-4 cases fix that order and
 * formula, and the NaN cases show which nodes are read. The size and 3-D cases show the output
 * count and that trailing dimensions fold into columns.
 */
#include <cmath>

#include "support.h"

using namespace testing_support;
using namespace mexhost;

namespace edgegrad_test {  // named for its file: test files are compiled together

const Module &edgegrad() { return module("edgegrad"); }

class Edgegrad : public NoLeaks {};

// Gives distinct, unevenly growing values, so pairing the wrong nodes in the formula changes the
// output.
std::vector<double> ramp(size_t count) {
    std::vector<double> v(count);
    for (size_t k = 0; k < count; ++k) v[k] = std::pow(1.7, static_cast<double>(k % 11)) + k;
    return v;
}

TEST_F(Edgegrad, Messages) {
    Array f = doubles(3, 3);
    EXPECT_TRUE(fails_with(edgegrad().call(1, {}), "edgegrad:nargin",
                           "edgegrad expects exactly 1 arguments but got 0 instead"));
    EXPECT_TRUE(fails_with(edgegrad().call(1, {f, f}), "edgegrad:nargin",
                           "edgegrad expects exactly 1 arguments but got 2 instead"));
    EXPECT_TRUE(fails_with(edgegrad().call(1, {singles(3, 3)}), "edgegrad:inputType",
                           "edgegrad expects F to be a double array but got single instead"));
    EXPECT_TRUE(fails_with(edgegrad().call(2, {f}), "edgegrad:nargout",
                           "edgegrad expects exactly 1 output arguments but got 2 instead"));
    // Maps too small for two inward nodes are refused, before the output count.
    for (auto [m, n] : {std::pair{2, 5}, {5, 2}, {0, 0}, {1, 1}})
        EXPECT_TRUE(fails_with(edgegrad().call(2, {doubles(m, n)}), "edgegrad:inputSize",
                               "edgegrad expects F to be an array with at least 3 lines and 3 "
                               "columns but got " + std::to_string(m) + " lines and " +
                                   std::to_string(n) + " columns instead"));
}

TEST_F(Edgegrad, ThreeByThreeOrder) {
    std::vector<double> v = {0.5, 1.25, 2, 3, 5, 7, 11, 13, 17};  // F(i,j) = v[i + 3j]
    auto F = [&](int i, int j) { return v[i + 3 * j]; };
    CallResult r = edgegrad().call(0, {doubles(3, 3, v)});
    ASSERT_TRUE(succeeded(r));
    // The order is nodes (1,0), (0,1), (2,1), (1,2), each reading (1,1) and the node beyond it.
    std::vector<double> want = {4 * F(1, 1) - F(1, 2), 4 * F(1, 1) - F(2, 1),
                                4 * F(1, 1) - F(0, 1), 4 * F(1, 1) - F(1, 0)};
    EXPECT_EQ(r.out[0].m(), 4u);
    EXPECT_EQ(r.out[0].n(), 1u);
    EXPECT_EQ(r.out[0].doubles(), want);
}

TEST_F(Edgegrad, FourByFourTableAndBoundaryNeverRead) {
    std::vector<double> v = ramp(16);
    auto F = [&](int i, int j) { return v[i + 4 * j]; };
    std::vector<double> want = {
        F(1, 1) * 4 - F(1, 2), F(2, 1) * 4 - F(2, 2), F(1, 1) * 4 - F(2, 1), F(2, 1) * 4 - F(1, 1),
        F(1, 2) * 4 - F(2, 2), F(2, 2) * 4 - F(1, 2), F(1, 2) * 4 - F(1, 1), F(2, 2) * 4 - F(2, 1)};
    // Column 0 gives (1,0) and (2,0), columns 1 and 2 give their first and last rows, and column 3
    // gives (1,3) and (2,3).
    EXPECT_EQ(edgegrad().call(1, {doubles(4, 4, v)}).out[0].doubles(), want);
    // NaN on every boundary node changes nothing.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (i == 0 || j == 0 || i == 3 || j == 3) v[i + 4 * j] = std::nan("");
    // The same values come back, so neither corners nor any other boundary node is read.
    EXPECT_EQ(edgegrad().call(1, {doubles(4, 4, v)}).out[0].doubles(), want);
}

TEST_F(Edgegrad, ConstantMapGivesThreeTimesTheValue) {
    std::vector<double> v(7 * 5, 2.5);
    std::vector<double> out = edgegrad().call(1, {doubles(7, 5, v)}).out[0].doubles();
    // A 7-by-5 map has 2*(7+5) - 8 = 16 boundary nodes that are not corners.
    ASSERT_EQ(out.size(), 2u * (7 + 5) - 8);
    // Each value is 4*2.5 - 2.5 = 7.5.
    for (double x : out) EXPECT_EQ(x, 7.5);
}

TEST_F(Edgegrad, InteriorNaNReachesOnlyTheValuesThatReadIt) {
    std::vector<double> v(6 * 6, 1.0);
    v[2 + 6 * 1] = std::nan("");  // node (2, 1)
    std::vector<double> out = edgegrad().call(1, {doubles(6, 6, v)}).out[0].doubles();
    int nans = 0;
    for (double x : out) nans += std::isnan(x);
    // Edge node (2, 0) reads it one step inward, (0, 1) two steps inward.
    EXPECT_EQ(nans, 2);
    // out[1] is node (2,0), the second value of column 0.
    EXPECT_TRUE(std::isnan(out[1]));  // node (2, 0)
}

TEST_F(Edgegrad, ThreeDimensionalMapFoldsIntoColumns) {
    std::vector<double> v = ramp(4 * 2 * 3);
    // The 4-by-2-by-3 array and the 4-by-6 one share the same data in the same order.
    Array a = doubles({4, 2, 3}, v), b = doubles(4, 6, v);
    EXPECT_EQ(edgegrad().call(1, {a}).out[0].doubles(), edgegrad().call(1, {b}).out[0].doubles());
}

}  // namespace

#include <cmath>
#include <cstdint>

#include "support.h"

using namespace testing_support;
using namespace mexhost;

namespace gridinterp_test {  // named for its file: test files are compiled together

const Module &gridinterp() { return module("gridinterp"); }

class Gridinterp : public NoLeaks {};

Array indices(size_t m, size_t n, std::initializer_list<int32_t> v) {
    return numeric<int32_t>(mxINT32_CLASS, m, n, v);
}

// 4-by-3 map with FX(i, j) = 10*j + i.
Array map43() {
    std::vector<double> v;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) v.push_back(10.0 * j + i);
    return doubles(4, 3, v);
}

TEST_F(Gridinterp, Messages) {
    Array fx = map43(), k = indices(1, 2, {0, 5}), c = doubles(8, 1);
    const std::string e = "gridinterp expects ";
    Array k3 = indices(3, 1, {0, 5, 6}), cell1 = cell(1, 1), s8 = singles(8, 1), c7 = doubles(7, 1);
    Array kd = doubles(1, 2, {0, 5});
    const ErrorCase cases[] = {
        {{fx, k}, 1, "gridinterp:nargin", e + "exactly 3 arguments but got 2 instead"},
        {{fx, k, c, c}, 1, "gridinterp:nargin", e + "exactly 3 arguments but got 4 instead"},
        {{cell1, kd, c7}, 1, "gridinterp:inputType", e + "FX to be a double array but got cell instead"},
        {{fx, kd, c7}, 1, "gridinterp:inputType", e + "K to be a int32 array but got double instead"},
        {{fx, k, s8}, 1, "gridinterp:inputType", e + "C to be a double array but got single instead"},
        {{fx, k3, c}, 1, "gridinterp:inputSize", e + "C to be an array of size 4*ni(12) but got 8 instead"},
        {{fx, k, c}, 2, "gridinterp:nargout", e + "exactly 1 output arguments but got 2 instead"},
    };
    expect_errors(gridinterp(), cases);
}

TEST_F(Gridinterp, CellsReachingOutsideTheMapAreRefused) {
    // numel = 12, nz = 4: the last cell that fits starts at 12 - 4 - 2 = 6.
    // The first offending position is named (1-based) with its index.
    struct Case {
        std::vector<int32_t> k;
        int position, value;
    };
    const Case cases[] = {
        {{0, 5, 7}, 3, 7},            // last column: corners past the end
        {{-1, 99}, 1, -1},            // below the first element
        {{6, INT32_MAX, -5}, 2, INT32_MAX},
        {{INT32_MIN}, 1, INT32_MIN},
    };
    Array fx = map43();
    for (const Case &t : cases) {
        Array k = numeric(mxINT32_CLASS, {1, t.k.size()});
        std::copy(t.k.begin(), t.k.end(), k.data<int32_t>());
        Array c = doubles(4 * t.k.size(), 1);
        EXPECT_TRUE(fails_with(gridinterp().call(1, {fx, k, c}), "gridinterp:inputSize",
                               "gridinterp expects K(" + std::to_string(t.position) +
                                   ") to be a cell index from 0 to numel(FX)-nz-2(6) but got " +
                                   std::to_string(t.value) + " instead"));
    }
    // A map with no whole cell (one column, or empty) refuses every index,
    // but still takes no points at all.
    Array col = doubles(5, 1), none = doubles(0, 0), k0 = indices(1, 1, {0}), c4 = doubles(4, 1);
    EXPECT_TRUE(fails_with(gridinterp().call(1, {col, k0, c4}), "gridinterp:inputSize",
                           "gridinterp expects K(1) to be a cell index from 0 to "
                           "numel(FX)-nz-2(-2) but got 0 instead"));
    EXPECT_TRUE(fails_with(gridinterp().call(1, {none, k0, c4}), "gridinterp:inputSize",
                           "gridinterp expects K(1) to be a cell index from 0 to "
                           "numel(FX)-nz-2(-2) but got 0 instead"));
    Array kempty = numeric(mxINT32_CLASS, {0, 0}), cempty = doubles(0, 0);
    CallResult r = gridinterp().call(1, {none, kempty, cempty});
    ASSERT_TRUE(succeeded(r));
    EXPECT_EQ(r.out[0].m(), 0u);
    EXPECT_EQ(r.out[0].n(), 1u);
}

TEST_F(Gridinterp, CornerWeightsGoOnceRoundTheCell) {
    // Each case: first-corner index, its four weights, the value expected on
    // the 4-by-3 map FX(i, j) = 10*j + i.
    struct Case {
        int32_t k;
        double w[4];
        double want;
    };
    const Case cases[] = {
        {0, {1, 0, 0, 0}, 0},       // (0,0)
        {5, {0, 1, 0, 0}, 21},      // (1,1) -> (1,2)
        {6, {0, 0, 1, 0}, 23},      // (2,1) -> (3,2)
        {6, {0, 0, 0, 1}, 13},      // (2,1) -> (3,1)
        {6, {0.25, 0.25, 0.25, 0.25}, 17.5},  // cell mean
        {2, {0.5, 0, 0, 0.5}, 2.5},           // along z
        {3, {0, 0, 0, 1}, 10},      // last row: the next corner down is (0, 1)
    };
    std::vector<double> w, want;
    Array k = numeric(mxINT32_CLASS, {1, std::size(cases)});  // a row; V is a column
    int32_t *kp = k.data<int32_t>();
    for (const Case &t : cases) {
        *kp++ = t.k;
        w.insert(w.end(), t.w, t.w + 4);
        want.push_back(t.want);
    }
    Array fx = map43(), c = doubles(4, std::size(cases), w);
    CallResult r = gridinterp().call(0, {fx, k, c});
    ASSERT_TRUE(succeeded(r));
    EXPECT_EQ(r.out[0].m(), std::size(cases));
    EXPECT_EQ(r.out[0].n(), 1u);
    EXPECT_EQ(r.out[0].doubles(), want);
}

TEST_F(Gridinterp, SumsInCornerOrder) {
    // Corners in order (0,0), (0,1), (1,1), (1,0) hold 1e16, 1, 1, -1e16:
    // left to right each 1 is lost against 1e16 and the sum is 0; adding the
    // two small terms first, or the two large ones, gives 2.
    Array fx = doubles(2, 2, {1e16, -1e16, 1, 1}), k = indices(1, 1, {0});
    Array c = doubles(1, 4, {1, 1, 1, 1});
    CallResult r = gridinterp().call(1, {fx, k, c});
    ASSERT_TRUE(succeeded(r));
    EXPECT_EQ(r.out[0].doubles(), std::vector<double>{0.0});
}

}  // namespace

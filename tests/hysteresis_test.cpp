/*
 * Tests the hysteresis module, which turns a double signal X into a same-shaped double array of 0s
 * and 1s. A sample above XH sets the state to 1, one below XL clears it, and any other sample, NaN
 * included, keeps it. The first sample's state comes from its side of the thresholds' midpoint. XL
 * and XH are numeric scalars of any class, each checked for class and size after the argument
 * count.
 */
#include <cmath>
#include <string>

#include "support.h"

using namespace testing_support;
using namespace mexhost;

namespace hysteresis_test {  // named for its file: test files are compiled together

const Module &hysteresis() { return module("hysteresis"); }

class Hysteresis : public NoLeaks {};

const double NaN = std::nan("");

TEST_F(Hysteresis, MessagesInCheckOrder) {
    // Each argument's class and size are both checked before the next argument is looked at. XL's
    // size error comes before XH's class error, and XH's size error comes before the output count
    // check even when 2 outputs are asked for.
    Array x = doubles(1, 3), s = scalar(0), lg = logicals(1, 1, {1}), row = doubles(1, 2);
    Array c = cell(1, 1), xs = singles(1, 3);
    const ErrorCase cases[] = {
        {{x, s}, 1, "hysteresis:nargin", "hysteresis expects exactly 3 arguments but got 2 instead"},
        {{xs, lg, lg}, 1, "hysteresis:inputType", "hysteresis expects X to be a double array but got single instead"},
        {{x, lg, c}, 1, "hysteresis:inputType", "hysteresis expects XL to be a numeric array but got logical instead"},
        {{x, row, c}, 1, "hysteresis:inputSize", "hysteresis expects XL to be a scalar array"},
        {{x, s, c}, 1, "hysteresis:inputType", "hysteresis expects XH to be a numeric array but got cell instead"},
        {{x, s, row}, 2, "hysteresis:inputSize", "hysteresis expects XH to be a scalar array"},
        {{x, s, s}, 2, "hysteresis:nargout", "hysteresis expects exactly 1 output arguments but got 2 instead"},
    };
    expect_errors(hysteresis(), cases);
}

TEST_F(Hysteresis, Signals) {
    struct Case { std::vector<double> x; double xl, xh; std::vector<double> want; };
    // The first case, traced with XL 0 and XH 1: 0.2 lies below the midpoint 0.5, so the state
    // starts at 0. Then 2 sets it to 1, 0.5 keeps it, -1 clears it and the last 0.5 keeps 0.
    const Case cases[] = {
        {{0.2, 2, 0.5, -1, 0.5}, 0, 1, {0, 1, 1, 0, 0}},
        {{0.8, 2, 0.5, -1, 0.5}, 0, 1, {1, 1, 1, 0, 0}},
        {{0.9, 0.9, 0.9}, 0, 1, {1, 1, 1}},               // first sample above the midpoint
        {{0.5, 0.9, 0.9}, 0, 1, {0, 0, 0}},               // on the midpoint: starts low
        {{NaN, 2, NaN, -1, NaN}, 0, 1, {0, 1, 1, 0, 0}},  // NaN keeps the state
        {{5, 5}, 0, 1, {1, 1}},
        {{-5, -5}, 0, 1, {0, 0}},
        {{1, 0, 0.5}, 0, 1, {1, 1, 1}},                   // on a threshold is not beyond it
        // Reversed thresholds: above XH wins, else stays high unless below XL.
        {{0, 1.5, 0.5, 2.5}, 2, 1, {0, 1, 0, 1}},
    };
    for (const Case &k : cases) {
        Array x = doubles(1, k.x.size(), k.x), xl = scalar(k.xl);
        // XH is passed as int16, so every case's XH must be a whole number; XL stays double.
        Array xh = numeric<int16_t>(mxINT16_CLASS, 1, 1, {static_cast<int16_t>(k.xh)});
        CallResult r = hysteresis().call(0, {x, xl, xh});
        ASSERT_TRUE(succeeded(r));
        EXPECT_EQ(r.out[0].doubles(), k.want) << k.x[0] << " " << k.xl << " " << k.xh;
    }
}

TEST_F(Hysteresis, ShapeFollowsRowsAndColumns) {
    Array s0 = scalar(0), s1 = scalar(1);
    // Empty inputs of either orientation keep their shape, as does a 4-by-2 signal.
    for (auto [m, n] : {std::pair{0, 3}, {3, 0}, {4, 2}}) {
        Array x = doubles(m, n);
        CallResult r = hysteresis().call(1, {x, s0, s1});
        ASSERT_TRUE(succeeded(r));
        EXPECT_EQ(r.out[0].m(), size_t(m));
        EXPECT_EQ(r.out[0].n(), size_t(n));
    }
    // Three dimensions fold into columns; samples run in storage order.
    Array x3 = doubles({2, 2, 2}, {0.2, 2, 0.5, -1, 0.5, 2, NaN, 0});
    CallResult r = hysteresis().call(1, {x3, s0, s1});
    EXPECT_EQ(r.out[0].n(), 4u);
    EXPECT_EQ(r.out[0].doubles(), (std::vector<double>{0, 1, 1, 0, 0, 1, 1, 1}));
}

}  // namespace

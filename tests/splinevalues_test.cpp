#include <cmath>

#include "support.h"

using namespace testing_support;
using namespace mexhost;

namespace splinevalues_test {  // named for its file: test files are compiled together

const Module &splinevalues() { return module("splinevalues"); }

class Splinevalues : public NoLeaks {};

const std::vector<double> kClamped = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};  // cubic, 6 splines

Array row(const std::vector<double> &v) { return doubles(1, v.size(), v); }

// Textbook recursion on half-open intervals, for abscissae off the knots.
double textbook(const std::vector<double> &t, int r, int k, double x) {
    if (k == 1) return t[r] <= x && x < t[r + 1] ? 1.0 : 0.0;
    double v = 0.0;
    if (t[r + k - 1] > t[r]) v += (x - t[r]) / (t[r + k - 1] - t[r]) * textbook(t, r, k - 1, x);
    if (t[r + k] > t[r + 1])
        v += (t[r + k] - x) / (t[r + k] - t[r + 1]) * textbook(t, r + 1, k - 1, x);
    return v;
}

TEST_F(Splinevalues, Messages) {
    Array t = row(kClamped), k = scalar(4), x = scalar(0.5);
    const std::string cls = "splinevalues:inputType", size = "splinevalues:inputSize";
    Array t7 = row({0, 0, 0, 1, 1, 1, 1}), k0 = scalar(0), kneg = scalar(-3), knan = scalar(NAN);
    Array kfrac = scalar(0.9), kpair = doubles(1, 2, {4, 4}), klog = logicals(1, 1, {1});
    Array s = singles(1, 1), c = cell(1, 1), t1 = doubles(0, 0), k1 = scalar(1), khuge = scalar(3e9);
    const std::vector<ErrorCase> cases = {
        {{t, k}, 1, "splinevalues:nargin", "splinevalues expects exactly 3 arguments but got 2 instead"},
        {{t, k, x, x}, 1, "splinevalues:nargin", "splinevalues expects exactly 3 arguments but got 4 instead"},
        // T first, even when every other argument is wrong too.
        {{s, k0, c}, 1, cls, "splinevalues expects T to be a double array but got single instead"},
        {{t, klog, x}, 1, cls, "splinevalues expects K to be a numeric array but got logical instead"},
        {{t, c, x}, 1, cls, "splinevalues expects K to be a numeric array but got cell instead"},
        {{t, kpair, s}, 1, size, "splinevalues expects K to be a scalar array"},
        {{t, k, s}, 1, cls, "splinevalues expects X to be a double array but got single instead"},
        // The order and the knot count are judged after every class and
        // scalar test, before the output count.
        {{t, k0, s}, 1, cls, "splinevalues expects X to be a double array but got single instead"},
        {{t, k0, x}, 2, size, "splinevalues expects K to be at least 1 but got 0 instead"},
        {{t, kfrac, x}, 1, size, "splinevalues expects K to be at least 1 but got 0 instead"},
        // K is a count: finite and within 32 bits after truncation.
        {{t, knan, x}, 1, size,
         "splinevalues expects K to be a finite count within the 32-bit range but got NaN instead"},
        {{t, kneg, x}, 1, size, "splinevalues expects K to be at least 1 but got -3 instead"},
        {{t7, k, x}, 2, size,
         "splinevalues expects T to be an array of at least 2*K(8) elements but got 7 instead"},
        {{t1, k1, x}, 1, size,
         "splinevalues expects T to be an array of at least 2*K(2) elements but got 0 instead"},
        {{t, khuge, x}, 1, size,
         "splinevalues expects K to be a finite count within the 32-bit range but got 3000000000 "
         "instead"},
        {{t, k, x}, 2, "splinevalues:nargout",
         "splinevalues expects exactly 1 output arguments but got 2 instead"},
    };
    expect_errors(splinevalues(), cases);
}

TEST_F(Splinevalues, ClampedCubic) {
    const std::vector<double> xs = {0, 0.25, 0.5, 1, 1.7, 2, 2.9, 3};
    CallResult r = splinevalues().call(1, {row(kClamped), scalar(4), row(xs)});
    ASSERT_TRUE(succeeded(r));
    ASSERT_EQ(r.out[0].m(), 6u);
    ASSERT_EQ(r.out[0].n(), xs.size());
    const std::vector<double> b = r.out[0].doubles();
    for (size_t j = 0; j < xs.size(); ++j) {
        double sum = 0.0;
        for (int i = 0; i < 6; ++i) {
            sum += b[6 * j + i];
            // Cubic splines on simple interior knots are continuous, so the
            // half-open textbook values agree everywhere but the right end.
            if (xs[j] < 3) {
                EXPECT_NEAR(b[6 * j + i], textbook(kClamped, i, 4, xs[j]), 1e-15);
            }
        }
        EXPECT_NEAR(sum, 1.0, 1e-15) << xs[j];
    }
    // The two ends of the span are exact: only the first or the last spline.
    const std::vector<double> left = {1, 0, 0, 0, 0, 0}, right = {0, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::vector<double>(b.begin(), b.begin() + 6), left);
    EXPECT_EQ(std::vector<double>(b.end() - 6, b.end()), right);
}

// Small knot sets whose columns are known exactly: the interval to the left
// is taken on an interior knot, and repeated knots pass the value down.
TEST_F(Splinevalues, ExactColumns) {
    struct Case { std::vector<double> t; double k; std::vector<double> x, want; };
    const std::vector<Case> cases = {
        // Order 1: the indicator of the interval, interior knots to the left.
        {{0, 1, 2, 3}, 1, {0, 0.5, 1, 2, 2.5, 3},
         {1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1}},
        // Order 2 over a double knot at 1: B_2 jumps there; its left limit is 0.
        {{0, 0, 1, 1, 2, 2}, 2, {0, 0.5, 1, 1.5, 2},
         {1, 0, 0, 0, 0.5, 0.5, 0, 0, 0, 1, 0, 0, 0, 0, 0.5, 0.5, 0, 0, 0, 1}},
        // A span of zero length: the single interval is empty.
        {{0, 1, 1, 2}, 2, {1}, {1, 0}},
    };
    for (const Case &cs : cases) {
        CallResult r = splinevalues().call(1, {row(cs.t), scalar(cs.k), row(cs.x)});
        ASSERT_TRUE(succeeded(r));
        EXPECT_EQ(r.out[0].m(), cs.t.size() - static_cast<size_t>(cs.k));
        EXPECT_EQ(r.out[0].doubles(), cs.want) << cs.t.size() << " knots, K = " << cs.k;
    }
}

TEST_F(Splinevalues, ShapesAndClassOfK) {
    // Knots and abscissae are read in storage order whatever their shape.
    Array tcol = doubles(5, 2, kClamped), xmat = doubles(2, 2, {0.5, 1, 1.5, 2});
    CallResult a = splinevalues().call(1, {tcol, numeric<int8_t>(mxINT8_CLASS, 1, 1, {4}), xmat});
    CallResult b = splinevalues().call(1, {row(kClamped), scalar(4), row({0.5, 1, 1.5, 2})});
    ASSERT_TRUE(succeeded(a));
    EXPECT_EQ(a.out[0].n(), 4u);
    EXPECT_EQ(a.out[0].doubles(), b.out[0].doubles());
    // K = 4.7 is order 4, and the knot count needs 2*4 only.
    Array uniform = row({0, 1, 2, 3, 4, 5, 6, 7}), mid = scalar(3.5);
    CallResult k47 = splinevalues().call(1, {uniform, scalar(4.7), mid});
    ASSERT_TRUE(succeeded(k47));
    EXPECT_EQ(k47.out[0].doubles(), splinevalues().call(1, {uniform, scalar(4), mid}).out[0].doubles());
    // No abscissae: no columns.
    CallResult e = splinevalues().call(0, {row(kClamped), scalar(4), doubles(0, 0)});
    ASSERT_TRUE(succeeded(e));
    EXPECT_EQ(e.out[0].m(), 6u);
    EXPECT_EQ(e.out[0].n(), 0u);
}

// Abscissae outside the span, NaN, or left of the previous one's interval
// get zero columns; the search starts afresh for the abscissa after each,
// so the placed ones match a call on their own, bit for bit.
TEST_F(Splinevalues, UnplacedAbscissaeGiveZeroColumns) {
    const std::vector<double> xs = {-1, 0.5, NAN, 2.5, 1, 1.5, 3, 3.5, -INFINITY, 2};
    const std::vector<bool> placed = {false, true, false, true, false, true, true, false, false,
                                      true};
    CallResult r = splinevalues().call(1, {row(kClamped), scalar(4), row(xs)});
    ASSERT_TRUE(succeeded(r));
    const std::vector<double> b = r.out[0].doubles();
    ASSERT_EQ(b.size(), 6 * xs.size());
    for (size_t j = 0; j < xs.size(); ++j) {
        std::vector<double> col(b.begin() + 6 * j, b.begin() + 6 * (j + 1));
        if (placed[j]) {
            std::vector<double> alone =
                splinevalues().call(1, {row(kClamped), scalar(4), scalar(xs[j])}).out[0].doubles();
            EXPECT_EQ(col, alone) << xs[j];
        } else {
            EXPECT_EQ(col, std::vector<double>(6, 0.0)) << xs[j];
        }
    }
}

}  // namespace

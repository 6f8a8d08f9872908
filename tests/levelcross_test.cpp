#include <cmath>
#include <cstring>
#include <string>

#include "support.h"

using namespace testing_support;
using namespace mexhost;

namespace levelcross_test {  // named for its file: test files are compiled together

const Module &levelcross() { return module("levelcross"); }

class Levelcross : public NoLeaks {};

const double NaN = std::nan("");

bool same(const std::vector<double> &a, const std::vector<double> &b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (!(a[k] == b[k] || (std::isnan(a[k]) && std::isnan(b[k])))) return false;
    return true;
}

TEST_F(Levelcross, MessagesInCheckOrder) {
    Array aq = doubles(1, 4), qq = doubles(4, 1), qr = scalar(1), one = scalar(1);
    Array c = cell(1, 1), lg = logicals(1, 1, {1}), row = doubles(1, 2), qq3 = doubles(3, 1);
    Array aq_single = singles(1, 4);
    const ErrorCase cases[] = {
        {{aq, qq}, 1, "levelcross:nargin", "levelcross expects at least 3 arguments but got 2 instead"},
        {{c, c, c, c, c, c}, 1, "levelcross:nargin", "levelcross expects at most 5 arguments but got 6 instead"},
        {{aq_single, c, c}, 1, "levelcross:inputType",
         "levelcross expects AQ to be a double array but got single instead"},
        {{aq, lg, c}, 1, "levelcross:inputType", "levelcross expects QQ to be a double array but got logical instead"},
        // QQ's size before QR's class.
        {{aq, qq3, c}, 1, "levelcross:inputSize", "levelcross expects QQ to be an array of size nQ(4) but got 3 instead"},
        {{aq, qq, c}, 1, "levelcross:inputType", "levelcross expects QR to be a double array but got cell instead"},
        {{aq, qq, qr, lg, c}, 1, "levelcross:inputType", "levelcross expects NAR to be a numeric array but got logical instead"},
        {{aq, qq, qr, row, c}, 1, "levelcross:inputSize", "levelcross expects NAR to be a scalar array"},
        {{aq, qq, qr, one, c}, 1, "levelcross:inputType", "levelcross expects NF to be a numeric array but got cell instead"},
        {{aq, qq, qr, one, row}, 1, "levelcross:inputSize", "levelcross expects NF to be a scalar array"},
        {{aq, qq, qr}, 2, "levelcross:nargout", "levelcross expects exactly 1 output arguments but got 2 instead"},
    };
    expect_errors(levelcross(), cases);
}

TEST_F(Levelcross, NegativeNaNOrOversizedCountIsRefusedBeforeAnythingIsMade) {
    Array aq = doubles(1, 4), qq = doubles(4, 1), qr = doubles(1, 3), c = cell(1, 1);
    struct Case { double nar; std::string shown; };
    const Case cases[] = {{-1, "-1"}, {-2.5, "-2.5"}, {NaN, "nan"}, {1e10, "10000000000"},
                          {715827883, "715827883"}};  // 3 * 715827883 > 2^31 - 1
    for (const Case &k : cases) {
        Array nar = scalar(k.nar);
        // Reported right after NAR's own tests, before NF's.
        EXPECT_TRUE(fails_with(levelcross().call(1, {aq, qq, qr, nar, c}), "levelcross:inputSize",
                               "levelcross expects NAR to be a count from 0 to 715827882 but got " +
                                   k.shown + " instead"));
    }
    // -0.5 truncates to 0 and is a valid count.
    Array nar = scalar(-0.5);
    CallResult r = levelcross().call(1, {aq, qq, qr, nar});
    ASSERT_TRUE(succeeded(r));
    EXPECT_EQ(r.out[0].m(), 3u);
    EXPECT_EQ(r.out[0].n(), 0u);
}

TEST_F(Levelcross, WorkedProfiles) {
    struct Case { std::vector<double> q, a, r; double nar; std::vector<double> want; };
    const Case cases[] = {
        {{0, 1, 2, 3}, {10, 20, 30, 40}, {1.5}, 1, {25}},
        {{0, 1, 0}, {10, 20, 30}, {1}, 2, {20, NaN}},       // touch counts once
        {{0, 2, 0}, {10, 20, 30}, {1}, 2, {25, 15}},        // nearer the end first
        {{5, 6, 7}, {10, 20, 30}, {5}, 1, {10}},            // first-point rule
        // Several queries: row k per query, column c per crossing.
        {{0, 2, 0}, {10, 20, 30}, {1, 2, 3, NaN}, 2, {25, 20, NaN, NaN, 15, NaN, NaN, NaN}},
        // Flat run at the level: points 3, 2, 1 each count; point 0 does not.
        {{1, 1, 1, 1}, {10, 20, 30, 40}, {1}, 5, {40, 30, 20, NaN, NaN}},
        // An exact hit on an interior point counts once, as the upper point.
        {{0, 1, 2}, {10, 20, 30}, {1}, 3, {20, NaN, NaN}},
        // A single point never crosses, even at its own value.
        {{4}, {7}, {4}, 2, {NaN, NaN}},
        {{0, 1}, {1, 2}, {}, 2, {}},
    };
    for (const Case &k : cases) {
        Array a = doubles(1, k.a.size(), k.a), q = doubles(k.q.size(), 1, k.q);
        Array r = doubles(k.r.size(), 1, k.r), nar = scalar(k.nar);
        CallResult res = levelcross().call(1, {a, q, r, nar});
        ASSERT_TRUE(succeeded(res));
        EXPECT_EQ(res.out[0].m(), k.r.size());
        EXPECT_EQ(res.out[0].n(), size_t(k.nar));
        EXPECT_TRUE(same(res.out[0].doubles(), k.want)) << "profile of " << k.q.size() << " points";
    }
}

TEST_F(Levelcross, DefaultsTruncationAndFill) {
    Array a = doubles(1, 3, {10, 20, 30}), q = doubles(1, 3, {0, 2, 0}), r = doubles(1, 2, {1, 5});
    // Defaults: one crossing, quiet NaN with the canonical bits.
    CallResult d = levelcross().call(0, {a, q, r});
    ASSERT_TRUE(succeeded(d));
    std::vector<double> y = d.out[0].doubles();
    ASSERT_EQ(y.size(), 2u);
    EXPECT_EQ(y[0], 25);
    uint64_t bits;
    std::memcpy(&bits, &y[1], sizeof bits);
    EXPECT_EQ(bits, 0x7FF8000000000000ULL);
    // NAR = 2.7 keeps 2; NF of another class fills.
    Array nar = scalar(2.7), nf = numeric<int8_t>(mxINT8_CLASS, 1, 1, {-1});
    CallResult f = levelcross().call(1, {a, q, r, nar, nf});
    ASSERT_TRUE(succeeded(f));
    EXPECT_EQ(f.out[0].n(), 2u);
    EXPECT_EQ(f.out[0].doubles(), (std::vector<double>{25, -1, 15, -1}));
    // NAR = 0: nR-by-0.
    Array zero = scalar(0);
    EXPECT_EQ(levelcross().call(1, {a, q, r, zero}).out[0].m(), 2u);
}

// Interpolation is (a1 - a0)*t + a1 with t = (v - q1)/(q1 - q0): check the
// bits against that exact association on values where orderings differ.
TEST_F(Levelcross, InterpolationAssociation) {
    const std::vector<double> q = {0.1, 0.7, 1.3}, a = {0.3, 1.0 / 3, 2.0 / 7};
    const std::vector<double> v = {0.2, 0.45, 0.9, 1.1};
    Array A = doubles(3, 1, a), Q = doubles(1, 3, q), R = doubles(4, 1, v);
    std::vector<double> y = levelcross().call(1, {A, Q, R}).out[0].doubles();
    for (size_t k = 0; k < v.size(); ++k) {
        const int s = v[k] < 0.7 ? 0 : 1;
        const double t = (v[k] - q[s + 1]) / (q[s + 1] - q[s]);
        const double want = (a[s + 1] - a[s]) * t + a[s + 1];
        EXPECT_TRUE(same_bits(y[k], want)) << k;
    }
}

}  // namespace

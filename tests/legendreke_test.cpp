#include <cmath>

#include "support.h"

using namespace testing_support;
using namespace mexhost;

namespace legendreke_test {  // named for its file: test files are compiled together

const Module &legendreke() { return module("legendreke"); }

class Legendreke : public NoLeaks {};

const double kHalfPi = 1.5707963267948966;

double one(double m, const Array &kind) {
    CallResult r = legendreke().call(1, {scalar(m), kind});
    EXPECT_TRUE(succeeded(r));
    return r.ok ? r.out[0].doubles().at(0) : NAN;
}
double one(double m, double kind) { return one(m, scalar(kind)); }

TEST_F(Legendreke, Messages) {
    Array m = doubles(2, 2), k = scalar(1);
    Array c = cell(1, 1), pair = doubles(1, 2, {1, 1}), log1 = logicals(1, 1, {1});
    const std::vector<ErrorCase> cases = {
        {{m}, 1, "legendreke:nargin", "legendreke expects exactly 2 arguments but got 1 instead"},
        {{m, k, k}, 1, "legendreke:nargin", "legendreke expects exactly 2 arguments but got 3 instead"},
        {{log1, c}, 1, "legendreke:inputType", "legendreke expects M to be a double array but got logical instead"},
        {{m, log1}, 1, "legendreke:inputType", "legendreke expects KIND to be a numeric array but got logical instead"},
        {{m, c}, 1, "legendreke:inputType", "legendreke expects KIND to be a numeric array but got cell instead"},
        {{m, pair}, 2, "legendreke:inputSize", "legendreke expects KIND to be a scalar array"},
        {{m, k}, 2, "legendreke:nargout", "legendreke expects exactly 1 output arguments but got 2 instead"},
    };
    expect_errors(legendreke(), cases);
}

// Against values of the integrals to 20 digits: within the 2e-8 that the
// approximations promise, over the whole range.
TEST_F(Legendreke, AccuracyAgainstReferenceValues) {
    struct Ref { double m, k, e; };
    const std::vector<Ref> refs = {
        {0.0, kHalfPi, kHalfPi},
        {0.1, 1.6124413487202193982, 1.5307576368977632025},
        {0.3, 1.713889448178791062, 1.445363064412665262},
        {0.5, 1.8540746773013719184, 1.3506438810476755025},
        {0.7, 2.0753631352924691439, 1.2416705679458227509},
        {0.9, 2.5780921133481731882, 1.1047747327040733261},
        {0.99, 3.6956373629898746778, 1.0159935450252239356},
        {0.999999, 8.2940514636154399853, 1.0000038970261720612},
    };
    for (const Ref &r : refs) {
        EXPECT_NEAR(one(r.m, 1), r.k, 2e-8) << r.m;
        EXPECT_NEAR(one(r.m, 2), r.e, 2e-8) << r.m;
    }
}

// Legendre's relation E*K' + E'*K - K*K' = pi/2 (primes at 1 - m) ties the
// two kinds together: it holds to the approximations' 2e-8 times the sizes
// of the terms, over the whole range.
TEST_F(Legendreke, LegendresRelation) {
    double worst = 0;
    for (int i = 1; i < 100; ++i) {
        const double m = i / 100.0;
        const double k = one(m, 1), e = one(m, 2), k1 = one(1.0 - m, 1), e1 = one(1.0 - m, 2);
        worst = std::fmax(worst, std::fabs((e * k1 + e1 * k - k * k1) - kHalfPi));
    }
    EXPECT_LT(worst, 2e-7);
}

// The eleven published decimals and the Horner order fix every bit: these
// are the values every host gives (recorded once from that order), so a
// changed digit or a reordered sum shows even where it stays within 2e-8.
// At m = 0 the logarithm vanishes and each value is the sum of the
// published constants.
TEST_F(Legendreke, KnownBits) {
    const struct { double m, k, e; } table[] = {
        {0.01, 0x1.9322868813591p+0, 0x1.911ddd5c8d416p+0},
        {0.37, 0x1.c1dc597490c07p+0, 0x1.69d7de4c8780ap+0},
        {0.5, 0x1.daa4a36dd81f2p+0, 0x1.59c3cc3be5344p+0},
        {0.9, 0x1.49feec0d70934p+1, 0x1.1ad28425dbe23p+0},
        {0.999, 0x1.35d51d9c0c75ep+2, 0x1.008e4393d9683p+0},
    };
    for (const auto &t : table) {
        EXPECT_TRUE(same_bits(one(t.m, 1), t.k)) << t.m;
        EXPECT_TRUE(same_bits(one(t.m, 0), t.e)) << t.m;
    }
    EXPECT_EQ(one(0, 1), 1.57079632679);
    EXPECT_EQ(one(0, 2), 1.5707963268);
}

TEST_F(Legendreke, EndsAndParametersOutsideTheRange) {
    struct Case { double m; double kind; double want; };  // NaN: want NaN
    const std::vector<Case> cases = {
        {1.0, 1, INFINITY}, {1.0, 2, 1.0}, {1.0, 0, 1.0},
        {-0.5, 1, NAN}, {-0.5, 2, NAN}, {1.5, 1, NAN}, {1.5, 2, NAN},
        {NAN, 1, NAN}, {NAN, 2, NAN}, {INFINITY, 2, NAN}, {-INFINITY, 1, NAN},
        // So small a negative m that 1 - m rounds to 1: the value at 0.
        {-1e-17, 1, 1.57079632679}, {-1e-17, 2, 1.5707963268},
    };
    for (const Case &c : cases) {
        double y = one(c.m, c.kind);
        if (std::isnan(c.want))
            EXPECT_TRUE(std::isnan(y)) << c.m << " kind " << c.kind;
        else
            EXPECT_EQ(y, c.want) << c.m << " kind " << c.kind;
    }
}

// KIND is truncated toward zero: only values in [1, 2) select K, of any
// numeric class.
TEST_F(Legendreke, KindSelection) {
    const double k = one(0.5, 1), e = one(0.5, 2);
    ASSERT_NE(k, e);
    struct Case { Array kind; double want; const char *what; };
    std::vector<Case> cases;
    for (double v : {1.0, 1.2, 1.9, 1.999})
        cases.push_back({scalar(v), k, "selects K"});
    for (double v : {0.0, 0.99, 2.0, -1.0, -1.5, double(NAN), double(INFINITY), 3e9})
        cases.push_back({scalar(v), e, "selects E"});
    cases.push_back({numeric<int8_t>(mxINT8_CLASS, 1, 1, {1}), k, "int8 1"});
    cases.push_back({numeric<int32_t>(mxINT32_CLASS, 1, 1, {2}), e, "int32 2"});
    cases.push_back({singles(1, 1, {1.5f}), k, "single 1.5"});
    for (const Case &c : cases)
        EXPECT_TRUE(same_bits(one(0.5, c.kind), c.want)) << c.what;
}

TEST_F(Legendreke, ShapeOfTheResult) {
    std::vector<double> v(12);
    for (int i = 0; i < 12; ++i) v[i] = i / 11.0;
    CallResult r = legendreke().call(0, {doubles(3, 4, v), scalar(1)});
    ASSERT_TRUE(succeeded(r));
    EXPECT_EQ(r.out[0].m(), 3u);
    EXPECT_EQ(r.out[0].n(), 4u);
    std::vector<double> y = r.out[0].doubles();
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(same_bits(y[i], one(v[i], 1))) << i;
    // More dimensions fold into columns; an empty M gives an empty result.
    CallResult r3 = legendreke().call(1, {doubles({2, 3, 2}, v), scalar(2)});
    EXPECT_EQ(r3.out[0].m(), 2u);
    EXPECT_EQ(r3.out[0].n(), 6u);
    CallResult r0 = legendreke().call(1, {doubles(0, 5), scalar(1)});
    ASSERT_TRUE(succeeded(r0));
    EXPECT_EQ(r0.out[0].m(), 0u);
    EXPECT_EQ(r0.out[0].n(), 5u);
}

}  // namespace

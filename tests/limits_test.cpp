// Sizes and counts at and past the 32-bit limits. Empty arrays are as wide
// as one likes at no cost, so each case here is cheap: a side that does not
// fit 32 bits, a derived count that overflows, a count read from a scalar
// that is not a finite 32-bit number. Each one is refused with its true value
// (never a wrapped one) or gives the right result; and a solver whose result
// holds NaN never reports convergence.
#include <cmath>
#include <string>
#include <vector>

#include "support.h"

using namespace testing_support;
using namespace mexhost;

namespace {

class Limits : public LimitedMemory {};

Array empty(size_t m, size_t n) { return doubles(m, n); }

struct ModuleCase {
    const char *module;
    ErrorCase error;
};

void expect_refused(const std::vector<ModuleCase> &cases) {
    for (const ModuleCase &c : cases)
        EXPECT_TRUE(fails_with(module(c.module).call(c.error.nlhs, c.error.in), c.error.id,
                               c.error.msg))
            << c.error.msg;
}

const size_t k2p31 = size_t{1} << 31, k2p32m1 = (size_t{1} << 32) - 1;

TEST_F(Limits, SidesPast32BitsAreRefusedWithTheirTrueSize) {
    Array b = empty(0, k2p32m1), c = doubles(2, 1, {1, 1}), d = doubles(1, 5);
    Array a20 = empty(2, 0), wide = empty(0, k2p31), tall = empty(k2p31, 0), one = scalar(1);
    Array t = doubles(1, 3, {0, 1, 2}), yes = logicals(1, 1, {1});
    Array v = doubles(1, 2), e00 = empty(0, 0), zero = scalar(0);
    const std::string cols = " to be an array with at most 2147483647 columns but got ";
    const std::string lines = " to be an array with at most 2147483647 lines but got ";
    const std::vector<ModuleCase> cases = {
        // Narrowed, this column count was -1 and the product wrote before
        // its output.
        {"pairproduct", {{a20, b, c, d}, 1, "pairproduct:inputSize",
                         "pairproduct expects B" + cols + "4294967295 instead"}},
        {"edgegrad", {{wide}, 1, "edgegrad:inputSize", "edgegrad expects F" + cols + "2147483648 instead"}},
        {"hysteresis", {{tall, one, one}, 1, "hysteresis:inputSize",
                        "hysteresis expects X" + lines + "2147483648 instead"}},
        {"legendreke", {{wide, one}, 1, "legendreke:inputSize",
                        "legendreke expects M" + cols + "2147483648 instead"}},
        {"tableindex", {{t, wide, one}, 1, "tableindex:inputSize",
                        "tableindex expects X" + cols + "2147483648 instead"}},
        {"regionmask", {{tall, one, one, yes}, 1, "regionmask:inputSize",
                        "regionmask expects FX" + lines + "2147483648 instead"}},
        {"sidemask", {{v, v, v, v, one, wide, e00}, 1, "sidemask:inputSize",
                      "sidemask expects R" + cols + "2147483648 instead"}},
        {"packedfactor", {{zero, e00, wide}, 1, "packedfactor:inputSize",
                          "packedfactor expects B" + cols + "2147483648 instead"}},
        {"grampacked", {{wide}, 1, "grampacked:inputSize", "grampacked expects A" + cols + "2147483648 instead"}},
    };
    expect_refused(cases);
}

TEST_F(Limits, DerivedCountsAreComputedIn64Bits) {
    Array a10 = empty(1, 0), b = empty(0, k2p31 - 1), one = scalar(1), e00 = empty(0, 0);
    Array n46341 = scalar(46341), n65535 = scalar(65535), a65536 = empty(0, 65536);
    Array c65536 = empty(65536, 1);
    const std::vector<ModuleCase> cases = {
        // nB+nD overflowed and asked the host for a negative size.
        {"pairproduct", {{a10, b, one, one}, 1, "pairproduct:inputSize",
                         "pairproduct expects nB+nD to be at most 2147483647 but got 2147483648 instead"}},
        // From 46341 on, n*(n+1) overflowed before the halving.
        {"packedfactor", {{n46341, e00}, 1, "packedfactor:inputSize",
                          "packedfactor expects A to be an array of size n*(n+1)/2(1073767311) but got 0 instead"}},
        {"packedfactor", {{n65535, e00}, 1, "packedfactor:inputSize",
                          "packedfactor expects A to be an array of size n*(n+1)/2(2147450880) but got 0 instead"}},
        {"grampacked", {{a65536}, 1, "grampacked:inputSize",
                        "grampacked expects A to be an array with at most 65535 columns but got 65536 instead"}},
        {"qpgeneral", {{e00, c65536, a65536, e00, e00, e00, e00, one, one}, 1,
                       "qpgeneral:inputSize",
                       "qpgeneral expects H to be an array of size n*(n+1)/2(2147516416) but got 0 instead"}},
    };
    expect_refused(cases);
    // A 46341-column A asks for the packed Gram matrix at its true size,
    // 1073767311 doubles: more than the limit here, so the host refuses it.
    set_allocation_limit(size_t{1073767311} * 8 - 1);
    Array a46341 = empty(0, 46341);
    CallResult r = module("grampacked").call(1, {a46341});
    EXPECT_EQ(r.id, "mexhost:outOfMemory") << r.message;
}

TEST_F(Limits, CountsMustBeFiniteAndFit32Bits) {
    Array h = doubles(3, 1, {2, 0, 2}), c = doubles(2, 1, {-2, -1}), A = doubles(2, 2, {1, 1, 1, 0});
    Array b = doubles(2, 1, {2, 0}), x0 = doubles(2, 1), s0 = doubles(2, 1, {1, 1});
    Array cb = doubles(2, 1, {-2, 1}), one = scalar(1), tol = scalar(1e-10);
    Array aq = doubles(1, 3, {0, 1, 2}), qq = doubles(1, 3, {1, 0, 1});
    const char *tail = " to be a finite count within the 32-bit range but got ";
    const struct { double v; const char *text; } values[] = {
        {INFINITY, "Inf"}, {1e300, "1e+300"}, {2147483648.0, "2147483648"}, {NAN, "NaN"},
        {-2147483649.0, "-2147483649"}};
    for (const auto &x : values) {
        Array k = scalar(x.v);
        const std::vector<ModuleCase> cases = {
            // Capped to 2^31-1 iterations, one call ran for 20 minutes.
            {"qpgeneral", {{h, c, A, b, x0, s0, s0, tol, k}, 1, "qpgeneral:inputSize",
                           std::string("qpgeneral expects NIT") + tail + x.text + " instead"}},
            {"qpbound", {{h, cb, one, s0, s0, tol, k}, 1, "qpbound:inputSize",
                         std::string("qpbound expects NIT") + tail + x.text + " instead"}},
            // Capped, NMIN asked for two 16 GiB outputs; NaN meant 0.
            {"extremaseek", {{aq, qq, one, k}, 1, "extremaseek:inputSize",
                             std::string("extremaseek expects NMIN") + tail + x.text + " instead"}},
        };
        expect_refused(cases);
    }
    // At the limit the count is taken: 2^31-1 slots are honestly asked for.
    Array most = scalar(2147483647.0);
    CallResult r = module("extremaseek").call(2, {aq, qq, one, most});
    EXPECT_EQ(r.id, "mexhost:outOfMemory") << r.message;
}

TEST_F(Limits, NaNInTheResultIsNeverConvergence) {
    // A tolerance below every residual the arithmetic can reach: the steps
    // end in NaN, which the stopping test used to skip.
    CallResult r = module("qpbound").call(3, {doubles(3, 1, {2, 0, 2}), doubles(2, 1, {-2, 1}),
                                              scalar(1), doubles(2, 1, {1, 1}),
                                              doubles(2, 1, {1, 1}), scalar(4.9e-324), scalar(200)});
    ASSERT_TRUE(succeeded(r));
    EXPECT_FALSE(mxIsLogicalScalarTrue(r[2]));
    // A NaN start: every residual is NaN from the first step on.
    Array h = doubles(3, 1, {2, 0, 2}), c = doubles(2, 1, {-2, -1}), A = doubles(2, 2, {1, 1, 1, 0});
    Array b = doubles(2, 1, {2, 0}), nan_x = doubles(2, 1, {NAN, 0}), s0 = doubles(2, 1, {1, 1});
    r = module("qpgeneral").call(4, {h, c, A, b, nan_x, s0, s0, scalar(1e-10), scalar(50)});
    ASSERT_TRUE(succeeded(r));
    EXPECT_FALSE(mxIsLogicalScalarTrue(r[3]));
    r = module("qpbound").call(3, {h, doubles(2, 1, {-2, 1}), scalar(1), nan_x, s0, scalar(1e-10),
                                   scalar(50)});
    ASSERT_TRUE(succeeded(r));
    EXPECT_FALSE(mxIsLogicalScalarTrue(r[2]));
}

}  // namespace

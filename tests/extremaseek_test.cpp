#include <cmath>
#include <cstdint>
#include <cstring>

#include "support.h"

using namespace testing_support;
using namespace mexhost;

namespace extremaseek_test {  // named for its file: test files are compiled together

const Module &extremaseek() { return module("extremaseek"); }

class Extremaseek : public NoLeaks {};

Array row(const std::vector<double> &v) { return doubles(1, v.size(), v); }

bool default_fill(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof v);
    return bits == 0x7FF8000000000000ull;
}

struct Found { std::vector<double> a, q; };
Found seek(const std::vector<double> &a, const std::vector<double> &q,
           std::vector<double> more) {
    std::vector<Array> args;
    args.push_back(row(a));
    args.push_back(row(q));
    for (double v : more) args.push_back(scalar(v));
    std::vector<const mxArray *> in(args.begin(), args.end());
    CallResult r = extremaseek().call(2, in);
    EXPECT_TRUE(succeeded(r));
    if (!r.ok) return {};
    return {r.out[0].doubles(), r.out[1].doubles()};
}

TEST_F(Extremaseek, Messages) {
    Array a = row({0, 1, 2}), q = row({1, 0, 1}), s = scalar(1), c = cell(1, 1);
    Array q2 = row({1, 0}), f = singles(1, 3), lg = logicals(1, 1, {1}), pair = row({1, 2});
    Array neg = scalar(-1), one = scalar(1), zero = scalar(0), nan = scalar(NAN), e = doubles(0, 0);
    Array inf = scalar(INFINITY), big = scalar(2147483648.0);
    const std::string type = "extremaseek:inputType", size = "extremaseek:inputSize";
    const std::vector<ErrorCase> cases = {
        {{a, q}, 1, "extremaseek:nargin", "extremaseek expects at least 3 arguments but got 2 instead"},
        {{a, q, s, s, s, s}, 1, "extremaseek:nargin", "extremaseek expects at most 5 arguments but got 6 instead"},
        {{f, c, c}, 1, type, "extremaseek expects AQ to be a double array but got single instead"},
        {{a, f, s}, 1, type, "extremaseek expects QQ to be a double array but got single instead"},
        // The element count of QQ is judged before the class of SQ.
        {{a, q2, c}, 1, size, "extremaseek expects QQ to be an array of size nQ(3) but got 2 instead"},
        {{a, q, lg}, 1, type, "extremaseek expects SQ to be a numeric array but got logical instead"},
        {{a, q, pair}, 1, size, "extremaseek expects SQ to be a scalar array"},
        {{a, q, s, c}, 1, type, "extremaseek expects NMIN to be a numeric array but got cell instead"},
        {{a, q, s, pair}, 1, size, "extremaseek expects NMIN to be a scalar array"},
        {{a, q, s, s, lg}, 1, type, "extremaseek expects NF to be a numeric array but got logical instead"},
        {{a, q, s, s, pair}, 1, size, "extremaseek expects NF to be a scalar array"},
        // A negative slot count and too short a profile come after the
        // argument tests, before the output count.
        {{a, q, s, neg, lg}, 1, type, "extremaseek expects NF to be a numeric array but got logical instead"},
        {{a, q, s, neg}, 3, size, "extremaseek expects NMIN to be at least 0 but got -1 instead"},
        {{one, one, s, neg}, 1, size, "extremaseek expects NMIN to be at least 0 but got -1 instead"},
        {{one, one, s}, 3, size, "extremaseek expects AQ to be an array of at least 2 elements but got 1 instead"},
        {{e, e, s, one}, 1, size,
         "extremaseek expects AQ to be an array of at least 2 elements but got 0 instead"},
        // NMIN is a count: NaN, Inf and values past 32 bits are refused, not
        // read as 0 or capped to 2^31-1 slots.
        {{a, q, s, nan}, 1, size,
         "extremaseek expects NMIN to be a finite count within the 32-bit range but got NaN instead"},
        {{a, q, s, inf}, 1, size,
         "extremaseek expects NMIN to be a finite count within the 32-bit range but got Inf instead"},
        {{a, q, s, big}, 1, size,
         "extremaseek expects NMIN to be a finite count within the 32-bit range but got 2147483648 instead"},
        {{a, q, s}, 3, "extremaseek:nargout", "extremaseek expects exactly 2 output arguments but got 3 instead"},
    };
    expect_errors(extremaseek(), cases);
    // No slots: the profile is never looked at, however short; NMIN = -0.5
    // truncates to 0.
    {
        CallResult r = extremaseek().call(2, {one, one, s, zero});
        ASSERT_TRUE(succeeded(r));
        EXPECT_EQ(r.out[0].m(), 0u);
        EXPECT_EQ(r.out[1].m(), 0u);
        EXPECT_EQ(r.out[0].n(), 1u);
    }
    Array half = scalar(-0.5);
    EXPECT_TRUE(succeeded(extremaseek().call(1, {a, q, s, half})));
}

TEST_F(Extremaseek, ParabolaVertex) {
    auto p = [](double a) { return (a - 0.3) * (a - 0.3) + 1; };
    Found f = seek({0, 0.25, 0.5}, {p(0), p(0.25), p(0.5)}, {1, 1});
    ASSERT_EQ(f.a.size(), 1u);
    EXPECT_NEAR(f.a[0], 0.3, 1e-15);
    EXPECT_NEAR(f.q[0], 1.0, 1e-15);
}

// Vertex of the parabola through three points, by the textbook formula.
std::pair<double, double> vertex(double x0, double y0, double x1, double y1, double x2, double y2) {
    double num = (x1 - x0) * (x1 - x0) * (y1 - y2) - (x1 - x2) * (x1 - x2) * (y1 - y0);
    double den = (x1 - x0) * (y1 - y2) - (x1 - x2) * (y1 - y0);
    double x = x1 - 0.5 * num / den;
    double y = y0 * (x - x1) * (x - x2) / ((x0 - x1) * (x0 - x2)) +
               y1 * (x - x0) * (x - x2) / ((x1 - x0) * (x1 - x2)) +
               y2 * (x - x0) * (x - x1) / ((x2 - x0) * (x2 - x1));
    return {x, y};
}

// The last sample when the profile runs into it the right way, interior
// extrema from the end towards the start, the first sample, then fill; a
// call with fewer slots gets the leading part of the same list.
TEST_F(Extremaseek, ReportingOrder) {
    const std::vector<double> a = {0, 1, 2, 3, 4.5, 5, 6, 7, 8, 9, 10};
    const std::vector<double> q = {5, 3, 4, 2, 6, 1, 7, 8, 6, 4, 2};
    auto v = [&](int m) { return vertex(a[m - 1], q[m - 1], a[m], q[m], a[m + 1], q[m + 1]); };
    struct Case { double sq; std::vector<std::pair<double, double>> want; };
    const std::vector<Case> cases = {
        {1, {{10, 2}, v(5), v(3), v(1), {0, 5}}},
        {-1, {v(7), v(4), v(2), {0, 5}}},  // the profile falls into its last sample
        {NAN, {v(7), v(4), v(2), {0, 5}}},
        {0, {v(7), v(4), v(2), {0, 5}}},
    };
    for (const Case &cs : cases) {
        const int slots = 7;
        Found f = seek(a, q, {cs.sq, double(slots), -99});
        ASSERT_EQ(f.a.size(), size_t(slots));
        for (int s = 0; s < slots; ++s) {
            if (s < int(cs.want.size())) {
                EXPECT_NEAR(f.a[s], cs.want[s].first, 1e-12) << cs.sq << " slot " << s;
                EXPECT_NEAR(f.q[s], cs.want[s].second, 1e-12) << cs.sq << " slot " << s;
            } else {
                EXPECT_EQ(f.a[s], -99);
                EXPECT_EQ(f.q[s], -99);
            }
        }
        for (int fewer = 1; fewer <= 3; ++fewer) {
            Found g = seek(a, q, {cs.sq, double(fewer)});
            EXPECT_EQ(g.a, std::vector<double>(f.a.begin(), f.a.begin() + fewer));
            EXPECT_EQ(g.q, std::vector<double>(f.q.begin(), f.q.begin() + fewer));
        }
    }
}

TEST_F(Extremaseek, EndsPlateauAndFill) {
    const std::vector<double> a = {0, 1, 2, 3}, rising = {1, 2, 4, 8};
    // No end or interior minimum on a rising profile: the first sample, then
    // the default fill, the quiet NaN.
    Found up = seek(a, rising, {1, 2});
    EXPECT_EQ(up.a[0], 0);
    EXPECT_EQ(up.q[0], 1);
    EXPECT_TRUE(default_fill(up.a[1]) && default_fill(up.q[1]));
    // Seeking maxima, the rising end comes first.
    Found top = seek(a, rising, {-1, 2});
    EXPECT_EQ(top.a, (std::vector<double>{3, 0}));
    EXPECT_EQ(top.q, (std::vector<double>{8, 1}));
    // Three arguments: one slot.
    EXPECT_EQ(seek(a, rising, {-1}).a, std::vector<double>{3});
    // Two samples: only the end tests.
    Found two = seek({0, 1}, {2, 1}, {1, 3});
    EXPECT_EQ(two.a[0], 1);
    EXPECT_EQ(two.a[1], 0);
    EXPECT_TRUE(default_fill(two.a[2]));
    // A plateau on the left of a minimum: its right end qualifies, its left
    // end does not.
    Found flat = seek({0, 1, 2, 3, 4}, {5, 2, 2, 3, 4}, {1, 3, 7});
    EXPECT_NEAR(flat.a[0], 1.5, 1e-15);
    EXPECT_EQ(flat.a[1], 0);
    EXPECT_EQ(flat.a[2], 7);
}

TEST_F(Extremaseek, DegenerateParabolaAndNaN) {
    // A repeated abscissa beside the minimum: NaN in its slot, which counts.
    Found rep = seek({0, 1, 1, 2}, {3, 2, 1, 4}, {1, 3, 7});
    EXPECT_TRUE(std::isnan(rep.a[0]) && std::isnan(rep.q[0]));
    EXPECT_EQ(rep.a[1], 0);
    EXPECT_EQ(rep.a[2], 7);
    // A difference that reads a NaN sample never qualifies: the low sample
    // right of the NaN is passed over, the minimum further left is found.
    Found gap = seek({0, 1, 2, 3, 4, 5}, {4, 1, 3, NAN, 2, 3}, {1, 3, 7});
    EXPECT_NEAR(gap.a[0], vertex(0, 4, 1, 1, 2, 3).first, 1e-15);
    EXPECT_EQ(gap.a[1], 0);
    EXPECT_EQ(gap.a[2], 7);
}

}  // namespace

/*
 * Checks the tableindex module through the substitute host: the order in which its argument checks
 * report errors, the index returned for each X, and the shape of the output. With W = 0 or -0 an
 * entry gives the slot at or below it; with W = 1 or NaN it gives the nearest slot. NoLeaks fails
 * any test after which host arrays or scratch blocks remain alive.
 */
#include <cmath>
#include <string>

#include "support.h"

using namespace testing_support;
using namespace mexhost;

namespace tableindex_test {  // named for its file: test files are compiled together

const Module &tableindex() { return module("tableindex"); }

class Tableindex : public NoLeaks {};

// One NaN, used both as entries of X and as the value of W.
const double NaN = std::nan("");

TEST_F(Tableindex, MessagesInCheckOrder) {
    Array t = doubles(1, 3, {0, 1, 2}), x = doubles(1, 2), w = scalar(0);
    Array empty = doubles(0, 0), empty_col = doubles(0, 1), ts = singles(1, 3), lg = logicals(1, 1, {1});
    Array c = cell(1, 1), row = doubles(1, 2);
    // Both the 0x0 and the 0x1 T get this message, which names lowslot/nearslot rather than
    // tableindex.
    const std::string emptyT = "lowslot/nearslot cannot work with an empty table T";
    // Several cases ask for two outputs yet expect an input error, so the output count is judged
    // only after every input check; the last case, with all inputs valid, is the one that reaches
    // it.
    const ErrorCase cases[] = {
        {{t, x}, 1, "tableindex:nargin", "tableindex expects exactly 3 arguments but got 2 instead"},
        {{ts, c, c}, 1, "tableindex:inputType", "tableindex expects T to be a double array but got single instead"},
        // Emptiness of T comes after its class and before every test of X and W.
        {{empty, c, c}, 2, "tableindex:emptyT", emptyT},
        {{empty_col, x, w}, 1, "tableindex:emptyT", emptyT},
        {{t, lg, c}, 2, "tableindex:inputType", "tableindex expects X to be a double array but got logical instead"},
        {{t, x, c}, 2, "tableindex:inputType", "tableindex expects W to be a numeric array but got cell instead"},
        {{t, x, row}, 2, "tableindex:inputSize", "tableindex expects W to be a scalar array"},
        {{t, x, w}, 2, "tableindex:nargout", "tableindex expects exactly 1 output arguments but got 2 instead"},
    };
    expect_errors(tableindex(), cases);
}

TEST_F(Tableindex, Lookups) {
    struct Case { std::vector<double> t, x; double w; std::vector<double> want; };
    // With T = {0, 1, 2} and W = 0, X = -1 below T(1) gives 0, 0.5 gives 1 since T(1) <= 0.5 <
    // T(2), and 3 past the end gives the count 3; with W = 1 the -1 gives 1 instead of 0.
    const Case cases[] = {
        {{0, 1, 2}, {-1, 0, 0.5, 1, 2, 3}, 0, {0, 1, 1, 2, 3, 3}},
        {{0, 1, 2}, {-1, 0, 0.5, 1, 2, 3}, 1, {1, 1, 1, 2, 3, 3}},
        {{0, 1, 2}, {-1, 0, 0.5, 1, 2, 3}, NaN, {1, 1, 1, 2, 3, 3}},   // NaN selects nearest
        {{0, 1, 2}, {-1, 0, 0.5, 1, 2, 3}, -0.0, {0, 1, 1, 2, 3, 3}},  // -0 is floor
        {{0, 1, 2, 3}, {0.2, NaN, 0.2}, 0, {1, 4, 4}},                 // NaN ends every search
        {{0, 1, 2, 3}, {0.2, NaN, 0.2}, 1, {1, 4, 4}},
        {{0, 1, 2, 3}, {-5, NaN, 1}, 0, {0, 4, 4}},                    // NaN ends the run below T(1)
        // Not ascending: the table position never moves back.
        {{0, 1, 2, 3}, {2.5, 0.5, 2.5}, 0, {3, 4, 4}},
        {{0, 1, 2, 3}, {2.2, 0.5, 0.7}, 1, {3, 3, 3}},
        // A one-entry table makes no search.
        {{5}, {4, 5, 6, 4}, 0, {0, 1, 1, 1}},
        {{5}, {4, 5, 6, NaN}, 2, {1, 1, 1, 1}},
    };
    for (const Case &k : cases) {
        Array t = doubles(k.t.size(), 1, k.t), x = doubles(1, k.x.size(), k.x), w = scalar(k.w);
        // No outputs are requested, yet out[0] is read below: the first output comes back even so.
        CallResult r = tableindex().call(0, {t, x, w});
        ASSERT_TRUE(succeeded(r));
        EXPECT_EQ(r.out[0].doubles(), k.want) << "W " << k.w << ", x[0] " << k.x[0];
    }
}

TEST_F(Tableindex, OutputTakesTheShapeOfX) {
    // An int8 zero is accepted as W.
    Array t = doubles(1, 3, {0, 1, 2}), w = numeric<int8_t>(mxINT8_CLASS, 1, 1, {0});
    for (auto [m, n] : {std::pair{0, 4}, {3, 2}}) {
        // The 0x4 X must keep its 0x4 shape in the output.
        Array x = doubles(m, n);
        CallResult r = tableindex().call(1, {t, x, w});
        ASSERT_TRUE(succeeded(r));
        EXPECT_EQ(r.out[0].m(), size_t(m));
        EXPECT_EQ(r.out[0].n(), size_t(n));
    }
}

}  // namespace

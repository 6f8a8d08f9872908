/*
 * Checks the extents gateway: the identifier and message of each refusal, and the 1-by-4 box it
 * returns for the true cells of a logical grid L, whose rows follow X and whose columns follow Y.
 * Both tests walk a table of cases, one call per row.
 */
#include <cmath>

#include "support.h"

using namespace testing_support;
using namespace mexhost;

namespace extents_test {  // named for its file: test files are compiled together

const Module &extents() { return module("extents"); }

class Extents : public NoLeaks {};

const double nan = std::nan("");

TEST_F(Extents, Messages) {
    Array l = logicals(2, 3), x = doubles(2, 1), y = doubles(1, 3);
    Array ld = doubles(2, 3), x3 = doubles(3, 1), ys = singles(1, 3), y2 = doubles(2, 1);
    const std::string e = "extents expects ";
    // Arguments are judged in order: the size of X is refused before the class of Y is looked at,
    // and the output count is judged after all the arguments.
    const ErrorCase cases[] = {
        {{l, x}, 1, "extents:nargin", e + "exactly 3 arguments but got 2 instead"},
        {{ld, x, y}, 1, "extents:inputType", e + "L to be a logical array but got double instead"},
        {{l, l, y}, 1, "extents:inputType", e + "X to be a double array but got logical instead"},
        {{l, x3, ys}, 1, "extents:inputSize", e + "X to be an array of size nx(2) but got 3 instead"},
        {{l, x, ys}, 1, "extents:inputType", e + "Y to be a double array but got single instead"},
        {{l, x, y2}, 1, "extents:inputSize", e + "Y to be an array of size ny(3) but got 2 instead"},
        {{l, x, y}, 2, "extents:nargout", e + "exactly 1 output arguments but got 2 instead"},
    };
    expect_errors(extents(), cases);
}

TEST_F(Extents, BoundingBoxes) {
    struct Case {
        const char *what;
        size_t nx, ny;
        std::initializer_list<int> mask;
        std::vector<double> x, y;
        std::vector<double> want;
    };
    // Masks fill the nx-by-ny grid column by column, and the result reads xmin, ymin, xmax, ymax.
    // In the worked example the true cells are (2,1), (1,2) and (2,3), so x runs from 1 to 2 and y
    // from 3 to 5. An all-false or empty mask gives four zeros.
    const Case cases[] = {
        {"worked example", 2, 3, {0, 1, 1, 0, 0, 1}, {1, 2}, {3, 4, 5}, {1, 3, 2, 5}},
        {"all false", 2, 2, {0, 0, 0, 0}, {1, 2}, {3, 4}, {0, 0, 0, 0}},
        {"empty", 0, 0, {}, {}, {}, {0, 0, 0, 0}},
        {"single cell", 3, 2, {0, 0, 0, 0, 1, 0}, {7, -8, 9}, {4, 6}, {-8, 6, -8, 6}},
        {"unsorted coordinates", 3, 3, {1, 0, 1, 0, 1, 0, 1, 1, 0}, {5, -1, 2}, {3, -7, 0},
         {-1, -7, 5, 3}},
        {"NaN at the first true cell stays", 2, 2, {1, 1, 0, 1}, {nan, 4}, {1, 2},
         {nan, 1, nan, 2}},
        {"NaN met later changes nothing", 3, 1, {1, 1, 1}, {2, nan, 3}, {-1}, {2, -1, 3, -1}},
    };
    for (const Case &t : cases) {
        Array l = logicals(t.nx, t.ny, t.mask);
        Array x = doubles(1, t.x.size(), t.x);  // rows and columns both accepted
        Array y = doubles(t.y.size(), 1, t.y);
        // Asking for 0 outputs still returns one.
        CallResult r = extents().call(0, {l, x, y});
        ASSERT_TRUE(succeeded(r)) << t.what;
        ASSERT_EQ(r.out[0].m(), 1u);
        ASSERT_EQ(r.out[0].n(), 4u);
        const std::vector<double> got = r.out[0].doubles();
        // same_bits lets a NaN match a NaN, which plain equality would not.
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(same_bits(got[k], t.want[k])) << t.what << ": element " << k << " is "
                                                      << got[k] << ", want " << t.want[k];
    }
}

}  // namespace

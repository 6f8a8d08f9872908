/*
 * Checks the octetview gateway, which refuses a wrong argument count, then a wrong output count,
 * then any array whose data is not a flat block of elements. Otherwise it returns that array's
 * bytes as a uint8 matrix with one column per element and as many rows as an element has bytes.
 */
#include <cstring>
#include <string>

#include "support.h"

using namespace testing_support;
using namespace mexhost;

namespace octetview_test {  // named for its file: test files are compiled together

const Module &octetview() { return module("octetview"); }

class Octetview : public NoLeaks {};

// Widened to int so that a failing comparison prints numbers rather than characters.
std::vector<int> bytes(const Array &a) {
    const uint8_t *p = a.data<uint8_t>();
    return std::vector<int>(p, p + a.numel());
}

TEST_F(Octetview, CountThenOutputsThenTheKindOfArray) {
    Array a = scalar(1), c = cell(1, 2);
    // The first call argument is the output count; the argument count is checked before anything
    // else.
    EXPECT_TRUE(fails_with(octetview().call(1, {}), "octetview:nargin",
                           "octetview expects exactly 1 arguments but got 0 instead"));
    EXPECT_TRUE(fails_with(octetview().call(1, {a, a}), "octetview:nargin",
                           "octetview expects exactly 1 arguments but got 2 instead"));
    // No class test precedes the output count.
    EXPECT_TRUE(fails_with(octetview().call(2, {c}), "octetview:nargout",
                           "octetview expects exactly 1 output arguments but got 2 instead"));
    // Arrays whose data is not a flat block of elements are refused.
    struct Case { Array a; const char *shown; };
    Case refused[] = {{cell(1, 2), "cell"},
                      {structure(1, 1, {"f"}), "struct"},
                      {function_handle(), "function_handle"},
                      {numeric(mxOBJECT_CLASS, {1, 1}), "object"},
                      {sparse(3, 3, 2), "sparse double"}};
    // Each case is passed alone with one output, so only the class test can reject it.
    for (const Case &k : refused)
        EXPECT_TRUE(fails_with(octetview().call(1, {k.a}), "octetview:inputType",
                               std::string("octetview expects its argument to be a full numeric, "
                                           "logical or char array but got ") +
                                   k.shown + " instead"));
}

TEST_F(Octetview, BytesOfEachClass) {
    // es is the expected bytes per element and want the bytes as they lie in memory; a char takes
    // two bytes, a complex array gives its real part only, and the 2-by-1-by-2 array gives four
    // columns.
    struct Case { Array a; size_t es; std::vector<int> want; };
    Case cases[] = {
        {scalar(1), 8, {0, 0, 0, 0, 0, 0, 240, 63}},
        {numeric<int16_t>(mxINT16_CLASS, 1, 2, {1, 256}), 2, {1, 0, 0, 1}},
        {logicals(2, 2, {1, 0, 0, 1}), 1, {1, 0, 0, 1}},
        {chars("Az"), 2, {65, 0, 122, 0}},
        {singles(1, 1, {-2.0f}), 4, {0, 0, 0, 192}},
        {numeric<uint32_t>(mxUINT32_CLASS, 1, 1, {0x01020304u}), 4, {4, 3, 2, 1}},
        {complex_doubles(1, 1, {1}, {2}), 8, {0, 0, 0, 0, 0, 0, 240, 63}},  // real part only
        {doubles(0, 0), 8, {}},
        {doubles({2, 1, 2}, {1, 0, 0, 0}), 8, {0, 0, 0, 0, 0, 0, 240, 63, 0, 0, 0, 0, 0, 0, 0, 0,
                                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &k : cases) {
        // Asked for no outputs, the call still returns one, read as r[0].
        CallResult r = octetview().call(0, {k.a});
        ASSERT_TRUE(succeeded(r));
        EXPECT_EQ(mxGetClassID(r[0]), mxUINT8_CLASS);
        EXPECT_EQ(r.out[0].m(), k.es);
        EXPECT_EQ(r.out[0].n(), k.a.numel());
        EXPECT_EQ(bytes(r.out[0]), k.want) << mxGetClassName(k.a);
    }
}

}  // namespace

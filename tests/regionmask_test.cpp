/*
 * Tests the regionmask module, which takes a double map FX, a level FB, a side IP and a logical
 * mask OXY. It returns a logical array over FX's interior, which lies one row and one column in
 * from each edge. The tests check argument errors in their order, which nodes are selected on each
 * side of the level, how the mask combines with the selection, and the empty results of maps only
 * two rows or columns wide.
 */
#include <cmath>
#include <string>

#include "support.h"

using namespace testing_support;
using namespace mexhost;

namespace regionmask_test {  // named for its file: test files are compiled together

const Module &regionmask() { return module("regionmask"); }

class Regionmask : public NoLeaks {};

// Copies a logical array's bytes into ints in column-major order, so results compare directly with
// the expected vectors.
std::vector<int> bytes(const Array &a) {
    const mxLogical *p = mxGetLogicals(a.get());
    return std::vector<int>(p, p + a.numel());
}

// A mask of all true values, which keeps every selected node.
Array all_true(size_t m, size_t n) {
    Array a = logicals(m, n);
    for (size_t k = 0; k < m * n; ++k) a.data<mxLogical>()[k] = true;
    return a;
}

TEST_F(Regionmask, MessagesInCheckOrder) {
    Array fx = doubles(4, 5), s = scalar(0), oxy = logicals(2, 3), lg = logicals(1, 1, {1});
    Array i32 = numeric(mxINT32_CLASS, {1, 1}), row = doubles(1, 2), cell1 = cell(1, 1);
    Array bad_oxy = logicals(3, 3), tiny = doubles(1, 5), empty = doubles(0, 0);
    Array fx_single = singles(4, 5), oxy_double = doubles(2, 3);
    // For a 4-by-5 FX the interior is 2-by-3, so OXY must hold 6 elements and the 3-by-3 array
    // with 9 fails. An int32 IP is accepted, while a double OXY fails on its class.
    const ErrorCase cases[] = {
        {{fx, s, s}, 1, "regionmask:nargin", "regionmask expects exactly 4 arguments but got 3 instead"},
        {{cell1, cell1, cell1, cell1, cell1}, 1, "regionmask:nargin",
         "regionmask expects exactly 4 arguments but got 5 instead"},
        // FX's sizes are read before its class is tested: OXY's rule still
        // uses them, but FX's own class is reported first.
        {{fx_single, lg, lg, bad_oxy}, 1, "regionmask:inputType",
         "regionmask expects FX to be a double array but got single instead"},
        {{tiny, s, s, oxy}, 1, "regionmask:inputSize",
         "regionmask expects FX to be an array with at least 2 lines and 2 columns but got 1 lines and 5 columns instead"},
        {{empty, s, s, oxy}, 1, "regionmask:inputSize",
         "regionmask expects FX to be an array with at least 2 lines and 2 columns but got 0 lines and 0 columns instead"},
        {{fx, lg, s, oxy}, 1, "regionmask:inputType",
         "regionmask expects FB to be a numeric array but got logical instead"},
        {{fx, row, lg, oxy}, 1, "regionmask:inputSize", "regionmask expects FB to be a scalar array"},
        {{fx, s, cell1, oxy}, 1, "regionmask:inputType",
         "regionmask expects IP to be a numeric array but got cell instead"},
        {{fx, s, row, oxy}, 1, "regionmask:inputSize", "regionmask expects IP to be a scalar array"},
        {{fx, s, i32, oxy_double}, 1, "regionmask:inputType",
         "regionmask expects OXY to be a logical array but got double instead"},
        {{fx, s, s, bad_oxy}, 2, "regionmask:inputSize",
         "regionmask expects OXY to be an array of size nzy*nry(6) but got 9 instead"},
        {{fx, s, s, oxy}, 2, "regionmask:nargout",
         "regionmask expects exactly 1 output arguments but got 2 instead"},
    };
    expect_errors(regionmask(), cases);
}

// 4-by-5 map: interior 2-by-3, nodes (1..2, 1..3). Boundary values are NaN
// and extreme so that any read of them would show.
TEST_F(Regionmask, StrictSideSelectionAndMask) {
    const double nan = std::nan("");
    std::vector<double> v(20, nan);
    // Row 0 holds 1e300 and row 3 holds -1e300 in every column, while columns 0 and 4 keep NaN in
    // rows 1 and 2.
    for (int j = 0; j < 5; ++j) { v[0 + 4 * j] = 1e300; v[3 + 4 * j] = -1e300; }
    const double interior[2][3] = {{1, 2, 3}, {2, nan, -4}};  // [i][j]
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) v[(i + 1) + 4 * (j + 1)] = interior[i][j];
    Array fx = doubles(4, 5, v), oxy = all_true(2, 3);
    struct Case { double fb, ip; std::vector<int> want; };  // want column-major 2-by-3
    // Read column-major, the interior is 1, 2, 2, NaN, 3, -4. A positive IP picks values above FB,
    // and a zero, negative or NaN IP picks values below it, both strictly. So the 2s equal to FB
    // and the NaN node are never chosen, and a NaN level matches nothing.
    const Case cases[] = {
        {2, 1, {0, 0, 0, 0, 1, 0}},      // above, strict: only 3
        {2, 0, {1, 0, 0, 0, 0, 1}},      // below: 1 and -4
        {2, -5, {1, 0, 0, 0, 0, 1}},
        {2, nan, {1, 0, 0, 0, 0, 1}},    // NaN selects below
        {nan, 1, {0, 0, 0, 0, 0, 0}},
        {nan, -1, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        Array fb = scalar(c.fb), ip = scalar(c.ip);
        // Asking for zero outputs still yields the mask in r[0].
        CallResult r = regionmask().call(0, {fx, fb, ip, oxy});
        ASSERT_TRUE(succeeded(r));
        EXPECT_TRUE(mxIsLogical(r[0]));
        EXPECT_EQ(r.out[0].m(), 2u);
        EXPECT_EQ(r.out[0].n(), 3u);
        EXPECT_EQ(bytes(r.out[0]), c.want) << c.fb << " " << c.ip;
    }
    // The mask is ANDed in, read column-major whatever its shape; level and
    // side may come in any numeric class.
    Array mask_row = logicals(1, 6, {1, 1, 0, 1, 1, 0});
    Array fb = numeric<int32_t>(mxINT32_CLASS, 1, 1, {2});
    Array ip = singles(1, 1, {-0.5f});
    EXPECT_EQ(bytes(regionmask().call(1, {fx, fb, ip, mask_row}).out[0]),
              (std::vector<int>{1, 0, 0, 0, 0, 0}));
}

TEST_F(Regionmask, TwoRowOrColumnMapsGiveEmptyResults) {
    // A map two rows or columns wide has an empty interior, so a 0-by-0 OXY already has the
    // nzy*nry = 0 elements required. The result is 0-by-4, 4-by-0 or 0-by-0.
    for (auto [nz, nr] : {std::pair{2, 6}, {6, 2}, {2, 2}}) {
        Array fx = doubles(nz, nr), s = scalar(0), oxy = logicals(0, 0);
        CallResult r = regionmask().call(1, {fx, s, s, oxy});
        ASSERT_TRUE(succeeded(r));
        EXPECT_EQ(r.out[0].m(), size_t(nz - 2));
        EXPECT_EQ(r.out[0].n(), size_t(nr - 2));
    }
}

}  // namespace

/*
 * Checks the critpoints module through the host: its argument checks and the order they run in,
 * its refusal of grids whose node count overflows, and the extrema and saddles it reports on small
 * hand-built maps. The helpers build column-major inputs (map, steps, column) and the logical LXY
 * masks that admit nodes (admit_all, admit_only). search makes one 13-output call and splits the
 * result into six extremum lists, six saddle lists and the closing logical flag. The worked cases
 * show that quantities 0 and 1 are positions in X and Y units, 2 is the fitted value, and 3 and 4
 * are the X and Y curvatures scaled by the squares of IDX and IDY.
 */
#include <cmath>
#include <functional>

#include "support.h"

using namespace testing_support;
using namespace mexhost;

namespace critpoints_test {  // named for its file: test files are compiled together

const Module &critpoints() { return module("critpoints"); }

// Adds nothing to NoLeaks, so every TEST_F here runs under that base.
class Critpoints : public NoLeaks {};

// Builds an LXY mask that admits every node. The memset covers m*n bytes because each logical
// element is read as one unsigned char.
Array admit_all(size_t m, size_t n) {
    Array a = logicals(m, n);
    std::memset(a.data<unsigned char>(), 1, m * n);
    return a;
}

// Builds a mask that admits only node (i, j), at column-major offset i + m*j; for example,
// admit_only(7, 5, 2, 2) sets element 16. The other elements keep whatever logicals gave them, and
// the single-candidate results rely on that being zero.
Array admit_only(size_t m, size_t n, size_t i, size_t j) {
    Array a = logicals(m, n);
    a.data<unsigned char>()[i + m * j] = 1;
    return a;
}

// Makes an n-by-1 double array, used for X and Y.
Array column(const std::vector<double> &v) { return doubles(v.size(), 1, v); }

// Map F(i, j) = f(i, j) on an nx-by-ny grid.
Array map(size_t nx, size_t ny, const std::function<double(int, int)> &f) {
    // Fills in column-major order with i fastest, matching FXY, so map(7, 5, f) stores f(3, 2) at
    // 3 + 7*2 = 17.
    std::vector<double> v(nx * ny);
    for (size_t j = 0; j < ny; ++j)
        for (size_t i = 0; i < nx; ++i) v[i + nx * j] = f(int(i), int(j));
    return doubles(nx, ny, v);
}

// Returns evenly spaced coordinates starting at 0; for example, steps(5, 100) gives 0, 100, 200,
// 300, 400.
std::vector<double> steps(size_t n, double h) {
    std::vector<double> v(n);
    for (size_t k = 0; k < n; ++k) v[k] = h * double(k);
    return v;
}

// One call with all 13 outputs: the extremum and saddle lists by quantity.
struct Found {
    // e[q] and s[q] hold quantity q of every extremum and every saddle, in the order the module
    // returns them.
    std::vector<double> e[6], s[6];
    // Holds output 13's flag and stays false when the call fails; ConstantMap expects it false
    // once DIMW leaves too little storage.
    bool ok = false;
};

// Outputs 0 to 5 are the extremum quantities and 6 to 11 the saddle ones, each checked to be a
// single column; output 12 must be a logical scalar.
Found search(std::vector<const mxArray *> in) {
    CallResult r = critpoints().call(13, std::move(in));
    Found f;
    EXPECT_TRUE(succeeded(r));
    // A refused call has no outputs to index, so the empty Found is returned and the caller's
    // checks then fail on its empty lists.
    if (!r.ok) return f;
    EXPECT_EQ(r.out.size(), 13u);
    for (int q = 0; q < 6; ++q) {
        EXPECT_EQ(r.out[q].n(), 1u);
        EXPECT_EQ(r.out[6 + q].n(), 1u);
        f.e[q] = r.out[q].doubles();
        f.s[q] = r.out[6 + q].doubles();
    }
    EXPECT_TRUE(mxIsLogical(r[12]));
    EXPECT_EQ(r.out[12].numel(), 1u);
    // Any nonzero byte counts as true.
    f.ok = r.out[12].data<unsigned char>()[0] != 0;
    return f;
}

TEST_F(Critpoints, MessagesInCheckOrder) {
    // An X of 5 and a Y of 4 make nx*ny = 20, which the 5-by-4 FXY holds; each bad case below
    // differs from this valid set in one argument.
    Array f = doubles(5, 4), x = doubles(5, 1), y = doubles(1, 4), one = scalar(1);
    Array lxy = admit_all(5, 4);
    // big lies outside the 32-bit integer range that DC must fit, and huge is 2^31, one past the
    // largest DIMW allowed.
    Array nan = scalar(std::nan("")), big = scalar(3e9), neg = scalar(-1), huge = scalar(2147483648.0);
    Array sgl = singles(5, 4), i32 = numeric(mxINT32_CLASS, {5, 1}), lg = logicals(1, 1, {1});
    Array chr = chars("a"), cl = cell(1, 1), pair = doubles(1, 2), empty = doubles(0, 0);
    // f16 and lxy16 hold 16 nodes against the 20 of a 5-by-4 grid.
    Array f16 = doubles(4, 4), lxy16 = logicals(4, 4), lxyd = doubles(5, 4), x2 = doubles(2, 1);
    // f8 keeps FXY consistent with a 2-by-4 grid (2*4 = 8), so with x2 only X's length of 2 can
    // break the rule of at least 3.
    Array f8 = doubles(2, 4), y4 = logicals(4, 1);
    // Nine arguments is the fewest accepted; DIMW is the optional tenth, at index 9.
    const Args ok = {f, x, y, one, one, one, one, one, lxy};
    const std::string c = "critpoints expects ";
    const ErrorCase cases[] = {
        {{f, x, y, one, one, one, one, one}, 1, "critpoints:nargin", c + "at least 9 arguments but got 8 instead"},
        {{f, x, y, one, one, one, one, one, lxy, one, one}, 1, "critpoints:nargin",
         c + "at most 10 arguments but got 11 instead"},
        {ok.with(0, sgl), 1, "critpoints:inputType", c + "FXY to be a double array but got single instead"},
        {ok.with(0, f16), 1, "critpoints:inputSize", c + "FXY to be an array of size nx*ny(20) but got 16 instead"},
        // The size rule uses X's count before X's own class test.
        {{f16, i32, y, one, one, one, one, one, lxy}, 1, "critpoints:inputSize",
         c + "FXY to be an array of size nx*ny(20) but got 16 instead"},
        {ok.with(1, i32), 1, "critpoints:inputType", c + "X to be a double array but got int32 instead"},
        {ok.with(2, y4), 1, "critpoints:inputType", c + "Y to be a double array but got logical instead"},
        {{f8, x2, y, one, one, one, one, one, lxy}, 1, "critpoints:inputSize",
         c + "X and Y to have at least 3 elements each but got 2 and 4 instead"},
        {ok.with(3, lg), 1, "critpoints:inputType", c + "DC to be a numeric array but got logical instead"},
        {ok.with(3, pair), 1, "critpoints:inputSize", c + "DC to be a scalar array"},
        {ok.with(3, nan), 1, "critpoints:inputSize", c + "DC to be a number in the 32-bit integer range but got nan instead"},
        {ok.with(3, big), 1, "critpoints:inputSize", c + "DC to be a number in the 32-bit integer range but got 3e+09 instead"},
        {ok.with(4, chr), 1, "critpoints:inputType", c + "DX to be a numeric array but got char instead"},
        {ok.with(5, pair), 1, "critpoints:inputSize", c + "DY to be a scalar array"},
        {ok.with(6, empty), 1, "critpoints:inputSize", c + "IDX to be a scalar array"},
        {ok.with(7, cl), 1, "critpoints:inputType", c + "IDY to be a numeric array but got cell instead"},
        {ok.with(8, lxyd), 1, "critpoints:inputType", c + "LXY to be a logical array but got double instead"},
        {ok.with(8, lxy16), 1, "critpoints:inputSize", c + "LXY to be an array of size nx*ny(20) but got 16 instead"},
        {ok.with(9, lg), 1, "critpoints:inputType", c + "DIMW to be a numeric array but got logical instead"},
        {ok.with(9, empty), 1, "critpoints:inputSize", c + "DIMW to be a scalar array"},
        {ok.with(9, neg), 1, "critpoints:inputSize", c + "DIMW to be a number from 0 to 2147483647 but got -1 instead"},
        {ok.with(9, nan), 1, "critpoints:inputSize", c + "DIMW to be a number from 0 to 2147483647 but got nan instead"},
        {ok.with(9, huge), 1, "critpoints:inputSize",
         c + "DIMW to be a number from 0 to 2147483647 but got 2.14748e+09 instead"},
        {ok.in(), 14, "critpoints:nargout", c + "exactly 13 output arguments but got 14 instead"},
    };
    // Each case is called with its arguments and output count, and must fail with its id and
    // message.
    expect_errors(critpoints(), cases);
    // Small and fractional counts are truncated: DIMW = 0.9 means no storage.
    Array frac = scalar(0.9), ndc = scalar(-5.5);
    // DIMW 0.9 lies inside the 0 to 2147483647 range, and DC -5.5 inside the 32-bit range, so both
    // calls go through.
    EXPECT_TRUE(succeeded(critpoints().call(13, ok.with(9, frac))));
    EXPECT_TRUE(succeeded(critpoints().call(13, {f, x, y, ndc, one, one, one, one, lxy})));
}

TEST_F(Critpoints, GridWhoseNodeCountOverflowsIsRefused) {
    // 65536 * 65537 wraps to 65536 in 32 bits: FXY would pass its size test
    // although the scan would run far beyond it.
    Array f = doubles(65536, 1), x = doubles(65536, 1), y = doubles(65537, 1), one = scalar(1);
    // An LXY of 65536 also matches the wrapped count, so only the product rule can refuse the
    // call. It refuses even though one output is asked for, so this check runs before the
    // output-count check.
    Array lxy = logicals(65536, 1);
    EXPECT_TRUE(fails_with(critpoints().call(1, {f, x, y, one, one, one, one, one, lxy}),
                           "critpoints:inputSize",
                           "critpoints expects nx*ny to be at most 2147483647 but got 65536 by "
                           "65537 instead"));
}

TEST_F(Critpoints, ConstantMapKeepsAlternateFlatDuplicates) {
    // Every interior node of a constant 5-by-4 map is an extremum; removing
    // equal 4-neighbours from the last backwards keeps (2,1), (1,2), (3,2).
    std::vector<double> xs = {0.5, 1.5, 2.5, 3.5, 4.5}, ys = {-1, 0, 1, 2};
    // With a constant value every difference is zero, so quantities 3 to 5 come out 0 and no node
    // is a saddle.
    Array f = map(5, 4, [](int, int) { return 7.25; }), x = column(xs), y = column(ys);
    Array one = scalar(1), h = scalar(0.5), lxy = admit_all(5, 4), three = scalar(3);
    // dimw adds DIMW = 3 as the tenth argument; xe and ye are the expected positions and ok the
    // expected flag.
    struct Case { bool dimw; std::vector<double> xe, ye; bool ok; };
    // The lists come in scan order with the X index fastest: (2,1), (1,2), (3,2) give X 2.5, 1.5,
    // 3.5 and Y 0, 1, 1. With DIMW 3 the flag turns false.
    const Case cases[] = {
        {false, {xs[2], xs[1], xs[3]}, {ys[1], ys[2], ys[2]}, true},
        // Only (1,1), (2,1), (3,1) fit; (2,1) is the duplicate of (3,1).
        {true, {xs[1], xs[3]}, {ys[1], ys[1]}, false},
    };
    for (const Case &k : cases) {
        std::vector<const mxArray *> in = {f, x, y, one, h, h, one, one, lxy};
        if (k.dimw) in.push_back(three);
        Found r = search(in);
        EXPECT_EQ(r.e[0], k.xe);
        EXPECT_EQ(r.e[1], k.ye);
        EXPECT_EQ(r.e[2], std::vector<double>(k.xe.size(), 7.25));
        for (int q = 3; q < 6; ++q) EXPECT_EQ(r.e[q], std::vector<double>(k.xe.size(), 0.0));
        EXPECT_TRUE(r.s[0].empty());
        EXPECT_EQ(r.ok, k.ok);
    }
}

TEST_F(Critpoints, PeakSaddlePeakCancelsWithinDC) {
    // Peaks at rows 2 and 4 of column 2, a saddle between them at row 3.
    const double g[] = {0, 1, 3, 2, 3, 1, 0};
    // Column 2 is a ridge: -2(j-2)^2 is 0 there and -2 on the columns on either side, giving a Y
    // curvature of -4. Along X, rows 2 and 4 (value 3) are peaks and row 3 (value 2) is a saddle.
    Array f = map(7, 5, [&](int i, int j) { return g[i] - 2.0 * (j - 2) * (j - 2); });
    // Nodes are spaced 10 apart along X and 100 along Y, matched by DX and DY, with IDX = 0.1 and
    // IDY = 0.01.
    Array x = column(steps(7, 10)), y = column(steps(5, 100)), lxy = admit_all(7, 5);
    Array dx = scalar(10), dy = scalar(100), idx = scalar(0.1), idy = scalar(0.01);
    Array one = scalar(1), zero = scalar(0);
    // Fit at a peak: gradient (+-1/2, 0), curvatures (-3, -4, 0): Newton step
    // -+1/6 along X, value 3 + 1/24.
    const double peak2 = 20 + 10.0 / 6, peak4 = 40 - 10.0 / 6;
    struct Case { const Array *dc; std::vector<double> xe, xs; };
    // With DC 1, the second peak and the saddle before it are both dropped. With DC 0 all three
    // stay, and the saddle sits at X 30 with no step because its X gradient (3 - 3)/2 is zero.
    const Case cases[] = {{&one, {peak2}, {}}, {&zero, {peak2, peak4}, {30}}};
    for (const Case &k : cases) {
        Found r = search({f, x, y, *k.dc, dx, dy, idx, idy, lxy});
        ASSERT_EQ(r.e[0].size(), k.xe.size());
        for (size_t n = 0; n < k.xe.size(); ++n) {
            // The peak at row 4 has gradient -1/2, so its step of 1/6 row runs the other way: 40 -
            // 10/6.
            EXPECT_DOUBLE_EQ(r.e[0][n], k.xe[n]);
            // Y is exactly 200, row 2 of y: the ridge is symmetric, so there is no step along Y.
            EXPECT_EQ(r.e[1][n], 200);
            EXPECT_DOUBLE_EQ(r.e[2][n], 3 + 1.0 / 24);
            // The X curvature is -3 times 0.01, the square of IDX.
            EXPECT_DOUBLE_EQ(r.e[3][n], -3 * 0.01);
            // The Y curvature is -4 times 0.0001, the square of IDY.
            EXPECT_DOUBLE_EQ(r.e[4][n], -4 * 0.0001);
            // The map is an X part plus a Y part, so the mixed term is zero.
            EXPECT_EQ(r.e[5][n], 0);
        }
        EXPECT_EQ(r.s[0], k.xs);
        if (!k.xs.empty()) {
            EXPECT_EQ(r.s[1], std::vector<double>{200});
            // The saddle's X curvature is 3 - 4 + 3 = 2, which is why s[3] is 2 times 0.01.
            EXPECT_EQ(r.s[2], std::vector<double>{2});
            EXPECT_DOUBLE_EQ(r.s[3][0], 2 * 0.01);
        }
        EXPECT_TRUE(r.ok);
    }
}

TEST_F(Critpoints, ExtremumCancelsTheLatestSaddleInReach) {
    // Saddle, peak, saddle in rows 2, 3, 4 of column 2 (the only admitted
    // nodes): the peak takes the saddle of row 4 with it.
    const double g[] = {0, 4, 2, 3, 2, 4, 0};
    // Along X, rows 2 and 4 (value 2) lie below both neighbours (4 outside, 3 in the middle), so
    // on the column-2 ridge they are saddles and row 3 is a peak.
    Array f = map(7, 5, [&](int i, int j) { return g[i] - 2.0 * (j - 2) * (j - 2); });
    Array lxy = admit_only(7, 5, 2, 2);
    // Also admits nodes (3,2) and (4,2), at offsets 17 and 18.
    lxy.data<unsigned char>()[3 + 7 * 2] = lxy.data<unsigned char>()[4 + 7 * 2] = 1;
    Array x = column(steps(7, 1)), y = column(steps(5, 1)), one = scalar(1);
    // Uses DC 1 and unit spacing and scale throughout.
    Found r = search({f, x, y, one, one, one, one, one, lxy});
    EXPECT_TRUE(r.e[0].empty());
    ASSERT_EQ(r.s[0].size(), 1u);
    // For the remaining saddle at row 2, the gradient is (3 - 4)/2 = -1/2 and the curvature 3 - 4
    // + 4 = 3, so the step is +1/6 row.
    EXPECT_DOUBLE_EQ(r.s[0][0], 2 + 1.0 / 6);  // its fit leans toward the lower row 3
}

TEST_F(Critpoints, EdgeSaddleIsFittedOneRowInwardWithClampedStep) {
    // Around (0,2) the differences alternate + - + - -: a saddle on the edge.
    // The fit at (1,2) has gx = 1.5, hxx = -1, hyy = -6, hxy = 0: its step of
    // 1.5 rows is clamped to 1.
    Array f = doubles(4, 5, {0, 0, 0, 0,  1, -1, 0, 0,  0, 2, 3, 0,  -2, -1, 0, 0,  0, 0, 0, 0});
    Array x = column({10, 20, 30, 40}), y = column({1, 2, 3, 4, 5}), lxy = admit_only(4, 5, 0, 2);
    Array dx = scalar(10), one = scalar(1), idx = scalar(2);
    // DX is 10 and IDX is 2; every other scalar argument is 1.
    Found r = search({f, x, y, one, dx, one, idx, one, lxy});
    EXPECT_TRUE(r.e[0].empty());
    // X 30 is x(1) = 20 plus the clamped one row times DX 10; -4 is the X curvature -1 times IDX
    // squared (4); -6 is the Y curvature with IDY 1.
    const std::vector<double> want[6] = {{30}, {3}, {3}, {-4}, {-6}, {0}};
    for (int q = 0; q < 6; ++q) EXPECT_EQ(r.s[q], want[q]) << "quantity " << q;
}

TEST_F(Critpoints, SlopesAndNaNNodes) {
    Array x = column(steps(6, 1)), y = column(steps(7, 1)), one = scalar(1), lxy = admit_all(6, 7);
    // A linear map has no candidate anywhere, edges included.
    Found r = search({map(6, 7, [](int i, int j) { return i + 2.0 * j; }), x, y, one, one, one,
                      one, one, lxy});
    EXPECT_TRUE(r.e[0].empty());
    EXPECT_TRUE(r.s[0].empty());
    EXPECT_TRUE(r.ok);
    // A NaN node has no sign change: an extremum with NaN results.
    Array f = map(6, 7, [](int i, int j) { return i == 2 && j == 3 ? std::nan("") : i + 2.0 * j; });
    // Only the NaN node is admitted, so the single extremum reported is that node.
    r = search({f, x, y, one, one, one, one, one, admit_only(6, 7, 2, 3)});
    ASSERT_EQ(r.e[0].size(), 1u);
    for (int q = 0; q < 6; ++q) EXPECT_TRUE(std::isnan(r.e[q][0])) << "quantity " << q;
}

TEST_F(Critpoints, HandsOutTheLeadingOutputsOnly) {
    Array f = map(5, 4, [](int, int) { return 1.0; }), x = column({1, 2, 3, 4, 5});
    Array y = column({1, 2, 3, 4}), one = scalar(1), lxy = admit_all(5, 4);
    for (int nlhs : {0, 1}) {
        // Both nlhs 0 and nlhs 1 get exactly one output back.
        CallResult r = critpoints().call(nlhs, {f, x, y, one, one, one, one, one, lxy});
        ASSERT_TRUE(succeeded(r));
        ASSERT_EQ(r.out.size(), 1u);
        // These are the same kept extrema as in the constant-map case: rows 3, 2 and 4 of x =
        // 1..5.
        EXPECT_EQ(r.out[0].doubles(), (std::vector<double>{3, 2, 4}));
        EXPECT_EQ(r.arrays_released, 12u);  // created after the search, left to the host
        EXPECT_EQ(r.blocks_released, 0u);
    }
}

}  // namespace

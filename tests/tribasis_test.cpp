/*
 * Checks the tribasis module through the substitute host, with constants and helpers taken from
 * basis_args. valid builds one accepted argument list per mode from a ten-entry template (MODE,
 * par, the padded map u1, FA, FB and q1 to q5), and each test spoils or edits a copy of it. The
 * tests pin the order of the argument checks and their messages. They then compare each mode's
 * outputs with closed forms computed here from the same map, mask and coefficients. NoLeaks fails
 * any test after which host arrays or scratch blocks remain.
 */
#include <cmath>
#include <limits>

#include "basis_args.h"
#include "support.h"

using namespace testing_support;
using namespace mexhost;
using namespace basis_args;

namespace tribasis_test {  // named for its file: test files are compiled together

const Module &tribasis() { return module("tribasis"); }

class Tribasis : public NoLeaks {};


// Twenty values, 0.1k^2 - 0.73k + 1.3 for k = 0..19, filling the 5x4 map u1 in storage order; k =
// 0 gives 1.3 and k = 2 gives 0.24.
std::vector<double> map_values() {
    std::vector<double> u(20);
    for (int k = 0; k < 20; ++k) u[k] = 0.1 * k * k - 0.73 * k + 1.3;
    return u;
}
// The map carries a one-entry ring around the kNzy by kNry grid, so interior point (i, j) is
// shifted one row and one column within columns of kNzy + 2 entries. With the 5-row map, psi(0, 0)
// reads u[6] = 0.52. The whole vector is rebuilt on each call.
double psi(int i, int j) { return map_values()[(i + 1) + (j + 1) * (kNzy + 2)]; }

// A valid call of each mode; inputs a mode neither checks nor reads are cells.
Args valid(double mode, bool par = false) {
    Args a;
    // Order of the template: MODE, par as logical 1 or 0, the map u1, FA, FB, the int8 mask q1,
    // q2, q3, q4 = 0.8 and q5 = {1.5, -2.5}.
    a.add(scalar(mode)).add(logicals(1, 1, {par ? 1 : 0}));
    a.add(doubles(5, 4, map_values())).add(scalar(kFA)).add(scalar(kFB));
    a.add(int8s(kNzy, kNry, kMask)).add(row(kQ2)).add(row(kQ3)).add(scalar(0.8)).add(row({1.5, -2.5}));
    // The cast truncates, so a fractional MODE picks the list of its whole part. A mode with no
    // case here, 4 included, keeps all ten inputs as built.
    switch (static_cast<int>(mode)) {
    case 0: a.resize(2); break;
    case 1: a.resize(8); break;
    // Mode 2 reads a plain list of map values, here four, and stops after FB.
    case 2: a.set(2, doubles(2, 2, {0.0, 0.25, 1.0, -1.3})).resize(5); break;
    // Mode 3 takes three values in u1 and the scalar q3 = 1.3; q1 and q2 are left as cells.
    case 3: a.set(2, doubles(3, 1, {0.7, -1.1, 2.9})).set(5, cell(1, 1)).set(6, cell(1, 1))
                .set(7, scalar(1.3)).resize(8); break;
    // Modes 5 and 7 use only the first five inputs, with u1 a cell.
    case 5: case 7: a.set(2, cell(1, 1)).resize(5); break;
    // Mode 6 takes the scalars q2 = 0.6 and q3 = 1.3, with u1 and q1 as cells.
    case 6: a.set(2, cell(1, 1)).set(5, cell(1, 1)).set(6, scalar(0.6)).set(7, scalar(1.3))
                .resize(8); break;
    // Mode 8 keeps all ten: q2 becomes three coefficients and q3 the scalar 1.3.
    case 8: a.set(6, row({9.0, 1.25, -0.75})).set(7, scalar(1.3)); break;
    }
    return a;
}

TEST_F(Tribasis, ArgumentCountAndModeComeFirst) {
    // Each spoiled Args is moved into calls rather than dropped, since an ErrorCase holds raw
    // pointers to arrays its Args owns.
    CallStore calls;
    // The valid call of mode 8 with MODE and the count changed.
    auto counted = [&](double mode, int nrhs) {
        // Mode 8's full list of ten is the base, so resize can cut it to any count from 0 to 10.
        Args a = valid(8);
        a.set(0, scalar(mode)).resize(nrhs);
        return calls.keep(std::move(a));
    };
    // The minimum of two is judged before MODE is read. A valid MODE then sets the exact count:
    // mode 1 wants 8, mode 0 wants 2 and mode 8 wants 10. A MODE naming no mode fails as such
    // whatever the count, and the message shows its value untruncated, with NaN and Inf by name.
    const ErrorCase cases[] = {
        {counted(1, 0), 1, "tribasis:nargin", "tribasis expects at least 2 arguments but got 0 instead"},
        {counted(1, 1), 1, "tribasis:nargin", "tribasis expects at least 2 arguments but got 1 instead"},
        {counted(1, 3), 1, "tribasis:nargin", "tribasis expects exactly 8 arguments but got 3 instead"},
        {counted(0, 5), 1, "tribasis:nargin", "tribasis expects exactly 2 arguments but got 5 instead"},
        {counted(8, 9), 1, "tribasis:nargin", "tribasis expects exactly 10 arguments but got 9 instead"},
        // Four inputs hold an FA but no FB: the mode's exact count refuses them.
        {counted(2, 4), 1, "tribasis:nargin", "tribasis expects exactly 5 arguments but got 4 instead"},
        {counted(0, 4), 1, "tribasis:nargin", "tribasis expects exactly 2 arguments but got 4 instead"},
        {counted(1, 4), 1, "tribasis:nargin", "tribasis expects exactly 8 arguments but got 4 instead"},
        // Values that name no mode, whatever the count.
        {counted(4, 5), 1, "tribasis:mode", "tribasis expects MODE to be 0, 1, 2, 3, 5, 6, 7 or 8 but got 4 instead"},
        {counted(4.7, 2), 1, "tribasis:mode", "tribasis expects MODE to be 0, 1, 2, 3, 5, 6, 7 or 8 but got 4.7 instead"},
        {counted(-1, 5), 1, "tribasis:mode", "tribasis expects MODE to be 0, 1, 2, 3, 5, 6, 7 or 8 but got -1 instead"},
        {counted(9, 10), 1, "tribasis:mode", "tribasis expects MODE to be 0, 1, 2, 3, 5, 6, 7 or 8 but got 9 instead"},
        {counted(kNaN, 2), 1, "tribasis:mode", "tribasis expects MODE to be 0, 1, 2, 3, 5, 6, 7 or 8 but got NaN instead"},
        {counted(kInf, 2), 1, "tribasis:mode", "tribasis expects MODE to be 0, 1, 2, 3, 5, 6, 7 or 8 but got Inf instead"},
        {counted(4294967304.0, 2), 1, "tribasis:mode", "tribasis expects MODE to be 0, 1, 2, 3, 5, 6, 7 or 8 but got 4294967304 instead"},
    };
    // Each case must fail with exactly this identifier and text, and fails_with also wants no
    // arrays or scratch blocks left behind by the failed call.
    expect_errors(tribasis(), cases);
}

TEST_F(Tribasis, ChecksRunInOrder) {
    CallStore calls;
    // The valid call of a mode (mode 4: four arguments) with one argument replaced.
    auto spoiled = [&](double mode, int pos, Array bad) {
        Args a = valid(mode);
        // valid(4) keeps all ten inputs, so it is cut to four here, leaving FB out.
        if (mode == 4) a.resize(4);
        a.set(pos, std::move(bad));
        return calls.keep(std::move(a));
    };
    // A mode's valid call unchanged, so only the output count can be wrong. These cases show that
    // count is judged after every input check of the mode.
    auto as_given = [&](double mode) { return calls.keep(valid(mode)); };
    // Each case spoils one input of an otherwise valid call, listed in the order the checks run. A
    // two-entry or empty FA or FB fails as multiD before MODE's value is judged, even under mode 4
    // with four inputs. In mode 1 the map size comes from q1's shape before q1's class is tested.
    // A 2x2 q1 asks for (2+2)*(2+2) = 16 map entries and refuses the valid 20. A 3x2 double q1
    // matches 20 and only then fails as non-int8.
    const ErrorCase cases[] = {
        // Checks every mode shares; par and FA/FB before the mode's count.
        {spoiled(1, 0, logicals(1, 1, {1})), 1, "tribasis:inputType", "tribasis expects MODE to be a numeric array but got logical instead"},
        {spoiled(1, 0, doubles(1, 2)), 1, "tribasis:inputSize", "tribasis expects MODE to be a scalar array"},
        {spoiled(1, 1, scalar(1)), 1, "tribasis:inputType", "tribasis expects par to be a logical array but got double instead"},
        {spoiled(1, 1, logicals(1, 2)), 1, "tribasis:inputSize", "tribasis expects par to be a scalar array"},
        {spoiled(1, 3, chars("a")), 1, "tribasis:inputType", "tribasis expects FA to be a numeric array but got char instead"},
        {spoiled(1, 4, cell(1, 1)), 1, "tribasis:inputType", "tribasis expects FB to be a numeric array but got cell instead"},
        {spoiled(1, 3, row({1, 2})), 1, "tribasis:multiD", "To use tribasis with multiple domains, please use multibasis"},
        {spoiled(1, 4, doubles(0, 0)), 1, "tribasis:multiD", "To use tribasis with multiple domains, please use multibasis"},
        {spoiled(4, 3, row({1, 2})), 1, "tribasis:multiD", "To use tribasis with multiple domains, please use multibasis"},
        // Mode 1: sizes come from q1 as it stands, before q1's own class test.
        {spoiled(1, 2, singles(5, 4)), 1, "tribasis:inputType", "tribasis expects u1 to be a double array but got single instead"},
        {spoiled(1, 2, doubles(5, 3)), 1, "tribasis:inputSize", "tribasis expects u1 to be an array of size (nzy+2)*(nry+2)(20) but got 15 instead"},
        {spoiled(1, 5, doubles(2, 2)), 1, "tribasis:inputSize", "tribasis expects u1 to be an array of size (nzy+2)*(nry+2)(16) but got 20 instead"},
        {spoiled(1, 5, doubles(3, 2)), 1, "tribasis:inputType", "tribasis expects q1 to be a int8 array but got double instead"},
        {spoiled(1, 6, singles(1, 2)), 1, "tribasis:inputType", "tribasis expects q2 to be a double array but got single instead"},
        {spoiled(1, 6, row({1, 2, 3})), 1, "tribasis:inputSize", "tribasis expects q2 to be an array of size nry(2) but got 3 instead"},
        {spoiled(1, 7, logicals(1, 2)), 1, "tribasis:inputType", "tribasis expects q3 to be a double array but got logical instead"},
        {spoiled(1, 7, scalar(1)), 1, "tribasis:inputSize", "tribasis expects q3 to be an array of size nry(2) but got 1 instead"},
        {as_given(1), 4, "tribasis:nargout", "tribasis expects exactly 3 output arguments but got 4 instead"},
        {as_given(0), 4, "tribasis:nargout", "tribasis expects exactly 3 output arguments but got 4 instead"},
        {spoiled(2, 2, int8s(1, 1, {0})), 1, "tribasis:inputType", "tribasis expects u1 to be a double array but got int8 instead"},
        {as_given(2), 3, "tribasis:nargout", "tribasis expects exactly 2 output arguments but got 3 instead"},
        {spoiled(3, 2, row({1, 2})), 1, "tribasis:inputSize", "tribasis expects u1 to be an array of size 3(3) but got 2 instead"},
        {spoiled(3, 7, logicals(1, 1)), 1, "tribasis:inputType", "tribasis expects q3 to be a numeric array but got logical instead"},
        {spoiled(3, 7, row({1, 2})), 1, "tribasis:inputSize", "tribasis expects q3 to be a scalar array"},
        {as_given(3), 5, "tribasis:nargout", "tribasis expects exactly 4 output arguments but got 5 instead"},
        {as_given(5), 3, "tribasis:nargout", "tribasis expects exactly 2 output arguments but got 3 instead"},
        {spoiled(6, 6, chars("q")), 1, "tribasis:inputType", "tribasis expects q2 to be a numeric array but got char instead"},
        {spoiled(6, 6, doubles(0, 0)), 1, "tribasis:inputSize", "tribasis expects q2 to be a scalar array"},
        {spoiled(6, 7, cell(1, 1)), 1, "tribasis:inputType", "tribasis expects q3 to be a numeric array but got cell instead"},
        {as_given(6), 3, "tribasis:nargout", "tribasis expects exactly 2 output arguments but got 3 instead"},
        {as_given(7), 3, "tribasis:nargout", "tribasis expects exactly 2 output arguments but got 3 instead"},
        {spoiled(8, 2, doubles(3, 3)), 1, "tribasis:inputSize", "tribasis expects u1 to be an array of size (nzy+2)*(nry+2)(20) but got 9 instead"},
        {spoiled(8, 5, singles(3, 2)), 1, "tribasis:inputType", "tribasis expects q1 to be a int8 array but got single instead"},
        {spoiled(8, 6, row({1, 2})), 1, "tribasis:inputSize", "tribasis expects q2 to be an array of size 3(3) but got 2 instead"},
        {spoiled(8, 7, chars("q")), 1, "tribasis:inputType", "tribasis expects q3 to be a numeric array but got char instead"},
        {spoiled(8, 8, row({1, 2})), 1, "tribasis:inputSize", "tribasis expects q4 to be a scalar array"},
        {spoiled(8, 9, row({1, 2, 3})), 1, "tribasis:inputSize", "tribasis expects q5 to be an array of size nry(2) but got 3 instead"},
        {as_given(8), 2, "tribasis:nargout", "tribasis expects exactly 1 output arguments but got 2 instead"},
    };
    expect_errors(tribasis(), cases);
    // The valid calls themselves pass, with the full output count.
    for (double mode : {0, 1, 2, 3, 5, 6, 7, 8}) {
        const int k[] = {3, 3, 2, 4, 0, 2, 2, 2, 1};
        // The temporary Args lives to the end of the full expression, so the pointers from in()
        // stay valid for the call.
        CallResult r = tribasis().call(k[static_cast<int>(mode)], valid(mode).in());
        EXPECT_TRUE(succeeded(r)) << mode;
    }
}

TEST_F(Tribasis, GroupsAndModeTruncation) {
    // Mode 0's valid list holds only MODE and par; its three outputs are fixed arrays, two 3x1 and
    // one 1x3.
    CallResult r = tribasis().call(3, valid(0).in());
    ASSERT_TRUE(succeeded(r));
    EXPECT_TRUE(is_matrix(r.out[0], 3, 1, {1, 0, 0}));
    EXPECT_TRUE(is_matrix(r.out[1], 3, 1, {0, 1, 1}));
    EXPECT_TRUE(is_matrix(r.out[2], 1, 3, {1, 1, 1}));
    // -0.5 is mode 0 and 2.9 mode 2; no output requested still hands out the first.
    CallResult z = tribasis().call(0, valid(0).set(0, scalar(-0.5)).in());
    ASSERT_EQ(z.out.size(), 1u);
    EXPECT_TRUE(is_matrix(z.out[0], 3, 1, {1, 0, 0}));
    CallResult two = tribasis().call(2, valid(2).in());
    CallResult trunc = tribasis().call(2, valid(2).set(0, scalar(2.9)).in());
    EXPECT_TRUE(same_doubles(trunc.out[1].doubles(), two.out[1].doubles()));
}

// Mode 1 against the closed forms: with x = psi - FB and d = FA - FB, the
// values q2*x, q3*x, q3*x*(x - d) at the points of the domain (0 outside),
// their sums, and the sums of their primitives in x from 0.
TEST_F(Tribasis, DomainValuesAndSums) {
    // off is passed as par, and the expected arrays are rebuilt for each value.
    for (bool off : {false, true}) {
        // f is the 6x3 value matrix in storage order, one column per group and one row per grid
        // point; s and p hold the per-group sums of values and of primitives.
        std::vector<double> f(kNzy * kNry * 3, 0.0), s(3, 0.0), p(3, 0.0);
        const double d = kFA - kFB;
        const int n = kNzy * kNry;
        for (int j = 0; j < kNry; ++j)
            for (int i = 0; i < kNzy; ++i) {
                // k numbers the points down each grid column, the order shared by the mask and the
                // rows of f.
                const int k = i + kNzy * j;
                // Masked-out points keep 0 in f and add nothing to the sums.
                if (!kMask[k]) continue;
                const double x = psi(i, j) - kFB;
                const double v[3] = {kQ2[j] * x, kQ3[j] * x, kQ3[j] * x * (x - d)};
                // Each w is the primitive in x of the matching v, vanishing at x = 0: q3*x*(x - d)
                // integrates to q3*(x^3/3 - d*x^2/2).
                const double w[3] = {kQ2[j] * x * x / 2, kQ3[j] * x * x / 2,
                                     kQ3[j] * (x * x * x / 3 - d * x * x / 2)};
                for (int g = 0; g < 3; ++g) {
                    if (off && g != 1) continue;  // par true: the second function only
                    f[g * n + k] = v[g];
                    s[g] += v[g];
                    p[g] += w[g];
                }
            }
        CallResult r = tribasis().call(3, valid(1, off).in());
        ASSERT_TRUE(succeeded(r));
        EXPECT_TRUE(near_matrix(r.out[0], 6, 3, f)) << off;
        EXPECT_TRUE(near_matrix(r.out[1], 1, 3, s)) << off;
        EXPECT_TRUE(near_matrix(r.out[2], 1, 3, p)) << off;
        // With par true the groups left out must be exactly 0, not only near it.
        if (off) {
            EXPECT_EQ(r.out[1].doubles()[0], 0.0);
            EXPECT_EQ(r.out[2].doubles()[2], 0.0);
        }
    }
    // Primitives vanish at FB; one output requested gives the values only.
    Args a = valid(1);
    // A map holding FB everywhere makes x = 0 at every point, so each value is 0 whatever the
    // mask.
    a.set(2, doubles(5, 4, std::vector<double>(20, kFB)));
    CallResult r = tribasis().call(1, a.in());
    ASSERT_EQ(r.out.size(), 1u);
    for (double v : r.out[0].doubles()) EXPECT_EQ(v, 0.0);
}

TEST_F(Tribasis, EmptyAndMaskedOutGrids) {
    // nzy = 0 or nry = 0: the map still has its outer ring.
    for (auto [m, n] : {std::pair{0, 3}, {4, 0}}) {
        // Either axis of the grid may be empty, yet the map must still be (m+2) by (n+2). q1 takes
        // the empty grid's shape, and q2 and q3 get n entries each.
        Args a = valid(1);
        a.set(2, doubles(m + 2, n + 2)).set(5, int8s(m, n, {})).set(6, row(std::vector<double>(n, 1.0)))
            .set(7, row(std::vector<double>(n, 1.0)));
        CallResult r = tribasis().call(3, a.in());
        ASSERT_TRUE(succeeded(r));
        // No points: the value matrix is 0x3 while the sums are zeros rather than empty.
        EXPECT_TRUE(is_matrix(r.out[0], 0, 3, {}));
        EXPECT_TRUE(is_matrix(r.out[1], 1, 3, {0, 0, 0}));
        Args b = valid(8);
        // Mode 8 reads q5 at position 9 with n entries, and its map has the grid's shape, here
        // empty.
        b.set(2, doubles(m + 2, n + 2)).set(5, int8s(m, n, {})).set(9, row(std::vector<double>(n, 1.0)));
        CallResult map = tribasis().call(1, b.in());
        ASSERT_TRUE(succeeded(map));
        EXPECT_TRUE(is_matrix(map.out[0], m, n, {}));
    }
    // No point inside: values and sums 0, the map q5[j]*q3 everywhere.
    Args a = valid(1);
    // An all-zero mask over the full grid leaves every point outside the domain.
    a.set(5, int8s(kNzy, kNry, {0, 0, 0, 0, 0, 0}));
    CallResult r = tribasis().call(3, a.in());
    EXPECT_TRUE(is_matrix(r.out[0], 6, 3, std::vector<double>(18, 0.0)));
    EXPECT_TRUE(is_matrix(r.out[2], 1, 3, {0, 0, 0}));
    Args b = valid(8);
    b.set(5, int8s(kNzy, kNry, {0, 0, 0, 0, 0, 0}));
    // Column j holds q5[j]*q3: 1.5*1.3 down the first column and -2.5*1.3 down the second, in
    // storage order.
    EXPECT_TRUE(is_matrix(tribasis().call(1, b.in()).out[0], 3, 2,
                          {1.5 * 1.3, 1.5 * 1.3, 1.5 * 1.3, -2.5 * 1.3, -2.5 * 1.3, -2.5 * 1.3}));
}

TEST_F(Tribasis, NormalisedValuesArePrimitivesFromTheBoundary) {
    // f = (x - 1, x - 1, x(x - 1)) and F their primitives vanishing at 1:
    // (x - 1)^2/2 twice and x^3/3 - x^2/2 + 1/6.
    const std::vector<double> x = {0.0, 0.25, 1.0, -1.3};
    CallResult r = tribasis().call(2, valid(2).in());
    ASSERT_TRUE(succeeded(r));
    std::vector<double> f(12), F(12);
    // For x = 0.25: xm = -0.75, the values are -0.75 twice and -0.1875, and the primitives 0.28125
    // twice and 0.140625. At x = 1 all three primitives are 0.
    for (int i = 0; i < 4; ++i) {
        const double xm = x[i] - 1.0;
        f[i] = f[4 + i] = xm;
        f[8 + i] = x[i] * xm;
        F[i] = F[4 + i] = xm * xm / 2;
        F[8 + i] = x[i] * x[i] * x[i] / 3 - x[i] * x[i] / 2 + 1.0 / 6;
    }
    EXPECT_TRUE(near_matrix(r.out[0], 4, 3, f));
    EXPECT_TRUE(near_matrix(r.out[1], 4, 3, F));
    // NaN propagates; an empty u1 gives 0x3 outputs.
    CallResult n = tribasis().call(2, valid(2).set(2, row({kNaN})).in());
    for (double v : n.out[1].doubles()) EXPECT_TRUE(std::isnan(v));
    EXPECT_TRUE(is_matrix(tribasis().call(2, valid(2).set(2, doubles(0, 0)).in()).out[0], 0, 3, {}));
}

TEST_F(Tribasis, RescaleAxisCurvatureAndConstraints) {
    // dl and d are the same flux difference with opposite signs; both appear in the expected
    // values.
    const double dl = kFB - kFA, d = kFA - kFB, q3 = 1.3;
    // c scales the first group and m = 2e-7*q3 the other two, with q3 = 1.3 as valid(3) sets it.
    const double c = q3 * 0.159154943091895, m = 2e-7 * q3;
    // Mode 3's u1 entries 0.7, -1.1 and 2.9 each feed one group; the third is scaled by dl twice.
    // The products are grouped as written, since is_matrix gets no tolerance here.
    const double o1 = (0.7 * dl) * c, o2 = (-1.1 * dl) * m, o3 = ((2.9 * dl) * dl) * m;
    CallResult r3 = tribasis().call(4, valid(3).in());
    ASSERT_TRUE(succeeded(r3));
    // out[0] holds the first group and out[1] the other two; out[2] and out[3] repeat them
    // multiplied once more by dl.
    EXPECT_TRUE(is_matrix(r3.out[0], 3, 1, {o1, 0, 0}));
    EXPECT_TRUE(is_matrix(r3.out[1], 3, 1, {0, o2, o3}));
    EXPECT_TRUE(is_matrix(r3.out[2], 3, 1, {o1 * dl, 0, 0}));
    EXPECT_TRUE(is_matrix(r3.out[3], 3, 1, {0, o2 * dl, o3 * dl}));

    const double h = (0.5 * d) * d;
    CallResult r5 = tribasis().call(2, valid(5).in());
    // Mode 5 gives d for the first two groups and 0 for the third. Its second output is h, h and
    // -h*d/3, with h = d^2/2.
    EXPECT_TRUE(is_matrix(r5.out[0], 1, 3, {d, d, 0}));
    EXPECT_TRUE(is_matrix(r5.out[1], 1, 3, {h, h, (h * -0.3333333333333333) * d}));
    CallResult r5off = tribasis().call(2, valid(5, true).in());
    // par true zeroes only the first group.
    EXPECT_TRUE(is_matrix(r5off.out[0], 1, 3, {0, d, 0}));
    EXPECT_TRUE(is_matrix(r5off.out[1], 1, 3, {0, h, 0}));

    CallResult r6 = tribasis().call(2, valid(6).in());
    // Mode 6: only the third group is nonzero, 2*dl*dl scaled by q2 = 0.6 and q3 = 1.3; the second
    // output is a single 0.
    EXPECT_TRUE(is_matrix(r6.out[0], 1, 3, {0, 0, (((dl + dl) * dl) * 0.6) * 1.3}));
    EXPECT_TRUE(is_matrix(r6.out[1], 1, 1, {0}));

    CallResult r7 = tribasis().call(2, valid(7).in());
    // Mode 7 gives empty 0x3 and 0x1 outputs.
    EXPECT_TRUE(is_matrix(r7.out[0], 0, 3, {}));
    EXPECT_TRUE(is_matrix(r7.out[1], 0, 1, {}));

    // FA = FB: everything scaled by the flux difference vanishes.
    for (double mode : {3, 5, 6}) {
        Args a = valid(mode);
        // FB set to FA makes dl and d both 0. Modes 3, 5 and 6 are asked for two outputs, and each
        // entry must compare equal to 0.
        a.set(4, scalar(kFA));
        CallResult r = tribasis().call(2, a.in());
        for (const Array &o : r.out)
            for (double v : o.doubles()) EXPECT_EQ(v, 0.0) << mode;
    }
}

TEST_F(Tribasis, DerivedMap) {
    // Outside the domain q5[j]*q3; inside, the base value plus the T-group
    // primitives weighted by the coefficients (1.25, -0.75) and 2e-7*q4/q3.
    const double d = kFA - kFB, q3 = 1.3, q4 = 0.8;
    const std::vector<double> q5 = {1.5, -2.5};
    std::vector<double> want(6);
    for (int j = 0; j < kNry; ++j)
        for (int i = 0; i < kNzy; ++i) {
            const int k = i + kNzy * j;
            const double x = psi(i, j) - kFB;
            // The weighted primitives are those of x and of x*(x - d): x^2/2 and (x^2/2)*(2x/3 -
            // d) = x^3/3 - d*x^2/2. q2's first entry, 9.0, does not enter.
            want[k] = kMask[k] ? q5[j] * (q3 + (2e-7 * q4 / q3) *
                                                   (1.25 * x * x / 2 +
                                                    -0.75 * (x * x / 2) * (2.0 / 3 * x - d)))
                               : q5[j] * q3;
        }
    EXPECT_TRUE(near_matrix(tribasis().call(1, valid(8).in()).out[0], 3, 2, want, 1e-14));
    // par true: zero everywhere, outside the domain too.
    EXPECT_TRUE(is_matrix(tribasis().call(1, valid(8, true).in()).out[0], 3, 2,
                          std::vector<double>(6, 0.0)));
    // q3 = 0: non-finite inside the domain, 0 outside.
    std::vector<double> z = tribasis().call(1, valid(8).set(7, scalar(0)).in()).out[0].doubles();
    // isfinite must hold exactly at the masked-out points.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(std::isfinite(z[k]), kMask[k] == 0) << k;
}

}  // namespace

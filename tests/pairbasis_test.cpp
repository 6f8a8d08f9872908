#include <cmath>
#include <limits>

#include "basis_args.h"
#include "support.h"

using namespace testing_support;
using namespace mexhost;
using namespace basis_args;

namespace pairbasis_test {  // named for its file: test files are compiled together

const Module &pairbasis() { return module("pairbasis"); }
const Module &tribasis() { return module("tribasis"); }

class Pairbasis : public NoLeaks {};

const std::vector<double> kX = {0.0, 0.25, 1.0, -1.3, 2.6};
const double kCoefP[3] = {0.7, -1.1, 2.9}, kCoefT[3] = {1.3, 0.45, -3.1};

std::vector<double> map_values() {
    std::vector<double> u(20);
    for (int k = 0; k < 20; ++k) u[k] = 0.1 * k * k - 0.73 * k + 1.3;
    return u;
}
double psi(int i, int j) { return map_values()[(i + 1) + (j + 1) * (kNzy + 2)]; }

int functions(int n) { return n >= 1 && n <= 3 ? n : 0; }

// Coefficients of mode 3 by slot: the P group's then the T group's.
std::vector<double> coefficients(int np, int nt) {
    std::vector<double> a(np + nt, 0.0);
    for (int k = 0; k < functions(np); ++k) a[k] = kCoefP[k];
    for (int k = 0; k < functions(nt); ++k) a[np + k] = kCoefT[k];
    return a;
}

// A valid call of each mode; inputs a mode neither checks nor reads are cells.
Args valid(double mode, std::vector<double> par = {1, 2}) {
    Args a;
    a.add(scalar(mode)).add(row(par));
    a.add(doubles(5, 4, map_values())).add(scalar(kFA)).add(scalar(kFB));
    a.add(int8s(kNzy, kNry, kMask)).add(row(kQ2)).add(row(kQ3));
    // Counts and modes outside int (NaN, huge) are only ever refused calls.
    auto whole = [](double v) { return std::fabs(v) < 1e9 ? static_cast<int>(v) : -1; };
    const int np = whole(par[0]), nt = whole(par[1]);
    switch (whole(mode)) {
    case 0: a.resize(2); break;
    case 2: a.set(2, doubles(5, 1, kX)).resize(5); break;
    case 3: a.set(2, doubles(np + nt, 1, coefficients(np, nt))).set(5, cell(1, 1))
                .set(6, cell(1, 1)).set(7, scalar(1.3)); break;
    case 5: case 7: a.set(2, cell(1, 1)).resize(5); break;
    case 6: a.set(2, cell(1, 1)).set(5, scalar(0.8)).set(6, scalar(0.6)).set(7, scalar(1.3)); break;
    }
    return a;
}

int outputs(int mode) { return mode == 3 ? 4 : mode <= 1 ? 3 : 2; }

TEST_F(Pairbasis, CountsParAndModeComeFirst) {
    CallStore calls;
    // The valid call of mode 1 with these counts, MODE and argument count.
    auto counted = [&](double mode, std::vector<double> par, int nrhs) {
        Args a = valid(1, par);
        a.set(0, scalar(mode)).resize(nrhs);
        return calls.keep(std::move(a));
    };
    const std::string kPar = "pairbasis expects par to hold counts nP and nT of 0 or more with "
                             "nP+nT below 2^31 but got ";
    const ErrorCase cases[] = {
        {counted(1, {1, 2}, 1), 1, "pairbasis:nargin", "pairbasis expects at least 2 arguments but got 1 instead"},
        {counted(1, {1, 2}, 3), 1, "pairbasis:nargin", "pairbasis expects exactly 8 arguments but got 3 instead"},
        {counted(1, {1, 2}, 9), 1, "pairbasis:nargin", "pairbasis expects exactly 8 arguments but got 9 instead"},
        {counted(0, {1, 2}, 5), 1, "pairbasis:nargin", "pairbasis expects exactly 2 arguments but got 5 instead"},
        // Four inputs hold an MXFA but no MXFB: the mode's exact count refuses them.
        {counted(2, {1, 2}, 4), 1, "pairbasis:nargin", "pairbasis expects exactly 5 arguments but got 4 instead"},
        {counted(7, {1, 2}, 4), 1, "pairbasis:nargin", "pairbasis expects exactly 5 arguments but got 4 instead"},
        // Counts that would place slots outside the outputs.
        {counted(0, {-1, 2}, 2), 1, "pairbasis:par", kPar + ("-1 and 2 instead")},
        {counted(0, {kNaN, 1}, 2), 1, "pairbasis:par", kPar + ("NaN and 1 instead")},
        {counted(0, {1, kInf}, 2), 1, "pairbasis:par", kPar + ("1 and Inf instead")},
        {counted(0, {2e9, 2e9}, 2), 1, "pairbasis:par", kPar + ("2000000000 and 2000000000 instead")},
        {counted(4, {1, -2.5}, 5), 1, "pairbasis:par", kPar + ("1 and -2.5 instead")},
        // Values that name no mode; 8 is no mode here.
        {counted(8, {1, 2}, 8), 1, "pairbasis:mode", "pairbasis expects MODE to be 0, 1, 2, 3, 5, 6 or 7 but got 8 instead"},
        {counted(4, {1, 2}, 5), 1, "pairbasis:mode", "pairbasis expects MODE to be 0, 1, 2, 3, 5, 6 or 7 but got 4 instead"},
        {counted(-3, {1, 2}, 2), 1, "pairbasis:mode", "pairbasis expects MODE to be 0, 1, 2, 3, 5, 6 or 7 but got -3 instead"},
        {counted(kNaN, {1, 2}, 2), 1, "pairbasis:mode", "pairbasis expects MODE to be 0, 1, 2, 3, 5, 6 or 7 but got NaN instead"},
    };
    expect_errors(pairbasis(), cases);
}

TEST_F(Pairbasis, ChecksRunInOrder) {
    CallStore calls;
    // The valid call of a mode with one argument replaced.
    auto spoiled = [&](double mode, int pos, Array bad) {
        Args a = valid(mode);
        a.set(pos, std::move(bad));
        return calls.keep(std::move(a));
    };
    auto as_given = [&](double mode) { return calls.keep(valid(mode)); };
    const char *const kMultiD = "To use pairbasis with multiple domains, please use multibasis";
    const ErrorCase cases[] = {
        {spoiled(1, 0, chars("1")), 1, "pairbasis:inputType", "pairbasis expects MODE to be a numeric array but got char instead"},
        {spoiled(1, 0, doubles(0, 0)), 1, "pairbasis:inputSize", "pairbasis expects MODE to be a scalar array"},
        {spoiled(1, 1, logicals(1, 2, {1, 1})), 1, "pairbasis:inputType", "pairbasis expects par to be a double array but got logical instead"},
        {spoiled(1, 1, numeric<int32_t>(mxINT32_CLASS, 1, 2, {1, 2})), 1, "pairbasis:inputType", "pairbasis expects par to be a double array but got int32 instead"},
        {spoiled(1, 1, row({1, 2, 0})), 1, "pairbasis:inputSize", "pairbasis expects par to be an array of size 2(2) but got 3 instead"},
        {spoiled(1, 3, chars("a")), 1, "pairbasis:inputType", "pairbasis expects MXFA to be a numeric array but got char instead"},
        {spoiled(1, 4, cell(1, 1)), 1, "pairbasis:inputType", "pairbasis expects MXFB to be a numeric array but got cell instead"},
        {spoiled(1, 3, row({1, 2})), 1, "pairbasis:multiD", kMultiD},
        {spoiled(1, 4, doubles(2, 2)), 1, "pairbasis:multiD", kMultiD},
        {spoiled(1, 2, doubles(5, 3)), 1, "pairbasis:inputSize", "pairbasis expects u1 to be an array of size (nzy+2)*(nry+2)(20) but got 15 instead"},
        {spoiled(1, 5, doubles(2, 2)), 1, "pairbasis:inputSize", "pairbasis expects u1 to be an array of size (nzy+2)*(nry+2)(16) but got 20 instead"},
        {spoiled(1, 5, logicals(3, 2)), 1, "pairbasis:inputType", "pairbasis expects q1 to be a int8 array but got logical instead"},
        {spoiled(1, 6, row({1})), 1, "pairbasis:inputSize", "pairbasis expects q2 to be an array of size nry(2) but got 1 instead"},
        {spoiled(1, 7, singles(1, 2)), 1, "pairbasis:inputType", "pairbasis expects q3 to be a double array but got single instead"},
        {as_given(1), 4, "pairbasis:nargout", "pairbasis expects exactly 3 output arguments but got 4 instead"},
        {as_given(0), 4, "pairbasis:nargout", "pairbasis expects exactly 3 output arguments but got 4 instead"},
        {spoiled(2, 2, singles(1, 1)), 1, "pairbasis:inputType", "pairbasis expects u1 to be a double array but got single instead"},
        {as_given(2), 3, "pairbasis:nargout", "pairbasis expects exactly 2 output arguments but got 3 instead"},
        {spoiled(3, 2, row({1, 2})), 1, "pairbasis:inputSize", "pairbasis expects u1 to be an array of size nP+nT(3) but got 2 instead"},
        {spoiled(3, 7, logicals(1, 1)), 1, "pairbasis:inputType", "pairbasis expects q3 to be a numeric array but got logical instead"},
        {spoiled(3, 7, row({1, 2})), 1, "pairbasis:inputSize", "pairbasis expects q3 to be a scalar array"},
        {as_given(3), 5, "pairbasis:nargout", "pairbasis expects exactly 4 output arguments but got 5 instead"},
        {as_given(5), 3, "pairbasis:nargout", "pairbasis expects exactly 2 output arguments but got 3 instead"},
        {spoiled(6, 5, chars("q")), 1, "pairbasis:inputType", "pairbasis expects q1 to be a numeric array but got char instead"},
        {spoiled(6, 5, row({1, 2})), 1, "pairbasis:inputSize", "pairbasis expects q1 to be a scalar array"},
        {spoiled(6, 6, cell(1, 1)), 1, "pairbasis:inputType", "pairbasis expects q2 to be a numeric array but got cell instead"},
        {spoiled(6, 7, doubles(0, 0)), 1, "pairbasis:inputSize", "pairbasis expects q3 to be a scalar array"},
        {as_given(6), 3, "pairbasis:nargout", "pairbasis expects exactly 2 output arguments but got 3 instead"},
        {as_given(7), 3, "pairbasis:nargout", "pairbasis expects exactly 2 output arguments but got 3 instead"},
    };
    expect_errors(pairbasis(), cases);
    // A par of 3 elements is refused before MODE's value is looked at.
    EXPECT_TRUE(fails_with(pairbasis().call(1, valid(4).set(1, row({1, 2, 3})).in()),
                           "pairbasis:inputSize",
                           "pairbasis expects par to be an array of size 2(2) but got 3 instead"));
    // The counts' sizes set u1's rule in mode 3.
    EXPECT_TRUE(fails_with(pairbasis().call(1, valid(3, {4, 1}).set(2, row({1, 2, 3})).in()),
                           "pairbasis:inputSize",
                           "pairbasis expects u1 to be an array of size nP+nT(5) but got 3 instead"));
}

// With par = [1 2] (or [1.9 2.9]) the set is tribasis's, up to the last
// digits that a different association or constant changes.
TEST_F(Pairbasis, OneAndTwoFunctionsAgreeWithTribasis) {
    for (std::vector<double> par : {std::vector<double>{1, 2}, {1.9, 2.9}}) {
        for (int mode : {0, 1, 2, 3, 5, 6}) {
            Args a = valid(mode, par), t = valid(mode);
            t.set(1, logicals(1, 1, {0}));
            if (mode == 6) t.set(5, cell(1, 1));  // tribasis takes its two factors from q2, q3
            const int k = outputs(mode);
            CallResult rp = pairbasis().call(k, a.in()), rt = tribasis().call(k, t.in());
            ASSERT_TRUE(succeeded(rp)) << mode;
            ASSERT_TRUE(succeeded(rt)) << mode;
            for (int o = 0; o < k; ++o) {
                ASSERT_EQ(rp.out[o].m(), rt.out[o].m()) << mode << "/" << o;
                ASSERT_EQ(rp.out[o].n(), rt.out[o].n()) << mode << "/" << o;
                std::vector<double> p = rp.out[o].doubles(), q = rt.out[o].doubles();
                for (size_t e = 0; e < p.size(); ++e)
                    EXPECT_NEAR(p[e], q[e], 1e-14 * (1 + std::fabs(q[e]))) << mode << "/" << o;
            }
        }
        CallResult r7 = pairbasis().call(2, valid(7, par).in());
        EXPECT_TRUE(is_matrix(r7.out[0], 1, 3, {3, 0, 0}));
        EXPECT_TRUE(is_matrix(r7.out[1], 1, 1, {0}));
    }
}

// Both groups full, against the closed forms: with x = psi - FB and
// d = FA - FB the functions x, x(x - d), (2x - d) x (x - d) and their
// primitives from 0, x^2/2, x^3/3 - d x^2/2, x^2 (x - d)^2 / 2, weighted by q2
// in the P group and q3 in the T group.
TEST_F(Pairbasis, FullGroupsByDefinition) {
    const std::vector<double> par = {3, 3};
    const double d = kFA - kFB, dl = kFB - kFA;
    // Mode 1.
    std::vector<double> f(6 * 6, 0.0), s(6, 0.0), p(6, 0.0);
    for (int j = 0; j < kNry; ++j)
        for (int i = 0; i < kNzy; ++i) {
            const int k = i + kNzy * j;
            if (!kMask[k]) continue;
            const double x = psi(i, j) - kFB;
            const double val[3] = {x, x * (x - d), (2 * x - d) * x * (x - d)};
            const double pr[3] = {x * x / 2, x * x * x / 3 - d * x * x / 2,
                                  x * x * (x - d) * (x - d) / 2};
            for (int slot = 0; slot < 6; ++slot) {
                const double w = slot < 3 ? kQ2[j] : kQ3[j];
                f[slot * 6 + k] = w * val[slot % 3];
                s[slot] += w * val[slot % 3];
                p[slot] += w * pr[slot % 3];
            }
        }
    CallResult r1 = pairbasis().call(3, valid(1, par).in());
    EXPECT_TRUE(near_matrix(r1.out[0], 6, 6, f));
    EXPECT_TRUE(near_matrix(r1.out[1], 1, 6, s));
    EXPECT_TRUE(near_matrix(r1.out[2], 1, 6, p));
    // Mode 2: normalised values (d = 1), primitives from x = 1.
    const size_t n = kX.size();
    std::vector<double> fx(n * 6), px(n * 6);
    for (size_t i = 0; i < n; ++i) {
        const double x = kX[i];
        const double val[3] = {x - 1, x * (x - 1), (2 * x - 1) * x * (x - 1)};
        const double pr[3] = {(x - 1) * (x - 1) / 2, (x - 1) * (x - 1) * (2 * x + 1) / 6,
                              x * x * (x - 1) * (x - 1) / 2};
        for (int slot = 0; slot < 6; ++slot) {
            fx[slot * n + i] = val[slot % 3];
            px[slot * n + i] = pr[slot % 3];
        }
    }
    CallResult r2 = pairbasis().call(2, valid(2, par).in());
    EXPECT_TRUE(near_matrix(r2.out[0], n, 6, fx));
    EXPECT_TRUE(near_matrix(r2.out[1], n, 6, px));
    // Mode 3: coefficients rescaled by powers of FB - FA, the P group's by
    // q3/(2 pi), the T group's by 2e-7 q3; the second pair once more by FB - FA.
    const double c = 1.3 / (2 * M_PI), m = 1.3 * 2e-7;
    std::vector<double> o1(6, 0.0), o2(6, 0.0), o3(6, 0.0), o4(6, 0.0);
    for (int k = 0; k < 3; ++k) {
        const double pw = std::pow(dl, k + 1);
        o1[k] = kCoefP[k] * c * pw;
        o3[k] = o1[k] * dl;
        o2[3 + k] = kCoefT[k] * m * pw;
        o4[3 + k] = o2[3 + k] * dl;
    }
    CallResult r3 = pairbasis().call(4, valid(3, par).in());
    EXPECT_TRUE(near_matrix(r3.out[0], 6, 1, o1));
    EXPECT_TRUE(near_matrix(r3.out[1], 6, 1, o2));
    EXPECT_TRUE(near_matrix(r3.out[2], 6, 1, o3));
    EXPECT_TRUE(near_matrix(r3.out[3], 6, 1, o4));
    // Mode 5: at the axis only function 1 has a value, functions 1 and 2 a
    // primitive (d^2/2 and -d^3/6).
    const double h = d * d / 2, g = -d * d * d / 6;
    CallResult r5 = pairbasis().call(2, valid(5, par).in());
    EXPECT_TRUE(near_matrix(r5.out[0], 1, 6, {d, 0, 0, d, 0, 0}));
    EXPECT_TRUE(near_matrix(r5.out[1], 1, 6, {h, g, 0, h, g, 0}));
}

// Where each group's slots land, for group sizes in and outside 1..3: a
// slot holds the same bits as the matching slot of the full [3 3] set, or 0.
TEST_F(Pairbasis, SlotsOfEachGroup) {
    const std::vector<std::vector<double>> pars = {{0, 3}, {4, 1}, {2, 0}, {3, 1}, {1, 2}, {0, 0}, {2, 5}};
    for (int mode : {0, 1, 2, 3, 5}) {
        CallResult full = pairbasis().call(outputs(mode), valid(mode, {3, 3}).in());
        ASSERT_TRUE(succeeded(full));
        for (const auto &par : pars) {
            const int np = static_cast<int>(par[0]), nt = static_cast<int>(par[1]), n = np + nt;
            CallResult r = pairbasis().call(outputs(mode), valid(mode, par).in());
            ASSERT_TRUE(succeeded(r)) << mode;
            for (int o = 0; o < outputs(mode); ++o) {
                const Array &got = r.out[o], &ref = full.out[o];
                // Slots run along rows in N-by-1 outputs, along columns otherwise.
                const bool by_row = ref.n() == 1;
                const size_t len = by_row ? 1 : ref.m();
                ASSERT_EQ(by_row ? got.m() : got.n(), static_cast<size_t>(n)) << mode << "/" << o;
                std::vector<double> want(static_cast<size_t>(n) * len, 0.0), all = ref.doubles();
                for (int slot = 0; slot < n; ++slot) {
                    int from = -1;
                    if (slot < np && slot < functions(np)) from = slot;
                    if (slot >= np && slot - np < functions(nt)) from = 3 + slot - np;
                    if (from >= 0)
                        for (size_t e = 0; e < len; ++e) want[slot * len + e] = all[from * len + e];
                }
                EXPECT_TRUE(same_doubles(got.doubles(), want))
                    << "mode " << mode << " par [" << np << " " << nt << "] output " << o;
            }
        }
    }
}

TEST_F(Pairbasis, CurvatureAndConstraintRows) {
    const double dl = kFB - kFA, q1 = 0.8, q2 = 0.6, q3 = 1.3;
    const double e2 = (dl * dl) + (dl * dl), e3 = 3.464101615137754 * (dl * (dl * dl));
    const double p2 = (e2 * q1) * q3, p3 = (e3 * q1) * q3, t2 = (e2 * q2) * q3, t3 = (e3 * q2) * q3;
    struct Case { std::vector<double> par; size_t rows, cols; std::vector<double> r6, r7; size_t rows7; };
    const Case cases[] = {
        {{1, 2}, 1, 3, {0, 0, t2}, {3, 0, 0}, 1},
        {{0, 3}, 2, 3, {0, 0, t2, 0, 0, t3}, {}, 0},
        {{4, 1}, 3, 5, std::vector<double>(15, 0.0), std::vector<double>(20, 0.0), 4},
        {{2, 1}, 1, 3, {0, p2, 0}, {3, 1, dl, dl, 0, 0}, 2},
        // Rows 0, 1 for the P group's f2, f3; rows 2, 3 for the T group's (column-major, 4 rows).
        {{3, 3}, 4, 6, {0, 0, 0, 0, p2, 0, 0, 0, 0, p3, 0, 0, 0, 0, 0, 0, 0, 0, t2, 0, 0, 0, 0, t3},
         {3, 1, dl, dl, 0, dl * dl, 0, 0, 0, 0, 0, 0}, 2},
    };
    for (const Case &c : cases) {
        CallResult r6 = pairbasis().call(2, valid(6, c.par).in());
        EXPECT_TRUE(is_matrix(r6.out[0], c.rows, c.cols, c.r6)) << c.par[0] << " " << c.par[1];
        EXPECT_TRUE(is_matrix(r6.out[1], c.rows, 1, std::vector<double>(c.rows, 0.0)));
        CallResult r7 = pairbasis().call(2, valid(7, c.par).in());
        EXPECT_TRUE(is_matrix(r7.out[0], c.rows7, c.cols, c.r7)) << c.par[0] << " " << c.par[1];
        EXPECT_TRUE(is_matrix(r7.out[1], c.rows7, 1, std::vector<double>(c.rows7, 0.0)));
    }
    // FA = FB: curvature and the flux-difference entries of the constraints vanish.
    Args a = valid(6, {3, 3});
    a.set(4, scalar(kFA));
    for (double v : pairbasis().call(1, a.in()).out[0].doubles()) EXPECT_EQ(v, 0.0);
    Args b = valid(7, {3, 0});
    b.set(4, scalar(kFA));
    EXPECT_TRUE(is_matrix(pairbasis().call(1, b.in()).out[0], 2, 3, {3, 1, 0, 0, 0, 0}));
}

// Function 3's primitive X^2 (X - D)^2 / 2 vanishes at the axis and is 2 D^4
// at X = 2D: a grid of those two points with FA = 1.5, FB = 0.5 (D = 1).
TEST_F(Pairbasis, ThirdFunctionPrimitive) {
    Args a = valid(1, {0, 3});
    a.set(2, doubles(3, 4, {0, 0, 0, 0, 1.5, 0, 0, 2.5, 0, 0, 0, 0}))
        .set(3, scalar(1.5)).set(4, scalar(0.5))
        .set(5, int8s(1, 2, {1, 1})).set(6, row({9, 9})).set(7, row({3, 5}));
    CallResult r = pairbasis().call(3, a.in());
    ASSERT_TRUE(succeeded(r));
    EXPECT_EQ(r.out[2].doubles()[2], 5 * 2.0);  // weight 5 times 2 D^4; the axis point adds 0
}

}  // namespace

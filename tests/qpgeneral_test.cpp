#include <cmath>
#include <limits>

#include "qp_reference.h"
#include "support.h"

using namespace testing_support;
using namespace mexhost;
using qpref::Vec;
using qpref::near;

namespace qpgeneral_test {  // named for its file: test files are compiled together

const Module &qpgeneral() { return module("qpgeneral"); }

class Qpgeneral : public NoLeaks {};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

Array column(const Vec &v) { return doubles(v.size(), 1, v); }

// A call from a start (x, s, z); returns the result (x, s, z, flag).
CallResult run(const qpref::General &p, const Vec &x, const Vec &s, const Vec &z, double tol,
               double nit, int nlhs = 4) {
    Array H = column(p.H), c = column(p.c), A = doubles(p.ni, p.n, p.A), b = column(p.b);
    Array x0 = column(x), s0 = column(s), z0 = column(z), t = scalar(tol), k = scalar(nit);
    return qpgeneral().call(nlhs, {H, c, A, b, x0, s0, z0, t, k});
}

bool flag(const CallResult &r) { return mxIsLogicalScalarTrue(r[3]); }

TEST_F(Qpgeneral, MessagesInCheckOrder) {
    Array H = doubles(3, 1, {2, 0, 2}), c = doubles(2, 1), A = doubles(3, 2), b = doubles(3, 1);
    Array x0 = doubles(2, 1), s0 = doubles(3, 1), z0 = doubles(3, 1), t = scalar(0), k = scalar(1);
    Args good = {H, c, A, b, x0, s0, z0, t, k};
    const ErrorCase cases[] = {
        {good.with(0, singles(3, 1)), 4, "qpgeneral:inputType", "qpgeneral expects H to be a double array but got single instead"},
        {good.with(0, doubles(4, 1)), 4, "qpgeneral:inputSize", "qpgeneral expects H to be an array of size n*(n+1)/2(3) but got 4 instead"},
        {good.with(1, numeric<int32_t>(mxINT32_CLASS, 2, 1, {1, 2})), 4, "qpgeneral:inputType", "qpgeneral expects C to be a double array but got int32 instead"},
        {good.with(2, logicals(3, 2)), 4, "qpgeneral:inputType", "qpgeneral expects A to be a double array but got logical instead"},
        {good.with(2, doubles(3, 3)), 4, "qpgeneral:inputSize", "qpgeneral expects A to be an array with n(2) columns but got 3 instead"},
        {good.with(3, doubles(1, 2)), 4, "qpgeneral:inputSize", "qpgeneral expects B to be an array of size ni(3) but got 2 instead"},
        {good.with(4, doubles(3, 1)), 4, "qpgeneral:inputSize", "qpgeneral expects X0 to be an array of size n(2) but got 3 instead"},
        {good.with(5, doubles(2, 1)), 4, "qpgeneral:inputSize", "qpgeneral expects S0 to be an array of size ni(3) but got 2 instead"},
        {good.with(6, chars("abc")), 4, "qpgeneral:inputType", "qpgeneral expects Z0 to be a double array but got char instead"},
        {good.with(6, doubles(4, 1)), 4, "qpgeneral:inputSize", "qpgeneral expects Z0 to be an array of size ni(3) but got 4 instead"},
        {good.with(7, logicals(1, 1, {1})), 4, "qpgeneral:inputType", "qpgeneral expects TOL to be a numeric array but got logical instead"},
        {good.with(7, cell(1, 1)), 4, "qpgeneral:inputType", "qpgeneral expects TOL to be a numeric array but got cell instead"},
        {good.with(7, doubles(1, 2)), 4, "qpgeneral:inputSize", "qpgeneral expects TOL to be a scalar array"},
        {good.with(8, chars("5")), 4, "qpgeneral:inputType", "qpgeneral expects NIT to be a numeric array but got char instead"},
        {good.with(8, doubles(0, 0)), 4, "qpgeneral:inputSize", "qpgeneral expects NIT to be a scalar array"},
        {good.in(), 5, "qpgeneral:nargout", "qpgeneral expects exactly 4 output arguments but got 5 instead"},
    };
    expect_errors(qpgeneral(), cases);
    // The count comes first; a size fault of H is found before C's class,
    // which defines n; the first of two faults is the one reported.
    std::vector<const mxArray *> eight = good.first(8);
    EXPECT_TRUE(fails_with(qpgeneral().call(9, eight), "qpgeneral:nargin",
                           "qpgeneral expects exactly 9 arguments but got 8 instead"));
    Array h4 = doubles(4, 1), ccell = cell(2, 1), a3 = doubles(3, 3);
    EXPECT_TRUE(fails_with(qpgeneral().call(1, {h4, ccell, a3, b, x0, s0, z0, t, k}),
                           "qpgeneral:inputSize",
                           "qpgeneral expects H to be an array of size n*(n+1)/2(3) but got 4 "
                           "instead"));
    // A C so long that n*(n+1)/2 leaves the 32-bit range matches no H, even
    // one whose count equals the wrapped value.
    Array big = doubles(65536, 1), hwrap = doubles(32768, 1);
    EXPECT_EQ(qpgeneral().call(1, {hwrap, big, a3, b, x0, s0, z0, t, k}).id,
              "qpgeneral:inputSize");
}

TEST_F(Qpgeneral, OneIterationIsOnePredictorCorrectorStep) {
    // The step agrees with one derived from the method's definition through
    // the full Newton system; the flag compares TOL with the largest of the
    // start's dual residual and b - A*x0 + s1.
    for (auto [n, ni, seed] : {std::tuple{3, 5, 1}, {6, 4, 2}, {1, 1, 3}, {5, 12, 4}}) {
        qpref::Rng rng(seed);
        qpref::General p = qpref::random_general(rng, n, ni);
        Vec x = rng.vec(n, -1, 1), s = rng.vec(ni, 0.5, 2), z = rng.vec(ni, 0.5, 2);
        CallResult r = run(p, x, s, z, 0, 1);
        ASSERT_TRUE(succeeded(r));
        const Vec x1 = r.out[0].doubles(), s1 = r.out[1].doubles(), z1 = r.out[2].doubles();
        double tau = 0;
        const Vec d = qpref::general_step(p, x, s, z, &tau);
        Vec taken = qpref::joined(qpref::joined(x1, s1), z1), from = qpref::joined(qpref::joined(x, s), z);
        for (size_t k = 0; k < taken.size(); ++k) taken[k] -= from[k];
        EXPECT_TRUE(near(taken, d, 1e-10)) << n << "x" << ni;
        for (int k = 0; k < ni; ++k) EXPECT_TRUE(s1[k] > 0 && z1[k] > 0) << k;
        const Vec before = qpref::general_residuals(p, x, s, z);
        double e = 0;
        for (int i = 0; i < n; ++i) e = std::fmax(e, std::fabs(before[i]));
        for (int k = 0; k < ni; ++k) e = std::fmax(e, std::fabs(before[n + k] + s[k] - s1[k]));
        for (double tol : {e * (1 + 1e-9), e * (1 - 1e-9)}) {
            CallResult t = run(p, x, s, z, tol, 1);
            EXPECT_TRUE(same_bits(t.out[0].doubles(), x1));
            EXPECT_EQ(flag(t), tol > e) << n << "x" << ni;
            EXPECT_EQ(t.blocks_released, 0u);
        }
    }
}

TEST_F(Qpgeneral, TheFirstDualResidualAloneCanDecide) {
    // A linear term far off in its first component makes the first dual
    // residual the largest by far: a TOL between it and every other residual
    // is not met, one just above it is.
    qpref::Rng rng(5);
    qpref::General p = qpref::random_general(rng, 3, 4);
    p.c[0] += 1e3;
    const Vec x = rng.vec(3, -1, 1), s(4, 1.0), z(4, 1.0);
    CallResult r = run(p, x, s, z, 0, 1);
    ASSERT_TRUE(succeeded(r));
    const Vec s1 = r.out[1].doubles(), before = qpref::general_residuals(p, x, s, z);
    double rest = 0;
    for (int i = 1; i < 3; ++i) rest = std::fmax(rest, std::fabs(before[i]));
    for (int k = 0; k < 4; ++k) rest = std::fmax(rest, std::fabs(before[3 + k] + s[k] - s1[k]));
    const double first = std::fabs(before[0]);
    ASSERT_GT(first, 4 * rest);
    EXPECT_FALSE(flag(run(p, x, s, z, (first + rest) / 2, 1)));
    EXPECT_TRUE(flag(run(p, x, s, z, first * (1 + 1e-9), 1)));
}

TEST_F(Qpgeneral, IterationsChainWithoutHiddenState) {
    // TOL = 0 or NaN never stops the iteration: three steps at once are three
    // calls of one step, bit for bit, and the flag stays false.
    qpref::Rng rng(7);
    qpref::General p = qpref::random_general(rng, 4, 6);
    Vec x = rng.vec(4, -1, 1), s(6, 1.0), z(6, 1.0);
    Vec xs = x, ss = s, zs = z;
    for (int k = 0; k < 3; ++k) {
        CallResult r = run(p, xs, ss, zs, 0, 1);
        EXPECT_FALSE(flag(r));
        xs = r.out[0].doubles(), ss = r.out[1].doubles(), zs = r.out[2].doubles();
    }
    for (double tol : {0.0, kNaN}) {
        CallResult r = run(p, x, s, z, tol, 3.9);
        ASSERT_TRUE(succeeded(r));
        EXPECT_TRUE(same_bits(r.out[0].doubles(), xs));
        EXPECT_TRUE(same_bits(r.out[1].doubles(), ss));
        EXPECT_TRUE(same_bits(r.out[2].doubles(), zs));
        EXPECT_FALSE(flag(r));
    }
}

TEST_F(Qpgeneral, StartsThatStopBeforeAnyStep) {
    // The start comes back untouched with the flag false: no iteration
    // allowed, a zero slack, a non-finite z/s, a normal matrix that is not
    // positive definite.
    qpref::Rng rng(11);
    qpref::General p = qpref::random_general(rng, 3, 4);
    qpref::General indefinite = p;
    indefinite.H = {-50, 0, -50, 0, 0, -50};
    const Vec x = {0.5, -1, 2}, s = {1, 2, 0.5, 1}, z = {1, 1, 3, 0.25};
    struct Case {
        const qpref::General *prob;
        Vec s, z;
        double nit;
    } cases[] = {
        {&p, s, z, 0},    {&p, s, z, -4},   {&p, s, z, -0.5},
        {&p, {1, 0, 0.5, 1}, z, 10},
        {&p, s, {1, kInf, 3, 0.25}, 10},
        {&p, {1, 2, kInf, 1}, {1, 1, kInf, 0.25}, 10},  // Inf/Inf
        {&indefinite, s, z, 10},
    };
    for (const Case &c : cases) {
        CallResult r = run(*c.prob, x, c.s, c.z, 1e300, c.nit);
        ASSERT_TRUE(succeeded(r));
        EXPECT_TRUE(same_bits(r.out[0].doubles(), x));
        EXPECT_TRUE(same_bits(r.out[1].doubles(), c.s));
        EXPECT_TRUE(same_bits(r.out[2].doubles(), c.z));
        EXPECT_FALSE(flag(r)) << c.nit;
    }
}

// Hx + c - A'z, A*x - b - s, s'z and the signs at the returned point.
void expect_optimal(const qpref::General &p, const Vec &x, const Vec &s, const Vec &z) {
    for (double r : qpref::general_residuals(p, x, s, z)) EXPECT_NEAR(r, 0, 1e-8);
    for (int k = 0; k < p.ni; ++k) {
        EXPECT_GE(s[k], 0);
        EXPECT_GE(z[k], 0);
        EXPECT_NEAR(s[k] * z[k], 0, 1e-8);
    }
}

TEST_F(Qpgeneral, ConvergesToTheOptimumOfRandomProblems) {
    for (auto [n, ni, seed] : {std::tuple{2, 3, 21}, {5, 8, 22}, {10, 4, 23}, {8, 20, 24}}) {
        qpref::Rng rng(seed);
        qpref::General p = qpref::random_general(rng, n, ni);
        CallResult r = run(p, Vec(n, 0.0), Vec(ni, 1.0), Vec(ni, 1.0), 1e-10, 100);
        ASSERT_TRUE(succeeded(r));
        EXPECT_TRUE(flag(r)) << n << "x" << ni;
        expect_optimal(p, r.out[0].doubles(), r.out[1].doubles(), r.out[2].doubles());
        // Fewer outputs asked for: the leading ones only, the same values.
        CallResult one = run(p, Vec(n, 0.0), Vec(ni, 1.0), Vec(ni, 1.0), 1e-10, 100, 0);
        ASSERT_EQ(one.out.size(), 1u);
        EXPECT_TRUE(same_bits(one.out[0].doubles(), r.out[0].doubles()));
    }
}

TEST_F(Qpgeneral, ProblemsWithoutConstraintsOrVariables) {
    // No rows: damped Newton steps on the unconstrained problem, x -> -H\c.
    qpref::Rng rng(31);
    qpref::General free = {3, 0, qpref::random_hessian(rng, 3), {1, -2, 0.5}, {}, {}};
    CallResult r = run(free, Vec(3, 0.0), {}, {}, 1e-12, 50);
    ASSERT_TRUE(succeeded(r));
    EXPECT_TRUE(flag(r));
    Vec want = free.c;
    for (double &v : want) v = -v;
    qpref::chol_solve(qpref::unpack(free.H, 3), 3, want);
    EXPECT_TRUE(near(r.out[0].doubles(), want, 1e-12));
    EXPECT_EQ(r.out[1].m(), 0u);
    // One step from 0 is 0.99 of the Newton step.
    Vec x1 = want;
    for (double &v : x1) v *= 0.99;
    EXPECT_TRUE(near(run(free, Vec(3, 0.0), {}, {}, 0, 1).out[0].doubles(), x1, 1e-14));

    // No variables: the slack settles on -b when 0 >= b holds.
    qpref::General fixed = {0, 3, {}, {}, {}, {-1, -2, -0.5}};
    r = run(fixed, {}, {1, 1, 1}, {1, 1, 1}, 1e-10, 100);
    ASSERT_TRUE(succeeded(r));
    EXPECT_TRUE(flag(r));
    EXPECT_EQ(r.out[0].m(), 0u);
    EXPECT_TRUE(near(r.out[1].doubles(), {1, 2, 0.5}, 1e-10));

    // Nothing at all: an empty step has no residual, so any positive TOL is met
    // once an iteration is allowed.
    qpref::General none = {0, 0, {}, {}, {}, {}};
    EXPECT_TRUE(flag(run(none, {}, {}, {}, 1e-10, 1)));
    EXPECT_FALSE(flag(run(none, {}, {}, {}, 0, 5)));
    EXPECT_FALSE(flag(run(none, {}, {}, {}, 1e-10, 0)));
}

TEST_F(Qpgeneral, AnyToleranceAndNoSuccessBesideANonFiniteValue) {
    // TOL is absolute, in the caller's units: any size is taken. A loose one
    // passes the step test early, on a feasible problem or on one without a
    // feasible point, where OK follows the written rule; OK is never true
    // beside a NaN or an infinity, whatever the test said.
    const qpref::General feasible = {2, 2, {2, 0, 2}, {-2, -1}, {1, 1, 1, 0}, {2, 0}};
    // x >= 1 and -x >= 0 at once, and 0 >= 1 with no variable at all.
    const qpref::General infeasible = {1, 2, {1}, {0}, {1, -1}, {1, 0}};
    const qpref::General impossible = {0, 1, {}, {}, {}, {1}};
    // One step takes the slack onto -b, meeting the test, while the huge
    // multiplier overflows.
    const qpref::General overflow = {0, 1, {}, {}, {}, {-0.5}};
    struct Case {
        const qpref::General *prob;
        Vec x, s, z;
        double tol, nit;
        bool ok;
    } cases[] = {
        {&feasible, {0, 0}, {1, 1}, {1, 1}, 1.01, 60, true},
        {&feasible, {0, 0}, {1, 1}, {1, 1}, 1e300, 60, true},
        {&infeasible, {0}, {1, 1}, {1, 1}, 1.01, 60, true},
        {&infeasible, {0}, {1, 1}, {1, 1}, 1e300, 60, true},
        {&impossible, {}, {1}, {1}, 1.01, 60, true},
        {&impossible, {}, {1}, {1}, 1e300, 60, true},
        {&overflow, {}, {0.0025}, {1e304}, 1.01, 1, false},
        {&overflow, {}, {0.0025}, {1e304}, 1e300, 1, false},
    };
    for (const Case &c : cases) {
        CallResult r = run(*c.prob, c.x, c.s, c.z, c.tol, c.nit);
        ASSERT_TRUE(succeeded(r));
        bool finite = true;
        for (int k = 0; k < 3; ++k)
            for (double v : r.out[k].doubles()) finite = finite && std::isfinite(v);
        EXPECT_EQ(flag(r), c.ok) << c.prob->n << "x" << c.prob->ni << " TOL " << c.tol;
        if (flag(r)) EXPECT_TRUE(finite) << c.prob->n << "x" << c.prob->ni << " TOL " << c.tol;
    }
    // The overflow case's test was met: only the infinity makes it a failure.
    CallResult r = run(overflow, {}, {0.0025}, {1e304}, 0.5, 1);
    EXPECT_LT(std::fabs(r.out[1].doubles()[0] - 0.5), 0.5);
    EXPECT_TRUE(std::isinf(r.out[2].doubles()[0]));
}

}  // namespace

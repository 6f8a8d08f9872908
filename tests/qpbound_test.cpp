/*
 * Tests the qpbound module through the mex host by comparing its outputs with qpref reference
 * computations and with other calls of the module itself. Each call passes a packed H, c, an
 * orthant scalar A, starts x and z, TOL and NIT, and reads back x, z and a logical flag. The tests
 * cover argument checks in their order, one iteration against the reference step, sign mirroring,
 * chaining of single iterations, starts returned unchanged, convergence and a problem with no
 * variables.
 */
#include <cmath>
#include <limits>

#include "qp_reference.h"
#include "support.h"

using namespace testing_support;
using namespace mexhost;
using qpref::Vec;
using qpref::near;

namespace qpbound_test {  // named for its file: test files are compiled together

const Module &qpbound() { return module("qpbound"); }

class Qpbound : public NoLeaks {};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// An n-by-1 double array; an empty Vec gives a 0-by-1 array, which EmptyProblem passes for every
// vector.
Array column(const Vec &v) { return doubles(v.size(), 1, v); }

// A call from a start (x, z) with the orthant given by a; returns (x, z, flag).
CallResult run(const Vec &H, const Vec &c, const mxArray *a, const Vec &x, const Vec &z,
               double tol, double nit, int nlhs = 3) {
    // H goes in packed, with n*(n+1)/2 entries, while n follows c's length, as the overflow case
    // shows; A is passed as given so that callers can choose its class.
    Array h = column(H), cc = column(c), x0 = column(x), z0 = column(z), t = scalar(tol),
          k = scalar(nit);
    return qpbound().call(nlhs, {h, cc, a, x0, z0, t, k});
}
CallResult run(const Vec &H, const Vec &c, double a, const Vec &x, const Vec &z, double tol,
               double nit) {
    return run(H, c, scalar(a), x, z, tol, nit);
}

// True only when the third output is a logical scalar holding true; any other class or value reads
// as false.
bool flag(const CallResult &r) { return mxIsLogicalScalarTrue(r[2]); }

Vec negated(Vec v) {
    for (double &x : v) x = -x;
    return v;
}

TEST_F(Qpbound, MessagesInCheckOrder) {
    Array H = doubles(3, 1, {2, 0, 2}), c = doubles(2, 1), a = scalar(1);
    Array x0 = doubles(2, 1, {1, 1}), z0 = doubles(2, 1, {1, 1}), t = scalar(0), k = scalar(1);
    Args good = {H, c, a, x0, z0, t, k};
    // Each entry holds the arguments, the output count, the identifier and the message;
    // good.with(i, v) differs from the valid call only in argument i, and the entries follow the
    // module's check order.
    const ErrorCase cases[] = {
        {good.with(0, singles(3, 1)), 3, "qpbound:inputType", "qpbound expects H to be a double array but got single instead"},
        {good.with(0, doubles(2, 1)), 3, "qpbound:inputSize", "qpbound expects H to be an array of size n*(n+1)/2(3) but got 2 instead"},
        {good.with(1, cell(2, 1)), 3, "qpbound:inputType", "qpbound expects C to be a double array but got cell instead"},
        {good.with(2, logicals(1, 1, {1})), 3, "qpbound:inputType", "qpbound expects A to be a numeric array but got logical instead"},
        {good.with(2, doubles(2, 1)), 3, "qpbound:inputSize", "qpbound expects A to be a scalar array"},
        {good.with(3, singles(2, 1)), 3, "qpbound:inputType", "qpbound expects X0 to be a double array but got single instead"},
        {good.with(3, doubles(1, 3)), 3, "qpbound:inputSize", "qpbound expects X0 to be an array of size n(2) but got 3 instead"},
        {good.with(4, doubles(0, 1)), 3, "qpbound:inputSize", "qpbound expects Z0 to be an array of size n(2) but got 0 instead"},
        {good.with(5, chars("t")), 3, "qpbound:inputType", "qpbound expects TOL to be a numeric array but got char instead"},
        {good.with(5, doubles(0, 0)), 3, "qpbound:inputSize", "qpbound expects TOL to be a scalar array"},
        {good.with(6, logicals(1, 1, {1})), 3, "qpbound:inputType", "qpbound expects NIT to be a numeric array but got logical instead"},
        {good.with(6, doubles(2, 2)), 3, "qpbound:inputSize", "qpbound expects NIT to be a scalar array"},
        {good.in(), 4, "qpbound:nargout", "qpbound expects exactly 3 output arguments but got 4 instead"},
    };
    expect_errors(qpbound(), cases);
    EXPECT_TRUE(fails_with(qpbound().call(1, {H, c, a, x0, z0, t}), "qpbound:nargin",
                           "qpbound expects exactly 7 arguments but got 6 instead"));
    // The limit is checked before the tolerance.
    Array bad_tol = chars("t"), bad_nit = doubles(1, 2);
    // Both TOL and NIT are faulty here, and only the NIT message is expected.
    EXPECT_TRUE(fails_with(qpbound().call(1, {H, c, a, x0, z0, bad_tol, bad_nit}),
                           "qpbound:inputSize", "qpbound expects NIT to be a scalar array"));
    // n*(n+1)/2 beyond the 32-bit range matches no H, not even the wrapped value.
    Array big = doubles(65536, 1), hwrap = doubles(32768, 1);
    EXPECT_EQ(qpbound().call(1, {hwrap, big, a, x0, z0, t, k}).id, "qpbound:inputSize");
}

TEST_F(Qpbound, OneIterationIsOnePredictorCorrectorStep) {
    // Orthants of both signs and none, starts inside them; the last start
    // lies in the opposite orthant of its A. The step agrees with one derived
    // from the method's definition through the full Newton system; the flag
    // compares TOL with the largest component of the full direction.
    struct Case {
        int n, seed;
        double a, xlo, xhi, zsign;
    } cases[] = {{4, 1, 1, 0.2, 2, 1},    {6, 2, -2.5, -2, -0.2, -1}, {3, 3, 0, 0.2, 1, 1},
                 {5, 4, kNaN, 0.1, 1, 1}, {1, 5, 1, 0.5, 1, 1},     {7, 6, -1, 0.2, 2, 1}};
    for (const Case &cs : cases) {
        qpref::Rng rng(cs.seed);
        Vec H = qpref::random_hessian(rng, cs.n), c = rng.vec(cs.n, -3, 3);
        Vec x = rng.vec(cs.n, cs.xlo, cs.xhi), z = rng.vec(cs.n, 0.2, 2);
        if (cs.zsign < 0) z = negated(z);
        // TOL 0 is never met, because the flag is TOL > e with e >= 0, so exactly one step is
        // taken.
        CallResult r = run(H, c, cs.a, x, z, 0, 1);
        ASSERT_TRUE(succeeded(r));
        const Vec x1 = r.out[0].doubles(), z1 = r.out[1].doubles();
        double tau = 0;
        // bound_step returns the damped step for x followed by z, and writes its step length into
        // tau.
        const Vec d = qpref::bound_step(H, c, cs.a, x, z, &tau);
        Vec taken = qpref::joined(x1, z1), from = qpref::joined(x, z);
        for (size_t k = 0; k < taken.size(); ++k) taken[k] -= from[k];
        EXPECT_TRUE(near(taken, d, 1e-10)) << cs.seed;
        double e = 0;
        // Dividing the x part of d by tau undoes the damping; e is the largest magnitude in that
        // undamped x direction.
        for (int i = 0; i < cs.n; ++i) e = std::fmax(e, std::fabs(d[i]) / tau);
        // A TOL a relative 1e-8 above e must set the flag and one just below must not, while x
        // stays bit for bit the one taken with TOL 0, so the test only reports and never alters
        // the step.
        for (double tol : {e * (1 + 1e-8), e * (1 - 1e-8)}) {
            CallResult t = run(H, c, cs.a, x, z, tol, 1);
            EXPECT_TRUE(same_bits(t.out[0].doubles(), x1));
            EXPECT_EQ(flag(t), tol > e) << cs.seed;
            EXPECT_EQ(t.blocks_released, 0u);
        }
    }
}

TEST_F(Qpbound, NegativeOrthantMirrorsThePositiveOne) {
    // Every step is the exact negative of the mirrored problem's, whatever
    // numeric class carries A; the flag is the same.
    qpref::Rng rng(9);
    Vec H = qpref::random_hessian(rng, 6), c = rng.vec(6, -3, 3);
    Vec x = rng.vec(6, 0.2, 2), z = rng.vec(6, 0.2, 2);
    for (double nit : {1.0, 3.0, 40.0}) {
        CallResult pos = run(H, c, 2.0, x, z, 1e-9, nit);
        Array half = scalar(-0.5), minus8 = numeric<int8_t>(mxINT8_CLASS, 1, 1, {-3});
        // A = 2 on the positive side against -0.5 as a double and -3 as an int8 on the mirrored
        // side, so neither A's size nor its class changes these results, only its sign.
        for (const mxArray *a : {half.get(), minus8.get()}) {
            CallResult neg = run(H, negated(c), a, negated(x), negated(z), 1e-9, nit);
            ASSERT_TRUE(succeeded(neg));
            EXPECT_TRUE(same_bits(neg.out[0].doubles(), negated(pos.out[0].doubles())));
            EXPECT_TRUE(same_bits(neg.out[1].doubles(), negated(pos.out[1].doubles())));
            EXPECT_EQ(flag(neg), flag(pos));
        }
    }
}

TEST_F(Qpbound, IterationsChainWithoutHiddenState) {
    qpref::Rng rng(13);
    Vec H = qpref::random_hessian(rng, 5), c = rng.vec(5, -3, 3);
    Vec x = rng.vec(5, 0.2, 2), z = rng.vec(5, 0.2, 2);
    Vec xs = x, zs = z;
    for (int k = 0; k < 4; ++k) {
        CallResult r = run(H, c, 1, xs, zs, 0, 1);
        EXPECT_FALSE(flag(r));
        xs = r.out[0].doubles(), zs = r.out[1].doubles();
    }
    // One call with NIT 4 must reproduce the chain of single steps bit for bit under both TOL 0
    // and TOL NaN, so neither value stops the loop early.
    for (double tol : {0.0, kNaN}) {
        CallResult r = run(H, c, 1, x, z, tol, 4);
        ASSERT_TRUE(succeeded(r));
        EXPECT_TRUE(same_bits(r.out[0].doubles(), xs));
        EXPECT_TRUE(same_bits(r.out[1].doubles(), zs));
        EXPECT_FALSE(flag(r));
    }
}

TEST_F(Qpbound, StartsThatStopBeforeAnyStep) {
    // Returned untouched with the flag false: no iteration allowed, a zero x,
    // a matrix H + diag(z./x) that is not positive definite.
    const Vec H = {4, 1, 3, 0, 1, 5}, indefinite = {-9, 0, -9, 0, 0, -9}, c = {1, -1, 2};
    const Vec x = {1, 2, 0.5}, z = {0.5, 1, 2};
    struct Case {
        const Vec *h;
        Vec x;
        double nit;
    } cases[] = {{&H, x, 0}, {&H, x, -3}, {&H, x, -0.9}, {&H, {1, -0.0, 0.5}, 10},
                 {&indefinite, x, 10}};
    // NIT 0, -3 and -0.9 allow no iteration, and the x holding -0.0 counts as a zero. For the
    // indefinite case, z./x = {0.5, 0.5, 4} added to the diagonal of -9 gives -8.5, -8.5 and -5,
    // so the matrix cannot be positive definite.
    for (const Case &cs : cases) {
        // TOL 1e300 would be met by any finite step, so an unchanged start shows that no step was
        // taken.
        CallResult r = run(*cs.h, c, 1, cs.x, z, 1e300, cs.nit);
        ASSERT_TRUE(succeeded(r));
        EXPECT_TRUE(same_bits(r.out[0].doubles(), cs.x));
        EXPECT_TRUE(same_bits(r.out[1].doubles(), z));
        EXPECT_FALSE(flag(r)) << cs.nit;
    }
}

TEST_F(Qpbound, ConvergesToTheOptimumOfRandomProblems) {
    for (auto [n, seed] : {std::pair{2, 21}, {5, 22}, {12, 23}}) {
        qpref::Rng rng(seed);
        Vec H = qpref::random_hessian(rng, n), c = rng.vec(n, -3, 3);
        CallResult r = run(H, c, 1, Vec(n, 1.0), Vec(n, 1.0), 1e-12, 200);
        ASSERT_TRUE(succeeded(r));
        EXPECT_TRUE(flag(r)) << n;
        const Vec x = r.out[0].doubles(), z = r.out[1].doubles(), h = qpref::unpack(H, n);
        for (int i = 0; i < n; ++i) {
            // g is component i of H*x + c - z, with H unpacked column-major. At the optimum g
            // vanishes, while x and z stay positive and their products go to zero.
            double g = c[i] - z[i];
            for (int j = 0; j < n; ++j) g += h[i + n * j] * x[j];
            EXPECT_NEAR(g, 0, 1e-9);
            EXPECT_GT(x[i], 0);
            EXPECT_GT(z[i], 0);
            EXPECT_NEAR(x[i] * z[i], 0, 1e-9);
        }
    }
}

TEST_F(Qpbound, EmptyProblem) {
    // No variables: the empty step meets any positive TOL once an iteration
    // is allowed.
    for (auto [tol, nit, want] : {std::tuple{1e-10, 1.0, true}, {0.0, 5.0, false},
                                  {1e-10, 0.0, false}}) {
        // With e = 0 the flag is TOL > 0 after one iteration: 1e-10 > 0 gives true and 0 > 0 gives
        // false. NIT 0 runs no iteration, so its flag is false.
        CallResult r = run({}, {}, 1, {}, {}, tol, nit);
        ASSERT_TRUE(succeeded(r));
        EXPECT_EQ(r.out[0].m(), 0u);
        EXPECT_EQ(r.out[1].m(), 0u);
        EXPECT_EQ(flag(r), want);
    }
}

}  // namespace

// The equilibrium gateway in the substitute MATLAB host: its struct outputs
// stay whole after the call that made them (fields handed over to the
// struct, nothing left behind or freed twice), and a solve and a refusal
// come through with the core's identifiers.
#include <cmath>
#include <cstring>
#include <fstream>

#include "support.h"

using namespace testing_support;
using namespace mexhost;

namespace {

const Module &eqcore() { return module("eqcore"); }

// Built for the substitute hosts; the FindMatlab build against a MATLAB
// root (tests/check_matlab_build.sh) does not build the gateway.
class EqcoreGateway : public NoLeaks {
protected:
    void SetUp() override {
        if (!std::ifstream(module_path("eqcore")).good())
            GTEST_SKIP() << "no eqcore module in this build";
        NoLeaks::SetUp();
    }
};

const mxArray *field(const mxArray *s, const char *name) { return mxGetField(s, 0, name); }

// A machine of four coils around a square limiter, as eqmachine gives it.
Array machine() {
    Array m = structure(1, 1, {"coils", "limiter"});
    const char *names[] = {"name", "r", "z", "dr", "dz", "turns", "imin", "imax"};
    mxArray *coils = mxCreateStructMatrix(1, 4, 8, names);
    const double table[4][7] = {{1.1, 1.4, 0.15, 0.15, 50, -2e4, 2e4},
                                {1.1, -1.4, 0.15, 0.15, 50, -2e4, 2e4},
                                {2.0, 0, 0.15, 0.2, 50, -2e4, 2e4},
                                {0.18, 0, 0.08, 1.6, 100, -2e4, 2e4}};
    const char *coil_names[] = {"PFU", "PFL", "PFO", "CS"};
    for (size_t k = 0; k < 4; ++k) {
        mxSetField(coils, k, "name", mxCreateString(coil_names[k]));
        for (int j = 0; j < 7; ++j) mxSetField(coils, k, names[j + 1], mxCreateDoubleScalar(table[k][j]));
    }
    mxSetField(m.get(), 0, "coils", coils);
    mxSetField(m.get(), 0, "limiter",
               doubles(4, 2, {0.45, 1.6, 1.6, 0.45, -0.9, -0.9, 0.9, 0.9}).release());
    return m;
}

Array grid_of(const Array &cmd) {
    CallResult r = eqcore().call(1, {cmd, doubles(1, 2, {0.3, 1.8}), doubles(1, 2, {-1.2, 1.2}),
                                      scalar(33), scalar(33)});
    EXPECT_TRUE(succeeded(r));
    return r.ok ? std::move(r.out[0]) : Array();
}

TEST_F(EqcoreGateway, GridStructOutlivesItsCall) {
    Array g = grid_of(chars("grid"));
    ASSERT_TRUE(g);
    ASSERT_TRUE(mxIsStruct(g));
    const mxArray *given = field(g, "given");
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(std::vector<double>(mxGetPr(given), mxGetPr(given) + 6),
              (std::vector<double>{0.3, 1.8, -1.2, 1.2, 33, 33}));
    const mxArray *bindex = field(g, "bindex");
    ASSERT_NE(bindex, nullptr);
    EXPECT_EQ(mxGetNumberOfElements(bindex), 4u * 33 - 4);
    EXPECT_EQ(mxGetM(field(g, "Gbb")), 4u * 33 - 4);
}

TEST_F(EqcoreGateway, SolveAndRefusal) {
    Array g = grid_of(chars("grid"));
    Array m = machine();
    Array c = structure(1, 1, {"isoflux"});
    mxSetField(c.get(), 0, "isoflux",
               doubles(3, 4, {1.33, 1.33, 1.33, 0, 0, 0, 0.95, 0.95, 0.62, 0.45, -0.45, 0}).release());
    Array p = structure(1, 1, {"ip", "beta_p"});
    mxSetField(p.get(), 0, "ip", mxCreateDoubleScalar(2e5));
    mxSetField(p.get(), 0, "beta_p", mxCreateDoubleScalar(0.3));
    Array o = structure(1, 1, {"tol"});
    mxSetField(o.get(), 0, "tol", mxCreateDoubleScalar(1e-8));
    Array empty = doubles(0, 0);
    CallResult r = eqcore().call(2, {chars("freeboundary"), g, m, c, p, o, empty});
    ASSERT_TRUE(succeeded(r));
    ASSERT_TRUE(mxIsStruct(r[0]));
    EXPECT_TRUE(mxIsLogicalScalarTrue(field(r[0], "converged")));
    EXPECT_TRUE(mxIsEmpty(r[1]));
    const mxArray *history = field(r[0], "history");
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(static_cast<double>(mxGetNumberOfElements(history)),
              mxGetScalar(field(r[0], "iterations")));
    EXPECT_LT(mxGetScalar(mxGetField(history, mxGetNumberOfElements(history) - 1, "change")), 1e-8);

    mxSetField(o.get(), 0, "tol", mxCreateDoubleScalar(1e300));
    CallResult bad = eqcore().call(1, {chars("freeboundary"), g, m, c, p, o, empty});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.id, "eq:input");
    EXPECT_NE(bad.message.find("tol"), std::string::npos) << bad.message;
}

}  // namespace

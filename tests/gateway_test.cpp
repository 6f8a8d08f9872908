// The gateway framework through the test-only module gwprobe, and the
// substitute host's own contract (classes, hand-out, leak accounting).
#include <cmath>

#include "support.h"

using namespace testing_support;
using namespace mexhost;

namespace gateway_test {  // named for its file: test files are compiled together

// The fixture module is loaded once from the build tree into a function-local static, so every
// test in this file calls the same Module.
const Module &probe() {
    static Module m(std::string(BUILD_DIR) + "/tests/fixtures/gwprobe.mexa64");
    return m;
}

class Gateway : public NoLeaks {};

// The accepted count is 3 to 4 arguments. The junk cells would fail A's class test, so the nargin
// message shows that counts are checked before any argument is read, also when there are none.
TEST_F(Gateway, CountMessagesComeFirstWhateverTheArgumentsHold) {
    Array junk = cell(1, 1);
    EXPECT_TRUE(fails_with(probe().call(1, {junk, junk}), "gwprobe:nargin",
                           "gwprobe expects at least 3 arguments but got 2 instead"));
    EXPECT_TRUE(fails_with(probe().call(1, {junk, junk, junk, junk, junk}), "gwprobe:nargin",
                           "gwprobe expects at most 4 arguments but got 5 instead"));
    EXPECT_TRUE(fails_with(probe().call(1, {}), "gwprobe:nargin",
                           "gwprobe expects at least 3 arguments but got 0 instead"));
}

TEST_F(Gateway, ClassMessagesNameTheHostClass) {
    Array b = doubles(1, 1), c = doubles(1, 1);
    struct Case { Array a; const char *cls; };
    // Each case spoils only A, with B and C valid doubles. The message names the class as
    // mxGetClassName reports it, so numeric classes such as int8 and uint64 are refused by A's
    // double-only rule too.
    Case cases[] = {{logicals(1, 1, {1}), "logical"}, {cell(1, 1), "cell"},
                    {singles(1, 1), "single"},       {chars("x"), "char"},
                    {structure(1, 1, {"f"}), "struct"}, {numeric(mxINT8_CLASS, {1, 1}), "int8"},
                    {numeric(mxUINT64_CLASS, {1, 1}), "uint64"}, {function_handle(), "function_handle"}};
    for (auto &c0 : cases)
        EXPECT_TRUE(fails_with(probe().call(1, {c0.a, b, c}), "gwprobe:inputType",
                               std::string("gwprobe expects A to be a double array but got ") +
                                   c0.cls + " instead"));
    // The other three class rules: B takes any numeric class but not logical, and C takes only
    // double or single. The optional D must be logical, so a double D is refused by class before
    // its 1-by-2 shape is considered.
    Array a = scalar(1);
    EXPECT_TRUE(fails_with(probe().call(1, {a, logicals(1, 1, {0}), c}), "gwprobe:inputType",
                           "gwprobe expects B to be a numeric array but got logical instead"));
    EXPECT_TRUE(fails_with(probe().call(1, {a, b, numeric(mxINT32_CLASS, {1, 1})}),
                           "gwprobe:inputType",
                           "gwprobe expects C to be a double or single array but got int32 instead"));
    EXPECT_TRUE(fails_with(probe().call(1, {a, b, c, doubles(1, 2)}), "gwprobe:inputType",
                           "gwprobe expects D to be a logical array but got double instead"));
}

// A sparse array passes the class test by its class but keeps only its
// nonzeros behind the data pointer; read as full storage it would run past
// its block.
TEST_F(Gateway, SparseArraysFailTheClassTest) {
    Array b = doubles(1, 1), c = doubles(1, 1);
    EXPECT_TRUE(fails_with(probe().call(1, {sparse(1, 1, 1), b, c}), "gwprobe:inputType",
                           "gwprobe expects A to be a double array but got sparse double instead"));
    EXPECT_TRUE(fails_with(probe().call(1, {scalar(1), sparse(1, 1, 1), c}), "gwprobe:inputType",
                           "gwprobe expects B to be a numeric array but got sparse double instead"));
    EXPECT_TRUE(fails_with(probe().call(1, {scalar(1), b, sparse(1, 1, 1)}), "gwprobe:inputType",
                           "gwprobe expects C to be a double or single array but got sparse "
                           "double instead"));
}

// With C 3-by-1, nC is 3, so B needs 3*4/2 = 6 elements and D needs 3 rows and 2 columns. A 0-by-0
// A fails the scalar rule just as a 1-by-2 one does.
TEST_F(Gateway, SizeMessagesGiveRuleExpectedAndActualCounts) {
    Array a = scalar(1), c = doubles(3, 1);
    EXPECT_TRUE(fails_with(probe().call(1, {doubles(1, 2), doubles(6, 1), c}), "gwprobe:inputSize",
                           "gwprobe expects A to be a scalar array"));
    EXPECT_TRUE(fails_with(probe().call(1, {doubles(0, 0), doubles(6, 1), c}), "gwprobe:inputSize",
                           "gwprobe expects A to be a scalar array"));
    EXPECT_TRUE(fails_with(probe().call(1, {a, doubles(5, 1), c}), "gwprobe:inputSize",
                           "gwprobe expects B to be an array of size n*(n+1)/2(6) but got 5 instead"));
    // D is 2-by-2 and fails on rows, so its row count is tested before its columns.
    EXPECT_TRUE(fails_with(probe().call(1, {a, doubles(6, 1), c, logicals(2, 2)}),
                           "gwprobe:inputSize",
                           "gwprobe expects D to be an array with nC(3) lines but got 2 instead"));
    EXPECT_TRUE(fails_with(probe().call(1, {a, doubles(6, 1), c, logicals(3, 1)}),
                           "gwprobe:inputSize",
                           "gwprobe expects D to be an array with 2(2) columns but got 1 instead"));
    // An element count test accepts any shape with that many elements.
    EXPECT_TRUE(succeeded(probe().call(1, {a, doubles(2, 3), c})));
    // B as a 1-by-2-by-3 uint8 array has 6 elements, which satisfies both the count rule and the
    // numeric class rule.
    EXPECT_TRUE(succeeded(probe().call(1, {a, numeric(mxUINT8_CLASS, {1, 2, 3}), c})));
}

TEST_F(Gateway, SizesAreTakenBeforeTheDefiningArrayIsChecked) {
    // C is of the wrong class, but B's size error (which uses C's count) comes first.
    Array a = scalar(1);
    // C is int8 2-by-1, so nC = 2 and B must have 2*3/2 = 3 elements. B's size error is reported
    // even though C would fail its own class test.
    EXPECT_TRUE(fails_with(probe().call(1, {a, doubles(2, 1), numeric(mxINT8_CLASS, {2, 1})}),
                           "gwprobe:inputSize",
                           "gwprobe expects B to be an array of size n*(n+1)/2(3) but got 2 instead"));
    // With two faulty inputs only the first is reported.
    EXPECT_TRUE(fails_with(probe().call(1, {chars("a"), chars("b"), chars("c")}),
                           "gwprobe:inputType",
                           "gwprobe expects A to be a double array but got char instead"));
}

TEST_F(Gateway, OutputCountAndHandOut) {
    Array a = scalar(3.7), b = doubles(1, 1), c = doubles(1, 1);
    // The message says exactly 2 outputs, yet the loop below shows 0, 1 and 2 all succeed; only
    // more than 2 is refused.
    EXPECT_TRUE(fails_with(probe().call(3, {a, b, c}), "gwprobe:nargout",
                           "gwprobe expects exactly 2 output arguments but got 3 instead"));
    for (int nlhs : {0, 1, 2}) {
        CallResult r = probe().call(nlhs, {a, b, c});
        ASSERT_TRUE(succeeded(r));
        // Asking for 0 outputs still hands out one.
        ASSERT_EQ(r.out.size(), static_cast<size_t>(std::max(nlhs, 1)));
        EXPECT_EQ(mxGetPr(r.out[0].get())[0], 3.0);  // a count-like scalar is truncated
        // Outputs created but not handed out are the host's to destroy.
        EXPECT_EQ(r.arrays_released, static_cast<size_t>(2 - std::max(nlhs, 1)));
        EXPECT_EQ(r.blocks_released, 0u);
    }
}

TEST_F(Gateway, ScalarsAreReadFromTheFirstElementOfAnyNumericClass) {
    Array b = doubles(1, 1), c = doubles(1, 1);
    // A is read as a count truncated toward zero: -0.5 gives 0 and 7.9 gives 7. 1e300 is held at
    // 2147483647 and NaN reads as 0. B may be int8 here, because any numeric class passes its
    // rule.
    EXPECT_EQ(mxGetPr(probe().call(1, {scalar(-0.5), b, c})[0])[0], 0.0);
    EXPECT_EQ(mxGetPr(probe().call(1, {scalar(7.9), numeric<int8_t>(mxINT8_CLASS, 1, 1, {-7}), c})[0])[0], 7.0);
    EXPECT_EQ(mxGetPr(probe().call(1, {scalar(1e300), b, c})[0])[0], 2147483647.0);
    EXPECT_EQ(mxGetPr(probe().call(1, {scalar(std::nan("")), b, c})[0])[0], 0.0);
}

TEST_F(Gateway, HostReleasesScratchLeftBehind) {
    Array b = doubles(1, 1), c = doubles(1, 1);
    // Of the calls shown, only this one, with A = -1, leaves a scratch block behind. The host
    // frees it at the call's end and counts it in blocks_released, where the calls in
    // OutputCountAndHandOut count 0.
    CallResult r = probe().call(1, {scalar(-1), b, c});
    ASSERT_TRUE(succeeded(r));
    EXPECT_EQ(r.blocks_released, 1u);
}

TEST_F(Gateway, ExportsAndApiVersion) {
    uint32_t built = 0, target = 0;
    // The two version values the module exports are read and pinned exactly as built.
    probe().api_version(&built, &target);
    EXPECT_EQ(built, 131627u);
    EXPECT_EQ(target, 0x07300000u);
}

// This suite uses plain TEST rather than the NoLeaks fixture and checks the substitute host's
// array queries.
TEST(Host, ArraysReportMatlabClassesAndShapes) {
    struct Case { Array a; const char *name; size_t m, n, numel; bool numeric; };
    // mxGetN folds every trailing dimension into the column count: 2-by-3-by-4 gives n = 12 and
    // 3-by-0-by-2 gives n = 0. A 4-by-4 sparse array reports 16 elements by its full shape, and
    // complex data keep class double.
    Case cases[] = {
        {doubles({2, 3, 4}), "double", 2, 12, 24, true},
        {complex_doubles(2, 2, {1, 2, 3, 4}, {5, 6, 7, 8}), "double", 2, 2, 4, true},
        {singles(1, 3), "single", 1, 3, 3, true},
        {numeric(mxINT16_CLASS, {0, 5}), "int16", 0, 5, 0, true},
        {numeric(mxUINT32_CLASS, {2, 1}), "uint32", 2, 1, 2, true},
        {logicals(2, 2), "logical", 2, 2, 4, false},
        {chars("abc"), "char", 1, 3, 3, false},
        {cell(2, 3), "cell", 2, 3, 6, false},
        {structure(1, 1, {"a", "b"}), "struct", 1, 1, 1, false},
        {sparse(4, 4, 2), "double", 4, 4, 16, true},
        {function_handle(), "function_handle", 1, 1, 1, false},
        {doubles({3, 0, 2}), "double", 3, 0, 0, true},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(mxGetClassName(c.a), c.name);
        EXPECT_EQ(mxGetM(c.a), c.m) << c.name;
        EXPECT_EQ(mxGetN(c.a), c.n) << c.name;
        EXPECT_EQ(mxGetNumberOfElements(c.a), c.numel) << c.name;
        EXPECT_EQ(mxIsNumeric(c.a), c.numeric) << c.name;
    }
    // mxGetClassID gives double as 6 and single as 7. mxIsLogicalScalarTrue requires the logical
    // class, so a double 1 does not count.
    EXPECT_EQ(mxGetClassID(doubles(1, 1)), 6);
    EXPECT_EQ(mxGetClassID(singles(1, 1)), 7);
    EXPECT_TRUE(mxIsLogicalScalarTrue(logicals(1, 1, {1})));
    EXPECT_FALSE(mxIsLogicalScalarTrue(doubles(1, 1, {1})));
}

// A call begun while another runs on the same thread (a module calling back
// into its caller) has its own record; at its end the outer call's record is
// in force again and takes what the inner one handed out, so that the outer
// call's end releases that and what it made after the inner call.
TEST(Host, ANestedCallHandsItsOutputsToTheOuterCall) {
    // Live arrays are counted first, so the final check shows that every array made in either call
    // was released.
    const size_t before = live_arrays();
    fkruntime::Outcome outer_end, inner_end;
    fkruntime::detail::CallRecord *outer = fkruntime::detail::begin_call();
    mxCreateDoubleScalar(1);
    fkruntime::detail::CallRecord *inner = fkruntime::detail::begin_call();
    mxArray *handed_out = mxCreateDoubleScalar(2);
    mxCreateDoubleScalar(3);
    fkruntime::detail::end_call(inner, &handed_out, 1, &inner_end);
    mxCreateDoubleScalar(4);
    fkruntime::detail::end_call(outer, nullptr, 0, &outer_end);
    // Traced: the inner call sees 2 and 3, hands out 2 and releases 3. The outer call then holds
    // 1, the taken 2 and the later 4, hands out none and releases all three.
    EXPECT_EQ(inner_end.arrays_released, 1u);
    EXPECT_EQ(outer_end.arrays_released, 3u);
    EXPECT_EQ(live_arrays(), before);
}

}  // namespace

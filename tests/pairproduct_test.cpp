/*
 * Checks the pairproduct module, which takes A (m-by-nA), B (nA-by-nB), C (m-by-nC) and D
 * (nC-by-nD) of one floating type and returns the m-by-(nB+nD) matrix [A*B, C*D]. Each test builds
 * its inputs with the support helpers and calls the module with an output count. It then either
 * matches the error identifier and message or compares the result's size and elements. The error
 * table depends on the module's check order: argument count first, then each argument's type
 * before its size from A to D, and the output count last.
 */
#include "support.h"

using namespace testing_support;
using namespace mexhost;

namespace pairproduct_test {  // named for its file: test files are compiled together

const Module &pairproduct() { return module("pairproduct"); }

class Pairproduct : public NoLeaks {};

// A 3-by-2, B 2-by-4, C 3-by-1, D 1-by-2, and [A*B, C*D] worked by hand.
const std::vector<double> kA = {1, 2, 3, 4, 5, 6};
const std::vector<double> kB = {1, 0, 0, 1, 1, 1, 2, -1};
const std::vector<double> kC = {7, 8, 9};
const std::vector<double> kD = {1, -2};
// Column-major, six columns of three: the columns of A*B are A's first column, its second, their
// sum [5 7 9] and their difference [-2 -1 0]; the columns of C*D are C and -2C.
const std::vector<double> kP = {1, 2, 3,  4, 5, 6,  5, 7, 9,  -2, -1, 0,
                                7, 8, 9,  -14, -16, -18};

// Every value fed through here is a small integer, so the float copies are exact and
// single-precision results can be compared with ==.
std::vector<float> to_float(const std::vector<double> &v) { return {v.begin(), v.end()}; }

TEST_F(Pairproduct, MessagesInCheckOrder) {
    Array A = doubles(3, 2, kA), B = doubles(2, 4, kB), C = doubles(3, 1, kC), D = doubles(1, 2, kD);
    Array As = singles(3, 2), Bs = singles(2, 4), Cs = singles(3, 1), Ds = singles(1, 2);
    Array Ai = numeric<int32_t>(mxINT32_CLASS, 3, 2, {1, 2, 3, 4, 5, 6}), Bl = logicals(2, 4);
    Array B3 = doubles(3, 4), C2 = doubles(2, 1), D2 = doubles(2, 2), Cs2 = singles(2, 1);
    // Later inputs may also be wrong without changing the outcome: {A, B3, Cs, D} reports B's size
    // rather than C's type, so B is fully checked before C is looked at; {A, B, C, D2} asks for 2
    // outputs yet gets D's size error.
    const ErrorCase cases[] = {
        {{A, B, C}, 1, "pairproduct:nargin", "pairproduct expects exactly 4 arguments but got 3 instead"},
        {{Ai, B, C, D}, 1, "pairproduct:inputType",
         "pairproduct expects A to be a double or single array but got int32 instead"},
        {{As, B, C, D}, 1, "pairproduct:inputType",
         "pairproduct expects B to be of the same type as A (single) but got double instead"},
        {{A, Bl, C, D}, 1, "pairproduct:inputType",
         "pairproduct expects B to be of the same type as A (double) but got logical instead"},
        {{A, B3, Cs, D}, 1, "pairproduct:inputSize",
         "pairproduct expects B to be an array with nA(2) lines but got 3 instead"},
        {{A, B, Cs2, D}, 1, "pairproduct:inputType",
         "pairproduct expects C to be of the same type as A (double) but got single instead"},
        {{A, B, C2, Ds}, 1, "pairproduct:inputSize",
         "pairproduct expects C to be an array with m(3) lines but got 2 instead"},
        {{As, Bs, Cs, D}, 1, "pairproduct:inputType",
         "pairproduct expects D to be of the same type as A (single) but got double instead"},
        {{A, B, C, D2}, 2, "pairproduct:inputSize",
         "pairproduct expects D to be an array with nC(1) lines but got 2 instead"},
        {{A, B, C, D}, 2, "pairproduct:nargout",
         "pairproduct expects exactly 1 output arguments but got 2 instead"},
    };
    expect_errors(pairproduct(), cases);
}

// A sparse factor keeps only its nonzeros behind the data pointer; read as
// full storage it would run past its block.
TEST_F(Pairproduct, SparseFactorsAreRefused) {
    Array A = doubles(3, 2, kA), B = doubles(2, 4, kB), C = doubles(3, 1, kC), D = doubles(1, 2, kD);
    // Same shapes as the full factors, so storage is the only thing that differs.
    Array As = sparse(3, 2, 1), Bs = sparse(2, 4, 1), Ds = sparse(1, 2, 1);
    EXPECT_TRUE(fails_with(pairproduct().call(1, {As, B, C, D}), "pairproduct:inputType",
                           "pairproduct expects A to be a double or single array but got sparse "
                           "double instead"));
    EXPECT_TRUE(fails_with(pairproduct().call(1, {A, Bs, C, D}), "pairproduct:inputType",
                           "pairproduct expects B to be of the same type as A (double) but got "
                           "sparse double instead"));
    EXPECT_TRUE(fails_with(pairproduct().call(1, {A, B, C, Ds}), "pairproduct:inputType",
                           "pairproduct expects D to be of the same type as A (double) but got "
                           "sparse double instead"));
}

TEST_F(Pairproduct, ProductsSideBySideInBothPrecisions) {
    // An output count of 0 is accepted alongside 1.
    CallResult r = pairproduct().call(0, {doubles(3, 2, kA), doubles(2, 4, kB), doubles(3, 1, kC),
                                          doubles(1, 2, kD)});
    ASSERT_TRUE(succeeded(r));
    EXPECT_EQ(r.out[0].m(), 3u);
    EXPECT_EQ(r.out[0].n(), 6u);
    EXPECT_EQ(r.out[0].doubles(), kP);

    CallResult s = pairproduct().call(1, {singles(3, 2, to_float(kA)), singles(2, 4, to_float(kB)),
                                          singles(3, 1, to_float(kC)), singles(1, 2, to_float(kD))});
    ASSERT_TRUE(succeeded(s));
    // Single inputs give a single result, not one promoted to double.
    ASSERT_EQ(mxGetClassID(s[0]), mxSINGLE_CLASS);
    ASSERT_EQ(s.out[0].m(), 3u);
    ASSERT_EQ(s.out[0].n(), 6u);
    const float *p = s.out[0].data<float>();
    EXPECT_EQ(std::vector<float>(p, p + 18), to_float(kP));
}

TEST_F(Pairproduct, EmptyFactors) {
    struct Case {
        size_t m, nA, nB, nC, nD;
    };
    // No first product; inner dimensions 0 (products of zeros); no rows.
    for (Case c : {Case{3, 2, 0, 1, 2}, Case{3, 0, 2, 0, 1}, Case{0, 2, 3, 1, 2}, Case{2, 0, 0, 0, 0}}) {
        // Constant factors make every entry predictable: an A*B entry sums nA terms of 1.5*2, and
        // a C*D entry sums nC terms of -1*3.
        std::vector<double> a(c.m * c.nA, 1.5), b(c.nA * c.nB, 2), cc(c.m * c.nC, -1), d(c.nC * c.nD, 3);
        CallResult r = pairproduct().call(1, {doubles(c.m, c.nA, a), doubles(c.nA, c.nB, b),
                                              doubles(c.m, c.nC, cc), doubles(c.nC, c.nD, d)});
        ASSERT_TRUE(succeeded(r));
        ASSERT_EQ(r.out[0].m(), c.m);
        ASSERT_EQ(r.out[0].n(), c.nB + c.nD);
        std::vector<double> p = r.out[0].doubles();
        for (size_t k = 0; k < p.size(); ++k) {
            // Column-major, so the first m*nB elements are A*B's; in case {3,2,0,1,2} there are
            // none and all six entries are -3.
            const bool first = k < c.m * c.nB;
            EXPECT_EQ(p[k], first ? 3.0 * c.nA : -3.0 * c.nC) << k;
        }
    }
}

}  // namespace

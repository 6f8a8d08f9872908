/*
 * Tests the twosweep module through the mex host. Malformed calls must fail with a set identifier
 * and message, in a fixed check order. Valid calls are checked against results worked by hand or
 * by a direct solve. The module takes a1, b1, a start b0, the coupling blocks A (na*nb elements)
 * and B (nb*na elements), and a sweep count ni, and it returns xa and xb. The cases below show how
 * a sweep works: it sets xa = a1 - A*xb, starting from xb = b0, then sets xb = b1 - B*xa using the
 * new xa. Zero sweeps give zeros for xa and b0 for xb.
 */
#include <cmath>

#include "support.h"

using namespace testing_support;
using namespace mexhost;

namespace twosweep_test {  // named for its file: test files are compiled together

// Every test reaches the module through this one accessor, by its name.
const Module &twosweep() { return module("twosweep"); }

// The fixture adds nothing of its own; all its behaviour comes from NoLeaks.
class Twosweep : public NoLeaks {};

// na = 2, nb = 3; small couplings so that the sweeps contract.
const std::vector<double> kA1 = {1, -2}, kB1 = {0.5, 3, -1}, kB0 = {1, 2, 3};
// Stored column-major, so kA[i + 2*j] is A(i,j); the hand-worked loops below index it that way.
const std::vector<double> kA = {0.25, -0.5, 0.125, 0.25, -0.25, 0.375};        // 2-by-3
// Also column-major with three rows, so kB[i + 3*j] is B(i,j).
const std::vector<double> kB = {0.5, 0.125, -0.25, -0.375, 0.25, 0.125};       // 3-by-2

TEST_F(Twosweep, MessagesInCheckOrder) {
    Array a1 = doubles(2, 1, kA1), b1 = doubles(3, 1, kB1), b0 = doubles(3, 1, kB0);
    Array A = doubles(2, 3, kA), B = doubles(3, 2, kB), ni = scalar(2);
    // d6 has the six elements of A but as a row. It gets past A's size check because only element
    // counts are tested, and it stops at B's class check instead.
    Array s = singles(2, 1), d5 = doubles(5, 1), d6 = doubles(1, 6), nlog = logicals(1, 1, {1});
    Array nrow = doubles(1, 2), neg = scalar(-1), nan = scalar(std::nan(""));
    Array big = doubles(65536, 1);  // 65536*65536 does not count in 32 bits
    // Each row gives the arguments, the outputs asked for, the identifier and the message. Each
    // row passes every check before the one it targets, so the list also fixes the order of the
    // checks. In the last row, b0 matches nb = 65536 and A has 2 elements. The message must then
    // show 4294967296, which a 32-bit product would wrap to 0.
    const ErrorCase cases[] = {
        {{a1, b1, b0, A, B}, 1, "twosweep:nargin", "twosweep expects exactly 6 arguments but got 5 instead"},
        {{s, b1, b0, A, B, ni}, 1, "twosweep:inputType",
         "twosweep expects a1 to be a double array but got single instead"},
        {{a1, s, b0, A, B, ni}, 1, "twosweep:inputType",
         "twosweep expects b1 to be a double array but got single instead"},
        {{a1, b1, s, A, B, ni}, 1, "twosweep:inputType",
         "twosweep expects b0 to be a double array but got single instead"},
        {{a1, b1, a1, A, B, ni}, 1, "twosweep:inputSize",
         "twosweep expects b0 to be an array of size nb(3) but got 2 instead"},
        // Sizes come from a1 and b1 before their own class tests.
        {{a1, s, a1, A, B, ni}, 1, "twosweep:inputType",
         "twosweep expects b1 to be a double array but got single instead"},
        {{a1, b1, b0, s, B, ni}, 1, "twosweep:inputType",
         "twosweep expects A to be a double array but got single instead"},
        {{a1, b1, b0, d5, s, nlog}, 1, "twosweep:inputSize",
         "twosweep expects A to be an array of size na*nb(6) but got 5 instead"},
        {{a1, b1, b0, d6, s, ni}, 1, "twosweep:inputType",
         "twosweep expects B to be a double array but got single instead"},
        {{a1, b1, b0, A, d5, ni}, 1, "twosweep:inputSize",
         "twosweep expects B to be an array of size nb*na(6) but got 5 instead"},
        {{a1, b1, b0, A, B, nlog}, 1, "twosweep:inputType",
         "twosweep expects ni to be a numeric array but got logical instead"},
        {{a1, b1, b0, A, B, nrow}, 1, "twosweep:inputSize", "twosweep expects ni to be a scalar array"},
        {{a1, b1, b0, A, B, neg}, 1, "twosweep:inputSize",
         "twosweep expects ni to be a sweep count from 0 to 2147483647 but got -1 instead"},
        {{a1, b1, b0, A, B, nan}, 1, "twosweep:inputSize",
         "twosweep expects ni to be a sweep count from 0 to 2147483647 but got nan instead"},
        {{a1, b1, b0, A, B, ni}, 3, "twosweep:nargout",
         "twosweep expects exactly 2 output arguments but got 3 instead"},
        {{big, big, big, a1, a1, ni}, 1, "twosweep:inputSize",
         "twosweep expects A to be an array of size na*nb(4294967296) but got 2 instead"},
    };
    // Each row is called with its own output count and compared on both identifier and message.
    expect_errors(twosweep(), cases);
}

TEST_F(Twosweep, ZeroAndOneSweep) {
    Array a1 = doubles(2, 1, kA1), b1 = doubles(3, 1, kB1), b0 = doubles(3, 1, kB0);
    Array A = doubles(2, 3, kA), B = doubles(3, 2, kB);
    // A count of 0.9 gives the zero-sweep state, so a fractional count is cut down, not rounded up
    // to 1.
    CallResult r0 = twosweep().call(2, {a1, b1, b0, A, B, scalar(0.9)});
    ASSERT_TRUE(succeeded(r0));
    EXPECT_EQ(r0.out[0].doubles(), std::vector<double>(2, 0.0));
    EXPECT_EQ(r0.out[1].doubles(), kB0);

    // One sweep, by hand: every value is a short dyadic, so the sums are exact.
    std::vector<double> xa(2), xb(3);
    // xa = a1 - A*b0. For example, xa[0] = 1 - (0.25*1 + 0.125*2 - 0.25*3) = 1.25 and xa[1] =
    // -3.125.
    for (int i = 0; i < 2; ++i) {
        xa[i] = kA1[i];
        for (int j = 0; j < 3; ++j) xa[i] -= kA[i + 2 * j] * kB0[j];
    }
    // The second half uses the xa just computed, not a1 or zeros: xb[0] = 0.5 - (0.5*1.25 +
    // (-0.375)*(-3.125)) = -1.296875.
    for (int i = 0; i < 3; ++i) {
        xb[i] = kB1[i];
        for (int j = 0; j < 2; ++j) xb[i] -= kB[i + 3 * j] * xa[j];
    }
    CallResult r1 = twosweep().call(2, {a1, b1, b0, A, B, scalar(1)});
    ASSERT_TRUE(succeeded(r1));
    EXPECT_EQ(r1.out[0].doubles(), xa);
    EXPECT_EQ(r1.out[1].doubles(), xb);
    EXPECT_EQ(b0.doubles(), kB0);  // the start is not written
}

TEST_F(Twosweep, ConvergesToTheDirectSolution) {
    // The coupled system as one 5-by-5 matrix [I A; B I], solved by elimination.
    double M[5][6] = {};
    // Rows 0-1 hold [I A | a1] and rows 2-4 hold [B I | b1]; column 5 is the right-hand side.
    for (int i = 0; i < 5; ++i) M[i][i] = 1;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) M[i][2 + j] = kA[i + 2 * j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) M[2 + i][j] = kB[i + 3 * j];
    for (int i = 0; i < 2; ++i) M[i][5] = kA1[i];
    for (int i = 0; i < 3; ++i) M[2 + i][5] = kB1[i];
    // Gauss-Jordan without pivoting. Step p clears column p from every other row, so it needs each
    // M[p][p] to stay nonzero. Columns left of p are already zero in row p, hence j starts at p.
    for (int p = 0; p < 5; ++p)
        for (int i = 0; i < 5; ++i)
            if (i != p) {
                double f = M[i][p] / M[p][p];
                for (int j = p; j < 6; ++j) M[i][j] -= f * M[p][j];
            }
    // The same elements as rows: only the counts of A and B matter.
    CallResult r = twosweep().call(2, {doubles(1, 2, kA1), doubles(3, 1, kB1), doubles(1, 3, kB0),
                                        doubles(1, 6, kA), doubles(6, 1, kB), scalar(80)});
    ASSERT_TRUE(succeeded(r));
    std::vector<double> x = r.out[0].doubles(), y = r.out[1].doubles();
    // After elimination each row keeps only its diagonal and right-hand side, so the solution is
    // M[i][5] / M[i][i]. Eighty sweeps must reach it within 1e-14.
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(x[i], M[i][5] / M[i][i], 1e-14);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(y[i], M[2 + i][5] / M[2 + i][2 + i], 1e-14);
}

TEST_F(Twosweep, EmptyBlocksCoupleNothing) {
    // na = 0: xb is b1 after any sweep; nb = 0: xa is a1.
    Array empty = doubles(0, 0), a1 = doubles(2, 1, kA1), b1 = doubles(3, 1, kB1);
    // Here na = 0: a1, A and B are all empty, so the counts na*nb and nb*na are both 0.
    CallResult r = twosweep().call(2, {empty, b1, doubles(3, 1, kB0), empty, empty, scalar(3)});
    ASSERT_TRUE(succeeded(r));
    // xa comes back as an na-by-1 column, here 0-by-1, even though a1 was 0-by-0.
    EXPECT_EQ(r.out[0].m(), 0u);
    EXPECT_EQ(r.out[0].n(), 1u);
    EXPECT_EQ(r.out[1].doubles(), kB1);
    // Here nb = 0: A as 2-by-0 and B as 0-by-2 both have the required count of 0.
    r = twosweep().call(2, {a1, empty, empty, doubles(2, 0), doubles(0, 2), scalar(3)});
    ASSERT_TRUE(succeeded(r));
    EXPECT_EQ(r.out[0].doubles(), kA1);
    EXPECT_EQ(r.out[1].m(), 0u);
}

}  // namespace

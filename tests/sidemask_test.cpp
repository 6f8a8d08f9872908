#include <cmath>

#include "support.h"

using namespace testing_support;
using namespace mexhost;

namespace sidemask_test {  // named for its file: test files are compiled together

const Module &sidemask() { return module("sidemask"); }

class Sidemask : public NoLeaks {};

std::vector<int> bytes(const CallResult &r) {
    EXPECT_TRUE(succeeded(r));
    if (!r.ok) return {};
    EXPECT_TRUE(mxIsLogical(r[0]));
    const unsigned char *p = r.out[0].data<unsigned char>();
    return std::vector<int>(p, p + r.out[0].numel());
}

TEST_F(Sidemask, MessagesInCheckOrder) {
    Array x2 = doubles(2, 1), x3 = doubles(3, 1), a = scalar(0), r = doubles(2, 3);
    Array z = doubles(3, 2), z5 = doubles(5, 1), pair = doubles(1, 2), lg = logicals(1, 1, {1});
    Array i8 = numeric(mxINT8_CLASS, {2, 1}), sg = singles(2, 3), chr = chars("ab"), cl = cell(1, 1);
    const std::string s = "sidemask expects ";
    const ErrorCase cases[] = {
        {{x2, x2, x2, x2, a, r}, 1, "sidemask:nargin", s + "at least 7 arguments but got 6 instead"},
        {{x2, x2, x2, x2, a, r, z, z, z}, 1, "sidemask:nargin", s + "at most 8 arguments but got 9 instead"},
        {{i8, x2, x2, x2, a, r, z}, 1, "sidemask:inputType", s + "RX to be a double array but got int8 instead"},
        {{x2, chr, x2, x2, a, r, z}, 1, "sidemask:inputType", s + "ZX to be a double array but got char instead"},
        {{x2, x3, x2, x2, a, r, z}, 1, "sidemask:inputSize", s + "ZX to be an array of size nX(2) but got 3 instead"},
        {{x2, x2, cl, x2, a, r, z}, 1, "sidemask:inputType", s + "VRX to be a double array but got cell instead"},
        {{x2, x2, x3, x2, a, r, z}, 1, "sidemask:inputSize", s + "VRX to be an array of size nX(2) but got 3 instead"},
        {{x2, x2, x2, i8, a, r, z}, 1, "sidemask:inputType", s + "VZX to be a double array but got int8 instead"},
        {{x2, x2, x2, x3, a, r, z}, 1, "sidemask:inputSize", s + "VZX to be an array of size nX(2) but got 3 instead"},
        {{x2, x2, x2, x2, lg, r, z}, 1, "sidemask:inputType", s + "A to be a numeric array but got logical instead"},
        {{x2, x2, x2, x2, pair, r, z}, 1, "sidemask:inputSize", s + "A to be a scalar or empty array"},
        {{x2, x2, x2, x2, a, sg, z}, 1, "sidemask:inputType", s + "R to be a double array but got single instead"},
        {{x2, x2, x2, x2, a, r, lg}, 1, "sidemask:inputType", s + "Z to be a double array but got logical instead"},
        // The output count is tested before the size of Z.
        {{x2, x2, x2, x2, a, r, z5}, 2, "sidemask:nargout", s + "exactly 1 output arguments but got 2 instead"},
        {{x2, x2, x2, x2, a, r, z5}, 1, "sidemask:inputSize",
         s + "Z to be an array of size nr*nz(6) but got 5 instead when called with 7 arguments"},
    };
    expect_errors(sidemask(), cases);
    // The grid form has no size rule for Z, and its eighth argument is never
    // looked at, whatever its class.
    for (const Array *g : {&cl, &chr, &lg})
        EXPECT_TRUE(succeeded(sidemask().call(1, {x2, x2, x2, x2, a, r, z5, *g})));
}

TEST_F(Sidemask, HalfPlaneAndCones) {
    // One reference at the origin pointing along +r.
    Array o = scalar(0), e = scalar(1);
    Array r = doubles(1, 7, {0, 1, 1, 1, 2, -1, 0.5});
    Array z = doubles(1, 7, {0, 0, 1, 1.5, -2, 0, -3});
    struct Case { Array a; std::vector<int> want; };
    Case cases[] = {
        {scalar(0), {1, 1, 1, 1, 1, 0, 1}},      // r >= 0, the line itself included
        {doubles(0, 0), {1, 1, 1, 1, 1, 0, 1}},  // empty A is A = 0
        {scalar(1), {1, 1, 1, 0, 1, 0, 0}},      // |z| <= r: 45 degrees about +r
        {scalar(2), {1, 1, 0, 0, 0, 0, 0}},      // 2|z| <= r
        {scalar(std::nan("")), {1, 1, 1, 1, 1, 1, 1}},  // a NaN never rejects
        {numeric<int8_t>(mxINT8_CLASS, 1, 1, {1}), {1, 1, 1, 0, 1, 0, 0}},
        // A negative A widens the half-plane by a wedge on either side.
        {scalar(-1), {1, 1, 1, 1, 1, 0, 1}},
    };
    for (const Case &k : cases)
        EXPECT_EQ(bytes(sidemask().call(1, {o, o, e, o, k.a, r, z})), k.want);
    Array z1 = doubles(1, 3, {0.5, 2, -1}), r1 = doubles(1, 3, {-0.5, -2, -2});
    EXPECT_EQ(bytes(sidemask().call(1, {o, o, e, o, scalar(-1), r1, z1})),
              (std::vector<int>{1, 1, 0}));
}

TEST_F(Sidemask, EveryReferenceMustAdmit) {
    // A strip between z = 0 (pointing up) and z = 1 (pointing down), cut by
    // r <= 3 (a reference at r = 3 pointing back).
    Array rx = doubles(3, 1, {0, 0, 3}), zx = doubles(3, 1, {0, 1, 0});
    Array vrx = doubles(3, 1, {0, 0, -2}), vzx = doubles(3, 1, {1, -1, 0}), a = scalar(0);
    Array r = doubles(1, 5, {1, 1, 1, 3, 3.5}), z = doubles(1, 5, {0.5, -0.1, 1.1, 1, 0.5});
    EXPECT_EQ(bytes(sidemask().call(1, {rx, zx, vrx, vzx, a, r, z})),
              (std::vector<int>{1, 0, 0, 1, 0}));
    // No reference at all admits everything.
    Array none = doubles(0, 0);
    EXPECT_EQ(bytes(sidemask().call(1, {none, none, none, none, a, r, z})),
              (std::vector<int>{1, 1, 1, 1, 1}));
}

TEST_F(Sidemask, ShapesOfTheTwoForms) {
    Array o = scalar(0), e = scalar(1), a = scalar(0);
    // Points: R's shape, whatever Z's shape with the same count.
    Array r = doubles(2, 3, {1, -1, 2, -2, 3, -3}), z = doubles(3, 2);
    CallResult p = sidemask().call(0, {o, o, e, o, a, r, z});
    EXPECT_EQ(bytes(p), (std::vector<int>{1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(p.out[0].m(), 2u);
    EXPECT_EQ(p.out[0].n(), 3u);
    // Grid: nZ rows by nR columns, element (iz, ir) for (R(ir), Z(iz)); the
    // reference admits z >= r.
    Array rg = doubles(1, 3, {0, 1, 2}), zg = doubles(4, 1, {-1, 0, 1, 2}), eighth = cell(0, 0);
    CallResult q = sidemask().call(1, {o, o, scalar(-1), e, a, rg, zg, eighth});
    EXPECT_EQ(bytes(q), (std::vector<int>{0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 1}));
    EXPECT_EQ(q.out[0].m(), 4u);
    EXPECT_EQ(q.out[0].n(), 3u);
}

}  // namespace

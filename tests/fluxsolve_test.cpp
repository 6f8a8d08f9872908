#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "support.h"
#include "mapgeom/grid.h"

using namespace testing_support;
using namespace mexhost;

namespace fluxsolve_test {  // named for its file: test files are compiled together

const Module &fluxsolve() { return module("fluxsolve"); }

class Fluxsolve : public NoLeaks {};

enum { FB, JY, CX, CQ, CR, CS, CI, CO, DZ };

// A grid problem: one tridiagonal M (sub-diagonal a, diagonal d,
// super-diagonal c over the n = nr-2 interior columns), its factor sets for
// M - 2*cos(l*pi/N)*I, l = 1..N-1, and random boundary, source and couplings.
struct Problem {
    int nz, nr;
    std::vector<double> a, d, c;
    std::vector<double> fb, jy, cx, cq, cr, cs;
    double ci, co;
};

// The caller's elimination from the last row upward, one set per l.
void factor_sets(Problem &p) {
    const int n = p.nr - 2, big_n = p.nz - 1;
    p.cq.assign(n * (p.nz - 2), 0.0);
    p.cr = p.cq;
    p.cs = p.cq;
    for (int l = 1; l <= big_n - 1; ++l) {
        const double shift = 2.0 * std::cos(l * M_PI / big_n);
        double *q = &p.cq[n * (l - 1)], *r = &p.cr[n * (l - 1)], *s = &p.cs[n * (l - 1)];
        double e = p.d[n - 1] - shift;
        q[n - 1] = 1.0 / e;
        for (int k = n - 2; k >= 0; --k) {
            const double u = p.c[k] / e;
            e = (p.d[k] - shift) - u * p.a[k + 1];
            q[k] = 1.0 / e;
            r[k] = -u;
        }
        for (int k = 1; k < n; ++k) s[k] = -q[k] * p.a[k];
    }
}

Problem random_problem(int nz, int nr, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Problem p{nz, nr, {}, {}, {}, {}, {}, {}, {}, {}, {}, 0.0, 0.0};
    const int n = nr - 2;
    // 2I plus a radial operator of the Grad-Shafranov kind: not symmetric,
    // weakly diagonally dominant, so every M - 2*cos(l*pi/N)*I is regular.
    const double rho = 0.8;
    for (int k = 0; k < n; ++k) {
        const double bias = 0.5 / (k + 1.5);
        p.a.push_back(-rho * (1.0 + bias));
        p.c.push_back(-rho * (1.0 - bias));
        p.d.push_back(2.0 + 2.0 * rho + 0.05 * (1.0 + u(gen)));
    }
    for (int k = 0; k < grid::boundary_count(nz, nr); ++k) p.fb.push_back(u(gen));
    for (int k = 0; k < (nz - 2) * n; ++k) p.jy.push_back(u(gen));
    for (int k = 0; k < n; ++k) p.cx.push_back(1.0 + u(gen));
    p.ci = 3;      // passed as int32
    p.co = 0.25;   // passed as single
    factor_sets(p);
    return p;
}

std::vector<Array> arguments(const Problem &p, double dz) {
    const size_t n = p.nr - 2, nzy = p.nz - 2;
    std::vector<Array> args;
    args.push_back(doubles(p.fb.size(), 1, p.fb));
    args.push_back(doubles(nzy, n, p.jy));
    args.push_back(doubles(1, n, p.cx));               // any shape with the right count
    args.push_back(doubles(n, nzy, p.cq));
    args.push_back(doubles(1, n * nzy, p.cr));
    args.push_back(doubles(n * nzy, 1, p.cs));
    args.push_back(numeric<int32_t>(mxINT32_CLASS, 1, 1, {static_cast<int32_t>(p.ci)}));
    args.push_back(numeric<float>(mxSINGLE_CLASS, 1, 1, {static_cast<float>(p.co)}));
    args.push_back(scalar(dz));
    return args;
}

CallResult solve(const Problem &p, double dz) {
    std::vector<Array> args = arguments(p, dz);
    return fluxsolve().call(1, std::vector<const mxArray *>(args.begin(), args.end()));
}

// FNV-1a over the bytes of every value: a fingerprint of the exact bits.
uint64_t fingerprint(const std::vector<double> &v) {
    uint64_t h = 1469598103934665603ull;
    for (double x : v) {
        unsigned char b[sizeof x];
        std::memcpy(b, &x, sizeof x);
        for (unsigned char c : b) h = (h ^ c) * 1099511628211ull;
    }
    return h;
}

// The shift the module applies to a solved column x (z running fastest):
// one-sided differences at the ends, central ones inside, then x added.
std::vector<double> shifted(const std::vector<double> &f, int nz, int nr, double dz) {
    std::vector<double> out(f.size());
    for (int j = 0; j < nr; ++j) {
        const double *x = &f[static_cast<size_t>(nz) * j];
        double *y = &out[static_cast<size_t>(nz) * j];
        y[0] = (x[1] - x[0]) * dz + x[0];
        for (int i = 1; i < nz - 1; ++i) y[i] = (x[i + 1] - x[i - 1]) * (0.5 * dz) + x[i];
        y[nz - 1] = (x[nz - 1] - x[nz - 2]) * dz + x[nz - 1];
    }
    return out;
}

TEST_F(Fluxsolve, MessagesInCheckOrder) {
    // Valid arguments for nz = 5, nr = 4; each case spoils one or two of them.
    Args ok;
    ok.add(doubles(14, 1)).add(doubles(3, 2)).add(doubles(2, 1));
    for (int k = 0; k < 3; ++k) ok.add(doubles(6, 1));
    for (int k = 0; k < 3; ++k) ok.add(scalar(0));
    const std::string e = "fluxsolve expects ";
    const std::string grid_rule =
        " to be an array with 2^K-1 lines (K >= 2) and at least 1 column (nz-1 a power of two, "
        "nz >= 5, nr >= 3) but got ";
    const std::vector<ErrorCase> cases = {
        {ok.first(8), 1, "fluxsolve:nargin", e + "exactly 9 arguments but got 8 instead"},
        {ok.with(FB, singles(14, 1)), 1, "fluxsolve:inputType",
         e + "FB to be a double array but got single instead"},
        {ok.with(FB, doubles(13, 1)), 1, "fluxsolve:inputSize",
         e + "FB to be an array of size 2*(nz+nr-2)(14) but got 13 instead"},
        // JY's shape sets FB's size before JY's own class is tested.
        {ok.with(JY, logicals(4, 2)), 1, "fluxsolve:inputSize",
         e + "FB to be an array of size 2*(nz+nr-2)(16) but got 14 instead"},
        {ok.with(JY, numeric(mxINT32_CLASS, {3, 2})), 1, "fluxsolve:inputType",
         e + "JY to be a double array but got int32 instead"},
        {ok.with(JY, doubles(4, 2), FB, doubles(16, 1)), 1, "fluxsolve:inputSize",
         e + "JY" + grid_rule + "4 lines and 2 columns instead"},
        {ok.with(JY, doubles(1, 2), FB, doubles(10, 1)), 1, "fluxsolve:inputSize",
         e + "JY" + grid_rule + "1 lines and 2 columns instead"},
        {ok.with(JY, doubles(3, 0), FB, doubles(10, 1)), 1, "fluxsolve:inputSize",
         e + "JY" + grid_rule + "3 lines and 0 columns instead"},
        {ok.with(JY, doubles(0, 0), FB, doubles(4, 1)), 1, "fluxsolve:inputSize",
         e + "JY" + grid_rule + "0 lines and 0 columns instead"},
        {ok.with(CX, doubles(3, 1), CQ, chars("x")), 1, "fluxsolve:inputSize",
         e + "CX to be an array of size (nr-2)(2) but got 3 instead"},
        {ok.with(CQ, chars("abcdef")), 1, "fluxsolve:inputType",
         e + "CQ to be a double array but got char instead"},
        {ok.with(CQ, doubles(2, 2)), 1, "fluxsolve:inputSize",
         e + "CQ to be an array of size (nr-2)*(nz-2)(6) but got 4 instead"},
        {ok.with(CR, doubles(7, 1)), 1, "fluxsolve:inputSize",
         e + "CR to be an array of size (nr-2)*(nz-2)(6) but got 7 instead"},
        {ok.with(CS, singles(6, 1)), 1, "fluxsolve:inputType",
         e + "CS to be a double array but got single instead"},
        {ok.with(CI, logicals(1, 1, {1})), 1, "fluxsolve:inputType",
         e + "CI to be a numeric array but got logical instead"},
        {ok.with(CI, cell(1, 1)), 1, "fluxsolve:inputType",
         e + "CI to be a numeric array but got cell instead"},
        {ok.with(CO, doubles(1, 2)), 1, "fluxsolve:inputSize", e + "CO to be a scalar array"},
        {ok.with(DZ, doubles(0, 0)), 1, "fluxsolve:inputSize", e + "DZ to be a scalar array"},
    };
    expect_errors(fluxsolve(), cases);
    Problem p = random_problem(5, 4, 1);
    std::vector<Array> a = arguments(p, 0);
    EXPECT_TRUE(fails_with(fluxsolve().call(2, std::vector<const mxArray *>(a.begin(), a.end())),
                           "fluxsolve:nargout",
                           "fluxsolve expects exactly 1 output arguments but got 2 instead"));
    EXPECT_TRUE(succeeded(fluxsolve().call(0, std::vector<const mxArray *>(a.begin(), a.end()))));
}

TEST_F(Fluxsolve, SolvesEveryInteriorEquationAndKeepsTheBoundary) {
    const std::pair<int, int> grids[] = {{5, 3},  {9, 3},  {17, 3}, {33, 3},
                                         {5, 4},  {9, 7},  {17, 12}, {33, 9}, {65, 20}};
    unsigned seed = 10;
    for (auto [nz, nr] : grids) {
        SCOPED_TRACE("nz = " + std::to_string(nz) + ", nr = " + std::to_string(nr));
        const Problem p = random_problem(nz, nr, ++seed);
        CallResult r = solve(p, 0.0);
        ASSERT_TRUE(succeeded(r));
        ASSERT_EQ(r.out[0].m(), size_t(nz));
        ASSERT_EQ(r.out[0].n(), size_t(nr));
        EXPECT_EQ(r.blocks_released, 0u);  // the working storage is released before return
        const double *f = r.out[0].pr();
        auto F = [&](int i, int j) { return f[grid::node(i, j, nz)]; };

        // The boundary is FB, exactly and in boundary order.
        int bad = 0;
        for (int i = 0; i < nz; ++i) {
            bad += !same_bits(F(i, 0), p.fb[i]);
            bad += !same_bits(F(i, nr - 1), p.fb[grid::boundary_last_column(i, nz, nr)]);
        }
        for (int j = 1; j <= nr - 2; ++j) {
            bad += !same_bits(F(0, j), p.fb[grid::boundary_first_row(j, nz)]);
            bad += !same_bits(F(nz - 1, j), p.fb[grid::boundary_last_row(j, nz)]);
        }
        EXPECT_EQ(bad, 0);

        // M*x_i - x_{i-1} - x_{i+1} = 2*g_i at every interior node, to rounding.
        double worst = 0;
        for (int i = 1; i <= nz - 2; ++i)
            for (int j = 1; j <= nr - 2; ++j) {
                const int k = j - 1;
                double g = p.cx[k] * p.jy[(i - 1) + (nz - 2) * k];
                if (j == 1) g += p.ci * F(i, 0);
                if (j == nr - 2) g += p.co * F(i, nr - 1);
                double mx = p.d[k] * F(i, j), size = std::fabs(mx);
                if (j > 1) mx += p.a[k] * F(i, j - 1), size += std::fabs(p.a[k] * F(i, j - 1));
                if (j < nr - 2) mx += p.c[k] * F(i, j + 1), size += std::fabs(p.c[k] * F(i, j + 1));
                const double res = mx - F(i - 1, j) - F(i + 1, j) - 2 * g;
                size += std::fabs(F(i - 1, j)) + std::fabs(F(i + 1, j)) + 2 * std::fabs(g);
                worst = std::max(worst, std::fabs(res) / size);
            }
        EXPECT_LT(worst, 1e-14) << worst;

    }
}

TEST_F(Fluxsolve, UniformSourceGivesTheParabola) {
    // With M = 2I and no coupling the columns are independent, and a source
    // JY = alpha gives alpha*i*(N-i) between zero boundary rows (N = nz-1):
    // 2F(i) - F(i-1) - F(i+1) = 2*alpha.
    const int nz = 33, nr = 6, n = nr - 2, big_n = nz - 1;
    const double alpha = 0.375;
    Problem p{nz, nr, std::vector<double>(n, 0.0), std::vector<double>(n, 2.0),
              std::vector<double>(n, 0.0), {}, std::vector<double>((nz - 2) * n, alpha),
              std::vector<double>(n, 1.0), {}, {}, {}, 0.0, 0.0};
    factor_sets(p);
    auto parabola = [&](int i) { return alpha * i * (big_n - i); };
    p.fb.assign(grid::boundary_count(nz, nr), 0.0);
    for (int i = 0; i < nz; ++i) {
        p.fb[i] = parabola(i);
        p.fb[grid::boundary_last_column(i, nz, nr)] = parabola(i);
    }
    const std::vector<double> f = solve(p, 0.0).out[0].doubles();
    ASSERT_EQ(f.size(), size_t(nz * nr));
    for (int j = 0; j < nr; ++j)
        for (int i = 0; i < nz; ++i)
            EXPECT_NEAR(f[grid::node(i, j, nz)], parabola(i), 1e-12) << i << ", " << j;
}

TEST_F(Fluxsolve, OrderOfEvaluationFixesTheBits) {
    // The solve's order of operations is part of its result: the same
    // problems give these bits in every host and on every vector path. A
    // change of order, even one that keeps every residual small, changes
    // them (fingerprints of the whole map, recorded from this order).
    const struct {
        int nz, nr;
        unsigned seed;
        uint64_t bits;
    } cases[] = {{9, 7, 5, 0x8e26fdd76f377daeull},
                 {33, 12, 6, 0xd89f03475fe35d41ull},
                 {65, 20, 7, 0xcca28a3c40414c0cull}};
    for (const auto &c : cases) {
        const std::vector<double> f = solve(random_problem(c.nz, c.nr, c.seed), 0.0).out[0].doubles();
        EXPECT_EQ(fingerprint(f), c.bits) << std::hex << fingerprint(f) << " for nz = " << std::dec
                                          << c.nz;
    }
}

TEST_F(Fluxsolve, ShiftAlongZ) {
    // With M = 2I, no source and no coupling, the map is linear along z
    // between the boundary rows; boundary columns are linear too. DZ = 1 then
    // moves every row onto the next, extrapolating the last one.
    const int nz = 17, nr = 5, n = nr - 2;
    Problem lin{nz, nr, std::vector<double>(n, 0.0), std::vector<double>(n, 2.0),
                std::vector<double>(n, 0.0), {}, std::vector<double>(15 * n, 1.0),
                std::vector<double>(n, 0.0), {}, {}, {}, 0.0, 0.0};
    factor_sets(lin);
    auto linear = [](int i, int j) { return (1.5 - 0.25 * j) + (0.125 + 0.0625 * j) * i; };
    lin.fb.resize(grid::boundary_count(nz, nr));
    for (int i = 0; i < nz; ++i) {
        lin.fb[i] = linear(i, 0);
        lin.fb[grid::boundary_last_column(i, nz, nr)] = linear(i, nr - 1);
    }
    for (int j = 1; j <= nr - 2; ++j) {
        lin.fb[grid::boundary_first_row(j, nz)] = linear(0, j);
        lin.fb[grid::boundary_last_row(j, nz)] = linear(nz - 1, j);
    }
    std::vector<double> f = solve(lin, 1.0).out[0].doubles();
    ASSERT_EQ(f.size(), size_t(nz * nr));
    for (int j = 0; j < nr; ++j)
        for (int i = 0; i < nz; ++i)
            EXPECT_NEAR(f[grid::node(i, j, nz)], linear(i + 1, j), 1e-14) << i << ", " << j;

    // Any DZ shifts the solved map by the one-sided and central differences
    // of the unshifted columns, in the stated order; NaN spoils everything.
    const Problem p = random_problem(9, 6, 77);
    const std::vector<double> unshifted = solve(p, 0.0).out[0].doubles();
    for (double dz : {0.5, -3.0, 1e-3}) {
        const std::vector<double> got = solve(p, dz).out[0].doubles();
        const std::vector<double> want = shifted(unshifted, p.nz, p.nr, dz);
        int bad = 0;
        for (size_t k = 0; k < want.size(); ++k) bad += !same_bits(got[k], want[k]);
        EXPECT_EQ(bad, 0) << "DZ = " << dz;
    }
    for (double v : solve(p, std::nan("")).out[0].doubles()) EXPECT_TRUE(std::isnan(v));
}

}  // namespace

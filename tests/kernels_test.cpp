// The vectorised kernels against the straightforward ones they replace, bit
// for bit, on every vector path this CPU runs, over random inputs of several
// sizes (lane counts that fill and that leave lanes over), with NaNs of both
// signs and several payloads, infinities, -0 and subnormals drawn among them:
// where two NaNs meet, the one that survives must be the same on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "domain/regionmask_kernel.h"
#include "domain/regionmask_lanes.h"
#include "domain/levelcross_kernel.h"
#include "domain/levelcross_lanes.h"
#include "gateway/simd.h"
#include "mapgeom/critpoints_kernel.h"
#include "mapgeom/extents_kernel.h"
#include "mapgeom/fluxsolve_kernel.h"
#include "mapgeom/sidemask_lanes.h"
#include "oracle_kernels.h"
#include "qp/normal_matrix.h"

namespace kernels_test {  // named for its file: test files are compiled together

std::vector<simd::Path> cpu_paths() {
    std::vector<simd::Path> p{simd::kSse2};
    if (simd::cpu_path() >= simd::kAvx2) p.push_back(simd::kAvx2);
    if (simd::cpu_path() >= simd::kAvx512) p.push_back(simd::kAvx512);
    return p;
}

const char *name(simd::Path p) {
    return p == simd::kAvx512 ? "avx512" : p == simd::kAvx2 ? "avx2" : "sse2";
}

std::vector<double> random_values(std::mt19937 &gen, size_t count, double lo, double hi) {
    std::uniform_real_distribution<double> u(lo, hi);
    std::vector<double> v(count);
    for (double &x : v) x = u(gen);
    return v;
}

// Values whose bits a path could change: quiet and signalling NaNs of both
// signs with payloads, both infinities, -0 and subnormals.
double special(std::mt19937 &gen) {
    static const uint64_t bits[] = {
        0x7ff8000000000000, 0xfff8000000000000, 0x7ff8000000000123, 0xfff80000deadbeef,
        0x7ff0000000000001, 0xfff4000000000abc, 0x7ff0000000000000, 0xfff0000000000000,
        0x8000000000000000, 0x0000000000000001, 0x800fffffffffffff, 0x0008000000000000};
    std::uniform_int_distribution<int> pick(0, sizeof bits / sizeof bits[0] - 1);
    double v;
    std::memcpy(&v, &bits[pick(gen)], sizeof v);
    return v;
}

// Each value replaced by a special one with probability share.
std::vector<double> sprinkled(std::vector<double> v, std::mt19937 &gen, double share) {
    std::bernoulli_distribution hit(share);
    for (double &x : v)
        if (hit(gen)) x = special(gen);
    return v;
}

bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The sequential form, and the one whose upper levels go by partial
// fractions ((row, set) pairs in the lanes, in groups of two and four
// vectors, the first such level at 8 sets and at N/16 sets).
TEST(Kernels, FluxSolveSameBitsOnEveryPath) {
    using namespace fluxsolve_kernel;
    const std::pair<int, int> grids[] = {{5, 3},   {5, 9},    {9, 4},   {17, 3},  {17, 21},
                                         {33, 8},  {65, 5},   {65, 66}, {129, 19}, {257, 7},
                                         {513, 6}, {4097, 35}, {4097, 34}};
    std::mt19937 gen(7);
    for (auto [nz, nr] : grids)
        for (double share : {0.0, 0.003, 0.05}) {
            const int n = nr - 2, m = nz - 2;
            // Random factor sets (not from one M): every lane sees its own values.
            const std::vector<double>
                cq = sprinkled(random_values(gen, size_t(n) * m, 0.2, 0.4), gen, share),
                cr = sprinkled(random_values(gen, cq.size(), -0.5, 0.5), gen, share),
                cs = sprinkled(random_values(gen, cq.size(), -0.5, 0.5), gen, share),
                fb = sprinkled(random_values(gen, 2 * (nz + nr - 2), -1, 1), gen, share),
                jy = sprinkled(random_values(gen, size_t(m) * n, -1, 1), gen, share),
                cx = sprinkled(random_values(gen, n, 0.5, 1.5), gen, share),
                cf = sprinkled(random_values(gen, m, -2, 2), gen, share);
            const double ci = share > 0 ? special(gen) : 0.7, co = -1.3;
            std::vector<double> fq(fraction_count(nz, nr)), fr(fq.size()), fs(fq.size()),
                fc(fraction_coefficients(nz, nr));
            fraction_layout(fq.data(), fr.data(), fs.data(), fc.data(), cq.data(), cr.data(),
                            cs.data(), cf.data(), nz, nr);
            for (double dz : {0.0, 0.37}) {
                std::vector<double> want(size_t(nz) * nr), want_fr(want.size()), w(n);
                oracle::flux_solve_rows(want.data(), fb.data(), jy.data(), cx.data(), cq.data(),
                                cr.data(), cs.data(), ci, co, w.data(), nz, nr, dz);
                oracle::flux_solve_rows(want_fr.data(), fb.data(), jy.data(), cx.data(), cq.data(),
                                        cr.data(), cs.data(), ci, co, w.data(), nz, nr, dz, cf.data());
                // None by fractions past 2^17 interior columns times N.
                if (share == 0 && nz >= 17) {
                    EXPECT_EQ(same_bits(want, want_fr), int64_t{nz - 1} * (nr - 2) > (1 << 17))
                        << "nz " << nz << " nr " << nr;
                }
                for (simd::Path p : cpu_paths()) {
                    std::vector<double> got(want.size()), block(work_count(nz, nr), 0.0);
                    auto solve = p == simd::kAvx512 ? flux_solve_avx512
                                 : p == simd::kAvx2 ? flux_solve_avx2 : flux_solve_sse2;
                    solve(got.data(), fb.data(), jy.data(), cx.data(), cq.data(), cr.data(),
                          cs.data(), ci, co, block.data(), nz, nr, dz);
                    EXPECT_TRUE(same_bits(got, want)) << name(p) << " nz " << nz << " nr " << nr
                                                      << " dz " << dz << " share " << share;
                    std::vector<double> got_fr(want.size()), work(fraction_work_count(nz, nr), 0.0);
                    auto fractions = p == simd::kAvx512 ? flux_solve_fractions_avx512
                                     : p == simd::kAvx2 ? flux_solve_fractions_avx2
                                                        : flux_solve_fractions_sse2;
                    fractions(got_fr.data(), fb.data(), jy.data(), cx.data(), cq.data(), cr.data(),
                              cs.data(), fq.data(), fr.data(), fs.data(), fc.data(), ci, co,
                              work.data(), nz, nr, dz);
                    EXPECT_TRUE(same_bits(got_fr, want_fr)) << "fractions " << name(p) << " nz " << nz
                                                            << " nr " << nr << " dz " << dz
                                                            << " share " << share;
                }
            }
        }
}

// Two NaNs meet where the first column's coupling joins the source: a NaN CI
// and a NaN of another sign and payload in JY's first interior column, the
// rest finite. The coupling's NaN comes first and must be the one kept.
TEST(Kernels, FluxSolveCouplingNaNMeetsSourceNaN) {
    using namespace fluxsolve_kernel;
    std::mt19937 gen(3);
    const int nz = 9, nr = 5, n = nr - 2, m = nz - 2;
    const std::vector<double> cq = random_values(gen, size_t(n) * m, 0.2, 0.4),
                              cr = random_values(gen, cq.size(), -0.5, 0.5),
                              cs = random_values(gen, cq.size(), -0.5, 0.5),
                              fb = random_values(gen, 2 * (nz + nr - 2), -1, 1),
                              cx = random_values(gen, n, 0.5, 1.5);
    std::vector<double> jy = random_values(gen, size_t(m) * n, -1, 1);
    double ci, source_nan;
    const uint64_t ci_bits = 0x7ff8000000000123, jy_bits = 0xfff80000deadbeef;
    std::memcpy(&ci, &ci_bits, sizeof ci);
    std::memcpy(&source_nan, &jy_bits, sizeof source_nan);
    for (int i = 0; i < m; ++i) jy[i] = source_nan;
    std::vector<double> want(size_t(nz) * nr), w(n);
    oracle::flux_solve_rows(want.data(), fb.data(), jy.data(), cx.data(), cq.data(), cr.data(),
                            cs.data(), ci, -1.3, w.data(), nz, nr, 0.0);
    for (simd::Path p : cpu_paths()) {
        std::vector<double> got(want.size()), block(work_count(nz, nr), 0.0);
        auto solve = p == simd::kAvx512 ? flux_solve_avx512
                     : p == simd::kAvx2 ? flux_solve_avx2 : flux_solve_sse2;
        solve(got.data(), fb.data(), jy.data(), cx.data(), cq.data(), cr.data(), cs.data(), ci,
              -1.3, block.data(), nz, nr, 0.0);
        EXPECT_TRUE(same_bits(got, want)) << name(p);
    }
}

// Which of two NaNs survives a sum: the smallest case is H = 1, A = [1; 1],
// t = [+NaN, -NaN]; the table adds random shapes with special values.
TEST(Kernels, NormalMatrixSameBitsOnEveryPath) {
    using namespace normal_kernel;
    const double qnan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int n, ni;
        double share;
    };
    const Case cases[] = {{1, 2, 0},     {1, 1, 0},    {3, 0, 0},     {2, 5, 0.3},
                          {5, 7, 0.1},   {16, 16, 0},  {17, 33, 0.05}, {40, 80, 0.01},
                          {45, 3, 0.2},  {70, 130, 0}, {21, 600, 0.002}};
    std::mt19937 gen(11);
    for (const Case &c : cases) {
        const int n = c.n, ni = c.ni;
        std::vector<double> h = sprinkled(random_values(gen, size_t(n) * (n + 1) / 2, -1, 1), gen, c.share),
                            a = sprinkled(random_values(gen, size_t(ni) * n, -1, 1), gen, c.share),
                            t = sprinkled(random_values(gen, ni, 1e-3, 1e3), gen, c.share);
        if (n == 1 && ni == 2) h = {1.0}, a = {1.0, 1.0}, t = {qnan, -qnan};
        std::vector<double> want(h.size());
        oracle::normal_matrix(want.data(), h.data(), a.data(), t.data(), n, ni);
        if (n == 1 && ni == 2) {
            EXPECT_FALSE(std::signbit(want[0]));  // the first NaN met
        }
        for (simd::Path p : cpu_paths()) {
            auto form = p == simd::kAvx512 ? normal_matrix_avx512
                        : p == simd::kAvx2 ? normal_matrix_avx2 : normal_matrix_sse2;
            // Whole, and in parts (panels dealt back and forth), one by one.
            for (int parts : {1, 2, 3}) {
                std::vector<double> got(h.size(), 99.0), u(work_count(n, ni), 0.0);
                for (int part = 0; part < parts; ++part)
                    form(got.data(), h.data(), a.data(), t.data(), n, ni, u.data(), part, parts);
                EXPECT_TRUE(same_bits(got, want))
                    << name(p) << " n " << n << " ni " << ni << " parts " << parts;
            }
        }
    }
}

// The parts on threads at once, where the work is large enough for them.
TEST(Kernels, NormalMatrixSameBitsOnThreads) {
    using namespace normal_kernel;
    std::mt19937 gen(12);
    for (auto [n, ni] : {std::pair<int, int>{160, 700}, {210, 450}}) {
        ASSERT_GT(0.5 * n * (n + 1) * ni, 2 * kThreadWork);  // two threads or more are used
        const std::vector<double> h = random_values(gen, size_t(n) * (n + 1) / 2, -1, 1),
                                  a = random_values(gen, size_t(ni) * n, -1, 1),
                                  t = random_values(gen, ni, 1e-3, 1e3);
        std::vector<double> want(h.size());
        oracle::normal_matrix(want.data(), h.data(), a.data(), t.data(), n, ni);
        for (int threads : {2, 3, 64}) {
            std::vector<double> got(h.size(), 99.0), u(work_count(n, ni), 0.0);
            normal_matrix_threads(got.data(), h.data(), a.data(), t.data(), n, ni, u.data(), threads);
            EXPECT_TRUE(same_bits(got, want)) << "n " << n << " ni " << ni << " threads " << threads;
            // Threads that cannot be started (every one, or every other one):
            // the caller computes their parts, with the same bits.
            for (int fail_every : {1, 2}) {
                int starts = 0;
                auto start = [&starts, fail_every](auto f) {
                    if (++starts % fail_every == 0)
                        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                    return std::thread(f);
                };
                std::vector<double> fallback(h.size(), 99.0);
                normal_matrix_threads(fallback.data(), h.data(), a.data(), t.data(), n, ni, u.data(),
                                      threads, start);
                EXPECT_GT(starts, 0);
                EXPECT_TRUE(same_bits(fallback, want))
                    << "n " << n << " ni " << ni << " threads " << threads << " failing 1 in "
                    << fail_every;
            }
        }
    }
}

// The slope pre-test may pass over a node only when the full sign-change
// count gives 1; columns mix zeros, ties, NaNs, infinities and differences
// whose products underflow. On a smooth map it passes over nearly every node.
TEST(Kernels, SlopePretestSkipsOnlySlopes) {
    using namespace critpoints_kernel;
    const double values[] = {-1.0, 0.0, 1.0, 2.0, 1e-200, -1e-200, 1e-160, 3.0,
                             std::nan(""), HUGE_VAL, -HUGE_VAL, 1.0 + 1e-16};
    std::mt19937 gen(5);
    std::uniform_int_distribution<int> pick(0, 11);
    for (simd::Path p : cpu_paths()) {
        auto pretest = p == simd::kAvx512 ? slope_pretest_avx512
                       : p == simd::kAvx2 ? slope_pretest_avx2 : slope_pretest_sse2;
        for (int trial = 0; trial < 400; ++trial) {
            const int nx = 3 + trial % 29;
            std::vector<double> c[3];
            for (auto &col : c) {
                col.resize(nx);
                for (double &v : col) v = trial % 2 ? values[pick(gen)] : pick(gen) % 4;
            }
            for (bool odd : {false, true}) {
                std::vector<uint8_t> maybe(nx, 7);
                pretest(maybe.data(), c[0].data(), c[1].data(), c[2].data(), nx, odd);
                for (int i = 1; i <= nx - 2; ++i) {
                    const int a = odd ? i + 1 : i - 1, b = odd ? i - 1 : i + 1;
                    const double f = c[1][i];
                    const double d[6] = {c[1][a] - f, c[0][i] - f, c[0][b] - f,
                                         c[1][b] - f, c[2][b] - f, c[2][i] - f};
                    ASSERT_TRUE(maybe[i] == 0 || maybe[i] == 1);
                    if (maybe[i] == 0) {
                        ASSERT_EQ(half_sign_changes(d), 1) << name(p) << " row " << i;
                    }
                }
            }
        }
        const int n = 101;
        std::vector<double> map(n * n);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) map[i + n * j] = std::sin(0.05 * i) * std::cos(0.04 * j);
        int passed = 0;
        std::vector<uint8_t> maybe(n);
        for (int j = 1; j < n - 1; ++j) {
            pretest(maybe.data(), &map[n * (j - 1)], &map[n * j], &map[n * (j + 1)], n, j % 2);
            for (int i = 1; i < n - 1; ++i) passed += maybe[i] == 0;
        }
        EXPECT_GT(passed, (n - 2) * (n - 2) * 9 / 10) << name(p);
    }
}

// The column loops of regionmask against the scan the single-precision
// block keeps: levels that tie with map values, NaNs, both sides.
TEST(Kernels, RegionScanSameBytesOnEveryPath) {
    std::mt19937 gen(9);
    std::uniform_int_distribution<int> pick(0, 6);
    for (auto [nz, nr] : {std::pair<int, int>{2, 2}, {3, 3}, {19, 7}, {40, 33}, {67, 5}}) {
        const int nzy = nz - 2, nry = nr - 2;
        std::vector<double> fx(size_t(nz) * nr);
        for (double &v : fx) v = pick(gen) == 6 ? special(gen) : 0.5 * pick(gen);
        std::vector<uint8_t> oxy(size_t(nzy) * nry);
        for (uint8_t &b : oxy) b = pick(gen) != 0;
        for (double fb : {1.0, std::nan("")})
            for (double ip : {1.0, 0.0, -2.0}) {
                std::vector<uint8_t> want(oxy.size());
                region_scan(want.data(), fx.data(), fb, ip, oxy.data(), nzy, nry);
                for (simd::Path p : cpu_paths()) {
                    std::vector<uint8_t> got(oxy.size(), 9);
                    auto scan = p == simd::kAvx512 ? regionmask_lanes::region_scan_avx512
                                : p == simd::kAvx2 ? regionmask_lanes::region_scan_avx2
                                                   : regionmask_lanes::region_scan_sse2;
                    scan(got.data(), fx.data(), fb, ip, oxy.data(), nzy, nry);
                    EXPECT_EQ(got, want) << name(p) << " " << nz << "x" << nr << " ip " << ip;
                }
            }
    }
}

// The box from first true columns against the cell-by-cell scan: sparse
// and dense masks, coordinates with ties, +0 and -0, NaNs, unsorted.
TEST(Kernels, BoundingBoxSameBitsOnEveryPath) {
    using namespace extents_kernel;
    const double coords[] = {0.0, -0.0, std::nan(""), 1.0, 2.5, -1.0, 1.0, -3.0};
    std::mt19937 gen(13);
    std::uniform_int_distribution<int> pick(0, 7);
    for (int trial = 0; trial < 300; ++trial) {
        const int nx = trial % 13, ny = (trial / 13) % 11;
        std::vector<double> x(nx), y(ny);
        // Every other trial only zeros of both signs, a NaN and a 1: ties decide.
        const int span = trial % 2 ? 4 : 8;
        for (double &v : x) v = coords[pick(gen) % span];
        for (double &v : y) v = coords[pick(gen) % span];
        std::vector<uint8_t> l(size_t(nx) * ny);
        for (uint8_t &b : l) b = pick(gen) < 1 + trial % 7;
        double want[4];
        oracle::bounding_box_cells(want, l.data(), x.data(), y.data(), nx, ny);
        for (simd::Path p : cpu_paths()) {
            std::vector<int32_t> first(nx, -5);
            std::vector<uint8_t> any(ny, 7);
            auto scan = p == simd::kAvx512 ? first_columns_avx512
                        : p == simd::kAvx2 ? first_columns_avx2 : first_columns_sse2;
            scan(first.data(), any.data(), l.data(), nx, ny);
            double got[4];
            bounding_box_rows(got, first.data(), any.data(), x.data(), y.data(), nx, ny);
            EXPECT_EQ(std::memcmp(got, want, sizeof got), 0)
                << name(p) << " trial " << trial << ": " << got[0] << " " << got[1] << " "
                << got[2] << " " << got[3];
        }
    }
}

// Every reference tested for every point against the test that stops at
// the first rejection: half-plane, cones of positive, negative and NaN A,
// points on the lines and NaN coordinates.
TEST(Kernels, SideMaskSameBytesOnEveryPath) {
    using namespace sidemask_lanes;
    std::mt19937 gen(17);
    std::uniform_int_distribution<int> pick(-3, 3);
    for (int nx : {0, 1, 3}) {
        std::vector<double> rx(nx), zx(nx), vr(nx), vz(nx);
        for (int k = 0; k < nx; ++k) rx[k] = pick(gen), zx[k] = pick(gen), vr[k] = pick(gen), vz[k] = 1;
        const oracle::References refs{rx.data(), zx.data(), vr.data(), vz.data(), nx};
        const int n = 203;
        std::vector<double> r(n), z(n);
        for (int p = 0; p < n; ++p) {
            r[p] = p % 17 == 0 ? special(gen) : 0.5 * pick(gen);
            z[p] = p % 23 == 0 ? special(gen) : 0.5 * pick(gen);
        }
        for (double a : {0.0, 1.0, -0.5, std::nan("")}) {
            std::vector<unsigned char> want(n);
            oracle::mask_points_plain(want.data(), a, refs, r.data(), z.data(), n);
            for (simd::Path p : cpu_paths()) {
                std::vector<unsigned char> got(n, 9);
                auto mask = p == simd::kAvx512 ? mask_points_avx512
                            : p == simd::kAvx2 ? mask_points_avx2 : mask_points_sse2;
                mask(got.data(), a, rx.data(), zx.data(), vr.data(), vz.data(), nx, r.data(),
                     z.data(), n);
                EXPECT_EQ(got, want) << name(p) << " nX " << nx << " A " << a;
            }
        }
    }
}

// The indexed, screened walk against level_cross on every path. Random
// small integers give plateaus and levels through points in every block; the
// shaped profiles leave most blocks out of a level's range, so the skip is
// tried at its edges: levels equal to each block's least and greatest value
// and their neighbours, NaN, +-Inf and -0 in the profile, plateaus at a
// level across block boundaries, and a level through only the first point.
void level_cross_agrees(const std::vector<double> &qq, const std::vector<double> &aq,
                        const std::vector<double> &qr, const std::string &what) {
    const int nq = static_cast<int>(qq.size()), nr = static_cast<int>(qr.size());
    for (int nar : {0, 1, 3, 40}) {
        std::vector<double> want(size_t(nr) * nar);
        level_cross(want.data(), aq.data(), qq.data(), qr.data(), -7.0, nq, 1, nr, nar);
        for (simd::Path p : cpu_paths()) {
            std::vector<double> got(want.size());
            std::vector<double> index(levelcross_lanes::index_size(nq));
            std::vector<uint8_t> marks(levelcross_lanes::kBlock);
            auto cross = p == simd::kAvx512 ? levelcross_lanes::level_cross_avx512
                         : p == simd::kAvx2 ? levelcross_lanes::level_cross_avx2
                                            : levelcross_lanes::level_cross_sse2;
            cross(got.data(), aq.data(), qq.data(), qr.data(), -7.0, nq, nr, nar, index.data(),
                  marks.data());
            EXPECT_TRUE(same_bits(got, want))
                << name(p) << " " << what << " nq " << nq << " nar " << nar;
        }
    }
}

TEST(Kernels, LevelCrossSameBitsOnEveryPath) {
    std::mt19937 gen(19);
    std::uniform_int_distribution<int> pick(-2, 2);
    for (int nq : {0, 1, 2, 7, 300, 700}) {
        std::vector<double> qq(nq), aq(nq);
        for (int p = 0; p < nq; ++p) {
            qq[p] = p % 97 == 50 ? special(gen) : pick(gen);
            aq[p] = p % 13 == 5 ? special(gen) : 0.1 * p + pick(gen);
        }
        std::vector<double> qr{-2, -1.5, 0, 0.5, 1, 2, 3, std::nan("")};
        if (nq > 0) qr.push_back(qq[0]);
        level_cross_agrees(qq, aq, qr, "integers");
    }

    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const int kb = levelcross_lanes::kBlock;
    for (int nq : {kb, kb + 1, kb + 2, 2 * kb + 1, 1000}) {
        const int dq = nq / 2;
        std::vector<std::pair<std::string, std::vector<double>>> profiles;
        std::vector<double> sine(nq), steps(nq), spiky(nq), first(nq);
        for (int p = 0; p < nq; ++p) {
            sine[p] = std::sin(0.02 * p);
            // Plateaus that run across block boundaries, one of them at -0.
            steps[p] = std::floor(p / 37.0) - 3.0 == 0 ? -0.0 : std::floor(p / 37.0) - 3.0;
            spiky[p] = sine[p];
            first[p] = 1.0 + p;
        }
        for (int p : {0, kb - 1, kb, kb + 1, dq, nq - 1}) {
            if (p >= nq) continue;
            spiky[p] = p % 3 == 0 ? nan : p % 3 == 1 ? inf : -inf;
        }
        for (int p = kb / 2; p < kb / 2 + 10 && p < nq; ++p) spiky[p] = nan;  // a NaN run
        if (nq > 2 * kb) std::fill(spiky.begin() + kb, spiky.begin() + 2 * kb + 1, nan);
        first[0] = -5.0;  // a level met only by the first point
        profiles = {{"sine", sine}, {"steps", steps}, {"spiky", spiky}, {"first", first}};
        for (const auto &[what, qq] : profiles) {
            std::vector<double> aq = sprinkled(random_values(gen, nq, -1, 1), gen, 0.05);
            std::vector<double> qr{0.0, -0.0, 0.5, -5.0, inf, -inf, nan};
            // The least and greatest value of every block, and their
            // neighbours just inside and outside.
            for (int first_seg = 0; first_seg < nq - 1; first_seg += kb) {
                const int end = std::min(first_seg + kb, nq - 1);
                double lo = inf, hi = -inf;
                for (int p = first_seg; p <= end; ++p) {
                    if (qq[p] < lo) lo = qq[p];
                    if (qq[p] > hi) hi = qq[p];
                }
                for (double v : {lo, hi})
                    if (std::isfinite(v))
                        qr.insert(qr.end(), {v, std::nextafter(v, inf), std::nextafter(v, -inf)});
            }
            level_cross_agrees(qq, aq, qr, what);
        }
    }
}

}  // namespace

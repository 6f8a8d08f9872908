// The vectorised kernels against the straightforward ones they replace, bit
// for bit, on every vector path this CPU runs, over random inputs of several
// sizes (lane counts that fill and that leave lanes over).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gateway/simd.h"
#include "mapgeom/fluxsolve_kernel.h"
#include "qp/normal_matrix.h"

namespace {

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

bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(Kernels, FluxSolveSameBitsOnEveryPath) {
    using namespace fluxsolve_kernel;
    const std::pair<int, int> grids[] = {{5, 3},  {5, 9},  {9, 4},   {17, 3},  {17, 21},
                                         {33, 8}, {65, 5}, {65, 66}, {129, 19}, {257, 7}};
    std::mt19937 gen(7);
    for (auto [nz, nr] : grids) {
        const int n = nr - 2, m = nz - 2;
        // Random factor sets (not from one M): every lane sees its own values.
        const std::vector<double> cq = random_values(gen, size_t(n) * m, 0.2, 0.4),
                                  cr = random_values(gen, cq.size(), -0.5, 0.5),
                                  cs = random_values(gen, cq.size(), -0.5, 0.5),
                                  fb = random_values(gen, 2 * (nz + nr - 2), -1, 1),
                                  jy = random_values(gen, size_t(m) * n, -1, 1),
                                  cx = random_values(gen, n, 0.5, 1.5);
        const double ci = 0.7, co = -1.3;
        for (double dz : {0.0, 0.37}) {
            std::vector<double> want(size_t(nz) * nr), w(n);
            flux_solve_rows(want.data(), fb.data(), jy.data(), cx.data(), cq.data(), cr.data(),
                            cs.data(), ci, co, w.data(), nz, nr, dz);
            for (simd::Path p : cpu_paths()) {
                std::vector<double> got(want.size()), block(work_count(nz, nr), 0.0);
                auto solve = p == simd::kAvx512 ? flux_solve_avx512
                             : p == simd::kAvx2 ? flux_solve_avx2 : flux_solve_sse2;
                solve(got.data(), fb.data(), jy.data(), cx.data(), cq.data(), cr.data(),
                      cs.data(), ci, co, block.data(), nz, nr, dz);
                EXPECT_TRUE(same_bits(got, want)) << name(p) << " nz " << nz << " nr " << nr
                                                  << " dz " << dz;
            }
        }
    }
}

TEST(Kernels, NormalMatrixSameBitsOnEveryPath) {
    using namespace normal_kernel;
    const std::pair<int, int> shapes[] = {{1, 1},  {3, 0},   {2, 5},   {5, 7},  {16, 16},
                                          {17, 33}, {40, 80}, {45, 3}, {70, 130}};
    std::mt19937 gen(11);
    for (auto [n, ni] : shapes) {
        const std::vector<double> h = random_values(gen, size_t(n) * (n + 1) / 2, -1, 1),
                                  a = random_values(gen, size_t(ni) * n, -1, 1),
                                  t = random_values(gen, ni, 1e-3, 1e3);
        std::vector<double> want(h.size());
        normal_matrix_plain(want.data(), h.data(), a.data(), t.data(), n, ni);
        for (simd::Path p : cpu_paths()) {
            std::vector<double> got(h.size(), 99.0), u(work_count(n, ni), 0.0);
            auto form = p == simd::kAvx512 ? normal_matrix_avx512
                        : p == simd::kAvx2 ? normal_matrix_avx2 : normal_matrix_sse2;
            form(got.data(), h.data(), a.data(), t.data(), n, ni, u.data());
            EXPECT_TRUE(same_bits(got, want)) << name(p) << " n " << n << " ni " << ni;
        }
    }
}

}  // namespace

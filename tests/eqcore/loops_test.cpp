// The equilibrium's vector loops against the straightforward forms they
// replace, bit for bit, on every vector path this CPU runs: a filament's flux
// at many points (inside its wire, on the axis, on the filament, non-finite
// and out-of-range points among them), the iteration's sums over the grid, the
// boundary Green's product from half the matrix, and the domain's flood fill
// by runs against a node-by-node fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "eqcore/domain_work.h"
#include "mapgeom/critpoints_kernel.h"
#include "eqcore/eqcore.h"
#include "eqcore/filament_loops.h"
#include "eqcore/grid_loops.h"
#include "eqcore/mixing.h"
#include "gateway/simd.h"

namespace {

std::vector<simd::Path> cpu_paths() {
    std::vector<simd::Path> p{simd::kSse2};
    if (simd::cpu_path() >= simd::kAvx2) p.push_back(simd::kAvx2);
    if (simd::cpu_path() >= simd::kAvx512) p.push_back(simd::kAvx512);
    return p;
}

bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(EqcoreLoops, FilamentFluxAtManyPointsIsTheOnePointForm) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-1, 1);
    const double rc = 1.2, zc = 0.3, radius = 0.02, turns = 3.5;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = 1.0 / 0.0;
    for (int32_t n : {1, 7, 8, 61, 256}) {
        std::vector<double> r(n), z(n), start(n);
        for (int32_t p = 0; p < n; ++p) {
            r[p] = rc + u(gen);
            z[p] = zc + u(gen);
            start[p] = u(gen);
            switch (p % 9) {
                case 1: r[p] = rc + 0.3 * radius * u(gen); z[p] = zc + 0.3 * radius * u(gen); break;
                case 2: r[p] = rc; z[p] = zc; break;   // on the filament
                case 3: r[p] = 0.0; break;             // on the axis: m = 0
                case 4: r[p] = -0.4; break;            // m < 0
                case 5: z[p] = p % 2 ? nan : inf; break;
                default: break;
            }
        }
        for (double rad : {radius, 0.0}) {
            std::vector<double> want = start;
            for (int32_t p = 0; p < n; ++p) want[p] += eqcore::filament_flux(r[p], z[p], rc, zc, rad) * turns;
            for (simd::Path path : cpu_paths()) {
                std::vector<double> got = start;
                auto add = path == simd::kAvx512 ? filament_loops::add_filament_flux_avx512
                           : path == simd::kAvx2 ? filament_loops::add_filament_flux_avx2
                                                 : filament_loops::add_filament_flux_sse2;
                add(got.data(), r.data(), z.data(), rc, zc, rad, turns, n);
                EXPECT_TRUE(same_bits(got, want)) << "n " << n << " radius " << rad << " path " << path;
            }
        }
    }
}

TEST(EqcoreLoops, GridSumsAreTheColumnByColumnForms) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(-2, 2);
    const size_t B = grid_loops::kBlock;
    for (size_t n : {size_t(5), size_t(64), size_t(203), size_t(133)}) {
        const int32_t nc = 3;
        std::vector<double> a(n), b(n), cols(n * nc), x{1.5, -0.25, 3.0};
        for (auto *v : {&a, &b, &cols})
            for (double &e : *v) e = u(gen);
        a[n / 2] = std::numeric_limits<double>::quiet_NaN();
        // The circuits' sum: a + b, then each column times its current.
        std::vector<double> want(n);
        for (size_t p = 0; p < n; ++p) {
            want[p] = a[p] + b[p];
            for (int32_t c = 0; c < nc; ++c) want[p] += cols[n * c + p] * x[c];
        }
        std::vector<double> blocks((n + B - 1) / B * B * nc, 0.0);
        for (int32_t c = 0; c < nc; ++c)
            for (size_t p = 0; p < n; ++p) blocks[(p / B) * B * nc + B * c + p % B] = cols[n * c + p];
        // The combination on a mask: zero, then each function times its
        // coefficient, with zero functions off the mask.
        std::vector<uint8_t> mask(n);
        for (size_t p = 0; p < n; ++p) mask[p] = (p * 7) % 3 == 0;
        std::vector<double> masked_want(n, 0.0), zeroed = cols;
        for (int32_t c = 0; c < nc; ++c)
            for (size_t p = 0; p < n; ++p) {
                if (!mask[p]) zeroed[n * c + p] = 0;
                masked_want[p] += zeroed[n * c + p] * x[c];
            }
        // Nodes kept where a + b[p] > 0.
        std::vector<uint8_t> keep_want(n), start(n);
        for (size_t p = 0; p < n; ++p) {
            start[p] = p % 5 != 0;
            keep_want[p] = (0.5 + b[p] > 0) ? start[p] : 0;
        }
        // A matrix-vector product (columns n apart), each row from zero in
        // column order; a difference and its largest magnitude.
        std::vector<double> product_want(n, 0.0), diff_want(n);
        for (int32_t c = 0; c < nc; ++c)
            for (size_t p = 0; p < n; ++p) product_want[p] += cols[n * c + p] * x[c];
        double big_want = 0;
        for (size_t p = 0; p < n; ++p) {
            diff_want[p] = b[p] - cols[p];
            big_want = std::max(big_want, std::fabs(diff_want[p]));
        }
        for (simd::Path path : cpu_paths()) {
            const bool w = path == simd::kAvx512, m = path == simd::kAvx2;
            std::vector<double> product(n), diff(n);
            (w ? grid_loops::columns_product_avx512 : m ? grid_loops::columns_product_avx2 : grid_loops::columns_product_sse2)(
                product.data(), cols.data(), n, x.data(), nc, n);
            EXPECT_TRUE(same_bits(product, product_want)) << "product, n " << n << " path " << path;
            auto difference = w ? grid_loops::difference_avx512 : m ? grid_loops::difference_avx2 : grid_loops::difference_sse2;
            double big;
            difference(&big, diff.data(), b.data(), cols.data(), n);
            EXPECT_TRUE(same_bits(diff, diff_want)) << "difference, n " << n << " path " << path;
            EXPECT_EQ(big, big_want) << "largest difference, n " << n << " path " << path;
            // A NaN anywhere (first, middle or last) makes the largest NaN.
            for (size_t at : {size_t(0), n / 2, n - 1}) {
                std::vector<double> with_nan = b;
                with_nan[at] = std::numeric_limits<double>::quiet_NaN();
                difference(&big, diff.data(), with_nan.data(), cols.data(), n);
                EXPECT_TRUE(std::isnan(big)) << "NaN at " << at << ", n " << n << " path " << path;
            }
            std::vector<double> got(n), masked(n);
            (w ? grid_loops::circuit_sum_avx512 : m ? grid_loops::circuit_sum_avx2 : grid_loops::circuit_sum_sse2)(
                got.data(), a.data(), b.data(), blocks.data(), x.data(), nc, n);
            EXPECT_TRUE(same_bits(got, want)) << "circuit sum, n " << n << " path " << path;
            (w ? grid_loops::masked_combination_avx512 : m ? grid_loops::masked_combination_avx2
                                                            : grid_loops::masked_combination_sse2)(
                masked.data(), cols.data(), n, x.data(), nc, mask.data(), 0.0, n);
            EXPECT_TRUE(same_bits(masked, masked_want)) << "masked combination, n " << n << " path " << path;
            std::vector<uint8_t> keep = start;
            (w ? grid_loops::keep_positive_avx512 : m ? grid_loops::keep_positive_avx2 : grid_loops::keep_positive_sse2)(
                keep.data(), b.data(), 0.5, n);
            EXPECT_EQ(keep, keep_want) << "kept nodes, n " << n << " path " << path;
        }
    }
}

TEST(EqcoreLoops, TruncationRowsAreTheOnePointStencils) {
    // A 5-column block of nz rows (the middle column's truncation term),
    // with a NaN, an infinity and a -0 among smooth values.
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int32_t nz : {7, 12, 33}) {
        std::vector<double> block(5 * static_cast<size_t>(nz));
        for (double &v : block) v = u(gen);
        block[2 * nz + 3] = std::numeric_limits<double>::quiet_NaN();
        block[1 * nz + nz - 4] = 1.0 / 0.0;
        block[3 * nz + 4] = -0.0;
        const double *c = &block[2 * static_cast<size_t>(nz)];
        const double cz = 12 * (0.01 * 0.01), cr = 12 * (0.02 * 0.02), c3 = 6 * 0.02 * 1.3;
        const double d4[5] = {1.0, -4.0, 6.0, -4.0, 1.0}, d3[5] = {-0.5, 1.0, 0.0, -1.0, 0.5};
        std::vector<double> want(nz - 4);
        for (int32_t i = 2; i < nz - 2; ++i) {
            double zz = 0, rr = 0, r3 = 0;
            for (int k = 0; k < 5; ++k) {
                zz = zz + d4[k] * c[i - 2 + k];
                rr = rr + d4[k] * c[i + (k - 2) * nz];
                r3 = r3 + d3[k] * c[i + (k - 2) * nz];
            }
            want[i - 2] = (zz / cz + rr / cr) - r3 / c3;
        }
        for (simd::Path path : cpu_paths()) {
            std::vector<double> got(nz - 4);
            (path == simd::kAvx512 ? grid_loops::truncation_rows_avx512
             : path == simd::kAvx2 ? grid_loops::truncation_rows_avx2
                                   : grid_loops::truncation_rows_sse2)(got.data(), c, nz, 2, nz - 2, cz, cr, c3);
            EXPECT_TRUE(same_bits(got, want)) << "nz " << nz << " path " << path;
        }
    }
}

// Anderson mixing's step, whose passes each take the dot product the next
// needs of what they write, gives the bits of the plain sequence of passes
// (relaxed step; per past pair its differences, |v|, the modified
// Gram-Schmidt removals and rescaling; then each Q_q . f removed in turn),
// for depths 1 to 4 over a run of steps, on grids whose size is and is not
// a multiple of eight, with NaN, infinities and -0 in the residuals. The
// fused passes alone are held to their plain forms on every path.
namespace plain {
double dot(const double *a, const double *b, size_t n) {
    double part[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    size_t p = 0;
    for (; p + 8 <= n; p += 8)
        for (int k = 0; k < 8; ++k) part[k] += a[p + k] * b[p + k];
    for (int k = 0; p < n; ++p, ++k) part[k] += a[p] * b[p];
    return ((part[0] + part[1]) + (part[2] + part[3])) + ((part[4] + part[5]) + (part[6] + part[7]));
}

struct Mixing {
    size_t n;
    int32_t depth, past = 0, head = 0;
    std::vector<std::vector<double>> xs, fs;
    std::vector<double> Q, W;
    Mixing(size_t n_, int32_t d) : n(n_), depth(d), xs(d), fs(d), Q(n_ * d), W(n_ * d) {}
    void step(double *out, const double *x, const double *f, double relax) {
        for (size_t p = 0; p < n; ++p) out[p] = x[p] + relax * f[p];
        int32_t kept = 0;
        for (int32_t age = 0; age < past; ++age) {
            const int32_t slot = ((head - 1 - age) % depth + depth) % depth;
            const double *xo = xs[slot].data(), *fo = fs[slot].data();
            double *v = &Q[n * kept], *u = &W[n * kept];
            for (size_t p = 0; p < n; ++p) {
                v[p] = f[p] - fo[p];
                u[p] = (x[p] - xo[p]) + relax * v[p];
            }
            const double size = std::sqrt(dot(v, v, n));
            for (int32_t q = 0; q < kept; ++q) {
                const double r = dot(&Q[n * q], v, n);
                for (size_t p = 0; p < n; ++p) {
                    v[p] = v[p] - r * Q[n * q + p];
                    u[p] = u[p] - r * W[n * q + p];
                }
            }
            const double norm = std::sqrt(dot(v, v, n));
            if (norm > 1e-8 * size) {
                for (size_t p = 0; p < n; ++p) {
                    v[p] = v[p] * (1 / norm);
                    u[p] = u[p] * (1 / norm);
                }
                ++kept;
            }
        }
        for (int32_t q = 0; q < kept; ++q) {
            const double r = dot(&Q[n * q], f, n);
            for (size_t p = 0; p < n; ++p) out[p] = out[p] - r * W[n * q + p];
        }
    }
    void remember(const std::vector<double> &x, const std::vector<double> &f) {
        xs[head] = x;
        fs[head] = f;
        head = (head + 1) % depth;
        past = std::min(past + 1, depth);
    }
};
}  // namespace plain

TEST(EqcoreLoops, MixingStepIsThePlainSequenceOfPasses) {
    std::mt19937 gen(13);
    std::uniform_real_distribution<double> u(-1, 1);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = 1.0 / 0.0;
    for (size_t n : {size_t(3), size_t(64), size_t(203)})
        for (int32_t depth : {1, 2, 4}) {
            eqcore::Mixing mix;
            mix.size(n, depth);
            plain::Mixing want(n, depth);
            std::vector<double> x(n), out(n), out_w(n);
            for (double &e : x) e = u(gen);
            for (int it = 0; it < 7; ++it) {
                std::vector<double> f(n);
                for (size_t p = 0; p < n; ++p) f[p] = 0.3 * u(gen) * std::exp(-it) - 0.2 * x[p];
                if (it == 2) f[n / 2] = -0.0;
                if (it == 3 && n > 60) f[5] = depth == 4 ? nan : inf;
                if (it == 4 && depth == 2) f = want.fs[(want.head + depth - 1) % depth];  // a repeat
                mix.step(out.data(), x.data(), f.data(), 0.7);
                want.step(out_w.data(), x.data(), f.data(), 0.7);
                ASSERT_TRUE(same_bits(out, out_w)) << "n " << n << " depth " << depth << " step " << it;
                want.remember(x, f);
                std::vector<double> xk = x, fk = f;
                mix.remember(xk, fk);
                x = out;
            }
        }
    // The passes alone, on every path.
    for (size_t n : {size_t(5), size_t(64), size_t(203)}) {
        std::vector<double> f(n), fo(n), x(n), xo(n), q(n), w(n);
        for (auto *a : {&f, &fo, &x, &xo, &q, &w})
            for (double &e : *a) e = u(gen);
        f[n - 1] = inf;
        fo[0] = nan;
        q[n / 2] = -0.0;
        std::vector<double> v_w(n), u_w(n);
        for (size_t p = 0; p < n; ++p) {
            v_w[p] = f[p] - fo[p];
            u_w[p] = (x[p] - xo[p]) + 0.6 * v_w[p];
        }
        const double vv_w = plain::dot(v_w.data(), v_w.data(), n), qv_w = plain::dot(q.data(), v_w.data(), n);
        std::vector<double> v2_w = v_w, u2_w = u_w;
        for (size_t p = 0; p < n; ++p) {
            v2_w[p] = v2_w[p] - 0.25 * q[p];
            u2_w[p] = u2_w[p] - 0.25 * w[p];
        }
        const double xv_w = plain::dot(x.data(), v2_w.data(), n);
        std::vector<double> v3_w = v2_w, u3_w = u2_w;
        for (size_t p = 0; p < n; ++p) {
            v3_w[p] = v3_w[p] * 1.5;
            u3_w[p] = u3_w[p] * 1.5;
        }
        const double vf_w = plain::dot(v3_w.data(), xo.data(), n);
        std::vector<double> Wc(2 * n), out_w(n);
        std::copy(q.begin(), q.end(), Wc.begin());
        std::copy(w.begin(), w.end(), Wc.begin() + n);
        const double r[2] = {0.5, -inf};
        for (size_t p = 0; p < n; ++p) {
            out_w[p] = x[p] + 0.6 * f[p];
            out_w[p] = out_w[p] - r[0] * q[p];
            out_w[p] = out_w[p] - r[1] * w[p];
        }
        for (simd::Path path : cpu_paths()) {
            const bool wide = path == simd::kAvx512, m = path == simd::kAvx2;
            std::vector<double> v(n), uu(n), out(n);
            double dots[2] = {0, 0}, d = 0;
            (wide ? grid_loops::differences_dots_avx512 : m ? grid_loops::differences_dots_avx2
                                                            : grid_loops::differences_dots_sse2)(
                dots, v.data(), uu.data(), f.data(), fo.data(), x.data(), xo.data(), q.data(), 0.6, n);
            EXPECT_TRUE(same_bits(v, v_w) && same_bits(uu, u_w)) << "differences, n " << n << " path " << path;
            EXPECT_TRUE(same_bits({dots[0], dots[1]}, {vv_w, qv_w})) << "n " << n << " path " << path;
            (wide ? grid_loops::remove_dot_avx512 : m ? grid_loops::remove_dot_avx2 : grid_loops::remove_dot_sse2)(
                &d, v.data(), uu.data(), q.data(), w.data(), 0.25, x.data(), n);
            EXPECT_TRUE(same_bits(v, v2_w) && same_bits(uu, u2_w) && same_bits({d}, {xv_w}))
                << "removal, n " << n << " path " << path;
            (wide ? grid_loops::scale_dot_avx512 : m ? grid_loops::scale_dot_avx2 : grid_loops::scale_dot_sse2)(
                &d, v.data(), uu.data(), 1.5, xo.data(), n);
            EXPECT_TRUE(same_bits(v, v3_w) && same_bits(uu, u3_w) && same_bits({d}, {vf_w}))
                << "scaling, n " << n << " path " << path;
            (wide ? grid_loops::relaxed_less_avx512 : m ? grid_loops::relaxed_less_avx2
                                                        : grid_loops::relaxed_less_sse2)(
                out.data(), x.data(), f.data(), 0.6, Wc.data(), r, 2, n);
            EXPECT_TRUE(same_bits(out, out_w)) << "step, n " << n << " path " << path;
        }
    }
}

// The fill by runs marks what a node-by-node fill from the seed marks, on
// random grids of nodes above the level (sparse to dense, one row or one
// column) and on a comb whose teeth join only at one end, so that runs split
// and merge.
TEST(EqcoreLoops, ConnectedRunsAreTheNodeByNodeFill) {
    std::mt19937 gen(5);
    auto node_fill = [](const std::vector<uint8_t> &above, int32_t i0, int32_t j0, int32_t nzy,
                        int32_t nry, std::vector<uint8_t> &mask, int32_t &lo, int32_t &hi) {
        int32_t points = 0;
        std::vector<int32_t> todo;
        if (above[i0 + nzy * j0]) {
            mask[i0 + nzy * j0] = 1;
            todo.push_back(i0 + nzy * j0);
        }
        while (!todo.empty()) {
            const int32_t k = todo.back(), i = k % nzy, j = k / nzy;
            todo.pop_back();
            ++points;
            lo = std::min(lo, j);
            hi = std::max(hi, j);
            const int32_t di[4] = {-1, 1, 0, 0}, dj[4] = {0, 0, -1, 1};
            for (int d = 0; d < 4; ++d) {
                const int32_t a = i + di[d], b = j + dj[d];
                if (a < 0 || a >= nzy || b < 0 || b >= nry) continue;
                if (above[a + nzy * b] && !mask[a + nzy * b]) {
                    mask[a + nzy * b] = 1;
                    todo.push_back(a + nzy * b);
                }
            }
        }
        return points;
    };
    struct Grid {
        int32_t nzy, nry;
    };
    int cases = 0;
    for (Grid g : {Grid{1, 1}, Grid{1, 9}, Grid{9, 1}, Grid{13, 9}, Grid{40, 33}})
        for (double share : {0.3, 0.55, 0.8, 1.0}) {
            const size_t n = static_cast<size_t>(g.nzy) * g.nry;
            std::bernoulli_distribution on(share);
            std::vector<uint8_t> above(n);
            for (auto &a : above) a = on(gen);
            if (share == 0.55 && g.nzy == 40)  // a comb: teeth along z, joined at row 0
                for (int32_t j = 0; j < g.nry; ++j)
                    for (int32_t i = 0; i < g.nzy; ++i) above[i + g.nzy * j] = i == 0 || j % 2 == 0;
            for (int seed = 0; seed < 6; ++seed) {
                const int32_t i0 = static_cast<int32_t>(gen() % g.nzy), j0 = static_cast<int32_t>(gen() % g.nry);
                std::vector<uint8_t> want(n, 0), got(n, 0);
                std::vector<int32_t> stack(n);
                int32_t lo_w = g.nry, hi_w = -1, lo = g.nry, hi = -1;
                const int32_t points_w = node_fill(above, i0, j0, g.nzy, g.nry, want, lo_w, hi_w);
                const int32_t points = eqcore::connected_runs(got.data(), stack.data(), above.data(), i0,
                                                              j0, g.nzy, g.nry, &lo, &hi);
                EXPECT_EQ(got, want) << g.nzy << "x" << g.nry << " share " << share << " seed " << seed;
                EXPECT_EQ(points, points_w);
                EXPECT_EQ(lo, lo_w);
                EXPECT_EQ(hi, hi_w);
                cases += points_w > 1;
            }
        }
    EXPECT_GT(cases, 30);  // most fills spread beyond their seed
}

// The boundary Green's product from the tiles of half the matrix gives the
// bits of the whole matrix's column product (each row summed from zero in
// column order), on every path, for edges of whole and partial tiles and
// normal differences holding NaN, infinities and -0.
TEST(EqcoreLoops, BoundaryProductFromHalfTheMatrixIsTheWholeProduct) {
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> u(-1, 1);
    const int32_t T = grid_loops::kTile;
    for (auto [nr, nz] : {std::pair<int32_t, int32_t>{5, 5}, {40, 33}, {23, 65}}) {
        eqcore::GridBox box;
        box.r_min = 0.2;
        box.r_max = 1.9;
        box.z_min = -1.1;
        box.z_max = 1.3;
        box.nr = nr;
        box.nz = nz;
        const eqcore::Grid g(box);
        const std::vector<double> G = g.boundary_greens();
        // G column by column: the flux of a filament at each edge node, at
        // every boundary node, times the edge weight; the coincident node's
        // own term.
        for (int32_t e = 0; e < g.ne; ++e) {
            const double weight = g.edge_length[e] / (eqcore::kMu0 * g.edge_r[e] * 2 * g.normal_step[e]);
            std::vector<double> col(g.nb, 0.0);
            eqcore::add_filament_flux(col.data(), g.boundary_r.data(), g.boundary_z.data(), g.edge_r[e],
                                      g.edge_z[e], 0.0, weight, g.nb);
            col[g.edge_pos[e]] = eqcore::self_flux(g.edge_r[e], g.edge_length[e]) * weight;
            ASSERT_TRUE(same_bits(col, std::vector<double>(G.begin() + g.nb * e, G.begin() + g.nb * (e + 1))))
                << nr << "x" << nz << " column " << e;
        }
        std::vector<double> en(g.ne);
        for (double &v : en) v = u(gen);
        en[1] = -0.0;
        for (int special = 0; special < 2; ++special) {
            if (special) {
                en[g.ne / 2] = std::numeric_limits<double>::quiet_NaN();
                en[g.ne - 1] = std::numeric_limits<double>::infinity();
            }
            std::vector<double> want(g.nb);
            grid_loops::columns_product_sse2(want.data(), G.data(), g.nb, en.data(), g.ne, g.nb);
            std::vector<double> got(g.nb), work(g.solve_work());
            g.boundary_product(got.data(), en.data(), work.data());
            EXPECT_TRUE(same_bits(got, want)) << nr << "x" << nz << " special " << special;
            // The edge rows on each path, from the tiles directly.
            const int32_t padded = g.edge_tiles * T;
            std::vector<double> x(en), rows(padded), want_rows(padded, 0.0);
            x.resize(padded, 0.0);
            for (int32_t a = 0; a < g.ne; ++a) want_rows[a] = want[g.edge_pos[a]];
            for (simd::Path path : cpu_paths()) {
                const bool w = path == simd::kAvx512, m = path == simd::kAvx2;
                (w ? grid_loops::symmetric_product_avx512 : m ? grid_loops::symmetric_product_avx2
                                                               : grid_loops::symmetric_product_sse2)(
                    rows.data(), g.edge_flux_tiles.data(), g.edge_weight.data(), x.data(), g.edge_tiles);
                for (int32_t a = g.ne; a < padded; ++a) rows[a] = 0;  // padding rows: not part of G
                EXPECT_TRUE(same_bits(rows, want_rows)) << nr << "x" << nz << " path " << path;
            }
        }
    }
}

// The critical-point scan over the columns holding admissible nodes keeps the
// records of the whole scan, in order: on a rough map with candidates in
// every column, for admissible blocks touching the first and last columns
// and lying inside.
TEST(EqcoreLoops, ScanOfTheAdmissibleColumnsKeepsEveryRecord) {
    std::mt19937 gen(29);
    std::uniform_real_distribution<double> u(-1, 1);
    const int32_t nx = 21, ny = 17, n = nx * ny;
    std::vector<double> f(n);
    for (double &v : f) v = u(gen);
    struct Records {
        std::vector<int32_t> type, row, col, count;
    };
    auto run = [&](const std::vector<unsigned char> &admissible, int32_t j0, int32_t j1,
                   int32_t i0, int32_t i1) {
        Records r;
        r.type.assign(n, 0);
        r.row.assign(n, 0);
        r.col.assign(n, 0);
        std::vector<double> q(6 * static_cast<size_t>(n));
        std::vector<uint8_t> maybe(nx);
        critpoints_kernel::Storage c{};
        c.type = r.type.data();
        c.row = r.row.data();
        c.col = r.col.data();
        c.maybe = maybe.data();
        for (int k = 0; k < 6; ++k) c.quantity[k] = q.data() + static_cast<ptrdiff_t>(k) * n;
        c.capacity = c.allocated = n;
        critpoints_kernel::scan(c, f.data(), nx, ny, admissible.data(), [](critpoints_kernel::Storage &) {},
                                j0, j1, i0, i1);
        r.count.push_back(c.count);
        r.type.resize(c.count);
        r.row.resize(c.count);
        r.col.resize(c.count);
        return r;
    };
    // Columns and rows: at either edge, inside, the whole; ranges of rows
    // shorter and longer than the eight the pre-test skips at a time.
    struct Box {
        int32_t j0, j1, i0, i1;
    };
    for (Box b : {Box{0, 5, 2, 17}, Box{4, 11, 2, 17}, Box{9, 16, 2, 17}, Box{0, 16, 2, 17},
                  Box{0, 16, 0, 6}, Box{3, 12, 3, 13}, Box{0, 16, 14, 20}, Box{2, 9, 5, 5},
                  Box{0, 16, 0, 20}}) {
        std::vector<unsigned char> admissible(n, 0);
        for (int32_t j = b.j0; j <= b.j1; ++j)
            for (int32_t i = b.i0; i <= b.i1; ++i) admissible[i + nx * j] = (i + j) % 4 != 0 || i == 5;
        const Records whole = run(admissible, 0, -1, 0, -1),
                      part = run(admissible, b.j0, b.j1, b.i0, b.i1);
        const std::string at = std::to_string(b.j0) + ".." + std::to_string(b.j1) + " x " +
                               std::to_string(b.i0) + ".." + std::to_string(b.i1);
        EXPECT_GT(whole.count[0], b.i0 == b.i1 ? 0 : 5) << at;
        EXPECT_EQ(part.count, whole.count) << at;
        EXPECT_EQ(part.type, whole.type) << at;
        EXPECT_EQ(part.row, whole.row) << at;
        EXPECT_EQ(part.col, whole.col) << at;
    }
}

}  // namespace

// Timings against peers, measured in the same run, one core: whole module
// calls through the substitute host against
//   flux   SIZE...  fluxsolve vs a sine-transform solver on FFTW (sine_solver.h)
//   grid   SIZE...  the grid kernels vs a memcpy of the bytes each reads and writes
//   qp     FILE RD RP GAP  qpgeneral or qpbound on an instance written by
//                   run_bench.py, at the largest tolerance whose residuals are
//                   within the peer's (RD, RP, GAP)
// Each prints CSV rows: group,case,size,module_s,peer,peer_s,ratio,detail
// The time of a call is the best mean over batches of repeated calls; the
// module and its peer alternate batch by batch, so both see the same machine.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/sine_solver.h"
#include "mapgeom/grid.h"
#include "mexhost.h"

namespace {

using mexhost::Array;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Best mean seconds per call of a and of b, over alternating batches.
std::pair<double, double> race(const std::function<void()> &a, const std::function<void()> &b,
                               double budget = 0.6) {
    a();
    b();
    double t0 = now();
    a();
    const double once = std::max(now() - t0, 1e-7);
    const int reps = std::max(1, static_cast<int>(2e-3 / once));
    double best_a = 1e30, best_b = 1e30;
    const double end = now() + budget;
    int rounds = 0;
    while (rounds < 3 || (now() < end && rounds < 200)) {
        t0 = now();
        for (int k = 0; k < reps; ++k) a();
        best_a = std::min(best_a, (now() - t0) / reps);
        t0 = now();
        for (int k = 0; k < reps; ++k) b();
        best_b = std::min(best_b, (now() - t0) / reps);
        ++rounds;
    }
    return {best_a, best_b};
}

void row(const char *group, const std::string &name, const std::string &size, double t_mod,
         const char *peer, double t_peer, const std::string &detail) {
    std::printf("%s,%s,%s,%.6g,%s,%.6g,%.4f,%s\n", group, name.c_str(), size.c_str(), t_mod, peer,
                t_peer, t_mod / t_peer, detail.c_str());
    std::fflush(stdout);
}

std::string square(int n) { return std::to_string(n) + "x" + std::to_string(n); }

Array call_out(const char *name, int nlhs, const std::vector<const mxArray *> &in) {
    mexhost::CallResult r = mexhost::load(name).call(nlhs, in);
    if (!r.ok) {
        std::fprintf(stderr, "%s: [%s] %s\n", name, r.id.c_str(), r.message.c_str());
        std::exit(1);
    }
    return std::move(r.out[0]);
}

/* --- fluxsolve against the sine-transform solver --- */

void flux(int nz) {
    const int nr = nz, n = nr - 2, big_n = nz - 1, m = nz - 2;
    // A Laplace-like M with a weak radial drift, its factor sets by upward
    // elimination, and random boundary and source.
    std::vector<double> a(n), d(n), c(n);
    for (int k = 0; k < n; ++k) {
        const double bias = 0.5 / (k + 1.5);
        a[k] = -(1.0 + bias);
        c[k] = -(1.0 - bias);
        d[k] = 4.0;
    }
    std::vector<double> cq(static_cast<size_t>(n) * m), cr(cq.size()), cs(cq.size());
    for (int l = 1; l <= big_n - 1; ++l) {
        const double shift = 2.0 * std::cos(l * M_PI / big_n);
        double *q = &cq[static_cast<size_t>(n) * (l - 1)], *r = &cr[static_cast<size_t>(n) * (l - 1)];
        double *s = &cs[static_cast<size_t>(n) * (l - 1)];
        double e = d[n - 1] - shift;
        q[n - 1] = 1.0 / e;
        for (int k = n - 2; k >= 0; --k) {
            const double u = c[k] / e;
            e = (d[k] - shift) - u * a[k + 1];
            q[k] = 1.0 / e;
            r[k] = -u;
        }
        for (int k = 1; k < n; ++k) s[k] = -q[k] * a[k];
    }
    std::mt19937 gen(nz);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> fb(grid::boundary_count(nz, nr)), jy(static_cast<size_t>(m) * n), cx(n);
    for (double &v : fb) v = u(gen);
    for (double &v : jy) v = u(gen);
    for (double &v : cx) v = 1.0 + 0.1 * u(gen);
    const double ci = 0.5, co = 0.25;

    Array FB = mexhost::doubles(fb.size(), 1, fb), JY = mexhost::doubles(m, n, jy),
          CX = mexhost::doubles(n, 1, cx), CQ = mexhost::doubles(n, m, cq),
          CR = mexhost::doubles(n, m, cr), CS = mexhost::doubles(n, m, cs),
          CI = mexhost::scalar(ci), CO = mexhost::scalar(co), DZ = mexhost::scalar(0);
    const std::vector<const mxArray *> in{FB, JY, CX, CQ, CR, CS, CI, CO, DZ};
    SineSolver peer(nz, nr, cq.data(), cr.data(), cs.data());
    std::vector<double> f(static_cast<size_t>(nz) * nr);

    Array F = call_out("fluxsolve", 1, in);
    peer.solve(f.data(), fb.data(), jy.data(), cx.data(), ci, co);
    double diff = 0, scale = 0;
    for (size_t k = 0; k < f.size(); ++k) {
        diff = std::max(diff, std::fabs(F.pr()[k] - f[k]));
        scale = std::max(scale, std::fabs(f[k]));
    }
    const auto [t_mod, t_peer] = race([&] { call_out("fluxsolve", 1, in); },
                                      [&] { peer.solve(f.data(), fb.data(), jy.data(), cx.data(), ci, co); });
    char detail[96];
    std::snprintf(detail, sizeof detail, "max |difference| / max |map| = %.1e", diff / scale);
    row("fluxsolve", "fluxsolve", square(nz), t_mod, "FFTW sine transform", t_peer, detail);
}

/* --- Grid kernels against memcpy --- */

std::vector<double> smooth_map(int nz, int nr) {
    std::vector<double> f(static_cast<size_t>(nz) * nr);
    for (int j = 0; j < nr; ++j)
        for (int i = 0; i < nz; ++i)
            f[i + static_cast<size_t>(nz) * j] = std::sin(6.0 * i / nz) * std::cos(5.0 * j / nr);
    return f;
}

Array all_true(size_t m, size_t n) {
    Array L(mxCreateLogicalMatrix_730(m, n));
    std::memset(mxGetLogicals(L.get()), 1, m * n);
    return L;
}

// A module call against a memcpy of bytes (read plus written) bytes.
void against_memcpy(const char *name, int n, int nlhs, const std::vector<const mxArray *> &in,
                    size_t bytes, const std::string &detail) {
    std::vector<char> src(bytes, 1), dst(bytes);
    const auto [t_mod, t_copy] = race([&] { mexhost::load(name).call(nlhs, in); },
                                      [&] {
                                          std::memcpy(dst.data(), src.data(), bytes);
                                          asm volatile("" : : "r"(dst.data()) : "memory");
                                      });
    char note[160];
    std::snprintf(note, sizeof note, "%s; %.0f kB read+written; %.2f ns/node", detail.c_str(),
                  bytes / 1e3, t_mod * 1e9 / (double(n) * n));
    row("grid", name, square(n), t_mod, "memcpy", t_copy, note);
}

void grid_kernels(int n) {
    const size_t nn = static_cast<size_t>(n) * n, ni = static_cast<size_t>(n - 2) * (n - 2);
    Array F = mexhost::doubles(n, n, smooth_map(n, n));
    std::vector<double> coords(n);
    for (int k = 0; k < n; ++k) coords[k] = k;
    Array X = mexhost::doubles(n, 1, coords), Y = mexhost::doubles(n, 1, coords);
    Array one = mexhost::scalar(1), two = mexhost::scalar(2), level = mexhost::scalar(0.2);

    Array L = all_true(n, n);
    against_memcpy("critpoints", n, 13, {F, X, Y, two, one, one, one, one, L}, 9 * nn,
                   "every node admissible");
    Array O = all_true(n - 2, n - 2);
    against_memcpy("regionmask", n, 1, {F, level, one, O}, 8 * nn + 2 * ni, "all admitted");
    const size_t edge = grid::edge_count(n, n);
    against_memcpy("edgegrad", n, 1, {F}, 8 * 3 * edge, "two reads per edge node");

    // A profile of n*n points with n query levels, three crossings kept.
    std::vector<double> qq(nn), aq(nn), qr(n);
    for (size_t p = 0; p < nn; ++p) {
        qq[p] = std::sin(0.37 * p / n);
        aq[p] = 0.001 * p;
    }
    for (int k = 0; k < n; ++k) qr[k] = -0.95 + 1.9 * k / (n - 1);
    Array AQ = mexhost::doubles(nn, 1, aq), QQ = mexhost::doubles(nn, 1, qq),
          QR = mexhost::doubles(n, 1, qr), NAR = mexhost::scalar(3);
    against_memcpy("levelcross", n, 1, {AQ, QQ, QR, NAR}, 16 * nn + 8 * n + 8 * 3 * n,
                   "profile of n*n points, n levels, 3 crossings");

    // One point per cell, weights of the cell's corners.
    const size_t cells = static_cast<size_t>(n - 1) * (n - 1);
    Array K(mxCreateNumericMatrix_730(cells, 1, mxINT32_CLASS, mxREAL));
    std::vector<double> w(4 * cells);
    for (size_t p = 0, at = 0; p < cells; ++p) {
        const size_t i = p % (n - 1), j = p / (n - 1);
        static_cast<int32_t *>(mxGetData(K.get()))[at++] = static_cast<int32_t>(i + n * j);
        for (int c = 0; c < 4; ++c) w[4 * p + c] = 0.25 + 0.01 * c;
    }
    Array C = mexhost::doubles(4 * cells, 1, w);
    against_memcpy("gridinterp", n, 1, {F, K, C}, 8 * nn + 4 * cells + 32 * cells + 8 * cells,
                   "one point per cell");

    Array M = all_true(n, n);
    std::memset(mxGetLogicals(M.get()), 0, nn);
    for (size_t p = 0; p < nn; p += 3) mxGetLogicals(M.get())[p] = 1;
    against_memcpy("extents", n, 1, {M, X, Y}, nn, "every third cell true");

    // Points of the plane against two cones.
    std::vector<double> r(nn), z(nn);
    for (size_t p = 0; p < nn; ++p) {
        r[p] = 0.5 + std::fmod(0.618 * p, 1.0);
        z[p] = -0.5 + std::fmod(0.414 * p, 1.0);
    }
    Array RX = mexhost::doubles(2, 1, {0.0, 2.0}), ZX = mexhost::doubles(2, 1, {0.0, 0.0}),
          VRX = mexhost::doubles(2, 1, {1.0, -1.0}), VZX = mexhost::doubles(2, 1, {0.1, 0.1});
    Array R = mexhost::doubles(n, n, r), Z = mexhost::doubles(n, n, z);
    against_memcpy("sidemask", n, 1, {RX, ZX, VRX, VZX, one, R, Z}, 17 * nn,
                   "n*n points, two cone references");
}

/* --- Quadratic programmes --- */

std::vector<double> read_doubles(std::ifstream &in, size_t count) {
    std::vector<double> v(count);
    in.read(reinterpret_cast<char *>(v.data()), static_cast<std::streamsize>(count * sizeof(double)));
    return v;
}

// Instance file: int32 kind (0 general, 1 bound), n, ni, then H (packed), c,
// A (ni-by-n), b, x0, s0, z0 as doubles (bound: H, c, x0, z0).
void qp(const char *path, double rd_peer, double rp_peer, double gap_peer, double t_peer,
        int it_peer, const char *x_peer_path) {
    std::ifstream in(path, std::ios::binary);
    int32_t head[3];
    in.read(reinterpret_cast<char *>(head), sizeof head);
    const int kind = head[0], n = head[1], ni = head[2];
    const size_t np = static_cast<size_t>(n) * (n + 1) / 2;
    std::vector<double> h = read_doubles(in, np), c = read_doubles(in, n);
    std::vector<double> a, b, x0, s0, z0;
    if (kind == 0) {
        a = read_doubles(in, static_cast<size_t>(ni) * n);
        b = read_doubles(in, ni);
        x0 = read_doubles(in, n);
        s0 = read_doubles(in, ni);
        z0 = read_doubles(in, ni);
    } else {
        x0 = read_doubles(in, n);
        z0 = read_doubles(in, n);
    }
    std::ifstream xin(x_peer_path, std::ios::binary);
    std::vector<double> x_peer = read_doubles(xin, n);

    Array H = mexhost::doubles(np, 1, h), C = mexhost::doubles(n, 1, c);
    Array A = kind == 0 ? mexhost::doubles(ni, n, a) : mexhost::scalar(1);
    Array B = mexhost::doubles(ni, 1, b), X0 = mexhost::doubles(n, 1, x0),
          S0 = mexhost::doubles(ni, 1, s0), Z0 = mexhost::doubles(kind == 0 ? ni : n, 1, z0);
    const char *name = kind == 0 ? "qpgeneral" : "qpbound";
    auto inputs = [&](const Array &tol, const Array &nit) {
        return kind == 0 ? std::vector<const mxArray *>{H, C, A, B, X0, S0, Z0, tol, nit}
                         : std::vector<const mxArray *>{H, C, A, X0, Z0, tol, nit};
    };
    auto run = [&](double tol, int nit) {
        Array T = mexhost::scalar(tol), K = mexhost::scalar(nit);
        return mexhost::load(name).call(kind == 0 ? 4 : 3, inputs(T, K));
    };
    // Residuals of a result: dual |Hx + c - A'z|, primal |Ax - b - s| (bound:
    // |Hx + c - z| and the sign violation of x), mean complementarity.
    auto residuals = [&](const mexhost::CallResult &r, double *rd, double *rp, double *gap) {
        const double *x = r.out[0].pr();
        const double *z = r.out[kind == 0 ? 2 : 1].pr();
        std::vector<double> g(c);
        for (int j = 0, k = 0; j < n; ++j)
            for (int i = 0; i <= j; ++i, ++k) {
                g[i] += h[k] * x[j];
                if (i != j) g[j] += h[k] * x[i];
            }
        *rd = *rp = *gap = 0;
        if (kind == 0) {
            const double *s = r.out[1].pr();
            for (int i = 0; i < ni; ++i) {
                double ax = 0;
                for (int j = 0; j < n; ++j) {
                    ax += a[i + static_cast<size_t>(ni) * j] * x[j];
                    g[j] -= a[i + static_cast<size_t>(ni) * j] * z[i];
                }
                *rp = std::max(*rp, std::fabs(ax - b[i] - s[i]));
                *gap += s[i] * z[i] / ni;
            }
        } else {
            for (int j = 0; j < n; ++j) {
                g[j] -= z[j];
                *rp = std::max(*rp, std::max(0.0, -x[j]));
                *gap += x[j] * z[j] / n;
            }
        }
        for (int j = 0; j < n; ++j) *rd = std::max(*rd, std::fabs(g[j]));
    };
    // The largest tolerance whose residuals are within the peer's.
    double tol = 1e-3, rd = 0, rp = 0, gap = 0;
    for (; tol > 1e-13; tol /= 10) {
        mexhost::CallResult r = run(tol, 500);
        residuals(r, &rd, &rp, &gap);
        if (mxIsLogicalScalarTrue(r[kind == 0 ? 3 : 2]) && rd <= rd_peer && rp <= rp_peer &&
            gap <= gap_peer)
            break;
    }
    // Iterations: the smallest limit at which the test is met.
    int lo = 0, hi = 500;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        mexhost::CallResult r = run(tol, mid);
        (mxIsLogicalScalarTrue(r[kind == 0 ? 3 : 2]) ? hi : lo) = mid;
    }
    mexhost::CallResult r = run(tol, 500);
    double dx = 0;
    for (int j = 0; j < n; ++j) dx = std::max(dx, std::fabs(r.out[0].pr()[j] - x_peer[j]));
    Array T = mexhost::scalar(tol), K = mexhost::scalar(500);
    const std::vector<const mxArray *> args = inputs(T, K);
    const auto [t_mod, t_none] = race([&] { mexhost::load(name).call(kind == 0 ? 4 : 3, args); }, [] {},
                                      n >= 100 ? 2.0 : 0.6);
    (void)t_none;
    char detail[256];
    std::snprintf(detail, sizeof detail,
                  "TOL %.0e; iterations %d vs %d; dual residual %.1e vs %.1e; primal %.1e vs "
                  "%.1e; mean gap %.1e vs %.1e; max |x - x_cvxopt| %.1e",
                  tol, hi, it_peer, rd, rd_peer, rp, rp_peer, gap, gap_peer, dx);
    const std::string size = kind == 0 ? std::to_string(n) + "x" + std::to_string(ni)
                                       : std::to_string(n);
    row("qp", name, size, t_mod, "CVXOPT solvers.qp", t_peer, detail);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: peer_bench flux|grid SIZE... | qp FILE RD RP GAP T IT XFILE\n");
        return 2;
    }
    const std::string what = argv[1];
    if (what == "flux")
        for (int k = 2; k < argc; ++k) flux(std::atoi(argv[k]));
    else if (what == "grid")
        for (int k = 2; k < argc; ++k) grid_kernels(std::atoi(argv[k]));
    else if (what == "qp" && argc == 9)
        qp(argv[2], std::atof(argv[3]), std::atof(argv[4]), std::atof(argv[5]), std::atof(argv[6]),
           std::atoi(argv[7]), argv[8]);
    else
        return 2;
    return 0;
}

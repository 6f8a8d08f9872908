// Timings against peers, measured in the same run, one core: whole module
// calls through the substitute host against
//   flux   SIZE...  fluxsolve vs a sine-transform solver on FFTW (sine_solver.h);
//                   each row also gives the peer's transform timed alone after
//                   each run and when its plan was chosen (a new plan is made,
//                   up to three, while a run's time is more than 10% from the
//                   planning one)
//   grid   SIZE...  the grid kernels vs a memcpy moving as many bytes as each
//                   kernel reads and writes (half of them read, half written);
//                   each row also gives the kernel's fixed cost, its time at
//                   9x9, and the ratio of the time beyond it to the copy
//   qp     FILE RD RP GAP IT XFILE  qpgeneral or qpbound on an instance
//                   written by run_bench.py: the largest tolerance whose
//                   residuals are within the peer's (RD, RP, GAP), then one
//                   timing at it
//   qptime FILE TOL  one timing of the instance at TOL
//   info             the CPU model and the vector path the kernels take
// flux and grid print CSV rows
//   group,case,size,module_s,peer,peer_s,ratio,ratio_lo,ratio_hi,runs,detail
// where ratio is the median over RUNS (environment BENCH_RUNS, default and
// least 5) independent runs, ratio_lo and ratio_hi its least and greatest,
// and module_s, peer_s the medians of the two times. In one run the module
// and its peer alternate batch by batch, so both see the same machine, and
// each side's time is its best batch mean.
//
// Every timed call is checked: a refused call stops the benchmark with exit
// status 1, and so does a result that differs from the one checked before
// timing (compared after every batch, outside the time) or fails that check.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/sine_solver.h"
#include "gateway/simd.h"
#include "mapgeom/grid.h"
#include "mexhost.h"

namespace {

using mexhost::Array;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

[[noreturn]] void fail(const std::string &what) {
    std::fprintf(stderr, "peer_bench: %s\n", what.c_str());
    std::exit(1);
}

int runs() {
    const char *e = std::getenv("BENCH_RUNS");
    return std::max(5, e ? std::atoi(e) : 5);
}

// Seconds of budget for one run, from BENCH_BUDGET (default 0.3).
double budget() {
    const char *e = std::getenv("BENCH_BUDGET");
    return e ? std::atof(e) : 0.3;
}

// One run: best mean seconds per call of a and of b over alternating
// batches; check runs after every batch of a, outside the time.
std::pair<double, double> race_once(const std::function<void()> &a, const std::function<void()> &b,
                                    const std::function<void()> &check, double seconds) {
    a();
    check();
    b();
    double t0 = now();
    a();
    const double once = std::max(now() - t0, 1e-7);
    check();
    const int reps = std::max(1, static_cast<int>(2e-3 / once));
    double best_a = 1e30, best_b = 1e30;
    const double end = now() + seconds;
    int rounds = 0;
    while (rounds < 3 || (now() < end && rounds < 200)) {
        t0 = now();
        for (int k = 0; k < reps; ++k) a();
        best_a = std::min(best_a, (now() - t0) / reps);
        check();
        t0 = now();
        for (int k = 0; k < reps; ++k) b();
        best_b = std::min(best_b, (now() - t0) / reps);
        ++rounds;
    }
    return {best_a, best_b};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

struct Timing {
    double module_s, peer_s, ratio, lo, hi;
    int runs;
};

// The median of runs() independent runs, with the spread of the ratio;
// after_run, if given, runs after each (outside the times).
Timing race(const std::function<void()> &a, const std::function<void()> &b,
            const std::function<void()> &check, const std::function<void()> &after_run = {}) {
    std::vector<double> ta, tb, ratio;
    for (int r = 0; r < runs(); ++r) {
        const auto [x, y] = race_once(a, b, check, budget());
        if (after_run) after_run();
        ta.push_back(x);
        tb.push_back(y);
        ratio.push_back(x / y);
    }
    return {median(ta), median(tb), median(ratio), *std::min_element(ratio.begin(), ratio.end()),
            *std::max_element(ratio.begin(), ratio.end()), static_cast<int>(ratio.size())};
}

void row(const char *group, const std::string &name, const std::string &size, const Timing &t,
         const char *peer, const std::string &detail) {
    std::printf("%s,%s,%s,%.6g,%s,%.6g,%.4f,%.4f,%.4f,%d,%s\n", group, name.c_str(), size.c_str(),
                t.module_s, peer, t.peer_s, t.ratio, t.lo, t.hi, t.runs, detail.c_str());
    std::fflush(stdout);
}

std::string square(int n) { return std::to_string(n) + "x" + std::to_string(n); }

// A module call that must succeed.
mexhost::CallResult call_checked(const char *name, int nlhs, const std::vector<const mxArray *> &in) {
    mexhost::CallResult r = mexhost::load(name).call(nlhs, in);
    if (!r.ok) fail(std::string(name) + " refused a benchmarked call: [" + r.id + "] " + r.message);
    return r;
}

// The bytes of every output of a call.
std::vector<char> output_bytes(const mexhost::CallResult &r) {
    std::vector<char> bytes;
    for (const Array &a : r.out) {
        if (!a) continue;
        const char *p = static_cast<const char *>(mxGetData(a.get()));
        const size_t count = mxGetNumberOfElements(a.get()) * mxGetElementSize(a.get());
        bytes.insert(bytes.end(), p, p + count);
    }
    return bytes;
}

// A module and the result of its first call, which check() has accepted:
// every later call must succeed, and the last of each batch must give the
// same bytes.
struct Checked {
    Checked(const char *module, int outputs, std::vector<const mxArray *> inputs)
        : name(module), nlhs(outputs), in(std::move(inputs)) {}
    const char *name;
    int nlhs;
    std::vector<const mxArray *> in;
    mexhost::CallResult last;
    std::vector<char> want;
    void call() { last = call_checked(name, nlhs, in); }
    void same() {
        if (output_bytes(last) != want) fail(std::string(name) + ": a timed call gave a different result");
    }
};

/* --- fluxsolve against the sine-transform solver --- */

// How far apart, as a share of it, the time t0 and the farthest of [lo, hi].
double apart(double t0, double lo, double hi) {
    return std::max(std::fabs(lo / t0 - 1), std::fabs(hi / t0 - 1));
}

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
    std::vector<double> f(static_cast<size_t>(nz) * nr);

    // The two solutions agree to rounding, or the benchmark fails.
    Checked mod{"fluxsolve", 1, in};
    mod.call();
    mod.want = output_bytes(mod.last);
    const std::vector<double> got(mod.last.out[0].pr(), mod.last.out[0].pr() + f.size());

    // The peer's plan was chosen by the transform's time then; the same
    // transform is timed alone after each run. When one of those times
    // differs from the planning one by more than 10%, the plan was chosen on
    // a machine unlike the one of the runs (busy then or during a run) and
    // its row would not say what the peer costs: a new plan is made and the
    // row run again, up to three plans.
    const unsigned flags = nz <= 17 ? FFTW_ESTIMATE : FFTW_PATIENT;
    const int max_plans = 3;
    Timing t{};
    double diff = 0, scale = 0, planned = 0, alone = 0, alone_lo = 0, alone_hi = 0;
    int plans = 0;
    for (;;) {
        SineSolver peer(nz, nr, cq.data(), cr.data(), cs.data(), flags);
        ++plans;
        peer.solve(f.data(), fb.data(), jy.data(), cx.data(), ci, co);
        diff = scale = 0;
        for (size_t k = 0; k < f.size(); ++k) {
            diff = std::max(diff, std::fabs(got[k] - f[k]));
            scale = std::max(scale, std::fabs(f[k]));
        }
        if (!(diff <= 1e-9 * scale)) fail("fluxsolve and the FFTW solver disagree at " + square(nz));
        const std::vector<double> f_peer = f;
        std::vector<double> transform;
        t = race([&] { mod.call(); },
                 [&] { peer.solve(f.data(), fb.data(), jy.data(), cx.data(), ci, co); },
                 [&] {
                     mod.same();
                     if (f != f_peer) fail("the FFTW solver's result changed");
                 },
                 [&] { transform.push_back(peer.transform_seconds()); });
        planned = peer.planned_seconds();
        alone = median(transform);
        alone_lo = *std::min_element(transform.begin(), transform.end());
        alone_hi = *std::max_element(transform.begin(), transform.end());
        if (apart(planned, alone_lo, alone_hi) <= 0.10 || plans == max_plans) break;
    }
    char detail[320];
    const double apart_most = apart(planned, alone_lo, alone_hi);
    std::snprintf(detail, sizeof detail,
                  "peer's transform alone %.1f us [%.1f, %.1f] (two per solve), %.1f us when "
                  "planned (at most %.0f%% apart, %d plan%s%s); max |difference| / max |map| = %.1e",
                  alone * 1e6, alone_lo * 1e6, alone_hi * 1e6, planned * 1e6, apart_most * 100,
                  plans, plans == 1 ? "" : "s", apart_most > 0.10 ? ", STILL MORE THAN 10% APART" : "",
                  diff / scale);
    row("fluxsolve", "fluxsolve", square(nz), t, "FFTW sine transform (fastest of 3 patient plans)", detail);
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

// Seconds of a call at 9x9, where the work is next to nothing: the fixed
// cost of each grid module (checks, output creation, the host's call).
std::map<std::string, double> fixed_cost;
bool measuring_fixed = false;

// A module call against a memcpy of traffic/2 bytes: the module reads and
// writes traffic bytes in all, the copy reads half and writes half. valid
// says what is wrong with the first call's outputs, or nothing.
void against_memcpy(const char *name, int n, int nlhs, const std::vector<const mxArray *> &in,
                    size_t traffic, const std::string &detail,
                    const std::function<std::string(const mexhost::CallResult &)> &valid) {
    Checked mod{name, nlhs, in};
    mod.call();
    const std::string wrong = valid(mod.last);
    if (!wrong.empty()) fail(std::string(name) + " at " + square(n) + ": " + wrong);
    mod.want = output_bytes(mod.last);
    const size_t half = traffic / 2;
    std::vector<char> src(half, 1), dst(half);
    const Timing t = race([&] { mod.call(); },
                          [&] {
                              std::memcpy(dst.data(), src.data(), half);
                              asm volatile("" : : "r"(dst.data()) : "memory");
                          },
                          [&] { mod.same(); });
    if (dst != src) fail("memcpy");
    if (measuring_fixed) {
        fixed_cost[name] = t.module_s;
        return;
    }
    char note[300];
    const double fixed = fixed_cost.count(name) ? fixed_cost[name] : 0.0;
    std::snprintf(note, sizeof note,
                  "%s; %.0f kB read+written (copy: %.0f kB each way); %.2f ns/node; fixed cost "
                  "(a 9x9 call) %.2f us; beyond it %.2f times the copy",
                  detail.c_str(), traffic / 1e3, half / 1e3, t.module_s * 1e9 / (double(n) * n),
                  fixed * 1e6, (t.module_s - fixed) / t.peer_s);
    row("grid", name, square(n), t, "memcpy", note);
}

// Text for the first of a set of mismatches, or nothing.
std::string mismatch(size_t at, double got, double want) {
    char text[120];
    std::snprintf(text, sizeof text, "element %zu is %.17g, expected %.17g", at, got, want);
    return text;
}

void grid_kernels(int n) {
    const size_t nn = static_cast<size_t>(n) * n, ni = static_cast<size_t>(n - 2) * (n - 2);
    const std::vector<double> map = smooth_map(n, n);
    Array F = mexhost::doubles(n, n, map);
    std::vector<double> coords(n);
    for (int k = 0; k < n; ++k) coords[k] = k;
    Array X = mexhost::doubles(n, 1, coords), Y = mexhost::doubles(n, 1, coords);
    Array one = mexhost::scalar(1), two = mexhost::scalar(2), level = mexhost::scalar(0.2);
    auto at = [&](size_t i, size_t j) { return map[i + n * j]; };

    // The map has an extremum inside and saddles: it finds some, keeps all.
    Array L = all_true(n, n);
    against_memcpy("critpoints", n, 13, {F, X, Y, two, one, one, one, one, L}, 9 * nn,
                   "every node admissible", [&](const mexhost::CallResult &r) -> std::string {
                       if (!mxIsLogicalScalarTrue(r[12])) return "OK is false";
                       const size_t found = r.out[0].numel() + r.out[6].numel();
                       if (found == 0) return "no critical point found";
                       for (int k = 0; k < 12; ++k)
                           for (size_t p = 0; p < r.out[k].numel(); ++p)
                               if (!std::isfinite(r.out[k].pr()[p])) return "a value is not finite";
                       return "";
                   });
    Array O = all_true(n - 2, n - 2);
    against_memcpy("regionmask", n, 1, {F, level, one, O}, 8 * nn + 2 * ni, "all admitted",
                   [&](const mexhost::CallResult &r) -> std::string {
                       const mxLogical *m = mxGetLogicals(r[0]);
                       for (size_t j = 0; j + 2 < size_t(n); ++j)
                           for (size_t i = 0; i + 2 < size_t(n); ++i)
                               if (m[i + (n - 2) * j] != (at(i + 1, j + 1) > 0.2))
                                   return "node " + std::to_string(i) + "," + std::to_string(j);
                       return "";
                   });
    const size_t edge = grid::edge_count(n, n);
    against_memcpy("edgegrad", n, 1, {F}, 8 * 3 * edge, "two reads per edge node",
                   [&](const mexhost::CallResult &r) -> std::string {
                       // Edge order: column 1, first and last row of each
                       // interior column, last column; 4*F(b1) - F(b2).
                       std::vector<double> want;
                       for (int i = 1; i < n - 1; ++i) want.push_back(4.0 * at(i, 1) - at(i, 2));
                       for (int j = 1; j < n - 1; ++j) {
                           want.push_back(4.0 * at(1, j) - at(2, j));
                           want.push_back(4.0 * at(n - 2, j) - at(n - 3, j));
                       }
                       for (int i = 1; i < n - 1; ++i)
                           want.push_back(4.0 * at(i, n - 2) - at(i, n - 3));
                       if (r.out[0].numel() != want.size()) return "wrong size";
                       for (size_t p = 0; p < want.size(); ++p)
                           if (r.out[0].pr()[p] != want[p]) return mismatch(p, r.out[0].pr()[p], want[p]);
                       return "";
                   });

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
                   "profile of n*n points, n levels, 3 crossings",
                   [&](const mexhost::CallResult &r) -> std::string {
                       // Each level's last three crossings, walking down
                       // from the end, interpolated as (a1-a0)*t + a1.
                       int found = 0;
                       for (int k = 0; k < n; ++k) {
                           const double v = qr[k];
                           int c = 0;
                           for (size_t s = nn - 1; s-- > 0 && c < 3;) {
                               const double q0 = qq[s], q1 = qq[s + 1];
                               if (!((v - q0) * (v - q1) < 0.0 || v == q1)) continue;
                               const double t = (v - q1) / (q1 - q0);
                               const double want = v == q1 ? aq[s + 1] : (aq[s + 1] - aq[s]) * t + aq[s + 1];
                               const double got = r.out[0].pr()[k + size_t(n) * c];
                               if (got != want) return mismatch(k + size_t(n) * c, got, want);
                               ++c;
                           }
                           found += c;
                       }
                       return found == 0 ? "no crossing found" : "";
                   });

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
                   "one point per cell", [&](const mexhost::CallResult &r) -> std::string {
                       for (size_t p = 0; p < cells; ++p) {
                           const size_t k = p % (n - 1) + n * (p / (n - 1));
                           const double *c = &w[4 * p];
                           const double want = ((map[k] * c[0] + map[k + n] * c[1]) + map[k + n + 1] * c[2]) +
                                               map[k + 1] * c[3];
                           if (r.out[0].pr()[p] != want) return mismatch(p, r.out[0].pr()[p], want);
                       }
                       return "";
                   });

    Array M = all_true(n, n);
    std::memset(mxGetLogicals(M.get()), 0, nn);
    for (size_t p = 0; p < nn; p += 3) mxGetLogicals(M.get())[p] = 1;
    against_memcpy("extents", n, 1, {M, X, Y}, nn, "every third cell true",
                   [&](const mexhost::CallResult &r) -> std::string {
                       // Coordinates are the indices: the box of the true cells.
                       double want[4] = {1e300, 1e300, -1e300, -1e300};
                       for (size_t p = 0; p < nn; p += 3) {
                           const double i = double(p % n), j = double(p / n);
                           want[0] = std::min(want[0], i), want[1] = std::min(want[1], j);
                           want[2] = std::max(want[2], i), want[3] = std::max(want[3], j);
                       }
                       for (int k = 0; k < 4; ++k)
                           if (r.out[0].pr()[k] != want[k]) return mismatch(k, r.out[0].pr()[k], want[k]);
                       return "";
                   });

    // Points of the plane against two cones.
    std::vector<double> r(nn), z(nn);
    for (size_t p = 0; p < nn; ++p) {
        r[p] = 0.5 + std::fmod(0.618 * p, 1.0);
        z[p] = -0.5 + std::fmod(0.414 * p, 1.0);
    }
    const double rx[2] = {0.0, 2.0}, zx[2] = {0.0, 0.0}, vrx[2] = {1.0, -1.0}, vzx[2] = {0.1, 0.1};
    Array RX = mexhost::doubles(2, 1, {rx[0], rx[1]}), ZX = mexhost::doubles(2, 1, {zx[0], zx[1]}),
          VRX = mexhost::doubles(2, 1, {vrx[0], vrx[1]}), VZX = mexhost::doubles(2, 1, {vzx[0], vzx[1]});
    Array R = mexhost::doubles(n, n, r), Z = mexhost::doubles(n, n, z);
    against_memcpy("sidemask", n, 1, {RX, ZX, VRX, VZX, one, R, Z}, 17 * nn,
                   "n*n points, two cone references", [&](const mexhost::CallResult &res) -> std::string {
                       const mxLogical *m = mxGetLogicals(res[0]);
                       size_t admitted = 0;
                       for (size_t p = 0; p < nn; ++p) {
                           bool in = true;
                           for (int k = 0; k < 2; ++k) {
                               const double dr = r[p] - rx[k], dz = z[p] - zx[k];
                               const double dot = dr * vrx[k] + dz * vzx[k];
                               if (std::fabs(dr * vzx[k] - dz * vrx[k]) * 1.0 > dot) in = false;
                           }
                           if (m[p] != in) return "point " + std::to_string(p);
                           admitted += in;
                       }
                       return admitted == 0 ? "no point admitted" : "";
                   });
}

/* --- Quadratic programmes --- */

// Instance file: int32 kind (0 general, 1 bound), n, ni, then H (packed), c,
// A (ni-by-n), b, x0, s0, z0 as doubles (bound: H, c, x0, z0).
struct Instance {
    int kind, n, ni;
    std::vector<double> h, c, a, b, x0, s0, z0;
    Array H, C, A, B, X0, S0, Z0;
    const char *name() const { return kind == 0 ? "qpgeneral" : "qpbound"; }
    int nlhs() const { return kind == 0 ? 4 : 3; }
    std::vector<const mxArray *> inputs(const Array &tol, const Array &nit) const {
        return kind == 0 ? std::vector<const mxArray *>{H, C, A, B, X0, S0, Z0, tol, nit}
                         : std::vector<const mxArray *>{H, C, A, X0, Z0, tol, nit};
    }
    mexhost::CallResult run(double tol, int nit) const {
        Array T = mexhost::scalar(tol), K = mexhost::scalar(nit);
        return mexhost::load(name()).call(nlhs(), inputs(T, K));
    }
    bool converged(const mexhost::CallResult &r) const {
        return r.ok && mxIsLogicalScalarTrue(r[kind == 0 ? 3 : 2]);
    }
    // Residuals of a result: dual |Hx + c - A'z|, primal |Ax - b - s| (bound:
    // |Hx + c - z| and the sign violation of x), mean complementarity.
    void residuals(const mexhost::CallResult &r, double *rd, double *rp, double *gap) const {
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
    }
};

std::vector<double> read_doubles(std::ifstream &in, size_t count) {
    std::vector<double> v(count);
    in.read(reinterpret_cast<char *>(v.data()), static_cast<std::streamsize>(count * sizeof(double)));
    if (!in) fail("short instance file");
    return v;
}

Instance read_instance(const char *path) {
    std::ifstream in(path, std::ios::binary);
    int32_t head[3];
    in.read(reinterpret_cast<char *>(head), sizeof head);
    if (!in) fail(std::string("cannot read ") + path);
    Instance q;
    q.kind = head[0], q.n = head[1], q.ni = head[2];
    const int n = q.n, ni = q.ni;
    const size_t np = static_cast<size_t>(n) * (n + 1) / 2;
    q.h = read_doubles(in, np), q.c = read_doubles(in, n);
    if (q.kind == 0) {
        q.a = read_doubles(in, static_cast<size_t>(ni) * n);
        q.b = read_doubles(in, ni);
        q.x0 = read_doubles(in, n);
        q.s0 = read_doubles(in, ni);
        q.z0 = read_doubles(in, ni);
    } else {
        q.x0 = read_doubles(in, n);
        q.z0 = read_doubles(in, n);
    }
    q.H = mexhost::doubles(np, 1, q.h), q.C = mexhost::doubles(n, 1, q.c);
    q.A = q.kind == 0 ? mexhost::doubles(ni, n, q.a) : mexhost::scalar(1);
    q.B = mexhost::doubles(ni, 1, q.b), q.X0 = mexhost::doubles(n, 1, q.x0),
    q.S0 = mexhost::doubles(ni, 1, q.s0), q.Z0 = mexhost::doubles(q.kind == 0 ? ni : n, 1, q.z0);
    return q;
}

// One timing of the instance at tol: the best of repeated calls within the
// budget, every call converged with the same bytes as the first.
double qp_time(const Instance &q, double tol) {
    Array T = mexhost::scalar(tol), K = mexhost::scalar(500);
    const std::vector<const mxArray *> args = q.inputs(T, K);
    Checked mod{q.name(), q.nlhs(), args};
    mod.call();
    if (!q.converged(mod.last)) fail(std::string(q.name()) + ": the timed call did not converge");
    mod.want = output_bytes(mod.last);
    const auto [t_mod, t_none] = race_once([&] { mod.call(); }, [] {}, [&] { mod.same(); },
                                           q.n >= 100 ? 1.0 : 0.3);
    (void)t_none;
    return t_mod;
}

// The largest tolerance whose residuals are within the peer's, the least
// iteration limit that meets it, and one timing: a CSV line
//   tol,iterations,matched,module_s,detail
// with matched 0 when no tolerance down to 1e-13 reached the peer's
// residuals (the timing is then at 1e-13, and says nothing comparable).
void qp(const char *path, double rd_peer, double rp_peer, double gap_peer, int it_peer,
        const char *x_peer_path) {
    const Instance q = read_instance(path);
    std::ifstream xin(x_peer_path, std::ios::binary);
    const std::vector<double> x_peer = read_doubles(xin, q.n);
    double tol = 1e-3, rd = 0, rp = 0, gap = 0;
    bool matched = false;
    for (;; tol /= 10) {
        mexhost::CallResult r = q.run(tol, 500);
        if (!r.ok) fail(std::string(q.name()) + " refused: [" + r.id + "] " + r.message);
        q.residuals(r, &rd, &rp, &gap);
        if (q.converged(r) && rd <= rd_peer && rp <= rp_peer && gap <= gap_peer) {
            matched = true;
            break;
        }
        if (tol < 1e-12) break;
    }
    int lo = 0, hi = 500;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        (q.converged(q.run(tol, mid)) ? hi : lo) = mid;
    }
    mexhost::CallResult r = q.run(tol, 500);
    if (!q.converged(r)) fail(std::string(q.name()) + ": no convergence in 500 iterations");
    double dx = 0;
    for (int j = 0; j < q.n; ++j) dx = std::max(dx, std::fabs(r.out[0].pr()[j] - x_peer[j]));
    const double t = qp_time(q, tol);
    std::printf("%.0e,%d,%d,%.6g,TOL %.0e; iterations %d vs %d; dual residual %.1e vs %.1e; "
                "primal %.1e vs %.1e; mean gap %.1e vs %.1e; max |x - x_cvxopt| %.1e\n",
                tol, hi, matched ? 1 : 0, t, tol, hi, it_peer, rd, rd_peer, rp, rp_peer, gap,
                gap_peer, dx);
}

// The CPU's model name and the path the kernels take in this process (the
// modules decide theirs the same way, from the same CPU and variable).
void info() {
    std::string model = "unknown";
    std::ifstream cpu("/proc/cpuinfo");
    for (std::string line; std::getline(cpu, line);)
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    const char *path = simd::path() == simd::kAvx512 ? "avx512" : simd::path() == simd::kAvx2 ? "avx2" : "sse2";
    std::printf("%s,%s\n", model.c_str(), path);
}

}  // namespace

int main(int argc, char **argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "flux" && argc > 2)
        for (int k = 2; k < argc; ++k) flux(std::atoi(argv[k]));
    else if (what == "grid" && argc > 2) {
        measuring_fixed = true;
        grid_kernels(9);
        measuring_fixed = false;
        for (int k = 2; k < argc; ++k) grid_kernels(std::atoi(argv[k]));
    }
    else if (what == "qp" && argc == 8)
        qp(argv[2], std::atof(argv[3]), std::atof(argv[4]), std::atof(argv[5]), std::atoi(argv[6]),
           argv[7]);
    else if (what == "qptime" && argc == 4)
        std::printf("%.6g\n", qp_time(read_instance(argv[2]), std::atof(argv[3])));
    else if (what == "info")
        info();
    else {
        std::fprintf(stderr,
                     "usage: peer_bench flux|grid SIZE... | qp FILE RD RP GAP IT XFILE | qptime FILE TOL | info\n");
        return 2;
    }
    return 0;
}

// Timings of whole module calls, as MATLAB would make them, through the
// substitute host: argument checks, output creation, kernel and hand-out.
// A refused call ends its benchmark with an error instead of a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "mexhost.h"

namespace {

using mexhost::load;

// False, with the benchmark marked failed, when the call was refused.
bool succeeded(benchmark::State &state, const mexhost::CallResult &r) {
    // A refused call is reported as "id: message" through SkipWithError; the caller must then
    // break out of its timing loop, which is why every loop below ends on a false return.
    if (r.ok) return true;
    state.SkipWithError((r.id + ": " + r.message).c_str());
    return false;
}

// Column-major nz-by-nr map: node (i, j) sits at i + nz*j, with the product taken in size_t.
// Values are sin(0.1 i)·cos(0.07 j), so they stay within [-1, 1].
std::vector<double> smooth_map(int nz, int nr) {
    std::vector<double> f(static_cast<size_t>(nz) * nr);
    for (int j = 0; j < nr; ++j)
        for (int i = 0; i < nz; ++i)
            f[i + static_cast<size_t>(nz) * j] = std::sin(0.1 * i) * std::cos(0.07 * j);
    return f;
}

void BM_edgegrad(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    // The map is built once, outside the loop, so each iteration times only the module call and
    // its hand-out.
    mexhost::Array F = mexhost::doubles(n, n, smooth_map(n, n));
    for (auto _ : state) {
        mexhost::CallResult r = load("edgegrad").call(1, {F});
        if (!succeeded(state, r)) break;
        // Keeps the output's data pointer live, so the result cannot be discarded as unused.
        benchmark::DoNotOptimize(r.out[0].pr());
    }
}
BENCHMARK(BM_edgegrad)->Arg(65)->Arg(257)->Arg(1025);

// A Laplace-like operator on an nz-by-nr grid (nz-1 a power of two): the
// factor sets of M - 2*cos(l*pi/N)*I by upward elimination, unit source.
struct FluxProblem {
    mexhost::Array fb, jy, cx, cq, cr, cs, ci, co, dz;
};

// n = nr-2 interior radial nodes and N = nz-1; each l in 1..N-1 fills column l-1 of the three
// n-by-(nz-2) sets. The diagonal is d = 4 - 2cos(lπ/N) and the off-diagonals are -1. Elimination
// runs upward from k = n-1, so e becomes d - 1/e and q = r = 1/e. Example with d = 3: q[n-1] =
// 1/3, then e = 8/3, giving q[n-2] = 3/8 and r[n-2] = 1/3.
FluxProblem flux_problem(int nz, int nr) {
    const int n = nr - 2, big_n = nz - 1;
    std::vector<double> cq(static_cast<size_t>(n) * (nz - 2)), cr(cq.size()), cs(cq.size());
    for (int l = 1; l <= big_n - 1; ++l) {
        const double d = 4.0 - 2.0 * std::cos(l * M_PI / big_n);
        double *q = &cq[static_cast<size_t>(n) * (l - 1)], *r = &cr[static_cast<size_t>(n) * (l - 1)];
        double *s = &cs[static_cast<size_t>(n) * (l - 1)];
        double e = d;
        q[n - 1] = 1.0 / e;
        for (int k = n - 2; k >= 0; --k) {
            const double u = -1.0 / e;
            e = d - u * -1.0;
            q[k] = 1.0 / e;
            r[k] = -u;
        }
        // s[k] = -q[k]·a[k] with a = -1, so it equals q; s[0] keeps its zero.
        for (int k = 1; k < n; ++k) s[k] = q[k];
    }
    // The fields follow the module's argument order. fb has one entry per perimeter node
    // (2(nz+nr-2)) and is given no values. The source is all ones, cx is 0.01, ci and co are 0.5,
    // and dz is 0.
    return {mexhost::doubles(2 * (nz + nr - 2), 1), mexhost::doubles(nz - 2, nr - 2,
            std::vector<double>(static_cast<size_t>(nz - 2) * n, 1.0)),
            mexhost::doubles(n, 1, std::vector<double>(n, 0.01)), mexhost::doubles(n, nz - 2, cq),
            mexhost::doubles(n, nz - 2, cr), mexhost::doubles(n, nz - 2, cs), mexhost::scalar(0.5),
            mexhost::scalar(0.5), mexhost::scalar(0)};
}

void BM_fluxsolve(benchmark::State &state) {
    const int nz = static_cast<int>(state.range(0));
    // The grid is square; the sizes 65, 129 and 257 make nz-1 equal to 64, 128 and 256.
    FluxProblem p = flux_problem(nz, nz);
    for (auto _ : state) {
        mexhost::CallResult r =
            load("fluxsolve").call(1, {p.fb, p.jy, p.cx, p.cq, p.cr, p.cs, p.ci, p.co, p.dz});
        if (!succeeded(state, r)) break;
        benchmark::DoNotOptimize(r.out[0].pr());
    }
}
BENCHMARK(BM_fluxsolve)->Arg(65)->Arg(129)->Arg(257);

void BM_critpoints(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    mexhost::Array F = mexhost::doubles(n, n, smooth_map(n, n));
    // The coordinates are the indices 0..n-1 on both axes.
    std::vector<double> coords(n);
    for (int k = 0; k < n; ++k) coords[k] = k;
    mexhost::Array X = mexhost::doubles(n, 1, coords), Y = mexhost::doubles(n, 1, coords);
    mexhost::Array one = mexhost::scalar(1), dc = mexhost::scalar(2);
    mexhost::Array L(mxCreateLogicalMatrix_730(n, n));
    // Every node of the n-by-n logical mask is set true.
    std::fill(mxGetLogicals(L.get()), mxGetLogicals(L.get()) + n * n, true);
    for (auto _ : state) {
        // Thirteen outputs are asked for; dc is 2 and the four ones fill the middle arguments.
        mexhost::CallResult r = load("critpoints").call(13, {F, X, Y, dc, one, one, one, one, L});
        if (!succeeded(state, r)) break;
        benchmark::DoNotOptimize(r.out[0].pr());
    }
}
BENCHMARK(BM_critpoints)->Arg(65)->Arg(257);

void BM_regionmask(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    mexhost::Array F = mexhost::doubles(n, n, smooth_map(n, n));
    mexhost::Array level = mexhost::scalar(0.2), ip = mexhost::scalar(1);
    // The mask covers only the (n-2)-by-(n-2) interior nodes, all admitted.
    mexhost::Array O(mxCreateLogicalMatrix_730(n - 2, n - 2));
    std::fill(mxGetLogicals(O.get()), mxGetLogicals(O.get()) + (n - 2) * (n - 2), true);
    for (auto _ : state) {
        mexhost::CallResult r = load("regionmask").call(1, {F, level, ip, O});
        if (!succeeded(state, r)) break;
        // The output is logical, so its pointer comes from get() rather than pr().
        benchmark::DoNotOptimize(r.out[0].get());
    }
}
BENCHMARK(BM_regionmask)->Arg(65)->Arg(257);

// A strictly convex problem with n variables and 2n bounds written as rows.
void BM_qpgeneral(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0)), ni = 2 * n;
    std::vector<double> h(static_cast<size_t>(n) * (n + 1) / 2), c(n), a(static_cast<size_t>(ni) * n);
    for (int j = 0, k = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i, ++k) h[k] = i == j ? 2.0 + j : 1.0 / (1 + j - i);
    for (int i = 0; i < n; ++i) {
        c[i] = std::sin(i + 1.0);
        // Row i of the ni-by-n matrix A holds +1 in column i, and row n+i holds -1, so the rows
        // give x_i and -x_i, each against b = -0.3.
        a[i + static_cast<size_t>(ni) * i] = 1.0;
        a[n + i + static_cast<size_t>(ni) * i] = -1.0;
    }
    mexhost::Array H = mexhost::doubles(h.size(), 1, h), C = mexhost::doubles(n, 1, c);
    mexhost::Array A = mexhost::doubles(ni, n, a), B = mexhost::doubles(ni, 1, std::vector<double>(ni, -0.3));
    mexhost::Array X0 = mexhost::doubles(n, 1), S0 = mexhost::doubles(ni, 1, std::vector<double>(ni, 1.0));
    mexhost::Array tol = mexhost::scalar(1e-9), nit = mexhost::scalar(50);
    for (auto _ : state) {
        // S0, all ones, fills both the s0 and z0 places. The start x0 is zero, the tolerance 1e-9
        // and the iteration limit 50.
        mexhost::CallResult r = load("qpgeneral").call(4, {H, C, A, B, X0, S0, S0, tol, nit});
        if (!succeeded(state, r)) break;
        benchmark::DoNotOptimize(r.out[0].pr());
    }
}
BENCHMARK(BM_qpgeneral)->Arg(10)->Arg(40);

// The smallest call: one element, for the fixed cost of a call
// (bench/python_calls.py sets it against the same call from Python).
void BM_legendreke(benchmark::State &state) {
    // The module is looked up once, outside the loop, so only the call itself is timed.
    const mexhost::Module &module = load("legendreke");
    mexhost::Array M = mexhost::doubles(state.range(0), 1, std::vector<double>(state.range(0), 0.5));
    mexhost::Array kind = mexhost::scalar(1);
    for (auto _ : state) {
        mexhost::CallResult r = module.call(1, {M, kind});
        benchmark::DoNotOptimize(r.out[0].pr());
    }
}
BENCHMARK(BM_legendreke)->Arg(1);

}  // namespace

// Defines main, which runs every benchmark registered above.
BENCHMARK_MAIN();

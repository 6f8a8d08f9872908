// The equilibrium core's map solve (Grid::fluxsolve: the cyclic reduction
// with its upper levels by partial fractions) against the sequential form
// that the fluxsolve module keeps, on the same operator and inputs, in the
// same process: fluxsolve_kernel::flux_solve with the grid's factor sets.
// Per size, ROUNDS rounds take the two in turn, each timed over at least
// 0.1 s of repeated solves; prints the medians with the least and greatest,
// the median of the rounds' ratios, the largest difference between the two
// maps relative to the map's largest value (every round's maps are
// compared, and a difference beyond 1e-11 fails the run), the CPU and the
// vector path.
//
//   grid_solve_bench [rounds] [sizes...]   (defaults: 7; 65 129 257 513)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "eqcore/eqcore.h"
#include "gateway/simd.h"
#include "mapgeom/fluxsolve_kernel.h"

namespace {

// Seconds per call of f, over at least 0.1 s.
template <class F> double per_call(F &&f) {
    int calls = 0;
    const auto a = std::chrono::steady_clock::now();
    double elapsed = 0;
    do {
        f();
        ++calls;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
    } while (elapsed < 0.1);
    return elapsed / calls;
}

struct Stats {
    double median, lo, hi;
};
Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

std::string cpu_name() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown";
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 7;
    std::vector<int> sizes;
    for (int k = 2; k < argc; ++k) sizes.push_back(std::atoi(argv[k]));
    if (sizes.empty()) sizes = {65, 129, 257, 513};
    const char *paths[] = {"sse2", "avx2", "avx512"};
    std::printf("CPU %s; vector path %s; %d rounds, the two solves in turn\n", cpu_name().c_str(),
                paths[simd::path()], rounds);
    std::printf("%-9s %28s %28s %22s %12s\n", "grid", "Grid::fluxsolve (us)", "sequential (us)",
                "ratio", "max diff");
    int failures = 0;
    for (int n : sizes) {
        eqcore::GridBox box;
        box.r_min = 0.1;
        box.r_max = 2.0;
        box.z_min = -1.5;
        box.z_max = 1.5;
        box.nr = box.nz = n;
        const eqcore::Grid g(box);
        std::mt19937 gen(n);
        std::uniform_real_distribution<double> unit(-1, 1), source(0, 1e6);
        std::vector<double> fb(g.nb), J(static_cast<size_t>(g.nzy) * g.nry);
        for (double &v : fb) v = unit(gen);
        for (double &v : J) v = source(gen);
        std::vector<double> F(static_cast<size_t>(g.nz) * g.nr), F0(F.size());
        std::vector<double> work(g.fluxsolve_work), work0(fluxsolve_kernel::work_count(g.nz, g.nr));
        auto fractions = [&] { g.fluxsolve(F.data(), fb.data(), J.data(), work.data()); };
        auto sequential = [&] {
            fluxsolve_kernel::flux_solve(F0.data(), fb.data(), J.data(), g.CX.data(), g.CQ.data(),
                                         g.CR.data(), g.CS.data(), g.CI, g.CO, work0.data(), g.nz,
                                         g.nr, 0.0);
        };
        std::vector<double> a, b, ratio;
        double worst = 0;
        for (int r = 0; r < rounds; ++r) {
            a.push_back(per_call(fractions) * 1e6);
            b.push_back(per_call(sequential) * 1e6);
            ratio.push_back(a.back() / b.back());
            double diff = 0, top = 0;
            for (size_t k = 0; k < F.size(); ++k) {
                diff = std::max(diff, std::fabs(F[k] - F0[k]));
                top = std::max(top, std::fabs(F0[k]));
            }
            worst = std::max(worst, diff / top);
        }
        const Stats sa = stats(a), sb = stats(b), sr = stats(ratio);
        std::printf("%4dx%-4d %10.1f (%7.1f .. %7.1f) %10.1f (%7.1f .. %7.1f) %6.3f (%5.3f .. %5.3f) %12.2e\n",
                    n, n, sa.median, sa.lo, sa.hi, sb.median, sb.lo, sb.hi, sr.median, sr.lo, sr.hi,
                    worst);
        if (!(worst <= 1e-11)) {
            std::printf("  the maps differ by more than 1e-11 of the largest value\n");
            ++failures;
        }
    }
    return failures ? 1 : 0;
}

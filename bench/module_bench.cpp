// Timings of whole module calls, as MATLAB would make them, through the
// substitute host: argument checks, output creation, kernel and hand-out.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "mexhost.h"

namespace {

const mexhost::Module &module(const std::string &name) {
    static std::vector<std::unique_ptr<mexhost::Module>> loaded;
    for (const auto &m : loaded)
        if (m->path() == mexhost::module_path(name)) return *m;
    loaded.push_back(std::make_unique<mexhost::Module>(mexhost::module_path(name)));
    return *loaded.back();
}

std::vector<double> smooth_map(int nz, int nr) {
    std::vector<double> f(static_cast<size_t>(nz) * nr);
    for (int j = 0; j < nr; ++j)
        for (int i = 0; i < nz; ++i)
            f[i + static_cast<size_t>(nz) * j] = std::sin(0.1 * i) * std::cos(0.07 * j);
    return f;
}

void BM_edgegrad(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    mexhost::Array F = mexhost::doubles(n, n, smooth_map(n, n));
    for (auto _ : state) {
        mexhost::CallResult r = module("edgegrad").call(1, {F});
        benchmark::DoNotOptimize(r.out[0].pr());
    }
}
BENCHMARK(BM_edgegrad)->Arg(65)->Arg(257)->Arg(1025);

}  // namespace

BENCHMARK_MAIN();

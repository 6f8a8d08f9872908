// The core of the toolbox's example, run in the substitute MATLAB host: the
// same map as examples/demo.m, the same numbers.
#include <cmath>
#include <cstdio>
#include <vector>

#include "mexhost.h"

int main() {
    const int nz = 9, nr = 7;
    std::vector<double> f(nz * nr);
    for (int j = 0; j < nr; ++j)
        for (int i = 0; i < nz; ++i) {
            double r = 0.5 + j * (1.0 / 6.0), z = -1 + i * 0.25;
            f[i + nz * j] = (r * r - 1) * (r * r - 1) + z * z;
        }
    mexhost::Module edgegrad(mexhost::module_path("edgegrad"));
    mexhost::Array F = mexhost::doubles(nz, nr, f);
    mexhost::CallResult res = edgegrad.call(1, {F});
    if (!res.ok) {
        std::fprintf(stderr, "%s: %s\n", res.id.c_str(), res.message.c_str());
        return 1;
    }
    std::vector<double> g = res.out[0].doubles();
    std::printf("edgegrad in the standalone host: %zu edge values\n", g.size());
    std::printf("  first column : ");
    for (int k = 0; k < 7; ++k) std::printf("%.6f ", g[k]);
    double sum = 0;
    for (double v : g) sum += v;
    std::printf("\n  sum of all   : %.15g\n", sum);
    return 0;
}

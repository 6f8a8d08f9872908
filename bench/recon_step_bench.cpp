// Latency of the control loop's reconstruction step through the C interface
// (fkeq_recon_step with one iteration, then the summary and 72 boundary
// rays), on the free-boundary example's machine and equilibrium read by 24
// flux loops, 24 probes, the Rogowski coil and 8 coil currents with 1% noise.
//
//     OPENBLAS_NUM_THREADS=1 taskset -c 0 recon_step_bench [N] [STEPS] [RUNS]
//
// N: grid size (N-by-N, N - 1 a power of two; default 33); STEPS per run
// (default 100000); RUNS (default 5). Each step's wall time by
// steady_clock; per run the median, p99, p99.9 and largest; then the median
// over runs of each, with its spread (min .. max). The readings cycle
// through 64 noisy sets, so that each step starts warm from a slightly
// different answer, as in a loop that follows a discharge.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "eqcore/eqcore.h"
#include "eqcore/fkeq.h"
#include "eqcore/recon.h"

namespace {

// name, r, z, dr, dz, turns
const struct { const char *n; double r, z, dr, dz, t; } kCoils[] = {
    {"CS", 0.18, 0.0, 0.08, 1.6, 100},     {"PF1U", 0.5, 1.35, 0.15, 0.15, 50},
    {"PF1L", 0.5, -1.35, 0.15, 0.15, 50},  {"PF2U", 1.1, 1.4, 0.15, 0.15, 50},
    {"PF2L", 1.1, -1.4, 0.15, 0.15, 50},   {"PF3U", 1.95, 0.9, 0.15, 0.2, 50},
    {"PF3L", 1.95, -0.9, 0.15, 0.2, 50},   {"PF4", 2.0, 0.0, 0.15, 0.2, 50}};
const double kLimR[] = {0.45, 0.45, 0.70, 1.25, 1.62, 1.62, 1.30, 1.05, 0.70, 0.45};
const double kLimZ[] = {0.0, 0.85, 1.05, 1.00, 0.55, -0.55, -0.95, -1.08, -1.08, -0.85};

double quantile(std::vector<double> v, double q) {
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5));
    std::nth_element(v.begin(), v.begin() + k, v.end());
    return v[k];
}

}  // namespace

int main(int argc, char **argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 33;
    const long steps = argc > 2 ? std::atol(argv[2]) : 100000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;

    // The truth: the example's diverted equilibrium by the core's solver.
    eqcore::MachineDesign ms;
    std::vector<fkeq_coil> coils;
    for (const auto &k : kCoils) {
        eqcore::CoilDesign c;
        c.name = k.n;
        c.r = k.r, c.z = k.z, c.dr = k.dr, c.dz = k.dz, c.turns = k.t, c.i_min = -2e4, c.i_max = 2e4;
        ms.coils.push_back(c);
        coils.push_back({k.n, k.r, k.z, k.dr, k.dz, k.t, -2e4, 2e4, 0, 0, nullptr, 1.0, 0, 0.0});
    }
    ms.limiter_r.assign(std::begin(kLimR), std::end(kLimR));
    ms.limiter_z.assign(std::begin(kLimZ), std::end(kLimZ));
    eqcore::ShapeTargets cs;
    const double r0 = 1.0, a = 0.33, kappa = 1.6, delta = 0.3, pi = eqcore::kPi;
    const double xr = r0 - 1.1 * delta * a, xz = -1.15 * kappa * a;
    for (double deg : {0.0, 45.0, 90.0, 135.0, 180.0, 225.0, 315.0}) {
        const double t = deg * pi / 180;
        cs.isoflux.insert(cs.isoflux.end(),
                          {xr, xz, r0 + a * std::cos(t + delta * std::sin(t)), kappa * a * std::sin(t)});
    }
    cs.xpoints = {xr, xz};
    eqcore::Solver solver({0.3, 1.8, -1.2, 1.2, n, n}, ms, cs);
    eqcore::ProfileSettings ps;
    ps.ip = 300e3;
    ps.pressure = eqcore::ProfileSettings::kBetaP;
    ps.pressure_value = 0.4;
    ps.ff_shape = {1.0, 0.5};
    const eqcore::Result truth = solver.solve(ps, eqcore::SolveOptions{});

    std::vector<eqcore::Diagnostic> d;
    for (int k = 0; k < 48; ++k) {
        const double t = 2 * pi * (k % 24) / 24;
        eqcore::Diagnostic x;
        x.kind = k < 24 ? eqcore::Diagnostic::kFluxLoop : eqcore::Diagnostic::kProbe;
        x.name = std::to_string(k);
        x.r = 1.04 + 0.66 * std::cos(t), x.z = 1.16 * std::sin(t);
        x.dir_r = -0.66 * std::sin(t), x.dir_z = 1.16 * std::cos(t);
        d.push_back(x);
    }
    d.push_back({eqcore::Diagnostic::kRogowski, "Ip"});
    for (int k = 0; k < 8; ++k) {
        eqcore::Diagnostic x;
        x.kind = eqcore::Diagnostic::kCoilCurrent;
        x.coil = k;
        d.push_back(x);
    }
    const auto exact = eqcore::synthetic(*solver.grid, *solver.machine, d, truth, 0.01, false, 0);
    std::vector<fkeq_diagnostic> cd;
    for (const auto &x : exact)
        cd.push_back({x.kind, x.name.c_str(), x.r, x.z, x.dir_r, x.dir_z, x.coil, x.value, x.sigma});
    std::vector<std::vector<double>> readings;
    for (uint64_t seed = 1; seed <= 64; ++seed) {
        readings.emplace_back();
        for (const auto &x : eqcore::synthetic(*solver.grid, *solver.machine, d, truth, 0.01, true, seed))
            readings.back().push_back(x.value);
    }

    fkeq_grid grid{0.3, 1.8, -1.2, 1.2, n, n};
    fkeq_machine machine{8, coils.data(), 10, kLimR, kLimZ, INFINITY};
    fkeq_recon_options o;
    fkeq_recon_default_options(&o);
    fkeq_recon *r = nullptr;
    char err[512];
    if (fkeq_recon_create(&r, &grid, &machine, static_cast<int32_t>(cd.size()), cd.data(), &o, err,
                          sizeof err) != FKEQ_RUNNING) {
        std::fprintf(stderr, "set-up refused: %s\n", err);
        return 1;
    }
    int st = fkeq_recon_begin(r, nullptr, nullptr, 0);
    while (st == FKEQ_RUNNING) st = fkeq_recon_iterate(r);
    if (st != FKEQ_CONVERGED) {
        std::fprintf(stderr, "the first reconstruction failed: %s\n", fkeq_recon_message(r));
        return 1;
    }
    std::vector<double> br(72), bz(72);
    fkeq_recon_summary sum{};
    std::vector<double> med, p99, p999, worst;
    std::vector<double> dt(steps);
    long bad = 0;
    for (int run = 0; run < runs; ++run) {
        for (long k = 0; k < steps; ++k) {
            const auto t0 = std::chrono::steady_clock::now();
            const int s = fkeq_recon_step(r, readings[k % readings.size()].data(), 1);
            fkeq_recon_summary_of(r, &sum);
            fkeq_recon_boundary(r, 72, br.data(), bz.data());
            const auto t1 = std::chrono::steady_clock::now();
            dt[k] = std::chrono::duration<double, std::micro>(t1 - t0).count();
            bad += s != FKEQ_RUNNING && s != FKEQ_CONVERGED;
        }
        med.push_back(quantile(dt, 0.5));
        p99.push_back(quantile(dt, 0.99));
        p999.push_back(quantile(dt, 0.999));
        worst.push_back(*std::max_element(dt.begin(), dt.end()));
    }
    auto line = [&](const char *what, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        std::printf("  %-8s %9.1f us  (%.1f .. %.1f over %d runs)\n", what, v[v.size() / 2], v.front(),
                    v.back(), runs);
    };
    std::printf("control-loop step (fkeq_recon_step, 1 iteration + summary + 72 boundary rays), "
                "%dx%d grid, 57 measurements, 12 unknowns, %ld steps per run\n", n, n, steps);
    line("median", med);
    line("p99", p99);
    line("p99.9", p999);
    line("max", worst);
    std::sort(med.begin(), med.end());
    std::sort(p999.begin(), p999.end());
    std::printf("  p99.9 / median: %.2f; last step Ip %.1f kA, beta_p %.3f, chi^2 %.1f; "
                "%ld failed steps\n", p999[runs / 2] / med[runs / 2], sum.ip / 1e3, sum.beta_p, sum.chi2, bad);
    fkeq_recon_free(r);
    return bad == 0 ? 0 : 1;
}

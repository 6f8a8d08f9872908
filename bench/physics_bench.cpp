// Time of eqcore::physics on a solved 65x65 free-boundary equilibrium (the
// generic diverted machine of examples/free_boundary.py): every output with
// 101 surfaces of 64 rays, with and without the coil forces, and on a machine
// that has not yet made its force couplings; all but the forces with power
// profiles; and G EQDSK text. Prints the median of the
// repeats with the fastest and slowest, and the machine's load average, for
// the record; asserts nothing.
//
//   physics_bench [repeats]   (OPENBLAS_NUM_THREADS=1 advised)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "eqcore/eqcore.h"
#include "eqcore/geqdsk.h"
#include "eqcore/physics.h"
#include "tests/eqcore/generic_machine.h"

using namespace eqcore;

namespace {

struct Stats {
    double median, lo, hi;
};

Stats time_it(int repeats, const std::function<void()> &f) {
    std::vector<double> t;
    f();  // warm
    for (int k = 0; k < repeats; ++k) {
        const auto a = std::chrono::steady_clock::now();
        f();
        const auto b = std::chrono::steady_clock::now();
        t.push_back(std::chrono::duration<double, std::milli>(b - a).count());
    }
    std::sort(t.begin(), t.end());
    return {t[t.size() / 2], t.front(), t.back()};
}

}  // namespace

int main(int argc, char **argv) {
    const int repeats = argc > 1 ? std::max(5, std::atoi(argv[1])) : 21;
    MachineDesign ms;
    add_generic_coils(ms);
    const double lim[][2] = {{0.45, 0.0},  {0.45, 0.85},  {0.70, 1.05},  {1.25, 1.00},
                             {1.62, 0.55}, {1.62, -0.55}, {1.30, -0.95}, {1.05, -1.08},
                             {0.70, -1.08}, {0.45, -0.85}};
    for (const auto &p : lim) {
        ms.limiter_r.push_back(p[0]);
        ms.limiter_z.push_back(p[1]);
    }
    const double R0 = 1.0, A = 0.33, kappa = 1.6, delta = 0.3;
    const double xr = R0 - 1.1 * delta * A, xz = -1.15 * kappa * A;
    ShapeTargets cs;
    cs.xpoints = {xr, xz};
    for (double deg : {0.0, 45.0, 90.0, 135.0, 180.0, 225.0, 315.0}) {
        const double t = deg * kPi / 180;
        cs.isoflux.insert(cs.isoflux.end(), {xr, xz, R0 + A * std::cos(t + delta * std::sin(t)),
                                             kappa * A * std::sin(t)});
    }
    GridBox gs;
    gs.r_min = 0.3;
    gs.r_max = 1.8;
    gs.z_min = -1.2;
    gs.z_max = 1.2;
    const Solver solver(gs, ms, cs);
    ProfileSettings p;
    p.ip = 300e3;
    p.pressure = ProfileSettings::kBetaP;
    p.pressure_value = 0.4;
    p.ff_shape = {1.0, 0.5};
    p.fvac = 0.5;
    const Result res = solver.solve(p, SolveOptions());
    const Grid &g = *solver.grid;
    const Machine &m = *solver.machine;

    PhysicsOptions all, no_forces;
    no_forces.coil_forces = false;
    Physics ph;
    const Stats s_all = time_it(repeats, [&] { ph = physics(g, m, res, p, all); });
    const Stats s_nf = time_it(repeats, [&] { ph = physics(g, m, res, p, no_forces); });
    // The first call on a machine makes the field couplings its coil forces
    // come from (a copy starts without them).
    const Stats s_cold = time_it(repeats, [&] {
        const Machine fresh(m);
        ph = physics(g, fresh, res, p, all);
    });
    // The same machine with the power profiles (1 - psi_n^1.8)^1.3 scaled
    // to beta_p in the cross-section form: their integrals are tabulated.
    ProfileSettings pw = p;
    pw.shape = ProfileSettings::kPower;
    pw.alpha_m = 1.8;
    pw.alpha_n = 1.3;
    pw.pressure = ProfileSettings::kBetaPArea;
    pw.pressure_value = 0.3;
    const Result res_pw = solver.solve(pw, SolveOptions());
    const Stats s_pw = time_it(repeats, [&] { ph = physics(g, m, res_pw, pw, no_forces); });
    std::string text;
    const Stats s_g = time_it(repeats, [&] { text = geqdsk_text(geqdsk_from(g, m, res, p)); });
    double load[3] = {0, 0, 0};
    std::ifstream("/proc/loadavg") >> load[0] >> load[1] >> load[2];
    std::printf("physics of a 65x65 result (%zu filaments, %d domain nodes), %d repeats, load "
                "average %.2f %.2f %.2f:\n", m.fil_r.size(), res.domain.points, repeats, load[0],
                load[1], load[2]);
    std::printf("  all outputs (101 surfaces x 64 rays, coil forces)  median %.3f ms  [%.3f, %.3f]\n",
                s_all.median, s_all.lo, s_all.hi);
    std::printf("  all but the coil forces                           median %.3f ms  [%.3f, %.3f]\n",
                s_nf.median, s_nf.lo, s_nf.hi);
    std::printf("  all, first call on the machine (couplings made)   median %.3f ms  [%.3f, %.3f]\n",
                s_cold.median, s_cold.lo, s_cold.hi);
    std::printf("  the same, power profiles                          median %.3f ms  [%.3f, %.3f]\n",
                s_pw.median, s_pw.lo, s_pw.hi);
    std::printf("  G EQDSK record and text (65 surfaces, no forces)  median %.3f ms  [%.3f, %.3f]\n",
                s_g.median, s_g.lo, s_g.hi);
    std::printf("  (q0 %.3f, q95 %.3f, li3 %.3f, beta_n %.3f, %zu strike points)\n", ph.q0,
                ph.q95, ph.li3, ph.beta_n, ph.strike_points.size() / 2);
    return 0;
}

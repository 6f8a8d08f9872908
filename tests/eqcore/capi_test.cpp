// The equilibrium core's C interface: statuses and messages, the same
// equilibrium as the C++ solver, and iterations that allocate nothing.
#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "eqcore/eqcore.h"
#include "eqcore/fkeq.h"
#include "eqcore/recon.h"
#include "tests/alloc_count.h"

using alloc_count::allocations;
using alloc_count::counting;

extern "C" {
// Declared with C linkage so this C++ test links to the unmangled symbol that the C file defines.
int fkeq_c_solve(double *r_axis, char *message, size_t size);
}

namespace {

// The README's diverted machine, its shape and profiles.
struct Example {
    // Each coil's name points at a string literal in the constructor's table, so the names outlive
    // Example.
    std::vector<fkeq_coil> coils;
    std::vector<double> lr{0.45, 0.45, 0.70, 1.25, 1.62, 1.62, 1.30, 1.05, 0.70, 0.45};
    std::vector<double> lz{0.0, 0.85, 1.05, 1.00, 0.55, -0.55, -0.95, -1.08, -1.08, -0.85};
    std::vector<double> iso, xp;
    fkeq_grid grid{0.3, 1.8, -1.2, 1.2, 65, 65};
    fkeq_machine machine{};
    fkeq_constraints c{};
    fkeq_options o{};
    fkeq_profiles p{};

    Example() {
        const struct { const char *n; double r, z, dr, dz, t; } table[] = {
            {"CS", 0.18, 0.0, 0.08, 1.6, 100}, {"PF1U", 0.5, 1.35, 0.15, 0.15, 50},
            {"PF1L", 0.5, -1.35, 0.15, 0.15, 50}, {"PF2U", 1.1, 1.4, 0.15, 0.15, 50},
            {"PF2L", 1.1, -1.4, 0.15, 0.15, 50}, {"PF3U", 1.95, 0.9, 0.15, 0.2, 50},
            {"PF3L", 1.95, -0.9, 0.15, 0.2, 50}, {"PF4", 2.0, 0.0, 0.15, 0.2, 50}};
        for (const auto &k : table)
            coils.push_back({k.n, k.r, k.z, k.dr, k.dz, k.t, -2e4, 2e4, 0, 0, nullptr, 1.0, 0, 0.0});
        const double r0 = 1.0, a = 0.33, kappa = 1.6, delta = 0.3, pi = 3.14159265358979323846;
        // With r0 = 1, a = 0.33, kappa = 1.6 and delta = 0.3, xr = 1 - 1.1*0.3*0.33 = 0.8911 and
        // xz = -1.15*1.6*0.33 = -0.6072.
        const double xr = r0 - 1.1 * delta * a, xz = -1.15 * kappa * a;
        for (double deg : {0.0, 45.0, 90.0, 135.0, 180.0, 225.0, 315.0}) {
            const double t = deg * pi / 180;
            // Each row pairs (xr, xz) with one shape point. At 90 degrees, t = pi/2 gives R = 1 +
            // 0.33*cos(pi/2 + 0.3) ≈ 0.9025 and Z = 0.528.
            iso.insert(iso.end(), {xr, xz, r0 + a * std::cos(t + delta * std::sin(t)), kappa * a * std::sin(t)});
        }
        xp = {xr, xz};
        // machine, and c.isoflux and c.xpoints below, hold pointers into these vectors. In-place
        // edits such as ex.coils[2].i_min are seen through them, but an Example must not be copied
        // or have its vectors resized.
        machine = {static_cast<int32_t>(coils.size()), coils.data(), static_cast<int32_t>(lr.size()),
                   lr.data(), lz.data(), INFINITY};
        fkeq_default_constraints(&c);
        // Seven angles give 28 numbers, so 28 / 4 = 7 isoflux rows.
        c.n_isoflux = static_cast<int32_t>(iso.size() / 4);
        c.isoflux = iso.data();
        c.n_xpoints = 1;
        c.xpoints = xp.data();
        fkeq_default_options(&o);
        // Matched by so.relax = 1.0 in the C++ solve; the bitwise comparison depends on both using
        // the same relaxation.
        o.relax = 1.0;
        fkeq_default_profiles(&p);
        p.ip = 300e3;
        p.pressure_kind = FKEQ_PRESSURE_BETA_P;
        p.pressure = 0.4;
        p.n_ff = 2;
        // Mirrors ps.ff_shape = {1.0, 0.5} in example_profiles. ff_shape[0] is left as
        // fkeq_default_profiles sets it.
        p.ff_shape[1] = 0.5;
    }
};

// The same machine, shape and profiles for the C++ solver.
eqcore::Solver example_solver(const Example &ex) {
    eqcore::MachineDesign ms;
    for (const auto &k : ex.coils) {
        eqcore::CoilDesign cs;
        cs.name = k.name;
        cs.r = k.r; cs.z = k.z; cs.dr = k.dr; cs.dz = k.dz; cs.turns = k.turns;
        cs.i_min = k.i_min; cs.i_max = k.i_max;
        ms.coils.push_back(cs);
    }
    ms.limiter_r = ex.lr;
    ms.limiter_z = ex.lz;
    eqcore::ShapeTargets cs;
    cs.isoflux = ex.iso;
    cs.xpoints = ex.xp;
    // The grid literal repeats ex.grid and must be kept in step with it for psi to compare node by
    // node.
    return eqcore::Solver({0.3, 1.8, -1.2, 1.2, 65, 65}, ms, cs);
}

// The C++ form of Example's p; a change to either must be made to both.
eqcore::ProfileSettings example_profiles() {
    eqcore::ProfileSettings ps;
    ps.ip = 300e3;
    ps.pressure = eqcore::ProfileSettings::kBetaP;
    ps.pressure_value = 0.4;
    ps.ff_shape = {1.0, 0.5};
    return ps;
}

TEST(EquilibriumCInterface, SolvesAsTheSolverDoesAndIteratesWithoutAllocating) {
    Example ex;
    fkeq_solver *s = nullptr;
    char err[512];
    allocations = 0;
    // The count over fkeq_create must exceed 10, which shows the counter sees allocations made
    // behind the C interface. Only then does the later count of zero mean something.
    counting = true;  // set-up allocates: the count sees it
    ASSERT_EQ(fkeq_create(&s, &ex.grid, &ex.machine, &ex.c, &ex.o, err, sizeof err), FKEQ_RUNNING) << err;
    counting = false;
    EXPECT_GT(allocations.load(), 10);
    ASSERT_EQ(fkeq_solve(s, &ex.p, 0), FKEQ_CONVERGED) << fkeq_message(s);
    fkeq_summary first{};
    fkeq_summary_of(s, &first);
    EXPECT_EQ(first.status, FKEQ_CONVERGED);
    EXPECT_EQ(first.n_xpoints, 2);
    EXPECT_FALSE(first.limited);
    EXPECT_NEAR(first.ip, 300e3, 1e-6);
    EXPECT_NEAR(first.beta_p, 0.4, 1e-9);

    // The same map and currents as the C++ solver's result.
    eqcore::Solver solver = example_solver(ex);
    const eqcore::ProfileSettings ps = example_profiles();
    eqcore::SolveOptions so;
    so.relax = 1.0;
    const eqcore::Result res = solver.solve(ps, so);
    // 65 * 65 matches the grid's node counts, and currents gets one entry per coil as fkeq_ncoils
    // reports.
    std::vector<double> psi(65 * 65), currents(fkeq_ncoils(s));
    fkeq_psi(s, psi.data());
    fkeq_currents(s, currents.data());
    // memcmp demands identical bits, not closeness: the C interface must run exactly the
    // arithmetic of eqcore::Solver.
    EXPECT_EQ(0, std::memcmp(psi.data(), res.psi.data(), sizeof(double) * psi.size()));
    EXPECT_EQ(0, std::memcmp(currents.data(), res.currents.data(), sizeof(double) * currents.size()));
    EXPECT_EQ(first.iterations, res.iterations);

    // Warm from the last solve, at another current: no allocation in any
    // iteration, nor in the boundary's rays.
    ex.p.ip = 320e3;
    ASSERT_EQ(fkeq_begin(s, &ex.p, 1), FKEQ_RUNNING);
    std::vector<double> r(72), z(72);
    int status = FKEQ_RUNNING, iterations = 0;
    allocations = 0;
    counting = true;
    // Iterates until the status leaves FKEQ_RUNNING, counting calls. The result buffers r and z
    // are allocated before counting starts, so only the library's own allocations are seen.
    while (status == FKEQ_RUNNING) {
        status = fkeq_iterate(s);
        ++iterations;
    }
    // The boundary is traced inside the counting window, so it too must allocate nothing.
    fkeq_boundary(s, 72, r.data(), z.data());
    counting = false;
    EXPECT_EQ(status, FKEQ_CONVERGED) << fkeq_message(s);
    EXPECT_EQ(allocations.load(), 0) << "over " << iterations << " iterations";
    // res.iterations is the cold C++ solve's count, which the C solve equals.
    EXPECT_LT(iterations, res.iterations);  // the warm start helps
    int finite = 0;
    // A ray counts only if both coordinates are finite; more than 60 of the 72 must be.
    for (int k = 0; k < 72; ++k) finite += std::isfinite(r[k]) && std::isfinite(z[k]);
    EXPECT_GT(finite, 60);
    fkeq_free(s);
}

// The example's equilibrium read by 24 flux loops and 24 probes around it,
// a Rogowski coil and the 8 coil currents, reconstructed through the C
// interface; then control-loop steps on noisy readings that allocate nothing.
TEST(EquilibriumCInterface, ReconstructsAndStepsWithoutAllocating) {
    Example ex;
    eqcore::Solver solver = example_solver(ex);
    const eqcore::ProfileSettings ps = example_profiles();
    // Default SolveOptions here, unlike the relax = 1.0 of the first test; truth only supplies
    // readings and reference values.
    const eqcore::Result truth = solver.solve(ps, eqcore::SolveOptions{});

    std::vector<eqcore::Diagnostic> d;
    const double pi = 3.14159265358979323846;
    for (int kind = 0; kind < 2; ++kind)
        for (int k = 0; k < 24; ++k) {
            const double t = 2 * pi * k / 24;
            eqcore::Diagnostic x;
            x.kind = kind == 0 ? eqcore::Diagnostic::kFluxLoop : eqcore::Diagnostic::kProbe;
            x.name = (kind == 0 ? "FL" : "BP") + std::to_string(k);
            // The sensors lie on an ellipse centred at (1.04, 0) with half-axes 0.66 in R and 1.16
            // in Z. The direction is the derivative in t, tangent to that ellipse; at k = 6, t =
            // pi/2 gives (1.04, 1.16) with direction (-0.66, 0).
            x.r = 1.04 + 0.66 * std::cos(t);
            x.z = 1.16 * std::sin(t);
            x.dir_r = -0.66 * std::sin(t);
            x.dir_z = 1.16 * std::cos(t);
            d.push_back(x);
        }
    // Only kind and name are given; the other members take their defaults.
    d.push_back({eqcore::Diagnostic::kRogowski, "Ip"});
    for (int k = 0; k < 8; ++k) {
        eqcore::Diagnostic x;
        x.kind = eqcore::Diagnostic::kCoilCurrent;
        x.name = ex.coils[k].name;
        x.coil = k;
        d.push_back(x);
    }
    // One reading per diagnostic, in the order of d. With the fifth argument false these are the
    // readings the fit must match to 1e-6.
    const std::vector<eqcore::Diagnostic> exact =
        eqcore::synthetic(*solver.grid, *solver.machine, d, truth, 0.01, false, 0);
    std::vector<fkeq_diagnostic> cd;
    // cd keeps c_str() pointers into exact's names, so exact must stay alive and unchanged while
    // cd is in use.
    for (const auto &x : exact)
        cd.push_back({x.kind, x.name.c_str(), x.r, x.z, x.dir_r, x.dir_z, x.coil, x.value, x.sigma});
    const int32_t nd = static_cast<int32_t>(cd.size());

    fkeq_recon *r = nullptr;
    fkeq_recon_options o;
    fkeq_recon_default_options(&o);
    char err[512];
    ASSERT_EQ(fkeq_recon_create(&r, &ex.grid, &ex.machine, nd, cd.data(), &o, err, sizeof err),
              FKEQ_RUNNING) << err;
    // The expected count of unknowns is 1 + 2 + 8 + 1 = 12; the 8 is the coil count.
    ASSERT_EQ(fkeq_recon_nunknowns(r), 1 + 2 + 8 + 1);
    int status = fkeq_recon_begin(r, nullptr, nullptr, 0);
    while (status == FKEQ_RUNNING) status = fkeq_recon_iterate(r);
    ASSERT_EQ(status, FKEQ_CONVERGED) << fkeq_recon_message(r);
    fkeq_recon_summary sum{};
    fkeq_recon_summary_of(r, &sum);
    EXPECT_NEAR(sum.ip / truth.profiles.ip, 1, 1e-6);
    EXPECT_NEAR(sum.beta_p / truth.profiles.beta_p, 1, 1e-5);
    EXPECT_NEAR(sum.r_axis, truth.domain.axis[0], 1e-6);
    EXPECT_NEAR(sum.z_axis, truth.domain.axis[1], 1e-6);
    // chi2 below 1e-6 shows the fit reproduces the readings.
    EXPECT_LT(sum.chi2, 1e-6);

    // Noisy readings, one control-loop step each, warm from the last.
    std::vector<std::vector<double>> readings;
    // All ten noisy reading sets, one per seed, are built before counting starts, so their vectors
    // do not count against the steps.
    for (uint64_t seed = 1; seed <= 10; ++seed) {
        const auto noisy = eqcore::synthetic(*solver.grid, *solver.machine, d, truth, 0.01, true, seed);
        readings.emplace_back();
        for (const auto &x : noisy) readings.back().push_back(x.value);
    }
    // Sized before counting, since the loop may not allocate; u has one entry per unknown.
    std::vector<double> br(72), bz(72), u(fkeq_recon_nunknowns(r));
    int converged = 0;
    allocations = 0;
    counting = true;
    for (const auto &v : readings) {
        // Counts steps that return FKEQ_CONVERGED; all ten must, and the summary, boundary and
        // unknowns are read after each one.
        converged += fkeq_recon_step(r, v.data(), 50) == FKEQ_CONVERGED;
        fkeq_recon_summary_of(r, &sum);
        fkeq_recon_boundary(r, 72, br.data(), bz.data());
        fkeq_recon_unknowns(r, u.data());
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0) << "over " << readings.size() << " steps";
    EXPECT_EQ(converged, 10);
    // The last noisy step's current must be within 1% of the truth.
    EXPECT_NEAR(sum.ip / truth.profiles.ip, 1, 0.01);

    // Too few readings: refused with the counts.
    std::vector<double> few(nd, NAN);
    for (int k = 0; k < 5; ++k) few[k] = exact[k].value;
    EXPECT_EQ(fkeq_recon_begin(r, few.data(), nullptr, 1), FKEQ_INVALID);
    EXPECT_NE(std::strstr(fkeq_recon_message(r), "5 usable measurements"), nullptr) << fkeq_recon_message(r);
    fkeq_recon_free(r);

    // tribasis spans the same functions as pairbasis (1, 2): the same fit.
    o.basis = FKEQ_TRIBASIS;
    ASSERT_EQ(fkeq_recon_create(&r, &ex.grid, &ex.machine, nd, cd.data(), &o, err, sizeof err),
              FKEQ_RUNNING) << err;
    status = fkeq_recon_begin(r, nullptr, nullptr, 0);
    while (status == FKEQ_RUNNING) status = fkeq_recon_iterate(r);
    ASSERT_EQ(status, FKEQ_CONVERGED) << fkeq_recon_message(r);
    fkeq_recon_summary_of(r, &sum);
    EXPECT_NEAR(sum.ip / truth.profiles.ip, 1, 1e-6);
    EXPECT_NEAR(sum.beta_p / truth.profiles.beta_p, 1, 1e-5);
    fkeq_recon_free(r);
    o.n_ff = 3;
    // The same options with three ff functions are refused at create, with the reason written to
    // err.
    EXPECT_EQ(fkeq_recon_create(&r, &ex.grid, &ex.machine, nd, cd.data(), &o, err, sizeof err),
              FKEQ_INVALID);
    EXPECT_NE(std::strstr(err, "tribasis has one p' function"), nullptr) << err;
}

TEST(EquilibriumCInterface, RefusalsAndFailuresAreStatusesWithMessages) {
    Example ex;
    fkeq_solver *s = nullptr;
    char err[512] = "";
    // Index 2 is PF1L in table order, given i_min > i_max.
    ex.coils[2].i_min = 1e4;
    ex.coils[2].i_max = -1e4;
    EXPECT_EQ(fkeq_create(&s, &ex.grid, &ex.machine, &ex.c, &ex.o, err, sizeof err), FKEQ_INVALID);
    // A refused create leaves the handle null, so there is nothing to free.
    EXPECT_EQ(s, nullptr);
    EXPECT_NE(std::strstr(err, "coil PF1L: needs i_min <= i_max"), nullptr) << err;
    ex.coils[2].i_min = -2e4;
    ex.coils[2].i_max = 2e4;
    // With no regularisation, one isoflux row and no x-points, the fit has 1 row for 8 coil
    // currents, and create reports FKEQ_SINGULAR_FIT instead of FKEQ_INVALID.
    ex.c.tikhonov = 0;
    ex.c.n_isoflux = 1;
    ex.c.n_xpoints = 0;
    EXPECT_EQ(fkeq_create(&s, &ex.grid, &ex.machine, &ex.c, &ex.o, err, sizeof err), FKEQ_SINGULAR_FIT);
    EXPECT_NE(std::strstr(err, "1 constraint rows for 8 free coil currents"), nullptr) << err;
    EXPECT_EQ(fkeq_create(&s, nullptr, &ex.machine, &ex.c, &ex.o, err, sizeof err), FKEQ_INVALID);

    Example ok;
    // Three iterations are too few for this equilibrium, so a valid solve below must end in
    // FKEQ_NO_CONVERGENCE.
    ok.o.max_iterations = 3;
    ASSERT_EQ(fkeq_create(&s, &ok.grid, &ok.machine, &ok.c, &ok.o, err, sizeof err), FKEQ_RUNNING) << err;
    ok.p.ip = NAN;
    // A NaN current is refused per call. The same handle is then reused with a finite current.
    EXPECT_EQ(fkeq_solve(s, &ok.p, 0), FKEQ_INVALID);
    EXPECT_NE(std::strstr(fkeq_message(s), "ip must be finite"), nullptr) << fkeq_message(s);
    ok.p.ip = 300e3;
    EXPECT_EQ(fkeq_solve(s, &ok.p, 0), FKEQ_NO_CONVERGENCE);
    EXPECT_NE(std::strstr(fkeq_message(s), "no convergence in 3 iterations"), nullptr) << fkeq_message(s);
    fkeq_free(s);
}

TEST(EquilibriumCInterface, CallableFromC) {
    double r_axis = 0;
    char message[512];
    EXPECT_EQ(fkeq_c_solve(&r_axis, message, sizeof message), FKEQ_CONVERGED) << message;
    // The C program's small machine must put its axis within 0.02 of R = 1.05.
    EXPECT_NEAR(r_axis, 1.05, 0.02);
}

}  // namespace

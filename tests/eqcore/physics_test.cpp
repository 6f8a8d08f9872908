// The physics of an equilibrium result, the profile shapes beside pairbasis,
// and G EQDSK files.
//
// A Solov'ev equilibrium gives closed forms to measure against: with
// S = (R^2 - R0^2)^2 + b R0^2 Z^2 and psi = -C S, Grad-Shafranov holds with
// constant mu0 p' = 8 C and FF' = 2 b R0^2 C. Inside S <= S1:
//   V = pi^2 S1 / (sqrt(b) R0),
//   integral(dA/R) = pi (R0^2 - sqrt(R0^4 - S1)) / (sqrt(b) R0)
//     (from integral over [-a, a] of sqrt(a^2 - x^2)/(c + x) dx
//      = pi (c - sqrt(c^2 - a^2)), x = R^2 - R0^2),
//   I = p' V/(2 pi) + FF'/mu0 * integral(dA/R),
//   q(S) = F/(2 pi C) d/dS integral(dA/R) = F / (4 C sqrt(b) R0 sqrt(R0^4 - S)),
// and the area by a one-dimensional quadrature of a smooth integrand.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "eqcore/eqcore.h"
#include "eqcore/geqdsk.h"
#include "eqcore/physics.h"
#include "tests/eqcore/generic_machine.h"

using namespace eqcore;

namespace {

struct Solovev {
    double R0 = 1.0, C = 1.0, b = 4.0 / (1.5 * 1.5), S1 = 0.4761, fvac = 5.0;
    double pprime() const { return 8 * C / kMu0; }
    double ffprime() const { return 2 * b * R0 * R0 * C; }
    double S(double r, double z) const {
        const double x = r * r - R0 * R0;
        return x * x + b * R0 * R0 * z * z;
    }
    double F(double s) const {  // psi_a - psi = C s
        return std::copysign(std::sqrt(fvac * fvac + 2 * ffprime() * C * (S1 - s)), fvac);
    }
    double volume(double s) const { return kPi * kPi * s / (std::sqrt(b) * R0); }
    double inv_r(double s) const {
        return kPi * (R0 * R0 - std::sqrt(R0 * R0 * R0 * R0 - s)) / (std::sqrt(b) * R0);
    }
    double current(double s) const {
        return pprime() * volume(s) / (2 * kPi) + ffprime() / kMu0 * inv_r(s);
    }
    // dV/d|psi| = pi^2 / (sqrt(b) R0 |C|) on every surface; the averages
    // <A> = d/dV of the integral of A dV: <1/R^2> = 1/sqrt(R0^4 - S) (from
    // the integral of dA/R), and <|grad psi|^2/R^2> = 2 pi mu0 I / (dV/dpsi)
    // by Ampere's law (oint |grad psi|/R dl = mu0 I, and dV/dpsi = 2 pi
    // oint R dl/|grad psi|).
    double dvdpsi() const { return kPi * kPi / (std::sqrt(b) * R0 * std::fabs(C)); }
    double avg_inv_r2(double s) const { return 1 / std::sqrt(R0 * R0 * R0 * R0 - s); }
    double avg_grad2(double s) const { return 2 * kPi * kMu0 * std::fabs(current(s)) / dvdpsi(); }
    double q(double s) const {
        return F(s) / (4 * C * std::sqrt(b) * R0 * std::sqrt(R0 * R0 * R0 * R0 - s));
    }
    double area(double s) const {  // 2/(sqrt(b) R0) * integral sqrt(s - x^2)/(2 sqrt(x + R0^2)) dx
        const int n = 20000;
        double sum = 0;
        const double a = std::sqrt(s);
        for (int k = 0; k < n; ++k) {  // x = a sin(t), midpoint rule in t (smooth, periodic ends)
            const double t = -kPi / 2 + kPi * (k + 0.5) / n;
            const double c = std::cos(t);
            sum += a * c * a * c / std::sqrt(a * std::sin(t) + R0 * R0);
        }
        return sum * (kPi / n) / (std::sqrt(b) * R0);
    }
};

// A result holding the Solov'ev map on an n-by-n grid: its exact axis and
// boundary level, the mask S <= S1, and the flat profiles' state from
// profile_current (power shape with alpha_n = 0), scaled to the exact p_axis
// and to the current the mask carries.
struct Fixture {
    Solovev sv;
    std::unique_ptr<Grid> grid;
    std::unique_ptr<Machine> machine;
    Result res;
    ProfileSettings given;

    Fixture(int32_t n, Solovev s, double r_lo, double r_hi, double z_half) : sv(s) {
        GridBox gs;
        gs.r_min = r_lo;
        gs.r_max = r_hi;
        gs.z_min = -z_half;
        gs.z_max = z_half;
        gs.nr = gs.nz = n;
        grid = std::make_unique<Grid>(gs);
        MachineDesign ms;
        CoilDesign far;
        far.name = "far";
        far.r = r_hi + 1;
        far.z = 0;
        far.dr = far.dz = 0.1;
        ms.coils.push_back(far);
        machine = std::make_unique<Machine>(ms);
        const Grid &g = *grid;
        res.nz = res.nr = n;
        res.psi.resize(static_cast<size_t>(n) * n);
        for (int32_t j = 0; j < n; ++j)
            for (int32_t i = 0; i < n; ++i) res.psi[g.node(i, j)] = -sv.C * sv.S(g.r[j], g.z[i]);
        Domain &d = res.domain;
        d.axis[0] = sv.R0;
        d.axis[1] = 0;
        d.axis[2] = 0;
        d.psi_boundary = -sv.C * sv.S1;
        d.limited = true;
        d.mask.assign(static_cast<size_t>(g.nzy) * g.nry, 0);
        double ip = 0;
        for (int32_t j = 0; j < g.nry; ++j)
            for (int32_t i = 0; i < g.nzy; ++i)
                if (sv.S(g.r[j + 1], g.z[i + 1]) <= sv.S1) {
                    d.mask[i + static_cast<size_t>(g.nzy) * j] = 1;
                    ++d.points;
                    const double r = g.r[j + 1];
                    ip += (r * sv.pprime() + sv.ffprime() / (kMu0 * r)) * g.dr * g.dz;
                }
        given.ip = ip;
        given.shape = ProfileSettings::kPower;
        given.alpha_m = 1;
        given.alpha_n = 0;
        given.pressure = ProfileSettings::kAxis;
        given.pressure_value = sv.pprime() * sv.C * sv.S1;
        given.fvac = sv.fvac;
        check_profiles(given);
        res.J.resize(static_cast<size_t>(g.nzy) * g.nry);
        std::vector<double> scratch(profile_work(g));
        profile_current(g, res.J.data(), res.profiles, given, res.psi.data(), d, scratch.data());
    }
};

double rel(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

}  // namespace

// q on the axis and on surfaces, volume, area and enclosed current against
// the closed forms, at three grids: second order or better, and the stated
// accuracy at 129x129.
TEST(Solovev, SurfaceQuantitiesConvergeToClosedForms) {
    const int32_t sizes[3] = {33, 65, 129};
    const double probe_levels[3] = {0.25, 0.6, 1.0};
    struct Err {
        double q0 = 0, q = 0, volume = 0, area = 0, current = 0, averages = 0;
    } err[3];
    for (int s = 0; s < 3; ++s) {
        Fixture fx(sizes[s], Solovev(), 0.3, 1.6, 0.8);
        const Solovev &sv = fx.sv;
        // The profiles came back as the Solov'ev constants.
        EXPECT_LT(rel(fx.res.profiles.coefficients[0], sv.pprime()), 1e-12);
        EXPECT_LT(rel(fx.res.profiles.coefficients[1], sv.ffprime()), 1e-9);
        PhysicsOptions o;
        o.n_theta = 256;  // the angle's error well below the grid's
        o.psi_n = {0.0, probe_levels[0], probe_levels[1], probe_levels[2]};
        const Physics ph = physics(*fx.grid, *fx.machine, fx.res, fx.given, o);
        err[s].q0 = rel(ph.q0, sv.q(0));
        EXPECT_EQ(ph.q[0], ph.q0);
        for (int k = 0; k < 3; ++k) {
            const double S = probe_levels[k] * sv.S1;
            err[s].q = std::max(err[s].q, rel(ph.q[k + 1], sv.q(S)));
            err[s].volume = std::max(err[s].volume, rel(ph.volume[k + 1], sv.volume(S)));
            err[s].area = std::max(err[s].area, rel(ph.area[k + 1], sv.area(S)));
            err[s].current = std::max(err[s].current, rel(ph.current[k + 1], sv.current(S)));
            EXPECT_LT(rel(ph.F[k + 1], sv.F(S)), 1e-12);
            const double b2 = sv.F(S) * sv.F(S) * sv.avg_inv_r2(S) + sv.avg_grad2(S);
            err[s].averages = std::max({err[s].averages, rel(ph.avg_inv_r2[k + 1], sv.avg_inv_r2(S)),
                                        rel(ph.avg_grad_psi2_r2[k + 1], sv.avg_grad2(S)),
                                        rel(ph.avg_b2[k + 1], b2)});
        }
        std::printf("  %3dx%-3d relative errors: q0 %.2e  q %.2e  volume %.2e  area %.2e  "
                    "current %.2e  averages %.2e\n", sizes[s], sizes[s], err[s].q0, err[s].q,
                    err[s].volume, err[s].area, err[s].current, err[s].averages);
    }
    EXPECT_LT(err[2].q0, 1e-3);
    EXPECT_LT(err[2].volume, 1e-4);
    // Second order or better: over the two halvings of the step each error
    // falls by 12 or more (16 at second order), and by 3.5 or more over the
    // last, unless it is already at the level of rounding.
    const double e[3][6] = {
        {err[0].q0, err[0].q, err[0].volume, err[0].area, err[0].current, err[0].averages},
        {err[1].q0, err[1].q, err[1].volume, err[1].area, err[1].current, err[1].averages},
        {err[2].q0, err[2].q, err[2].volume, err[2].area, err[2].current, err[2].averages}};
    const char *names[6] = {"q0", "q", "volume", "area", "current", "averages"};
    for (int k = 0; k < 6; ++k) {
        EXPECT_TRUE(e[2][k] < 1e-10 || e[2][k] <= e[0][k] / 12) << names[k] << ": " << e[0][k] << " to " << e[2][k];
        EXPECT_TRUE(e[2][k] < 1e-10 || e[2][k] <= e[1][k] / 3.5) << names[k] << ": " << e[1][k] << " to " << e[2][k];
    }
}

// The signs under COCOS 7: C < 0 makes Ip negative (the axis a minimum of
// psi), fvac < 0 reverses B_phi; q takes the sign of Ip times that of F, the
// enclosed current that of Ip, F that of fvac, and nothing else changes.
TEST(Solovev, SignsFollowIpAndTheField) {
    Solovev plain;
    Fixture ref(65, plain, 0.3, 1.6, 0.8);
    const Physics base = physics(*ref.grid, *ref.machine, ref.res, ref.given);
    for (double c : {1.0, -1.0})
        for (double f : {1.0, -1.0}) {
            Solovev sv;
            sv.C *= c;
            sv.fvac *= f;
            Fixture fx(65, sv, 0.3, 1.6, 0.8);
            const Physics ph = physics(*fx.grid, *fx.machine, fx.res, fx.given);
            SCOPED_TRACE("C sign " + std::to_string(c) + ", fvac sign " + std::to_string(f));
            EXPECT_EQ(ph.ip > 0, c > 0);
            EXPECT_NEAR(ph.q0, c * f * base.q0, 1e-12 * base.q0);
            EXPECT_NEAR(ph.q95, c * f * base.q95, 1e-12 * base.q95);
            EXPECT_NEAR(ph.F.back(), f * base.F.back(), 1e-12 * base.F.back());
            EXPECT_NEAR(ph.current.back(), c * base.current.back(), 1e-9 * base.current.back());
            EXPECT_NEAR(ph.volume.back(), base.volume.back(), 1e-12 * base.volume.back());
            EXPECT_NEAR(ph.p[0], base.p[0], 1e-9 * base.p[0]);
            EXPECT_NEAR(ph.beta_t, base.beta_t, 1e-9 * base.beta_t);
            EXPECT_NEAR(ph.li3, base.li3, 1e-12 * base.li3);
        }
}

// The shape of the Solov'ev boundary (R_max, R_min where Z = 0, the top at
// R = R0 exactly, Z_max = sqrt(S1 / b) / R0), dV/dpsi, and the global
// quantities against their closed forms.
TEST(Solovev, ShapeAndGlobals) {
    Fixture fx(129, Solovev(), 0.3, 1.6, 0.8);
    const Solovev &sv = fx.sv;
    const Physics ph = physics(*fx.grid, *fx.machine, fx.res, fx.given);
    const double ro = std::sqrt(sv.R0 * sv.R0 + std::sqrt(sv.S1));
    const double ri = std::sqrt(sv.R0 * sv.R0 - std::sqrt(sv.S1));
    const double zt = std::sqrt(sv.S1 / sv.b) / sv.R0;
    const double a = (ro - ri) / 2, rg = (ro + ri) / 2;
    EXPECT_NEAR(ph.r_axis, sv.R0, 1e-6);  // the interpolant's own maximum
    EXPECT_NEAR(ph.minor_radius, a, 1e-4 * a);
    EXPECT_NEAR(ph.r_geo, rg, 1e-4 * a);
    EXPECT_NEAR(ph.elongation, zt / a, 1e-3);
    EXPECT_NEAR(ph.triangularity_upper, (rg - sv.R0) / a, 1e-3);
    EXPECT_NEAR(ph.triangularity_lower, (rg - sv.R0) / a, 1e-3);
    EXPECT_NEAR(ph.shafranov_shift, sv.R0 - rg, 1e-4 * a);
    EXPECT_NEAR(ph.aspect_ratio, rg / a, 1e-3 * rg / a);
    // V is linear in S, so dV/d|psi| = pi^2 / (sqrt(b) R0 C) on every surface.
    for (size_t k = 0; k < ph.dvdpsi.size(); ++k)
        EXPECT_LT(rel(ph.dvdpsi[k], sv.dvdpsi()), 1e-4) << "psi_n " << ph.psi_n[k];
    // Globals, as sums over the domain's nodes (the solve's own discrete
    // integrals; their staircase edge makes them first order): with
    // integral(p dV) = p' C S1^2/2 dV/dS and integral(Bp^2 dV) = 2 pi mu0 C
    // integral(I dS) over [0, S1].
    const double dvds = kPi * kPi / (std::sqrt(sv.b) * sv.R0);
    const double pv = sv.pprime() * sv.C * sv.S1 * sv.S1 / 2 * dvds, ip = sv.current(sv.S1);
    double isum = 0;
    for (int k = 0; k < 2000; ++k) isum += sv.current(sv.S1 * (k + 0.5) / 2000);
    const double bp2 = 2 * kPi * kMu0 * sv.C * isum * sv.S1 / 2000;
    const double b0 = sv.fvac / rg;
    const struct { const char *name; double got, want; } globals[] = {
        {"ip", ph.ip, ip},
        {"plasma_volume", ph.plasma_volume, sv.volume(sv.S1)},
        {"plasma_area", ph.plasma_area, sv.area(sv.S1)},
        {"beta_p", ph.beta_p, 4 * pv / (kMu0 * ip * ip * sv.R0)},
        {"stored_energy", ph.stored_energy, 1.5 * pv},
        {"beta_t", ph.beta_t, 2 * kMu0 * pv / sv.volume(sv.S1) / (b0 * b0)},
        {"li2", ph.li2, 2 * bp2 / (kMu0 * kMu0 * ip * ip * sv.R0)},
        {"li3", ph.li3, 2 * bp2 / (kMu0 * kMu0 * ip * ip * rg)}};
    for (const auto &c : globals) {
        std::printf("  %-14s %.6g, closed form %.6g (relative %.1e)\n", c.name, c.got, c.want,
                    rel(c.got, c.want));
        EXPECT_LT(rel(c.got, c.want), 1e-2) << c.name;
    }
    // The polygon is closed and lies on the boundary level.
    ASSERT_GE(ph.lcfs.size(), 2u * 129);
    EXPECT_EQ(ph.lcfs[0], ph.lcfs[ph.lcfs.size() - 2]);
    EXPECT_EQ(ph.lcfs[1], ph.lcfs.back());
    for (size_t k = 0; k < ph.lcfs.size(); k += 2)
        EXPECT_NEAR(sv.S(ph.lcfs[k], ph.lcfs[k + 1]), sv.S1, 1e-6);
    // psi_n on the grid: 0 on the axis, 1 on the boundary level.
    const Grid &g = *fx.grid;
    for (int32_t j = 0; j < g.nr; j += 16)
        for (int32_t i = 0; i < g.nz; i += 16)
            EXPECT_NEAR(ph.psi_n_grid[g.node(i, j)], sv.S(g.r[j], g.z[i]) / sv.S1, 1e-12);
}

// Large aspect ratio, near-circular section (b = 4): q at the edge against
// a B0 / (R0 Bp), Bp = mu0 Ip / (2 pi a), which holds to O(epsilon).
TEST(Solovev, LargeAspectRatioCircularLimit) {
    Solovev sv;
    sv.R0 = 10;
    sv.b = 4;
    const double a = 0.5, eps = a / sv.R0;
    sv.S1 = std::pow((sv.R0 + a) * (sv.R0 + a) - sv.R0 * sv.R0, 2);
    sv.fvac = 50;
    sv.C = 0.003;  // q about 2
    Fixture fx(129, sv, 9.3, 10.7, 0.7);
    const Physics ph = physics(*fx.grid, *fx.machine, fx.res, fx.given);
    const double b0 = sv.fvac / sv.R0;
    const double bp = kMu0 * ph.current.back() / (2 * kPi * ph.minor_radius);
    const double cylinder = ph.minor_radius * b0 / (sv.R0 * bp);
    std::printf("  epsilon %.3f: q(a) %.5f, a B0/(R0 Bp) %.5f, relative difference %.2e\n", eps,
                ph.q.back(), cylinder, rel(ph.q.back(), cylinder));
    EXPECT_LT(rel(ph.q.back(), cylinder), 2 * eps);
    EXPECT_GT(ph.q.back(), 0);  // Ip and B_phi both positive
}

namespace {

// A machine with up-down mirror coils and limiter, solved as a double null.
struct Symmetric {
    std::unique_ptr<Solver> solver;
    Result res;
    ProfileSettings given;
};

Symmetric symmetric_solve(const ProfileSettings &given, bool diverted) {
    MachineDesign ms;
    add_generic_coils(ms);
    const double lim[][2] = {{0.45, 0.0},   {0.45, 0.85},  {0.70, 1.08},  {1.05, 1.08},
                             {1.30, 0.95},  {1.62, 0.55},  {1.62, -0.55}, {1.30, -0.95},
                             {1.05, -1.08}, {0.70, -1.08}, {0.45, -0.85}};
    for (const auto &p : lim) {
        ms.limiter_r.push_back(p[0]);
        ms.limiter_z.push_back(p[1]);
    }
    ShapeTargets cs;
    const double R0 = 1.0, A = 0.33;
    if (diverted) {  // a double null
        const double kappa = 1.6, delta = 0.3;
        const double xr = R0 - 1.1 * delta * A, xz = -1.15 * kappa * A;
        cs.xpoints = {xr, xz, xr, -xz};
        for (double deg : {0.0, 45.0, 135.0, 180.0, 225.0, 315.0}) {
            const double t = deg * kPi / 180;
            cs.isoflux.insert(cs.isoflux.end(), {xr, xz, R0 + A * std::cos(t + delta * std::sin(t)),
                                                 kappa * A * std::sin(t)});
        }
        cs.isoflux.insert(cs.isoflux.end(), {xr, xz, xr, -xz});
    } else {  // limited, on the inner wall
        const double kappa = 1.2, delta = 0.2;
        for (double deg : {45.0, 90.0, 135.0, 180.0, 225.0, 270.0, 315.0}) {
            const double t = deg * kPi / 180;
            cs.isoflux.insert(cs.isoflux.end(), {R0 + A, 0.0, R0 + A * std::cos(t + delta * std::sin(t)),
                                                 kappa * A * std::sin(t)});
        }
    }
    GridBox gs;
    gs.r_min = 0.3;
    gs.r_max = 1.8;
    gs.z_min = -1.2;
    gs.z_max = 1.2;
    Symmetric s;
    s.solver = std::make_unique<Solver>(gs, ms, cs);
    s.given = given;
    SolveOptions o;
    s.res = s.solver->solve(given, o);
    return s;
}

ProfileSettings pairbasis_profiles() {
    ProfileSettings p;
    p.ip = 300e3;
    p.pressure = ProfileSettings::kBetaP;
    p.pressure_value = 0.4;
    p.ff_shape = {1.0, 0.5};
    p.fvac = 0.5;
    return p;
}

// How far traced surfaces stray from the interpolant they stand on, over
// the levels psi_n in (0, top]: the largest psi_n of the bicubic at a
// point off its level, and the largest relative differences of the
// circulation and <|grad psi|^2/R^2> from those summed with the bicubic's
// gradient at the points.
struct Stray {
    double off = 0, circ = 0, avg = 0;
};
Stray stray_from_interpolant(const Grid &g, const double *psi, const double axis[3],
                             double psi_boundary, double top) {
    const FluxMap fm = grid_map(g, psi, axis, psi_boundary);
    std::vector<double> levels;
    for (int k = 1; k <= 100 && k <= top * 100 + 0.5; ++k) levels.push_back(k / 100.0);
    const int32_t n = 64;
    const Surfaces s = trace_surfaces(fm, levels, n);
    Stray e;
    for (size_t l = 0; l < levels.size(); ++l) {
        double sc = 0, sv = 0, sg = 0;
        for (int32_t k = 0; k < n; ++k) {
            const double r = s.r[l * n + k], z = s.z[l * n + k];
            const Stencil st = bicubic(g, r, z);
            double v = 0, pr = 0, pz = 0;
            for (int q = 0; q < 16; ++q) {
                v += psi[st.index[q]] * st.w[q];
                pr += psi[st.index[q]] * st.wr[q];
                pz += psi[st.index[q]] * st.wz[q];
            }
            e.off = std::max(e.off, std::fabs((v - axis[2]) / (psi_boundary - axis[2]) - levels[l]));
            const double th = 2 * kPi * k / n, t = std::hypot(r - axis[0], z - axis[1]);
            const double w = t / std::fabs(pr * std::cos(th) + pz * std::sin(th));
            sc += w / r;
            sv += r * w;
            sg += (pr * pr + pz * pz) / r * w;
        }
        e.circ = std::max(e.circ, rel(s.circ[l], sc * 2 * kPi / n));
        e.avg = std::max(e.avg, rel(s.avg_grad_psi2_r2[l], sg / sv));
    }
    return e;
}

const Symmetric &solved() {  // the double null, solved once
    static const Symmetric s = symmetric_solve(pairbasis_profiles(), true);
    return s;
}

}  // namespace

// The global invariants of solved equilibria, for each way of scaling the
// pressure: beta_p (or p on the axis) as asked, Ip from the current density,
// the enclosed current on the last closed surface, and on the symmetric
// machine forces whose vertical parts cancel.
TEST(Solved, InvariantsForEachProfileKind) {
    ProfileSettings power = pairbasis_profiles();
    power.shape = ProfileSettings::kPower;
    power.alpha_m = 1.8;
    power.alpha_n = 1.3;
    power.pressure = ProfileSettings::kBetaPArea;
    power.pressure_value = 0.3;
    ProfileSettings axis = power;
    axis.pressure = ProfileSettings::kAxis;
    axis.pressure_value = 2e3;
    ProfileSettings table = pairbasis_profiles();
    table.shape = ProfileSettings::kTable;
    table.table_psi_n = {0, 0.3, 0.7, 1};
    table.table_pprime = {1e4, 8e3, 4e3, 0};
    table.table_ffprime = {0.2, 0.15, 0.05, 0.0};
    table.pressure = ProfileSettings::kBetaP;
    table.pressure_value = 0.25;
    ProfileSettings given = table;  // p' exactly as tabulated
    given.pressure = ProfileSettings::kGiven;
    const struct {
        const char *name;
        ProfileSettings given;
    } cases[] = {{"pairbasis, beta_p", pairbasis_profiles()},
                 {"table, given", given},
                 {"power, beta_p_area", power},
                 {"power, p_axis", axis},
                 {"table, beta_p", table}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Symmetric s = symmetric_solve(c.given, false);
        const Physics ph = physics(*s.solver->grid, *s.solver->machine, s.res, s.given);
        EXPECT_LT(rel(ph.ip, c.given.ip), 1e-12);
        if (c.given.pressure == ProfileSettings::kBetaP) {
            EXPECT_LT(rel(ph.beta_p, c.given.pressure_value), 1e-12);
        }
        if (c.given.pressure == ProfileSettings::kBetaPArea) {
            EXPECT_LT(rel(ph.beta_p_area, c.given.pressure_value), 1e-12);
        }
        if (c.given.pressure == ProfileSettings::kGiven) {  // psi_n 0, 0.3, 0.7: the table's p'
            for (int k : {0, 1, 2}) {
                const size_t at = static_cast<size_t>(std::lround(c.given.table_psi_n[k] * 100));
                EXPECT_LT(rel(ph.pprime[at], c.given.table_pprime[k]), 1e-12);
            }
        }
        if (c.given.pressure == ProfileSettings::kAxis) {
            EXPECT_LT(rel(ph.p[0], c.given.pressure_value), 1e-12);
        }
        EXPECT_LT(rel(ph.current.back(), c.given.ip), 2e-2) << "contour current " << ph.current.back();
        double fz = 0, fmax = 0;
        for (size_t k = 0; k < ph.coil_force_z.size(); ++k) {
            fz += ph.coil_force_z[k];
            fmax = std::max(fmax, std::fabs(ph.coil_force_z[k]));
        }
        EXPECT_LT(std::fabs(fz), 1e-6 * fmax) << "net vertical force " << fz << " N of " << fmax;
        for (int k : {1, 3, 5}) {  // mirror pairs: upper k, lower k + 1
            EXPECT_NEAR(ph.coil_force_z[k], -ph.coil_force_z[k + 1], 1e-6 * fmax);
            EXPECT_NEAR(ph.coil_force_r[k], ph.coil_force_r[k + 1], 1e-6 * fmax);
        }
        EXPECT_NEAR(ph.triangularity_upper, ph.triangularity_lower, 1e-4);
        EXPECT_GT(ph.q95, ph.q0);
        EXPECT_TRUE(std::isfinite(ph.li1) && std::isfinite(ph.li2) && std::isfinite(ph.li3) &&
                    std::isfinite(ph.beta_n) && ph.stored_energy > 0);
        std::printf("  %-18s q0 %.3f q95 %.3f beta_p %.4f beta_p_area %.4f beta_t %.4f beta_n "
                    "%.3f li1 %.3f li2 %.3f li3 %.3f kappa %.3f delta %.3f/%.3f I(1)/Ip-1 %.1e\n",
                    c.name, ph.q0, ph.q95, ph.beta_p, ph.beta_p_area, ph.beta_t, ph.beta_n,
                    ph.li1, ph.li2, ph.li3, ph.elongation, ph.triangularity_upper,
                    ph.triangularity_lower, ph.current.back() / c.given.ip - 1);
    }
}

namespace {

// The coil forces as their definition reads: every filament of every coil in
// the field of each plasma node's filament and each filament of the other
// coils, one ring at a time.
void direct_forces(const Grid &g, const Machine &m, const Result &res, const ProfileSettings &given,
                   std::vector<double> &fr, std::vector<double> &fz) {
    const Domain &d = res.domain;
    const ProfileFunctions pf(given, res.profiles, d.axis[2], d.psi_boundary);
    std::vector<double> pr, pz, pi;
    for (int32_t j = 0; j < g.nry; ++j)
        for (int32_t i = 0; i < g.nzy; ++i) {
            if (!d.mask[i + static_cast<size_t>(g.nzy) * j]) continue;
            double pp, ffp, p, ffi;
            const double r = g.r[j + 1];
            pf.at(res.psi[g.node(i + 1, j + 1)], pp, ffp, p, ffi);
            pr.push_back(r);
            pz.push_back(g.z[i + 1]);
            pi.push_back((r * pp + ffp / (kMu0 * r)) * g.dr * g.dz);
        }
    fr.assign(m.ncoils, 0.0);
    fz.assign(m.ncoils, 0.0);
    for (size_t f = 0; f < m.fil_r.size(); ++f) {
        const int32_t owner = m.fil_owner[f];
        double br = 0, bz = 0, a, b;
        for (size_t e = 0; e < pr.size(); ++e) {
            filament_field(m.fil_r[f], m.fil_z[f], pr[e], pz[e], 0, a, b);
            br += a * pi[e];
            bz += b * pi[e];
        }
        for (size_t e = 0; e < m.fil_r.size(); ++e) {
            if (m.fil_owner[e] == owner) continue;
            filament_field(m.fil_r[f], m.fil_z[f], m.fil_r[e], m.fil_z[e], m.fil_radius[e], a, b);
            br += a * res.currents[m.fil_owner[e]] * m.fil_turns[e];
            bz += b * res.currents[m.fil_owner[e]] * m.fil_turns[e];
        }
        const double I = res.currents[owner] * m.fil_turns[f];
        fr[owner] += 2 * kPi * m.fil_r[f] * I * bz;
        fz[owner] -= 2 * kPi * m.fil_r[f] * I * br;
    }
}

}  // namespace

// The coil forces come from field couplings the machine keeps (per coil
// pair, per grid node): they agree with the direct sum to rounding, and
// their bits do not depend on what the machine computed before (another
// grid, another thread at the same time, a copy of it).
TEST(Solved, CoilForcesAgreeWithTheDirectSum) {
    const Symmetric &s = solved();
    const std::shared_ptr<const Machine> &m = s.solver->machine;
    // The same machine on a coarser grid: its couplings are kept per grid.
    GridBox coarse = s.solver->grid->given;
    coarse.nr = coarse.nz = 33;
    const Solver other(std::make_shared<Grid>(coarse), m, s.solver->constraints);
    const Result res33 = other.solve(s.given, SolveOptions());
    const struct {
        const Grid *g;
        const Result *res;
    } cases[] = {{s.solver->grid.get(), &s.res}, {other.grid.get(), &res33}};
    std::vector<Physics> first;
    for (const auto &c : cases) {
        const Physics ph = physics(*c.g, *m, *c.res, s.given);
        std::vector<double> fr, fz;
        direct_forces(*c.g, *m, *c.res, s.given, fr, fz);
        double fmax = 0, dmax = 0;
        for (int32_t k = 0; k < m->ncoils; ++k) {
            fmax = std::max({fmax, std::fabs(fr[k]), std::fabs(fz[k])});
            dmax = std::max({dmax, std::fabs(ph.coil_force_r[k] - fr[k]),
                             std::fabs(ph.coil_force_z[k] - fz[k])});
        }
        std::printf("  %dx%d: largest force %.4g N, largest difference from the direct sum "
                    "%.2e of it\n", c.g->nz, c.g->nr, fmax, dmax / fmax);
        EXPECT_LT(dmax, 1e-12 * fmax);
        first.push_back(ph);
    }
    auto same_bits = [&](const Physics &a, const Physics &b, const char *what) {
        EXPECT_EQ(a.coil_force_r, b.coil_force_r) << what;
        EXPECT_EQ(a.coil_force_z, b.coil_force_z) << what;
    };
    // Back on the first grid after the second, and again (all kept).
    same_bits(physics(*cases[0].g, *m, *cases[0].res, s.given), first[0], "grid revisited");
    same_bits(physics(*cases[0].g, *m, *cases[0].res, s.given), first[0], "repeat");
    // A fresh copy of the machine, both grids at once from two threads.
    const Machine copy(*m);
    Physics par[2];
    std::thread t1([&] { par[1] = physics(*cases[1].g, copy, *cases[1].res, s.given); });
    par[0] = physics(*cases[0].g, copy, *cases[0].res, s.given);
    t1.join();
    same_bits(par[0], first[0], "thread, grid 65");
    same_bits(par[1], first[1], "thread, grid 33");
}

// The power shape's integral G(s) = integral from s to 1 of (1 - x^am)^an
// dx: at s = 0 the beta function B(1/am, an + 1)/am, elsewhere a fine
// midpoint sum (for an < 1 the sum's own error near x = 1 sets the
// tolerance); and p, FF' integral through ProfileFunctions.
TEST(Profiles, PowerShapeIntegrals) {
    const double pairs[][2] = {{1, 2}, {1.8, 1.3}, {2, 0.5}, {0.7, 3}, {3, 0}};
    for (const auto &pr : pairs) {
        ProfileSettings p;
        p.shape = ProfileSettings::kPower;
        p.alpha_m = pr[0];
        p.alpha_n = pr[1];
        const ShapeFunction g(p, true);
        const double am = pr[0], an = pr[1];
        const double beta = std::exp(std::lgamma(1 / am) + std::lgamma(an + 1) - std::lgamma(1 / am + an + 1)) / am;
        EXPECT_LT(rel(g.integral(0), beta), 1e-9) << am << " " << an;
        EXPECT_LT(rel(g.total(), beta), 1e-12) << am << " " << an;
        for (double s0 : {0.1, 0.5, 0.93}) {
            const int n = 200000;
            double sum = 0;
            for (int k = 0; k < n; ++k) {
                const double x = s0 + (1 - s0) * (k + 0.5) / n;
                sum += std::pow(1 - std::pow(x, am), an);
            }
            sum *= (1 - s0) / n;
            EXPECT_LT(std::fabs(g.integral(s0) - sum), 1e-8 * beta) << am << " " << an << " at " << s0;
        }
        EXPECT_EQ(g.integral(1.0), 0.0);
        EXPECT_EQ(g.value(1.2), 0.0);  // outside the plasma
    }
    // Through the state: p = alpha_P (psi_a - psi_b) G(psi_n).
    ProfileSettings p;
    p.shape = ProfileSettings::kPower;
    p.alpha_m = 1;
    p.alpha_n = 2;
    ProfileState st;
    st.coefficients = {3.0, 5.0};
    const ProfileFunctions f(p, st, 2.0, -1.0);  // psi_a - psi_b = 3
    double pp, ffp, pres, ffi;
    f.at(0.5, pp, ffp, pres, ffi);  // psi_n = 0.5
    EXPECT_NEAR(pp, 3 * 0.25, 1e-15);
    EXPECT_NEAR(ffp, 5 * 0.25, 1e-15);
    EXPECT_NEAR(pres, 3 * 3 * (0.125 / 3), 1e-9);
    EXPECT_NEAR(ffi, 5 * 3 * (0.125 / 3), 1e-9);
}

// What physics() refuses, each with the culprit named.
TEST(Solovev, PhysicsRefusals) {
    Fixture fx(33, Solovev(), 0.3, 1.6, 0.8);
    const struct {
        const char *says;
        void (*edit)(Result &, ProfileSettings &, PhysicsOptions &);
    } cases[] = {
        {"no map", [](Result &r, ProfileSettings &, PhysicsOptions &) { r.psi.clear(); }},
        {"fvac", [](Result &, ProfileSettings &p, PhysicsOptions &) { p.fvac = 0; }},
        {"psi_n must lie", [](Result &, ProfileSettings &, PhysicsOptions &o) { o.psi_n = {0, 1.5}; }},
        {"coefficients", [](Result &, ProfileSettings &p, PhysicsOptions &) { p.shape = ProfileSettings::kPairBasis; p.pressure = ProfileSettings::kAxis; p.p_shape = {1, 0.5}; }},
        {"F^2", [](Result &r, ProfileSettings &, PhysicsOptions &o) {  // FF' < 0: F falls inward
             r.profiles.coefficients[1] = -r.profiles.coefficients[1];
             o.fvac = 0.1;
         }},
        {"n_theta", [](Result &, ProfileSettings &, PhysicsOptions &o) { o.n_theta = 4; }},
    };
    for (const auto &c : cases) {
        Result r = fx.res;
        ProfileSettings p = fx.given;
        PhysicsOptions o;
        c.edit(r, p, o);
        try {
            physics(*fx.grid, *fx.machine, r, p, o);
            ADD_FAILURE() << c.says << ": not refused";
        } catch (const Error &e) {
            EXPECT_EQ(e.identifier, "eq:input");
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST(Profiles, RefusalsOfTheNewShapes) {
    ProfileSettings base = pairbasis_profiles();
    base.shape = ProfileSettings::kPower;
    const struct {
        const char *what;
        void (*edit)(ProfileSettings &);
    } cases[] = {
        {"alpha_m", [](ProfileSettings &p) { p.alpha_m = 0; }},
        {"alpha_n", [](ProfileSettings &p) { p.alpha_n = -0.5; }},
        {"table_psi_n", [](ProfileSettings &p) { p.shape = ProfileSettings::kTable; p.table_psi_n = {0, 0.5}; p.table_pprime = {1, 1}; p.table_ffprime = {1, 1}; }},
        {"increase", [](ProfileSettings &p) { p.shape = ProfileSettings::kTable; p.table_psi_n = {0, 0.6, 0.5, 1}; p.table_pprime = {1, 1, 1, 1}; p.table_ffprime = {1, 1, 1, 1}; }},
        {"table_ffprime", [](ProfileSettings &p) { p.shape = ProfileSettings::kTable; p.table_psi_n = {0, 1}; p.table_pprime = {1, 1}; p.table_ffprime = {1}; }},
        {"need the power or table", [](ProfileSettings &p) { p.shape = ProfileSettings::kPairBasis; p.pressure = ProfileSettings::kGiven; }},
        {"fvac", [](ProfileSettings &p) { p.fvac = 1.0 / 0.0; }},
    };
    for (const auto &c : cases) {
        ProfileSettings p = base;
        c.edit(p);
        try {
            check_profiles(p);
            ADD_FAILURE() << c.what << " was not refused";
        } catch (const Error &e) {
            EXPECT_EQ(e.identifier, "eq:input");
            EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
        }
    }
}

/* --- G EQDSK ---------------------------------------------------------------- */


// The traced surfaces are the interpolant's own: the Solov'ev map's, and
// a solved double null's to psi_n = 0.99 (rays passing near its X-points).
TEST(Solved, CrossingsAreTheInterpolantsOwn) {
    Fixture fx(65, Solovev(), 0.3, 1.6, 0.8);
    const Symmetric &s = solved();
    const Physics ph = physics(*s.solver->grid, *s.solver->machine, s.res, s.given);
    const double axis[3] = {ph.r_axis, ph.z_axis, ph.psi_axis};
    const Stray cases[2] = {stray_from_interpolant(*fx.grid, fx.res.psi.data(), fx.res.domain.axis,
                                                   fx.res.domain.psi_boundary, 1.0),
                            stray_from_interpolant(*s.solver->grid, s.res.psi.data(), axis,
                                                   ph.psi_boundary, 0.99)};
    for (const Stray &e : cases) {
        std::printf("  psi_n off its level %.1e; circulation %.1e, average %.1e from the "
                    "bicubic's gradient\n", e.off, e.circ, e.avg);
        EXPECT_LT(e.off, 1e-9);
        EXPECT_LT(e.circ, 1e-6);
        EXPECT_LT(e.avg, 1e-6);
    }
}

// A diverted plasma's strike points: on the limiter's outline, on the
// boundary level.
TEST(Solved, StrikePointsLieOnTheLimiterAndTheBoundaryLevel) {
    const Symmetric &s = solved();
    const Grid &g = *s.solver->grid;
    const Physics ph = physics(g, *s.solver->machine, s.res, s.given);
    EXPECT_FALSE(ph.limited);
    // The bounding X-point is a corner of the last closed surface.
    bool corner = false;
    for (size_t k = 0; k + 1 < ph.lcfs.size(); k += 2)
        corner = corner || (ph.lcfs[k] == s.res.domain.xpoints[0] && ph.lcfs[k + 1] == s.res.domain.xpoints[1]);
    EXPECT_TRUE(corner);
    ASSERT_GE(ph.strike_points.size(), 4u);  // two legs at least
    const auto &lr = s.solver->machine->given.limiter_r, &lz = s.solver->machine->given.limiter_z;
    for (size_t k = 0; k < ph.strike_points.size(); k += 2) {
        const double r = ph.strike_points[k], z = ph.strike_points[k + 1];
        double best = 1e300;
        for (size_t e = 0; e < lr.size(); ++e) {
            const size_t f = (e + 1) % lr.size();
            const double ux = lr[f] - lr[e], uz = lz[f] - lz[e];
            const double t = std::clamp(((r - lr[e]) * ux + (z - lz[e]) * uz) / (ux * ux + uz * uz), 0.0, 1.0);
            best = std::min(best, std::hypot(r - lr[e] - t * ux, z - lz[e] - t * uz));
        }
        EXPECT_LT(best, 1e-12) << "strike point " << k / 2;
        const Stencil st = bicubic(g, r, z);
        double psi = 0;
        for (int q = 0; q < 16; ++q) psi += s.res.psi[st.index[q]] * st.w[q];
        EXPECT_LT(std::fabs(psi - ph.psi_boundary), 1e-6 * std::fabs(ph.psi_axis - ph.psi_boundary));
    }
}

// q95 is read off the levels' trace, psi_n = 0.95 one more crossing on each
// ray: the bits of that level traced alone (each crossing depends on its own
// step of the ray only).
TEST(Solved, Q95IsItsLevelTracedAlone) {
    const Symmetric &s = solved();
    const Grid &g = *s.solver->grid;
    const Physics ph = physics(g, *s.solver->machine, s.res, s.given);
    const double axis[3] = {ph.r_axis, ph.z_axis, ph.psi_axis};  // the refined axis traced from
    const FluxMap fm = grid_map(g, s.res.psi.data(), axis, ph.psi_boundary);
    const Surfaces alone = trace_surfaces(fm, {0.95}, 64);
    PhysicsOptions o;
    o.psi_n = {0.95};
    const double F95 = physics(g, *s.solver->machine, s.res, s.given, o).F[0];
    ASSERT_GT(s.given.ip, 0);
    EXPECT_EQ(ph.q95, F95 * alone.circ[0] / (2 * kPi));
}

TEST(Geqdsk, RoundTripKeepsPrintedValuesAndQ) {
    const Symmetric &s = solved();
    const Geqdsk e = geqdsk_from(*s.solver->grid, *s.solver->machine, s.res, s.given);
    const std::string text = geqdsk_text(e);
    const Geqdsk back = geqdsk_parse(text);
    EXPECT_EQ(geqdsk_text(back), text);  // the printed form is a fixed point
    // Each value within half a unit of its ninth decimal of mantissa.
    auto same = [](const std::vector<double> &a, const std::vector<double> &b, const char *n) {
        ASSERT_EQ(a.size(), b.size()) << n;
        for (size_t k = 0; k < a.size(); ++k)
            ASSERT_LE(std::fabs(a[k] - b[k]), 5.000001e-10 * std::fabs(a[k]) + 1e-300) << n << " " << k;
    };
    same({e.rdim, e.zdim, e.rcentr, e.rleft, e.zmid, e.rmaxis, e.zmaxis, e.simag, e.sibry,
          e.bcentr, e.current},
         {back.rdim, back.zdim, back.rcentr, back.rleft, back.zmid, back.rmaxis, back.zmaxis,
          back.simag, back.sibry, back.bcentr, back.current}, "header");
    same(e.fpol, back.fpol, "fpol");
    same(e.pres, back.pres, "pres");
    same(e.ffprim, back.ffprim, "ffprim");
    same(e.pprime, back.pprime, "pprime");
    same(e.psirz, back.psirz, "psirz");
    same(e.qpsi, back.qpsi, "qpsi");
    same(e.rbbbs, back.rbbbs, "rbbbs");
    same(e.rlim, back.rlim, "rlim");
    EXPECT_EQ(back.nw, 65);
    EXPECT_EQ(back.description, "fluxkernels eqcore COCOS 1");
    // COCOS 1 in the file: psi grows outward for a positive Ip.
    EXPECT_GT(back.sibry, back.simag);
    EXPECT_GT(back.current, 0);
    // q traced afresh in the file's map agrees with the written q inside the
    // separatrix (where q diverges, the comparison stops at psi_n = 0.95).
    const std::vector<double> q = geqdsk_q(back);
    double worst = 0;
    for (int32_t k = 0; k < back.nw; ++k)
        if (k <= 0.95 * (back.nw - 1)) worst = std::max(worst, rel(q[k], back.qpsi[k]));
    std::printf("  q from the file against qpsi: largest relative difference %.2e\n", worst);
    EXPECT_LT(worst, 1e-6);
}

// A file set down by hand from the format's description: a 5x4 grid, the
// values of one line running together where a minus sign follows, a
// description with spaces, a limiter of four points.
TEST(Geqdsk, HandWrittenFileReads) {
    const std::string text =
        "  EFIT    03/14/2025   #000001  1000ms           3   5   4\n"
        " 1.000000000E+00 2.000000000E+00 1.500000000E+00 1.000000000E+00 0.000000000E+00\n"
        " 1.500000000E+00 1.000000000E-02-2.500000000E-01 0.000000000E+00 2.000000000E+00\n"
        " 1.000000000E+06-2.500000000E-01 0.000000000E+00 1.500000000E+00 0.000000000E+00\n"
        " 1.000000000E-02 0.000000000E+00 0.000000000E+00 0.000000000E+00 0.000000000E+00\n"
        " 3.000000000E+00 3.000000000E+00 3.000000000E+00 3.000000000E+00 3.000000000E+00\n"
        " 5.000000000E+03 3.000000000E+03 1.000000000E+03 2.000000000E+02 0.000000000E+00\n"
        "-1.000000000E-01-1.000000000E-01-1.000000000E-01-1.000000000E-01-1.000000000E-01\n"
        " 2.000000000E+04 2.000000000E+04 2.000000000E+04 2.000000000E+04 2.000000000E+04\n"
        " 0.0 0.1 0.2 0.3 0.4\n 1.0 1.1 1.2 1.3 1.4\n 2.0 2.1 2.2 2.3 2.4\n 3.0 3.1 3.2 3.3 3.4\n"
        " 1.000000000E+00 1.500000000E+00 2.000000000E+00 2.500000000E+00 3.000000000E+00\n"
        "    3    4\n"
        " 1.800000000E+00 0.000000000E+00 1.500000000E+00 5.000000000E-01 1.200000000E+00\n"
        " 0.000000000E+00\n"
        " 1.000000000E+00-1.000000000E+00 2.000000000E+00-1.000000000E+00 2.000000000E+00\n"
        " 1.000000000E+00 1.000000000E+00 1.000000000E+00\n";
    const Geqdsk e = geqdsk_parse(text);
    EXPECT_EQ(e.description, "  EFIT    03/14/2025   #000001  1000ms");
    EXPECT_EQ(e.nw, 5);
    EXPECT_EQ(e.nh, 4);
    EXPECT_EQ(e.rdim, 1.0);
    EXPECT_EQ(e.zdim, 2.0);
    EXPECT_EQ(e.rleft, 1.0);
    EXPECT_EQ(e.zmaxis, 1e-2);
    EXPECT_EQ(e.simag, -0.25);
    EXPECT_EQ(e.bcentr, 2.0);
    EXPECT_EQ(e.current, 1e6);
    EXPECT_EQ(e.pres, (std::vector<double>{5e3, 3e3, 1e3, 2e2, 0}));
    EXPECT_EQ(e.ffprim, std::vector<double>(5, -0.1));
    ASSERT_EQ(e.psirz.size(), 20u);
    EXPECT_EQ(e.psirz[1], 0.1);           // R index 1, Z index 0
    EXPECT_EQ(e.psirz[5 * 3 + 4], 3.4);   // R index 4, Z index 3
    const std::vector<double> map = geqdsk_map(e);  // the core's sign and order
    EXPECT_EQ(map[3 + 4 * 4], -3.4);
    EXPECT_EQ(e.qpsi.back(), 3.0);
    EXPECT_EQ(e.rbbbs, (std::vector<double>{1.8, 1.5, 1.2}));
    EXPECT_EQ(e.zbbbs, (std::vector<double>{0.0, 0.5, 0.0}));
    EXPECT_EQ(e.rlim, (std::vector<double>{1.0, 2.0, 2.0, 1.0}));
    EXPECT_EQ(e.zlim, (std::vector<double>{-1.0, -1.0, 1.0, 1.0}));
    // A writer that shortens the description: the sizes are the line's last
    // two numbers.
    const Geqdsk short_head = geqdsk_parse("shot 7 t=1s 0 5 4" + text.substr(text.find('\n')));
    EXPECT_EQ(short_head.description, "shot 7 t=1s 0");
    EXPECT_EQ(short_head.nw, 5);
    EXPECT_EQ(short_head.psirz, e.psirz);
}

TEST(Geqdsk, RefusesTruncatedAndMalformedFiles) {
    const Symmetric &s = solved();
    const std::string good = geqdsk_text(geqdsk_from(*s.solver->grid, *s.solver->machine, s.res, s.given));
    const size_t psirz_at = good.find('\n', good.size() / 2);
    // The line of the outlines' counts: the only one of 10 characters.
    size_t counts_at = 0;
    for (size_t a = 0, b; (b = good.find('\n', a)) != std::string::npos; a = b + 1)
        if (b - a == 10) counts_at = a;
    auto replace_first_number_after = [&](size_t at, const std::string &with) {
        std::string t = good;
        const size_t p = t.find('E', at) - 2;  // the mantissa's first digit
        t.replace(p, 4, with);
        return t;
    };
    const struct {
        const char *name;
        std::string text;
        const char *says;
    } cases[] = {
        {"empty", "", "grid sizes"},
        {"header only", good.substr(0, good.find('\n') + 1), "ends before the header"},
        {"cut in psirz", good.substr(0, psirz_at), "ends before psirz"},
        {"no outline counts", good.substr(0, counts_at), "ends before nbbbs"},
        {"cut in the limiter", good.substr(0, good.size() - 20), "limiter"},
        {"sizes missing", "no sizes here\n" + good.substr(good.find('\n') + 1), "grid sizes"},
        {"grid of one", "desc" + std::string(44, ' ') + "   0   1  65\n" + good.substr(good.find('\n') + 1), "at least 2"},
        {"a word for a number", replace_first_number_after(psirz_at, "x.yz"), "not a finite number"},
        {"nan", replace_first_number_after(psirz_at, "nan "), "not a finite number"},
    };
    for (const auto &c : cases) {
        try {
            geqdsk_parse(c.text);
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const Error &e) {
            EXPECT_EQ(e.identifier, "eq:geqdsk") << c.name;
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
}

TEST(Geqdsk, FileWriteAndReadInATemporaryFolder) {
    const Symmetric &s = solved();
    const Geqdsk e = geqdsk_from(*s.solver->grid, *s.solver->machine, s.res, s.given);
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/eqcore_geqdsk_XXXXXX";
    std::vector<char> dir(pattern.begin(), pattern.end());
    dir.push_back('\0');
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string path = std::string(dir.data()) + "/g000001.01000";
    geqdsk_write(path, e);
    EXPECT_EQ(geqdsk_text(geqdsk_read(path)), geqdsk_text(e));
    std::remove(path.c_str());
    rmdir(dir.data());
    try {
        geqdsk_read(path);
        ADD_FAILURE() << "a missing file was read";
    } catch (const Error &err) {
        EXPECT_EQ(err.identifier, "eq:geqdsk");
    }
}

// Equilibrium reconstruction: the forward model of the diagnostics, synthetic
// measurements, and the fit of the profiles and circuit currents iterated
// with the plasma domain (the mathematics is in recon.h).
#include "eqcore/recon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "basis/pairbasis_kernel.h"
#include "basis/tribasis_kernel.h"
#include "eqcore/check.h"
#include "eqcore/grid_loops.h"
#include "eqcore/mixing.h"
#include "qp/interior_point_steps.h"
#include "qp/qpgeneral_kernel.h"

namespace eqcore {

namespace {

// iterate() stores each outcome in the workspace and returns it again on later calls; only
// kRunning lets the loop in reconstruct() call it again, so every other value is final until
// begin() resets the status.
enum ReconStatus { kRunning = 0, kConverged = 1, kLost = 2, kNoConvergence = 3, kSingular = 4 };

// The array index is the Diagnostic kind value, in the order of the four names; any value outside
// 0 to 3 gives "?".
const char *kind_name(int k) {
    static const char *names[4] = {"flux loop", "probe", "Rogowski coil", "coil current"};
    return k >= 0 && k < 4 ? names[k] : "?";
}

// Packed upper triangle, column by column: column j starts at j(j + 1)/2, so (1, 2) lands at 1 + 3
// = 4, and nu unknowns need nu(nu + 1)/2 entries, the size given to H and chol.
inline size_t packed(int32_t i, int32_t j) {  // (i, j), i <= j
    return static_cast<size_t>(i) + static_cast<size_t>(j) * (j + 1) / 2;
}

// The normalised flux points where a falling pressure is asked for (p'
// vanishes at x = 1 for every function of both sets).
constexpr int32_t kPressurePoints = 5;
// The first point is the axis (x = 0); the last stays short of 1, where every f_k vanishes and a
// row would be all zero.
constexpr double kPressureX[kPressurePoints] = {0.0, 0.25, 0.5, 0.75, 0.95};

// f_k(x) of the normalised pairbasis: x - 1, x(x - 1), (2x - 1)x(x - 1).
double normalised_f(int32_t k, double x) {
    // At x = 0.5 the three functions give -0.5, -0.25 and 0; at x = 0 they give -1, 0 and 0, so
    // only the first function sets p' on the axis.
    const double v = x * (x - 1);
    return k == 0 ? x - 1 : k == 1 ? v : (2 * x - 1) * v;
}

// SplitMix64: each call moves the state by a fixed increment and mixes the result, so one seed
// always gives the same sequence and the synthetic noise can be repeated.
uint64_t splitmix64(uint64_t &state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

/* --- Diagnostics and the forward model ----------------------------------- */

std::vector<Diagnostic> diagnostic_ring(const MachineDesign &m, double r0, double z0, double a,
                                        double b, int32_t n, bool coil_currents) {
    // Flux loops first, then probes at the same n points of the ellipse (r0 + a cos t, z0 + b sin
    // t), then one row per coil when asked.
    std::vector<Diagnostic> out;
    char name[32];
    for (int side = 0; side < 2; ++side)
        for (int32_t k = 0; k < n; ++k) {
            // t = 2 pi k/n; for n = 4 and k = 1, t = pi/2 puts the point at (r0, z0 + b).
            const double t = 2 * kPi * k / n, c = std::cos(t), s = std::sin(t);
            Diagnostic x;
            x.kind = side == 0 ? Diagnostic::kFluxLoop : Diagnostic::kProbe;
            std::snprintf(name, sizeof name, side == 0 ? "FL%02d" : "BP%02d", k + 1);
            x.name = name;
            x.r = r0 + a * c;
            x.z = z0 + b * s;
            if (side == 1) {
                // The probe reads along the ellipse's tangent, the derivative of the point in t;
                // at t = pi/2 that is (-a, 0).
                x.dir_r = -a * s;
                x.dir_z = b * c;
            }
            // A NaN reading counts as missing: begin() gives it zero weight until a value is
            // supplied.
            x.value = 0.0 / 0.0;
            out.push_back(x);
        }
    if (coil_currents)
        for (size_t k = 0; k < m.coils.size(); ++k) {
            Diagnostic x;
            x.kind = Diagnostic::kCoilCurrent;
            x.name = m.coils[k].name;
            x.coil = static_cast<int32_t>(k);
            x.value = 0.0 / 0.0;
            out.push_back(x);
        }
    return out;
}

// Called with need_sigma false by measure(), which reads no uncertainties, and true by the
// Reconstructor, which weighs every row by 1/sigma.
void check_diagnostics(const std::vector<Diagnostic> &d, const Grid &, const Machine &m,
                       bool need_sigma) {
    if (d.empty()) check::refuse("diagnostics: the list is empty");
    for (size_t i = 0; i < d.size(); ++i) {
        const Diagnostic &x = d[i];
        const char *name = x.name.c_str();
        // The range test relies on the kinds running contiguously from kFluxLoop to kCoilCurrent;
        // synthetic() and kind_name() index arrays by kind and depend on it.
        if (x.kind < Diagnostic::kFluxLoop || x.kind > Diagnostic::kCoilCurrent)
            check::refuse("diagnostics: entry %zu (%s) has the unknown kind %d", i + 1, name,
                          static_cast<int>(x.kind));
        if (x.kind == Diagnostic::kFluxLoop || x.kind == Diagnostic::kProbe) {
            if (!(std::isfinite(x.r) && x.r > 0 && std::isfinite(x.z)))
                check::refuse("diagnostics: %s %s needs a finite point with r > 0, got (%g, %g)",
                              kind_name(x.kind), name, x.r, x.z);
        }
        if (x.kind == Diagnostic::kProbe) {
            // The direction need not be a unit vector: both response builders divide by its
            // length, so only its non-zero finite norm is required here.
            const double n = std::hypot(x.dir_r, x.dir_z);
            if (!(n > 0) || !std::isfinite(n))
                check::refuse("diagnostics: probe %s needs a finite non-zero direction, got (%g, %g)",
                              name, x.dir_r, x.dir_z);
        }
        // x.coil indexes the machine's coils, from 0 to ncoils - 1.
        if (x.kind == Diagnostic::kCoilCurrent && (x.coil < 0 || x.coil >= m.ncoils))
            check::refuse("diagnostics: coil current %s names coil %d; the machine has coils 0 to %d",
                          name, x.coil, m.ncoils - 1);
        if (need_sigma && !(x.sigma > 0 && std::isfinite(x.sigma)))
            check::refuse("diagnostics: %s %s has sigma = %g; an uncertainty must be finite and > 0",
                          kind_name(x.kind), name, x.sigma);
    }
}

// Response per unit current at each interior node, laid out as one block of nd values per node, so
// one node's readings on all diagnostics are contiguous; measure() and iterate() read a node's
// block at a time.
std::vector<double> plasma_response(const Grid &g, const std::vector<Diagnostic> &d) {
    const size_t nd = d.size(), inner = static_cast<size_t>(g.nzy) * g.nry;
    std::vector<double> P(nd * inner, 0.0);
    // A node's current spread over its cell: a round wire of half a step.
    const double radius = 0.5 * std::min(g.dr, g.dz);
    for (int32_t j = 0; j < g.nry; ++j)
        for (int32_t i = 0; i < g.nzy; ++i) {
            const double rq = g.r[j + 1], zq = g.z[i + 1];
            // The node index is i + nzy j, the layout of J and the domain mask.
            double *col = &P[nd * (i + static_cast<size_t>(g.nzy) * j)];
            for (size_t k = 0; k < nd; ++k) {
                const Diagnostic &x = d[k];
                switch (x.kind) {
                    case Diagnostic::kFluxLoop:
                        col[k] = filament_flux(x.r, x.z, rq, zq, radius);
                        break;
                    case Diagnostic::kProbe: {
                        const double n = std::hypot(x.dir_r, x.dir_z);
                        double br, bz;
                        filament_field(x.r, x.z, rq, zq, radius, br, bz);
                        // Field component along the probe's unit direction.
                        col[k] = br * (x.dir_r / n) + bz * (x.dir_z / n);
                        break;
                    }
                    // A Rogowski coil reads the total enclosed current, so each node contributes
                    // its current once; coil-current rows read no plasma.
                    case Diagnostic::kRogowski: col[k] = 1; break;
                    default: col[k] = 0;
                }
            }
        }
    return P;
}

// Response per unit coil current, one block of nd values per coil; Rogowski rows are left at 0.
std::vector<double> coil_response(const Machine &m, const std::vector<Diagnostic> &d) {
    const int32_t nd = static_cast<int32_t>(d.size());
    std::vector<double> out(static_cast<size_t>(nd) * m.ncoils, 0.0);
    std::vector<double> r(nd), z(nd), f(static_cast<size_t>(nd) * m.ncoils),
        br(f.size()), bz(f.size());
    for (int32_t k = 0; k < nd; ++k) {
        // A row with no positive radius is evaluated at r = 1 instead, so the flux and field
        // routines get a valid point; the kind test below then discards those values.
        r[k] = d[k].r > 0 ? d[k].r : 1.0;  // Rogowski and coil rows read no coil field
        z[k] = d[k].z;
    }
    m.flux(f.data(), r.data(), z.data(), nd);
    m.field(br.data(), bz.data(), r.data(), z.data(), nd);
    for (int32_t c = 0; c < m.ncoils; ++c)
        for (int32_t k = 0; k < nd; ++k) {
            const size_t q = static_cast<size_t>(nd) * c + k;
            const Diagnostic &x = d[k];
            // q = nd c + k indexes f, br and bz the same way as out, so m.flux and m.field are
            // read in the same per-coil blocks.
            if (x.kind == Diagnostic::kFluxLoop) out[q] = f[q];
            else if (x.kind == Diagnostic::kProbe) {
                const double n = std::hypot(x.dir_r, x.dir_z);
                out[q] = br[q] * (x.dir_r / n) + bz[q] * (x.dir_z / n);
            } else if (x.kind == Diagnostic::kCoilCurrent) out[q] = x.coil == c ? 1.0 : 0.0;
        }
    return out;
}

// Readings of a given current-density map and coil currents: sum over nodes of response times J
// area, the node's current, plus the coils' responses times their currents.
std::vector<double> measure(const Grid &g, const Machine &m, const std::vector<Diagnostic> &d,
                            const double *J, const double *coil_currents) {
    check_diagnostics(d, g, m, false);
    const size_t nd = d.size(), inner = static_cast<size_t>(g.nzy) * g.nry;
    const std::vector<double> P = plasma_response(g, d), C = coil_response(m, d);
    std::vector<double> v(nd, 0.0);
    const double area = g.dr * g.dz;
    for (size_t q = 0; q < inner; ++q) {
        // Nodes without current are skipped, which spares most of the nd-long loop outside the
        // plasma.
        if (J[q] == 0) continue;
        const double I = J[q] * area;
        for (size_t k = 0; k < nd; ++k) v[k] += P[nd * q + k] * I;
    }
    for (int32_t c = 0; c < m.ncoils; ++c)
        for (size_t k = 0; k < nd; ++k) v[k] += C[nd * c + k] * coil_currents[c];
    return v;
}

// Box-Muller: two uniforms from the top 53 bits of each draw give one normal deviate per pair (the
// sine partner is not used); n <= 0 gives an empty vector.
std::vector<double> normal_deviates(uint64_t seed, int64_t n) {
    std::vector<double> out(n > 0 ? n : 0);
    uint64_t state = seed;
    for (int64_t k = 0; k < n; ++k) {
        double u1 = 0, u2;
        while (u1 == 0) u1 = static_cast<double>(splitmix64(state) >> 11) * 0x1.0p-53;
        u2 = static_cast<double>(splitmix64(state) >> 11) * 0x1.0p-53;
        out[k] = std::sqrt(-2 * std::log(u1)) * std::cos(2 * kPi * u2);
    }
    return out;
}

// Readings of a known equilibrium with an uncertainty for each: sigma_rel times the larger of the
// reading and a tenth of the largest reading of the same kind, plus Gaussian noise of that size
// when noise is set.
std::vector<Diagnostic> synthetic(const Grid &g, const Machine &m,
                                  const std::vector<Diagnostic> &d, const Result &truth,
                                  double sigma_rel, bool noise, uint64_t seed) {
    if (!(sigma_rel > 0) || !std::isfinite(sigma_rel))
        check::refuse("synthetic: sigma_rel must be finite and > 0, got %g", sigma_rel);
    const size_t inner = static_cast<size_t>(g.nzy) * g.nry;
    if (truth.J.size() != inner || truth.currents.size() != static_cast<size_t>(m.ncoils))
        check::refuse("synthetic: the equilibrium has %zu interior nodes and %zu coils; the grid "
                      "has %zu and the machine %d", truth.J.size(), truth.currents.size(), inner,
                      m.ncoils);
    // measure() validates the diagnostics first, so the kind is known to lie in 0 to 3 before it
    // indexes scale below.
    const std::vector<double> v = measure(g, m, d, truth.J.data(), truth.currents.data());
    double scale[4] = {0, 0, 0, 0};
    for (size_t k = 0; k < d.size(); ++k)
        scale[d[k].kind] = std::max(scale[d[k].kind], std::fabs(v[k]));
    // Without noise no deviates are drawn and the seed has no effect.
    const std::vector<double> e = normal_deviates(seed, noise ? static_cast<int64_t>(d.size()) : 0);
    std::vector<Diagnostic> out = d;
    for (size_t k = 0; k < d.size(); ++k) {
        // Example: sigma_rel = 0.01 and probe readings 0.2 and 0.005 give scale 0.2; the second
        // probe gets 0.01 max(0.005, 0.02) = 2e-4 rather than 5e-5, so small readings are not
        // weighted far above the rest.
        double s = sigma_rel * std::max(std::fabs(v[k]), 0.1 * scale[d[k].kind]);
        // When every reading of a kind is 0, sigma_rel itself becomes the absolute uncertainty.
        if (!(s > 0)) s = sigma_rel;  // a kind that reads zero everywhere
        out[k].sigma = s;
        out[k].value = noise ? v[k] + s * e[k] : v[k];
    }
    return out;
}

/* --- Workspace ----------------------------------------------------------- */

struct ReconWorkspace::Impl {
    // nodes counts the whole map (nz nr); inner counts the interior nodes that carry current (nzy
    // nry).
    size_t nodes, inner;
    // psi is the current iterate, psi_new the fit's full map, psi_p its plasma part, f = psi_new -
    // psi, step the mixed next map; D holds -dJ/dz for the shift column.
    std::vector<double> psi, psi_new, psi_p, FB, fs_work, J, D, f, step;
    Mixing mix;
    // basis holds up to six columns of inner values; q2 and q3 hold r and 1/(mu0 r) for each
    // interior radial column; sums and prims hold one value per basis function.
    std::vector<double> basis, q2, q3, sums, prims;
    // A is nd by nu, column-major; wgt is 1/sigma, or 0 for a missing reading; rhs is the reading
    // less the fixed coils' part.
    std::vector<double> A, values, sigmas, wgt, rhs, fitted;
    // x holds the unknowns in scaled units and u = x scale in physical units; H and chol hold the
    // packed normal matrix and its factor; c is the linear term.
    std::vector<double> scale, H, chol, c, x, u;
    // con_A stores constraint q of unknown k at ncon k + q; s0 and z0 are the slacks and
    // multipliers of the constrained fit.
    std::vector<double> con_A, con_b, s0, z0, qp_work;
    std::vector<char> domain_work;
    Domain domain;
    int32_t status = kRunning, it = 0, n_used = 0, ncon = 0;
    // sense is -1 when the first Rogowski reading is negative, +1 otherwise; delta = psi_b - psi_a
    // of the last fit.
    double sense = 1, change = 0, chi2 = 0, delta = 0, ip = 0, beta_p = 0, r_axis = 0;
    bool fit_ok = true, have_fit = false, have_J = false;
    // Copies of sums and prims taken when a fit is made, so finish() and physics_of_fit() use the
    // values that belong to the fitted coefficients.
    double fit_sums[6], fit_prims[6];
    char message[640];
};

// Every buffer is sized from this Reconstructor's grid, diagnostics, unknowns and constraints, so
// a workspace must only be used with the Reconstructor that built it.
ReconWorkspace::ReconWorkspace(const Reconstructor &r) : impl(new Impl) {
    const Grid &g = *r.grid;
    Impl &w = *impl;
    w.nodes = static_cast<size_t>(g.nz) * g.nr;
    w.inner = static_cast<size_t>(g.nzy) * g.nry;
    for (auto *v : {&w.psi, &w.psi_new, &w.psi_p, &w.f, &w.step}) v->assign(w.nodes, 0.0);
    w.mix.size(w.nodes, r.options.anderson);
    w.FB.assign(g.nb, 0.0);
    w.fs_work.assign(g.solve_work(), 0.0);
    w.J.assign(w.inner, 0.0);
    w.D.assign(w.inner, 0.0);
    w.basis.assign(w.inner * 6, 0.0);
    w.q2.resize(g.nry);
    w.q3.resize(g.nry);
    for (int32_t j = 0; j < g.nry; ++j) {
        // The radial factors of the p' and FF' parts of the current (r and 1/(mu0 r)), passed to
        // the basis kernels.
        w.q2[j] = g.r[j + 1];
        w.q3[j] = 1 / (kMu0 * g.r[j + 1]);
    }
    w.sums.assign(6, 0.0);
    w.prims.assign(6, 0.0);
    const size_t nd = r.nd, nu = r.nu;
    w.A.assign(nd * nu, 0.0);
    for (auto *v : {&w.values, &w.sigmas, &w.wgt, &w.rhs, &w.fitted}) v->assign(nd, 0.0);
    for (auto *v : {&w.scale, &w.c, &w.x, &w.u}) v->assign(nu, 0.0);
    w.H.assign(nu * (nu + 1) / 2, 0.0);
    w.chol = w.H;
    const int32_t ncon = r.n_bounds + r.n_pressure_rows;
    w.con_A.assign(static_cast<size_t>(ncon) * nu, 0.0);
    w.con_b.assign(ncon, 0.0);
    w.s0.assign(ncon, 0.0);
    w.z0.assign(ncon, 0.0);
    // The extra 2 nu past the qp kernel's own work holds the start point x0 used by iterate().
    w.qp_work.assign(qpgeneral_kernel::work_count(r.nu, ncon) + 2 * nu, 0.0);
    w.domain_work.assign(static_cast<size_t>(r.domains->work_bytes) + 64, 0);
    w.domain.mask.assign(w.inner, 0);
    w.domain.xpoints.reserve(3 * w.nodes);
    w.message[0] = '\0';
}

ReconWorkspace::~ReconWorkspace() = default;

/* --- Set-up -------------------------------------------------------------- */

Reconstructor::Reconstructor(std::shared_ptr<const Grid> gp, std::shared_ptr<const Machine> mp,
                             const std::vector<Diagnostic> &d, const ReconOptions &o)
    : grid(std::move(gp)), machine(std::move(mp)), diagnostics(d), options(o) {
    // The unknowns are ordered p' coefficients, FF' coefficients, circuit currents, then the
    // optional vertical shift: n_p = 2, n_ff = 2, three circuits and the shift give nu = 8, with
    // the shift at index 7.
    const Grid &g = *grid;
    const Machine &m = *machine;
    check_diagnostics(d, g, m, true);
    if (o.basis != ReconOptions::kPairBasis && o.basis != ReconOptions::kTriBasis)
        check::refuse("reconstruction: basis must be pairbasis (0) or tribasis (1), got %d",
                      static_cast<int>(o.basis));
    if (o.basis == ReconOptions::kPairBasis && (o.n_p < 1 || o.n_p > 3 || o.n_ff < 1 || o.n_ff > 3))
        check::refuse("reconstruction: n_p and n_ff take 1 to 3 pairbasis functions each, got %d and %d",
                      o.n_p, o.n_ff);
    if (o.basis == ReconOptions::kTriBasis && (o.n_p != 1 || o.n_ff < 1 || o.n_ff > 2))
        check::refuse("reconstruction: tribasis has one p' function and two FF' functions: n_p = 1 "
                      "and n_ff 1 or 2, got %d and %d", o.n_p, o.n_ff);
    if (!std::isnan(o.fvac) && !(std::isfinite(o.fvac) && o.fvac != 0))
        check::refuse("reconstruction: fvac (R B_phi of the vacuum field, T m) must be finite and "
                      "non-zero, or NaN for no physics record; got %g", o.fvac);
    check::iteration("reconstruction", o.tol, o.relax, o.anderson, o.max_iterations,
                     o.min_domain_points, o.has_initial_shape ? o.initial_shape : nullptr);
    if (!(o.tikhonov >= 0) || !std::isfinite(o.tikhonov))
        check::refuse("reconstruction: tikhonov must be finite and >= 0, got %g", o.tikhonov);
    if (m.ncircuits < 1) check::refuse("reconstruction: the machine has no free circuit");
    nd = static_cast<int32_t>(d.size());
    np = o.n_p;
    nt = o.n_ff;
    nc = m.ncircuits;
    ndz = o.vertical_shift ? 1 : 0;
    nu = np + nt + nc + ndz;
    plasma = plasma_response(g, d);
    const std::vector<double> C = coil_response(m, d);
    circuit_resp.assign(static_cast<size_t>(nd) * nc, 0.0);
    fixed_resp.assign(nd, 0.0);
    // Coils without a circuit (cc < 0) add their given current's reading to fixed_resp; the others
    // add their signed response to their circuit's column, so a circuit of coils with signs +1 and
    // -1 reads C0 - C1 per unit circuit current.
    for (int32_t k = 0; k < m.ncoils; ++k) {
        const int32_t cc = m.coil_circuit[k];
        for (int32_t i = 0; i < nd; ++i) {
            const double v = C[static_cast<size_t>(nd) * k + i];
            if (cc < 0) fixed_resp[i] += v * m.given.coils[k].current;
            else circuit_resp[static_cast<size_t>(nd) * cc + i] += m.coil_sign[k] * v;
        }
    }
    // The circuits' and fixed coils' flux on the grid.
    const size_t nodes = static_cast<size_t>(g.nz) * g.nr;
    // The coordinates of every grid node, with the node layout taken from g.node, so that m.flux
    // can fill each coil's flux on the whole map for circuit_flux.
    std::vector<double> rn(nodes), zn(nodes), per(nodes * m.ncoils);
    for (int32_t j = 0; j < g.nr; ++j)
        for (int32_t i = 0; i < g.nz; ++i) {
            rn[g.node(i, j)] = g.r[j];
            zn[g.node(i, j)] = g.z[i];
        }
    m.flux(per.data(), rn.data(), zn.data(), static_cast<int32_t>(nodes));
    circuit_flux.assign(per, m, nodes);
    // The circuits' limits as rows e_c I >= min, -e_c I >= -max.
    n_bounds = 0;
    // All lower limits come first, then all upper limits; an infinite limit adds no row, so
    // n_bounds counts only the finite ones.
    if (o.current_limits)
        for (int side = 0; side < 2; ++side)
            for (int32_t c = 0; c < nc; ++c) {
                const double lim = side == 0 ? m.circuit_min[c] : m.circuit_max[c];
                if (!std::isfinite(lim)) continue;
                std::vector<double> row(nc, 0.0);
                row[c] = side == 0 ? 1.0 : -1.0;
                bound_rows.insert(bound_rows.end(), row.begin(), row.end());
                bound_b.push_back(side == 0 ? lim : -lim);
                ++n_bounds;
            }
    n_pressure_rows = o.falling_pressure ? kPressurePoints : 0;
    // The domain finder is built on the grid and the limiter, and is kept for begin(), iterate()
    // and finish().
    domains = std::make_unique<DomainFinder>(g, m.given.limiter_r, m.given.limiter_z);
}

/* --- The iteration ------------------------------------------------------- */

namespace {

// Maps a domain finder's failure code to text; any other code gives an empty string.
const char *lost_why(int code) {
    switch (code) {
        case kNoAxis: return "no magnetic axis inside the limiter";
        case kNoBoundary: return "no plasma boundary (no X-point and no limiter point on the axis side)";
        case kNoDomain: return "no plasma domain around the axis";
        default: return "";
    }
}

// Fails when no domain is found, when the domain reaches the grid box, or when it has fewer than
// min_domain_points nodes; only a failure writes the message, naming the iteration.
bool find_domain(const Reconstructor &r, ReconWorkspace::Impl &w, const double *F) {
    const int code = r.domains->find(w.domain, F, w.sense, w.domain_work.data());
    if (code != kFound) {
        std::snprintf(w.message, sizeof w.message, "the plasma was lost at iteration %d: %s", w.it,
                      lost_why(code));
        return false;
    }
    if (w.domain.touches_box || w.domain.points < r.options.min_domain_points) {
        std::snprintf(w.message, sizeof w.message,
                      "the plasma was lost at iteration %d: its domain %s", w.it,
                      w.domain.touches_box ? "touches the grid box" : "shrank below min_domain_points");
        return false;
    }
    return true;
}

}  // namespace

// Resets the iteration, loads readings and uncertainties (given arrays take the place of the
// diagnostics' own), then builds the first map: the warm one, or a cold one made from a parabolic
// current.
void Reconstructor::begin(ReconWorkspace &ws, const double *values, const double *sigmas,
                          const double *warm_psi, const double *warm_J) const {
    ReconWorkspace::Impl &w = *ws.impl;
    const Grid &g = *grid;
    w.it = 0;
    w.status = kRunning;
    w.change = 0;
    w.have_fit = false;
    w.mix.restart();
    w.fit_ok = true;
    w.have_J = false;
    w.message[0] = '\0';
    w.n_used = 0;
    double rogowski = std::nan("");
    for (int32_t i = 0; i < nd; ++i) {
        const double s = sigmas ? sigmas[i] : diagnostics[i].sigma;
        // A sigma is checked even for a missing reading, since the sigmas are kept and reported
        // for every row.
        if (!(s > 0 && std::isfinite(s)))
            check::refuse("reconstruction: %s %s has sigma = %g; an uncertainty must be finite and > 0",
                          kind_name(diagnostics[i].kind), diagnostics[i].name.c_str(), s);
        const double v = values ? values[i] : diagnostics[i].value;
        w.values[i] = v;
        w.sigmas[i] = s;
        const bool ok = std::isfinite(v);
        // A non-finite reading gets weight 0 and a zero right-hand side, so it drops out of the
        // normal equations and of chi^2 but keeps its row.
        w.wgt[i] = ok ? 1 / s : 0.0;
        w.rhs[i] = ok ? v - fixed_resp[i] : 0.0;
        w.n_used += ok;
        if (ok && diagnostics[i].kind == Diagnostic::kRogowski && std::isnan(rogowski)) rogowski = v;
    }
    // Only finite readings count: with 8 unknowns and 10 diagnostics of which 3 are NaN, the 7
    // left are refused.
    if (w.n_used < nu)
        check::refuse("reconstruction: %d usable measurements (of %d, the rest missing) for %d "
                      "unknowns (%d p' and %d FF' coefficients, %d circuit currents); a fit needs "
                      "at least as many measurements as unknowns",
                      w.n_used, nd, nu, np, nt, nc);
    // A missing Rogowski reading leaves NaN, and NaN < 0 is false, so the sense is then +1.
    w.sense = rogowski < 0 ? -1.0 : 1.0;
    if (warm_psi) {
        for (size_t p = 0; p < w.nodes; ++p)
            if (!std::isfinite(warm_psi[p]))
                check::refuse("reconstruction: the warm start's map is not finite at node %zu", p + 1);
        // The copy is skipped when the warm map already is this workspace's own psi.
        if (warm_psi != w.psi.data()) std::copy(warm_psi, warm_psi + w.nodes, w.psi.begin());
        if (warm_J) {
            if (warm_J != w.J.data()) std::copy(warm_J, warm_J + w.inner, w.J.begin());
            w.have_J = true;
        }
    } else {
        if (std::isnan(rogowski))
            check::refuse("reconstruction: a cold start needs a Rogowski coil's reading for the "
                          "first current (or give a warm start)");
        // A parabolic current of the measured Ip over an ellipse: the given
        // shape, or one centred on the nodes inside the limiter.
        parabolic_current(g, domains->admit.data(), w.J.data(), rogowski,
                          options.has_initial_shape ? options.initial_shape : nullptr);
        // A total of zero means the parabolic current found no admitted node.
        double total = 0;
        for (size_t k = 0; k < w.inner; ++k) total += std::fabs(w.J[k]);
        if (!(total > 0))
            check::refuse("reconstruction: no interior node lies inside the limiter for the first current");
        w.have_J = true;
        // Its map, with the measured coil currents (circuits not measured at 0).
        g.plasma_flux(w.psi.data(), w.FB.data(), w.J.data(), 2, w.fs_work.data());
        // (x, the fit's unknowns, is free until the first iteration.)
        double *measured = w.x.data();
        for (int32_t c = 0; c < nc; ++c) {
            double I = 0;
            for (int32_t i = 0; i < nd; ++i) {
                const Diagnostic &x = diagnostics[i];
                if (x.kind == Diagnostic::kCoilCurrent && std::isfinite(w.values[i]) &&
                    machine->coil_circuit[x.coil] == c) {
                    // The first finite reading of any coil in the circuit sets the circuit
                    // current, divided by that coil's sign: a coil of sign -1 reading 2 kA gives
                    // -2 kA. A circuit with no such reading stays at 0.
                    I = w.values[i] / machine->coil_sign[x.coil];
                    break;
                }
            }
            measured[c] = I;
        }
        // Adds the circuits' and fixed coils' flux onto the plasma's map in place.
        circuit_flux.sum(w.psi.data(), w.psi.data(), circuit_flux.fixed.data(), measured);
    }
    if (!find_domain(*this, w, w.psi.data())) w.status = kLost;
}

// One call makes one fit on the domain of the current map, then builds the fit's map and moves psi
// toward it; the domain for the next call is found at the end, so begin() must come first.
int Reconstructor::iterate(ReconWorkspace &ws) const {
    ReconWorkspace::Impl &w = *ws.impl;
    if (w.status != kRunning) return w.status;
    const Grid &g = *grid;
    const size_t inner = w.inner, nodes = w.nodes;
    const int32_t n = np + nt;
    ++w.it;

    /* --- The basis on the domain of psi --- */
    // tribasis fills its three slots (P, T, T) whatever n_ff: a third it
    // does not use is written and left out of the fit.
    const bool tri = options.basis == ReconOptions::kTriBasis;
    // Only the columns the kernel fills are cleared: three for tribasis, n for pairbasis.
    std::fill(w.basis.begin(), w.basis.begin() + inner * (tri ? 3 : n), 0.0);
    std::fill(w.sums.begin(), w.sums.end(), 0.0);
    std::fill(w.prims.begin(), w.prims.end(), 0.0);
    const double pa = w.domain.axis[2], pb = w.domain.psi_boundary;
    // The domain mask is read as signed bytes, the element type the kernels take.
    const int8_t *mask = reinterpret_cast<const int8_t *>(w.domain.mask.data());
    if (tri)
        tribasis_kernel::domain_values(w.basis.data(), w.sums.data(), w.prims.data(), w.psi.data(),
                                       mask, w.q2.data(), w.q3.data(), pa, pb, false, g.nzy, g.nry);
    else
        pairbasis_kernel::domain_values(w.basis.data(), w.sums.data(), w.prims.data(), w.psi.data(),
                                        mask, w.q2.data(), w.q3.data(), pa, pb, np, nt, g.nzy, g.nry);

    /* --- The response matrix A (nd-by-nu): profiles, circuits, shift --- */
    // The vertical shift's column reads D = -dJ/dz of the last current
    // (central differences, zero beyond the interior). One pass over the
    // nodes fills the profile and shift columns, so that the plasma's
    // response (nd per node) is read once.
    const double area = g.dr * g.dz;
    // The shift column needs a previous current; a warm start without a current holds the shift at
    // 0 on the first iteration.
    const bool shift = ndz == 1 && w.have_J;
    if (shift)
        for (int32_t j = 0; j < g.nry; ++j) {
            const double *Jc = &w.J[static_cast<size_t>(g.nzy) * j];
            double *Dc = &w.D[static_cast<size_t>(g.nzy) * j];
            const int32_t last = g.nzy - 1;
            // A single row has no neighbours, so D is 0 there.
            if (last == 0) {
                Dc[0] = -(0.0 - 0.0) / (2 * g.dz);
                continue;
            }
            // Current beyond the interior counts as 0: at i = 0, D = -(J[1] - 0)/(2 dz).
            Dc[0] = -(Jc[1] - 0.0) / (2 * g.dz);
            for (int32_t i = 1; i < last; ++i) Dc[i] = -(Jc[i + 1] - Jc[i - 1]) / (2 * g.dz);
            Dc[last] = -(0.0 - Jc[last - 1]) / (2 * g.dz);
        }
    std::fill(w.A.begin(), w.A.end(), 0.0);
    double *Adz = &w.A[static_cast<size_t>(nd) * (n + nc)];
    for (size_t q = 0; q < inner; ++q) {
        // A node outside the domain still enters the shift column when D is non-zero there, since
        // shifting the last current moves some of it past the domain's edge.
        const bool in = w.domain.mask[q] != 0, moved = shift && w.D[q] != 0;
        if (!in && !moved) continue;
        const double *col = &plasma[static_cast<size_t>(nd) * q];
        if (in) {
            double b[6];
            // b[k] is the node's current per unit coefficient k; the node's response block,
            // weighted by these, is added into the n profile columns in one pass.
            for (int32_t k = 0; k < n; ++k) b[k] = w.basis[inner * k + q] * area;
            grid_loops::axpy_columns(w.A.data(), nd, col, b, n, nd);
        }
        if (moved) {
            const double b = w.D[q] * area;
            grid_loops::axpy_columns(Adz, nd, col, &b, 1, nd);
        }
    }
    // The circuit columns, fixed at construction, follow the profile columns.
    std::copy(circuit_resp.begin(), circuit_resp.end(), w.A.begin() + static_cast<size_t>(nd) * n);

    /* --- Weighted normal equations in columns scaled to unit norm --- */
    for (int32_t k = 0; k < nu; ++k) {
        const double *a = &w.A[static_cast<size_t>(nd) * k];
        double s = 0;
        for (int32_t i = 0; i < nd; ++i) s += (w.wgt[i] * a[i]) * (w.wgt[i] * a[i]);
        // Tested before the zero-norm test, so the held shift's empty column is not reported as
        // undetermined.
        if (k == n + nc && !shift) {  // no last current yet: the shift held at 0
            w.scale[k] = 0;
            continue;
        }
        if (!(s > 0) || !std::isfinite(s)) {
            std::snprintf(w.message, sizeof w.message,
                          "the measurements do not determine unknown %d (%s) at iteration %d", k + 1,
                          k < np ? "a p' coefficient" : k < n ? "an FF' coefficient"
                          : k < n + nc ? "a circuit current" : "the vertical shift",
                          w.it);
            w.have_fit = false;
            return w.status = kSingular;
        }
        w.scale[k] = 1 / std::sqrt(s);
    }
    double trace = 0;
    // H = S A^T W^2 A S and c = -S A^T W^2 rhs, so x = -H^-1 c minimises the weighted sum of
    // squared misfits in the scaled unknowns.
    for (int32_t b = 0; b < nu; ++b) {
        const double *ab = &w.A[static_cast<size_t>(nd) * b];
        for (int32_t a = 0; a <= b; ++a) {
            const double *aa = &w.A[static_cast<size_t>(nd) * a];
            double v = 0;
            for (int32_t i = 0; i < nd; ++i) v += (w.wgt[i] * w.wgt[i]) * (aa[i] * ab[i]);
            w.H[packed(a, b)] = v * w.scale[a] * w.scale[b];
        }
        double v = 0;
        for (int32_t i = 0; i < nd; ++i) v += (w.wgt[i] * w.wgt[i]) * (ab[i] * w.rhs[i]);
        w.c[b] = -(v * w.scale[b]);
        trace += w.H[packed(b, b)];
    }
    if (options.tikhonov > 0)
        for (int32_t k = 0; k < n; ++k) w.H[packed(k, k)] += options.tikhonov * trace / nu;
    // The held shift has scale 0, so its row, column and c entry are 0; a 1 on its diagonal keeps
    // the factor regular and its solution at 0.
    if (ndz == 1 && !shift) w.H[packed(n + nc, n + nc)] = 1;  // its row and column are zero
    std::copy(w.H.begin(), w.H.end(), w.chol.begin());
    if (!interior_point::factor(nu, w.chol.data())) {
        std::snprintf(w.message, sizeof w.message,
                      "the weighted normal matrix of %d unknowns is singular at iteration %d (the "
                      "measurements cannot tell them apart; try fewer profile functions or a "
                      "positive tikhonov)", nu, w.it);
        w.have_fit = false;
        return w.status = kSingular;
    }
    // Solved with the factor of the unconstrained normal matrix; finish() reuses it for the
    // covariance.
    for (int32_t k = 0; k < nu; ++k) w.x[k] = -w.c[k];
    interior_point::solve(nu, w.chol.data(), w.x.data());

    /* --- Inequalities: circuit limits, a falling pressure --- */
    const int32_t ncon = n_bounds + n_pressure_rows;
    w.fit_ok = true;
    if (ncon > 0) {
        std::fill(w.con_A.begin(), w.con_A.end(), 0.0);
        // Bounds act on the circuits only; multiplying by scale turns a limit on the current into
        // a limit on the scaled unknown x.
        for (int32_t q = 0; q < n_bounds; ++q) {
            for (int32_t c = 0; c < nc; ++c)
                w.con_A[static_cast<size_t>(ncon) * (n + c) + q] =
                    bound_rows[static_cast<size_t>(nc) * q + c] * w.scale[n + c];
            // In units of the limit, so that the rows weigh alike.
            double unit = std::fabs(bound_b[q]) > 0 ? std::fabs(bound_b[q]) : 1.0;
            for (int32_t c = 0; c < nc; ++c) w.con_A[static_cast<size_t>(ncon) * (n + c) + q] /= unit;
            w.con_b[q] = bound_b[q] / unit;
        }
        // dp/dx = delta p'(x) <= 0: -delta sum a_k delta^(k+1) f_k(x) >= 0.
        const double delta = pb - pa;
        // Each row asks that the pressure fall at one point of kPressureX; delta^(k+1) turns a
        // coefficient into that of the normalised function f_k, as finish() does for the
        // normalised coefficients.
        for (int32_t j = 0; j < n_pressure_rows; ++j) {
            const int32_t q = n_bounds + j;
            double big = 0, pw = 1;
            for (int32_t k = 0; k < np; ++k) {
                pw *= delta;
                const double v = -delta * pw * normalised_f(k, kPressureX[j]) * w.scale[k];
                w.con_A[static_cast<size_t>(ncon) * k + q] = v;
                big = std::max(big, std::fabs(v));
            }
            // Each row is divided by its largest entry so that all rows weigh alike; an all-zero
            // row is left as it is.
            for (int32_t k = 0; k < np && big > 0; ++k) w.con_A[static_cast<size_t>(ncon) * k + q] /= big;
            w.con_b[q] = 0;
        }
        // When the unconstrained solution already satisfies every row, the constrained fit is
        // skipped and x stands.
        bool inside = true;
        for (int32_t q = 0; q < ncon && inside; ++q) {
            double v = 0;
            for (int32_t k = 0; k < nu; ++k) v += w.con_A[static_cast<size_t>(ncon) * k + q] * w.x[k];
            inside = v >= w.con_b[q];
        }
        if (!inside) {
            // qpgeneral from a point with positive slacks, near the
            // unconstrained minimiser.
            double *x0 = w.qp_work.data() + qpgeneral_kernel::work_count(nu, ncon);
            for (int32_t k = 0; k < nu; ++k) x0[k] = w.x[k];
            for (int32_t q = 0; q < ncon; ++q) {
                double v = 0;
                for (int32_t k = 0; k < nu; ++k) v += w.con_A[static_cast<size_t>(ncon) * k + q] * x0[k];
                // Slacks start at least at 1e-2 and multipliers at 1e-3, so the interior-point
                // start is strictly inside even where a row is violated.
                w.s0[q] = std::max(v - w.con_b[q], 1e-2);
                w.z0[q] = 1e-3;
            }
            // cmax, at least 1, sets the size of the tolerances from the linear term.
            double cmax = 1;
            for (int32_t k = 0; k < nu; ++k) cmax = std::max(cmax, std::fabs(w.c[k]));
            bool ok = false;
            // Up to four passes, each starting from what the previous one left in x0, s0 and z0;
            // the loop stops once a pass succeeds and the duality gap, the sum of s z, is below
            // 1e-12 cmax.
            for (int pass = 0; pass < 4; ++pass) {
                ok = qpgeneral_kernel::solve(nu, ncon, w.H.data(), w.c.data(), w.con_A.data(),
                                             w.con_b.data(), x0, w.s0.data(), w.z0.data(),
                                             1e-11 * cmax, 80, w.qp_work.data(), 1);
                double gap = 0;
                for (int32_t q = 0; q < ncon; ++q) gap += w.s0[q] * w.z0[q];
                if (ok && gap < 1e-12 * cmax) break;
            }
            // fit_ok reports the last pass; finish() notes when it failed, and the last x0 is used
            // either way.
            w.fit_ok = ok;
            for (int32_t k = 0; k < nu; ++k) w.x[k] = x0[k];
        }
    }
    // Back to physical units: the coefficients, circuit currents in amperes and the shift.
    for (int32_t k = 0; k < nu; ++k) w.u[k] = w.x[k] * w.scale[k];

    /* --- The fit's current, readings and chi^2 --- */
    const double dz = shift ? w.u[n + nc] : 0.0;
    // J is the basis columns weighted by the profile coefficients, plus the shift times -dJ/dz of
    // the previous current.
    grid_loops::columns_product(w.J.data(), w.basis.data(), inner, w.u.data(), n, inner);
    if (shift)
        for (size_t q = 0; q < inner; ++q) w.J[q] = w.J[q] + dz * w.D[q];
    w.have_J = true;
    w.chi2 = 0;
    // The fitted readings include missing rows, but chi^2 sums only rows with weight.
    for (int32_t i = 0; i < nd; ++i) {
        double v = fixed_resp[i];
        for (int32_t k = 0; k < nu; ++k) v += w.A[static_cast<size_t>(nd) * k + i] * w.u[k];
        w.fitted[i] = v;
        if (w.wgt[i] > 0) {
            const double e = (v - w.values[i]) * w.wgt[i];
            w.chi2 += e * e;
        }
    }
    double ip = 0, pv = 0;
    // Ip comes from the basis sums alone; the shift's part is not added.
    for (int32_t k = 0; k < n; ++k) ip += w.sums[k] * w.u[k];
    // (D sums to zero over the interior but for rounding: Ip is the basis'.)
    for (int32_t k = 0; k < np; ++k) pv += w.prims[k] * w.u[k];
    w.ip = area * ip;
    w.r_axis = w.domain.axis[0];
    // beta_p = 4 (2 pi area sum of prims times the p' coefficients)/(mu0 Ip^2 R_axis), with R
    // taken at the current domain's axis.
    w.beta_p = 4 * (2 * kPi * area * pv) / (kMu0 * (w.ip * w.ip) * w.r_axis);
    w.delta = pb - pa;
    std::copy(w.sums.begin(), w.sums.end(), w.fit_sums);
    std::copy(w.prims.begin(), w.prims.end(), w.fit_prims);
    w.have_fit = true;

    /* --- The map of the fit, its change and the next map --- */
    g.plasma_flux(w.psi_p.data(), w.FB.data(), w.J.data(), 2, w.fs_work.data());
    circuit_flux.sum(w.psi_new.data(), w.psi_p.data(), circuit_flux.fixed.data(), &w.u[n]);
    // f = psi_new - psi; a NaN anywhere makes the change NaN (and so infinite).
    double big;
    grid_loops::difference(&big, w.f.data(), w.psi_new.data(), w.psi.data(), nodes);
    // The change is relative to the flux drop from axis to boundary: a largest difference of 0.002
    // with psi_a - psi_b = 0.5 gives 0.004.
    w.change = big / std::fabs(pa - pb);
    if (std::isnan(w.change)) w.change = 1.0 / 0.0;
    // On convergence psi is left as it was; the fit's map stays in psi_new, which last_map() and
    // finish() then read.
    if (w.change < options.tol) return w.status = kConverged;
    if (options.anderson > 0) {
        w.mix.step(w.step.data(), w.psi.data(), w.f.data(), options.relax);
        if (!find_domain(*this, w, w.step.data())) {
            // Without any mixing history the mixed step was a plain one already, so there is
            // nothing to fall back to.
            if (w.mix.past() == 0) return w.status = kLost;
            // The mixed step lost the plasma: take the plain one and start
            // the mixing afresh.
            w.mix.restart();
            for (size_t p = 0; p < nodes; ++p) w.step[p] = w.psi[p] + options.relax * w.f[p];
            if (!find_domain(*this, w, w.step.data())) return w.status = kLost;
            // The failed first search wrote a message; the plain step succeeded, so it is cleared.
            w.message[0] = '\0';
        }
        // The history records the map f belongs to, so this must precede the swap that replaces
        // psi with the step.
        w.mix.remember(w.psi, w.f);
        w.psi.swap(w.step);
    } else {
        // With relax = 1 the next map is the fit's map, and a swap avoids the copy.
        if (options.relax == 1) w.psi.swap(w.psi_new);
        else
            for (size_t p = 0; p < nodes; ++p) w.psi[p] += options.relax * (w.psi_new[p] - w.psi[p]);
        if (!find_domain(*this, w, w.psi.data())) return w.status = kLost;
    }
    // Checked after the update, so the kept iterate is the new map, with its domain already found.
    if (w.it >= options.max_iterations) {
        std::snprintf(w.message, sizeof w.message,
                      "no convergence in %d iterations: last relative change of the map %.3e "
                      "(tolerance %g); the last iterate is kept", w.it, w.change, options.tol);
        return w.status = kNoConvergence;
    }
    return kRunning;
}

/* --- Results ------------------------------------------------------------- */

Reconstructor::Summary Reconstructor::summary(const ReconWorkspace &ws) const {
    // chi^2, Ip and beta_p are NaN until a fit exists; the axis values come from the last domain
    // found.
    const ReconWorkspace::Impl &w = *ws.impl;
    Summary s{};
    s.status = w.status;
    s.iterations = w.it;
    s.n_used = w.n_used;
    s.limited = w.domain.limited;
    s.domain_points = w.domain.points;
    s.change = w.change;
    s.chi2 = w.have_fit ? w.chi2 : std::nan("");
    s.ip = w.have_fit ? w.ip : std::nan("");
    s.beta_p = w.have_fit ? w.beta_p : std::nan("");
    s.r_axis = w.domain.axis[0];
    s.z_axis = w.domain.axis[1];
    s.psi_axis = w.domain.axis[2];
    s.psi_boundary = w.domain.psi_boundary;
    return s;
}

// Same choice of map as finish() makes for the equilibrium.
const double *Reconstructor::last_map(const ReconWorkspace &ws) const {
    // After a converged step psi_new is the fit's own map; before, psi.
    return ws.impl->status == kConverged ? ws.impl->psi_new.data() : ws.impl->psi.data();
}
const double *Reconstructor::last_unknowns(const ReconWorkspace &ws) const { return ws.impl->u.data(); }
const double *Reconstructor::last_current_density(const ReconWorkspace &ws) const { return ws.impl->J.data(); }
const char *Reconstructor::message(const ReconWorkspace &ws) { return ws.impl->message; }

// The boundary is traced on psi and the workspace's domain, which after convergence are the
// iterate before the fit's own map.
void Reconstructor::last_boundary(const ReconWorkspace &ws, int32_t n, const double *t, double *tt,
                                  double *pp, double *r, double *z) const {
    contour_rays(*grid, ws.impl->psi.data(), ws.impl->domain, n, t, kContourPoints, tt, pp, r, z);
}

namespace {

// sum over the mask of 2 pi (grad a . grad b) / r dr dz, the gradients by
// central differences on the map's nodes (Bp^2 dV when a = b = psi, as the
// physics record sums it).
double gradient_product(const Grid &g, const std::vector<uint8_t> &mask, const double *a,
                        const double *b) {
    // Node index i + nz j: the neighbours c +/- nz lie along r and c +/- 1 along z; only interior
    // nodes inside the mask enter, so all four neighbours exist.
    double s = 0;
    for (int32_t j = 0; j < g.nry; ++j) {
        const double r = g.r[j + 1];
        for (int32_t i = 0; i < g.nzy; ++i) {
            if (!mask[i + static_cast<size_t>(g.nzy) * j]) continue;
            const size_t c = (i + 1) + static_cast<size_t>(g.nz) * (j + 1);
            const double ar = (a[c + g.nz] - a[c - g.nz]) / (2 * g.dr);
            const double az = (a[c + 1] - a[c - 1]) / (2 * g.dz);
            const double br = (b[c + g.nz] - b[c - g.nz]) / (2 * g.dr);
            const double bz = (b[c + 1] - b[c - 1]) / (2 * g.dz);
            s += 2 * kPi * (ar * br + az * bz) / r;
        }
    }
    return s * (g.dr * g.dz);
}

}  // namespace

// Makes the physics record of the fit and, from it, the uncertainty of li3 by linear propagation
// of the unknowns' covariance; a failure of physics() becomes a note and no record.
void Reconstructor::physics_of_fit(Reconstruction &rec, const ReconWorkspace::Impl &w) const {
    const Grid &g = *grid;
    const Result &eq = rec.equilibrium;
    PhysicsOptions po;
    po.fvac = options.fvac;
    po.coil_forces = false;  // the costliest part, and no reconstruction's concern
    try {
        rec.physics = physics(g, *machine, eq, rec.profiles, po);
    } catch (const Error &e) {
        rec.notes.push_back(std::string("no physics record: ") + e.what());
        return;
    }
    rec.has_physics = true;
    // li3 = 2 W / (mu0^2 Ip^2 R_geo), W = sum Bp^2 dV: its relative gradient
    // dW/W - 2 dIp/Ip in the unknowns, R_geo and the domain held.
    const int32_t n = np + nt;
    const size_t nodes = static_cast<size_t>(g.nz) * g.nr;
    std::vector<double> dpsi(nodes), FB(g.nb), work(g.solve_work()), circuit(nodes);
    const double W = gradient_product(g, eq.domain.mask, eq.psi.data(), eq.psi.data());
    const double area = g.dr * g.dz;
    std::vector<double> grad(nu, 0.0);
    for (int32_t k = 0; k < nu; ++k) {
        const double *col;
        if (k < n || k == n + nc) {
            // The held shift keeps gradient 0 and so adds no variance.
            if (k == n + nc && w.scale[k] == 0) continue;  // the shift held at 0
            g.plasma_flux(dpsi.data(), FB.data(), k < n ? &w.basis[w.inner * k] : w.D.data(), 2,
                          work.data());
            col = dpsi.data();
        } else {
            circuit_flux.column(k - n, circuit.data());
            col = circuit.data();
        }
        // The relative change of W is 2 (grad psi . grad dpsi)/W; the profile unknowns also change
        // Ip, subtracting 2 dIp/Ip with dIp = area times the fit's basis sum.
        grad[k] = 2 * gradient_product(g, eq.domain.mask, eq.psi.data(), col) / W;
        if (k < n) grad[k] -= 2 * area * w.fit_sums[k] / rec.ip;
    }
    double v = 0;
    for (int32_t a = 0; a < nu; ++a)
        for (int32_t b = 0; b < nu; ++b)
            v += grad[a] * rec.covariance[static_cast<size_t>(nu) * b + a] * grad[b];
    // The variance g^T C g of the relative change, times li3, gives its absolute uncertainty; a
    // small negative from rounding is clamped to 0.
    rec.li_sigma = rec.physics.li3 * std::sqrt(std::max(v, 0.0));
}

// Builds the result from the last fit: readings and residuals, coefficients and currents with
// their covariance, Ip and beta_p with uncertainties, then the equilibrium on the fit's map with
// its domain found again.
Reconstruction Reconstructor::finish(ReconWorkspace &ws) const {
    ReconWorkspace::Impl &w = *ws.impl;
    const Grid &g = *grid;
    const Machine &m = *machine;
    const int32_t n = np + nt;
    Reconstruction rec;
    rec.iterations = w.it;
    rec.change = w.change;
    rec.converged = w.status == kConverged;
    rec.fit_met = w.fit_ok;
    rec.n_used = w.n_used;
    rec.n_unknowns = nu;
    for (int32_t i = 0; i < nd; ++i) {
        rec.names.push_back(diagnostics[i].name);
        rec.measured.push_back(w.values[i]);
        rec.sigma.push_back(w.sigmas[i]);
        rec.used.push_back(w.wgt[i] > 0);
        // Rows with zero weight were missing or not finite in begin().
        if (!(w.wgt[i] > 0))
            rec.notes.push_back("measurement " + std::to_string(i + 1) + " (" + kind_name(diagnostics[i].kind) +
                                " " + diagnostics[i].name + ") is missing or not finite and was left out of the fit");
    }
    Result &eq = rec.equilibrium;
    eq.nz = g.nz;
    eq.nr = g.nr;
    eq.iterations = w.it;
    eq.change = w.change;
    eq.converged = rec.converged;
    if (w.have_fit) {
        rec.fitted.assign(w.fitted.begin(), w.fitted.end());
        for (int32_t i = 0; i < nd; ++i)
            rec.residual.push_back(w.wgt[i] > 0 ? (w.fitted[i] - w.values[i]) / w.sigmas[i] : std::nan(""));
        rec.chi2 = w.chi2;
        rec.coefficients.assign(w.u.begin(), w.u.begin() + n);
        rec.circuit_currents.assign(w.u.begin() + n, w.u.begin() + n + nc);
        rec.vertical_shift = ndz == 1 ? w.u[n + nc] : 0.0;
        // Covariance: S H^-1 S by Cholesky solves of the unit vectors.
        rec.covariance.assign(static_cast<size_t>(nu) * nu, 0.0);
        std::vector<double> e(nu);
        for (int32_t k = 0; k < nu; ++k) {
            std::fill(e.begin(), e.end(), 0.0);
            e[k] = 1;
            interior_point::solve(nu, w.chol.data(), e.data());
            for (int32_t a = 0; a < nu; ++a)
                rec.covariance[static_cast<size_t>(nu) * k + a] = w.scale[a] * e[a] * w.scale[k];
        }
        auto sd = [&](int32_t k) { return std::sqrt(rec.covariance[static_cast<size_t>(nu) * k + k]); };
        for (int32_t k = 0; k < n; ++k) rec.coefficient_sigma.push_back(sd(k));
        for (int32_t c = 0; c < nc; ++c) rec.circuit_sigma.push_back(sd(n + c));
        // A shift held at 0 (no last current) has no variance.
        if (ndz == 1 && w.scale[n + nc] == 0) rec.covariance[static_cast<size_t>(nu) * nu - 1] = 0;
        // Coefficient k times delta^(power), the power counted from 1 in each set: with np = 2 the
        // p' coefficients take delta and delta^2, and the first FF' coefficient starts again at
        // delta.
        for (int32_t k = 0; k < n; ++k) {
            const int32_t power = (k < np ? k : k - np) + 1;
            const double f = std::pow(w.delta, power);
            rec.normalised.push_back(w.u[k] * f);
            rec.normalised_sigma.push_back(rec.coefficient_sigma[k] * std::fabs(f));
        }
        // Ip and beta_p at the last domain, and their linear propagation.
        const double area = g.dr * g.dz;
        rec.ip = w.ip;
        rec.beta_p = w.beta_p;
        // gi is dIp/du; gb is dbeta_p/du from beta_p being proportional to the pressure sum over
        // Ip^2, with the pressure part only for p' coefficients.
        std::vector<double> gi(nu, 0.0), gb(nu, 0.0);
        for (int32_t k = 0; k < n; ++k) {
            gi[k] = area * w.fit_sums[k];
            gb[k] = -2 * w.beta_p / w.ip * gi[k];
            if (k < np) gb[k] += 4 * 2 * kPi * area * w.fit_prims[k] / (kMu0 * w.ip * w.ip * w.r_axis);
        }
        double vi = 0, vb = 0;
        for (int32_t a = 0; a < nu; ++a)
            for (int32_t b = 0; b < nu; ++b) {
                const double C = rec.covariance[static_cast<size_t>(nu) * b + a];
                vi += gi[a] * C * gi[b];
                vb += gb[a] * C * gb[b];
            }
        rec.ip_sigma = std::sqrt(std::max(vi, 0.0));
        rec.beta_p_sigma = std::sqrt(std::max(vb, 0.0));
        eq.circuit_currents = rec.circuit_currents;
        eq.currents.assign(m.ncoils, 0.0);
        // The coil currents follow from the fitted circuit currents.
        m.coil_currents(eq.currents.data(), eq.circuit_currents.data());
        eq.J = w.J;
        eq.profiles.coefficients = rec.coefficients;
        eq.profiles.ip = rec.ip;
        eq.profiles.beta_p = rec.beta_p;
        // The equilibrium: the map of the last fit with its own domain.
        eq.psi = w.status == kConverged ? w.psi_new : w.psi;
        eq.psi_plasma = w.psi_p;
        eq.domain.mask.assign(w.inner, 0);
        // The domain is searched again on the final map, since it can differ from the one the fit
        // was made on.
        const int code = domains->find(eq.domain, eq.psi.data(), w.sense, w.domain_work.data());
        if (code == kFound) {
            eq.boundary = boundary_contour(g, eq.psi.data(), eq.domain);
            double pax = 0, f[6] = {0}, pr[6] = {0};
            if (options.basis == ReconOptions::kTriBasis)
                tribasis_kernel::axis_values(f, pr, eq.domain.axis[2], eq.domain.psi_boundary, false);
            else
                pairbasis_kernel::axis_values(f, pr, eq.domain.axis[2], eq.domain.psi_boundary, np, nt);
            // The pressure on the axis is the p' coefficients times the basis primitives at the
            // axis.
            for (int32_t k = 0; k < np; ++k) pax += pr[k] * rec.coefficients[k];
            eq.profiles.p_axis = pax;
            rec.profiles.ip = rec.ip;
            // One entry per function: the lengths of p_shape and ff_shape give the number of p'
            // and FF' coefficients read from the state.
            rec.profiles.p_shape.assign(np, 1.0);
            rec.profiles.ff_shape.assign(nt, 1.0);
            // A NaN fvac means no physics record; the profiles then carry 0.
            rec.profiles.fvac = std::isnan(options.fvac) ? 0.0 : options.fvac;
            if (!std::isnan(options.fvac)) physics_of_fit(rec, w);
        } else {
            // Without a domain on the final map the result is not converged, even after a
            // converged iteration.
            rec.converged = eq.converged = false;
            if (w.status == kConverged)
                std::snprintf(w.message, sizeof w.message, "the fit's map has %s", lost_why(code));
        }
    }
    char text[900];
    // chi^2/(N - n) is NaN when there are no more usable readings than unknowns.
    const int32_t dof = w.n_used - nu;
    if (rec.converged)
        std::snprintf(text, sizeof text,
                      "converged: relative change of the map %.3e below tol %g in %d iterations; "
                      "chi^2 = %.4g over %d measurements and %d unknowns (chi^2/(N - n) = %.3g)%s",
                      w.change, options.tol, w.it, w.chi2, w.n_used, nu,
                      dof > 0 ? w.chi2 / dof : std::nan(""),
                      w.fit_ok ? "" : "; the constrained fit missed its own stopping rule");
    else if (w.have_fit)
        std::snprintf(text, sizeof text, "NOT converged: %s; chi^2 = %.4g over %d measurements at the last iterate",
                      w.message, w.chi2, w.n_used);
    else
        std::snprintf(text, sizeof text, "NOT converged: %s", w.message);
    rec.status = text;
    eq.status = text;
    return rec;
}

Reconstruction Reconstructor::reconstruct(ReconWorkspace &ws, const double *values,
                                          const double *sigmas, const Reconstruction *warm) const {
    const double *warm_psi = nullptr, *warm_J = nullptr;
    // An empty warm map means a cold start; the current is taken only when its size matches the
    // interior, and otherwise the shift waits one iteration.
    if (warm && !warm->equilibrium.psi.empty()) {
        if (warm->equilibrium.psi.size() != ws.impl->nodes)
            check::refuse("reconstruction: the warm start comes from another grid (%zu nodes, this grid has %zu)",
                          warm->equilibrium.psi.size(), ws.impl->nodes);
        warm_psi = warm->equilibrium.psi.data();
        if (warm->equilibrium.J.size() == ws.impl->inner) warm_J = warm->equilibrium.J.data();
    }
    begin(ws, values, sigmas, warm_psi, warm_J);
    // iterate() returns kRunning until it converges, loses the plasma, meets a singular fit or
    // runs out of iterations.
    while (iterate(ws) == kRunning) {
    }
    return finish(ws);
}

Reconstruction Reconstructor::reconstruct(const double *values, const double *sigmas,
                                          const Reconstruction *warm) const {
    // A fresh workspace for one call; the overload above lets repeated reconstructions reuse one.
    ReconWorkspace ws(*this);
    return reconstruct(ws, values, sigmas, warm);
}

}  // namespace eqcore

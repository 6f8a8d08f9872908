// The free-boundary equilibrium: a Picard iteration over the plasma's own
// flux (von Hagenow), the coil fit and the profiles, under-relaxed and
// corrected by Anderson mixing over the last few iterations.
//
// Each iteration, from the current density J:
//   1. psi_p = the plasma's own flux of J (two fluxsolve calls, the edge
//      differences and the boundary Green's matrix);
//   2. coil currents I fitted to the shape constraints with psi_p;
//   3. psi_new = psi_p + sum_k I_k G_k (the circuits' Green's functions and
//      the fixed coils' flux);
//   4. change = max|psi_new - psi| / |psi_axis - psi_boundary|; stop below tol;
//   5. psi = psi + relax (psi_new - psi), corrected by Anderson mixing (a
//      mixed step that loses the plasma gives way to the plain one, the
//      mixing starting afresh); the domain of psi; J from the profiles.
// The result is psi_new of the last step, with its own domain.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "basis/pairbasis_kernel.h"
#include "domain/edgegrad_kernel.h"
#include "domain/levelcross_kernel.h"
#include "eqcore/check.h"
#include "eqcore/eqcore.h"
#include "eqcore/grid_loops.h"
#include "eqcore/mixing.h"
#include "eqcore/physics.h"

namespace eqcore {

/* --- Checks ------------------------------------------------------------- */

void check_profiles(const ProfileSettings &p) {
    // The sign of ip later sets the search sense in begin (+1 or -1), so zero has no sense to
    // give; ip squared also divides in the beta_p terms of profile_current.
    if (!std::isfinite(p.ip) || p.ip == 0)
        check::refuse("profiles: the plasma current ip must be finite and non-zero, got %g", p.ip);
    // The pressure value is checked only when a pressure mode is set; with kNone, profile_current
    // leaves alpha_p at 0 and the value is never read.
    if (p.pressure != ProfileSettings::kNone) {
        const char *name = p.pressure == ProfileSettings::kAxis ? "p_axis" : "beta_p";
        if (!std::isfinite(p.pressure_value) || p.pressure_value < 0)
            check::refuse("profiles: %s must be finite and >= 0, got %g", name, p.pressure_value);
    }
    // One loop checks both shape lists. Each takes 1 to 3 coefficients, so together they fill at
    // most the six slots that profile_current's c[6] and the workspace's reserved coefficients
    // hold.
    const std::vector<double> *shapes[2] = {&p.p_shape, &p.ff_shape};
    const char *names[2] = {"p_shape", "ff_shape"};
    for (int k = 0; k < 2; ++k) {
        if (shapes[k]->empty() || shapes[k]->size() > 3)
            check::refuse("profiles: %s takes 1 to 3 coefficients, got %zu", names[k],
                          shapes[k]->size());
        check::all_finite("profiles", names[k], *shapes[k]);
    }
    // alpha_t in profile_current divides by the ff_shape part of the current sums, so an all-zero
    // ff_shape would leave that division with a zero denominator.
    bool any = false;
    for (double v : p.ff_shape) any = any || v != 0;
    if (!any) check::refuse("profiles: ff_shape must not be all zero (it carries the current)");
    check_shaped_profiles(p);
}

void check_options(const SolveOptions &o, const Grid &) {
    check::iteration("solve", o.tol, o.relax, o.anderson, o.max_iterations, o.min_domain_points,
                     o.has_initial_shape ? o.initial_shape : nullptr);
    // The order is passed unchanged to the grid's plasma_flux on each iteration.
    if (o.order != 2 && o.order != 4) check::refuse("solve: order must be 2 or 4, got %d", o.order);
    // Written as !(x > 0) so that NaN, for which every comparison is false, is refused along with
    // zero and negative values.
    if (!(o.shape_tolerance > 0) || !std::isfinite(o.shape_tolerance) ||
        !(o.xpoint_tolerance > 0) || !std::isfinite(o.xpoint_tolerance))
        check::refuse("solve: shape_tolerance and xpoint_tolerance must be finite and > 0, got "
                      "%g and %g", o.shape_tolerance, o.xpoint_tolerance);
}

namespace {

void check_constraints(const ShapeTargets &c, const Grid &g) {
    // Each list is flat: isoflux takes r1 z1 r2 z2 per entry, xpoints takes r z, and psivals takes
    // r z value.
    const struct { const std::vector<double> *v; size_t per; const char *name; } lists[] = {
        {&c.isoflux, 4, "isoflux"}, {&c.xpoints, 2, "xpoints"}, {&c.psivals, 3, "psivals"}};
    size_t rows = 0;
    for (const auto &l : lists) {
        if (l.v->size() % l.per != 0)
            check::refuse("constraints: %s takes %zu values per entry, got %zu values", l.name,
                          l.per, l.v->size());
        check::all_finite("constraints", l.name, *l.v);
        // Points per entry: psivals has 1 (its third value is a flux, not a coordinate), isoflux
        // has 4 / 2 = 2, xpoints has 2 / 2 = 1.
        const size_t points = l.per == 3 ? 1 : l.per / 2;
        for (size_t e = 0; e < l.v->size() / l.per; ++e)
            for (size_t p = 0; p < points; ++p) {
                // The offset of point p in entry e is e*per + 2p. For example, isoflux entry e =
                // 1, point p = 1 reads indices 6 and 7.
                const double r = (*l.v)[e * l.per + 2 * p], z = (*l.v)[e * l.per + 2 * p + 1];
                // The bounds include the grid's edge nodes. The hint is added only when r <= 0,
                // which suggests the pair was given in the wrong order.
                if (!(r >= g.r[0] && r <= g.r[g.nr - 1] && z >= g.z[0] && z <= g.z[g.nz - 1]))
                    check::refuse("constraints: %s entry %zu has the point (r, z) = (%g, %g) "
                                  "outside the grid r in [%g, %g], z in [%g, %g]%s", l.name,
                                  e + 1, r, z, g.r[0], g.r[g.nr - 1], g.z[0], g.z[g.nz - 1],
                                  r <= 0 ? " (given as (z, r) instead of (r, z)?)" : "");
            }
        // rows counts entries, not points; three empty lists leave the fit with nothing to match,
        // and that case is refused below.
        rows += l.v->size() / l.per;
    }
    if (rows == 0) check::refuse("constraints: need isoflux pairs, X-points or psivals");
    const double w[4] = {c.isoflux_weight, c.xpoint_weight, c.psival_weight, c.tikhonov};
    const char *wn[4] = {"isoflux_weight", "xpoint_weight", "psival_weight", "tikhonov"};
    // A weight may be zero, which turns its rows off, but it may not be negative or non-finite;
    // the same holds for tikhonov.
    for (int k = 0; k < 4; ++k)
        if (!std::isfinite(w[k]) || w[k] < 0)
            check::refuse("constraints: %s must be finite and >= 0, got %g", wn[k], w[k]);
}

void check_machine_on_grid(const Machine &m, const Grid &g) {
    const auto &lr = m.given.limiter_r, &lz = m.given.limiter_z;
    // With no limiter there is no outline to test the grid or the coils against.
    if (lr.empty()) return;
    bool any = false;
    // Only interior nodes are scanned (edge rows and columns skipped), and the scan stops at the
    // first node found inside.
    for (int32_t j = 1; j < g.nr - 1 && !any; ++j)
        for (int32_t i = 1; i < g.nz - 1 && !any; ++i) any = polygon_inside(g.r[j], g.z[i], lr, lz);
    if (!any)
        check::refuse("machine: the limiter encloses no interior node of the grid r in [%g, %g], "
                      "z in [%g, %g]", g.r[0], g.r[g.nr - 1], g.z[0], g.z[g.nz - 1]);
    // Each filament is tested, not each coil; fil_owner maps a filament back to the coil whose
    // name is reported.
    for (size_t f = 0; f < m.fil_r.size(); ++f)
        if (polygon_inside(m.fil_r[f], m.fil_z[f], lr, lz))
            check::refuse("machine: coil %s lies inside the limiter (a filament at r = %g, "
                          "z = %g); coils must stay outside the plasma's outline",
                          m.given.coils[m.fil_owner[f]].name.c_str(), m.fil_r[f], m.fil_z[f]);
}

}  // namespace

/* --- Workspace ---------------------------------------------------------- */

struct Workspace::Impl {
    // nodes is nz * nr, the full grid; inner is nzy * nry, the interior nodes on which J, the
    // masks and the profiles live.
    size_t nodes, inner;
    std::vector<double> fs_work, FB;
    // psi is the map being iterated (mixed), psi_new is the latest unmixed map, psi_p is the
    // plasma's own flux, step is the trial map, and f is the residual psi_new - psi. All five are
    // full-grid arrays.
    std::vector<double> psi, psi_new, psi_p, step, f, J, Jtmp;
    std::vector<double> circuits, coils, fit_work;
    std::vector<double> profile_work;
    Mixing mix;
    std::vector<char> domain_work;
    // The two domains receive the same storage in the constructor (mask and X-point capacity).
    Domain domain, trial;
    // The run.
    ProfileSettings profiles;
    SolveOptions opt;
    // +1 for a positive ip and -1 for a negative one, passed to every domain search.
    double sense = 1;
    int32_t it = 0, best_it = 0, status = 0;
    double change = 0, best_change = 0;
    // have_psi stays false until the first map has a domain. Until then change is infinite and no
    // domain values are reported.
    bool have_psi = false, fit_ok = true;
    ProfileState state;
    std::vector<IterationRecord> history;
    std::vector<double> history_currents;
    IterationCallback callback;
    // Written with snprintf bounded to this size, so long texts are cut at 639 characters plus the
    // terminator.
    char message[640];
};

// Every buffer is sized here from the grid, machine, fit and domain finder, so that begin and
// iterate can reuse them without allocating.
Workspace::Workspace(const Solver &s) : impl(new Impl) {
    const Grid &g = *s.grid;
    Impl &w = *impl;
    w.nodes = static_cast<size_t>(g.nz) * g.nr;
    w.inner = static_cast<size_t>(g.nzy) * g.nry;
    w.fs_work.assign(g.solve_work(), 0.0);
    w.FB.assign(g.nb, 0.0);
    for (auto *v : {&w.psi, &w.psi_new, &w.psi_p, &w.step, &w.f}) v->assign(w.nodes, 0.0);
    w.J.assign(w.inner, 0.0);
    w.Jtmp.assign(w.inner, 0.0);
    w.circuits.assign(s.machine->ncircuits, 0.0);
    w.coils.assign(s.machine->ncoils, 0.0);
    w.fit_work.assign(s.fit->work_count, 0.0);
    w.profile_work.assign(profile_work(g), 0.0);
    // The domain finder's stated work size, with 64 bytes more.
    w.domain_work.assign(static_cast<size_t>(s.domains->work_bytes) + 64, 0);
    for (Domain *d : {&w.domain, &w.trial}) {
        d->mask.assign(w.inner, 0);
        // Three values per X-point, the first two being r and z (as finish and snapshot read
        // them), reserved for up to one X-point per node.
        d->xpoints.reserve(3 * w.nodes);
    }
    // Six coefficients cover the largest case of 3 pressure and 3 FF' shapes.
    w.state.coefficients.reserve(6);
    w.message[0] = '\0';
}

Workspace::~Workspace() = default;

/* --- Set-up --------------------------------------------------------------- */

Solver::Solver(const GridBox &gs, const MachineDesign &ms, const ShapeTargets &cs)
    : Solver(std::make_shared<Grid>(gs), std::make_shared<Machine>(ms), cs) {}

// Builds each node's (r, z) through g.node, asks the machine for every coil's flux at every node,
// and refuses any non-finite value. It returns a shared pointer so that another Solver on the same
// grid and machine can be given the result instead of recomputing it.
std::shared_ptr<const std::vector<double>> coil_grid_flux(const Grid &g, const Machine &m) {
    const size_t nodes = static_cast<size_t>(g.nz) * g.nr;
    std::vector<double> rn(nodes), zn(nodes);
    auto per_coil = std::make_shared<std::vector<double>>(nodes * m.ncoils);
    for (int32_t j = 0; j < g.nr; ++j)
        for (int32_t i = 0; i < g.nz; ++i) {
            rn[g.node(i, j)] = g.r[j];
            zn[g.node(i, j)] = g.z[i];
        }
    m.flux(per_coil->data(), rn.data(), zn.data(), static_cast<int32_t>(nodes));
    for (double v : *per_coil)
        if (!std::isfinite(v))
            check::refuse("machine: a coil's flux on the grid is not finite (check the coils' "
                          "positions and turns)");
    return per_coil;
}

Solver::Solver(std::shared_ptr<const Grid> gp, std::shared_ptr<const Machine> mp,
               const ShapeTargets &cs, std::shared_ptr<const std::vector<double>> flux)
    : grid(std::move(gp)), machine(std::move(mp)), constraints(cs) {
    const Grid &g = *grid;
    const Machine &m = *machine;
    // Constraints and machine are checked before anything is built from them, so a refused input
    // builds no fit or finder.
    check_constraints(cs, g);
    check_machine_on_grid(m, g);
    if (m.ncircuits < 1) check::refuse("machine: every coil is held at a fixed current; the fit needs at least one free coil");
    // Each coil's flux on the grid nodes (column-major), summed into circuits
    // and the fixed coils' part; made here unless the caller has it already
    // for this grid and machine.
    const size_t nodes = static_cast<size_t>(g.nz) * g.nr;
    if (!flux) flux = coil_grid_flux(g, m);
    // A flux passed in from outside is accepted only if its size matches nodes times coils for
    // this grid and machine.
    if (flux->size() != nodes * m.ncoils)
        check::refuse("solver: the coils' grid flux given holds %zu values, not the %zu of this grid and machine",
                      flux->size(), nodes * m.ncoils);
    fit = std::make_unique<CoilFit>(g, m, cs);
    // circuit_flux is built from the per-coil flux so that each iteration needs only a sum over
    // circuits plus the fixed part.
    circuit_flux.assign(*flux, m, nodes);
    domains = std::make_unique<DomainFinder>(g, m.given.limiter_r, m.given.limiter_z);
}

/* --- Pieces of one iteration ----------------------------------------------- */

int64_t profile_work(const Grid &g) {
    // Scratch layout for profile_current: 6 basis values per interior node, then 24 values (sums,
    // prims, axis_f and axis_prim, 6 each), then 2 nry for q2 and q3. For example, nzy = 10 and
    // nry = 8 give 480 + 24 + 16 = 520.
    return static_cast<int64_t>(g.nzy) * g.nry * 6 + 24 + 2 * static_cast<int64_t>(g.nry);
}

void profile_current(const Grid &g, double *J, ProfileState &st, const ProfileSettings &p,
                     const double *F, const Domain &d, double *scratch) {
    // Only the pair-basis profile is handled here; every other shape goes to shaped_current with
    // the same arguments.
    if (p.shape != ProfileSettings::kPairBasis) {
        shaped_current(g, J, st, p, F, d, scratch);
        return;
    }
    const size_t inner = static_cast<size_t>(g.nzy) * g.nry;
    double *basis = scratch, *sums = basis + inner * 6, *prims = sums + 6;
    double *axis_f = prims + 6, *axis_prim = axis_f + 6;
    const int32_t nP = static_cast<int32_t>(p.p_shape.size());
    const int32_t nT = static_cast<int32_t>(p.ff_shape.size());
    const int32_t n = nP + nT;
    const double pa = d.axis[2], pb = d.psi_boundary;
    // The functions are written (and read) only on the domain's nodes.
    std::fill(sums, sums + 24, 0.0);
    // q2 = r, q3 = 1/(mu0 r) per interior column: the weights of p' and FF'.
    double *q2 = axis_prim + 6, *q3 = q2 + g.nry;
    for (int32_t j = 0; j < g.nry; ++j) {
        q2[j] = g.r[j + 1];
        q3[j] = 1 / (kMu0 * g.r[j + 1]);
    }
    // Over the domain's columns only: the functions are laid out for those
    // (rows apart), and the sums visit the same nodes in the same order.
    const int32_t lo = std::max(d.col_lo, 0), hi = std::min(d.col_hi, g.nry - 1);
    const int32_t cols = hi >= lo ? hi - lo + 1 : 0;
    const size_t first = static_cast<size_t>(g.nzy) * lo, rows = static_cast<size_t>(g.nzy) * cols;
    // F is offset by nzy + 2 values per column and the mask by nzy per column, to reach column lo
    // in each array's own layout.
    pairbasis_kernel::domain_values(basis, sums, prims, F + static_cast<ptrdiff_t>(g.nzy + 2) * lo,
                                    reinterpret_cast<const int8_t *>(d.mask.data()) + first,
                                    q2 + lo, q3 + lo, pa, pb, nP, nT, g.nzy, cols);
    pairbasis_kernel::axis_values(axis_f, axis_prim, pa, pb, nP, nT);
    const double *S2 = sums, *S3 = prims, *P_axis = axis_prim;
    const double delta = pb - pa;
    double c[6];
    // Each shape coefficient is divided by delta^(k+1), with delta = psi_boundary - psi_axis. For
    // delta = -0.5, k = 0 gives -2 s and k = 1 gives 4 s.
    for (int32_t k = 0; k < nP; ++k) c[k] = p.p_shape[k] / std::pow(delta, k + 1);
    for (int32_t k = 0; k < nT; ++k) c[nP + k] = p.ff_shape[k] / std::pow(delta, k + 1);
    auto dot = [](const double *a, const double *b, int32_t m) {
        double v = 0;
        for (int32_t k = 0; k < m; ++k) v += a[k] * b[k];
        return v;
    };
    const double area = g.dr * g.dz;
    const double volume_p = 2 * kPi * area * dot(S3, c, nP);  // integral of p dV per alpha_P
    double alpha_p = 0;
    // alpha_p is chosen so that the pressure on the axis equals p_axis, or so that beta_p equals
    // the given value. With kNone it stays 0.
    if (p.pressure == ProfileSettings::kAxis)
        alpha_p = p.pressure_value / dot(P_axis, c, nP);
    else if (p.pressure == ProfileSettings::kBetaP)
        alpha_p = p.pressure_value * kMu0 * (p.ip * p.ip) * d.axis[0] / (4 * volume_p);
    // alpha_t is solved so that the total current area * (alpha_p S2_P.c_P + alpha_t S2_T.c_T)
    // equals ip. As a result, st.ip below reproduces ip up to rounding.
    const double alpha_t = (p.ip / area - alpha_p * dot(S2, c, nP)) / dot(S2 + nP, c + nP, nT);
    st.coefficients.resize(n);
    for (int32_t k = 0; k < nP; ++k) st.coefficients[k] = alpha_p * c[k];
    for (int32_t k = 0; k < nT; ++k) st.coefficients[nP + k] = alpha_t * c[nP + k];
    const double *a = st.coefficients.data();
    // J = sum_k a_k f_k, the terms added from zero in slot order; off the
    // domain every f_k is zero, which leaves 0 + 0 a_0 + ... (0 unless a
    // coefficient is not finite).
    double outside = 0;
    for (int32_t k = 0; k < n; ++k) outside += 0.0 * a[k];
    // Nodes outside the column range get the same outside value as the masked-out nodes inside it.
    // The whole interior array is therefore written on every call.
    std::fill(J, J + first, outside);
    grid_loops::masked_combination(J + first, basis, rows, a, n, d.mask.data() + first, outside, rows);
    std::fill(J + first + rows, J + inner, outside);
    st.alpha_p = alpha_p;
    st.alpha_t = alpha_t;
    st.ip = area * dot(S2, a, n);
    st.p_axis = dot(P_axis, a, nP);
    // The inverse of the kBetaP formula for alpha_p, so in that mode the reported beta_p returns
    // the given value.
    st.beta_p = 4 * alpha_p * volume_p / (kMu0 * (p.ip * p.ip) * d.axis[0]);
}

void Solver::current(double *J, ProfileState &st, const ProfileSettings &p, const double *F,
                     const Domain &d, Workspace &ws) const {
    // The workspace's profile scratch is passed in, so the call allocates nothing.
    profile_current(*grid, J, st, p, F, d, ws.impl->profile_work.data());
}

void Solver::initial_current(double *J, double ip, const SolveOptions &o) const {
    const Grid &g = *grid;
    double r0, z0, a, kappa;
    if (o.has_initial_shape) {
        r0 = o.initial_shape[0];
        z0 = o.initial_shape[1];
        a = o.initial_shape[2];
        kappa = o.initial_shape[3];
    } else {
        // The ellipse the isoflux points and X-points span (or the psivals').
        const ShapeTargets &c = constraints;
        // The bounds start at +inf and -inf so that the first point sets both.
        double lo[2] = {1.0 / 0.0, 1.0 / 0.0}, hi[2] = {-1.0 / 0.0, -1.0 / 0.0};
        auto take = [&](double r, double z) {
            lo[0] = std::min(lo[0], r);
            hi[0] = std::max(hi[0], r);
            lo[1] = std::min(lo[1], z);
            hi[1] = std::max(hi[1], z);
        };
        // Both points of each isoflux entry are taken, as consecutive (r, z) pairs. The psivals
        // are used only when neither isoflux nor X-points are given, stepping by 3 to skip the
        // flux value.
        for (size_t k = 0; k + 1 < c.isoflux.size(); k += 2) take(c.isoflux[k], c.isoflux[k + 1]);
        for (size_t k = 0; k + 1 < c.xpoints.size(); k += 2) take(c.xpoints[k], c.xpoints[k + 1]);
        if (c.isoflux.empty() && c.xpoints.empty())
            for (size_t k = 0; k + 2 < c.psivals.size(); k += 3) take(c.psivals[k], c.psivals[k + 1]);
        r0 = (lo[0] + hi[0]) / 2;
        z0 = (lo[1] + hi[1]) / 2;
        // Minor radius 0.6 of the half-width, at least 2 dr, and kappa from 0.6 of the
        // half-height. For example, r in [1, 2], z in [-1, 1] and dr = 0.05 give a = 0.3 and kappa
        // = 0.6 / 0.3 = 2.
        a = 0.6 * std::max((hi[0] - lo[0]) / 2, 2 * g.dr);
        kappa = std::max((hi[1] - lo[1]) / 2, 2 * g.dz) * 0.6 / a;
    }
    const double shape[4] = {r0, z0, a, kappa};
    parabolic_current(g, domains->admit.data(), J, ip, shape);
}

namespace {

// The middle of the admitted nodes, an ellipse a quarter of their extent
// across: e = r0 z0 a kappa.
void admitted_ellipse(const Grid &g, const uint8_t *admit, double *e) {
    // The sums and extents run over admitted interior nodes only, using the coordinates of
    // interior column j + 1 and row i + 1.
    double sr = 0, sz = 0, count = 0, rl = 1.0 / 0.0, rh = -1.0 / 0.0, zl = rl, zh = rh;
    for (int32_t j = 0; j < g.nry; ++j)
        for (int32_t i = 0; i < g.nzy; ++i)
            if (admit[i + static_cast<size_t>(g.nzy) * j]) {
                sr += g.r[j + 1];
                sz += g.z[i + 1];
                count += 1;
                rl = std::min(rl, g.r[j + 1]);
                rh = std::max(rh, g.r[j + 1]);
                zl = std::min(zl, g.z[i + 1]);
                zh = std::max(zh, g.z[i + 1]);
            }
    e[0] = sr / count;
    e[1] = sz / count;
    // The half-axes are a quarter of the admitted extent, at least two grid steps; kappa is the
    // ratio of the vertical to the radial half-axis.
    e[2] = std::max((rh - rl) / 4, 2 * g.dr);
    e[3] = std::max((zh - zl) / 4, 2 * g.dz) / e[2];
}

}  // namespace

void parabolic_current(const Grid &g, const uint8_t *admit, double *J, double ip,
                       const double *shape) {
    double e[4];
    if (shape) std::copy(shape, shape + 4, e);
    else admitted_ellipse(g, admit, e);
    // In the first pass the given (or admitted) ellipse is used. If no admitted node falls inside
    // it, the second pass uses the admitted nodes' ellipse. If that also sums to zero, J is left
    // all zero.
    for (int pass = 0; pass < 2; ++pass) {
        const double r0 = e[0], z0 = e[1], a = e[2], kappa = e[3];
        double total = 0;
        for (int32_t j = 0; j < g.nry; ++j)
            for (int32_t i = 0; i < g.nzy; ++i) {
                const size_t k = i + static_cast<size_t>(g.nzy) * j;
                const double u = (g.r[j + 1] - r0) / a, v = (g.z[i + 1] - z0) / (a * kappa);
                const double rho2 = u * u + v * v;
                // Inside the limiter by construction.
                J[k] = admit[k] ? std::max(1 - rho2, 0.0) : 0.0;
                total += J[k];
            }
        if (total > 0) {
            // Scaled so that the sum of J dr dz equals ip. For example, a total of 50 with dr dz =
            // 0.01 and ip = 1e6 gives s = 2e6.
            const double s = ip / (total * g.dr * g.dz);
            for (size_t k = 0; k < static_cast<size_t>(g.nzy) * g.nry; ++k) J[k] = J[k] * s;
            return;
        }
        // The ellipse missed the limiter: start from the admitted nodes.
        admitted_ellipse(g, admit, e);
    }
}

namespace {

const char *lost_reason(int code) {
    // Turns the domain finder's failure codes into message text; any other code gives an empty
    // string.
    switch (code) {
        case kNoAxis: return "no magnetic axis inside the limiter (the map has no maximum there, or a minimum for a negative current)";
        case kNoBoundary: return "no plasma boundary: no X-point and no limiter point on the axis side";
        case kNoDomain: return "no plasma domain: the node at the axis is not inside the boundary level";
        default: return "";
    }
}

}  // namespace

const char *Solver::message(const Workspace &ws) { return ws.impl->message; }

// The domain of F into d, or a failure written into the workspace's message.
static bool domain_of(const Solver &s, Domain &d, const double *F, Workspace::Impl &w) {
    // The checks run in order: a search failure, then a domain touching the grid box, then too few
    // points. The first that applies is reported.
    const int code = s.domains->find(d, F, w.sense, w.domain_work.data());
    const char *why = nullptr;
    char extra[200] = "";
    if (code != kFound) {
        why = lost_reason(code);
    } else if (d.touches_box) {
        why = "the plasma domain touches the grid box: the plasma is lost or the grid is too small";
    } else if (d.points < w.opt.min_domain_points) {
        std::snprintf(extra, sizeof extra,
                      "the plasma domain shrank to %d grid nodes, below the minimum of %d "
                      "(min_domain_points): the plasma is lost", d.points, w.opt.min_domain_points);
        why = extra;
    }
    if (!why) return true;
    char trend[200] = "";
    // The trend is added only after the second iteration, and only when the smallest change came
    // at an earlier iteration than the current one.
    if (w.it > 2 && w.best_it > 0 && w.best_it < w.it)
        std::snprintf(trend, sizeof trend, "; the change was smallest (%.3e) at iteration %d and grew from there",
                      w.best_change, w.best_it);
    std::snprintf(w.message, sizeof w.message, "%s (at iteration %d%s)", why, w.it, trend);
    return false;
}

/* --- The iteration ------------------------------------------------------- */

void Solver::begin(Workspace &ws, const ProfileSettings &p, const SolveOptions &o,
                   const double *warm_J) const {
    // Both inputs are checked before any workspace state changes, so a refused call leaves the
    // previous run's state in place.
    check_profiles(p);
    check_options(o, *grid);
    Workspace::Impl &w = *ws.impl;
    w.profiles = p;
    w.opt = o;
    w.sense = p.ip > 0 ? 1.0 : -1.0;
    w.it = 0;
    w.mix.restart();
    // With change set to infinity, the first iterate cannot meet tol, because no residual exists
    // until a map has a domain.
    w.change = 1.0 / 0.0;
    w.best_change = 1.0 / 0.0;
    w.best_it = 0;
    w.status = kRunning;
    w.have_psi = false;
    w.fit_ok = true;
    w.message[0] = '\0';
    // The mixing's slots, sized here (never in an iteration) for this
    // solve's number of past iterations.
    w.mix.size(w.nodes, o.anderson);
    w.history.clear();
    // iterate appends only while the size is below the capacity, so no append during a run
    // reallocates.
    w.history.reserve(o.max_iterations);
    w.history_currents.clear();
    w.history_currents.reserve(static_cast<size_t>(o.max_iterations) * machine->ncoils);
    if (warm_J) {
        for (size_t k = 0; k < w.inner; ++k)
            if (!std::isfinite(warm_J[k]))
                check::refuse("solve: the warm start's current density is not finite at interior node %zu", k + 1);
        // The copy is skipped when the warm start is this workspace's own J, for example the array
        // from last_current_density.
        if (warm_J != w.J.data()) std::copy(warm_J, warm_J + w.inner, w.J.begin());
    } else {
        initial_current(w.J.data(), p.ip, o);
    }
}

int Solver::iterate(Workspace &ws) const {
    Workspace::Impl &w = *ws.impl;
    // Once the run has stopped, with any status, further calls return that status without doing
    // any work.
    if (w.status != kRunning) return w.status;
    const Grid &g = *grid;
    const size_t n = w.nodes;
    ++w.it;

    /* --- One free-boundary step: the map of J with fitted coil currents --- */
    g.plasma_flux(w.psi_p.data(), w.FB.data(), w.J.data(), w.opt.order, w.fs_work.data());
    // A fit that misses its own stopping rule does not stop the iteration; it is only recorded in
    // fit_ok, the record and the result.
    w.fit_ok = fit->fit(w.circuits.data(), w.psi_p.data(), w.fit_work.data());
    machine->coil_currents(w.coils.data(), w.circuits.data());
    // psi_new = psi_p + fixed coils + circuits.
    circuit_flux.sum(w.psi_new.data(), w.psi_p.data(), circuit_flux.fixed.data(), w.circuits.data());
    // The residual exists only from the second iteration on, since the first iteration has no psi
    // yet.
    if (w.have_psi) {
        // f = psi_new - psi, the residual the mixing takes below; a NaN
        // anywhere makes the change NaN (and so infinite).
        double big;
        grid_loops::difference(&big, w.f.data(), w.psi_new.data(), w.psi.data(), n);
        // Normalised by the axis-to-boundary flux of psi's domain. For example, a largest
        // difference of 1e-4 with axis 0.8 and boundary 0.3 gives 2e-4.
        w.change = big / std::fabs(w.domain.axis[2] - w.domain.psi_boundary);
        if (std::isnan(w.change)) w.change = 1.0 / 0.0;
        if (w.change < w.best_change) {
            w.best_change = w.change;
            w.best_it = w.it;
        }
    }
    IterationRecord rec;
    rec.iteration = w.it;
    rec.change = w.change;
    rec.coil_fit_converged = w.fit_ok;
    if (w.have_psi) {
        rec.has_domain = true;
        rec.psi_axis = w.domain.axis[2];
        rec.psi_boundary = w.domain.psi_boundary;
        rec.r_axis = w.domain.axis[0];
        rec.z_axis = w.domain.axis[1];
        rec.domain_points = w.domain.points;
        rec.ip = w.state.ip;
        rec.p_axis = w.state.p_axis;
        rec.beta_p = w.state.beta_p;
    }
    if (w.history.size() < w.history.capacity()) {
        w.history.push_back(rec);
        w.history_currents.insert(w.history_currents.end(), w.coils.begin(), w.coils.end());
    }
    // The callback sees the record and the coil currents of this step, before the convergence
    // test.
    if (w.callback) w.callback(rec, w.coils.data());
    // Convergence is tested before the map is mixed, so the result is this step's psi_new, not a
    // mixed map.
    if (w.change < w.opt.tol) return w.status = kConverged;

    /* --- The next map, its domain and its current --- */
    if (!w.have_psi) {
        // On the first iteration there is no residual to mix, so the map is taken as it stands.
        std::copy(w.psi_new.begin(), w.psi_new.end(), w.psi.begin());
        if (!domain_of(*this, w.domain, w.psi.data(), w)) return w.status = kLost;
        w.have_psi = true;
    } else {
        // The mixed trial map goes into step; psi and f are left unchanged so the plain step can
        // still be formed from them.
        w.mix.step(w.step.data(), w.psi.data(), w.f.data(), w.opt.relax);
        if (!domain_of(*this, w.domain, w.step.data(), w)) {
            if (w.mix.past() == 0) return w.status = kLost;
            // The mixed step lost the plasma: take the plain one and start
            // the mixing afresh.
            w.mix.restart();
            for (size_t p = 0; p < n; ++p) w.step[p] = w.psi[p] + w.opt.relax * w.f[p];
            if (!domain_of(*this, w.domain, w.step.data(), w)) return w.status = kLost;
            // Clears the failure text that domain_of wrote for the rejected mixed step, since the
            // plain step succeeded.
            w.message[0] = '\0';
        }
        // Remembered before the swap, so the mixing stores the map the residual was measured
        // against.
        if (w.opt.anderson > 0) w.mix.remember(w.psi, w.f);
        // psi becomes the accepted map; step now holds the old psi and is overwritten on the next
        // iteration.
        w.psi.swap(w.step);
    }
    current(w.J.data(), w.state, w.profiles, w.psi.data(), w.domain, ws);
    // Tested after J is updated, so the last allowed iteration still leaves a current consistent
    // with psi. Divergence is mentioned only when the last change exceeds ten times the best.
    if (w.it >= w.opt.max_iterations) {
        char trend[200] = "";
        if (w.best_it > 0 && w.best_it < w.it && w.change > 10 * w.best_change)
            std::snprintf(trend, sizeof trend, "; it diverged from iteration %d, where the change was smallest (%.3e)",
                          w.best_it, w.best_change);
        std::snprintf(w.message, sizeof w.message,
                      "no convergence in %d iterations: last relative change %.3e (tolerance %g)%s",
                      w.it, w.change, w.opt.tol, trend);
        return w.status = kNoConvergence;
    }
    return kRunning;
}

Solver::Snapshot Solver::snapshot(const Workspace &ws) const {
    const Workspace::Impl &w = *ws.impl;
    // Every value starts at zero or NaN, so before any domain exists the axis, boundary, X-point
    // and profile fields read NaN.
    Snapshot s{};
    s.iterations = w.it;
    s.change = w.change;
    s.has_domain = w.have_psi;
    const double nan = std::nan("");
    s.axis[0] = s.axis[1] = s.axis[2] = s.psi_boundary = nan;
    s.xpoint[0] = s.xpoint[1] = s.xpoint[2] = nan;
    s.ip = s.p_axis = s.beta_p = nan;
    if (!w.have_psi) return s;
    for (int k = 0; k < 3; ++k) s.axis[k] = w.domain.axis[k];
    s.psi_boundary = w.domain.psi_boundary;
    s.limited = w.domain.limited;
    s.domain_points = w.domain.points;
    s.n_xpoints = static_cast<int32_t>(w.domain.xpoints.size() / 3);
    // Only the first X-point found is reported; n_xpoints gives the count.
    if (s.n_xpoints > 0)
        for (int k = 0; k < 3; ++k) s.xpoint[k] = w.domain.xpoints[k];
    s.ip = w.state.ip;
    s.p_axis = w.state.p_axis;
    s.beta_p = w.state.beta_p;
    return s;
}

// The unmixed map of the last step, the same map finish returns as the result.
const double *Solver::last_map(const Workspace &ws) const { return ws.impl->psi_new.data(); }
const double *Solver::last_currents(const Workspace &ws) const { return ws.impl->coils.data(); }
const double *Solver::last_current_density(const Workspace &ws) const { return ws.impl->J.data(); }

void Solver::last_boundary(const Workspace &ws, int32_t n, const double *t, double *tt, double *pp,
                           double *r, double *z) const {
    const Workspace::Impl &w = *ws.impl;
    // Before any domain exists every ray reports NaN. Otherwise the rays use the mixed psi and its
    // domain, and t, tt and pp must each hold kContourPoints values.
    if (!w.have_psi) {
        for (int32_t k = 0; k < n; ++k) r[k] = z[k] = std::nan("");
        return;
    }
    contour_rays(*grid, w.psi.data(), w.domain, n, t, kContourPoints, tt, pp, r, z);
}

Result Solver::finish(Workspace &ws) const {
    Workspace::Impl &w = *ws.impl;
    const Grid &g = *grid;
    const Machine &m = *machine;
    Result res;
    res.nz = g.nz;
    res.nr = g.nr;
    res.iterations = w.it;
    res.change = w.change;
    res.converged = w.status == kConverged;
    res.coil_fit_converged = w.fit_ok;
    res.history = w.history;
    res.history_currents = w.history_currents;
    res.currents = w.coils;
    res.circuit_currents = w.circuits;
    res.J = w.J;
    // With no iteration done there is no map, so the result carries only the counters, the
    // currents and J.
    if (w.it == 0) return res;
    res.psi = w.psi_new;
    res.psi_plasma = w.psi_p;
    // The result's own domain and profiles: those of psi_new.
    res.domain.mask.assign(w.inner, 0);
    // The domain is searched again for psi_new, because w.domain belongs to the mixed psi. A
    // converged run whose final map loses the plasma is demoted to kLost.
    const int code = domains->find(res.domain, res.psi.data(), w.sense, w.domain_work.data());
    if (code != kFound) {
        if (res.converged) {
            res.converged = false;
            std::snprintf(w.message, sizeof w.message, "the converged map has %s", lost_reason(code));
            w.status = kLost;
        }
        res.status = w.message;
        return res;
    }
    // The profiles are evaluated on psi_new with its own domain. J goes to Jtmp, so res.J keeps
    // the iteration's current.
    current(w.Jtmp.data(), res.profiles, w.profiles, res.psi.data(), res.domain, ws);
    res.boundary = boundary_contour(res.psi.data(), res.domain);

    /* --- What the shape met --- */
    const CoilFit &cf = *fit;
    const ShapeTargets &c = constraints;
    const double span = std::fabs(res.domain.axis[2] - res.domain.psi_boundary);
    // A map value from a 16-node stencil with the given weights (w for the flux, wr and wz for the
    // two derivatives).
    auto value = [&](const Stencil &s, const double *wt) {
        double v = 0;
        for (int k = 0; k < 16; ++k) v += res.psi[s.index[k]] * wt[k];
        return v;
    };
    double worst_flux = 0;
    // The stencils are laid out as the first points of the isoflux pairs, then the second points,
    // then the X-points, then the psivals. Residuals are taken relative to the axis-to-boundary
    // flux.
    for (int32_t q = 0; q < cf.n_pairs; ++q) {
        const double d = value(cf.stencils[q], cf.stencils[q].w) -
                         value(cf.stencils[cf.n_pairs + q], cf.stencils[cf.n_pairs + q].w);
        res.isoflux_residual.push_back(d);
        worst_flux = std::max(worst_flux, std::fabs(d) / span);
    }
    for (int32_t q = 0; q < cf.n_psi; ++q) {
        const Stencil &s = cf.stencils[2 * cf.n_pairs + cf.n_x + q];
        const double d = value(s, s.w) - c.psivals[3 * q + 2];
        res.psival_residual.push_back(d);
        worst_flux = std::max(worst_flux, std::fabs(d) / span);
    }
    double worst_x = 0;
    const double step = std::max(g.dr, g.dz);
    // For each X-point target, the field is |grad psi| / r from the derivative stencils, and the
    // distance is to the nearest X-point the domain found. With none found the distance is
    // infinite, so x_ok fails.
    for (int32_t q = 0; q < cf.n_x; ++q) {
        const Stencil &s = cf.stencils[2 * cf.n_pairs + q];
        const double rx = c.xpoints[2 * q], zx = c.xpoints[2 * q + 1];
        const double pr = value(s, s.wr), pz = value(s, s.wz);
        res.xpoint_field.push_back(std::sqrt(pr * pr + pz * pz) / rx);
        double best = 1.0 / 0.0;
        for (size_t k = 0; k < res.domain.xpoints.size() / 3; ++k)
            best = std::min(best, std::hypot(res.domain.xpoints[3 * k] - rx,
                                              res.domain.xpoints[3 * k + 1] - zx));
        res.xpoint_distance.push_back(best);
        worst_x = std::max(worst_x, best / step);
    }
    // Coils on no circuit (cc < 0) are skipped. The slack is 1e-6 of the larger finite bound, or
    // of 1, whichever is larger. For example, bounds of -1e4 and 2e4 give 0.02.
    for (int32_t k = 0; k < m.ncoils; ++k) {
        const int32_t cc = m.coil_circuit[k];
        if (cc < 0) continue;
        const double I = w.circuits[cc], lo = m.circuit_min[cc], hi = m.circuit_max[cc];
        const double slack = 1e-6 * std::max({std::fabs(lo) < 1e300 ? std::fabs(lo) : 0.0,
                                              std::fabs(hi) < 1e300 ? std::fabs(hi) : 0.0, 1.0});
        if (I <= lo + slack || I >= hi - slack) res.coils_at_limit.push_back(k);
    }
    const bool flux_ok = worst_flux <= w.opt.shape_tolerance;
    const bool x_ok = worst_x <= w.opt.xpoint_tolerance;
    // The shape counts as met only when the run converged, both tolerances hold and the coil fit
    // met its own stopping rule.
    res.shape_met = res.converged && flux_ok && x_ok && w.fit_ok;
    char text[640];
    if (res.converged)
        std::snprintf(text, sizeof text, "converged: relative change %.3e below tol %g in %d iterations", res.change, w.opt.tol, res.iterations);
    else
        std::snprintf(text, sizeof text, "%s", w.message);
    std::string status = text;
    if (res.converged) {
        if (res.shape_met) {
            std::snprintf(text, sizeof text, "; shape met (largest flux residual %.2e of the axis-to-boundary flux, tolerance %g; X-points within %.2f grid steps, tolerance %g)",
                          worst_flux, w.opt.shape_tolerance, worst_x, w.opt.xpoint_tolerance);
        } else {
            std::snprintf(text, sizeof text, "; shape NOT met: largest flux residual %.2e of the axis-to-boundary flux (tolerance %g), X-points %s%.2f grid steps away (tolerance %g)%s; %zu coil(s) at a current limit",
                          worst_flux, w.opt.shape_tolerance, std::isinf(worst_x) ? "not found, " : "", std::isinf(worst_x) ? 0.0 : worst_x,
                          w.opt.xpoint_tolerance, w.fit_ok ? "" : ", the coil fit missed its own stopping rule",
                          res.coils_at_limit.size());
        }
        status += text;
    }
    res.status = status;
    return res;
}

Result Solver::solve(Workspace &ws, const ProfileSettings &p, const SolveOptions &o,
                     const IterationCallback &cb, const Result *warm, Result *failed) const {
    // A warm start must match this grid's interior node count, because begin copies exactly that
    // many values of its J.
    if (warm && warm->J.size() != ws.impl->inner)
        check::refuse("solve: the warm start comes from another grid (%zu interior nodes, this grid has %zu)",
                      warm->J.size(), ws.impl->inner);
    begin(ws, p, o, warm ? warm->J.data() : nullptr);
    ws.impl->callback = cb;
    // The destructor clears the callback on every exit, including the throws below, so the
    // workspace keeps no reference to the caller's function.
    struct Reset {
        Workspace::Impl &w;
        ~Reset() { w.callback = nullptr; }
    } reset{*ws.impl};
    while (iterate(ws) == kRunning) {
    }
    Result res = finish(ws);
    if (ws.impl->status != kConverged) {
        const bool lost = ws.impl->status == kLost;
        std::string msg = ws.impl->message;
        // The partial result is handed out before the throw, so the caller can still inspect the
        // last map and history.
        if (failed) *failed = std::move(res);
        throw Error(lost ? "eq:plasmaLost" : "eq:noConvergence", msg);
    }
    return res;
}

Result Solver::solve(const ProfileSettings &p, const SolveOptions &o, const IterationCallback &cb,
                     const Result *warm, Result *failed) const {
    // A new workspace for each call, so each call allocates again.
    Workspace ws(*this);
    return solve(ws, p, o, cb, warm, failed);
}

void contour_rays(const Grid &g, const double *F, const Domain &d, int32_t n, const double *t,
                  int32_t nt, double *tt, double *pp, double *out_r, double *out_z) {
    const double ra = d.axis[0], za = d.axis[1], level = d.psi_boundary;
    for (int32_t k = 0; k < n; ++k) {
        // Ray k points at angle 2 pi k / n from the axis.
        const double theta = 2 * kPi * k / n;
        const double c = std::cos(theta), s = std::sin(theta);
        // Points are listed from the box edge inward and the search takes
        // the crossing nearest the axis: walking out from the axis, the
        // points past the first change of side add nothing, so the map is
        // sampled only up to there (the same answer as the whole ray's).
        int32_t first = nt, m = 0;
        double last = 0;
        bool have = false;
        // The loop walks from the end of the list (nearest the axis) outward, skipping points off
        // the grid. It stops at the first point whose side of the level differs from, or equals,
        // the previous point's side.
        for (int32_t q = nt - 1; q >= 0; --q) {
            const double r = ra + t[q] * c, z = za + t[q] * s;
            if (!(r >= g.r[0] && r <= g.r[g.nr - 1] && z >= g.z[0] && z <= g.z[g.nz - 1])) continue;
            const double v = g.interpolate(F, r, z);
            pp[q] = v;
            first = q;
            ++m;
            if (have && !((v - level) * (last - level) > 0)) break;
            last = v;
            have = true;
        }
        // Gather the sampled points in their listed order.
        int32_t k2 = 0;
        // The in-grid points are compacted to the front of tt and pp. Since k2 never exceeds q,
        // each read pp[q] comes before any write that could overwrite it.
        for (int32_t q = first; q < nt && k2 < m; ++q) {
            const double r = ra + t[q] * c, z = za + t[q] * s;
            if (!(r >= g.r[0] && r <= g.r[g.nr - 1] && z >= g.z[0] && z <= g.z[g.nz - 1])) continue;
            tt[k2] = t[q];
            pp[k2] = pp[q];
            ++k2;
        }
        double dist = std::nan("");
        // Listed from the box edge inward, so the crossing nearest the axis
        // comes first.
        if (m >= 2) level_cross<double>(&dist, tt, pp, &level, std::nan(""), m, 1, 1, 1);
        out_r[k] = ra + dist * c;
        out_z[k] = za + dist * s;
    }
}

std::vector<double> Solver::boundary_contour(const double *F, const Domain &d, int32_t n) const {
    return eqcore::boundary_contour(*grid, F, d, n);
}

std::vector<double> boundary_contour(const Grid &g, const double *F, const Domain &d, int32_t n) {
    // The box diagonal, so that a ray from any axis inside the box runs past the box edge; t runs
    // from it down to 0.
    const double reach = std::hypot(g.r[g.nr - 1] - g.r[0], g.z[g.nz - 1] - g.z[0]);
    const std::vector<double> t = linspace(reach, 0.0, kContourPoints);
    std::vector<double> tt(kContourPoints), pp(kContourPoints), rr(n), zz(n), out;
    contour_rays(g, F, d, n, t.data(), kContourPoints, tt.data(), pp.data(), rr.data(), zz.data());
    // Rays with no crossing are dropped, so the contour holds interleaved r, z pairs, possibly for
    // fewer than n rays.
    for (int32_t k = 0; k < n; ++k)
        if (!std::isnan(rr[k])) {
            out.push_back(rr[k]);
            out.push_back(zz[k]);
        }
    return out;
}

}  // namespace eqcore

namespace eqcore {

void fixed_boundary_problem(const Grid &g, const std::vector<double> &lr,
                            const std::vector<double> &lz, MachineDesign &machine,
                            ShapeTargets &constraints) {
    check_outline("fixed boundary", lr, lz);
    // Vertices must lie strictly inside the grid; the box edge itself is refused.
    for (size_t k = 0; k < lr.size(); ++k)
        if (!(lr[k] > g.r[0] && lr[k] < g.r[g.nr - 1] && lz[k] > g.z[0] && lz[k] < g.z[g.nz - 1]))
            check::refuse("fixed boundary: vertex %zu at (r, z) = (%g, %g) lies outside the grid's "
                          "interior", k + 1, lr[k], lz[k]);
    // Free currents on a ring just outside the box hold the boundary as a
    // flux surface: the vacuum field they make inside the box is any
    // solution of the operator there, to the resolution of the ring.
    machine = MachineDesign();
    const double r0 = g.r[0], r1 = g.r[g.nr - 1], z0 = g.z[0], z1 = g.z[g.nz - 1];
    const double pad_r = 0.1 * (r1 - r0), pad_z = 0.1 * (z1 - z0);
    // The ring lies 10% of the box's size outside it. The left side is kept at no less than half
    // of r0, so r1 = 3 and r0 = 1 give a pad of 0.2 and left = max(0.8, 0.5) = 0.8.
    const double left = std::max(r0 - pad_r, 0.5 * r0), right = r1 + pad_r;
    const double bottom = z0 - pad_z, top = z1 + pad_z;
    const int32_t per_side = 10;
    auto add = [&](double r, double z) {
        CoilDesign c;
        c.name = "ring" + std::to_string(machine.coils.size() + 1);
        c.r = r;
        c.z = z;
        machine.coils.push_back(c);
    };
    // Ten coils per side at the midpoints (k + 0.5) / 10 go around the rectangle: bottom, right,
    // top, left. That makes 40 coils, named ring1 to ring40 in order.
    for (int32_t k = 0; k < per_side; ++k) {
        const double t = (k + 0.5) / per_side;
        add(left + t * (right - left), bottom);
        add(right, bottom + t * (top - bottom));
        add(right - t * (right - left), top);
        add(left, top - t * (top - bottom));
    }
    machine.limiter_r = lr;
    machine.limiter_z = lz;
    // Every vertex on the flux surface of the first.
    constraints = ShapeTargets();
    // Vertex 0 is paired with each other vertex, giving one isoflux entry per vertex after the
    // first. The small tikhonov weight goes with the 40 ring coils fitted to these rows.
    for (size_t k = 1; k < lr.size(); ++k)
        constraints.isoflux.insert(constraints.isoflux.end(), {lr[0], lz[0], lr[k], lz[k]});
    constraints.tikhonov = 1e-8;
}

}  // namespace eqcore

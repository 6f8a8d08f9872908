// A machine: coils of filaments (rectangles or polygons), wired alone or in
// circuits, some held at a fixed current, and a limiter; Green's functions of
// circular filaments from the complete elliptic integrals of legendreke.
//
// A filament of radius rc at height zc carrying 1 A gives at (r, z)
//
//   psi = mu0/(2 pi) * beta * ((1 - m/2) K(m) - E(m)),
//   beta^2 = (r + rc)^2 + (z - zc)^2,  alpha^2 = (r - rc)^2 + (z - zc)^2,
//   m = 4 r rc / beta^2,
//
// the poloidal flux per radian, and the field
//
//   Bz = mu0/(2 pi alpha^2 beta) * ((rc^2 - r^2 - dz^2) E + alpha^2 K)
//   Br = mu0 dz/(2 pi alpha^2 beta r) * ((rc^2 + r^2 + dz^2) E - alpha^2 K)
//
// with dz = z - zc, so that Br = -(1/r) dpsi/dz and Bz = (1/r) dpsi/dr.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "basis/legendreke_kernel.h"
#include "eqcore/filament_loops.h"
#include "eqcore/grid_loops.h"
#include "eqcore/check.h"
#include "eqcore/eqcore.h"

namespace eqcore {

namespace {

// Hands the kernel the complementary parameter m1 = 1 - m. Any m outside [0, 1], or a NaN m, sets
// both integrals to NaN, so the flux and field built on them come out NaN as well.
void elliptic(double m, double &k, double &e) {
    const double m1 = 1.0 - m;
    if (!(m1 >= 0.0 && m1 <= 1.0)) {
        k = e = std::nan("");
        return;
    }
    legendreke_kernel::both_kinds(m1, k, e);
}

// Returns the flux per ampere of a thin filament, following the header formula. For example, with
// r = 2, rc = 1 and dz = 0, beta2 = 9 and m = 8/9. At r = 0, m = 0.
double line_flux(double r, double z, double rc, double zc) {
    const double dz = z - zc;
    const double beta2 = (r + rc) * (r + rc) + dz * dz;
    // beta2 - 4 r rc equals alpha^2, which is never negative. So for r, rc >= 0 the parameter m
    // stays in [0, 1] and reaches 1 only on the filament itself.
    const double m = 4 * r * rc / beta2;
    double k, e;
    elliptic(m, k, e);
    return (kMu0 / (2 * kPi)) * std::sqrt(beta2) * ((1 - m / 2) * k - e);
}

// Returns the thin-filament field per ampere, with both components sharing the same K, E and
// prefactor c.
void line_field(double r, double z, double rc, double zc, double &br, double &bz) {
    const double dz = z - zc;
    const double beta2 = (r + rc) * (r + rc) + dz * dz;
    const double alpha2 = (r - rc) * (r - rc) + dz * dz;
    double k, e;
    elliptic(4 * r * rc / beta2, k, e);
    // alpha2 is zero on the filament line. filament_field avoids that point whenever the radius is
    // positive, by evaluating at the wire surface instead, where alpha2 = radius^2.
    const double c = kMu0 / (2 * kPi * alpha2 * std::sqrt(beta2));
    bz = c * (((rc * rc - r * r) - dz * dz) * e + alpha2 * k);
    br = c * dz / r * (((rc * rc + r * r) + dz * dz) * e - alpha2 * k);
}

// Within a round wire of uniform current, radius a, the flux is that at its
// surface (in the same direction from the centre) plus
// mu0 rc/(4 pi) (1 - rho^2/a^2), and the field grows linearly from the centre.
bool inside_wire(double r, double z, double rc, double zc, double a, double &rho, double &rs,
                 double &zs) {
    // A radius of zero, a negative radius or NaN means there is no finite wire, so the
    // thin-filament formula holds everywhere. coil_forces relies on this by passing 0.
    if (!(a > 0)) return false;
    const double dr = r - rc, dz = z - zc;
    const double rho2 = dr * dr + dz * dz;
    if (!(rho2 < a * a)) return false;  // the usual case, without a root
    rho = std::sqrt(rho2);
    // This guards against rho rounding up to a after the square root, which would otherwise place
    // the surface point exactly at the evaluation point.
    if (!(rho < a)) return false;
    // At the exact centre there is no direction, so +r is taken. The surface point is then (rc +
    // a, zc).
    const double ur = rho > 0 ? dr / rho : 1.0, uz = rho > 0 ? dz / rho : 0.0;
    // Example: rc = 1, zc = 0, a = 0.1 and a point at (1.05, 0) give rho = 0.05, ur = 1 and the
    // surface point (1.1, 0).
    rs = rc + a * ur;
    zs = zc + a * uz;
    return true;
}

// Even-odd test of a point against a closed polygon.
bool inside_polygon(double r, double z, const std::vector<double> &pr,
                    const std::vector<double> &pz) {
    // Counts the edges that cross the horizontal line through z at an r greater than the point's
    // r. An odd count means inside. With no vertices the result is false.
    bool inside = false;
    const size_t n = pr.size();
    for (size_t k = 0; k < n; ++k) {
        // The modulo wraps the last vertex back to the first, so the closing edge is included.
        const size_t l = (k + 1) % n;
        // The half-open test counts a vertex lying exactly at height z only once. It also skips
        // horizontal edges, so the division below never has pz[l] == pz[k].
        if ((pz[k] > z) != (pz[l] > z)) {
            const double rc = pr[k] + (z - pz[k]) * (pr[l] - pr[k]) / (pz[l] - pz[k]);
            if (r < rc) inside = !inside;
        }
    }
    return inside;
}

// A positive count given by the caller wins. Otherwise side/spacing is rounded to the nearest
// whole number with a minimum of 1. Side 0.12 at spacing 0.05 gives floor(2.9) = 2, and side 0
// gives 1.
int32_t cells(int32_t given, double side, double spacing) {
    return given > 0 ? given : std::max(1, static_cast<int32_t>(std::floor(side / spacing + 0.5)));
}

}  // namespace

// Inside the wire, the added term mu0 rc/(4 pi) (1 - rho^2/a^2) vanishes at rho = a. The flux is
// therefore continuous at the surface and peaks at the centre.
double filament_flux(double r, double z, double rc, double zc, double radius) {
    double rho, rs, zs;
    if (inside_wire(r, z, rc, zc, radius, rho, rs, zs))
        return line_flux(rs, zs, rc, zc) +
               kMu0 * rc / (4 * kPi) * (1 - (rho * rho) / (radius * radius));
    return line_flux(r, z, rc, zc);
}

void filament_field(double r, double z, double rc, double zc, double radius, double &br,
                    double &bz) {
    double rho, rs, zs;
    // Scaling by rho/a gives the surface value at rho = a and zero at the centre. This is the
    // linear growth described above.
    if (inside_wire(r, z, rc, zc, radius, rho, rs, zs)) {
        line_field(rs, zs, rc, zc, br, bz);
        br *= rho / radius;
        bz *= rho / radius;
        return;
    }
    line_field(r, z, rc, zc, br, bz);
}

bool polygon_inside(double r, double z, const std::vector<double> &pr,
                    const std::vector<double> &pz) {
    return inside_polygon(r, z, pr, pz);
}

// Whether segments p1-p2 and q1-q2 cross or touch.
bool segments_meet(double ar, double az, double br, double bz, double cr, double cz, double dr,
                   double dz) {
    // Gives the sign of the cross product of q - p with s - p: +1 when s lies left of p to q, -1
    // when it lies right, and 0 when the three points are collinear.
    auto orient = [](double pr, double pz, double qr, double qz, double sr, double sz) {
        const double v = (qr - pr) * (sz - pz) - (qz - pz) * (sr - pr);
        return v > 0 ? 1 : (v < 0 ? -1 : 0);
    };
    // A bounding-box test. It is only used when the three points are already known to be
    // collinear, and there it means s lies on segment p-q.
    auto on = [](double pr, double pz, double qr, double qz, double sr, double sz) {
        return std::min(pr, qr) <= sr && sr <= std::max(pr, qr) && std::min(pz, qz) <= sz &&
               sz <= std::max(pz, qz);
    };
    const int o1 = orient(ar, az, br, bz, cr, cz), o2 = orient(ar, az, br, bz, dr, dz);
    const int o3 = orient(cr, cz, dr, dz, ar, az), o4 = orient(cr, cz, dr, dz, br, bz);
    // The general case: each segment's line separates the other segment's endpoints, or one
    // endpoint lies on that line.
    if (o1 != o2 && o3 != o4) return true;
    // The collinear cases: an endpoint lying on the other segment counts as meeting. This makes
    // touching or overlapping collinear segments return true.
    if (o1 == 0 && on(ar, az, br, bz, cr, cz)) return true;
    if (o2 == 0 && on(ar, az, br, bz, dr, dz)) return true;
    if (o3 == 0 && on(cr, cz, dr, dz, ar, az)) return true;
    if (o4 == 0 && on(cr, cz, dr, dz, br, bz)) return true;
    return false;
}

// A closed outline of at least 3 finite vertices whose edges meet only their
// neighbours, at their shared vertex.
void check_outline(const char *what, const std::vector<double> &pr,
                   const std::vector<double> &pz) {
    // Refuses arrays of unequal length, outlines with fewer than 3 vertices, non-finite values and
    // any r <= 0. Each refusal names the offending vertex or edge, numbered from 1.
    if (pr.size() != pz.size())
        check::refuse("%s: needs as many r as z values, got %zu and %zu", what, pr.size(),
                      pz.size());
    const size_t n = pr.size();
    if (n < 3) check::refuse("%s: needs at least 3 vertices, got %zu", what, n);
    check::all_finite(what, "r", pr);
    check::all_finite(what, "z", pz);
    for (size_t k = 0; k < n; ++k)
        if (!(pr[k] > 0))
            check::refuse("%s: vertex %zu has r = %g; every r must be > 0 (points given as "
                          "(z, r) instead of (r, z)?)", what, k + 1, pr[k]);
    // Edges a and a + 1 share a vertex and always meet, so only pairs at least two apart are
    // tested. The cost is O(n^2).
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 2; b < n; ++b) {
            // For n = 4 the pairs tested are (0, 2) and (1, 3), with (0, 3) skipped. A triangle
            // has no pair to test.
            if (a == 0 && b == n - 1) continue;  // neighbours through the closing edge
            const size_t a2 = (a + 1) % n, b2 = (b + 1) % n;
            if (segments_meet(pr[a], pz[a], pr[a2], pz[a2], pr[b], pz[b], pr[b2], pz[b2]))
                check::refuse("%s: the outline crosses itself (edges %zu and %zu)", what,
                              a + 1, b + 1);
        }
}

// Validates the whole design first. It then appends each coil's filaments contiguously, with
// fil_owner recording the coil index, and assigns each non-fixed coil to a circuit whose current
// bounds are intersected.
Machine::Machine(const MachineDesign &s) : given(s) {
    ncoils = static_cast<int32_t>(s.coils.size());
    if (ncoils < 1) check::refuse("machine: needs at least one coil");
    // Infinity is accepted and means no limit. NaN and negative values are refused.
    if (std::isnan(s.total_current_limit) || s.total_current_limit < 0)
        check::refuse("machine: total_current_limit must be >= 0 (inf for none), got %g",
                      s.total_current_limit);
    // The limiter is optional. If either array is non-empty, both are checked as one outline.
    if (!s.limiter_r.empty() || !s.limiter_z.empty())
        check_outline("machine: limiter", s.limiter_r, s.limiter_z);

    for (int32_t c = 0; c < ncoils; ++c) {
        const CoilDesign &k = s.coils[c];
        const char *nm = k.name.c_str();
        // snprintf truncates a long coil name so that it fits the 160-byte label.
        char what[160];
        std::snprintf(what, sizeof what, "coil %s", nm);
        for (auto [label, v] : {std::pair<const char *, double>{"r", k.r}, {"z", k.z},
                                {"dr", k.dr}, {"dz", k.dz}, {"turns", k.turns},
                                {"spacing", k.spacing}, {"circuit_sign", k.circuit_sign}})
            check::finite(what, label, v);
        // Infinite bounds mean unbounded. Only NaN is refused.
        if (std::isnan(k.i_min) || std::isnan(k.i_max))
            check::refuse("coil %s: i_min and i_max must be numbers (+-inf for none), got %g "
                          "and %g", nm, k.i_min, k.i_max);
        if (k.i_min > k.i_max)
            check::refuse("coil %s: needs i_min <= i_max, got i_min = %g > i_max = %g", nm,
                          k.i_min, k.i_max);
        // Only zero turns is refused, so negative turns pass through into fil_turns.
        if (k.turns == 0) check::refuse("coil %s: turns must not be 0", nm);
        if (k.dr < 0 || k.dz < 0 || k.spacing < 0 || k.n_r < 0 || k.n_z < 0)
            check::refuse("coil %s: dr, dz, spacing, n_r and n_z must be >= 0", nm);
        if (k.circuit_sign == 0) check::refuse("coil %s: circuit_sign must not be 0", nm);
        // A fixed coil needs a finite current, and it cannot be named into a circuit.
        if (k.fixed) {
            check::finite(what, "current", k.current);
            if (!k.circuit.empty())
                check::refuse("coil %s: a coil held at a fixed current cannot be in circuit "
                              "%s", nm, k.circuit.c_str());
        }

        /* --- Filaments by the midpoint rule --- */
        const size_t first = fil_r.size();
        // A non-empty poly_r or poly_z selects the polygon cross-section. The coil's r, z, dr and
        // dz then play no part in the meshing.
        if (!k.poly_r.empty() || !k.poly_z.empty()) {
            check_outline(what, k.poly_r, k.poly_z);
            const auto [rlo, rhi] = std::minmax_element(k.poly_r.begin(), k.poly_r.end());
            const auto [zlo, zhi] = std::minmax_element(k.poly_z.begin(), k.poly_z.end());
            // A spacing that is not positive falls back to 0.05 here and for rectangles.
            const double spacing = k.spacing > 0 ? k.spacing : 0.05;
            const int32_t nr_ = cells(k.n_r, *rhi - *rlo, spacing);
            const int32_t nz_ = cells(k.n_z, *zhi - *zlo, spacing);
            // The polygon's bounding box is cut into nr_ by nz_ cells. A cell's centre becomes a
            // filament only if it falls inside the outline.
            const double cw = (*rhi - *rlo) / nr_, ch = (*zhi - *zlo) / nz_;
            for (int32_t b = 0; b < nz_; ++b)
                for (int32_t a = 0; a < nr_; ++a) {
                    const double fr = *rlo + cw * (a + 0.5), fz = *zlo + ch * (b + 0.5);
                    if (!inside_polygon(fr, fz, k.poly_r, k.poly_z)) continue;
                    fil_r.push_back(fr);
                    fil_z.push_back(fz);
                    // The radius is half the smaller cell side, with a floor of 1e-3.
                    fil_radius.push_back(std::max(0.5 * std::min(cw, ch), 1e-3));
                }
            // The fallback guarantees at least one filament per coil, which keeps count nonzero in
            // the turns division below.
            if (fil_r.size() == first) {  // thinner than a cell: its vertex mean
                double mr = 0, mz = 0;
                for (size_t v = 0; v < k.poly_r.size(); ++v) {
                    mr += k.poly_r[v];
                    mz += k.poly_z[v];
                }
                fil_r.push_back(mr / k.poly_r.size());
                fil_z.push_back(mz / k.poly_r.size());
                fil_radius.push_back(std::max(0.5 * std::min(cw, ch), 1e-3));
            }
        } else {
            // Example: dr = 0.2 and dz = 0.1 give nr_ = 4 and nz_ = 2, so radius = max(0.5 * 0.05,
            // 1e-3) = 0.025. With dr = 0, nr_ = 1 and the radius falls to the 1e-3 floor.
            const int32_t nr_ = cells(k.n_r, k.dr, 0.05), nz_ = cells(k.n_z, k.dz, 0.05);
            const double radius = std::max(0.5 * std::min(k.dr / nr_, k.dz / nz_), 1e-3);
            for (int32_t b = 0; b < nz_; ++b)
                for (int32_t a = 0; a < nr_; ++a) {
                    // The centres are symmetric about (r, z). For nr_ = 4, the r offsets are
                    // -0.375, -0.125, 0.125 and 0.375 times dr.
                    fil_r.push_back(k.r + k.dr * ((a + 0.5) / nr_ - 0.5));
                    fil_z.push_back(k.z + k.dz * ((b + 0.5) / nz_ - 0.5));
                    fil_radius.push_back(radius);
                }
        }
        const size_t count = fil_r.size() - first;
        for (size_t f = first; f < fil_r.size(); ++f) {
            // A rectangle with dr greater than 2r can put filaments at r <= 0. Such a coil is
            // refused here.
            if (!(fil_r[f] > 0))
                check::refuse("coil %s: its filaments must lie at r > 0, one is at r = %g "
                              "(r = %g, dr = %g)", nm, fil_r[f], k.r, k.dr);
            // The wire may not reach the axis.
            fil_radius[f] = std::min(fil_radius[f], 0.5 * fil_r[f]);
            // Turns are split evenly so that the coil's total is kept. For example, 100 turns over
            // 8 filaments gives 12.5 each.
            fil_turns.push_back(k.turns / count);
            fil_owner.push_back(c);
        }

        /* --- Circuits --- */
        if (k.fixed) {
            // A circuit index of -1 marks a fixed coil. coil_currents and CircuitFlux::assign then
            // take its given current instead of a circuit's.
            coil_circuit.push_back(-1);
            coil_sign.push_back(1.0);
            continue;
        }
        // A coil with no circuit name opens its own circuit under its coil name. A later coil
        // naming that circuit joins it. When names repeat, the last match wins.
        const std::string &cname = k.circuit.empty() ? k.name : k.circuit;
        int32_t id = -1;
        if (!k.circuit.empty())
            for (size_t q = 0; q < circuit_names.size(); ++q)
                if (circuit_names[q] == cname) id = static_cast<int32_t>(q);
        if (id < 0) {
            id = static_cast<int32_t>(circuit_names.size());
            circuit_names.push_back(cname);
            // A new circuit starts unbounded, from -inf to +inf.
            circuit_min.push_back(-1.0 / 0.0);
            circuit_max.push_back(1.0 / 0.0);
        }
        const double sg = k.circuit_sign;
        // Since coil current = sign * circuit current, the coil bounds are divided by the sign,
        // and a negative sign swaps them. For example, sg = -2 with i_min = -10 and i_max = 4
        // gives lo = -2 and hi = 5.
        const double lo = sg > 0 ? k.i_min / sg : k.i_max / sg;
        const double hi = sg > 0 ? k.i_max / sg : k.i_min / sg;
        // Each coil narrows the circuit's interval. An empty intersection is refused.
        circuit_min[id] = std::max(circuit_min[id], lo);
        circuit_max[id] = std::min(circuit_max[id], hi);
        if (circuit_min[id] > circuit_max[id])
            check::refuse("circuit %s: the limits of its coils leave no current (from %g to "
                          "%g)", cname.c_str(), circuit_min[id], circuit_max[id]);
        coil_circuit.push_back(id);
        coil_sign.push_back(sg);
    }
    ncircuits = static_cast<int32_t>(circuit_names.size());
}

void add_filament_flux(double *col, const double *r, const double *z, double rc, double zc,
                       double radius, double turns, int32_t n) {
    filament_loops::add_filament_flux(col, r, z, rc, zc, radius, turns, n);
}

// The output is column-major, n points by ncoils. Coil c's column starts at out + n c and holds
// turns-weighted flux per ampere. Columns are zeroed first because each filament adds into its
// owner's column.
void Machine::flux(double *out, const double *r, const double *z, int32_t n) const {
    for (int32_t c = 0; c < ncoils; ++c)
        for (int32_t p = 0; p < n; ++p) out[p + static_cast<ptrdiff_t>(n) * c] = 0;
    for (size_t f = 0; f < fil_r.size(); ++f)
        add_filament_flux(out + static_cast<ptrdiff_t>(n) * fil_owner[f], r, z, fil_r[f], fil_z[f],
                          fil_radius[f], fil_turns[f], n);
}

// Uses the same layout and zeroing as flux. Each filament's field, using its own wire radius, is
// weighted by its turns.
void Machine::field(double *br, double *bz, const double *r, const double *z, int32_t n) const {
    for (int32_t c = 0; c < ncoils; ++c)
        for (int32_t p = 0; p < n; ++p)
            br[p + static_cast<ptrdiff_t>(n) * c] = bz[p + static_cast<ptrdiff_t>(n) * c] = 0;
    for (size_t f = 0; f < fil_r.size(); ++f) {
        const ptrdiff_t off = static_cast<ptrdiff_t>(n) * fil_owner[f];
        for (int32_t p = 0; p < n; ++p) {
            double a, b;
            filament_field(r[p], z[p], fil_r[f], fil_z[f], fil_radius[f], a, b);
            br[off + p] += a * fil_turns[f];
            bz[off + p] += b * fil_turns[f];
        }
    }
}

// A fixed coil gets its given current. Any other coil gets sign * circuit current, so sign -1 with
// a circuit current of 3 kA gives -3 kA.
void Machine::coil_currents(double *coil, const double *circuit) const {
    for (int32_t c = 0; c < ncoils; ++c)
        coil[c] = coil_circuit[c] < 0 ? given.coils[c].current
                                      : coil_sign[c] * circuit[coil_circuit[c]];
}

// Folds per-coil flux columns (same layout as Machine::flux) into a fixed part, which already has
// the given currents applied, and per-circuit columns weighted by coil_sign. Circuit columns are
// stored blockwise: for each block of B nodes, the nc circuits' B values follow one another.
void CircuitFlux::assign(const std::vector<double> &per_coil, const Machine &m, size_t n) {
    nodes = n;
    nc = m.ncircuits;
    // The block count rounds up. The last block's padding stays zero because blocks is
    // zero-filled.
    const size_t B = grid_loops::kBlock, nblocks = (n + B - 1) / B;
    fixed.assign(n, 0.0);
    blocks.assign(nblocks * B * nc, 0.0);
    for (int32_t k = 0; k < m.ncoils; ++k) {
        const double *col = &per_coil[n * k];
        const int32_t c = m.coil_circuit[k];
        if (c < 0) {
            for (size_t p = 0; p < n; ++p) fixed[p] += col[p] * m.given.coils[k].current;
        } else {
            double *dst = &blocks[B * c];
            const double sg = m.coil_sign[k];
            // Node p of circuit c sits at (p/B) B nc + B c + p%B. dst already carries the B c
            // part.
            for (size_t p = 0; p < n; ++p) dst[(p / B) * B * nc + p % B] += sg * col[p];
        }
    }
}

void CircuitFlux::column(int32_t c, double *out) const {
    const size_t B = grid_loops::kBlock;
    // Gathers one circuit's scattered block entries back into a contiguous array of nodes values.
    for (size_t p = 0; p < nodes; ++p) out[p] = blocks[(p / B) * B * nc + B * c + p % B];
}

void CircuitFlux::sum(double *out, const double *a, const double *b, const double *x) const {
    grid_loops::circuit_sum(out, a, b, blocks.data(), x, nc, nodes);
}

// A lazily filled cache guarded by lock. Coil-to-coil couplings are filled once. Node couplings
// are kept per grid and filled node by node as masks reach them.
struct Machine::ForceCouplings {
    std::mutex lock;
    // Force on coil a per ampere (per turn) in a and in coil b, at a + ncoils b
    // (N/A^2), radial and vertical; zero on the diagonal.
    bool coils_known = false;
    std::vector<double> coil_r, coil_z;
    // The grid the node columns belong to (its interior coordinates), and
    // per interior node the force on each coil per ampere in it and per
    // ampere in the node's filament: ncoils radial, then ncoils vertical.
    std::vector<double> grid_r, grid_z;
    std::vector<double> node;
    std::vector<uint8_t> known;
};

Machine::KeptCouplings::KeptCouplings() : kept_(std::make_unique<ForceCouplings>()) {}
// Copying or assigning gives a fresh, empty cache, because a mutex cannot be copied. The copy
// recomputes its couplings on first use.
Machine::KeptCouplings::KeptCouplings(const KeptCouplings &) : KeptCouplings() {}
Machine::KeptCouplings &Machine::KeptCouplings::operator=(const KeptCouplings &) {
    kept_ = std::make_unique<ForceCouplings>();
    return *this;
}
Machine::KeptCouplings::~KeptCouplings() = default;

void Machine::coil_forces(const Grid &g, const uint8_t *mask, const double *node_current,
                          const double *currents, double *fr, double *fz) const {
    ForceCouplings &k = *couplings_;
    const size_t nc = static_cast<size_t>(ncoils), nf = fil_r.size();
    // The lock is held for the whole call, so concurrent calls on one Machine run one at a time.
    const std::lock_guard<std::mutex> hold(k.lock);
    if (!k.coils_known) {
        k.coil_r.assign(nc * nc, 0.0);
        k.coil_z.assign(nc * nc, 0.0);
        // Filament pairs cost O(nf^2) once. Pairs within the same coil are skipped, so the
        // diagonal stays zero and no coil pushes on itself.
        for (size_t f = 0; f < nf; ++f) {
            const size_t a = static_cast<size_t>(fil_owner[f]);
            // 2 pi r turns is the filament's length times turns. A toroidal current in B gives a
            // radial force of 2 pi r I Bz and a vertical force of -2 pi r I Br.
            const double w = 2 * kPi * fil_r[f] * fil_turns[f];
            for (size_t e = 0; e < nf; ++e) {
                const size_t b = static_cast<size_t>(fil_owner[e]);
                if (b == a) continue;
                double br, bz;
                filament_field(fil_r[f], fil_z[f], fil_r[e], fil_z[e], fil_radius[e], br, bz);
                k.coil_r[a + nc * b] += w * fil_turns[e] * bz;
                k.coil_z[a + nc * b] -= w * fil_turns[e] * br;
            }
        }
        k.coils_known = true;
    }
    // Only interior grid lines are used, excluding the first and last r and z. Node couplings are
    // rebuilt only when these coordinates differ exactly.
    const std::vector<double> gr(g.r.begin() + 1, g.r.end() - 1), gz(g.z.begin() + 1, g.z.end() - 1);
    if (gr != k.grid_r || gz != k.grid_z) {
        k.grid_r = gr;
        k.grid_z = gz;
        k.node.assign(2 * nc * gr.size() * gz.size(), 0.0);
        k.known.assign(gr.size() * gz.size(), 0);
    }
    std::vector<double> plasma(2 * nc, 0.0);
    for (size_t j = 0; j < gr.size(); ++j)
        for (size_t i = 0; i < gz.size(); ++i) {
            const size_t q = i + gz.size() * j;
            // Nodes outside the mask are skipped. Their columns stay unknown until some later mask
            // includes them.
            if (!mask[q]) continue;
            double *col = &k.node[2 * nc * q];
            if (!k.known[q]) {
                for (size_t f = 0; f < nf; ++f) {
                    const size_t a = static_cast<size_t>(fil_owner[f]);
                    const double w = 2 * kPi * fil_r[f] * fil_turns[f];
                    double br, bz;
                    // The source is a zero-radius filament at the node and the field is taken at
                    // the coil filament. With radius 0 the thin-line formula applies, even close
                    // by.
                    filament_field(fil_r[f], fil_z[f], gr[j], gz[i], 0, br, bz);
                    col[a] += w * bz;
                    col[nc + a] -= w * br;
                }
                k.known[q] = 1;
            }
            // node_current carries J dr dz per node, so the sum is the plasma's pull on each coil
            // per ampere in that coil.
            for (size_t a = 0; a < 2 * nc; ++a) plasma[a] += col[a] * node_current[q];
        }
    for (size_t a = 0; a < nc; ++a) {
        double sr = plasma[a], sz = plasma[nc + a];
        for (size_t b = 0; b < nc; ++b) {
            sr += k.coil_r[a + nc * b] * currents[b];
            sz += k.coil_z[a + nc * b] * currents[b];
        }
        // The force on coil a is I_a times (plasma term + the sum over b of coupling[a, b] I_b). A
        // coil with zero current feels no force.
        fr[a] = currents[a] * sr;
        fz[a] = currents[a] * sz;
    }
}

}  // namespace eqcore

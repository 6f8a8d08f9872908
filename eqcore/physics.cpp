// The physicist's quantities of an equilibrium (see physics.h for each
// definition and the sign convention).
//
// Flux surfaces are found on rays from the magnetic axis: along each ray
// psi_n is sampled by bicubic interpolation every grid step until it passes
// the highest level asked (or turns back, past an X-point, or leaves the
// box); one walk per ray serves every level in order. Each level is
// bracketed between samples, placed by the cubic Hermite interpolant of the
// samples' values and slopes (mostly its inverse in sqrt(psi_n), which needs
// no iteration) and refined by Newton steps on the bicubic value and
// gradient, so the surfaces carry the interpolant's fourth-order accuracy.
// Coil forces come from field couplings the machine keeps
// (Machine::coil_forces).
// Integrals over a surface are taken in the ray angle theta by the trapezoid
// rule, which converges spectrally for a smooth closed curve; the line
// element over |grad psi| is t dtheta / |dpsi/dt| (the area between two
// neighbouring surfaces per unit flux, in polar form), so no derivative
// along the surface is needed.
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "eqcore/check.h"
#include "eqcore/physics.h"

namespace eqcore {

namespace {

struct Probe {
    double v, pr, pz;
};

// bicubic()'s cubic Lagrange weights at the nodes -1, 0, 1, 2 and their
// derivatives at the offset t from node 0, with the divisions by 6 and 2
// taken as products (this is the inner loop of every surface; the last bits
// may differ from bicubic()'s).
inline void weights(double t, double w[4], double d[4]) {
    constexpr double sixth = 1.0 / 6;
    const double tm = t - 1, tp = t + 1, t2 = t - 2, tt = t * t;
    w[0] = -(t * tm * t2) * sixth;
    w[1] = (tp * tm * t2) * 0.5;
    w[2] = -(tp * t * t2) * 0.5;
    w[3] = (tp * t * tm) * sixth;
    d[0] = -(3 * tt - 6 * t + 2) * sixth;
    d[1] = (3 * tt - 4 * t - 1) * 0.5;
    d[2] = -(3 * tt - 2 * t - 2) * 0.5;
    d[3] = (3 * tt - 1) * sixth;
}

// The bicubic value and gradient (bicubic()'s stencil, summed a column at a
// time: the map is column-major).
Probe probe(const FluxMap &m, double r, double z) {
    const double fr = (r - m.r0) / m.dr, fz = (z - m.z0) / m.dz;
    int32_t j = static_cast<int32_t>(std::floor(fr)), i = static_cast<int32_t>(std::floor(fz));
    j = j < 1 ? 1 : (j > m.nr - 3 ? m.nr - 3 : j);
    i = i < 1 ? 1 : (i > m.nz - 3 ? m.nz - 3 : i);
    double wr[4], dr[4], wz[4], dz[4];
    weights(fr - j, wr, dr);
    weights(fz - i, wz, dz);
    const double *base = m.psi + (i - 1) + static_cast<size_t>(m.nz) * (j - 1);
    Probe p{0, 0, 0};
    for (int b = 0; b < 4; ++b) {
        const double *col = base + static_cast<size_t>(m.nz) * b;
        const double cv = col[0] * wz[0] + col[1] * wz[1] + col[2] * wz[2] + col[3] * wz[3];
        const double cz = col[0] * dz[0] + col[1] * dz[1] + col[2] * dz[2] + col[3] * dz[3];
        p.v += cv * wr[b];
        p.pr += cv * dr[b];
        p.pz += cz * wr[b];
    }
    p.pr /= m.dr;
    p.pz /= m.dz;
    return p;
}

// Distance from (r, z) along (c, s) to the edge of the map.
double reach(const FluxMap &m, double r, double z, double c, double s) {
    const double r1 = m.r0 + m.dr * (m.nr - 1), z1 = m.z0 + m.dz * (m.nz - 1);
    double t = 1.0 / 0.0;
    if (c > 1e-14) t = std::min(t, (r1 - r) / c);
    if (c < -1e-14) t = std::min(t, (m.r0 - r) / c);
    if (s > 1e-14) t = std::min(t, (z1 - z) / s);
    if (s < -1e-14) t = std::min(t, (m.z0 - z) / s);
    return std::max(t, 0.0);
}

// The crossings of the levels (psi_n, ascending, > 0; roots their square
// roots) on the ray from the axis along (c, s): distance t and gradient
// (pr, pz) per level. A level the ray never reaches (it turns back near an
// X-point, or meets the box) takes the farthest point of largest psi_n.
void ray_crossings(const FluxMap &m, double c, double s, const double *levels,
                   const double *roots, int32_t nl, double *t, double *gr, double *gz,
                   int32_t stride) {
    const double ra = m.axis[0], za = m.axis[1], pa = m.axis[2];
    const double span = m.psi_boundary - pa;
    const double h = std::min(m.dr, m.dz);
    const double tmax = reach(m, ra, za, c, s);
    Probe p0 = probe(m, ra, za);
    double t0 = 0, s0 = (p0.v - pa) / span;
    Probe best{0, 0, 0};
    double tbest = 0;
    int32_t li = 0;
    while (li < nl) {
        const double t1 = std::min(t0 + h, tmax);
        if (!(t1 > t0)) break;
        const Probe p1 = probe(m, ra + t1 * c, za + t1 * s);
        const double s1 = (p1.v - pa) / span;
        if (s1 < s0) break;  // turned back: past a saddle
        // Each level is placed first on the cubic Hermite interpolant of
        // psi_n between the samples (values and slopes along the ray), by
        // Newton steps from the linear estimate; or, where it serves, by
        // the inverse interpolant in rho = sqrt(psi_n), the distance as the
        // Hermite cubic of rho with the reciprocal slopes, without
        // iterating. rho grows nearly linearly along a ray from the axis
        // (psi_n itself grows as t^2 there, whose inverse a cubic fits
        // badly); the inverse is taken where both of rho's slopes lie
        // within a factor 2 of its secant (monotone there), so not on the
        // first step from the axis nor where the ray grazes an X-point.
        const bool any = li < nl && levels[li] <= s1;
        const double H = t1 - t0, ds = s1 - s0;
        const double d0 = (p0.pr * c + p0.pz * s) / span * H, d1 = (p1.pr * c + p1.pz * s) / span * H;
        bool inverse = false;
        double ia = 0, ib = 0, ic = 0, ids = 0, rho0 = 0;
        if (any && s0 > 0) {
            rho0 = std::sqrt(s0);
            const double rho1 = std::sqrt(s1), dr = rho1 - rho0;
            const double e0 = d0 / (2 * rho0), e1 = d1 / (2 * rho1);
            inverse = e0 > 0.5 * dr && e0 < 2 * dr && e1 > 0.5 * dr && e1 < 2 * dr;
            if (inverse) {
                const double m0 = dr / e0, m1 = dr / e1;
                ia = m0;
                ib = 3 - 2 * m0 - m1;
                ic = m0 + m1 - 2;
                ids = 1 / dr;
            }
        }
        while (li < nl && levels[li] <= s1) {
            const double L = levels[li];
            double u;
            if (inverse) {
                const double v = (roots[li] - rho0) * ids;
                u = v * (ia + v * (ib + v * ic));
            } else {
                u = ds > 0 ? (L - s0) / ds : 1;
                for (int it = 0; it < 3; ++it) {
                    const double u2 = u * u, u3 = u2 * u;
                    const double v = (2 * u3 - 3 * u2 + 1) * s0 + (u3 - 2 * u2 + u) * d0 +
                                     (-2 * u3 + 3 * u2) * s1 + (u3 - u2) * d1;
                    const double dv = (6 * u2 - 6 * u) * s0 + (3 * u2 - 4 * u + 1) * d0 +
                                      (-6 * u2 + 6 * u) * s1 + (3 * u2 - 2 * u) * d1;
                    if (!(dv > 0)) break;
                    u = std::min(std::max(u - (v - L) / dv, 0.0), 1.0);
                }
            }
            // Then a Newton step on the bicubic itself, leaving an error of
            // about half the curvature times the step squared (the slopes'
            // change across the step standing for the curvature); another
            // where that is more than 1e-10 in psi_n (near an X-point,
            // where the samples' interpolant strays most from the
            // bicubic). The gradient is carried from the last probe to the
            // crossing by its change across the step (first order in a
            // move of order h^4).
            double tc = t0 + u * H, te = tc;
            Probe q{0, 0, 0};
            for (int it = 0; it < 2; ++it) {
                te = tc;
                q = probe(m, ra + te * c, za + te * s);
                const double f = (q.v - pa) / span - L, df = (q.pr * c + q.pz * s) / span;
                if (!(df > 0)) break;
                tc = std::min(std::max(te - f / df, t0), t1);
                const double du = (tc - te) / H;
                if (!(0.5 * std::fabs(d1 - d0) * du * du > 1e-10)) break;
            }
            const double move = (tc - te) / H;
            t[li * stride] = tc;
            gr[li * stride] = q.pr + move * (p1.pr - p0.pr);
            gz[li * stride] = q.pz + move * (p1.pz - p0.pz);
            ++li;
        }
        t0 = t1;
        s0 = s1;
        p0 = p1;
        best = p1;
        tbest = t1;
    }
    for (; li < nl; ++li) {
        t[li * stride] = tbest;
        gr[li * stride] = best.pr;
        gz[li * stride] = best.pz;
    }
}

}  // namespace

FluxMap grid_map(const Grid &g, const double *psi, const double axis[3], double psi_boundary) {
    FluxMap m;
    m.psi = psi;
    m.nz = g.nz;
    m.nr = g.nr;
    m.r0 = g.r[0];
    m.z0 = g.z[0];
    m.dr = g.dr;
    m.dz = g.dz;
    std::copy(axis, axis + 3, m.axis);
    m.psi_boundary = psi_boundary;
    return m;
}

double axis_circulation(const FluxMap &m) {
    const double d = 0.5 * std::min(m.dr, m.dz), ra = m.axis[0], za = m.axis[1];
    const Probe e = probe(m, ra + d, za), w = probe(m, ra - d, za);
    const Probe n = probe(m, ra, za + d), s = probe(m, ra, za - d);
    const double rr = (e.pr - w.pr) / (2 * d), zz = (n.pz - s.pz) / (2 * d);
    const double rz = ((e.pz - w.pz) + (n.pr - s.pr)) / (4 * d);
    const double det = rr * zz - rz * rz;
    return 2 * kPi / (ra * std::sqrt(det));
}

Surfaces trace_surfaces(const FluxMap &m, const std::vector<double> &psi_n, int32_t n_theta) {
    const int32_t nl = static_cast<int32_t>(psi_n.size());
    // Levels in ascending order; psi_n <= 0 is the axis.
    std::vector<int32_t> order(nl);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return psi_n[a] < psi_n[b]; });
    std::vector<double> levels;
    std::vector<int32_t> which;
    for (int32_t k : order)
        if (psi_n[k] > 0) {
            levels.push_back(psi_n[k]);
            which.push_back(k);
        }
    const int32_t np = static_cast<int32_t>(levels.size());
    std::vector<double> roots(np);
    for (int32_t l = 0; l < np; ++l) roots[l] = std::sqrt(levels[l]);
    const size_t cells = static_cast<size_t>(np) * n_theta;
    std::vector<double> t(cells), gr(cells), gz(cells);
    std::vector<double> cs(n_theta), sn(n_theta);
    for (int32_t k = 0; k < n_theta; ++k) {
        const double th = 2 * kPi * k / n_theta;
        cs[k] = std::cos(th);
        sn[k] = std::sin(th);
        if (np > 0)
            ray_crossings(m, cs[k], sn[k], levels.data(), roots.data(), np, &t[k], &gr[k], &gz[k],
                          n_theta);
    }
    Surfaces out;
    for (auto *v : {&out.dvdpsi, &out.circ, &out.avg_inv_r2, &out.avg_grad_psi2_r2, &out.current,
                    &out.area, &out.volume, &out.length})
        v->assign(nl, 0.0);
    out.r.assign(static_cast<size_t>(nl) * n_theta, m.axis[0]);
    out.z.assign(static_cast<size_t>(nl) * n_theta, m.axis[1]);
    const double ra = m.axis[0], za = m.axis[1], dth = 2 * kPi / n_theta;
    for (int32_t k = 0; k < nl; ++k)
        if (!(psi_n[k] > 0)) out.avg_inv_r2[k] = 1 / (ra * ra);
    for (int32_t l = 0; l < np; ++l) {
        const int32_t dst = which[l];
        // Sums of R w, w/R, |grad psi|^2 w/R, the polar area and volume
        // integrands and |grad psi| w.
        double sv = 0, sc = 0, sg = 0, sa = 0, so = 0, sl = 0;
        for (int32_t k = 0; k < n_theta; ++k) {
            const size_t q = static_cast<size_t>(l) * n_theta + k;
            const double tk = t[q], R = ra + tk * cs[k], Z = za + tk * sn[k];
            out.r[static_cast<size_t>(dst) * n_theta + k] = R;
            out.z[static_cast<size_t>(dst) * n_theta + k] = Z;
            const double dpsidt = std::fabs(gr[q] * cs[k] + gz[q] * sn[k]);
            const double w = tk / dpsidt;
            const double g2 = gr[q] * gr[q] + gz[q] * gz[q];
            sv += R * w;
            sc += w / R;
            sg += g2 / R * w;
            sa += tk * tk / 2;
            so += ra * (tk * tk) / 2 + cs[k] * (tk * tk * tk) / 3;
            sl += std::sqrt(g2) * w;
        }
        out.dvdpsi[dst] = 2 * kPi * sv * dth;
        out.circ[dst] = sc * dth;
        out.avg_inv_r2[dst] = sc / sv;
        out.avg_grad_psi2_r2[dst] = sg / sv;
        out.current[dst] = sg * dth / kMu0;
        out.area[dst] = sa * dth;
        out.volume[dst] = 2 * kPi * so * dth;
        out.length[dst] = sl * dth;
    }
    return out;
}

std::vector<double> surface_polygon(const FluxMap &m, double psi_n, int32_t n,
                                    const std::vector<double> &xpoints) {
    const Surfaces s = trace_surfaces(m, {psi_n}, n);
    // Vertices (angle, r, z): the rays' points and the X-points, by angle.
    std::vector<std::array<double, 3>> v;
    v.reserve(n + xpoints.size() / 2);
    for (int32_t k = 0; k < n; ++k) v.push_back({2 * kPi * k / n, s.r[k], s.z[k]});
    for (size_t k = 0; k + 1 < xpoints.size(); k += 2) {
        double th = std::atan2(xpoints[k + 1] - m.axis[1], xpoints[k] - m.axis[0]);
        if (th < 0) th += 2 * kPi;
        v.push_back({th, xpoints[k], xpoints[k + 1]});
    }
    std::stable_sort(v.begin(), v.end(),
                     [](const std::array<double, 3> &a, const std::array<double, 3> &b) {
                         return a[0] < b[0];
                     });
    std::vector<double> out;
    out.reserve(2 * v.size() + 2);
    for (const auto &p : v) {
        out.push_back(p[1]);
        out.push_back(p[2]);
    }
    out.push_back(out[0]);
    out.push_back(out[1]);
    return out;
}

namespace {

// The refined magnetic axis: Newton steps on the bicubic gradient from the
// domain's axis, kept while they stay within a cell of it.
void refine_axis(FluxMap &m) {
    const double r0 = m.axis[0], z0 = m.axis[1];
    double r = r0, z = z0;
    const double d = 0.25 * std::min(m.dr, m.dz);
    for (int it = 0; it < 6; ++it) {
        const Probe c = probe(m, r, z);
        const Probe e = probe(m, r + d, z), w = probe(m, r - d, z);
        const Probe n = probe(m, r, z + d), s = probe(m, r, z - d);
        const double rr = (e.pr - w.pr) / (2 * d), zz = (n.pz - s.pz) / (2 * d);
        const double rz = ((e.pz - w.pz) + (n.pr - s.pr)) / (4 * d);
        const double det = rr * zz - rz * rz;
        if (!(det > 0)) return;
        const double dr = -(zz * c.pr - rz * c.pz) / det, dz = -(rr * c.pz - rz * c.pr) / det;
        r += dr;
        z += dz;
        if (std::fabs(r - r0) > m.dr || std::fabs(z - z0) > m.dz) return;
        if (std::fabs(dr) < 1e-13 * m.dr && std::fabs(dz) < 1e-13 * m.dz) break;
    }
    m.axis[0] = r;
    m.axis[1] = z;
}

// Where psi - level changes sign along the limiter outline (closed), each
// edge walked in pieces of half a grid step, crossings placed by linear
// interpolation and two secant steps on the bicubic value.
std::vector<double> limiter_crossings(const FluxMap &m, const std::vector<double> &lr,
                                      const std::vector<double> &lz, double level) {
    std::vector<double> out;
    const size_t nv = lr.size();
    const double h = 0.5 * std::min(m.dr, m.dz);
    const double r1 = m.r0 + m.dr * (m.nr - 1), z1 = m.z0 + m.dz * (m.nz - 1);
    auto f = [&](double r, double z) {
        if (!(r >= m.r0 && r <= r1 && z >= m.z0 && z <= z1)) return std::nan("");
        return probe(m, r, z).v - level;
    };
    for (size_t e = 0; e < nv; ++e) {
        const double ar = lr[e], az = lz[e], br = lr[(e + 1) % nv], bz = lz[(e + 1) % nv];
        const double len = std::hypot(br - ar, bz - az);
        const int32_t pieces = std::max<int32_t>(1, static_cast<int32_t>(std::ceil(len / h)));
        double u0 = 0, f0 = f(ar, az);
        for (int32_t k = 1; k <= pieces; ++k) {
            const double u1 = static_cast<double>(k) / pieces;
            const double f1 = f(ar + u1 * (br - ar), az + u1 * (bz - az));
            if (f0 * f1 < 0 || (f1 == 0 && k < pieces)) {
                double ua = u0, fa = f0, ub = u1, fb = f1;
                double u = f1 == 0 ? u1 : ua - fa * (ub - ua) / (fb - fa);
                for (int it = 0; it < 2 && f1 != 0; ++it) {
                    const double fu = f(ar + u * (br - ar), az + u * (bz - az));
                    if (fu * fa < 0) {
                        ub = u;
                        fb = fu;
                    } else {
                        ua = u;
                        fa = fu;
                    }
                    if (fb == fa) break;
                    u = ua - fa * (ub - ua) / (fb - fa);
                }
                out.push_back(ar + u * (br - ar));
                out.push_back(az + u * (bz - az));
            }
            u0 = u1;
            f0 = f1;
        }
    }
    return out;
}

// The extreme of coordinate c (0: r, 1: z) over the polygon's vertices
// (sign +1 the largest), refined by a parabola through the vertex and its
// neighbours unless one of them is an X-point (a corner); the other
// coordinate there.
void extreme(const std::vector<double> &poly, int c, double sign, const std::vector<double> &xp,
             double &at, double &other) {
    const size_t n = poly.size() / 2 - 1;  // the last repeats the first
    auto corner = [&](size_t k) {
        for (size_t q = 0; q + 1 < xp.size(); q += 2)
            if (poly[2 * k] == xp[q] && poly[2 * k + 1] == xp[q + 1]) return true;
        return false;
    };
    size_t best = 0;
    for (size_t k = 1; k < n; ++k)
        if (sign * poly[2 * k + c] > sign * poly[2 * best + c]) best = k;
    at = poly[2 * best + c];
    other = poly[2 * best + 1 - c];
    if (n < 3) return;
    const size_t a = (best + n - 1) % n, b = (best + 1) % n;
    if (corner(best) || corner(a) || corner(b)) return;
    const double ym = poly[2 * a + c], y0 = at, yp = poly[2 * b + c];
    const double den = ym - 2 * y0 + yp;
    if (den == 0) return;
    const double u = 0.5 * (ym - yp) / den;  // in (-1, 1) for a true extreme
    if (!(std::fabs(u) < 1)) return;
    at = y0 - 0.25 * (ym - yp) * u;
    const double om = poly[2 * a + 1 - c], o0 = other, op = poly[2 * b + 1 - c];
    other = o0 + 0.5 * (op - om) * u + 0.5 * (op - 2 * o0 + om) * u * u;
}

}  // namespace

Physics physics(const Grid &g, const Machine &mach, const Result &res, const ProfileSettings &given,
                const PhysicsOptions &opt) {
    const size_t nodes = static_cast<size_t>(g.nz) * g.nr;
    const size_t inner = static_cast<size_t>(g.nzy) * g.nry;
    if (res.psi.size() != nodes || res.domain.mask.size() != inner)
        check::refuse("physics: the result has no map of this grid (%zu values, the grid has "
                      "%zu) or no domain", res.psi.size(), nodes);
    const double fvac = std::isnan(opt.fvac) ? given.fvac : opt.fvac;
    if (!std::isfinite(fvac) || fvac == 0)
        check::refuse("physics: fvac (R B_phi of the vacuum field, T m) must be finite and "
                      "non-zero, got %g", fvac);
    if (opt.n_theta < 8 || opt.n_boundary < 8)
        check::refuse("physics: n_theta and n_boundary must be >= 8, got %d and %d",
                      opt.n_theta, opt.n_boundary);
    std::vector<double> levels = opt.psi_n.empty() ? linspace(0.0, 1.0, 101) : opt.psi_n;
    for (size_t k = 0; k < levels.size(); ++k)
        if (!(levels[k] >= 0 && levels[k] <= 1))
            check::refuse("physics: psi_n must lie in [0, 1], got %g at position %zu", levels[k],
                          k + 1);
    check_profiles(given);
    const size_t ncoef = given.shape == ProfileSettings::kPairBasis
                             ? given.p_shape.size() + given.ff_shape.size() : 2;
    if (res.profiles.coefficients.size() != ncoef)
        check::refuse("physics: the result's profile state has %zu coefficients, the profiles "
                      "given take %zu (pass the ProfileSettings the result was solved with)",
                      res.profiles.coefficients.size(), ncoef);

    const Domain &d = res.domain;
    Physics out;
    out.fvac = fvac;
    out.psi_axis = d.axis[2];
    out.psi_boundary = d.psi_boundary;
    out.limited = d.limited;
    FluxMap fm = grid_map(g, res.psi.data(), d.axis, d.psi_boundary);
    refine_axis(fm);
    out.r_axis = fm.axis[0];
    out.z_axis = fm.axis[1];
    const ProfileFunctions pf(given, res.profiles, d.axis[2], d.psi_boundary);
    const double span = d.psi_boundary - d.axis[2];
    const double sign_ip = given.ip >= 0 ? 1.0 : -1.0, sign_f = fvac > 0 ? 1.0 : -1.0;
    auto F_of = [&](double psi, double &pp, double &ffp, double &p) {
        double ffi;
        pf.at(psi, pp, ffp, p, ffi);
        const double f2 = fvac * fvac + 2 * ffi;
        if (!(f2 > 0))
            check::refuse("physics: F^2 = fvac^2 + 2 * integral(FF' dpsi) is %g at psi = %g: "
                          "|fvac| = %g is too small for these profiles", f2, psi, std::fabs(fvac));
        return sign_f * std::sqrt(f2);
    };

    /* --- Flux-surface quantities --- */
    const size_t nl = levels.size();
    // psi_n = 0.95 (for q95) traced with the levels, as one more crossing on
    // the same rays: each level's crossing depends on its own step alone, so
    // it is the one a trace of that level by itself would find.
    std::vector<double> traced = levels;
    traced.push_back(0.95);
    Surfaces s = trace_surfaces(fm, traced, opt.n_theta);
    const double circ95 = s.circ[nl];
    for (auto *v : {&s.dvdpsi, &s.circ, &s.avg_inv_r2, &s.avg_grad_psi2_r2, &s.current, &s.area,
                    &s.volume, &s.length})
        v->resize(nl);
    const double circ0 = axis_circulation(fm);
    out.psi_n = levels;
    for (auto *v : {&out.psi, &out.F, &out.p, &out.pprime, &out.ffprime, &out.q, &out.avg_b2})
        v->assign(nl, 0.0);
    out.volume = s.volume;
    out.area = s.area;
    out.dvdpsi = s.dvdpsi;
    out.avg_inv_r2 = s.avg_inv_r2;
    out.avg_grad_psi2_r2 = s.avg_grad_psi2_r2;
    out.current = s.current;
    for (size_t k = 0; k < nl; ++k) {
        const double psi = d.axis[2] + levels[k] * span;
        out.psi[k] = psi;
        out.F[k] = F_of(psi, out.pprime[k], out.ffprime[k], out.p[k]);
        out.current[k] *= sign_ip;
        out.q[k] = sign_ip * out.F[k] * (levels[k] > 0 ? s.circ[k] : circ0) / (2 * kPi);
        out.avg_b2[k] = out.F[k] * out.F[k] * s.avg_inv_r2[k] + s.avg_grad_psi2_r2[k];
        // On the axis dA/dpsi = R_axis circ0, so dV/dpsi = 2 pi R_axis^2 circ0.
        if (!(levels[k] > 0)) out.dvdpsi[k] = 2 * kPi * fm.axis[0] * fm.axis[0] * circ0;
    }
    {
        double pp, ffp, p;
        out.q0 = sign_ip * F_of(d.axis[2], pp, ffp, p) * circ0 / (2 * kPi);
        out.q95 = sign_ip * F_of(d.axis[2] + 0.95 * span, pp, ffp, p) * circ95 / (2 * kPi);
    }
    out.q_min = 1.0 / 0.0;
    for (size_t k = 0; k < nl; ++k)
        if (std::fabs(out.q[k]) < std::fabs(out.q_min)) {
            out.q_min = out.q[k];
            out.q_min_psi_n = levels[k];
        }

    /* --- Integrals over the domain's nodes --- */
    double ip = 0, pv = 0, pcs = 0, vol = 0, bp2 = 0;
    const double da = g.dr * g.dz;
    // The plasma's filaments for the coil forces: J dr dz at each node.
    std::vector<double> node_current(opt.coil_forces ? inner : 0, 0.0);
    for (int32_t j = 0; j < g.nry; ++j) {
        const double r = g.r[j + 1];
        for (int32_t i = 0; i < g.nzy; ++i) {
            if (!d.mask[i + static_cast<size_t>(g.nzy) * j]) continue;
            const size_t c = (i + 1) + static_cast<size_t>(g.nz) * (j + 1);
            double pp, ffp, p, ffi;
            pf.at(res.psi[c], pp, ffp, p, ffi);
            const double J = r * pp + ffp / (kMu0 * r);
            ip += J;
            if (opt.coil_forces) node_current[i + static_cast<size_t>(g.nzy) * j] = J * da;
            pv += 2 * kPi * r * p;
            pcs += p;
            vol += 2 * kPi * r;
            const double gr = (res.psi[c + g.nz] - res.psi[c - g.nz]) / (2 * g.dr);
            const double gz = (res.psi[c + 1] - res.psi[c - 1]) / (2 * g.dz);
            bp2 += 2 * kPi * (gr * gr + gz * gz) / r;
        }
    }
    ip *= da;
    pv *= da;
    pcs *= da;
    vol *= da;
    bp2 *= da;
    out.ip = ip;
    out.plasma_volume = vol;
    out.plasma_area = d.points * da;
    out.stored_energy = 1.5 * pv;
    out.beta_p = 4 * pv / (kMu0 * ip * ip * d.axis[0]);  // the solve's R_axis
    out.beta_p_area = 8 * kPi * pcs / (kMu0 * ip * ip);

    /* --- The last closed surface and its shape --- */
    // The X-points on the boundary level (the bounding one, and the other
    // of a double null) are corners of the polygon.
    const bool diverted = !d.limited && d.xpoints.size() >= 3;
    std::vector<double> xp;
    for (size_t k = 0; diverted && k + 2 < d.xpoints.size(); k += 3)
        if (k == 0 || std::fabs(d.xpoints[k + 2] - d.psi_boundary) <= 1e-3 * std::fabs(span)) {
            xp.push_back(d.xpoints[k]);
            xp.push_back(d.xpoints[k + 1]);
        }
    out.lcfs = surface_polygon(fm, 1.0, opt.n_boundary, xp);
    double rmax, rmin, zmax, zmin, r_at_zmax, r_at_zmin, unused;
    extreme(out.lcfs, 0, 1, xp, rmax, unused);
    extreme(out.lcfs, 0, -1, xp, rmin, unused);
    extreme(out.lcfs, 1, 1, xp, zmax, r_at_zmax);
    extreme(out.lcfs, 1, -1, xp, zmin, r_at_zmin);
    out.r_geo = (rmax + rmin) / 2;
    out.z_geo = (zmax + zmin) / 2;
    out.minor_radius = (rmax - rmin) / 2;
    out.aspect_ratio = out.r_geo / out.minor_radius;
    out.elongation = (zmax - zmin) / (2 * out.minor_radius);
    out.triangularity_upper = (out.r_geo - r_at_zmax) / out.minor_radius;
    out.triangularity_lower = (out.r_geo - r_at_zmin) / out.minor_radius;
    out.shafranov_shift = out.r_axis - out.r_geo;
    double perimeter = 0;
    for (size_t k = 0; k + 3 < out.lcfs.size(); k += 2)
        perimeter += std::hypot(out.lcfs[k + 2] - out.lcfs[k], out.lcfs[k + 3] - out.lcfs[k + 1]);
    out.perimeter = perimeter;

    /* --- Globals that need the shape --- */
    out.b0 = fvac / out.r_geo;
    out.beta_t = 2 * kMu0 * (pv / vol) / (out.b0 * out.b0);
    out.beta_n = 100 * out.beta_t * out.minor_radius * std::fabs(out.b0) / std::fabs(ip / 1e6);
    const double bpa = kMu0 * ip / perimeter;
    out.li1 = (bp2 / vol) / (bpa * bpa);
    out.li2 = 2 * bp2 / (kMu0 * kMu0 * ip * ip * out.r_axis);
    out.li3 = 2 * bp2 / (kMu0 * kMu0 * ip * ip * out.r_geo);

    if (diverted && !mach.given.limiter_r.empty())
        out.strike_points =
            limiter_crossings(fm, mach.given.limiter_r, mach.given.limiter_z, d.psi_boundary);

    out.psi_n_grid.resize(nodes);
    for (size_t k = 0; k < nodes; ++k) out.psi_n_grid[k] = (res.psi[k] - d.axis[2]) / span;

    /* --- Forces on the coils --- */
    if (opt.coil_forces && mach.ncoils > 0 && res.currents.size() == static_cast<size_t>(mach.ncoils)) {
        out.coil_force_r.assign(mach.ncoils, 0.0);
        out.coil_force_z.assign(mach.ncoils, 0.0);
        mach.coil_forces(g, d.mask.data(), node_current.data(), res.currents.data(),
                         out.coil_force_r.data(), out.coil_force_z.data());
    }
    return out;
}


const PhysicsArray kPhysicsArrays[16] = {
    {"psi_n", &Physics::psi_n}, {"psi", &Physics::psi}, {"F", &Physics::F}, {"p", &Physics::p},
    {"pprime", &Physics::pprime}, {"ffprime", &Physics::ffprime}, {"q", &Physics::q},
    {"volume", &Physics::volume}, {"area", &Physics::area}, {"current", &Physics::current},
    {"dvdpsi", &Physics::dvdpsi}, {"avg_inv_r2", &Physics::avg_inv_r2},
    {"avg_b2", &Physics::avg_b2}, {"avg_grad_psi2_r2", &Physics::avg_grad_psi2_r2},
    {"coil_force_r", &Physics::coil_force_r}, {"coil_force_z", &Physics::coil_force_z}};

const PhysicsScalar kPhysicsScalars[30] = {
    {"q0", &Physics::q0}, {"q95", &Physics::q95}, {"q_min", &Physics::q_min},
    {"q_min_psi_n", &Physics::q_min_psi_n}, {"fvac", &Physics::fvac}, {"b0", &Physics::b0},
    {"ip", &Physics::ip}, {"plasma_volume", &Physics::plasma_volume},
    {"plasma_area", &Physics::plasma_area}, {"beta_p", &Physics::beta_p},
    {"beta_p_area", &Physics::beta_p_area}, {"beta_t", &Physics::beta_t},
    {"beta_n", &Physics::beta_n}, {"stored_energy", &Physics::stored_energy},
    {"li1", &Physics::li1}, {"li2", &Physics::li2}, {"li3", &Physics::li3},
    {"r_axis", &Physics::r_axis}, {"z_axis", &Physics::z_axis},
    {"psi_axis", &Physics::psi_axis}, {"psi_boundary", &Physics::psi_boundary},
    {"r_geo", &Physics::r_geo}, {"z_geo", &Physics::z_geo},
    {"minor_radius", &Physics::minor_radius}, {"aspect_ratio", &Physics::aspect_ratio},
    {"elongation", &Physics::elongation}, {"triangularity_upper", &Physics::triangularity_upper},
    {"triangularity_lower", &Physics::triangularity_lower},
    {"shafranov_shift", &Physics::shafranov_shift}, {"perimeter", &Physics::perimeter}};

}  // namespace eqcore

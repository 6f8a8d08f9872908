// Coil currents for a shape: isoflux pairs, X-point positions and fixed flux
// values as rows of a weighted least-squares objective with a Tikhonov term,
// the circuits' current limits (and a limit on the net ampere-turns) as
// bounds. The unconstrained minimiser, by a Cholesky solve (never an explicit
// inverse), when it meets every bound; else qpgeneral's solution.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "eqcore/check.h"
#include "eqcore/eqcore.h"
#include "gateway/linalg.h"
#include "qp/qpgeneral_kernel.h"

namespace eqcore {

namespace {

// Cubic Lagrange weights at the nodes -1, 0, 1, 2 and their derivatives, at
// the offset t in steps from node 0.
void lagrange4(double t, double w[4], double d[4]) {
    w[0] = -t * (t - 1) * (t - 2) / 6;
    w[1] = (t + 1) * (t - 1) * (t - 2) / 2;
    w[2] = -(t + 1) * t * (t - 2) / 2;
    w[3] = (t + 1) * t * (t - 1) / 6;
    d[0] = -(3 * (t * t) - 6 * t + 2) / 6;
    d[1] = (3 * (t * t) - 4 * t - 1) / 2;
    d[2] = -(3 * (t * t) - 2 * t - 2) / 2;
    d[3] = (3 * (t * t) - 1) / 6;
}

inline size_t packed(int32_t i, int32_t j) {  // (i, j), i <= j, 0-based
    return static_cast<size_t>(i) + static_cast<size_t>(j) * (j + 1) / 2;
}

}  // namespace

Stencil bicubic(const Grid &g, double r, double z) {
    return bicubic(g.r[0], g.z[0], g.dr, g.dz, g.nr, g.nz, r, z);
}

Stencil bicubic(double r0, double z0, double step_r, double step_z, int32_t nr, int32_t nz,
                double r, double z) {
    Stencil s;
    const double fr = (r - r0) / step_r, fz = (z - z0) / step_z;
    int32_t j = static_cast<int32_t>(std::floor(fr)), i = static_cast<int32_t>(std::floor(fz));
    j = j < 1 ? 1 : (j > nr - 3 ? nr - 3 : j);
    i = i < 1 ? 1 : (i > nz - 3 ? nz - 3 : i);
    double wr[4], dr[4], wz[4], dz[4];
    lagrange4(fr - j, wr, dr);
    lagrange4(fz - i, wz, dz);
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            s.index[4 * a + b] = (i + a - 1) + nz * (j + b - 1);
            s.w[4 * a + b] = wz[a] * wr[b];
            s.wr[4 * a + b] = wz[a] * dr[b] / step_r;
            s.wz[4 * a + b] = dz[a] * wr[b] / step_z;
        }
    return s;
}

static double apply(const double *w, const Stencil &s, const double *F) {
    double v = 0;
    for (int k = 0; k < 16; ++k) v += F[s.index[k]] * w[k];
    return v;
}

CoilFit::CoilFit(const Grid &g, const Machine &m, const ShapeTargets &c) {
    n_pairs = static_cast<int32_t>(c.isoflux.size() / 4);
    n_x = static_cast<int32_t>(c.xpoints.size() / 2);
    n_psi = static_cast<int32_t>(c.psivals.size() / 3);
    n = m.ncircuits;
    rows = n_pairs + 2 * n_x + n_psi;
    weights[0] = std::sqrt(c.isoflux_weight);
    weights[1] = std::sqrt(c.xpoint_weight);
    weights[2] = std::sqrt(c.psival_weight);
    for (int32_t k = 0; k < n_psi; ++k) psival_target.push_back(c.psivals[3 * k + 2]);

    /* --- The points, their stencils and the coils' rows --- */
    const int32_t np = 2 * n_pairs + n_x + n_psi;
    std::vector<double> pr(np), pz(np);
    for (int32_t k = 0; k < n_pairs; ++k) {
        pr[k] = c.isoflux[4 * k];
        pz[k] = c.isoflux[4 * k + 1];
        pr[n_pairs + k] = c.isoflux[4 * k + 2];
        pz[n_pairs + k] = c.isoflux[4 * k + 3];
    }
    for (int32_t k = 0; k < n_x; ++k) {
        pr[2 * n_pairs + k] = c.xpoints[2 * k];
        pz[2 * n_pairs + k] = c.xpoints[2 * k + 1];
    }
    for (int32_t k = 0; k < n_psi; ++k) {
        pr[2 * n_pairs + n_x + k] = c.psivals[3 * k];
        pz[2 * n_pairs + n_x + k] = c.psivals[3 * k + 1];
    }
    for (int32_t k = 0; k < np; ++k) stencils.push_back(bicubic(g, pr[k], pz[k]));

    const int32_t nc = m.ncoils;
    std::vector<double> G(static_cast<size_t>(np) * nc), Br, Bz;
    m.flux(G.data(), pr.data(), pz.data(), np);
    const int32_t x0 = 2 * n_pairs;
    if (n_x > 0) {
        Br.resize(static_cast<size_t>(n_x) * nc);
        Bz.resize(static_cast<size_t>(n_x) * nc);
        m.field(Br.data(), Bz.data(), pr.data() + x0, pz.data() + x0, n_x);
    }
    // Row q, coil k: the coil's part per ampere of the row's quantity.
    std::vector<double> coil_rows(static_cast<size_t>(rows) * nc);
    for (int32_t k = 0; k < nc; ++k) {
        double *col = &coil_rows[static_cast<size_t>(rows) * k];
        const double *gk = &G[static_cast<size_t>(np) * k];
        for (int32_t q = 0; q < n_pairs; ++q) col[q] = weights[0] * (gk[q] - gk[n_pairs + q]);
        for (int32_t q = 0; q < n_x; ++q) {
            // dpsi/dr = r Bz, dpsi/dz = -r Br.
            const double rx = pr[x0 + q];
            col[n_pairs + q] = weights[1] * rx * Bz[static_cast<size_t>(n_x) * k + q];
            col[n_pairs + n_x + q] = -weights[1] * rx * Br[static_cast<size_t>(n_x) * k + q];
        }
        for (int32_t q = 0; q < n_psi; ++q)
            col[n_pairs + 2 * n_x + q] = weights[2] * gk[x0 + n_x + q];
    }
    // Circuits' rows, and the fixed coils' part of every row.
    std::vector<double> A(static_cast<size_t>(rows) * n, 0.0);
    fixed_flux.assign(rows, 0.0);
    for (int32_t k = 0; k < nc; ++k) {
        const double *col = &coil_rows[static_cast<size_t>(rows) * k];
        const int32_t cc = m.coil_circuit[k];
        for (int32_t q = 0; q < rows; ++q) {
            if (cc < 0) fixed_flux[q] += col[q] * m.given.coils[k].current;
            else A[static_cast<size_t>(rows) * cc + q] += m.coil_sign[k] * col[q];
        }
    }

    /* --- Scaled least squares: currents in units of their limits --- */
    scale.resize(n);
    lo_s.resize(n);
    hi_s.resize(n);
    for (int32_t k = 0; k < n; ++k) {
        const double lo = m.circuit_min[k], hi = m.circuit_max[k];
        const double s = std::max(std::isfinite(lo) ? std::fabs(lo) : 0.0,
                                  std::isfinite(hi) ? std::fabs(hi) : 0.0);
        scale[k] = s == 0 ? 1e5 : s;
        lo_s[k] = lo / scale[k];
        hi_s[k] = hi / scale[k];
    }
    As.resize(static_cast<size_t>(rows) * n);
    for (int32_t k = 0; k < n; ++k)
        for (int32_t q = 0; q < rows; ++q)
            As[static_cast<size_t>(rows) * k + q] = A[static_cast<size_t>(rows) * k + q] * scale[k];
    std::vector<double> full(static_cast<size_t>(n) * n);
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = 0; b < n; ++b) {
            double v = 0;
            for (int32_t q = 0; q < rows; ++q)
                v += As[static_cast<size_t>(rows) * a + q] * As[static_cast<size_t>(rows) * b + q];
            full[static_cast<size_t>(n) * b + a] = v;
        }
    double trace = 0;
    for (int32_t k = 0; k < n; ++k) trace += full[static_cast<size_t>(n) * k + k];
    for (int32_t k = 0; k < n; ++k) full[static_cast<size_t>(n) * k + k] += c.tikhonov * trace / n * 1.0;
    double norm = 0;
    for (int32_t k = 0; k < n; ++k) norm = std::max(norm, full[static_cast<size_t>(n) * k + k]);
    if (!(norm > 0) || !std::isfinite(norm))
        check::fail("eq:singularFit",
                    "coil fit: the %d constraint rows give no information on the %d free coil "
                    "currents (the least-squares matrix is zero or not finite)", rows, n);
    for (double &v : As) v /= norm;
    H.resize(static_cast<size_t>(n) * (n + 1) / 2);
    for (int32_t b = 0; b < n; ++b)
        for (int32_t a = 0; a <= b; ++a) H[packed(a, b)] = full[static_cast<size_t>(n) * b + a] / norm;
    chol = H;
    const int32_t info = LAPACKE_dpptrf(LAPACK_COL_MAJOR, 'U', n, chol.data());
    double dmin = 1.0 / 0.0, dmax = 0;
    if (info == 0)
        for (int32_t k = 0; k < n; ++k) {
            const double d2 = chol[packed(k, k)] * chol[packed(k, k)];
            dmin = std::min(dmin, d2);
            dmax = std::max(dmax, d2);
        }
    if (info != 0 || !(dmin > 1e-13 * dmax))
        check::fail("eq:singularFit",
                    "coil fit: %d constraint rows for %d free coil currents with tikhonov = %g "
                    "leave the fit singular%s; add constraints or a positive tikhonov",
                    rows, n, c.tikhonov, info != 0 ? "" : " to rounding");

    /* --- Bounds as rows of A x >= b in scaled currents --- */
    n_bounds = 0;
    std::vector<double> brow;  // rows of the bound matrix, n each, appended
    std::vector<double> bval;
    auto add = [&](const std::vector<double> &row, double v) {
        brow.insert(brow.end(), row.begin(), row.end());
        bval.push_back(v);
        ++n_bounds;
    };
    std::vector<double> e(n);
    for (int32_t k = 0; k < n; ++k)
        if (std::isfinite(lo_s[k])) {
            std::fill(e.begin(), e.end(), 0.0);
            e[k] = 1;
            add(e, lo_s[k]);
        }
    for (int32_t k = 0; k < n; ++k)
        if (std::isfinite(hi_s[k])) {
            std::fill(e.begin(), e.end(), 0.0);
            e[k] = -1;
            add(e, -hi_s[k]);
        }
    // Net ampere-turns: sum over coils of turns * current within the limit.
    total_rows = 0;
    if (std::isfinite(m.given.total_current_limit)) {
        std::vector<double> a(n, 0.0);
        double fixed = 0;
        for (int32_t k = 0; k < nc; ++k) {
            const int32_t cc = m.coil_circuit[k];
            if (cc < 0) fixed += m.given.coils[k].turns * m.given.coils[k].current;
            else a[cc] += m.given.coils[k].turns * m.coil_sign[k] * scale[cc];
        }
        // In units of the limit, so that the rows weigh as the bounds do.
        const double limit = m.given.total_current_limit;
        const double unit = limit > 0 ? limit : 1.0;
        for (double &v : a) v /= unit;
        add(a, (-limit - fixed) / unit);
        for (double &v : a) v = -v;
        add(a, (-limit + fixed) / unit);
        total_rows = 2;
    }
    bound_A.assign(static_cast<size_t>(n_bounds) * n, 0.0);
    for (int32_t q = 0; q < n_bounds; ++q)
        for (int32_t k = 0; k < n; ++k)
            bound_A[static_cast<size_t>(n_bounds) * k + q] = brow[static_cast<size_t>(n) * q + k];
    bound_b = bval;
    work_count = 4 * static_cast<int64_t>(n) + rows + 3 * static_cast<int64_t>(n_bounds) +
                 qpgeneral_kernel::work_count(n, n_bounds);
}

bool CoilFit::fit(double *circuit, const double *psi_plasma, double *work) const {
    double *c = work, *x = c + n, *x0 = x + n, *margin = x0 + n, *t = margin + n;
    double *s0 = t + rows, *z0 = s0 + n_bounds;
    double *qp = z0 + n_bounds;

    /* --- The right side: the goal less the plasma's and fixed coils' parts --- */
    for (int32_t q = 0; q < n_pairs; ++q)
        t[q] = -(weights[0] * (apply(stencils[q].w, stencils[q], psi_plasma) -
                               apply(stencils[n_pairs + q].w, stencils[n_pairs + q], psi_plasma)));
    for (int32_t q = 0; q < n_x; ++q) {
        const Stencil &s = stencils[2 * n_pairs + q];
        t[n_pairs + q] = -(weights[1] * apply(s.wr, s, psi_plasma));
        t[n_pairs + n_x + q] = -(weights[1] * apply(s.wz, s, psi_plasma));
    }
    for (int32_t q = 0; q < n_psi; ++q) {
        const Stencil &s = stencils[2 * n_pairs + n_x + q];
        t[n_pairs + 2 * n_x + q] =
            weights[2] * psival_target[q] - weights[2] * apply(s.w, s, psi_plasma);
    }
    for (int32_t q = 0; q < rows; ++q) t[q] -= fixed_flux[q];
    for (int32_t k = 0; k < n; ++k) {
        double v = 0;
        for (int32_t q = 0; q < rows; ++q) v += As[static_cast<size_t>(rows) * k + q] * t[q];
        c[k] = -v;
        x[k] = v;
    }
    LAPACKE_dpptrs(LAPACK_COL_MAJOR, 'U', n, 1, chol.data(), x, n);

    // A convex QP whose unconstrained minimiser meets every bound has that
    // minimiser as its solution; qpgeneral is needed only when a bound binds.
    bool inside = true;
    for (int32_t k = 0; k < n; ++k) inside = inside && x[k] > lo_s[k] && x[k] < hi_s[k];
    for (int32_t q = n_bounds - total_rows; q < n_bounds && inside; ++q) {
        double v = 0;
        for (int32_t k = 0; k < n; ++k) v += bound_A[static_cast<size_t>(n_bounds) * k + q] * x[k];
        inside = v > bound_b[q];
    }
    if (inside) {
        for (int32_t k = 0; k < n; ++k) circuit[k] = x[k] * scale[k];
        return true;
    }
    // Start inside the bounds, near the unconstrained solution.
    for (int32_t k = 0; k < n; ++k) {
        const double width = hi_s[k] - lo_s[k];
        margin[k] = 0.02 * std::min(1.0, std::isfinite(width) ? width : 1.0);
        x0[k] = std::min(std::max(x[k], lo_s[k] + margin[k]), hi_s[k] - margin[k]);
    }
    for (int32_t q = 0; q < n_bounds; ++q) {
        double v = 0;
        for (int32_t k = 0; k < n; ++k) v += bound_A[static_cast<size_t>(n_bounds) * k + q] * x0[k];
        s0[q] = v - bound_b[q];
        // The net ampere-turn rows may start violated: the iteration needs
        // only a positive slack.
        if (q >= n_bounds - total_rows && !(s0[q] > 1e-2)) s0[q] = 1e-2;
        z0[q] = 1e-3;
    }
    bool ok = false;
    // The stopping test looks at the residuals only: go on from the last
    // iterate until the complementarity gap is small too.
    for (int pass = 0; pass < 4; ++pass) {
        ok = qpgeneral_kernel::solve(n, n_bounds, H.data(), c, bound_A.data(), bound_b.data(), x0,
                                     s0, z0, 1e-13, 60, qp, 1);
        double gap = 0;
        for (int32_t q = 0; q < n_bounds; ++q) gap += s0[q] * z0[q];
        if (ok && gap < 1e-14) break;
    }
    for (int32_t k = 0; k < n; ++k) circuit[k] = x0[k] * scale[k];
    return ok;
}

}  // namespace eqcore

// The (z, r) grid of an equilibrium: coordinates, fluxsolve's operator for
//
//   d2psi/dz2 + d2psi/dr2 - (1/r) dpsi/dr = -mu0 r J,
//
// the boundary and edge orders, the boundary-to-boundary Green's matrix of
// von Hagenow's method, and the truncation estimate of the fourth-order
// correction.
#include <cmath>
#include <cstdio>

#include "eqcore/check.h"
#include "eqcore/eqcore.h"
#include "eqcore/grid_loops.h"
#include "domain/edgegrad_kernel.h"
#include "mapgeom/fluxsolve_kernel.h"

namespace eqcore {

std::vector<double> linspace(double base, double limit, int32_t n) {
    std::vector<double> x(n);
    const double delta = (limit - base) / (n - 1);
    for (int32_t i = 0; i < n / 2; ++i) {
        x[i] = base + i * delta;
        x[n - 1 - i] = limit - i * delta;
    }
    x[0] = base;
    x[n - 1] = limit;
    if (n % 2) x[n / 2] = base == -limit ? 0.0 : (base + limit) / 2;
    return x;
}

namespace {

// Factor sets of the tridiagonal matrices M - 2 cos(l pi/(nz-1)) I, l = 1 ..
// nz-2, as fluxsolve reads them: elimination from the last row upward, CQ the
// reciprocal pivots, CR the negated multipliers, CS the scaled sub-diagonal.
// a couples row k to k-1, c row k to k+1, d is the diagonal.
void factor_sets(std::vector<double> &cq, std::vector<double> &cr, std::vector<double> &cs,
                 const std::vector<double> &a, const std::vector<double> &d,
                 const std::vector<double> &c, int32_t nz) {
    const int32_t n = static_cast<int32_t>(d.size()), big_n = nz - 1;
    cq.assign(static_cast<size_t>(n) * (big_n - 1), 0.0);
    cr = cq;
    cs = cq;
    for (int32_t l = 1; l < big_n; ++l) {
        double *q = &cq[static_cast<size_t>(n) * (l - 1)];
        double *rr = &cr[static_cast<size_t>(n) * (l - 1)];
        double *s = &cs[static_cast<size_t>(n) * (l - 1)];
        // The C library's cosine, as the hosts' own helpers take it.
        const double shift = 2 * std::cos(l * kPi / big_n);
        double e = d[n - 1] - shift;
        q[n - 1] = 1 / e;
        for (int32_t k = n - 2; k >= 0; --k) {
            const double u = c[k] / e;
            e = (d[k] - shift) - u * a[k + 1];
            q[k] = 1 / e;
            rr[k] = -u;
        }
        for (int32_t k = 1; k < n; ++k) s[k] = -q[k] * a[k];
    }
}

// The partial-fraction coefficient of each set, from the shifts the sets
// were factored with: within a level, c_j = 1/prod_{k != j} (lambda_j -
// lambda_k), so that the sum of c_j (M - lambda_j I)^-1 is the inverse of
// the level's product. The product is kept as a fraction and a power of two,
// which neither overflows nor underflows at any level's count of sets.
std::vector<double> partial_fraction_coefficients(int32_t nz) {
    const int32_t big_n = nz - 1, k_levels = fluxsolve_kernel::levels_of(big_n);
    std::vector<double> shift(big_n), cf(big_n - 1);
    for (int32_t l = 1; l < big_n; ++l) shift[l] = 2 * std::cos(l * kPi / big_n);
    for (int32_t t = 0; t < k_levels; ++t) {
        const int32_t stride = int32_t{1} << (k_levels - 1 - t);
        for (int32_t j = stride; j < big_n; j += 2 * stride) {
            double p = 1;
            int e = 0;
            for (int32_t k = stride; k < big_n; k += 2 * stride) {
                if (k == j) continue;
                int ek;
                p = std::frexp(p * (shift[j] - shift[k]), &ek);
                e += ek;
            }
            cf[j - 1] = std::ldexp(1 / p, -e);
        }
    }
    return cf;
}

}  // namespace

// Flux per ampere at a filament averaged over the arc of the given length
// along its own line of nodes: the weight that replaces the singular
// Green's function at a coincident node. Near the filament
// psi = mu0 r/(2 pi) (ln(8 r/s) - 2); the trapezoidal rule over nodes
// s_j = j h with ln|s| at s = 0 replaced by ln(h/(2 pi)) integrates
// f(s) ln|s| to second order (Navot's corrected rule).
double self_flux(double r, double length) {
    return (kMu0 * r / (2 * kPi)) * (std::log(16 * kPi * r / length) - 2);
}

Grid::Grid(const GridBox &s) : given(s) {
    check::finite("grid", "r_min", s.r_min);
    check::finite("grid", "r_max", s.r_max);
    check::finite("grid", "z_min", s.z_min);
    check::finite("grid", "z_max", s.z_max);
    const int32_t big_n = s.nz - 1;
    if (s.nz < 5 || (big_n & (big_n - 1)) != 0 || s.nr < 5 || s.nz > 4097 || s.nr > 4097)
        check::refuse("grid: needs nz - 1 a power of two with 5 <= nz <= 4097 and "
                      "5 <= nr <= 4097; got nz = %d, nr = %d", s.nz, s.nr);
    if (!(0 < s.r_min && s.r_min < s.r_max && s.z_min < s.z_max))
        check::refuse("grid: needs 0 < r_min < r_max and z_min < z_max; got r in [%g, %g], "
                      "z in [%g, %g]", s.r_min, s.r_max, s.z_min, s.z_max);
    nz = s.nz;
    nr = s.nr;
    nzy = nz - 2;
    nry = nr - 2;
    r = linspace(s.r_min, s.r_max, nr);
    z = linspace(s.z_min, s.z_max, nz);
    dr = r[1] - r[0];
    dz = z[1] - z[0];

    /* --- Operator, multiplied by -dz^2: M x_i - x_{i-1} - x_{i+1} = dz^2 mu0 r J --- */
    const double alpha = (dz / dr) * (dz / dr);
    std::vector<double> inner(nry), outer(nry), diag(nry, 2 + 2 * alpha);
    CX.resize(nry);
    for (int32_t j = 0; j < nry; ++j) {
        const double ri = r[j + 1];
        inner[j] = -alpha * (1 + dr / (2 * ri));  // coefficient of column j-1
        outer[j] = -alpha * (1 - dr / (2 * ri));  // coefficient of column j+1
        CX[j] = (kMu0 * (dz * dz) / 2) * ri;      // fluxsolve doubles it
    }
    factor_sets(CQ, CR, CS, inner, diag, outer, nz);
    CI = -inner[0] / 2;
    CO = -outer[nry - 1] / 2;
    {
        const std::vector<double> cf = partial_fraction_coefficients(nz);
        FQ.resize(fluxsolve_kernel::fraction_count(nz, nr));
        FR.resize(FQ.size());
        FS.resize(FQ.size());
        FC.resize(fluxsolve_kernel::fraction_coefficients(nz, nr));
        fluxsolve_kernel::fraction_layout(FQ.data(), FR.data(), FS.data(), FC.data(), CQ.data(),
                                          CR.data(), CS.data(), cf.data(), nz, nr);
    }
    fluxsolve_work = fluxsolve_kernel::fraction_work_count(nz, nr);

    /* --- Boundary and edge orders --- */
    nb = 2 * (nz + nr - 2);
    ne = 2 * (nz + nr - 4);
    for (int32_t i = 0; i < nz; ++i) boundary_index.push_back(node(i, 0));
    for (int32_t j = 1; j < nr - 1; ++j) {
        boundary_index.push_back(node(0, j));
        boundary_index.push_back(node(nz - 1, j));
    }
    for (int32_t i = 0; i < nz; ++i) boundary_index.push_back(node(i, nr - 1));
    for (int32_t p = 0; p < nb; ++p) {
        const int32_t k = boundary_index[p], row = k % nz, col = k / nz;
        boundary_r.push_back(r[col]);
        boundary_z.push_back(z[row]);
        const bool corner = (row == 0 || row == nz - 1) && (col == 0 || col == nr - 1);
        (corner ? corner_pos : edge_pos).push_back(p);
        if (corner) continue;
        edge_index.push_back(k);
        const bool side = col == 0 || col == nr - 1;
        inward.push_back(col == 0 ? nz : col == nr - 1 ? -nz : row == 0 ? 1 : -1);
        normal_step.push_back(side ? dr : dz);
        edge_length.push_back(side ? dz : dr);
        edge_r.push_back(r[col]);
        edge_z.push_back(z[row]);
    }

    /* --- Boundary Green's matrix --- */
    // psi_p(x) = (1/mu0) * integral over the box edge of G(x, x') (1/r')
    // dpsi_1/dn_in dl' (Green's second identity; psi_1 vanishes on the edge),
    // by the trapezoidal rule with the corrected weight at the coincident node.
    // A filament's flux between two edge nodes is the same whichever is the
    // filament (the same operations on the same values), so each pair is
    // taken once: column e holds the rows from its own tile down.
    const int32_t T = grid_loops::kTile;
    edge_tiles = (ne + T - 1) / T;
    const int32_t padded = edge_tiles * T;
    edge_flux_tiles.assign(grid_loops::tiles_before(edge_tiles, edge_tiles) * T * T, 0.0);
    edge_weight.assign(padded, 0.0);
    corner_greens.assign(4 * static_cast<size_t>(ne), 0.0);
    double corner_r[4], corner_z[4];
    for (int k = 0; k < 4; ++k) {
        corner_r[k] = boundary_r[corner_pos[k]];
        corner_z[k] = boundary_z[corner_pos[k]];
    }
    std::vector<double> col(ne);
    for (int32_t e = 0; e < ne; ++e) {
        const double weight = edge_length[e] / (kMu0 * edge_r[e] * 2 * normal_step[e]);
        edge_weight[e] = weight;
        add_filament_flux(&corner_greens[4 * static_cast<size_t>(e)], corner_r, corner_z, edge_r[e],
                          edge_z[e], 0.0, weight, 4);
        const int32_t J = e / T, first = J * T;
        std::fill(col.begin(), col.end(), 0.0);
        add_filament_flux(col.data(), edge_r.data() + first, edge_z.data() + first, edge_r[e],
                          edge_z[e], 0.0, 1.0, ne - first);
        col[e - first] = self_flux(edge_r[e], edge_length[e]);
        for (int32_t a = first; a < ne; ++a)
            edge_flux_tiles[grid_loops::tile_element(a, e, edge_tiles)] = col[a - first];
    }
}

std::vector<double> Grid::boundary_greens() const {
    std::vector<double> G(static_cast<size_t>(nb) * ne);
    for (int32_t e = 0; e < ne; ++e) {
        double *out = &G[static_cast<size_t>(nb) * e];
        for (int k = 0; k < 4; ++k) out[corner_pos[k]] = corner_greens[4 * static_cast<size_t>(e) + k];
        for (int32_t a = 0; a < ne; ++a) {
            const double psi = edge_flux_tiles[a > e ? grid_loops::tile_element(a, e, edge_tiles)
                                                     : grid_loops::tile_element(e, a, edge_tiles)];
            out[edge_pos[a]] = psi * edge_weight[e];
        }
    }
    return G;
}

void Grid::boundary_product(double *FB, const double *en, double *work) const {
    const int32_t padded = edge_tiles * grid_loops::kTile;
    double *x = work, *y = work + padded;
    std::copy(en, en + ne, x);
    std::fill(x + ne, x + padded, 0.0);
    grid_loops::symmetric_product(y, edge_flux_tiles.data(), edge_weight.data(), x, edge_tiles);
    for (int32_t a = 0; a < ne; ++a) FB[edge_pos[a]] = y[a];
    double s[4] = {0, 0, 0, 0};  // each corner's sum over e in order, in one pass
    for (int32_t e = 0; e < ne; ++e)
        for (int k = 0; k < 4; ++k) s[k] += corner_greens[4 * static_cast<size_t>(e) + k] * en[e];
    for (int k = 0; k < 4; ++k) FB[corner_pos[k]] = s[k];
}

void Grid::fluxsolve(double *F, const double *FB, const double *J, double *work) const {
    fluxsolve_kernel::flux_solve_fractions(F, FB, J, CX.data(), CQ.data(), CR.data(), CS.data(),
                                           FQ.data(), FR.data(), FS.data(), FC.data(), CI, CO, work,
                                           nz, nr, 0.0);
}

int64_t Grid::solve_work() const {
    const int64_t inner = static_cast<int64_t>(nzy) * nry;
    return fluxsolve_work + static_cast<int64_t>(nz) * nr + ne + 2 * inner + nb +
           2 * static_cast<int64_t>(edge_tiles) * grid_loops::kTile;
}

void Grid::solve(double *F, const double *FB, const double *J, int order, double *work) const {
    fluxsolve(F, FB, J, work);
    if (order != 4) return;
    const size_t inner = static_cast<size_t>(nzy) * nry;
    double *tau = work + fluxsolve_work + static_cast<int64_t>(nz) * nr + ne;
    double *Jc = tau + inner;
    truncation(tau, F);
    for (int32_t j = 0; j < nry; ++j)
        for (int32_t i = 0; i < nzy; ++i) {
            const size_t k = i + static_cast<size_t>(nzy) * j;
            Jc[k] = J[k] - tau[k] / (kMu0 * r[j + 1]);
        }
    fluxsolve(F, FB, Jc, work);
}

void Grid::plasma_flux(double *psi, double *FB, const double *J, int order, double *work) const {
    double *F1 = work + fluxsolve_work, *en = F1 + static_cast<int64_t>(nz) * nr;
    double *zero = en + ne + 2 * static_cast<int64_t>(nzy) * nry;
    for (int32_t b = 0; b < nb; ++b) zero[b] = 0;
    solve(F1, zero, J, order, work);
    // 2h times the inward normal derivative at the edge nodes: edgegrad's
    // second-order difference, or a fourth-order one-sided one.
    if (order == 4) {
        for (int32_t e = 0; e < ne; ++e) {
            const int32_t k = edge_index[e], s = inward[e];
            en[e] = ((((-25 * F1[k] + 48 * F1[k + s]) - 36 * F1[k + 2 * s]) + 16 * F1[k + 3 * s]) -
                     3 * F1[k + 4 * s]) / 6;
        }
    } else {
        edge_values(en, F1, nz, nr);
    }
    boundary_product(FB, en, zero + nb);
    solve(psi, FB, J, order, work);
}

namespace {
// Differences with second-order error: the fourth derivative at the offsets
// -2..2 and, next to the boundary, -1..4; the third at -2..2 and -1..3.
const double kD4Mid[5] = {1.0, -4.0, 6.0, -4.0, 1.0};
const double kD4End[6] = {2.0, -9.0, 16.0, -14.0, 6.0, -1.0};
const double kD3Mid[5] = {-0.5, 1.0, 0.0, -1.0, 0.5};
const double kD3End[5] = {-1.5, 5.0, -6.0, 3.0, -0.5};

// The difference along a line of n values (stride apart) at its node k, 1
// <= k <= n-2: central inside, shifted by one node next to either end (odd
// differences change sign at the far end).
template <int NM, int NE>
double along(const double *f, int32_t stride, int32_t n, int32_t k, const double (&mid)[NM],
             const double (&end)[NE], bool odd) {
    double s = 0;
    if (k == 1) {
        for (int t = 0; t < NE; ++t) s = s + end[t] * f[static_cast<ptrdiff_t>(t) * stride];
        return s;
    }
    if (k == n - 2) {
        for (int t = 0; t < NE; ++t)
            s = s + end[t] * f[static_cast<ptrdiff_t>(n - 1 - t) * stride];
        return odd ? -s : s;
    }
    for (int t = 0; t < NM; ++t) s = s + mid[t] * f[static_cast<ptrdiff_t>(k - 2 + t) * stride];
    return s;
}
}  // namespace

void Grid::truncation(double *tau, const double *F) const {
    // dz^2/12 psi_zzzz + dr^2/12 psi_rrrr - dr^2/(6 r) psi_rrr. Rows and
    // columns two or more from the box's edge take the central differences,
    // several rows at a time; the rest the one-point form.
    for (int32_t j = 1; j <= nry; ++j)
        for (int32_t i = 1; i <= nzy; ++i) {
            if (j >= 2 && j <= nr - 3 && i == 2 && nz - 3 > 2) {
                grid_loops::truncation_rows(tau + (i - 1) + static_cast<ptrdiff_t>(nzy) * (j - 1),
                                            F + static_cast<ptrdiff_t>(nz) * j, nz, 2, nz - 2,
                                            12 * (dz * dz), 12 * (dr * dr), 6 * dr * r[j]);
                i = nz - 3;  // the last row, nz - 2, comes next
                continue;
            }
            const double zzzz = along(F + static_cast<ptrdiff_t>(nz) * j, 1, nz, i, kD4Mid, kD4End, false);
            const double rrrr = along(F + i, nz, nr, j, kD4Mid, kD4End, false);
            const double rrr = along(F + i, nz, nr, j, kD3Mid, kD3End, true);
            tau[(i - 1) + static_cast<ptrdiff_t>(nzy) * (j - 1)] =
                (zzzz / (12 * (dz * dz)) + rrrr / (12 * (dr * dr))) - rrr / (6 * dr * r[j]);
        }
}

double Grid::interpolate(const double *F, double rp, double zp) const {
    double fr = (rp - r[0]) / dr, fz = (zp - z[0]) / dz;
    const double top_r = nr - 1 - 1e-9, top_z = nz - 1 - 1e-9;
    fr = fr < 0 ? 0 : (fr > top_r ? top_r : fr);
    fz = fz < 0 ? 0 : (fz > top_z ? top_z : fz);
    if (std::isnan(fr) || std::isnan(fz)) return std::nan("");
    const int32_t j = static_cast<int32_t>(fr), i = static_cast<int32_t>(fz);
    const double tr = fr - j, tz = fz - i;
    const int32_t k = i + nz * j;
    return ((F[k] * ((1 - tz) * (1 - tr)) + F[k + 1] * (tz * (1 - tr))) +
            F[k + nz] * ((1 - tz) * tr)) + F[k + nz + 1] * (tz * tr);
}

}  // namespace eqcore

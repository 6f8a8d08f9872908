// Test-side companions of the interior-point solvers: random strictly convex
// problems, packed storage, a plain Cholesky solve as oracle, the residuals
// of both problems, and one predictor-corrector step of each from the
// method's definition, solved through the full Newton system.
#ifndef TESTS_QP_REFERENCE_H
#define TESTS_QP_REFERENCE_H

#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace qpref {

using Vec = std::vector<double>;

// Small deterministic generator: uniform in [-1, 1).
struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed) : state(seed * 2862933555777941757ULL + 3037000493ULL) {}
    double next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 4503599627370496.0 - 1.0;
    }
    Vec vec(size_t k, double lo, double hi) {
        Vec v(k);
        for (double &x : v) x = lo + (hi - lo) * (next() + 1) / 2;
        return v;
    }
};

// Dense symmetric n-by-n (column-major) to packed upper, and back.
inline Vec pack(const Vec &full, int n) {
    Vec p;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) p.push_back(full[i + n * j]);
    return p;
}
inline Vec unpack(const Vec &p, int n) {
    Vec full(static_cast<size_t>(n) * n);
    for (int j = 0, k = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i, ++k) full[i + n * j] = full[j + n * i] = p[k];
    return full;
}

// R'R + n*I for a random R: symmetric positive definite, packed.
inline Vec random_hessian(Rng &rng, int n) {
    Vec r = rng.vec(static_cast<size_t>(n) * n, -1, 1), h(static_cast<size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = i == j ? n : 0;
            for (int k = 0; k < n; ++k) s += r[k + n * i] * r[k + n * j];
            h[i + n * j] = s;
        }
    return pack(h, n);
}

// Solves M*b = b for a dense symmetric positive definite M by Cholesky.
inline void chol_solve(Vec m, int n, Vec &b) {
    for (int j = 0; j < n; ++j) {  // m = U'U, U in the upper triangle
        for (int i = 0; i <= j; ++i) {
            double s = m[i + n * j];
            for (int k = 0; k < i; ++k) s -= m[k + n * i] * m[k + n * j];
            m[i + n * j] = i == j ? std::sqrt(s) : s / m[i + n * i];
        }
    }
    for (int i = 0; i < n; ++i) {  // U'y = b
        for (int k = 0; k < i; ++k) b[i] -= m[k + n * i] * b[k];
        b[i] /= m[i + n * i];
    }
    for (int i = n - 1; i >= 0; --i) {  // Ux = y
        for (int k = i + 1; k < n; ++k) b[i] -= m[i + n * k] * b[k];
        b[i] /= m[i + n * i];
    }
}

struct General {  // minimise 1/2 x'Hx + c'x subject to A*x >= b
    int n, ni;
    Vec H, c, A, b;  // H packed, A ni-by-n column-major
};

// A random strictly convex problem; b is chosen so that about half the
// constraints are active at the solution.
inline General random_general(Rng &rng, int n, int ni) {
    General p{n, ni, random_hessian(rng, n), rng.vec(n, -2, 2),
              rng.vec(static_cast<size_t>(ni) * n, -1, 1), rng.vec(ni, -0.5, 0.5)};
    return p;
}

// Solves K d = r for a dense N-by-N K (column-major) by Gaussian elimination
// with partial pivoting: another route than the solvers' normal equations.
inline Vec dense_solve(Vec K, Vec r) {
    const int N = static_cast<int>(r.size());
    for (int j = 0; j < N; ++j) {
        int piv = j;
        for (int i = j + 1; i < N; ++i)
            if (std::fabs(K[i + N * j]) > std::fabs(K[piv + N * j])) piv = i;
        for (int k = 0; k < N; ++k) std::swap(K[j + N * k], K[piv + N * k]);
        std::swap(r[j], r[piv]);
        for (int i = j + 1; i < N; ++i) {
            const double f = K[i + N * j] / K[j + N * j];
            for (int k = j; k < N; ++k) K[i + N * k] -= f * K[j + N * k];
            r[i] -= f * r[j];
        }
    }
    for (int i = N - 1; i >= 0; --i) {
        for (int k = i + 1; k < N; ++k) r[i] -= K[i + N * k] * r[k];
        r[i] /= K[i + N * i];
    }
    return r;
}

// One Mehrotra predictor-corrector step from its definition: the Newton
// system K d = (-residuals, complementarity) whose last m rows are
// v_i du_i + u_i dv_i for the cone pairs (u_i, v_i) at positions pu, pv of
// d; the affine direction (complementarity -u v), the longest step of at
// most 1 keeping every pair on the side of sign a (no limit for a 0 or
// NaN), sigma*mu = (mu_aff/mu)^3 mu, the corrected direction (complementarity
// -u v + sigma*mu - du_aff dv_aff), and 0.99 of its longest step. Returns
// tau and the step tau*d.
struct Newton {
    Vec K, residuals;  // K: N-by-N with the complementarity rows filled in
    std::vector<int> pu, pv;
    Vec u, v;
    double a = 1;
};

inline double longest(const Newton &nw, const Vec &d) {
    double al = 1;
    for (size_t i = 0; i < nw.u.size(); ++i) {
        const double du = d[nw.pu[i]], dv = d[nw.pv[i]];
        if (du * nw.a < 0 && -nw.u[i] / du < al) al = -nw.u[i] / du;
        if (dv * nw.a < 0 && -nw.v[i] / dv < al) al = -nw.v[i] / dv;
    }
    return al;
}

inline Vec mehrotra_step(const Newton &nw, double *tau) {
    const size_t m = nw.u.size();
    Vec rhs = nw.residuals;
    for (double &r : rhs) r = -r;
    for (size_t i = 0; i < m; ++i) rhs.push_back(-nw.u[i] * nw.v[i]);
    const Vec aff = dense_solve(nw.K, rhs);
    const double al = longest(nw, aff);
    double gap = 0, gap_aff = 0;
    for (size_t i = 0; i < m; ++i) {
        gap += nw.u[i] * nw.v[i];
        gap_aff += (nw.u[i] + al * aff[nw.pu[i]]) * (nw.v[i] + al * aff[nw.pv[i]]);
    }
    const double sigma_mu = (gap_aff / gap) * (gap_aff / gap) * (gap_aff / m);
    const size_t first = rhs.size() - m;
    for (size_t i = 0; i < m; ++i)
        rhs[first + i] += sigma_mu - aff[nw.pu[i]] * aff[nw.pv[i]];
    Vec d = dense_solve(nw.K, rhs);
    *tau = 0.99 * longest(nw, d);
    for (double &x : d) x *= *tau;
    return d;
}

// Hx + c - A'z and A*x - b - s of qpgeneral's problem, in one list.
inline Vec general_residuals(const General &p, const Vec &x, const Vec &s, const Vec &z) {
    const Vec h = unpack(p.H, p.n);
    Vec r;
    for (int i = 0; i < p.n; ++i) {
        double v = p.c[i];
        for (int j = 0; j < p.n; ++j) v += h[i + p.n * j] * x[j];
        for (int k = 0; k < p.ni; ++k) v -= p.A[k + p.ni * i] * z[k];
        r.push_back(v);
    }
    for (int k = 0; k < p.ni; ++k) {
        double v = -p.b[k] - s[k];
        for (int j = 0; j < p.n; ++j) v += p.A[k + p.ni * j] * x[j];
        r.push_back(v);
    }
    return r;
}

// Hx + c - z of qpbound's problem.
inline Vec bound_residuals(const Vec &H, const Vec &c, const Vec &x, const Vec &z) {
    const int n = static_cast<int>(c.size());
    const Vec h = unpack(H, n);
    Vec r(n);
    for (int i = 0; i < n; ++i) {
        double v = c[i] - z[i];
        for (int j = 0; j < n; ++j) v += h[i + n * j] * x[j];
        r[i] = v;
    }
    return r;
}

// The step of qpgeneral from (x, s, z), unknowns (dx, ds, dz).
inline Vec general_step(const General &p, const Vec &x, const Vec &s, const Vec &z, double *tau) {
    const int n = p.n, ni = p.ni, N = n + 2 * ni;
    const Vec h = unpack(p.H, n);
    Newton nw;
    nw.K.assign(static_cast<size_t>(N) * N, 0.0);
    auto K = [&](int i, int j) -> double & { return nw.K[i + static_cast<size_t>(N) * j]; };
    for (int i = 0; i < n; ++i) {  // H dx - A'dz
        for (int j = 0; j < n; ++j) K(i, j) = h[i + n * j];
        for (int k = 0; k < ni; ++k) K(i, n + ni + k) = -p.A[k + ni * i];
    }
    for (int k = 0; k < ni; ++k) {  // A dx - ds; z ds + s dz
        for (int j = 0; j < n; ++j) K(n + k, j) = p.A[k + ni * j];
        K(n + k, n + k) = -1;
        K(n + ni + k, n + k) = z[k];
        K(n + ni + k, n + ni + k) = s[k];
        nw.pu.push_back(n + k);
        nw.pv.push_back(n + ni + k);
    }
    nw.residuals = general_residuals(p, x, s, z);
    nw.u = s;
    nw.v = z;
    return mehrotra_step(nw, tau);
}

// The step of qpbound from (x, z) in the orthant of sign a, unknowns (dx, dz).
inline Vec bound_step(const Vec &H, const Vec &c, double a, const Vec &x, const Vec &z,
                      double *tau) {
    const int n = static_cast<int>(c.size()), N = 2 * n;
    const Vec h = unpack(H, n);
    Newton nw;
    nw.K.assign(static_cast<size_t>(N) * N, 0.0);
    auto K = [&](int i, int j) -> double & { return nw.K[i + static_cast<size_t>(N) * j]; };
    for (int i = 0; i < n; ++i) {  // H dx - dz; z dx + x dz
        for (int j = 0; j < n; ++j) K(i, j) = h[i + n * j];
        K(i, n + i) = -1;
        K(n + i, i) = z[i];
        K(n + i, n + i) = x[i];
        nw.pu.push_back(i);
        nw.pv.push_back(n + i);
    }
    nw.residuals = bound_residuals(H, c, x, z);
    nw.u = x;
    nw.v = z;
    nw.a = a;
    return mehrotra_step(nw, tau);
}

inline Vec joined(Vec a, const Vec &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Elementwise agreement to rel times the largest magnitude of want (at least 1).
inline ::testing::AssertionResult near(const Vec &got, const Vec &want, double rel) {
    if (got.size() != want.size()) return ::testing::AssertionFailure() << "size differs";
    double scale = 1;
    for (double v : want) scale = std::fmax(scale, std::fabs(v));
    for (size_t i = 0; i < got.size(); ++i)
        if (!(std::fabs(got[i] - want[i]) <= rel * scale))
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << got[i] << " vs " << want[i];
    return ::testing::AssertionSuccess();
}

}  // namespace qpref

#endif

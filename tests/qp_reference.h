// Test-side companions of the interior-point solvers: random strictly convex
// problems, packed storage, and one predictor-corrector step of each solver
// written out plainly with dense matrices (no BLAS), in the solvers' order of
// operations, so a single library step can be checked to rounding.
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

// One step of qpgeneral from (x, s, z); returns the stopping measure.
inline double general_step(const General &p, Vec &x, Vec &s, Vec &z) {
    const int n = p.n, ni = p.ni;
    auto a = [&](int k, int j) { return p.A[k + ni * j]; };
    Vec h = unpack(p.H, n), t(ni), m = h;
    for (int k = 0; k < ni; ++k) t[k] = z[k] / s[k];
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) {
            double v = m[i + n * j];
            for (int k = 0; k < ni; ++k) v += (a(k, j) * t[k]) * a(k, i);
            m[i + n * j] = m[j + n * i] = v;
        }
    Vec rd(n), rp(ni);
    for (int i = 0; i < n; ++i) {
        double v = p.c[i];
        for (int j = 0; j < n; ++j) v += h[i + n * j] * x[j];
        for (int k = 0; k < ni; ++k) v -= a(k, i) * z[k];
        rd[i] = v;
    }
    for (int k = 0; k < ni; ++k) {
        double v = p.b[k];
        for (int j = 0; j < n; ++j) v -= a(k, j) * x[j];
        rp[k] = v;
    }
    // Direction for the right side w: dx = M \ (A'w - rd), y = A*dx - r.
    auto direction = [&](const Vec &w, const Vec &r, Vec &dx, Vec &y) {
        dx.assign(n, 0);
        for (int i = 0; i < n; ++i) {
            double v = -rd[i];
            for (int k = 0; k < ni; ++k) v += a(k, i) * w[k];
            dx[i] = v;
        }
        chol_solve(m, n, dx);
        y.assign(ni, 0);
        for (int k = 0; k < ni; ++k) {
            double v = -r[k];
            for (int j = 0; j < n; ++j) v += a(k, j) * dx[j];
            y[k] = v;
        }
    };
    auto ratio = [&](const Vec &ps, const Vec &y) {
        double al = 1;
        for (int i = ni - 1; i >= 0; --i) {
            if (ps[i] > 0 && s[i] / ps[i] < al) al = s[i] / ps[i];
            if (y[i] > 0 && s[i] / y[i] < al) al = s[i] / y[i];
        }
        return al;
    };
    Vec w(ni), dx, y, ps(ni), g(ni), r(ni);
    for (int k = 0; k < ni; ++k) w[k] = t[k] * rp[k];
    direction(w, rp, dx, y);
    for (int k = 0; k < ni; ++k) ps[k] = s[k] - y[k];
    double al = ratio(ps, y);
    double S = 0, Sa = 0;
    for (int k = ni - 1; k >= 0; --k) {
        S += s[k] * z[k];
        Sa += (s[k] - al * ps[k]) * (z[k] - al * t[k] * y[k]);
    }
    const double v = (Sa / S) * (Sa / S) * (Sa / ni);
    for (int k = 0; k < ni; ++k) {
        g[k] = (v - ps[k] * (t[k] * y[k])) / z[k];
        w[k] += t[k] * g[k];
        r[k] = rp[k] + g[k];
    }
    direction(w, r, dx, y);
    for (int k = 0; k < ni; ++k) ps[k] = s[k] - (y[k] + g[k]);
    const double tau = 0.99 * ratio(ps, y);
    for (int i = 0; i < n; ++i) x[i] += tau * dx[i];
    for (int k = 0; k < ni; ++k) {
        s[k] -= tau * ps[k];
        z[k] -= tau * (t[k] * y[k]);
    }
    double e = 0;
    for (int i = 0; i < n; ++i) e = std::fmax(e, std::fabs(rd[i]));
    for (int k = 0; k < ni; ++k) e = std::fmax(e, std::fabs(rp[k] + s[k]));
    return e;
}

// One step of qpbound (orthant of sign a) from (x, z); returns the largest
// component of the full direction.
inline double bound_step(const Vec &H, const Vec &c, double a, Vec &x, Vec &z) {
    const int n = static_cast<int>(c.size());
    Vec h = unpack(H, n), m = h, w(n), p(n), q(n), f(n);
    for (int i = 0; i < n; ++i) {
        w[i] = z[i] / x[i];
        m[i + n * i] += w[i];
    }
    for (int i = 0; i < n; ++i) {
        double v = c[i];
        for (int j = 0; j < n; ++j) v += h[i + n * j] * x[j];
        p[i] = v;
    }
    chol_solve(m, n, p);
    for (int i = 0; i < n; ++i) q[i] = z[i] - w[i] * p[i];
    auto ratio = [&]() {
        double al = 1;
        for (int i = n - 1; i >= 0; --i) {
            if (p[i] * a > 0 && x[i] / p[i] < al) al = x[i] / p[i];
            if (q[i] * a > 0 && z[i] / q[i] < al) al = z[i] / q[i];
        }
        return al;
    };
    double al = ratio();
    double S = 0, Sa = 0;
    for (int i = n - 1; i >= 0; --i) {
        S += x[i] * z[i];
        Sa += (x[i] - al * p[i]) * (z[i] - al * q[i]);
    }
    const double v = (Sa / S) * (Sa / S) * (Sa / n);
    for (int i = 0; i < n; ++i) f[i] = (q[i] * p[i] - v) / x[i];
    Vec r = f;
    chol_solve(m, n, r);
    for (int i = 0; i < n; ++i) {
        p[i] += r[i];
        q[i] = f[i] + z[i] - w[i] * p[i];
    }
    const double tau = 0.99 * ratio();
    double e = 0;
    for (int i = 0; i < n; ++i) {
        x[i] -= tau * p[i];
        z[i] -= tau * q[i];
        e = std::fmax(e, std::fabs(p[i]));
    }
    return e;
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

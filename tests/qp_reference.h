// Test-side companions of the interior-point solvers: random strictly convex
// problems, packed storage, a plain Cholesky solve as oracle, the residuals
// of both problems and what one step of a solver must do to them.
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

// What one step of either solver must satisfy, whatever the order of its
// operations. The direction solves the Newton equations of the residuals
// exactly, so a step of length tau leaves every dual and primal residual
// multiplied by the same 1 - tau; tau is 0.99 of the longest step that keeps
// the iterate inside its cone, or 0.99 when a full step does, so unless
// tau = 0.99 some coordinate is left at 1% of its value.
struct Step {
    double tau = 0;
    ::testing::AssertionResult ok = ::testing::AssertionSuccess();
};

// before and after: residual vectors, all of them, in one list; moved: the
// coordinates that stay in the cone (old, new), in one list.
inline Step check_step(const Vec &before, const Vec &after, const Vec &old_cone,
                       const Vec &new_cone) {
    Step st;
    size_t big = 0;
    double scale = 0;
    for (size_t k = 0; k < before.size(); ++k)
        if (std::fabs(before[k]) > scale) scale = std::fabs(before[k]), big = k;
    if (scale == 0) {
        st.ok = ::testing::AssertionFailure() << "start with no residual: tau unknown";
        return st;
    }
    st.tau = 1 - after[big] / before[big];
    for (size_t k = 0; k < before.size(); ++k)
        if (!(std::fabs(after[k] - (1 - st.tau) * before[k]) <= 1e-10 * scale)) {
            st.ok = ::testing::AssertionFailure()
                    << "residual " << k << " went from " << before[k] << " to " << after[k]
                    << ", not by the common factor " << 1 - st.tau;
            return st;
        }
    if (!(st.tau > 0 && st.tau <= 0.99 + 1e-12)) {
        st.ok = ::testing::AssertionFailure() << "step length " << st.tau;
        return st;
    }
    if (std::fabs(st.tau - 0.99) <= 1e-12) return st;
    for (size_t k = 0; k < old_cone.size(); ++k)
        if (std::fabs(new_cone[k] - 0.01 * old_cone[k]) <= 1e-9 * std::fabs(old_cone[k]))
            return st;
    st.ok = ::testing::AssertionFailure()
            << "step length " << st.tau << " below 0.99, but no coordinate left at 1%";
    return st;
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

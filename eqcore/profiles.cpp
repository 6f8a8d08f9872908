// Profile shapes beside the pairbasis cubics: powers (1 - psi_n^alpha_m)^
// alpha_n and tables on psi_n; and the flux functions p', FF', p and the
// integral of FF' of any solved state.
//
// With psi_n = (psi - psi_a)/(psi_b - psi_a) and p' = alpha_P g(psi_n),
// p(psi) = integral from psi_b to psi of p' dpsi = alpha_P (psi_a - psi_b)
// G(psi_n), G(s) = integral from s to 1 of g: p vanishes on the boundary.
#include <algorithm>
#include <cmath>

#include "eqcore/check.h"
#include "eqcore/physics.h"

namespace eqcore {

namespace {

double power_shape(double s, double am, double an) {
    if (!(s < 1)) return 0;
    if (s <= 0) return 1;
    return std::pow(1 - std::pow(s, am), an);
}

}  // namespace

void check_shaped_profiles(const ProfileSettings &p) {
    const bool shaped = p.shape != ProfileSettings::kPairBasis;
    if (p.shape != ProfileSettings::kPairBasis && p.shape != ProfileSettings::kPower &&
        p.shape != ProfileSettings::kTable)
        check::refuse("profiles: shape must be pairbasis, power or table, got %d",
                      static_cast<int>(p.shape));
    if (!shaped && (p.pressure == ProfileSettings::kBetaPArea || p.pressure == ProfileSettings::kGiven))
        check::refuse("profiles: the pressure kinds beta_p_area and given need the power or "
                      "table shape (the pairbasis cubics take p_axis or beta_p)");
    if (p.pressure == ProfileSettings::kBetaPArea &&
        (!std::isfinite(p.pressure_value) || p.pressure_value < 0))
        check::refuse("profiles: beta_p_area must be finite and >= 0, got %g", p.pressure_value);
    if (!std::isfinite(p.fvac))
        check::refuse("profiles: fvac (R B_phi of the vacuum field, T m) must be finite, got %g",
                      p.fvac);
    if (p.shape == ProfileSettings::kPower) {
        if (!(p.alpha_m > 0) || !std::isfinite(p.alpha_m) || !(p.alpha_n >= 0) ||
            !std::isfinite(p.alpha_n))
            check::refuse("profiles: the power shape (1 - psi_n^alpha_m)^alpha_n needs a finite "
                          "alpha_m > 0 and alpha_n >= 0 (p' and FF' finite on the axis and the "
                          "boundary), got alpha_m = %g, alpha_n = %g", p.alpha_m, p.alpha_n);
    }
    if (p.shape == ProfileSettings::kTable) {
        const auto &x = p.table_psi_n;
        if (x.size() < 2)
            check::refuse("profiles: table_psi_n takes at least 2 values, got %zu", x.size());
        check::all_finite("profiles", "table_psi_n", x);
        if (x.front() != 0 || x.back() != 1)
            check::refuse("profiles: table_psi_n must run from 0 to 1, got %g to %g", x.front(),
                          x.back());
        for (size_t k = 1; k < x.size(); ++k)
            if (!(x[k] > x[k - 1]))
                check::refuse("profiles: table_psi_n must increase, but value %zu (%g) follows "
                              "%g", k + 1, x[k], x[k - 1]);
        const std::vector<double> *ys[2] = {&p.table_pprime, &p.table_ffprime};
        const char *names[2] = {"table_pprime", "table_ffprime"};
        for (int k = 0; k < 2; ++k) {
            if (ys[k]->size() != x.size())
                check::refuse("profiles: %s takes one value per table_psi_n point (%zu), got %zu",
                              names[k], x.size(), ys[k]->size());
            check::all_finite("profiles", names[k], *ys[k]);
        }
        bool any = false;
        for (double v : p.table_ffprime) any = any || v != 0;
        if (!any) check::refuse("profiles: table_ffprime must not be all zero (it carries the current)");
    }
}

/* --- One shape ------------------------------------------------------------ */

namespace {

// The continued fraction of the incomplete beta function (modified Lentz),
// for x < (a + 1)/(a + b + 2), where it converges fast.
double beta_fraction(double a, double b, double x) {
    constexpr double tiny = 1e-300;
    double c = 1, d = 1 - (a + b) * x / (a + 1);
    if (std::fabs(d) < tiny) d = tiny;
    d = 1 / d;
    double f = d;
    for (int m = 1; m <= 300; ++m) {
        const double m2 = 2.0 * m;
        double t = m * (b - m) * x / ((a + m2 - 1) * (a + m2));
        d = 1 + t * d;
        c = 1 + t / c;
        if (std::fabs(d) < tiny) d = tiny;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        f *= d * c;
        t = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1));
        d = 1 + t * d;
        c = 1 + t / c;
        if (std::fabs(d) < tiny) d = tiny;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        const double step = d * c;
        f *= step;
        if (std::fabs(step - 1) < 1e-16) break;
    }
    return f;
}

// The regularised incomplete beta function I_x(a, b), log B(a, b) given.
double incomplete_beta(double a, double b, double x, double log_beta) {
    if (!(x > 0)) return 0;
    if (!(x < 1)) return 1;
    const double front = std::exp(a * std::log(x) + b * std::log1p(-x) - log_beta);
    if (x < (a + 1) / (a + b + 2)) return front * beta_fraction(a, b, x) / a;
    return 1 - front * beta_fraction(b, a, 1 - x) / b;
}

}  // namespace

ShapeFunction::ShapeFunction(const ProfileSettings &given, bool pressure)
    : kind_(given.shape), am_(given.alpha_m), an_(given.alpha_n) {
    if (kind_ == ProfileSettings::kTable) {
        x_ = &given.table_psi_n;
        y_ = pressure ? &given.table_pprime : &given.table_ffprime;
        return;
    }
    // With u = x^alpha_m, G(s) = (1/alpha_m) * integral from s^alpha_m to 1
    // of u^(a - 1) (1 - u)^(b - 1) du, a = 1/alpha_m, b = alpha_n + 1:
    // B(a, b)/alpha_m * I_{1 - s^alpha_m}(b, a).
    const double a = 1 / am_, b = an_ + 1;
    log_beta_ = std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b);
    total_ = std::exp(log_beta_) / am_;
}

double ShapeFunction::value(double s) const {
    if (s < 0) s = 0;
    if (kind_ == ProfileSettings::kPower) return power_shape(s, am_, an_);
    const auto &x = *x_, &y = *y_;
    if (s > 1) return 0;
    size_t k = std::upper_bound(x.begin(), x.end(), s) - x.begin();
    if (k >= x.size()) return y.back();
    k = k == 0 ? 0 : k - 1;
    const double t = (s - x[k]) / (x[k + 1] - x[k]);
    return y[k] + (y[k + 1] - y[k]) * t;
}

double ShapeFunction::total() const { return integral(0); }

double ShapeFunction::integral(double s) const {
    if (s < 0) s = 0;
    if (s >= 1) return 0;
    if (kind_ == ProfileSettings::kTable) {
        // The linear pieces above s, exactly (trapezoids).
        const auto &x = *x_, &y = *y_;
        size_t k = std::upper_bound(x.begin(), x.end(), s) - x.begin();
        k = k == 0 ? 0 : k - 1;
        double v = (x[k + 1] - s) * (value(s) + y[k + 1]) / 2;
        for (size_t q = k + 1; q + 1 < x.size(); ++q) v += (x[q + 1] - x[q]) * (y[q] + y[q + 1]) / 2;
        return v;
    }
    if (s == 0) return total_;
    return total_ * incomplete_beta(an_ + 1, 1 / am_, 1 - std::pow(s, am_), log_beta_);
}

/* --- The current of a shaped profile ------------------------------------- */

void shaped_current(const Grid &g, double *J, ProfileState &st, const ProfileSettings &p,
                    const double *F, const Domain &d, double *scratch) {
    const size_t inner = static_cast<size_t>(g.nzy) * g.nry;
    // The pressure over the domain is needed for the beta_p kinds only.
    const bool need_p = p.pressure == ProfileSettings::kBetaP || p.pressure == ProfileSettings::kBetaPArea;
    const ShapeFunction gp(p, true), gt(p, false);
    // A power shape is one function for p' and FF' alike: taken once a node.
    const bool shared = p.shape == ProfileSettings::kPower;
    const double pa = d.axis[2], pb = d.psi_boundary, span = pb - pa, drop = pa - pb;
    double *vp = scratch, *vt = scratch + inner;
    // Sums over the domain: of r g_P and g_T/(mu0 r) (the current per alpha),
    // and of the pressure per alpha_P over the volume (2 pi r) and the
    // cross-section.
    double sp = 0, ss = 0, pv = 0, pcs = 0;
    for (int32_t j = 0; j < g.nry; ++j) {
        const double r = g.r[j + 1];
        for (int32_t i = 0; i < g.nzy; ++i) {
            const size_t k = i + static_cast<size_t>(g.nzy) * j;
            if (!d.mask[k]) {
                vp[k] = vt[k] = 0;
                continue;
            }
            const double s = (F[(i + 1) + static_cast<size_t>(g.nz) * (j + 1)] - pa) / span;
            const double g_p = gp.value(s);
            vp[k] = r * g_p;
            vt[k] = (shared ? g_p : gt.value(s)) / (kMu0 * r);
            sp += vp[k];
            ss += vt[k];
            if (need_p) {
                const double pk = drop * gp.integral(s);
                pv += 2 * kPi * r * pk;
                pcs += pk;
            }
        }
    }
    const double area = g.dr * g.dz;
    pv *= area;
    pcs *= area;
    const double ip2 = p.ip * p.ip;
    double alpha_p = 0;
    switch (p.pressure) {
        case ProfileSettings::kAxis: alpha_p = p.pressure_value / (drop * gp.total()); break;
        case ProfileSettings::kBetaP: alpha_p = p.pressure_value * kMu0 * ip2 * d.axis[0] / (4 * pv); break;
        case ProfileSettings::kBetaPArea: alpha_p = p.pressure_value * kMu0 * ip2 / (8 * kPi * pcs); break;
        case ProfileSettings::kGiven: alpha_p = 1; break;
        default: break;
    }
    const double alpha_t = (p.ip / area - alpha_p * sp) / ss;
    for (size_t k = 0; k < inner; ++k) J[k] = alpha_p * vp[k] + alpha_t * vt[k];
    st.coefficients.assign({alpha_p, alpha_t});
    st.alpha_p = alpha_p;
    st.alpha_t = alpha_t;
    st.ip = area * (alpha_p * sp + alpha_t * ss);
    st.p_axis = alpha_p * drop * gp.total();
    st.beta_p = 4 * alpha_p * pv / (kMu0 * ip2 * d.axis[0]);
}

/* --- Flux functions of a state ------------------------------------------- */

ProfileFunctions::ProfileFunctions(const ProfileSettings &given, const ProfileState &state,
                                   double psi_axis, double psi_boundary)
    : spec_(&given), state_(&state), pa_(psi_axis), pb_(psi_boundary) {
    if (given.shape != ProfileSettings::kPairBasis) {
        gp_ = ShapeFunction(given, true);
        gt_ = ShapeFunction(given, false);
    }
}

void ProfileFunctions::at(double psi, double &pprime, double &ffprime, double &p,
                          double &ff_integral) const {
    const double s = (psi - pa_) / (pb_ - pa_);
    pprime = ffprime = p = ff_integral = 0;
    if (s > 1) return;
    const double *a = state_->coefficients.data();
    if (spec_->shape != ProfileSettings::kPairBasis) {
        const double drop = pa_ - pb_;
        if (spec_->shape == ProfileSettings::kPower) {  // one shape for both
            const double g = gp_.value(s), G = gp_.integral(s);
            pprime = a[0] * g;
            ffprime = a[1] * g;
            p = a[0] * drop * G;
            ff_integral = a[1] * drop * G;
            return;
        }
        pprime = a[0] * gp_.value(s);
        ffprime = a[1] * gt_.value(s);
        p = a[0] * drop * gp_.integral(s);
        ff_integral = a[1] * drop * gt_.integral(s);
        return;
    }
    // The pairbasis functions of X = psi - psi_b, D = psi_a - psi_b, and
    // their primitives from X = 0.
    const double D = pa_ - pb_, X = s < 0 ? D : psi - pb_;
    const double v = X * (X - D), h = X * X * 0.5;
    const double f[3] = {X, v, (2 * X - D) * v};
    const double prim[3] = {h, (X * (2.0 / 3) - D) * h, v * v * 0.5};
    const int32_t np = static_cast<int32_t>(spec_->p_shape.size());
    const int32_t nt = static_cast<int32_t>(spec_->ff_shape.size());
    for (int32_t k = 0; k < np; ++k) {
        pprime += a[k] * f[k];
        p += a[k] * prim[k];
    }
    for (int32_t k = 0; k < nt; ++k) {
        ffprime += a[np + k] * f[k];
        ff_integral += a[np + k] * prim[k];
    }
}

}  // namespace eqcore

// The peer of fluxsolve in the benchmarks: the same difference equations
//
//   M*x_i - x_{i-1} - x_{i+1} = 2*g_i,   i = 1..N-1,  x_0, x_N given,
//
// solved by a discrete sine transform along z (FFTW's RODFT00 on the N-1
// interior rows of every interior column), one tridiagonal solve along r per
// mode l with the factor set of M - 2*cos(l*pi/N)*I, and the inverse
// transform. The plan and the mode-major copy of the factor sets are made
// once, outside any timing; a solve allocates nothing. FFTW_PATIENT picks
// its plan by timing candidates, so a plan made while the machine was busy
// can stay slow for a whole run: three patient plans are made, each afresh,
// and the one that runs fastest afterwards is kept; its time then is kept
// too, so that a benchmark can check it against the transform's time in the
// runs and plan again when the two disagree. FFTW_ESTIMATE when planning time
// matters more than speed, as in the smoke tests.
#ifndef BENCH_SINE_SOLVER_H
#define BENCH_SINE_SOLVER_H

#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "mapgeom/grid.h"

class SineSolver {
public:
    SineSolver(int nz, int nr, const double *cq, const double *cr, const double *cs,
               unsigned flags = FFTW_PATIENT)
        : nz_(nz), nr_(nr), n_(nr - 2), modes_(nz - 2),
          buf_(static_cast<size_t>(modes_) * n_), q_(buf_.size()), r_(buf_.size()),
          s_(buf_.size()) {
        // Factor sets mode-major: element k of set l at l-1 + modes*k, so the
        // sweeps run over all modes of one column with unit stride.
        for (int l = 0; l < modes_; ++l)
            for (int k = 0; k < n_; ++k) {
                const size_t from = k + static_cast<size_t>(n_) * l, to = l + static_cast<size_t>(modes_) * k;
                q_[to] = cq[from];
                r_[to] = cr[from];
                s_[to] = cs[from];
            }
        plan_ = make_plan(flags);
        double best = seconds_per_run(plan_);
        if (flags == FFTW_PATIENT) {
            for (int k = 1; k < 3; ++k) {
                fftw_forget_wisdom();
                fftw_plan other = make_plan(flags);
                const double t = seconds_per_run(other);
                if (t < best) {
                    fftw_destroy_plan(plan_);
                    plan_ = other;
                    best = t;
                } else {
                    fftw_destroy_plan(other);
                }
            }
        }
        planned_ = best;
    }
    ~SineSolver() { fftw_destroy_plan(plan_); }

    // The least time of one transform of the kept plan: when it was chosen,
    // and measured again now. A solve makes two.
    double planned_seconds() const { return planned_; }
    double transform_seconds() { return seconds_per_run(plan_); }
    SineSolver(const SineSolver &) = delete;
    SineSolver &operator=(const SineSolver &) = delete;

    // The map f (nz*nr) from the boundary FB, the source JY, CX, CI and CO.
    void solve(double *f, const double *fb, const double *jy, const double *cx, double ci,
               double co) {
        const int nz = nz_, nr = nr_, n = n_, m = modes_;
        double *b = buf_.data();  // b[(i-1) + m*(j-1)]: row i, interior column j
        for (int j = 1; j <= n; ++j) {
            const double c = cx[j - 1];
            const double *src = jy + static_cast<size_t>(m) * (j - 1);
            double *dst = b + static_cast<size_t>(m) * (j - 1);
            for (int i = 0; i < m; ++i) dst[i] = 2.0 * (src[i] * c);
            if (j == 1)
                for (int i = 0; i < m; ++i) dst[i] += 2.0 * (ci * fb[i + 1]);
            if (j == n)
                for (int i = 0; i < m; ++i) dst[i] += 2.0 * (co * fb[grid::boundary_last_column(i + 1, nz, nr)]);
            dst[0] += fb[grid::boundary_first_row(j, nz)];
            dst[m - 1] += fb[grid::boundary_last_row(j, nz)];
        }
        fftw_execute(plan_);
        // (M - 2cos(l pi/N) I) y_l = b_l for every mode, all modes at once.
        for (int k = n - 2; k >= 0; --k) {
            double *bk = b + static_cast<size_t>(m) * k;
            const double *bk1 = bk + m, *r = &r_[static_cast<size_t>(m) * k];
            for (int l = 0; l < m; ++l) bk[l] = bk1[l] * r[l] + bk[l];
        }
        for (int l = 0; l < m; ++l) b[l] = b[l] * q_[l];
        for (int k = 1; k < n; ++k) {
            double *bk = b + static_cast<size_t>(m) * k;
            const double *bk0 = bk - m, *q = &q_[static_cast<size_t>(m) * k];
            const double *s = &s_[static_cast<size_t>(m) * k];
            for (int l = 0; l < m; ++l) bk[l] = bk0[l] * s[l] + q[l] * bk[l];
        }
        fftw_execute(plan_);
        const double scale = 1.0 / (2.0 * (nz - 1));
        for (int i = 0; i < nz; ++i) {
            f[i] = fb[i];
            f[i + static_cast<size_t>(nz) * (nr - 1)] = fb[grid::boundary_last_column(i, nz, nr)];
        }
        for (int j = 1; j <= n; ++j) {
            double *col = f + static_cast<size_t>(nz) * j;
            const double *src = b + static_cast<size_t>(m) * (j - 1);
            col[0] = fb[grid::boundary_first_row(j, nz)];
            col[nz - 1] = fb[grid::boundary_last_row(j, nz)];
            for (int i = 0; i < m; ++i) col[i + 1] = src[i] * scale;
        }
    }

private:
    fftw_plan make_plan(unsigned flags) {
        const fftw_r2r_kind kind = FFTW_RODFT00;
        int len = modes_;
        return fftw_plan_many_r2r(1, &len, n_, buf_.data(), nullptr, 1, modes_, buf_.data(),
                                  nullptr, 1, modes_, &kind, flags);
    }

    // The least time of one transform over 25, on zeros (the transform's
    // time does not depend on the values; zeros stay finite). One at a time:
    // on a busy machine a single transform fits between interruptions far
    // more often than a batch does.
    double seconds_per_run(fftw_plan plan) {
        using clock = std::chrono::steady_clock;
        double least = 1e300;
        for (int round = 0; round < 25; ++round) {
            std::fill(buf_.begin(), buf_.end(), 0.0);
            const auto start = clock::now();
            fftw_execute(plan);
            const double t = std::chrono::duration<double>(clock::now() - start).count();
            if (t < least) least = t;
        }
        return least;
    }

    int nz_, nr_, n_, modes_;
    std::vector<double> buf_, q_, r_, s_;
    fftw_plan plan_;
    double planned_ = 0;
};

#endif

#include "eqcore/mixing.h"

#include <algorithm>
#include <cmath>

#include "eqcore/grid_loops.h"

namespace eqcore {

void Mixing::size(size_t n, int32_t depth) {
    n_ = n;
    depth_ = depth;
    const size_t d = static_cast<size_t>(std::max(depth, 0));
    for (auto *v : {&x_, &f_}) {
        if (v->size() < d) v->resize(d);
        for (auto &slot : *v) slot.resize(n);
    }
    for (auto *v : {&Q_, &W_})
        if (v->size() < n * d) v->resize(n * d);
    restart();
}

// With dX, dF the differences of x and of f from the past pairs (the newest
// first), gamma minimises |f - dF gamma| and the step is x + relax f - (dX +
// relax dF) gamma. dF = Q R by modified Gram-Schmidt, the same column
// operations turning dX + relax dF into W = (dX + relax dF) R^-1, so that
// the correction is W Q' f; a difference nearly dependent on the newer ones
// is left out.
void Mixing::step(double *out, const double *x, const double *f, double relax) {
    using namespace grid_loops;
    const size_t n = n_;
    relaxed(out, x, f, relax, n);
    int32_t kept = 0;
    for (int32_t age = 0; age < past_; ++age) {
        const int32_t slot = ((head_ - 1 - age) % depth_ + depth_) % depth_;
        const double *xo = x_[slot].data(), *fo = f_[slot].data();
        double *v = &Q_[n * kept], *u = &W_[n * kept];
        differences(v, u, f, fo, x, xo, relax, n);
        const double size = std::sqrt(dot(v, v, n));
        for (int32_t q = 0; q < kept; ++q) {
            const double *qq = &Q_[n * q], *uu = &W_[n * q];
            remove(v, u, qq, uu, dot(qq, v, n), n);
        }
        const double norm = std::sqrt(dot(v, v, n));
        if (norm > 1e-8 * size) {
            scale(v, u, 1 / norm, n);
            ++kept;
        }
    }
    for (int32_t q = 0; q < kept; ++q) subtract(out, &W_[n * q], dot(&Q_[n * q], f, n), n);
}

void Mixing::remember(std::vector<double> &x, std::vector<double> &f) {
    if (depth_ < 1) return;
    x_[head_].swap(x);
    f_[head_].swap(f);
    head_ = (head_ + 1) % depth_;
    past_ = std::min(past_ + 1, depth_);
}

}  // namespace eqcore

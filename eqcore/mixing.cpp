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
    if (gamma_.size() < d) gamma_.resize(d);
    restart();
}

// With dX, dF the differences of x and of f from the past pairs (the newest
// first), gamma minimises |f - dF gamma| and the step is x + relax f - (dX +
// relax dF) gamma. dF = Q R by modified Gram-Schmidt, the same column
// operations turning dX + relax dF into W = (dX + relax dF) R^-1, so that
// the correction is W Q' f; a difference nearly dependent on the newer ones
// is left out. Each pass over the vectors also takes the dot product the
// next step needs of what it wrote (the grid is larger than the cache, the
// sums a chain of dependent adds): the differences with |v|^2 and Q_0 . v,
// each removal with the next Q_q . v or |v|^2, the scaling with Q_k . f,
// and one pass makes the step whole.
void Mixing::step(double *out, const double *x, const double *f, double relax) {
    using namespace grid_loops;
    const size_t n = n_;
    int32_t kept = 0;
    for (int32_t age = 0; age < past_; ++age) {
        const int32_t slot = ((head_ - 1 - age) % depth_ + depth_) % depth_;
        const double *xo = x_[slot].data(), *fo = f_[slot].data();
        double *v = &Q_[n * kept], *u = &W_[n * kept];
        double dots[2] = {0, 0};  // dots[1] only with a Q to take it against
        differences_dots(dots, v, u, f, fo, x, xo, kept > 0 ? Q_.data() : nullptr, relax, n);
        const double size = std::sqrt(dots[0]);
        double norm2 = dots[0], r = dots[1];
        for (int32_t q = 0; q < kept; ++q) {
            const bool last = q + 1 == kept;
            const double *next = last ? v : &Q_[n * (q + 1)];
            double d;
            remove_dot(&d, v, u, &Q_[n * q], &W_[n * q], r, next, n);
            (last ? norm2 : r) = d;
        }
        const double norm = std::sqrt(norm2);
        if (norm > 1e-8 * size) {
            scale_dot(&gamma_[kept], v, u, 1 / norm, f, n);
            ++kept;
        }
    }
    relaxed_less(out, x, f, relax, W_.data(), gamma_.data(), kept, n);
}

void Mixing::remember(std::vector<double> &x, std::vector<double> &f) {
    if (depth_ < 1) return;
    x_[head_].swap(x);
    f_[head_].swap(f);
    head_ = (head_ + 1) % depth_;
    past_ = std::min(past_ + 1, depth_);
}

}  // namespace eqcore

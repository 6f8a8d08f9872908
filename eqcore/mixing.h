// Anderson mixing of a fixed-point iteration x -> G(x) over its last few
// (x, f = G(x) - x) pairs: the free-boundary solve and the reconstruction
// both take their next map from it. Sized once (set-up); a step allocates
// nothing.
#ifndef EQCORE_MIXING_H
#define EQCORE_MIXING_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace eqcore {

class Mixing {
public:
    // Room for depth past pairs of n values (allocates; never in a step).
    void size(size_t n, int32_t depth);
    // Forget the past pairs (a new solve, or a step that lost the plasma).
    void restart() { past_ = head_ = 0; }
    int32_t past() const { return past_; }
    // The next iterate after x, whose residual is f, into out: x + relax f
    // corrected by the past pairs.
    void step(double *out, const double *x, const double *f, double relax);
    // Keeps (x, f) as the newest pair by taking over their storage: x and f
    // come back holding stale values of their size, to be written whole
    // before they are read.
    void remember(std::vector<double> &x, std::vector<double> &f);

private:
    size_t n_ = 0;
    int32_t depth_ = 0, past_ = 0, head_ = 0;
    std::vector<std::vector<double>> x_, f_;  // depth_ slots of n_ values
    std::vector<double> Q_, W_;               // depth_ columns of n_ values
    std::vector<double> gamma_;               // Q' f, depth_ values
};

}  // namespace eqcore

#endif

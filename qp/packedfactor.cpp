// packedfactor: Cholesky factor of a packed symmetric matrix, and solves with it.
// Calling syntax, arguments and messages: help/packedfactor.m.
//
// The factor is upper triangular with A = U'*U; a solve takes X from
// (U'*U)*X = B by the two triangular sweeps.
//
// N is the order n (a numeric scalar, truncated toward zero); A and U hold
// n*(n+1)/2 doubles in any shape, U keeping the shape of A; B is n-by-m.
// Positive definiteness is not reported: a failed factorisation leaves
// whatever the library wrote up to the first non-positive pivot.
#include <cstring>

#include "gateway/gateway.h"
#include "gateway/linalg.h"

namespace {
enum { IN_N, IN_A, IN_B, N_IN };
enum { OUT_X, N_OUT };

// Factors the packed copy in place; order 0 has nothing to factor.
void factor(double *u, const double *a, int32_t n, int32_t count) {
    std::memcpy(u, a, static_cast<size_t>(count) * sizeof(double));
    if (n > 0) LAPACKE_dpptrf(LAPACK_COL_MAJOR, 'U', n, u);
}

// Solves on the copy of the m right-hand sides. Order 0 or no right-hand side
// gives an empty result, and must not reach the library with a leading
// dimension of 0.
void solve(double *x, const double *u, const double *b, int32_t n, int32_t m) {
    std::memcpy(x, b, static_cast<size_t>(n) * static_cast<size_t>(m) * sizeof(double));
    if (n > 0 && m > 0) LAPACKE_dpptrs(LAPACK_COL_MAJOR, 'U', n, m, u, x, n);
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const gw::Gate g{"packedfactor", nlhs, nrhs, prhs};
    gw::nargin_between(g, 2, 3);
    gw::need_numeric_scalar(g, IN_N, "N");
    bool exact = false;
    const double order = gw::scalar(prhs[IN_N]);
    const int32_t n = gw::truncate(order, &exact);
    // A negative order would reach the library as an illegal argument, and
    // beyond 65535 the packed count no longer fits the 32-bit size rule.
    if (!exact || n < 0 || n > sizes::kMaxPackedOrder)
        gw::fail(g, "inputSize", "expects N to be an order from 0 to %d but got %g instead",
                 sizes::kMaxPackedOrder, order);
    const int32_t packed = static_cast<int32_t>(sizes::packed(n));
    gw::need_class(g, IN_A, "A", gw::kDouble);
    gw::need_count(g, IN_A, "A", "n*(n+1)/2", packed);
    gw::nargout_at_most(g, N_OUT);

    mxArray *out[N_OUT];
    if (nrhs == 2) {
        out[OUT_X] = gw::new_double(gw::rows(g, IN_A, "A"), gw::columns(g, IN_A, "A"));
        factor(gw::doubles(out[OUT_X]), gw::doubles(prhs[IN_A]), n, packed);
    } else {
        gw::need_class(g, IN_B, "B", gw::kDouble);
        gw::need_lines(g, IN_B, "B", "n", n);
        const int32_t m = gw::columns(g, IN_B, "B");
        out[OUT_X] = gw::new_double(n, m);
        solve(gw::doubles(out[OUT_X]), gw::doubles(prhs[IN_A]), gw::doubles(prhs[IN_B]), n, m);
    }
    gw::hand_out(g, plhs, out, N_OUT);
}

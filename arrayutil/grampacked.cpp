// grampacked: the Gram matrix A'*A of the columns of A, packed upper.
// Calling syntax, arguments and messages: help/grampacked.m.
//
// A is m-by-n, double or single. G has A's class and n*(n+1)/2 rows: the upper
// triangle of A'*A column by column, (A'*A)(i,j) at i + j*(j-1)/2 for i <= j,
// the layout packedfactor and the solvers take.
#include "gateway/gateway.h"
#include "gateway/linalg.h"

namespace {
enum { IN_A, N_IN };
enum { OUT_G, N_OUT };

// The single-precision dot is stored as the library returns it, never
// widened to double on the way.
inline double dot(int32_t m, const double *x, const double *y) { return cblas_ddot(m, x, 1, y, 1); }
inline float dot(int32_t m, const float *x, const float *y) { return cblas_sdot(m, x, 1, y, 1); }

// In storage order: column j of the triangle, rows i = 0..j. With no rows
// every dot product is an empty sum, which the zero-filled output holds.
template <class T>
void gram(T *g, const T *a, int32_t m, int32_t n) {
    if (m == 0) return;
    for (int32_t j = 0; j < n; ++j) {
        const T *aj = a + static_cast<size_t>(j) * static_cast<size_t>(m);
        for (int32_t i = 0; i <= j; ++i) *g++ = dot(m, aj, a + static_cast<size_t>(i) * static_cast<size_t>(m));
    }
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const gw::Gate g{"grampacked", nlhs, nrhs, prhs};
    gw::nargin_exactly(g, N_IN);
    gw::need_class(g, IN_A, "A", gw::kDoubleOrSingle);
    const int32_t n = gw::columns(g, IN_A, "A");
    // Beyond 65535 columns the packed count wraps in 32 bits; an A with no
    // rows is that wide at no cost, so the width is checked.
    if (n < 0 || n > sizes::kMaxPackedOrder)
        gw::fail(g, "inputSize", "expects A to be an array with at most %d columns but got %d instead",
                 sizes::kMaxPackedOrder, n);
    gw::nargout_at_most(g, N_OUT);
    const int32_t m = gw::rows(g, IN_A, "A");
    const bool single = mxIsSingle(prhs[IN_A]);

    const int32_t packed = static_cast<int32_t>(sizes::packed(n));
    mxArray *out[N_OUT];
    out[OUT_G] = single ? gw::new_numeric(packed, 1, mxSINGLE_CLASS) : gw::new_double(packed, 1);
    if (single)
        gram(gw::data<float>(out[OUT_G]), gw::data<float>(prhs[IN_A]), m, n);
    else
        gram(gw::doubles(out[OUT_G]), gw::doubles(prhs[IN_A]), m, n);
    gw::hand_out(g, plhs, out, N_OUT);
}

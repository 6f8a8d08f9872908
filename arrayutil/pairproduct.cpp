// pairproduct: two matrix products side by side, in the precision of A.
// Calling syntax, arguments and messages: help/pairproduct.m.
//
// A is m-by-nA, double or single; B (nA-by-nB), C (m-by-nC) and D (nC-by-nD)
// have A's class. P has A's class and is m-by-(nB+nD). Each product is the
// library's, in the precision of the data; nothing passes through the other
// precision.
#include "gateway/gateway.h"
#include "gateway/linalg.h"

namespace {
enum { IN_A, IN_B, IN_C, IN_D, N_IN };
enum { OUT_P, N_OUT };

inline void gemm(int32_t m, int32_t n, int32_t k, const double *a, const double *b, double *c) {
    cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, m, n, k, 1.0, a, m, b, k, 0.0, c, m);
}
inline void gemm(int32_t m, int32_t n, int32_t k, const float *a, const float *b, float *c) {
    cblas_sgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, m, n, k, 1.0f, a, m, b, k, 0.0f, c, m);
}

// C := A*B for an m-by-k A and a k-by-n B. With any of the three counts 0
// the product is empty or all zeros, which the zero-filled output already
// holds; the library is not called with a leading dimension of 0.
template <class T>
void product(T *c, const T *a, const T *b, int32_t m, int32_t k, int32_t n) {
    if (m > 0 && k > 0 && n > 0) gemm(m, n, k, a, b, c);
}

template <class T>
void pair(T *p, const mxArray *const *in, int32_t m, int32_t nA, int32_t nB, int32_t nC,
          int32_t nD) {
    product(p, gw::data<T>(in[IN_A]), gw::data<T>(in[IN_B]), m, nA, nB);
    product(p + static_cast<size_t>(m) * static_cast<size_t>(nB), gw::data<T>(in[IN_C]),
            gw::data<T>(in[IN_D]), m, nC, nD);
}

void need_same_type(const gw::Gate &g, int pos, const char *name) {
    const mxArray *a = g.prhs[IN_A], *x = g.prhs[pos];
    if (mxGetClassID(x) != mxGetClassID(a))
        gw::fail(g, "inputType", "expects %s to be of the same type as A (%s) but got %s instead",
                 name, mxGetClassName(a), mxGetClassName(x));
    if (mxIsSparse(x))
        gw::fail(g, "inputType", "expects %s to be of the same type as A (%s) but got sparse %s instead",
                 name, mxGetClassName(a), mxGetClassName(x));
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const gw::Gate g{"pairproduct", nlhs, nrhs, prhs};
    gw::nargin_exactly(g, N_IN);
    const int32_t m = gw::rows(g, IN_A, "A");
    const int32_t nA = gw::columns(g, IN_A, "A");
    const int32_t nB = gw::columns(g, IN_B, "B");
    const int32_t nC = gw::columns(g, IN_C, "C");
    const int32_t nD = gw::columns(g, IN_D, "D");
    gw::need_class(g, IN_A, "A", gw::kDoubleOrSingle);
    need_same_type(g, IN_B, "B");
    gw::need_lines(g, IN_B, "B", "nA", nA);
    need_same_type(g, IN_C, "C");
    gw::need_lines(g, IN_C, "C", "m", m);
    need_same_type(g, IN_D, "D");
    gw::need_lines(g, IN_D, "D", "nC", nC);
    gw::nargout_at_most(g, N_OUT);
    const int32_t width = gw::derived(g, "nB+nD", int64_t{nB} + nD);

    const bool single = mxIsSingle(prhs[IN_A]);
    mxArray *out[N_OUT];
    out[OUT_P] = single ? gw::new_numeric(m, width, mxSINGLE_CLASS) : gw::new_double(m, width);
    if (single)
        pair(gw::data<float>(out[OUT_P]), prhs, m, nA, nB, nC, nD);
    else
        pair(gw::data<double>(out[OUT_P]), prhs, m, nA, nB, nC, nD);
    gw::hand_out(g, plhs, out, N_OUT);
}

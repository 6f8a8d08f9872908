// Fixture for the Octave benchmarks: an empty MEX function that returns
// outputs of given sizes and does nothing else, the floor of a module call.
//
//   [O1, ..., Ok] = emptymex(SIZES, ...)
//
// SIZES is k-by-3: rows, columns and class (0 double, 1 logical) of each
// output, created zero-filled; every other argument is ignored.
#include <mex.h>

extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray *plhs[],
                                                                   int nrhs,
                                                                   const mxArray *prhs[]) {
    if (nrhs < 1 || !mxIsDouble(prhs[0])) mexErrMsgIdAndTxt("emptymex:nargin", "SIZES needed");
    const double *s = mxGetPr(prhs[0]);
    const mwSize k = mxGetM(prhs[0]);
    for (mwSize o = 0; o < k && static_cast<int>(o) < (nlhs > 0 ? nlhs : 1); ++o) {
        const mwSize m = static_cast<mwSize>(s[o]), n = static_cast<mwSize>(s[o + k]);
        plhs[o] = s[o + 2 * k] == 1 ? mxCreateLogicalMatrix(m, n)
                                    : mxCreateDoubleMatrix(m, n, mxREAL);
    }
}

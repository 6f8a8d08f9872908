// The interior-point step that qpgeneral and qpbound take alike
// (qp/interior_point_steps.h), and their gateways' common reading of TOL.
#ifndef QP_INTERIOR_POINT_H
#define QP_INTERIOR_POINT_H

#include "gateway/gateway.h"
#include "qp/interior_point_steps.h"

namespace interior_point {
// What the gateways of both solvers read alike.

// TOL, read once. The step test is absolute: with TOL of 1 or more it
// passes a step as long as a whole unit start, from a point that may be far
// from any solution or from any feasible one, and OK would then say nothing
// about convergence. Such a TOL is refused; NaN, 0 and negative values stay
// allowed and are never met.
inline double tolerance(const gw::Gate &g, int pos) {
    const double tol = gw::scalar(g.prhs[pos]);
    if (tol >= 1.0) {
        char got[32];
        gw::spell(got, sizeof got, tol);
        gw::fail(g, "inputSize", "expects TOL to be below 1 but got %s instead", got);
    }
    return tol;
}

}  // namespace interior_point

#endif

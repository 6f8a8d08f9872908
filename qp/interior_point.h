// The interior-point step that qpgeneral and qpbound take alike
// (qp/interior_point_steps.h), and their gateways' common reading of TOL.
#ifndef QP_INTERIOR_POINT_H
#define QP_INTERIOR_POINT_H

#include "gateway/gateway.h"
#include "qp/interior_point_steps.h"

namespace interior_point {
// What the gateways of both solvers read alike.

// TOL, read once (a caller's thread may rewrite it during the call). Any
// number is taken: the test is absolute, in the caller's own units, and a
// problem scaled up (currents in amperes) needs a TOL above 1. NaN, 0 and
// negative values are never met. A TOL that passes a wild step cannot make OK
// true beside a NaN or an infinity: the gateways check the iterate's
// finiteness apart from the step test.
inline double tolerance(const gw::Gate &g, int pos) { return gw::scalar(g.prhs[pos]); }

}  // namespace interior_point

#endif

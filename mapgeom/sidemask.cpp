// sidemask: which points of the (r, z) plane lie on the admitted side of
// every one of nX oriented reference lines.
// Calling syntax, arguments and messages: help/sidemask.m.
//
// Reference k is the point (RX(k), ZX(k)) with direction (VRX(k), VZX(k)).
// A = 0 (or empty) admits the closed half-plane the direction points into;
// A > 0 admits the cone about the direction with tan(half-opening) = 1/A.
// M is logical: R's shape for points, nZ-by-nR (a map's orientation) for a grid.
#include <cmath>

#include "gateway/gateway.h"
#include "mapgeom/sidemask_lanes.h"

namespace {
enum { IN_RX, IN_ZX, IN_VRX, IN_VZX, IN_A, IN_R, IN_Z, IN_GRID, N_IN_MAX };
enum { OUT_M, N_OUT };

// Tensor grid: byte iz + nz*ir belongs to (r[ir], z[iz]), z running fastest.
void mask_grid(unsigned char *mask, double a, const sidemask_lanes::References &x,
               const double *r,
               const double *z, int32_t nr, int32_t nz) {
    const bool half_plane = (a == 0.0);
    for (int32_t ir = 0; ir < nr; ++ir, mask += nz)
        for (int32_t iz = 0; iz < nz; ++iz)
            mask[iz] = sidemask_lanes::admitted(x, a, half_plane, r[ir], z[iz]);
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const gw::Gate g{"sidemask", nlhs, nrhs, prhs};
    gw::nargin_between(g, 7, N_IN_MAX);
    const int32_t nX = gw::count(g, IN_RX, "RX");
    gw::need_class(g, IN_RX, "RX", gw::kDouble);
    gw::need_class(g, IN_ZX, "ZX", gw::kDouble);
    gw::need_count(g, IN_ZX, "ZX", "nX", nX);
    gw::need_class(g, IN_VRX, "VRX", gw::kDouble);
    gw::need_count(g, IN_VRX, "VRX", "nX", nX);
    gw::need_class(g, IN_VZX, "VZX", gw::kDouble);
    gw::need_count(g, IN_VZX, "VZX", "nX", nX);
    gw::need_class(g, IN_A, "A", gw::kNumeric);
    if (!mxIsScalar(prhs[IN_A]) && !mxIsEmpty(prhs[IN_A]))
        gw::fail(g, "inputSize", "expects A to be a scalar or empty array");
    gw::need_class(g, IN_R, "R", gw::kDouble);
    gw::need_class(g, IN_Z, "Z", gw::kDouble);
    gw::nargout_at_most(g, N_OUT);
    const bool on_grid = (nrhs == N_IN_MAX);  // the eighth argument only selects the form
    const int32_t n_points = gw::count(g, IN_R, "R");  // nr*nz: rows times all later dimensions
    if (!on_grid && gw::count(g, IN_Z, "Z") != n_points)
        gw::fail(g, "inputSize",
                 "expects Z to be an array of size nr*nz(%d) but got %d instead when "
                 "called with 7 arguments", n_points, gw::count(g, IN_Z, "Z"));

    const double a = mxIsEmpty(prhs[IN_A]) ? 0.0 : gw::scalar(prhs[IN_A]);
    const sidemask_lanes::References x{gw::doubles(prhs[IN_RX]), gw::doubles(prhs[IN_ZX]),
                       gw::doubles(prhs[IN_VRX]), gw::doubles(prhs[IN_VZX]), nX};
    const double *r = gw::doubles(prhs[IN_R]);
    const double *z = gw::doubles(prhs[IN_Z]);

    mxArray *out[N_OUT];
    if (on_grid) {
        const int32_t nR = n_points;
        const int32_t nZ = gw::count(g, IN_Z, "Z");
        out[OUT_M] = gw::new_logical(nZ, nR);
        mask_grid(gw::data<unsigned char>(out[OUT_M]), a, x, r, z, nR, nZ);
    } else {
        out[OUT_M] = gw::new_logical(gw::rows(g, IN_R, "R"), gw::columns(g, IN_R, "R"));
        sidemask_lanes::mask_points(gw::data<uint8_t>(out[OUT_M]), a, x.rx, x.zx, x.vrx, x.vzx,
                                    x.n, r, z, n_points);
    }
    gw::hand_out(g, plhs, out, N_OUT);
}

"""The toolbox's example from Python: a flux-map equilibrium on a 65-by-65
(z, r) grid, the same one examples/equilibrium.m computes.

    python3 examples/equilibrium.py [OUT]

Boundary values come from two external coils (Green's function of a circular
filament, with complete elliptic integrals from legendreke). The map is solved
with fluxsolve (operator from fluxkernels.fluxoperator), its extremum and
saddles found with critpoints, the domain bounded by the saddle level marked
with regionmask, the source fitted on the basis functions of pairbasis with
qpgeneral, and the cycle repeated until the map stops changing. Midplane
profiles then go through levelcross, extremaseek, splinevalues and
basisintegral, and a picture of the map (fluxkernels.plotfluxmap) is written
to OUT/example/map_python.png (OUT: build by default).

It runs from any folder against the installed package (pip install .); with
none installed, it takes the build tree's package from OUT/python.

The first solve's "core:" line is the same, to the last digit, as the one the
Octave example and the substitute MATLAB host print: every input of that solve
is computed here with the operations, and in the order, Octave uses (the
operator from fluxkernels.fluxoperator and the boundary values from
fluxkernels.boundaryvector have the bits of the Octave helpers).
"""
import math
import os
import sys
from types import SimpleNamespace

import numpy as np


def setup_path(build):
    """The build tree's package, where none is installed."""
    try:
        import fluxkernels  # noqa: F401
    except ImportError:
        sys.path.insert(0, os.path.join(build, "python"))


def total(a):
    """Sum of the elements in column-major order, one after the other, as
    Octave's sum adds them."""
    flat = np.ravel(a, order="F")
    return float(np.add.accumulate(flat)[-1]) if flat.size else 0.0


def filament_flux(fk, r, z, rc, zc, current):
    """Flux of a circular filament of current I at (rc, zc): r times the
    vector potential, with K and E of the parameter m = k^2."""
    m = 4 * r * rc / ((r + rc) ** 2 + (z - zc) ** 2)
    K = fk.legendreke(m, 1)
    E = fk.legendreke(m, 2)
    return (current / math.pi) * np.sqrt(r * rc) / np.sqrt(m) * ((1 - m / 2) * K - E)


def make_grid(fk, nz=65, nr=65):
    """The (z, r) grid, the factored operator and the admission masks."""
    g = SimpleNamespace(nz=nz, nr=nr)             # nz - 1 a power of two
    g.rg = fk.helpers.linspace(0.4, 2.0, nr)
    g.zg = fk.helpers.linspace(-1.2, 1.2, nz)
    g.dr = g.rg[1] - g.rg[0]
    g.dz = g.zg[1] - g.zg[0]
    g.R, g.Z = np.meshgrid(g.rg, g.zg)
    g.ri = g.rg[1:-1]                             # radii of the interior columns

    # Five-point form of d2/dz2 + d2/dr2 - (1/r) d/dr, multiplied by -dz^2:
    # M*x_i - x_{i-1} - x_{i+1} = dz^2 * r * J along each row of interior nodes;
    # factor sets, source scaling dz^2*r/2 and the boundary columns' couplings.
    op = fk.fluxoperator(g.zg, g.rg)
    g.CQ, g.CR, g.CS, g.CX, g.CI, g.CO = op.CQ, op.CR, op.CS, op.CX, op.CI, op.CO

    # Admission: interior nodes away from the grid edge (limiter box).
    g.limiter = np.zeros((nz - 2, nr - 2), dtype=bool, order="F")
    g.limiter[2:-2, 2:-2] = True
    g.crit_ok = np.zeros((nz, nr), dtype=bool, order="F")
    g.crit_ok[2:-2, 2:-2] = True
    return g


def equilibrium(fk, g, coil_I=0.9, coil_z=1.55, field=0.12, Ip=1.0, profile=(0.6, 0.4),
                max_iterations=60, on_iteration=None):
    """Solve, find the domain, refit the source, until the map stops changing.

    coil_I, coil_z: current and height of the two coils at r = 1 (at +-z);
    field: the uniform vertical field; Ip: total current; profile: the target
    source's weights of r and 1/r. on_iteration(state) sees every iteration.
    """
    nz, nr, rg, zg, dr, dz, R, Z, ri = g.nz, g.nr, g.rg, g.zg, g.dr, g.dz, g.R, g.Z, g.ri
    limiter = g.limiter

    # --- Boundary values from two coils above and below ----------------
    coil_r = 1.0
    Fcoil = (filament_flux(fk, R, Z, coil_r, coil_z, coil_I)
             + filament_flux(fk, R, Z, coil_r, -coil_z, coil_I)
             - field * R ** 2)                    # a uniform vertical field
    FB = fk.boundaryvector(Fcoil)

    # --- Source: a parabolic current in a circle, total current Ip -----
    rho2 = ((R[1:-1, 1:-1] - 1.1) ** 2 + Z[1:-1, 1:-1] ** 2) / 0.45 ** 2
    J = np.maximum(1 - rho2, 0)
    J = J * (Ip / (total(J) * dr * dz))

    # --- Basis and regularisation --------------------------------------
    par = np.array([2.0, 2.0])                    # two P-group and two T-group functions
    lam = 1e-4                                    # weight of the curvature rows
    q_P = ri                                      # P group scales with r (pressure)
    q_T = 1 / ri                                  # T group with 1/r (poloidal current)

    F_old = np.zeros((nz, nr))
    for it in range(1, max_iterations + 1):
        F = fk.fluxsolve(FB, J, g.CX, g.CQ, g.CR, g.CS, g.CI, g.CO, 0)

        cp = fk.critpoints(F, zg, rg, 2, dz, dr, 1 / dz, 1 / dr, g.crit_ok, nargout=9)
        xe, ye, fe, xs, ys, fs = (v.ravel() for v in (cp[0], cp[1], cp[2], cp[6], cp[7], cp[8]))
        if not fe.size:
            raise RuntimeError("the map has no extremum inside the limiter")
        ka = int(np.argmax(fe))
        psi_axis, z_axis, r_axis = fe[ka], xe[ka], ye[ka]

        # Domain level: the saddle nearest the extremum, else the level of
        # the limiter box's edge.
        admit = limiter
        if fs.size:
            ks = int(np.argmin((xs - z_axis) ** 2 + (ys - r_axis) ** 2))
            level = fs[ks]
            below, above = xs[xs < z_axis], xs[xs > z_axis]
            zlo = below.max() if below.size else -np.inf
            zhi = above.min() if above.size else np.inf
            zin = (zg[1:-1] > zlo) & (zg[1:-1] < zhi)
            admit = limiter & zin[:, None]
        else:
            level = F[[2, nz - 3], 2:nr - 2].max()
        mask = fk.regionmask(F, level, 1, admit)

        # Basis functions over the domain, fitted to the target source.
        G, Gsum = fk.pairbasis(1, par, F, psi_axis, level, mask.astype(np.int8), q_P, q_T,
                               nargout=2)
        Cv = fk.pairbasis(6, par, F, psi_axis, level, 1, 1, 1)
        Ac, bc = fk.pairbasis(7, par, F, psi_axis, level, nargout=2)
        inside = mask.ravel(order="F")
        x = (F[1:-1, 1:-1] - psi_axis) / (level - psi_axis)   # normalised flux
        # A node a hair above the refined axis value counts as on the axis.
        target = ((ri * profile[0] + profile[1] / ri) * (1 - np.maximum(x, 0) ** 1.5)
                  * mask).ravel(order="F")[inside]
        scale = np.sqrt((G[inside, :] ** 2).sum(axis=0))
        scale[scale == 0] = 1
        Gs = G[inside, :] / scale
        Cs = Cv / scale
        H = Gs.T @ Gs + lam * (Cs.T @ Cs)
        c = -Gs.T @ target
        As = Ac / scale
        m = bc.size
        a_s, _, _, converged = fk.qpgeneral(fk.packsym(H), c, As, bc, np.zeros(G.shape[1]),
                                           np.ones(m), np.ones(m), 1e-12, 100, nargout=4)
        a = a_s.ravel() / scale

        # Rebuild the source from the fitted coefficients, at the set current.
        J = (G @ a).reshape((nz - 2, nr - 2), order="F")
        J = J * (Ip / (total(J) * dr * dz))

        change = np.abs(F - F_old).max() / np.abs(F).max()
        state = SimpleNamespace(it=it, F=F, psi_axis=psi_axis, level=level, r_axis=r_axis,
                                z_axis=z_axis, xs=xs, ys=ys, fs=fs, mask=mask, a=a,
                                par=par, change=change, converged=bool(converged.item()))
        if on_iteration:
            on_iteration(state)
        F_old = F
        if change < 1e-8:
            break
    return state


def main(build):
    setup_path(build)
    try:
        import fluxkernels as fk
    except ImportError as e:
        sys.exit(f"equilibrium.py: the fluxkernels package is not installed ({e}); "
                 "install it with `pip install .` from the toolbox's folder")

    out_dir = os.path.join(build, "example")
    os.makedirs(out_dir, exist_ok=True)
    g = make_grid(fk)
    nz, nr, rg, R, Z, dr, dz = g.nz, g.nr, g.rg, g.R, g.Z, g.dr, g.dz
    Ip = 1.0

    def report(s):
        if s.it == 1:
            print("core: axis psi %.17g at (R, Z) = (%.17g, %.17g); %d saddles; level %.17g; "
                  "%d domain points; map sum %.17g"
                  % (s.psi_axis, s.r_axis, s.z_axis, s.fs.size, s.level,
                     np.count_nonzero(s.mask), total(s.F)))
        print("%4d %14.9f %14.9f %14.9f %8d %12.3e"
              % (s.it, s.psi_axis, s.level, s.r_axis, np.count_nonzero(s.mask), s.change))

    print(f"fluxkernels example: {nz}-by-{nr} (z, r) grid, Ip = {Ip:g}")
    print("%4s %14s %14s %14s %8s %12s" % ("iter", "psi axis", "psi boundary", "R axis",
                                          "points", "change"))
    s = equilibrium(fk, g, Ip=Ip, on_iteration=report)
    F, mask, level, a, par = s.F, s.mask, s.level, s.a, s.par
    psi_axis, r_axis, z_axis, xs, ys, fs = s.psi_axis, s.r_axis, s.z_axis, s.xs, s.ys, s.fs
    it, change, converged = s.it, s.change, s.converged
    if not converged:
        print("note: the last fit's interior-point iteration did not meet its tolerance")

    # --- Midplane profiles ---------------------------------------------
    mid = (nz + 1) // 2 - 1
    psi_mid = F[mid, :]
    cross = fk.levelcross(rg, psi_mid, level, 2).ravel()
    r_peak, psi_peak = (v.item() for v in fk.extremaseek(rg, psi_mid, -1, 1, nargout=2))
    # Normalised-flux profiles of the fit: P and T group sampled from axis to
    # boundary, integrated into primitives (pressure-like profiles).
    xs_prof = fk.helpers.linspace(0.0, 1.0, 33)
    f_norm = fk.pairbasis(2, par, xs_prof, psi_axis, level)
    prof = np.column_stack([f_norm[:, :2] @ a[:2], f_norm[:, 2:4] @ a[2:4], f_norm @ a])
    prim = fk.basisintegral(prof)
    # Cubic B-spline smoothing of the midplane flux.
    knots = np.concatenate([rg[0] * np.ones(3), fk.helpers.linspace(rg[0], rg[-1], 12),
                            rg[-1] * np.ones(3)])
    B = fk.splinevalues(knots, 4, rg)
    coef = np.linalg.lstsq(B.T, psi_mid, rcond=None)[0]
    spline_err = np.abs(B.T @ coef - psi_mid).max()

    # --- Picture --------------------------------------------------------
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    png = os.path.join(out_dir, "map_python.png")
    fig, ax = plt.subplots(figsize=(6.4, 7.2), dpi=90)
    fk.plotfluxmap(g.zg, rg, F, psi_axis, level, mask=mask, axis=(z_axis, r_axis),
                   saddles=np.column_stack([xs, ys]), ax=ax)
    ax.set_title(f"flux map after {it} iterations")
    fig.savefig(png)
    plt.close(fig)

    # --- Summary --------------------------------------------------------
    print("\nSummary (lengths in m; flux psi in units of mu0 * A * m)")
    print("  %-40s %d (last relative change of the map %.3e)" % ("iterations", it, change))
    print("  %-40s R = %.9f, Z = %.9f, psi = %.9f"
          % ("magnetic axis (flux maximum)", r_axis, z_axis, psi_axis))
    for k in range(fs.size):
        print("  %-40s R = %.9f, Z = %.9f, psi = %.9f" % (f"saddle point {k + 1}", ys[k], xs[k], fs[k]))
    print("  %-40s psi = %.9f" % ("boundary level (saddle nearest the axis)", level))
    npts = np.count_nonzero(mask)
    print("  %-40s %d grid points, %.6f m^2" % ("domain inside the boundary", npts, npts * dr * dz))
    print("  %-40s %s" % ("P coefficients of X, X(X-D) (pressure)", "".join("%.6g " % v for v in a[0:2])))
    print("  %-40s %s" % ("T coefficients of X, X(X-D) (current)", "".join("%.6g " % v for v in a[2:4])))
    print("  %-40s %s" % ("fit converged (qpgeneral flag)", "yes" if converged else "no"))
    print("  %-40s R = %s" % ("midplane crossings of the boundary level", "".join("%.9f " % v for v in cross)))
    print("  %-40s R = %.9f, psi = %.9f" % ("midplane flux maximum", r_peak, psi_peak))
    print("  %-40s %.6g (P), %.6g (T), %.6g (both)" % ("profile primitives at the axis", *prim[0, :]))
    print("  %-40s %.3e" % ("cubic-spline fit of midplane flux, error", spline_err))
    print(f"  picture written to {png}")

if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build")

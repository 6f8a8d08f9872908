"""A free-boundary equilibrium of a generic diverted machine (major radius
about 1 m, eight coils), from Python.

    /usr/bin/python3 examples/free_boundary.py [BUILD]

The machine is the table below: a central solenoid and seven poloidal-field
coils, each a rectangle of filaments with turns and current limits, and a
limiter outline. The shape is asked for by isoflux pairs (each boundary
point on the flux surface of the X-point) and a lower X-point; the profiles
are pairbasis functions scaled to the plasma current and a poloidal beta.
fluxkernels.equilibrium solves it by Picard iteration (fluxsolve, edgegrad
and a boundary Green's matrix for the plasma's own flux; critpoints,
regionmask and a flood fill for the domain; pairbasis for the current;
qpgeneral for the coil currents), prints a line per iteration and a
summary, and draws the equilibrium into BUILD/example/free_boundary.png.
"""
import os
import sys

import numpy as np

# name, R (m), Z (m), dR (m), dZ (m), turns, I min (A), I max (A)
COILS = [
    ("CS",   0.18,  0.00, 0.08, 1.60, 100, -20e3, 20e3),
    ("PF1U", 0.50,  1.35, 0.15, 0.15,  50, -20e3, 20e3),
    ("PF1L", 0.50, -1.35, 0.15, 0.15,  50, -20e3, 20e3),
    ("PF2U", 1.10,  1.40, 0.15, 0.15,  50, -20e3, 20e3),
    ("PF2L", 1.10, -1.40, 0.15, 0.15,  50, -20e3, 20e3),
    ("PF3U", 1.95,  0.90, 0.15, 0.20,  50, -20e3, 20e3),
    ("PF3L", 1.95, -0.90, 0.15, 0.20,  50, -20e3, 20e3),
    ("PF4",  2.00,  0.00, 0.15, 0.20,  50, -20e3, 20e3),
]

# Limiter outline (R, Z), m: the first wall and a lower divertor.
LIMITER = [(0.45, 0.0), (0.45, 0.85), (0.70, 1.05), (1.25, 1.00), (1.62, 0.55),
           (1.62, -0.55), (1.30, -0.95), (1.05, -1.08), (0.70, -1.08), (0.45, -0.85)]

# Plasma: major radius, minor radius, elongation, triangularity; current, beta_p.
R0, A, KAPPA, DELTA = 1.0, 0.33, 1.6, 0.3
IP, BETA_P = 300e3, 0.4
FVAC = 1.0          # R B_phi (T m): 1 T at R0


def setup_path(build):
    sys.path.insert(0, os.path.join(build, "python"))


def shape_constraints(kappa=KAPPA, delta=DELTA, double_null=False):
    """Isoflux pairs (each boundary point with the lower X-point) and the
    X-point(s) of a boundary of the given elongation and triangularity."""
    from fluxkernels import equilibrium as eq

    def point(theta):
        return (R0 + A * np.cos(theta + delta * np.sin(theta)), kappa * A * np.sin(theta))

    xpoint = (R0 - 1.1 * delta * A, -1.15 * kappa * A)
    xpoints = [xpoint]
    thetas = np.deg2rad([0, 45, 90, 135, 180, 225, 315])
    if double_null:
        xpoints.append((xpoint[0], -xpoint[1]))
        thetas = np.deg2rad([0, 45, 135, 180, 225, 315])
    isoflux = [(*xpoint, *point(t)) for t in thetas]
    if double_null:
        isoflux.append((*xpoint, *xpoints[1]))
    return eq.Constraints(isoflux=isoflux, xpoints=xpoints)


def make_problem(nr=65, nz=65, double_null=False):
    """Grid, machine, shape constraints and profiles of the example."""
    from fluxkernels import equilibrium as eq

    grid = eq.Grid(0.3, 1.8, -1.2, 1.2, nr=nr, nz=nz)
    coils = [eq.Coil(name, r, z, dr, dz, turns=t, i_min=lo, i_max=hi)
             for name, r, z, dr, dz, t, lo, hi in COILS]
    machine = eq.Machine(coils, limiter=np.array(LIMITER))
    shape = shape_constraints(double_null=double_null)
    profiles = eq.Profiles(ip=IP, beta_p=BETA_P, p_shape=(1.0,), ff_shape=(1.0, 0.5), fvac=FVAC)
    return grid, machine, shape, profiles


def draw(result, path, physics=None):
    """The map (normalised flux, colour bar), boundary, coils (red: current
    positive, blue: negative), limiter, axis and X-points; beside it q and
    the pressure against the normalised flux when the physics is given."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.patches import Patch

    g, m = result.grid, result.machine
    panels = 2 if physics is not None else 1
    fig, axes = plt.subplots(1, panels, figsize=(6.0 * panels, 8.0), dpi=90, squeeze=False)
    ax = axes[0, 0]
    psin = (result.psi - result.axis[2]) / (result.psi_boundary - result.axis[2])
    filled = ax.contourf(g.R, g.Z, np.clip(psin, 0, 2), np.linspace(0, 2, 41), cmap="viridis")
    fig.colorbar(filled, ax=ax, label="normalised flux (0 axis, 1 boundary)")
    ax.contour(g.R, g.Z, result.psi, [result.psi_boundary], colors="r", linewidths=1.0)
    b = result.boundary
    ax.plot(np.append(b[:, 0], b[0, 0]), np.append(b[:, 1], b[0, 1]), "r-", lw=2)
    lim = m.limiter
    ax.plot(np.append(lim[:, 0], lim[0, 0]), np.append(lim[:, 1], lim[0, 1]), "k-", lw=1.5)
    for c, current in zip(m.coils, result.currents):
        ax.add_patch(plt.Rectangle((c.r - c.dr / 2, c.z - c.dz / 2), c.dr, c.dz,
                                   color="tab:red" if current > 0 else "tab:blue", alpha=0.7))
        ax.annotate(c.name, (c.r, c.z), ha="center", va="center", fontsize=7)
    ax.plot(result.axis[0], result.axis[1], "k+", ms=12, mew=2)
    if result.xpoints.size:
        ax.plot(result.xpoints[:, 0], result.xpoints[:, 1], "kx", ms=10, mew=2)
    ax.legend(handles=[Patch(color="tab:red", alpha=0.7, label="coil current > 0"),
                       Patch(color="tab:blue", alpha=0.7, label="coil current < 0")],
              loc="lower right", fontsize=8)
    ax.set_aspect("equal")
    ax.set_xlabel("R (m)")
    ax.set_ylabel("Z (m)")
    ax.set_title(f"free-boundary equilibrium, {result.iterations} iterations")
    if physics is not None:
        qa = axes[0, 1]
        inside = physics.psi_n < 0.99
        qa.plot(physics.psi_n[inside], physics.q[inside], "b-", label="q")
        qa.axhline(physics.q95, color="b", ls=":", lw=0.8)
        qa.set_xlabel("normalised flux")
        qa.set_ylabel("q", color="b")
        pa = qa.twinx()
        pa.plot(physics.psi_n, physics.p / 1e3, "r-")
        pa.set_ylabel("pressure (kPa)", color="r")
        qa.set_title(f"q95 = {physics.q95:.2f}, li(3) = {physics.li3:.3f}")
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def physics_lines(ph):
    """The physics a tokamak physicist reports, one line each."""
    return ["Physics (COCOS 7; fvac = %.3g T m, B0 = %.4g T at R_geo)" % (ph.fvac, ph.b0),
            "  %-34s q0 %.4f, q95 %.4f, q_min %.4f at psi_n %.2f" % ("safety factor", ph.q0,
                                                                     ph.q95, ph.q_min,
                                                                     ph.q_min_psi_n),
            "  %-34s li(1) %.4f, li(2) %.4f, li(3) %.4f" % ("internal inductance", ph.li1,
                                                             ph.li2, ph.li3),
            "  %-34s beta_p %.4f, beta_t %.3f %%, beta_N %.3f, W %.4g kJ" % (
                "beta and stored energy", ph.beta_p, 100 * ph.beta_t, ph.beta_n,
                ph.stored_energy / 1e3),
            "  %-34s R_geo %.4f, a %.4f, A %.3f, kappa %.3f, delta %.3f / %.3f" % (
                "shape (upper / lower delta)", ph.r_geo, ph.minor_radius, ph.aspect_ratio,
                ph.elongation, ph.triangularity_upper, ph.triangularity_lower),
            "  %-34s %.4f m, volume %.5g m^3, area %.5g m^2" % (
                "Shafranov shift", ph.shafranov_shift, ph.plasma_volume, ph.plasma_area)]


def summary(result):
    """The summary lines (the Octave example prints the same)."""
    g = result.grid
    p = result.profiles
    lines = ["Summary (SI units; psi in Wb/rad)",
             "  %-34s %d (last relative change %.3e)" % ("iterations", result.iterations,
                                                          result.change),
             "  %-34s R = %.6f, Z = %.6f, psi = %.9g" % ("magnetic axis", *result.axis)]
    for k, (r, z, psi) in enumerate(result.xpoints):
        lines.append("  %-34s R = %.6f, Z = %.6f, psi = %.9g" % (f"X-point {k + 1}", r, z, psi))
    lines += ["  %-34s %.9g (%s)" % ("boundary level", result.psi_boundary,
                                     "limited" if result.limited else "diverted"),
              "  %-34s %d nodes, %.5f m^2" % ("plasma domain", np.count_nonzero(result.mask),
                                             np.count_nonzero(result.mask) * g.dr * g.dz),
              "  %-34s %.6g kA, beta_p %.4f, p axis %.6g kPa" % ("plasma current",
                                                                  p.ip / 1e3, p.beta_p,
                                                                  p.p_axis / 1e3)]
    rb = result.boundary
    lines.append("  %-34s R %.4f .. %.4f, Z %.4f .. %.4f" % ("boundary extent", rb[:, 0].min(),
                                                            rb[:, 0].max(), rb[:, 1].min(),
                                                            rb[:, 1].max()))
    lines.append("  coil currents (kA per turn):")
    for c, current in zip(result.machine.coils, result.currents):
        lines.append("    %-6s %10.4f   limits %g .. %g" % (c.name, current / 1e3,
                                                          c.i_min / 1e3, c.i_max / 1e3))
    return lines


def main(build):
    setup_path(build)
    from fluxkernels import equilibrium as eq

    grid, machine, shape, profiles = make_problem()
    print(f"fluxkernels free-boundary example: {grid.nz}-by-{grid.nr} (z, r) grid, "
          f"{len(machine.coils)} coils, Ip = {profiles.ip / 1e3:g} kA, beta_p = {profiles.beta_p}")
    print("%4s %12s %14s %14s %9s %7s" % ("iter", "change", "psi axis", "psi boundary",
                                          "R axis", "nodes"))

    def report(h):
        if "psi_axis" in h:
            print("%4d %12.3e %14.9f %14.9f %9.5f %7d" % (h["iteration"], h["change"],
                  h["psi_axis"], h["psi_boundary"], h["r_axis"], h["domain_points"]))

    # This machine converges without relaxation (relax=1); the default is 0.8.
    result = eq.FreeBoundary(grid, machine, shape).solve(profiles, relax=1.0,
                                                             on_iteration=report)
    out_dir = os.path.join(build, "example")
    os.makedirs(out_dir, exist_ok=True)
    png = os.path.join(out_dir, "free_boundary.png")
    physics = result.physics()
    draw(result, png, physics)
    print()
    print("\n".join(summary(result)))
    print("\n".join(physics_lines(physics)))
    geqdsk = os.path.join(out_dir, "free_boundary.geqdsk")
    eq.write_geqdsk(geqdsk, result, description="fluxkernels free-boundary example")
    print(f"  picture written to {png}")
    print(f"  G EQDSK written to {geqdsk}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build")

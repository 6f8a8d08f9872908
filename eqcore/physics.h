// What a physicist takes from an equilibrium: the toroidal field function F,
// q and the flux-surface quantities, beta, internal inductance, shape, strike
// points, coil forces; and the profile shapes other than the pairbasis
// cubics (powers of psi_n, tables).
//
// Convention: COCOS 7 (e_Bp = 0, sigma_Bp = -1, sigma_RphiZ = +1,
// sigma_rhothetaphi = +1). Cylindrical (R, phi, Z) right-handed (phi counter-
// clockwise seen from above); psi is the poloidal flux per radian (Wb/rad,
// no 2 pi), with B = F grad(phi) - grad(phi) x grad(psi), so
// B_R = -(1/R) dpsi/dZ and B_Z = (1/R) dpsi/dR: a positive Ip makes the
// magnetic axis a maximum of psi and p' = dp/dpsi > 0. F = R B_phi carries
// the sign of B_phi, and q = F/(2 pi) * oint dl/(R |grad psi|) * sign(Ip) is
// positive when Ip and B_phi point the same way.
//
// psi_n = (psi - psi_axis)/(psi_boundary - psi_axis): 0 on the axis, 1 on
// the last closed surface.
#ifndef EQCORE_PHYSICS_H
#define EQCORE_PHYSICS_H

#include <cstdint>
#include <vector>

#include "eqcore/eqcore.h"

namespace eqcore {

/* --- Profiles ----------------------------------------------------------- */

// Refuses ProfileSettings fields of the kPower and kTable shapes and the
// pressure kinds that go with them (check_profiles calls it).
void check_shaped_profiles(const ProfileSettings &p);

// profile_current for the kPower and kTable shapes: the same contract, the
// state's coefficients {alpha_P, alpha_T}.
void shaped_current(const Grid &g, double *J, ProfileState &st, const ProfileSettings &p,
                    const double *F, const Domain &d, double *scratch);

// One shape g(psi_n) of the kPower or kTable kind and its integral
// G(psi_n) = integral from psi_n to 1 of g: a power's by the incomplete beta
// function (continued fraction, to rounding), a table's exactly for its
// linear pieces. Holds no storage of its own (a table's values stay the
// given's), so the iteration that uses it allocates nothing.
class ShapeFunction {
public:
    ShapeFunction() = default;
    ShapeFunction(const ProfileSettings &given, bool pressure);
    double value(double s) const;     // g(s), 0 outside [0, 1]
    double integral(double s) const;  // G(s); s < 0 is taken as 0
    double total() const;             // G(0): a power's is B(1/alpha_m, alpha_n + 1)/alpha_m

private:
    int kind_ = 0;
    double am_ = 1, an_ = 1;
    const std::vector<double> *x_ = nullptr, *y_ = nullptr;
    double log_beta_ = 0, total_ = 0;
};

// The flux functions of a solved state, at any psi (outside the plasma,
// psi_n > 1, all zero; psi_n < 0 is taken as the axis).
class ProfileFunctions {
public:
    ProfileFunctions(const ProfileSettings &given, const ProfileState &state, double psi_axis,
                     double psi_boundary);
    // p' (Pa per Wb/rad), FF' (T^2 m^2 per Wb/rad), p (Pa), and the
    // integral of FF' from psi_boundary to psi (T^2 m^2).
    void at(double psi, double &pprime, double &ffprime, double &p, double &ff_integral) const;

private:
    const ProfileSettings *spec_;
    const ProfileState *state_;
    double pa_, pb_;
    ShapeFunction gp_, gt_;
};

/* --- Flux surfaces ------------------------------------------------------- */

// A map on a uniform lattice (nz-by-nr, column-major, z fastest) and its
// magnetic axis: what surfaces are traced in (a Grid, or a file's map).
struct FluxMap {
    const double *psi = nullptr;
    int32_t nz = 0, nr = 0;
    double r0 = 0, z0 = 0, dr = 0, dz = 0;
    double axis[3] = {0, 0, 0};  // r z psi
    double psi_boundary = 0;
};
// A grid's map (nz*nr values) with its axis (r z psi) and boundary level.
FluxMap grid_map(const Grid &g, const double *psi, const double axis[3], double psi_boundary);

// Per psi_n level, from the surface psi = psi_axis + psi_n (psi_b -
// psi_axis) traced on n_theta rays from the axis and integrated by the
// (periodic) trapezoid rule in the ray angle. With w = t/|dpsi/dt| dtheta
// (t the distance from the axis along a ray; w summed is dA/d|psi|):
//   dvdpsi  = sum 2 pi R w                      (m^3 per Wb/rad)
//   circ    = sum 1/R w        (oint dl/(R |grad psi|); q = F circ/(2 pi))
//   avg_*   = sum A R w / sum R w     (the flux-surface average <A>)
//   current = sum |grad psi|^2/R w / mu0       (oint B_p dl / mu0, A)
//   area, volume enclosed: exact for the polygon in polar form (sum
//   t^2/2 dtheta; 2 pi sum (R_axis t^2/2 + cos(theta) t^3/3) dtheta)
//   length = sum |grad psi| w                  (the poloidal perimeter)
// psi_n = 0 gives the axis' limits (zero size, <1/R^2> = 1/R_axis^2).
struct Surfaces {
    std::vector<double> dvdpsi, circ, avg_inv_r2, avg_grad_psi2_r2, current, area, volume,
        length;
    std::vector<double> r, z;  // n_theta per level, the traced points
};
Surfaces trace_surfaces(const FluxMap &m, const std::vector<double> &psi_n, int32_t n_theta);

// The closed surface of psi_n (1: the last closed one) on n rays, as a
// closed polygon (2 per point, r z, the first repeated at the end),
// counterclockwise from the outboard midplane; X-points given (2 per
// point, r z) are put in as vertices where their angles fall.
std::vector<double> surface_polygon(const FluxMap &m, double psi_n, int32_t n,
                                    const std::vector<double> &xpoints = {});

// q on the axis from the Hessian of psi there: q0 = F0 / (R_axis sqrt(det H))
// in magnitude (near the axis the surfaces are ellipses of area 2 pi dpsi /
// sqrt(det H)).
double axis_circulation(const FluxMap &m);  // 2 pi / (R_axis sqrt(det H))

/* --- Everything from a result --------------------------------------------- */

struct PhysicsOptions {
    // R B_phi of the vacuum field (T m, with its sign); NaN: the ProfileSettings's
    // fvac. Must be finite and non-zero.
    double fvac = 0.0 / 0.0;
    std::vector<double> psi_n;  // levels, in [0, 1]; empty: 101 from 0 to 1
    int32_t n_theta = 64;       // rays per surface, >= 8
    int32_t n_boundary = 128;   // rays of the last closed surface's polygon
    bool coil_forces = true;
};

// Definitions (SI; V, A the plasma's volume and cross-section, from the
// domain's nodes: sum of 2 pi r dr dz and dr dz over the mask, the same sums
// the solve gives Ip and beta_p by; Bp^2 = |grad psi|^2 / R^2 by central
// differences on those nodes):
//   beta_p      = 4 integral(p dV) / (mu0 Ip^2 R_axis)       (the core's;
//                 R_axis of the domain, as the solve scales by)
//   beta_p_area = 8 pi integral(p dR dZ) / (mu0 Ip^2)       (FreeGS's form)
//   beta_t      = 2 mu0 <p>_V / B0^2, <p>_V = integral(p dV) / V and
//                 B0 = fvac / R_geo, the vacuum field at the geometric axis
//   beta_n      = 100 beta_t a |B0| / |Ip in MA|            (% m T / MA)
//   stored_energy = 3/2 integral(p dV)                      (J)
//   li1 = <Bp^2>_V / Bpa^2 with Bpa = mu0 Ip / L, L the perimeter of the
//         last closed surface
//   li2 = 2 integral(Bp^2 dV) / (mu0^2 Ip^2 R_axis)
//   li3 = 2 integral(Bp^2 dV) / (mu0^2 Ip^2 R_geo)
// Shape, from the last closed surface (R_max, R_min, Z_max, Z_min; R_upper,
// R_lower the R at Z_max, Z_min): R_geo = (R_max + R_min)/2, Z_geo the same
// in Z, minor_radius a = (R_max - R_min)/2, aspect_ratio = R_geo / a,
// elongation = (Z_max - Z_min)/(2 a), triangularity_upper = (R_geo -
// R_upper)/a, triangularity_lower = (R_geo - R_lower)/a, shafranov_shift =
// R_axis - R_geo.
struct Physics {
    // Per level of psi_n.
    std::vector<double> psi_n, psi;
    std::vector<double> F, p, pprime, ffprime;
    // q at psi_n = 1 of a diverted plasma: the separatrix's q is infinite;
    // its value here is the rays' large finite sum (q95 is the edge figure).
    std::vector<double> q;
    std::vector<double> volume, area, current;  // enclosed (m^3, m^2, A with Ip's sign)
    std::vector<double> dvdpsi;                 // dV/d|psi|, m^3 per Wb/rad
    std::vector<double> avg_inv_r2, avg_b2, avg_grad_psi2_r2;  // <1/R^2>, <B^2>, <|grad psi|^2/R^2>
    double q0 = 0, q95 = 0, q_min = 0, q_min_psi_n = 0;
    double fvac = 0, b0 = 0;  // T m; T at R_geo
    double ip = 0;            // A, the sum of J dA over the domain
    double plasma_volume = 0, plasma_area = 0;  // of the domain's nodes
    double beta_p = 0, beta_p_area = 0, beta_t = 0, beta_n = 0, stored_energy = 0;
    double li1 = 0, li2 = 0, li3 = 0;
    double r_axis = 0, z_axis = 0, psi_axis = 0, psi_boundary = 0;
    double r_geo = 0, z_geo = 0, minor_radius = 0, aspect_ratio = 0, elongation = 0;
    double triangularity_upper = 0, triangularity_lower = 0, shafranov_shift = 0;
    double perimeter = 0;
    bool limited = false;
    std::vector<double> strike_points;  // 2 per point: r z (diverted plasmas only)
    std::vector<double> lcfs;           // closed polygon, 2 per point
    std::vector<double> psi_n_grid;     // nz*nr
    // Per coil (N): F_R = 2 pi r I Bz and F_Z = -2 pi r I Br summed over its
    // filaments (F_R the total outward hoop force), with B from the plasma
    // (each interior node a filament of J dr dz) and every other coil; a
    // coil's own field is left out.
    std::vector<double> coil_force_r, coil_force_z;
};

// given: the ProfileSettings the result was solved with. Refuses (eq:input) a
// result without a map or a domain, profiles that do not match its state,
// fvac not finite or zero, levels outside [0, 1], and an F^2 that goes
// negative.
Physics physics(const Grid &g, const Machine &m, const Result &res, const ProfileSettings &given,
                const PhysicsOptions &options = PhysicsOptions());


// The record's per-level arrays and scalars by name, the names the hosts
// give them (snake_case, as the fields): every host converts through these.
struct PhysicsArray {
    const char *name;
    std::vector<double> Physics::*field;
};
struct PhysicsScalar {
    const char *name;
    double Physics::*field;
};
extern const PhysicsArray kPhysicsArrays[16];
extern const PhysicsScalar kPhysicsScalars[30];

}  // namespace eqcore

#endif

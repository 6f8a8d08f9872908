// Equilibrium reconstruction from magnetic measurements: flux loops, field
// probes, a Rogowski coil and the measured coil currents, fitted by the
// profiles' coefficients and the circuit currents.
//
// The forward model. A measurement is linear in the coil currents and the
// plasma's current density: m_i = sum_k G_ik I_k + sum_q P_iq J_q dA, with
// G the coils' Green's functions (Machine::flux, Machine::field) and P the
// Green's function of a filament of 1 A at each interior node q (round-wire
// treatment within half a grid step, so a point on a node stays finite).
// A Rogowski coil sums J dA; a coil-current measurement reads one coil.
//
// The fit. On a domain found from the map psi, J = sum_k a_k B_k with B_k the
// basis columns (r f_k for p', f_k/(mu0 r) for FF', f_k in the unnormalised
// flux X = psi - psi_b: pairbasis's X, X(X - D), (2X - D)X(X - D), or
// tribasis's X for p' and X, X(X - D) for FF'; each carries the factor X,
// so p' and FF' vanish on the boundary with no constraint), so the
// measurements are linear in u = (a_P, a_T, circuit currents):
// m = A u + m_fixed. Weighted by 1/sigma and with the columns scaled to unit
// norm (the unknowns span ten decades), the normal equations
// (A'WA + lambda T) x = A'Wb are solved by a Cholesky factor, or by
// qpgeneral when an inequality (the circuits' current limits, a falling
// pressure) binds. Then psi_new = the plasma's own flux of J (the grid's
// von Hagenow solve) + the coils' flux; the next psi = psi + relax (psi_new
// - psi), corrected by Anderson mixing over the last few iterations (the
// free-boundary solve's), its domain found again, until max|psi_new - psi|
// / |psi_axis - psi_boundary| < tol.
//
// The covariance of u is S (A'WA + lambda T)^-1 S (S the column scaling),
// by Cholesky solves; beta_p's and Ip's uncertainties propagate it linearly
// at the last domain. So does li's (li3 of the physics record): the map of
// the fit is linear in u (the plasma's flux of each basis column, each
// circuit's flux), so the sum of Bp^2 dV over the domain's nodes has the
// gradient 2 sum grad psi . grad(dpsi/du_k) dV/R^2, the domain and R_geo
// held where they are.
//
// Set-up (Reconstructor) allocates everything; begin/iterate on a
// ReconWorkspace allocate nothing, so that a control loop can step it.
#ifndef EQCORE_RECON_H
#define EQCORE_RECON_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "eqcore/eqcore.h"
#include "eqcore/physics.h"

namespace eqcore {

struct Diagnostic {
    enum Kind { kFluxLoop = 0, kProbe = 1, kRogowski = 2, kCoilCurrent = 3 };
    Kind kind = kFluxLoop;
    std::string name;
    double r = 0, z = 0;          // flux loops and probes (m)
    double dir_r = 0, dir_z = 0;  // probes: the measured component's direction (normalised here)
    int32_t coil = -1;            // coil currents: the coil's index in the machine
    double value = 0;             // Wb/rad, T, A, A per turn; NaN: missing
    double sigma = 0;             // > 0, same unit
};

// A ring of diagnostics: n flux loops (FL01, ...) then n probes (BP01, ...,
// each along the ring) evenly around the ellipse of centre (r0, z0) and
// half-axes a (in r) and b (in z), starting at the outboard midplane; then,
// with coil_currents, a coil current of every coil of the machine (named
// after it). Values are missing (NaN) and sigmas 0, to be filled in.
std::vector<Diagnostic> diagnostic_ring(const MachineDesign &m, double r0, double z0, double a,
                                        double b, int32_t n, bool coil_currents);

// Checks a diagnostic list against a machine and grid; throws eq:input.
void check_diagnostics(const std::vector<Diagnostic> &d, const Grid &g, const Machine &m,
                       bool need_values);

// The response of each diagnostic (rows) to a filament of 1 A at each
// interior node: nd-by-inner, stored node-major (nd contiguous per node).
std::vector<double> plasma_response(const Grid &g, const std::vector<Diagnostic> &d);
// The response to each coil's current per turn: nd-by-ncoils, column-major.
std::vector<double> coil_response(const Machine &m, const std::vector<Diagnostic> &d);

// What the diagnostics read for a current density J (the grid's interior)
// and coil currents (per turn).
std::vector<double> measure(const Grid &g, const Machine &m, const std::vector<Diagnostic> &d,
                            const double *J, const double *coil_currents);

// Synthetic measurements of an equilibrium on its grid: each diagnostic's
// value from the forward model, sigma = sigma_rel * max(|v|, 0.1 * the
// largest |v| of its kind) (1% of the reading, never below 0.1% of the
// kind's scale), plus sigma times a standard normal deviate when noise is
// on. The deviates come from `seed` through SplitMix64 (uniforms of 53 bits,
// (x >> 11) * 2^-53, the zero excluded) and the Box-Muller cosine branch,
// two uniforms per deviate in diagnostic order, the same numbers on every
// host.
std::vector<Diagnostic> synthetic(const Grid &g, const Machine &m,
                                  const std::vector<Diagnostic> &d, const Result &truth,
                                  double sigma_rel, bool noise, uint64_t seed);
// The generator alone: n standard normal deviates.
std::vector<double> normal_deviates(uint64_t seed, int64_t n);

struct ReconOptions {
    // The basis set of p' and FF': pairbasis (n_p and n_ff 1 to 3 functions
    // each) or tribasis (its one P function, n_p = 1, and the first n_ff of
    // its two T functions).
    enum Basis { kPairBasis = 0, kTriBasis = 1 } basis = kPairBasis;
    int32_t n_p = 1, n_ff = 2;        // functions per group
    double tikhonov = 0;              // on the scaled profile coefficients, relative to the mean diagonal
    bool current_limits = true;       // the circuits' limits as inequality rows
    bool falling_pressure = false;    // p' keeps the sign of a pressure falling outward (5 points of x)
    // A rigid vertical shift dz of the last current as one more unknown:
    // J = sum a_k B_k - dz dJ_last/dz. The Picard map is unstable to a
    // vertical displacement of an elongated plasma (the shifted plasma's
    // own flux pulls it further); the fitted shift lets the measurements
    // hold its position, and vanishes at the fixed point.
    bool vertical_shift = true;
    double tol = 1e-7;                // on the map's relative change, in (0, 1)
    double relax = 1.0;               // in (0, 1]
    int32_t anderson = 2;             // past iterations mixed (Anderson), 0 to 8
    int32_t max_iterations = 100;
    int32_t min_domain_points = 9;
    bool has_initial_shape = false;   // r0 z0 a kappa of the first current, else from the limiter
    double initial_shape[4] = {0, 0, 0, 0};
    // R B_phi of the vacuum field (T m, with its sign), which magnetics do
    // not measure: finite and non-zero, the result carries the physics
    // record (q, li, shape); NaN, none.
    double fvac = 0.0 / 0.0;
};

struct Reconstruction {
    Result equilibrium;                // psi, domain, boundary, currents, J, profiles (map form)
    std::vector<std::string> names;    // per diagnostic
    std::vector<double> measured, fitted, sigma, residual;  // residual (fitted - measured)/sigma; NaN where dropped
    std::vector<uint8_t> used;
    double chi2 = 0;
    int32_t n_used = 0, n_unknowns = 0;
    // Unknowns: a_P (n_p), a_T (n_ff), circuit currents; map-form
    // coefficients (J = sum a_k B_k) and their normalised form c_k = a_k
    // delta^k+1 (p' = sum c_k f_k(x), f_k = x - 1, x(x - 1), (2x - 1)x(x - 1)).
    std::vector<double> coefficients, coefficient_sigma;
    std::vector<double> normalised, normalised_sigma;
    std::vector<double> circuit_currents, circuit_sigma;
    double vertical_shift = 0;         // m, the last fit's dz (when fitted)
    std::vector<double> covariance;    // n_unknowns^2, of (a_P, a_T, circuits, dz)
    double ip = 0, ip_sigma = 0, beta_p = 0, beta_p_sigma = 0;
    // The fitted functions as physics() reads the result: pairbasis form
    // (tribasis's functions are pairbasis's first ones), the fit's sizes,
    // Ip's sign and the options' fvac.
    ProfileSettings profiles;
    // With fvac: the record of the equilibrium (none when its domain was
    // lost or physics refused it; a note says why), and li3's uncertainty.
    bool has_physics = false;
    Physics physics;
    double li_sigma = 0.0 / 0.0;
    int32_t iterations = 0;
    double change = 0;
    bool converged = false;            // the change met tol
    bool fit_met = true;               // the constrained fit met its own stopping rule
    std::string status;                // what was met, in words
    std::vector<std::string> notes;    // dropped measurements and the like
};

class Reconstructor;

class ReconWorkspace {
public:
    explicit ReconWorkspace(const Reconstructor &r);
    ~ReconWorkspace();
    struct Impl;
    std::unique_ptr<Impl> impl;
};

class Reconstructor {
public:
    Reconstructor(std::shared_ptr<const Grid> grid, std::shared_ptr<const Machine> machine,
                  const std::vector<Diagnostic> &diagnostics, const ReconOptions &options);

    std::shared_ptr<const Grid> grid;
    std::shared_ptr<const Machine> machine;
    std::vector<Diagnostic> diagnostics;
    ReconOptions options;
    int32_t nd, np, nt, nc, nu;        // diagnostics; unknowns per group; circuits; all unknowns
    int32_t ndz;                       // 1 with the vertical shift, else 0
    std::vector<double> plasma;        // plasma_response
    std::vector<double> circuit_resp;  // nd-by-nc: per circuit current
    std::vector<double> fixed_resp;    // nd: the fixed coils' reading
    CircuitFlux circuit_flux;          // the circuits' and fixed coils' flux on the grid
    std::vector<double> bound_rows;    // inequality rows over circuits (n_bounds-by-nc), >= bound_b
    std::vector<double> bound_b;
    int32_t n_bounds = 0, n_pressure_rows = 0;
    std::unique_ptr<DomainFinder> domains;

    // Starts a fit of the given values (nd; NaN: missing) and sigmas (nd,
    // or null for the diagnostics' own); warm_psi: a starting map (nodes),
    // or null for a parabolic current of the Rogowski's Ip; warm_J: the
    // current density of that map (the vertical shift's first direction;
    // null: no shift in the first fit). Refuses
    // (eq:input) sigma <= 0 and fewer usable measurements than unknowns;
    // allocates nothing.
    void begin(ReconWorkspace &ws, const double *values, const double *sigmas,
               const double *warm_psi, const double *warm_J = nullptr) const;
    // One fit and map update: Solver::Status codes (kRunning, kConverged,
    // kLost, kNoConvergence). Allocates nothing.
    int iterate(ReconWorkspace &ws) const;
    Reconstruction finish(ReconWorkspace &ws) const;
    // begin, iterate to the end, finish (warm: a previous slice's result).
    Reconstruction reconstruct(ReconWorkspace &ws, const double *values, const double *sigmas,
                               const Reconstruction *warm = nullptr) const;
    Reconstruction reconstruct(const double *values, const double *sigmas,
                               const Reconstruction *warm = nullptr) const;

    // The state without allocating (the C interface's step).
    struct Summary {
        int32_t status, iterations, n_used, limited, domain_points;
        double change, chi2, ip, beta_p, r_axis, z_axis, psi_axis, psi_boundary;
    };
    Summary summary(const ReconWorkspace &ws) const;
    const double *last_map(const ReconWorkspace &ws) const;
    const double *last_unknowns(const ReconWorkspace &ws) const;  // nu
    const double *last_current_density(const ReconWorkspace &ws) const;
    void last_boundary(const ReconWorkspace &ws, int32_t n, const double *t, double *tt,
                       double *pp, double *r, double *z) const;
    static const char *message(const ReconWorkspace &ws);

private:
    // finish's physics record of the fitted equilibrium and li's sigma.
    void physics_of_fit(Reconstruction &rec, const ReconWorkspace::Impl &w) const;
};

}  // namespace eqcore

#endif

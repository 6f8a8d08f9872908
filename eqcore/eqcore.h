// The free-boundary equilibrium core: one implementation of the whole solve
// (grid and operator, coils' Green's functions, the plasma's own flux by von
// Hagenow's method, the plasma domain, profiles, the coil fit, the Picard
// iteration with Anderson mixing, the boundary contour and the result) that
// every host calls: the Python package, the Octave/MATLAB gateway and the C
// interface of fkeq.h.
//
// It stands on the kernels' own code (fluxsolve, edgegrad, critpoints,
// regionmask, levelcross, pairbasis, legendreke, qpgeneral), called as plain
// functions, never through the MEX interface.
//
// Set-up (Grid, Machine, Solver) allocates and checks everything; a Workspace
// holds all per-solve state, so a Solver is read-only while it solves and
// two threads solving with one Solver, each with its own Workspace, get the
// results of two serial solves. An iteration allocates nothing.
//
// Units: r, z in m; psi in Wb/rad (the poloidal flux over 2 pi); currents in
// A (coil currents per turn); J in A/m^2; pressure in Pa. Maps are nz-by-nr,
// column-major (z fastest); J and masks cover the (nz-2)-by-(nr-2) interior.
// Sign convention: a positive plasma current makes the magnetic axis a
// maximum of psi (psi decreases outward from the axis).
#ifndef EQCORE_EQCORE_H
#define EQCORE_EQCORE_H

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace eqcore {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMu0 = 4e-7 * kPi;

// Every refusal and failure: identifier "eq:<kind>" and a message naming the
// culprit and the rule. Kinds: "input" (a refused argument), "singularFit"
// (the coil fit has no unique solution), "plasmaLost", "noConvergence".
struct Error : std::runtime_error {
    std::string identifier;
    Error(std::string id, const std::string &message)
        : std::runtime_error(message), identifier(std::move(id)) {}
};

/* --- Grid ------------------------------------------------------------- */
// nz - 1 a power of two with nz >= 5, nr >= 5; 0 < r_min < r_max,
// z_min < z_max, all finite. Coordinates follow Octave's linspace (each half
// from its own end, an odd count's middle exactly (a + b)/2), so that every
// host that builds a grid by linspace gets the same nodes.
struct GridBox {
    double r_min = 0, r_max = 0, z_min = 0, z_max = 0;
    int32_t nr = 65, nz = 65;
};

// Octave's linspace of n points.
std::vector<double> linspace(double base, double limit, int32_t n);

class Grid {
public:
    explicit Grid(const GridBox &given);

    GridBox given;
    int32_t nz, nr, nzy, nry;  // nodes; interior rows and columns
    int32_t nb, ne;            // boundary nodes (corners included), edge nodes
    std::vector<double> r, z;  // node coordinates
    double dr, dz;
    // fluxsolve's operator: factor sets (nry*nzy each), couplings, source
    // scaling mu0 dz^2 r/2 per interior column.
    std::vector<double> CQ, CR, CS, CX;
    double CI, CO;
    // The upper levels' sets laid out for their solve by partial fractions,
    // and the sets' coefficients (fluxsolve_kernel::fraction_layout).
    std::vector<double> FQ, FR, FS, FC;
    // Boundary order (linear positions); edge order (without the corners);
    // one step inward along each edge node's normal, as a linear offset.
    std::vector<int32_t> boundary_index, edge_index, inward;
    std::vector<double> boundary_r, boundary_z, edge_r, edge_z, edge_length, normal_step;
    // The boundary-to-boundary Green's matrix G (nb-by-ne): the plasma's
    // flux at each boundary node per unit normal difference at each edge
    // node of its zero-boundary solution. G(b, e) = psi(b, e) w(e): the edge
    // rows keep the filament flux psi between edge nodes, symmetric, as the
    // lower triangle of its tiles (grid_loops::symmetric_product's layout,
    // edge_tiles of them a side, padded with zeros), with the weights w
    // (padded likewise); the four corner rows keep G itself (4 values a
    // column). corner_pos and edge_pos are the rows' places in boundary order.
    std::vector<double> edge_flux_tiles, edge_weight, corner_greens;
    std::vector<int32_t> corner_pos, edge_pos;
    int32_t edge_tiles;
    int64_t fluxsolve_work;  // doubles of fluxsolve's working storage

    int32_t node(int32_t i, int32_t j) const { return i + nz * j; }
    // F := the map with boundary FB and interior current density J, the
    // upper levels of the reduction solved by partial fractions; work holds
    // fluxsolve_work doubles.
    void fluxsolve(double *F, const double *FB, const double *J, double *work) const;
    // The truncation estimate L_h psi - L psi on the interior (nzy*nry) to
    // second order, for the fourth-order deferred correction.
    void truncation(double *tau, const double *F) const;
    // Doubles of scratch the solves below need.
    int64_t solve_work() const;
    // F := the map of J with boundary FB: second order, or fourth (order 4)
    // by one deferred correction: with tau the truncation error estimated
    // from the second-order map, a second solve of L_h psi = -mu0 r J + tau.
    void solve(double *F, const double *FB, const double *J, int order, double *work) const;
    // The plasma's own flux of J (von Hagenow): J solved with zero boundary
    // flux, its normal differences on the edge taken through the boundary
    // Green's matrix into FB (nb), then J solved again with that boundary.
    void plasma_flux(double *psi, double *FB, const double *J, int order, double *work) const;
    // FB := G en (nb and ne values), with work the 2*edge_tiles*kTile
    // doubles after those of plasma_flux.
    void boundary_product(double *FB, const double *en, double *work) const;
    // G whole (nb-by-ne, column-major), for the hosts.
    std::vector<double> boundary_greens() const;
    // Bilinear interpolation, clamped to the box.
    double interpolate(const double *F, double r, double z) const;
};

// Flux per ampere of a filament averaged over an arc of the given length
// along its own line of nodes: what replaces the singular Green's function
// at a coincident node of a line of nodes that far apart.
double self_flux(double r, double length);

/* --- Machine ---------------------------------------------------------- */
// A coil: a rectangle (r, z, dr, dz) or, when poly_r is not empty, a polygon
// cross-section, filled with filaments by the midpoint rule: the rectangle
// in n_r-by-n_z equal cells (0: about one per 5 cm of side), the polygon's
// bounding box in cells of `spacing` (0: 5 cm) of which those whose centre
// lies inside the polygon are kept (at least the centroid). The turns are
// shared equally. A filament whose radius a (half its cell's smaller side,
// at least 1 mm) reaches a point is taken as a round wire of uniform current
// there (finite flux and field inside the wire), not as a singular line.
//
// Circuits: coils with the same non-empty `circuit` share one current, each
// carrying circuit_sign times it. A coil with fixed = true is held at
// `current` and leaves the fit. Limits are per turn, i_min <= i_max.
struct CoilDesign {
    std::string name;
    double r = 0, z = 0, dr = 0, dz = 0;
    std::vector<double> poly_r, poly_z;
    double spacing = 0;
    double turns = 1;
    double i_min = -1.0 / 0.0, i_max = 1.0 / 0.0;
    int32_t n_r = 0, n_z = 0;
    std::string circuit;
    double circuit_sign = 1;
    bool fixed = false;
    double current = 0;
};

struct MachineDesign {
    std::vector<CoilDesign> coils;
    std::vector<double> limiter_r, limiter_z;  // a closed outline, >= 3 vertices, or none
    // Limit on the sum of |turns * current| over the fitted coils (A), as
    // -limit <= sum(turns * sign * I) <= limit rows of the fit; inf: none.
    double total_current_limit = 1.0 / 0.0;
};

class Machine {
public:
    explicit Machine(const MachineDesign &given);

    MachineDesign given;
    int32_t ncoils, ncircuits;  // circuits: the fitted unknowns
    std::vector<double> fil_r, fil_z, fil_turns, fil_radius;
    std::vector<int32_t> fil_owner;      // coil of each filament
    std::vector<int32_t> coil_circuit;   // circuit of each coil, -1 when fixed
    std::vector<double> coil_sign;       // its sign within its circuit
    std::vector<double> circuit_min, circuit_max;  // circuit current limits
    std::vector<std::string> circuit_names;

    // Flux (Wb/rad per A per turn) of each coil at n points: out is n-by-ncoils.
    void flux(double *out, const double *r, const double *z, int32_t n) const;
    // Poloidal field per ampere: Br and Bz, each n-by-ncoils.
    void field(double *br, double *bz, const double *r, const double *z, int32_t n) const;
    // Coil currents from circuit currents and the fixed currents.
    void coil_currents(double *coil, const double *circuit) const;
    // The force on each coil (N, fr outward and fz upward, ncoils each):
    // 2 pi r I B summed over its filaments, with the coils at `currents`
    // (per turn) and the plasma as line filaments of node_current (A) at
    // the grid's interior nodes where mask is set (nzy*nry each); B from the
    // plasma and every other coil, a coil's own field left out. The field
    // per ampere at every filament is kept (per pair of coils, and per
    // interior node of the last grid asked as its nodes are first met), so
    // that a repeat is a small matrix-vector product; safe to call from
    // several threads.
    void coil_forces(const Grid &g, const uint8_t *mask, const double *node_current,
                     const double *currents, double *fr, double *fz) const;

    // What coil_forces keeps (machine.cpp). A copy of the machine starts
    // with none: its filaments may be changed.
    struct ForceCouplings;
    class KeptCouplings {
    public:
        KeptCouplings();
        KeptCouplings(const KeptCouplings &);
        KeptCouplings &operator=(const KeptCouplings &);
        ~KeptCouplings();
        ForceCouplings &operator*() const { return *kept_; }

    private:
        std::unique_ptr<ForceCouplings> kept_;
    };

private:
    KeptCouplings couplings_;
};

// One filament of 1 A at (rc, zc): flux per radian and field at (r, z), with
// the round-wire treatment within `radius` of it (0: none).
double filament_flux(double r, double z, double rc, double zc, double radius);
// col[p] += filament_flux(r[p], z[p], rc, zc, radius) * turns for n points,
// with the same bits, several points at a time.
void add_filament_flux(double *col, const double *r, const double *z, double rc, double zc,
                       double radius, double turns, int32_t n);
void filament_field(double r, double z, double rc, double zc, double radius, double &br,
                    double &bz);

/* --- Shape constraints and the coil fit -------------------------------- */
struct ShapeTargets {
    std::vector<double> isoflux;   // 4 per pair: r1 z1 r2 z2
    std::vector<double> xpoints;   // 2 per point: r z
    std::vector<double> psivals;   // 3 per point: r z psi (Wb/rad)
    double isoflux_weight = 1, xpoint_weight = 1, psival_weight = 1;
    // Weight of the current norm, relative to the mean diagonal of the
    // least-squares matrix in currents scaled by their limits; >= 0.
    double tikhonov = 1e-4;
};

// Even-odd test of a point against a closed polygon.
bool polygon_inside(double r, double z, const std::vector<double> &pr,
                    const std::vector<double> &pz);

// Bicubic interpolation stencil of a point: 16 linear positions and the
// weights of the value, d/dr and d/dz.
struct Stencil {
    int32_t index[16];
    double w[16], wr[16], wz[16];
};
Stencil bicubic(const Grid &g, double r, double z);
// The same on any uniform lattice of nr-by-nz nodes (column-major, z
// fastest) from (r0, z0) in steps dr, dz, such as a map read from a file.
Stencil bicubic(double r0, double z0, double dr, double dz, int32_t nr, int32_t nz, double r,
                double z);

// The circuits' flux on the grid nodes, held for the sum each iteration
// makes: out = (a + b) + sum over circuits of column c times x[c], node by
// node in that order (grid_loops::circuit_sum's blocked layout).
class CircuitFlux {
public:
    // From per-coil columns (nodes-by-ncoils, column-major): each coil in a
    // circuit adds its sign times its column; coils held at a fixed current
    // add their flux times that current into fixed.
    void assign(const std::vector<double> &per_coil, const Machine &m, size_t nodes);
    void sum(double *out, const double *a, const double *b, const double *x) const;
    // Circuit c's flux per ampere on the nodes, into out.
    void column(int32_t c, double *out) const;
    std::vector<double> fixed;  // nodes: the fixed coils' flux
private:
    std::vector<double> blocks;
    size_t nodes = 0;
    int32_t nc = 0;
};

class CoilFit {
public:
    CoilFit(const Grid &g, const Machine &m, const ShapeTargets &c);

    int32_t n_pairs, n_x, n_psi, rows, n;  // n: fitted circuits
    std::vector<Stencil> stencils;         // pair points 1, pair points 2, X-points, psivals
    std::vector<double> As;   // rows-by-n, scaled by the limits and normalised
    std::vector<double> chol; // packed Cholesky factor of the normalised Hessian
    std::vector<double> H;    // packed normalised Hessian, for qpgeneral
    std::vector<double> scale, lo_s, hi_s;
    std::vector<double> bound_A, bound_b;  // bounds as rows A x >= b (scaled)
    int32_t n_bounds, total_rows;          // the last total_rows bound the net ampere-turns
    std::vector<double> psival_target;
    double weights[3];
    std::vector<double> fixed_flux;  // the fixed coils' flux at every fit point (rows)
    int64_t work_count;              // doubles of the fit's working storage

    // Circuit currents for the plasma flux map; returns whether the fit met
    // its stopping rule (always true when no bound binds).
    bool fit(double *circuit, const double *psi_plasma, double *work) const;
};

/* --- Profiles ---------------------------------------------------------- */
// J = r p'(psi) + FF'(psi)/(mu0 r), p' = alpha_P sum cP_k f_k(x),
// FF' = alpha_T sum cT_k f_k(x), x = (psi - psi_axis)/(psi_boundary -
// psi_axis), f_k pairbasis's functions (x - 1, x(x - 1), (2x - 1)x(x - 1)).
// alpha_T sets the plasma current; alpha_P the pressure on axis, or the
// poloidal beta beta_p = 4 * integral(p dV) / (mu0 Ip^2 R_axis), or zero.
//
// Other shapes (kPower, kTable), with psi_n = (psi - psi_axis)/(psi_boundary
// - psi_axis): p' = alpha_P g_P(psi_n), FF' = alpha_T g_T(psi_n), where
//   kPower: g_P = g_T = (1 - psi_n^alpha_m)^alpha_n (alpha_m > 0,
//           alpha_n >= 0, real);
//   kTable: g_P, g_T the caller's p' (Pa per Wb/rad) and FF' (T^2 m^2 per
//           Wb/rad) at table_psi_n (ascending from 0 to 1), linear between.
// alpha_T again sets Ip. alpha_P: kNone 0; kAxis p(axis) = p_axis; kBetaP
// beta_p as above; kBetaPArea beta_p = 8 pi * integral(p dR dZ) / (mu0 Ip^2)
// (the cross-section form, the one FreeGS users know); kGiven 1 (the table's
// p' taken as it is); these two with kPower and kTable only. fvac = R B_phi
// of the vacuum field (T m, its sign that of B_phi; 0: not given) does not
// change J; F^2 = fvac^2 + 2 * integral from psi_b of FF' dpsi (physics.h).
struct ProfileSettings {
    double ip = 0;
    enum Pressure { kNone, kAxis, kBetaP, kBetaPArea, kGiven } pressure = kNone;
    double pressure_value = 0;  // p_axis (Pa) or beta_p (either form), >= 0
    std::vector<double> p_shape{1.0}, ff_shape{1.0};  // 1 to 3 each
    enum Shape { kPairBasis, kPower, kTable } shape = kPairBasis;
    double alpha_m = 1, alpha_n = 1;
    std::vector<double> table_psi_n, table_pprime, table_ffprime;
    double fvac = 0;
};

struct ProfileState {
    // kPairBasis: map-form, P group first; other shapes: alpha_P, alpha_T.
    std::vector<double> coefficients;
    double alpha_p = 0, alpha_t = 0, ip = 0, p_axis = 0, beta_p = 0;
};

struct Domain;

// The profiles' current density J (nzy*nry) over a domain of F, and their
// state; scratch holds profile_work(g) doubles.
int64_t profile_work(const Grid &g);
void profile_current(const Grid &g, double *J, ProfileState &st, const ProfileSettings &p,
                     const double *F, const Domain &d, double *scratch);

/* --- The plasma domain ------------------------------------------------- */
struct Domain {
    double axis[3] = {0, 0, 0};         // r, z, psi
    std::vector<double> xpoints;        // 3 per X-point: r z psi, the bounding one first
    double psi_boundary = 0;
    bool limited = false;
    std::vector<uint8_t> mask;          // nzy*nry, column-major
    int32_t points = 0;                 // nodes in the mask
    bool touches_box = false;
    // Interior columns that hold every node of the mask (all of them when
    // not known): work over the domain may skip the others.
    int32_t col_lo = 0, col_hi = std::numeric_limits<int32_t>::max();
};

class DomainFinder {
public:
    DomainFinder(const Grid &g, const std::vector<double> &limiter_r,
                 const std::vector<double> &limiter_z);

    const Grid *grid;
    std::vector<uint8_t> admit_grid;  // nz*nr: inside the limiter, off the box
    int32_t admit_first, admit_last;   // the columns holding admit_grid's nodes
    int32_t admit_row_first, admit_row_last;  // and the rows
    std::vector<uint8_t> admit;       // nzy*nry
    std::vector<double> limiter_r, limiter_z;  // points along the limiter (or the box)
    std::vector<int32_t> lim_index;   // 4 per point: bilinear nodes
    std::vector<double> lim_weight;   // 4 per point
    int64_t work_bytes;               // working storage of find()

    // The domain of F for sense +1 (axis a maximum) or -1. Returns 0, or a
    // failure code (kNoAxis, kNoBoundary, kNoDomain) with domain untouched
    // past what was found. d.mask must already hold nzy*nry bytes: find()
    // fills it and never sizes it (it allocates nothing).
    int find(Domain &d, const double *F, double sense, void *work) const;
};

enum DomainFailure { kFound = 0, kNoAxis = 1, kNoBoundary = 2, kNoDomain = 3 };

/* --- The solver -------------------------------------------------------- */
struct SolveOptions {
    double tol = 1e-8;          // on the relative change, in (0, 1)
    double relax = 0.8;         // in (0, 1]
    int32_t max_iterations = 200;
    int32_t order = 2;          // 2, or 4 for the deferred correction
    int32_t anderson = 2;       // past iterations mixed, 0 to 8
    bool has_initial_shape = false;
    double initial_shape[4] = {0, 0, 0, 0};  // r0 z0 a kappa
    // Shape tolerance: isoflux and psival residuals relative to |psi_axis -
    // psi_boundary|, X-points' distance in grid steps (max(dr, dz)).
    double shape_tolerance = 0.1;
    double xpoint_tolerance = 2.0;
    int32_t min_domain_points = 9;  // a smaller domain is a lost plasma
};

struct IterationRecord {
    int32_t iteration = 0;
    double change = 0;
    bool coil_fit_converged = true;
    bool has_domain = false;
    double psi_axis = 0, psi_boundary = 0, r_axis = 0, z_axis = 0;
    int32_t domain_points = 0;
    double ip = 0, p_axis = 0, beta_p = 0;
};

struct Result {
    int32_t nz = 0, nr = 0;
    std::vector<double> psi, psi_plasma, J;
    std::vector<double> currents, circuit_currents;
    Domain domain;
    std::vector<double> boundary;  // 2 per point: r z, counterclockwise from the outboard midplane
    ProfileState profiles;
    std::vector<IterationRecord> history;
    std::vector<double> history_currents;  // ncoils per record
    int32_t iterations = 0;
    double change = 0;
    bool converged = false;        // the change met tol
    bool coil_fit_converged = true;
    // What the shape met: residuals per constraint, the coils at a limit,
    // and the verdict against the stated tolerances.
    std::vector<double> isoflux_residual;   // Wb/rad, psi(p1) - psi(p2)
    std::vector<double> psival_residual;    // Wb/rad, psi(p) - target
    std::vector<double> xpoint_field;       // T, |Bp| at the target
    std::vector<double> xpoint_distance;    // m, to the nearest X-point found (inf: none)
    std::vector<int32_t> coils_at_limit;    // coil indices
    bool shape_met = false;
    std::string status;   // what was met, in words
};

class Solver;

// Each coil's flux per ampere on the grid's nodes (nz*nr-by-ncoils), the
// costliest part of a solver's set-up; refuses a non-finite value.
std::shared_ptr<const std::vector<double>> coil_grid_flux(const Grid &g, const Machine &m);

// All per-solve state, sized once for one solver.
class Workspace {
public:
    explicit Workspace(const Solver &s);
    struct Impl;
    std::unique_ptr<Impl> impl;
    ~Workspace();
};

using IterationCallback = std::function<void(const IterationRecord &, const double *currents)>;

class Solver {
public:
    // Copies what it needs; checks the constraints against the grid and the
    // machine (targets inside the grid, coils outside the limiter).
    Solver(const GridBox &grid, const MachineDesign &machine, const ShapeTargets &constraints);
    // The same over a grid and machine made already (shared, read-only), and
    // their coils' flux on the grid when the caller has it (coil_grid_flux),
    // so that solvers of many shapes on one machine make it once.
    Solver(std::shared_ptr<const Grid> grid, std::shared_ptr<const Machine> machine,
           const ShapeTargets &constraints,
           std::shared_ptr<const std::vector<double>> coil_flux = nullptr);

    std::shared_ptr<const Grid> grid;
    std::shared_ptr<const Machine> machine;
    ShapeTargets constraints;
    CircuitFlux circuit_flux;  // the circuits' and the fixed coils' flux on the grid
    std::unique_ptr<CoilFit> fit;
    std::unique_ptr<DomainFinder> domains;

    // The whole solve; throws Error("eq:plasmaLost" or "eq:noConvergence")
    // with the last state in *failed when given.
    Result solve(const ProfileSettings &profiles, const SolveOptions &options,
                 const IterationCallback &on_iteration = nullptr, const Result *warm = nullptr,
                 Result *failed = nullptr) const;
    // The same on a caller's workspace.
    Result solve(Workspace &ws, const ProfileSettings &profiles, const SolveOptions &options,
                 const IterationCallback &on_iteration = nullptr, const Result *warm = nullptr,
                 Result *failed = nullptr) const;

    // The solve one iteration at a time (the C interface's path): begin
    // checks and resets the workspace (warm_J: a starting current density, or
    // null for the parabolic one); iterate runs one Picard iteration and
    // allocates nothing; finish makes the result. Statuses: kRunning,
    // kConverged, kLost, kNoConvergence.
    void begin(Workspace &ws, const ProfileSettings &profiles, const SolveOptions &options,
               const double *warm_J = nullptr) const;
    int iterate(Workspace &ws) const;
    Result finish(Workspace &ws) const;
    enum Status { kRunning = 0, kConverged = 1, kLost = 2, kNoConvergence = 3 };
    // The state of a solve in progress or ended, without allocating: the
    // last map psi_new and coil currents, the current density, and the
    // domain and profiles of the map the iteration stands on.
    struct Snapshot {
        int32_t iterations, domain_points, n_xpoints;
        bool has_domain, limited;
        double change, axis[3], psi_boundary, xpoint[3], ip, p_axis, beta_p;
    };
    Snapshot snapshot(const Workspace &ws) const;
    const double *last_map(const Workspace &ws) const;
    const double *last_currents(const Workspace &ws) const;
    const double *last_current_density(const Workspace &ws) const;
    void last_boundary(const Workspace &ws, int32_t n, const double *t, double *tt, double *pp,
                       double *r, double *z) const;
    // The message of the last failure (kLost, kNoConvergence), or "".
    static const char *message(const Workspace &ws);

    // The parabolic starting current of total ip inside the limiter.
    void initial_current(double *J, double ip, const SolveOptions &options) const;
    // The profiles' current density over a domain of F.
    void current(double *J, ProfileState &state, const ProfileSettings &p, const double *F,
                 const Domain &d, Workspace &ws) const;
    // Points of the boundary level on n rays from the axis.
    std::vector<double> boundary_contour(const double *F, const Domain &d, int32_t n = 72) const;
};

// Points along each contour ray, and the rays' search written into caller
// storage (t: kContourPoints distances from the box's diagonal down to 0;
// tt, pp: scratch of as many; a ray that misses the level gives NaN).
constexpr int32_t kContourPoints = 400;
// Points (r, z) of the boundary level on n rays from the axis (2 per point),
// rays that miss it left out.
std::vector<double> boundary_contour(const Grid &g, const double *F, const Domain &d,
                                     int32_t n = 72);
void contour_rays(const Grid &g, const double *F, const Domain &d, int32_t n, const double *t,
                  int32_t nt, double *tt, double *pp, double *out_r, double *out_z);

// A fixed-boundary problem as a free-boundary one on the same core: the
// given last closed surface (a closed outline inside the grid) becomes the
// limiter and a set of isoflux pairs, held by free currents on a ring of 40
// filaments just outside the box, so that fixed- and free-boundary studies
// share profiles, solver and outputs. The result's shape residuals say how
// closely the surface was held.
void fixed_boundary_problem(const Grid &g, const std::vector<double> &r,
                            const std::vector<double> &z, MachineDesign &machine,
                            ShapeTargets &constraints);
void check_outline(const char *what, const std::vector<double> &pr,
                   const std::vector<double> &pz);

// A parabolic current density of total ip (1 - rho^2 on the ellipse shape =
// r0 z0 a kappa) over the admitted interior nodes; with shape null, or when
// it holds no admitted node, the ellipse centred on the admitted nodes a
// quarter of their extent across. J stays zero when none is admitted.
void parabolic_current(const Grid &g, const uint8_t *admit, double *J, double ip,
                       const double *shape);

// Checks that throw Error("eq:input", ...) naming the culprit and rule.
void check_profiles(const ProfileSettings &p);
void check_options(const SolveOptions &o, const Grid &g);

}  // namespace eqcore

#endif

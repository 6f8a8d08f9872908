/* The equilibrium core's C interface, for control loops and other C callers.
 *
 * fkeq_create checks its arguments and allocates everything the solver will
 * need; fkeq_begin and fkeq_iterate then allocate nothing (the first
 * fkeq_begin sizes the iteration record; later ones with no more
 * iterations reuse it), so one iteration's time is bounded by the sizes of
 * the grid, the machine and the constraints. Every call returns an FKEQ_*
 * status; fkeq_message tells what the last failure was.
 *
 * Units and conventions are the core's: r, z in m; psi in Wb/rad; coil
 * currents in A per turn; maps nz-by-nr column-major (z fastest); a
 * positive plasma current makes the axis a maximum of psi. */
#ifndef EQCORE_FKEQ_H
#define EQCORE_FKEQ_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    FKEQ_RUNNING = 0,         /* fkeq_iterate: another iteration is due */
    FKEQ_CONVERGED = 1,       /* the relative change met tol */
    FKEQ_LOST = 2,            /* the plasma was lost (message says how) */
    FKEQ_NO_CONVERGENCE = 3,  /* max_iterations passed */
    FKEQ_INVALID = 4,         /* a refused argument (message names it) */
    FKEQ_SINGULAR_FIT = 5,    /* the coil fit has no unique solution */
    FKEQ_NO_MEMORY = 6
};

typedef struct fkeq_solver fkeq_solver;

typedef struct {
    double r_min, r_max, z_min, z_max;
    int32_t nr, nz; /* nz - 1 a power of two, nz >= 5, nr >= 5 */
} fkeq_grid;

/* A rectangular coil (dr = dz = 0: one filament), alone or in a circuit
 * (coils sharing a circuit name share one current times circuit_sign), or
 * held at `current` when fixed is non-zero. */
typedef struct {
    const char *name;
    double r, z, dr, dz, turns, i_min, i_max;
    int32_t n_r, n_z; /* filaments along each side, 0: about one per 5 cm */
    const char *circuit; /* NULL or "": a circuit of its own */
    double circuit_sign;
    int32_t fixed;
    double current;
} fkeq_coil;

typedef struct {
    int32_t ncoils;
    const fkeq_coil *coils;
    int32_t nlimiter; /* 0, or >= 3 vertices of a closed outline */
    const double *limiter_r, *limiter_z;
    double total_current_limit; /* on |sum of turns * current|, A; INFINITY: none */
} fkeq_machine;

typedef struct {
    int32_t n_isoflux; const double *isoflux; /* 4 per pair: r1 z1 r2 z2 */
    int32_t n_xpoints; const double *xpoints; /* 2 per point: r z */
    int32_t n_psivals; const double *psivals; /* 3 per point: r z psi */
    double isoflux_weight, xpoint_weight, psival_weight, tikhonov;
} fkeq_constraints;

enum { FKEQ_PRESSURE_NONE = 0, FKEQ_PRESSURE_AXIS = 1, FKEQ_PRESSURE_BETA_P = 2 };

typedef struct {
    double ip;
    int32_t pressure_kind; /* FKEQ_PRESSURE_* */
    double pressure;       /* p_axis (Pa) or beta_p */
    int32_t n_p, n_ff;     /* 1 to 3 each */
    double p_shape[3], ff_shape[3];
} fkeq_profiles;

typedef struct {
    double tol, relax;
    int32_t max_iterations, order, anderson;
    double shape_tolerance, xpoint_tolerance;
    int32_t min_domain_points;
} fkeq_options;

typedef struct {
    int32_t status, iterations, limited, domain_points, n_xpoints;
    double change, r_axis, z_axis, psi_axis, psi_boundary;
    double ip, p_axis, beta_p;
    double xpoint_r, xpoint_z; /* the bounding X-point, NaN when none */
} fkeq_summary;

void fkeq_default_constraints(fkeq_constraints *c);
void fkeq_default_options(fkeq_options *o);
void fkeq_default_profiles(fkeq_profiles *p);

/* Set-up: Green's functions, the boundary matrix, the coil fit, the domain
 * search and every working array. On failure *out is NULL and err (when not
 * NULL) holds the message. */
int fkeq_create(fkeq_solver **out, const fkeq_grid *grid, const fkeq_machine *machine,
                const fkeq_constraints *constraints, const fkeq_options *options,
                char *err, size_t err_size);
void fkeq_free(fkeq_solver *s);

/* Starts a solve; warm non-zero starts from the last solve's current
 * density (the parabolic start otherwise, or when there was none). */
int fkeq_begin(fkeq_solver *s, const fkeq_profiles *profiles, int warm);
/* One Picard iteration: FKEQ_RUNNING, or how the solve ended. */
int fkeq_iterate(fkeq_solver *s);
/* fkeq_begin, then fkeq_iterate until the solve ends. */
int fkeq_solve(fkeq_solver *s, const fkeq_profiles *profiles, int warm);

int fkeq_summary_of(const fkeq_solver *s, fkeq_summary *out);
int32_t fkeq_ncoils(const fkeq_solver *s);
int fkeq_currents(const fkeq_solver *s, double *coils); /* ncoils, A per turn */
int fkeq_psi(const fkeq_solver *s, double *psi);       /* nz*nr, the last map */
/* Points of the boundary level on n_rays rays from the axis into r and z
 * (n_rays each; rays that miss the level give NaN); n_rays <= 720. */
int fkeq_boundary(fkeq_solver *s, int32_t n_rays, double *r, double *z);
const char *fkeq_message(const fkeq_solver *s);

/* --- Reconstruction from magnetic measurements ----------------------------
 * Diagnostics: flux loops (psi at r, z, Wb/rad), probes (the field along
 * (dir_r, dir_z) at r, z, T), a Rogowski coil (Ip, A) and coil currents (coil
 * index `coil`, A per turn), each with a value and sigma > 0. The unknowns are
 * n_p p' and n_ff FF' coefficients (of pairbasis or tribasis) and the
 * circuit currents, fitted
 * by weighted least squares iterated with the plasma domain (see recon.h).
 * fkeq_recon_create allocates everything; begin, iterate and step allocate
 * nothing (a refusal's message aside), so a control loop can call
 * fkeq_recon_step once per cycle. After a lost plasma the next step starts
 * cold from the Rogowski reading. */
enum { FKEQ_FLUX_LOOP = 0, FKEQ_PROBE = 1, FKEQ_ROGOWSKI = 2, FKEQ_COIL_CURRENT = 3 };
enum { FKEQ_PAIRBASIS = 0, FKEQ_TRIBASIS = 1 };

typedef struct {
    int32_t kind; /* FKEQ_FLUX_LOOP ... FKEQ_COIL_CURRENT */
    const char *name;
    double r, z, dir_r, dir_z;
    int32_t coil;
    double value, sigma;
} fkeq_diagnostic;

typedef struct {
    int32_t n_p, n_ff;        /* pairbasis: 1 to 3 each; tribasis: 1, and 1 or 2 */
    double tikhonov;          /* >= 0, on the scaled profile coefficients */
    int32_t current_limits;   /* the circuits' limits as inequalities */
    int32_t falling_pressure; /* p' of a pressure falling outward */
    double tol, relax;
    int32_t max_iterations, min_domain_points;
    int32_t vertical_shift;   /* a fitted rigid vertical shift (recon.h) */
    int32_t basis;            /* FKEQ_PAIRBASIS or FKEQ_TRIBASIS */
    int32_t anderson;         /* past iterations mixed (Anderson), 0 to 8 */
} fkeq_recon_options;

typedef struct {
    int32_t status, iterations, n_used, limited, domain_points;
    double change, chi2, ip, beta_p, r_axis, z_axis, psi_axis, psi_boundary;
} fkeq_recon_summary;

typedef struct fkeq_recon fkeq_recon;

void fkeq_recon_default_options(fkeq_recon_options *o);
int fkeq_recon_create(fkeq_recon **out, const fkeq_grid *grid, const fkeq_machine *machine,
                      int32_t n_diagnostics, const fkeq_diagnostic *diagnostics,
                      const fkeq_recon_options *options, char *err, size_t err_size);
void fkeq_recon_free(fkeq_recon *r);
int32_t fkeq_recon_nunknowns(const fkeq_recon *r);
/* Starts a fit of values (n_diagnostics, NaN: missing; NULL: the
 * diagnostics' own) with sigmas (NULL: the diagnostics' own); warm non-zero
 * starts from the last map (a cold start needs a Rogowski reading). */
int fkeq_recon_begin(fkeq_recon *r, const double *values, const double *sigmas, int warm);
int fkeq_recon_iterate(fkeq_recon *r);
/* The control loop's step: begin warm from the last map with new values,
 * then at most max_iterations iterations; FKEQ_RUNNING when the budget ran
 * out first (the next step goes on from there). */
int fkeq_recon_step(fkeq_recon *r, const double *values, int32_t max_iterations);
int fkeq_recon_summary_of(const fkeq_recon *r, fkeq_recon_summary *out);
int fkeq_recon_unknowns(const fkeq_recon *r, double *u); /* a_P, a_T (map form), circuits */
int fkeq_recon_psi(const fkeq_recon *r, double *psi);
int fkeq_recon_boundary(fkeq_recon *r, int32_t n_rays, double *r_out, double *z_out);
const char *fkeq_recon_message(const fkeq_recon *r);

#ifdef __cplusplus
}
#endif

#endif

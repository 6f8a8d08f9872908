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

#ifdef __cplusplus
}
#endif

#endif

/* The C interface from C itself: the header is plain C, and a solve of a
 * small machine runs through it. Called by the C++ test. */
#include <math.h>
#include <stdio.h>

#include "eqcore/fkeq.h"

/* Returns fkeq_create's status as soon as it is not FKEQ_RUNNING; *r_axis is then left unset and
   message holds whatever fkeq_create wrote. Otherwise it returns the solve's status, with the
   solver's message copied into message and cut to size. */
int fkeq_c_solve(double *r_axis, char *message, size_t size) {
    fkeq_coil coils[4] = {
        {"CS", 0.18, 0.0, 0.08, 1.6, 100, -2e4, 2e4, 0, 0, NULL, 1.0, 0, 0.0},
        {"PFU", 1.1, 1.4, 0.15, 0.15, 50, -2e4, 2e4, 0, 0, NULL, 1.0, 0, 0.0},
        {"PFL", 1.1, -1.4, 0.15, 0.15, 50, -2e4, 2e4, 0, 0, NULL, 1.0, 0, 0.0},
        {"PFO", 2.0, 0.0, 0.15, 0.2, 50, -2e4, 2e4, 0, 0, NULL, 1.0, 0, 0.0}};
    const double lr[4] = {0.45, 1.6, 1.6, 0.45}, lz[4] = {-1.0, -1.0, 1.0, 1.0};
    /* Three rows of four numbers each, matching c.n_isoflux = 3 below; the first pair, (1.33,
       0.0), is the same in every row. */
    const double iso[12] = {1.33, 0.0, 0.67, 0.0, 1.33, 0.0, 1.0, 0.45, 1.33, 0.0, 1.0, -0.45};
    fkeq_grid grid = {0.3, 1.8, -1.2, 1.2, 33, 33};
    fkeq_machine machine = {4, coils, 4, lr, lz, INFINITY};
    fkeq_constraints c;
    fkeq_options o;
    fkeq_profiles p;
    fkeq_solver *s = NULL;
    fkeq_summary sum;
    int status;
    fkeq_default_constraints(&c);
    c.n_isoflux = 3;
    c.isoflux = iso;
    fkeq_default_options(&o);
    fkeq_default_profiles(&p);
    p.ip = 2e5;
    p.pressure_kind = FKEQ_PRESSURE_AXIS;
    p.pressure = 5e3;
    status = fkeq_create(&s, &grid, &machine, &c, &o, message, size);
    if (status != FKEQ_RUNNING) return status;
    status = fkeq_solve(s, &p, 0);
    /* The summary is read whatever the solve returned, so *r_axis is set on failure too. */
    fkeq_summary_of(s, &sum);
    *r_axis = sum.r_axis;
    /* The text comes from s, so it is copied before fkeq_free(s) releases the solver. */
    snprintf(message, size, "%s", fkeq_message(s));
    fkeq_free(s);
    return status;
}

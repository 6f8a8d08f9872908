// The C interface over the core (fkeq.h): plain C types in, statuses out,
// every exception caught at this boundary.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "eqcore/eqcore.h"
#include "eqcore/fkeq.h"
#include "eqcore/recon.h"

// Opaque handle behind the C solver calls: it owns the core solver and its workspace, keeps the
// options and profile settings passed to the core, and holds a status that fkeq_iterate returns
// unchanged until fkeq_begin resets it.
struct fkeq_solver {
    std::unique_ptr<eqcore::Solver> solver;
    std::unique_ptr<eqcore::Workspace> ws;
    eqcore::SolveOptions options;
    eqcore::ProfileSettings profiles;
    // Scratch for fkeq_boundary, set up by fkeq_create: t from the grid diagonal's length
    // hypot(dr, dz) and 0 over kContourPoints points, tt and pp sized to kContourPoints.
    std::vector<double> t, tt, pp;
    // Set by the first iterate that returns any status other than running, failures included;
    // fkeq_begin honours warm only once this is true.
    bool solved = false;
    int status = FKEQ_RUNNING;
    // Filled through copy_message, so longer text is cut to 639 characters plus the terminating
    // NUL.
    char message[640] = "";
};

namespace {

// Maps a core error to a C status by its identifier; any other identifier, such as the "eq:input"
// errors thrown in fkeq_begin, gives FKEQ_INVALID.
int fail_status(const eqcore::Error &e) {
    if (e.identifier == "eq:singularFit") return FKEQ_SINGULAR_FIT;
    if (e.identifier == "eq:plasmaLost") return FKEQ_LOST;
    if (e.identifier == "eq:noConvergence") return FKEQ_NO_CONVERGENCE;
    return FKEQ_INVALID;
}

// strncpy copies at most size-1 bytes and does not terminate a cut string, so the last byte is set
// by hand; e.g. size 8 and "out of memory" leave "out of " and a NUL. A null dst or size 0 writes
// nothing.
void copy_message(char *dst, size_t size, const char *text) {
    if (!dst || size == 0) return;
    std::strncpy(dst, text, size - 1);
    dst[size - 1] = '\0';
}

// A null pointer keeps the core defaults; otherwise every field is taken from o, so callers should
// fill o with fkeq_default_options first and change only what they need.
eqcore::SolveOptions options_of(const fkeq_options *o) {
    eqcore::SolveOptions s;
    if (!o) return s;
    s.tol = o->tol;
    s.relax = o->relax;
    s.max_iterations = o->max_iterations;
    s.order = o->order;
    s.anderson = o->anderson;
    s.shape_tolerance = o->shape_tolerance;
    s.xpoint_tolerance = o->xpoint_tolerance;
    s.min_domain_points = o->min_domain_points;
    return s;
}

// Reads ncoils entries of machine->coils, so callers check coils for null first; null name or
// circuit strings become empty and a nonzero fixed becomes true.
eqcore::MachineDesign machine_spec_of(const fkeq_machine *machine) {
    eqcore::MachineDesign m;
    for (int32_t k = 0; k < machine->ncoils; ++k) {
        const fkeq_coil &c = machine->coils[k];
        eqcore::CoilDesign s;
        s.name = c.name ? c.name : "";
        s.r = c.r;
        s.z = c.z;
        s.dr = c.dr;
        s.dz = c.dz;
        s.turns = c.turns;
        s.i_min = c.i_min;
        s.i_max = c.i_max;
        s.n_r = c.n_r;
        s.n_z = c.n_z;
        s.circuit = c.circuit ? c.circuit : "";
        s.circuit_sign = c.circuit_sign;
        s.fixed = c.fixed != 0;
        s.current = c.current;
        m.coils.push_back(s);
    }
    // The limiter arrays are read only when nlimiter > 0, so they may be null for a machine
    // without a limiter.
    if (machine->nlimiter > 0) {
        m.limiter_r.assign(machine->limiter_r, machine->limiter_r + machine->nlimiter);
        m.limiter_z.assign(machine->limiter_z, machine->limiter_z + machine->nlimiter);
    }
    m.total_current_limit = machine->total_current_limit;
    return m;
}

}  // namespace

extern "C" {

// Zeroing leaves every target count at 0, so a default constraint set has no isoflux, X-point or
// flux-value targets, only unit weights and the regularisation.
void fkeq_default_constraints(fkeq_constraints *c) {
    std::memset(c, 0, sizeof *c);
    c->isoflux_weight = c->xpoint_weight = c->psival_weight = 1;
    c->tikhonov = 1e-4;
}

// Copies a default-constructed SolveOptions, so options_of applied to the result gives the core
// defaults back.
void fkeq_default_options(fkeq_options *o) {
    const eqcore::SolveOptions s;
    o->tol = s.tol;
    o->relax = s.relax;
    o->max_iterations = s.max_iterations;
    o->order = s.order;
    o->anderson = s.anderson;
    o->shape_tolerance = s.shape_tolerance;
    o->xpoint_tolerance = s.xpoint_tolerance;
    o->min_domain_points = s.min_domain_points;
}

// One coefficient each for pressure and FF, both set to 1; the counts stay within the 1-to-3 range
// fkeq_begin accepts.
void fkeq_default_profiles(fkeq_profiles *p) {
    std::memset(p, 0, sizeof *p);
    p->n_p = p->n_ff = 1;
    p->p_shape[0] = p->ff_shape[0] = 1;
}

// Builds the solver in order: grid, machine and targets, then the Solver, then the option check
// against its grid, then the workspace and boundary scratch. Returns FKEQ_RUNNING on success; on
// failure the status from fail_status or FKEQ_NO_MEMORY, with text in err.
int fkeq_create(fkeq_solver **out, const fkeq_grid *grid, const fkeq_machine *machine,
                const fkeq_constraints *constraints, const fkeq_options *options, char *err,
                size_t err_size) {
    // Cleared first so the caller sees null on every failure path, including exceptions.
    if (out) *out = nullptr;
    // coils is required even when ncoils is 0.
    if (!out || !grid || !machine || !constraints || !machine->coils) {
        copy_message(err, err_size, "fkeq_create: a required argument is NULL");
        return FKEQ_INVALID;
    }
    try {
        eqcore::GridBox g{grid->r_min, grid->r_max, grid->z_min, grid->z_max, grid->nr, grid->nz};
        eqcore::MachineDesign m = machine_spec_of(machine);
        eqcore::ShapeTargets c;
        // Flat target arrays with 4 doubles per isoflux target, 2 per X-point and 3 per flux
        // value; e.g. n_isoflux = 5 reads 20 doubles.
        c.isoflux.assign(constraints->isoflux, constraints->isoflux + 4 * constraints->n_isoflux);
        c.xpoints.assign(constraints->xpoints, constraints->xpoints + 2 * constraints->n_xpoints);
        c.psivals.assign(constraints->psivals, constraints->psivals + 3 * constraints->n_psivals);
        c.isoflux_weight = constraints->isoflux_weight;
        c.xpoint_weight = constraints->xpoint_weight;
        c.psival_weight = constraints->psival_weight;
        c.tikhonov = constraints->tikhonov;
        auto s = std::make_unique<fkeq_solver>();
        s->options = options_of(options);
        s->solver = std::make_unique<eqcore::Solver>(g, m, c);
        // Needs the solver's grid, so it can only run after the Solver exists; a rejected option
        // throws and the partly built handle is freed by its unique_ptr.
        eqcore::check_options(s->options, *s->solver->grid);
        s->ws = std::make_unique<eqcore::Workspace>(*s->solver);
        const eqcore::Grid &gr = *s->solver->grid;
        s->t = eqcore::linspace(std::hypot(gr.r[gr.nr - 1] - gr.r[0], gr.z[gr.nz - 1] - gr.z[0]),
                                0.0, eqcore::kContourPoints);
        s->tt.resize(eqcore::kContourPoints);
        s->pp.resize(eqcore::kContourPoints);
        // fkeq_begin accepts at most 3 coefficients per profile, so later assigns fit this
        // capacity.
        s->profiles.p_shape.reserve(3);
        s->profiles.ff_shape.reserve(3);
        *out = s.release();
        return FKEQ_RUNNING;
    } catch (const eqcore::Error &e) {
        copy_message(err, err_size, e.what());
        return fail_status(e);
    } catch (const std::bad_alloc &) {
        copy_message(err, err_size, "fkeq_create: out of memory");
        return FKEQ_NO_MEMORY;
    }
}

void fkeq_free(fkeq_solver *s) { delete s; }

// Validates and stores the profiles, then starts a solve, warm from the last current density only
// when a previous solve has ended; resets status and message so fkeq_iterate runs again. A core
// error leaves the failure status stored, and fkeq_iterate then returns it.
int fkeq_begin(fkeq_solver *s, const fkeq_profiles *p, int warm) {
    if (!s || !p) return FKEQ_INVALID;
    try {
        s->profiles.ip = p->ip;
        // FKEQ_PRESSURE_AXIS maps to 1, FKEQ_PRESSURE_BETA_P to 2, any other value to 0; the check
        // below then rejects kinds outside 0 to 2.
        s->profiles.pressure = static_cast<eqcore::ProfileSettings::Pressure>(
            p->pressure_kind == FKEQ_PRESSURE_AXIS ? 1 : p->pressure_kind == FKEQ_PRESSURE_BETA_P ? 2 : 0);
        if (p->pressure_kind < 0 || p->pressure_kind > 2)
            throw eqcore::Error("eq:input", "fkeq_begin: pressure_kind must be 0, 1 or 2");
        if (p->n_p < 1 || p->n_p > 3 || p->n_ff < 1 || p->n_ff > 3)
            throw eqcore::Error("eq:input", "fkeq_begin: n_p and n_ff must be 1 to 3");
        s->profiles.pressure_value = p->pressure;
        s->profiles.p_shape.assign(p->p_shape, p->p_shape + p->n_p);
        s->profiles.ff_shape.assign(p->ff_shape, p->ff_shape + p->n_ff);
        // The last solve's current density lives in the workspace already.
        s->solver->begin(*s->ws, s->profiles, s->options,
                         warm && s->solved ? s->solver->last_current_density(*s->ws) : nullptr);
        s->status = FKEQ_RUNNING;
        s->message[0] = '\0';
        return FKEQ_RUNNING;
    } catch (const eqcore::Error &e) {
        copy_message(s->message, sizeof s->message, e.what());
        return s->status = fail_status(e);
    }
}

// Once the status is not running it is returned without touching the core, so iterating after the
// end is harmless and repeats the last result.
int fkeq_iterate(fkeq_solver *s) {
    if (!s) return FKEQ_INVALID;
    if (s->status != FKEQ_RUNNING) return s->status;
    const int st = s->solver->iterate(*s->ws);
    // Any ending, failure included, marks the handle as solved and keeps the core's message.
    if (st != eqcore::Solver::kRunning) {
        s->solved = true;
        copy_message(s->message, sizeof s->message, eqcore::Solver::message(*s->ws));
    }
    return s->status = st;
}

// Loops with no count of its own: it ends when fkeq_begin fails or fkeq_iterate returns a status
// other than FKEQ_RUNNING.
int fkeq_solve(fkeq_solver *s, const fkeq_profiles *p, int warm) {
    int st = fkeq_begin(s, p, warm);
    while (st == FKEQ_RUNNING) st = fkeq_iterate(s);
    return st;
}

// Fills o from the workspace's current snapshot, valid mid-solve too, and returns the stored
// status; axis holds r, z and psi in that order.
int fkeq_summary_of(const fkeq_solver *s, fkeq_summary *o) {
    if (!s || !o) return FKEQ_INVALID;
    const eqcore::Solver::Snapshot n = s->solver->snapshot(*s->ws);
    o->status = s->status;
    o->iterations = n.iterations;
    o->limited = n.limited;
    o->domain_points = n.domain_points;
    o->n_xpoints = n.n_xpoints;
    o->change = n.change;
    o->r_axis = n.axis[0];
    o->z_axis = n.axis[1];
    o->psi_axis = n.axis[2];
    o->psi_boundary = n.psi_boundary;
    o->ip = n.ip;
    o->p_axis = n.p_axis;
    o->beta_p = n.beta_p;
    o->xpoint_r = n.xpoint[0];
    o->xpoint_z = n.xpoint[1];
    return s->status;
}

int32_t fkeq_ncoils(const fkeq_solver *s) { return s ? s->solver->machine->ncoils : 0; }

// coils must hold fkeq_ncoils(s) doubles.
int fkeq_currents(const fkeq_solver *s, double *coils) {
    if (!s || !coils) return FKEQ_INVALID;
    const double *c = s->solver->last_currents(*s->ws);
    std::copy(c, c + s->solver->machine->ncoils, coils);
    return s->status;
}

// psi must hold nz*nr doubles; the product is taken in size_t so large grids do not overflow int.
int fkeq_psi(const fkeq_solver *s, double *psi) {
    if (!s || !psi) return FKEQ_INVALID;
    const double *m = s->solver->last_map(*s->ws);
    const eqcore::Grid &g = *s->solver->grid;
    std::copy(m, m + static_cast<size_t>(g.nz) * g.nr, psi);
    return s->status;
}

// n must be 1 to 720; the handle is non-const because its t, tt and pp buffers are passed as
// writable arrays.
int fkeq_boundary(fkeq_solver *s, int32_t n, double *r, double *z) {
    if (!s || !r || !z || n < 1 || n > 720) return FKEQ_INVALID;
    s->solver->last_boundary(*s->ws, n, s->t.data(), s->tt.data(), s->pp.data(), r, z);
    return s->status;
}

const char *fkeq_message(const fkeq_solver *s) { return s ? s->message : "fkeq: no solver"; }

/* --- Reconstruction ------------------------------------------------------- */

struct fkeq_recon {
    // Reconstruction counterpart of fkeq_solver, with the same sticky status and message rules.
    std::unique_ptr<eqcore::Reconstructor> recon;
    std::unique_ptr<eqcore::ReconWorkspace> ws;
    std::vector<double> t, tt, pp;
    // Whether the workspace holds a map a warm fkeq_recon_begin can start from.
    bool have_map = false;
    int status = FKEQ_RUNNING;
    char message[640] = "";
};

void fkeq_recon_default_options(fkeq_recon_options *o) {
    const eqcore::ReconOptions d;
    o->n_p = d.n_p;
    o->n_ff = d.n_ff;
    o->tikhonov = d.tikhonov;
    o->current_limits = d.current_limits;
    o->falling_pressure = d.falling_pressure;
    o->tol = d.tol;
    o->relax = d.relax;
    o->max_iterations = d.max_iterations;
    o->min_domain_points = d.min_domain_points;
    o->vertical_shift = d.vertical_shift;
    o->basis = d.basis;
    o->anderson = d.anderson;
}

// Requires at least one diagnostic; kind and basis are cast from their C integers as given.
int fkeq_recon_create(fkeq_recon **out, const fkeq_grid *grid, const fkeq_machine *machine,
                      int32_t nd, const fkeq_diagnostic *diagnostics,
                      const fkeq_recon_options *options, char *err, size_t err_size) {
    if (out) *out = nullptr;
    if (!out || !grid || !machine || !machine->coils || !diagnostics || nd < 1) {
        copy_message(err, err_size, "fkeq_recon_create: a required argument is NULL or nd < 1");
        return FKEQ_INVALID;
    }
    try {
        eqcore::GridBox g{grid->r_min, grid->r_max, grid->z_min, grid->z_max, grid->nr, grid->nz};
        std::vector<eqcore::Diagnostic> d(nd);
        for (int32_t k = 0; k < nd; ++k) {
            const fkeq_diagnostic &x = diagnostics[k];
            d[k].kind = static_cast<eqcore::Diagnostic::Kind>(x.kind);
            d[k].name = x.name ? x.name : "";
            d[k].r = x.r;
            d[k].z = x.z;
            d[k].dir_r = x.dir_r;
            d[k].dir_z = x.dir_z;
            d[k].coil = x.coil;
            d[k].value = x.value;
            d[k].sigma = x.sigma;
        }
        eqcore::ReconOptions o;
        // A null options pointer keeps the ReconOptions defaults; otherwise every field is
        // replaced, integer flags becoming true when nonzero.
        if (options) {
            o.n_p = options->n_p;
            o.n_ff = options->n_ff;
            o.tikhonov = options->tikhonov;
            o.current_limits = options->current_limits != 0;
            o.falling_pressure = options->falling_pressure != 0;
            o.tol = options->tol;
            o.relax = options->relax;
            o.max_iterations = options->max_iterations;
            o.min_domain_points = options->min_domain_points;
            o.vertical_shift = options->vertical_shift != 0;
            o.basis = static_cast<eqcore::ReconOptions::Basis>(options->basis);
            o.anderson = options->anderson;
        }
        auto r = std::make_unique<fkeq_recon>();
        r->recon = std::make_unique<eqcore::Reconstructor>(
            std::make_shared<eqcore::Grid>(g),
            std::make_shared<eqcore::Machine>(machine_spec_of(machine)), d, o);
        r->ws = std::make_unique<eqcore::ReconWorkspace>(*r->recon);
        const eqcore::Grid &gr = *r->recon->grid;
        r->t = eqcore::linspace(std::hypot(gr.r[gr.nr - 1] - gr.r[0], gr.z[gr.nz - 1] - gr.z[0]),
                                0.0, eqcore::kContourPoints);
        r->tt.resize(eqcore::kContourPoints);
        r->pp.resize(eqcore::kContourPoints);
        *out = r.release();
        return FKEQ_RUNNING;
    } catch (const eqcore::Error &e) {
        copy_message(err, err_size, e.what());
        return fail_status(e);
    } catch (const std::bad_alloc &) {
        copy_message(err, err_size, "fkeq_recon_create: out of memory");
        return FKEQ_NO_MEMORY;
    }
}

void fkeq_recon_free(fkeq_recon *r) { delete r; }

int32_t fkeq_recon_nunknowns(const fkeq_recon *r) { return r ? r->recon->nu : 0; }

// Starts a fit, warm from the last map and current density when one is kept; the status is read
// from the summary afterwards, since begin can already end the fit, and the message is copied in
// that case.
int fkeq_recon_begin(fkeq_recon *r, const double *values, const double *sigmas, int warm) {
    if (!r) return FKEQ_INVALID;
    try {
        // The last map lives in the workspace already; begin copies it
        // onto itself only when it is the same array.
        const bool w = warm && r->have_map;
        r->recon->begin(*r->ws, values, sigmas, w ? r->recon->last_map(*r->ws) : nullptr,
                        w ? r->recon->last_current_density(*r->ws) : nullptr);
        r->message[0] = '\0';
        r->status = r->recon->summary(*r->ws).status;
        if (r->status != FKEQ_RUNNING)
            copy_message(r->message, sizeof r->message, eqcore::Reconstructor::message(*r->ws));
        return r->status;
    } catch (const eqcore::Error &e) {
        copy_message(r->message, sizeof r->message, e.what());
        return r->status = fail_status(e);
    }
}

int fkeq_recon_iterate(fkeq_recon *r) {
    if (!r) return FKEQ_INVALID;
    if (r->status != FKEQ_RUNNING) return r->status;
    int st = r->recon->iterate(*r->ws);
    // A raw code 4 from the core is reported as FKEQ_SINGULAR_FIT.
    if (st == 4) st = FKEQ_SINGULAR_FIT;
    // A converged fit, or one that ran out of iterations, leaves a map a later warm begin can use.
    if (st == FKEQ_CONVERGED || st == FKEQ_NO_CONVERGENCE) r->have_map = true;
    // A lost plasma or a singular fit leaves no map to go on from: the next
    // warm begin starts cold.
    if (st == FKEQ_LOST || st == FKEQ_SINGULAR_FIT) r->have_map = false;
    if (st != FKEQ_RUNNING)
        copy_message(r->message, sizeof r->message, eqcore::Reconstructor::message(*r->ws));
    return r->status = st;
}

// One tracking step: a warm begin with new values and null sigmas, then up to max_iterations
// iterations; max_iterations <= 0 only begins. A null r fails in begin, so r is never read here.
int fkeq_recon_step(fkeq_recon *r, const double *values, int32_t max_iterations) {
    int st = fkeq_recon_begin(r, values, nullptr, 1);
    for (int32_t k = 0; st == FKEQ_RUNNING && k < max_iterations; ++k) st = fkeq_recon_iterate(r);
    // A fit still running after its iterations keeps its partial map, so the next step starts from
    // it.
    if (st == FKEQ_RUNNING) r->have_map = true;  // go on from here at the next step
    return st;
}

int fkeq_recon_summary_of(const fkeq_recon *r, fkeq_recon_summary *o) {
    if (!r || !o) return FKEQ_INVALID;
    const eqcore::Reconstructor::Summary s = r->recon->summary(*r->ws);
    o->status = r->status;
    o->iterations = s.iterations;
    o->n_used = s.n_used;
    o->limited = s.limited;
    o->domain_points = s.domain_points;
    o->change = s.change;
    o->chi2 = s.chi2;
    o->ip = s.ip;
    o->beta_p = s.beta_p;
    o->r_axis = s.r_axis;
    o->z_axis = s.z_axis;
    o->psi_axis = s.psi_axis;
    o->psi_boundary = s.psi_boundary;
    return r->status;
}

// u must hold fkeq_recon_nunknowns(r) doubles.
int fkeq_recon_unknowns(const fkeq_recon *r, double *u) {
    if (!r || !u) return FKEQ_INVALID;
    const double *x = r->recon->last_unknowns(*r->ws);
    std::copy(x, x + r->recon->nu, u);
    return r->status;
}

// psi must hold nz*nr doubles.
int fkeq_recon_psi(const fkeq_recon *r, double *psi) {
    if (!r || !psi) return FKEQ_INVALID;
    const double *m = r->recon->last_map(*r->ws);
    const eqcore::Grid &g = *r->recon->grid;
    std::copy(m, m + static_cast<size_t>(g.nz) * g.nr, psi);
    return r->status;
}

// Same range and scratch use as fkeq_boundary: n must be 1 to 720.
int fkeq_recon_boundary(fkeq_recon *r, int32_t n, double *br, double *bz) {
    if (!r || !br || !bz || n < 1 || n > 720) return FKEQ_INVALID;
    r->recon->last_boundary(*r->ws, n, r->t.data(), r->tt.data(), r->pp.data(), br, bz);
    return r->status;
}

const char *fkeq_recon_message(const fkeq_recon *r) { return r ? r->message : "fkeq: no reconstruction"; }

}  // extern "C"

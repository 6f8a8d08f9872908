// The Octave and MATLAB gateway of the equilibrium core: one MEX function,
// eqcore(COMMAND, ...), that the eq*.m functions call. It converts structs
// and arrays to the core's settings and its results back to structs; every
// algorithm step is the core's.
//
//   g   = eqcore('grid', [rmin rmax], [zmin zmax], nr, nz)
//   F   = eqcore('solve_fixed', g, FB, J, order)
//   [F, FB] = eqcore('plasma_flux', g, J, order)
//   info = eqcore('machine', machine)
//   [G, Br, Bz] = eqcore('machine_flux', machine, r, z)
//   [psi, Br, Bz] = eqcore('filament', r, z, rc, zc)      (same-size arrays)
//   w   = eqcore('self_flux', r, h)
//   eqcore('profiles', p)                                    (checks only)
//   d   = eqcore('domain', g, F, limiter, sense)
//   [J, state] = eqcore('current', g, p, F, d)
//   b   = eqcore('contour', g, F, d, n)
//   info = eqcore('coilfit', g, machine, constraints)
//   [I, ok] = eqcore('coilfit', g, machine, constraints, psi_plasma)
//   [res, err] = eqcore('freeboundary', g, machine, constraints, p, options, warm_J)
//   [values, sigmas] = eqcore('synthetic', g, machine, diagnostics, res, sigma_rel, noise, seed)
//   rec = eqcore('reconstruct', g, machine, diagnostics, options, values, sigmas, warm_psi, warm_J)
//   ring = eqcore('ring', machine, r0, z0, a, b, n, coil_currents)   (kind, name, r, z, dir_r, dir_z)
//
// g is a grid struct (its field given = [rmin rmax zmin zmax nr nz] is what
// is read). Every refusal or failure is raised as an error with the core's
// identifier ("eq:input", "eq:singularFit", "eq:plasmaLost"); 'freeboundary'
// raises none for a lost plasma or a missed tolerance: err is then a struct
// (identifier, message) and res the last state, else err is [].
//
// Set-up reuse: grids and solvers (Green's functions, boundary matrix, coil
// fit; a reconstruction's diagnostic responses) are kept in small caches
// keyed by the exact bytes of the inputs they were made from, so a caller passes plain data each time and never holds a
// handle that could dangle; a solve on a machine already seen skips the
// set-up. The caches free everything when the MEX file is cleared.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "eqcore/eqcore.h"
#include "eqcore/geqdsk.h"
#include "eqcore/physics.h"
#include "eqcore/recon.h"
#include "gateway/gateway.h"
#include "gateway/hostapi.h"
#if !defined(HOST_OCTAVE) && !defined(MATLAB_MEX_FILE)
// Structs and cells: MATLAB's libmx has them; here its stand-in declares them.
#include "mx_containers.h"
#endif

namespace {

using eqcore::Error;

// Every refusal of caller input ends here. The printf-style message is formatted into a 512-byte
// buffer, so longer text is cut to 511 characters. It is then thrown as an Error with identifier
// eq:input, which mexFunction catches and raises through the host once the call's objects are
// gone.
[[noreturn]] void refuse(const char *format, ...) __attribute__((format(printf, 1, 2)));
void refuse(const char *format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    throw Error("eq:input", text);
}

/* --- Reading inputs ----------------------------------------------------- */

const mxArray *field(const mxArray *s, const char *name) {
    // Reads element 1 of a struct, so a struct array gives only its first entry. Null, a
    // non-struct, an empty struct array or an absent field all give null, and callers take null to
    // mean the field was not given.
    if (!s || !mxIsStruct(s) || mxGetNumberOfElements(s) < 1) return nullptr;
    return mxGetField(s, 0, name);
}

// Checks only that a is a non-empty struct and returns a unchanged, so a caller can nest it inside
// field(...), as grid_settings does.
const mxArray *need_struct(const mxArray *a, const char *what) {
    if (!a || !mxIsStruct(a) || mxGetNumberOfElements(a) < 1)
        refuse("%s must be a struct", what);
    return a;
}

// The values of a real double array (logical and integer classes converted).
std::vector<double> values(const mxArray *a, const char *what) {
    std::vector<double> v;
    // Missing and empty inputs give an empty vector without any class check, so each caller
    // decides whether empty is allowed. scalar refuses it as 0 values, while scalar_or and rows_of
    // treat it as not given.
    if (!a || mxIsEmpty(a)) return v;
    if (mxIsComplex(a) || mxIsSparse(a) || !(mxIsNumeric(a) || mxIsLogical(a)))
        refuse("%s must be a real full numeric array, got %s", what, mxGetClassName(a));
    const size_t n = mxGetNumberOfElements(a);
    v.resize(n);
    const void *p = mxGetData(a);
    // Elements are copied in memory order, which for the host is column-major, and each class is
    // converted to double (a logical true becomes 1).
    switch (mxGetClassID(a)) {
    case mxDOUBLE_CLASS: std::copy_n(static_cast<const double *>(p), n, v.begin()); break;
    case mxSINGLE_CLASS: std::copy_n(static_cast<const float *>(p), n, v.begin()); break;
    case mxLOGICAL_CLASS: std::copy_n(static_cast<const mxLogical *>(p), n, v.begin()); break;
    case mxINT8_CLASS: std::copy_n(static_cast<const int8_t *>(p), n, v.begin()); break;
    case mxUINT8_CLASS: std::copy_n(static_cast<const uint8_t *>(p), n, v.begin()); break;
    case mxINT32_CLASS: std::copy_n(static_cast<const int32_t *>(p), n, v.begin()); break;
    // Only the classes listed above are read. Any other numeric class, such as int16 or uint32, is
    // refused here even though it passed the numeric test above.
    default: refuse("%s must be double, got %s", what, mxGetClassName(a));
    }
    return v;
}

// Refuses NaN and both infinities, and reports the first offending value with a 1-based position,
// matching how the host numbers elements.
std::vector<double> finite_values(const mxArray *a, const char *what) {
    std::vector<double> v = values(a, what);
    for (size_t k = 0; k < v.size(); ++k)
        if (!std::isfinite(v[k])) refuse("%s must be finite, got %g at position %zu", what, v[k], k + 1);
    return v;
}

// Any shape with exactly one element passes; an empty array gets the message with 0 values.
double scalar(const mxArray *a, const char *what) {
    std::vector<double> v = values(a, what);
    if (v.size() != 1) refuse("%s must be a scalar, got %zu values", what, v.size());
    return v[0];
}

// Empty or absent gives fallback, so a struct field set to [] means the default rather than an
// error.
double scalar_or(const mxArray *a, const char *what, double fallback) {
    return (!a || mxIsEmpty(a)) ? fallback : scalar(a, what);
}

// A count or option that must be a whole number (no fraction, finite).
int32_t whole(double v, const char *what) {
    // Refuses NaN, infinities and fractions: 3.0 passes, 2.5 does not.
    if (!std::isfinite(v) || v != std::floor(v))
        refuse("%s must be a whole number, got %g", what, v);
    // After the whole-number check the value is clamped into the int32 range before the cast, so
    // 3e9 becomes 2147483647 and -5e9 becomes -2147483648 rather than being converted out of
    // range. Callers that need a narrower range check the clamped value afterwards, as contour
    // does for n.
    return static_cast<int32_t>(std::min(std::max(v, -2147483648.0), 2147483647.0));
}

std::string text(const mxArray *a, const char *what) {
    if (!a || mxIsEmpty(a)) return "";
    if (!mxIsChar(a)) refuse("%s must be text", what);
    // The extra byte holds the terminating zero that mxGetString writes. An empty or absent array
    // has already returned an empty string above, which callers treat as not given (an unnamed
    // coil gets its index).
    std::vector<char> buf(mxGetNumberOfElements(a) + 1);
    mxGetString(a, buf.data(), buf.size());
    return buf.data();
}

// An n-by-per array read row by row (r z ... of each entry in turn).
std::vector<double> rows_of(const mxArray *a, size_t per, const char *what) {
    // Turns an m-by-per host matrix, stored column-major, into per values for each row, laid out
    // one row after another. The callers read this layout in pairs, triples or quadruples.
    std::vector<double> out;
    if (!a || mxIsEmpty(a)) return out;
    std::vector<double> v = values(a, what);
    const size_t m = mxGetM(a), n = mxGetN(a);
    if (n != per) refuse("%s must have %zu columns, got a %zu-by-%zu array", what, per, m, n);
    out.resize(v.size());
    // Example with per 2: the host matrix [1 2; 3 4] is held as 1 3 2 4. Element (i, j) at v[i +
    // m*j] lands at out[i*2 + j], giving 1 2 3 4. An array with any other column count is refused
    // even if its element count would fit.
    for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j < per; ++j) out[i * per + j] = v[i + m * j];
    return out;
}

// Only given is read, so any other field of the grid struct is ignored and the grid is found or
// rebuilt from these six numbers alone. nr and nz must be whole; no range of the box is checked
// here.
eqcore::GridBox grid_settings(const mxArray *g) {
    const mxArray *s = field(need_struct(g, "the grid"), "given");
    std::vector<double> v = values(s, "grid.given");
    if (v.size() != 6) refuse("the grid must be one that eqgrid made (its given has 6 values)");
    eqcore::GridBox given;
    given.r_min = v[0];
    given.r_max = v[1];
    given.z_min = v[2];
    given.z_max = v[3];
    given.nr = whole(v[4], "grid: nr");
    given.nz = whole(v[5], "grid: nz");
    return given;
}

// Builds the machine design from a struct whose coils field is a struct array with one entry per
// coil; an empty struct array gives a machine with no coils. Every coil field is optional, with
// the default written in its num call.
eqcore::MachineDesign machine_settings(const mxArray *m) {
    need_struct(m, "the machine");
    const mxArray *coils = field(m, "coils");
    if (!coils || !mxIsStruct(coils)) refuse("machine.coils must be a struct array (see eqmachine)");
    eqcore::MachineDesign given;
    const size_t n = mxGetNumberOfElements(coils);
    for (size_t k = 0; k < n; ++k) {
        eqcore::CoilDesign c;
        auto get = [&](const char *name) { return mxGetField(coils, k, name); };
        char what[160];
        c.name = text(get("name"), "coil name");
        // An unnamed coil is named by its 1-based position, so the third coil becomes "3". This
        // name labels error messages and is what coil_current diagnostics look up.
        if (c.name.empty()) c.name = std::to_string(k + 1);
        auto num = [&](const char *name, double fallback) {
            std::snprintf(what, sizeof what, "coil %s: %s", c.name.c_str(), name);
            return scalar_or(get(name), what, fallback);
        };
        c.r = num("r", 0);
        c.z = num("z", 0);
        c.dr = num("dr", 0);
        c.dz = num("dz", 0);
        c.turns = num("turns", 1);
        // The current limits default to minus and plus infinity, since 1.0/0.0 is infinite in IEEE
        // arithmetic.
        c.i_min = num("imin", -1.0 / 0.0);
        c.i_max = num("imax", 1.0 / 0.0);
        c.spacing = num("spacing", 0);
        c.n_r = whole(num("n_r", 0), what);  // num() left "coil NAME: n_r" in what
        c.n_z = whole(num("n_z", 0), what);
        std::snprintf(what, sizeof what, "coil %s: poly_r", c.name.c_str());
        c.poly_r = values(get("poly_r"), what);
        std::snprintf(what, sizeof what, "coil %s: poly_z", c.name.c_str());
        c.poly_z = values(get("poly_z"), what);
        std::snprintf(what, sizeof what, "coil %s: circuit", c.name.c_str());
        c.circuit = text(get("circuit"), what);
        c.circuit_sign = num("circuit_sign", 1);
        c.current = num("current", 0);
        // Any nonzero fixed counts as true, so 2 and -1 both fix the coil.
        c.fixed = num("fixed", 0) != 0;
        given.coils.push_back(std::move(c));
    }
    // The limiter is an n-by-2 [r z] list that is split into separate r and z vectors; an absent
    // limiter leaves both empty.
    std::vector<double> lim = rows_of(field(m, "limiter"), 2, "machine.limiter");
    for (size_t k = 0; k < lim.size(); k += 2) {
        given.limiter_r.push_back(lim[k]);
        given.limiter_z.push_back(lim[k + 1]);
    }
    // Defaults to plus infinity when absent or empty.
    given.total_current_limit =
        scalar_or(field(m, "total_current_limit"), "machine.total_current_limit", 1.0 / 0.0);
    return given;
}

// An empty or absent argument returns the defaults with no shape targets. Otherwise each target
// list is read as rows: isoflux takes 4 numbers per row, xpoints 2 and psivals 3. The weights
// default to 1 and tikhonov to 1e-4.
eqcore::ShapeTargets constraint_settings(const mxArray *c) {
    eqcore::ShapeTargets given;
    if (!c || mxIsEmpty(c)) return given;
    need_struct(c, "the constraints");
    given.isoflux = rows_of(field(c, "isoflux"), 4, "constraints.isoflux");
    given.xpoints = rows_of(field(c, "xpoints"), 2, "constraints.xpoints");
    given.psivals = rows_of(field(c, "psivals"), 3, "constraints.psivals");
    given.isoflux_weight = scalar_or(field(c, "isoflux_weight"), "constraints.isoflux_weight", 1);
    given.xpoint_weight = scalar_or(field(c, "xpoint_weight"), "constraints.xpoint_weight", 1);
    given.psival_weight = scalar_or(field(c, "psival_weight"), "constraints.psival_weight", 1);
    given.tikhonov = scalar_or(field(c, "tikhonov"), "constraints.tikhonov", 1e-4);
    return given;
}

eqcore::ProfileSettings profile_settings(const mxArray *p) {
    need_struct(p, "the profiles");
    eqcore::ProfileSettings given;
    // ip is the one required field; every other field is optional.
    given.ip = scalar(field(p, "ip"), "profiles: ip");
    const mxArray *pa = field(p, "p_axis"), *bp = field(p, "beta_p");
    const bool has_pa = pa && !mxIsEmpty(pa), has_bp = bp && !mxIsEmpty(bp);
    // p_axis and beta_p choose the pressure mode. Giving both is refused, and giving neither
    // leaves the mode at the ProfileSettings default.
    if (has_pa && has_bp) refuse("profiles: give p_axis or beta_p, not both");
    if (has_pa) {
        given.pressure = eqcore::ProfileSettings::kAxis;
        given.pressure_value = scalar(pa, "profiles: p_axis");
    } else if (has_bp) {
        given.pressure = eqcore::ProfileSettings::kBetaP;
        given.pressure_value = scalar(bp, "profiles: beta_p");
    }
    if (field(p, "p_shape")) given.p_shape = values(field(p, "p_shape"), "profiles: p_shape");
    if (field(p, "ff_shape")) given.ff_shape = values(field(p, "ff_shape"), "profiles: ff_shape");
    given.fvac = scalar_or(field(p, "fvac"), "profiles: fvac", 0);
    const mxArray *shape = field(p, "shape");
    if (shape && !mxIsEmpty(shape)) {
        const std::string name = text(shape, "profiles: shape");
        // Only 'power' and 'table' change the shape. 'pairbasis' is accepted and keeps the
        // default, and any other name is refused.
        if (name == "power") given.shape = eqcore::ProfileSettings::kPower;
        else if (name == "table") given.shape = eqcore::ProfileSettings::kTable;
        else if (name != "pairbasis")
            refuse("profiles: shape must be 'pairbasis', 'power' or 'table', got '%s'", name.c_str());
    }
    given.alpha_m = scalar_or(field(p, "alpha_m"), "profiles: alpha_m", 1);
    given.alpha_n = scalar_or(field(p, "alpha_n"), "profiles: alpha_n", 1);
    if (field(p, "psi_n")) given.table_psi_n = values(field(p, "psi_n"), "profiles: psi_n");
    if (field(p, "pprime")) given.table_pprime = values(field(p, "pprime"), "profiles: pprime");
    if (field(p, "ffprime")) given.table_ffprime = values(field(p, "ffprime"), "profiles: ffprime");
    const mxArray *def = field(p, "beta_p_definition");
    // beta_p_definition 'area' matters only when beta_p was given: it turns kBetaP into
    // kBetaPArea. After p_axis, or with no pressure field, it is ignored.
    if (def && !mxIsEmpty(def) && text(def, "profiles: beta_p_definition") == "area" &&
        given.pressure == eqcore::ProfileSettings::kBetaP)
        given.pressure = eqcore::ProfileSettings::kBetaPArea;
    // Checked last, so a nonzero pressure_given overrides whatever mode p_axis or beta_p chose
    // above.
    if (scalar_or(field(p, "pressure_given"), "profiles: pressure_given", 0) != 0)
        given.pressure = eqcore::ProfileSettings::kGiven;
    // The core's own check runs on the assembled settings, so its refusals come after the field
    // reads above. The 'profiles' command calls this function only for these checks.
    eqcore::check_profiles(given);
    return given;
}

// Starts from the SolveOptions defaults and overrides only the fields that are present and
// non-empty. Each count goes through whole, so a fractional max_iterations, order or anderson is
// refused.
eqcore::SolveOptions solve_options(const mxArray *o) {
    eqcore::SolveOptions s;
    if (!o || mxIsEmpty(o)) return s;
    need_struct(o, "the options");
    s.tol = scalar_or(field(o, "tol"), "options: tol", s.tol);
    s.relax = scalar_or(field(o, "relax"), "options: relax", s.relax);
    s.max_iterations = whole(scalar_or(field(o, "max_iterations"), "options: max_iterations",
                                       s.max_iterations), "solve: max_iterations");
    s.order = whole(scalar_or(field(o, "order"), "options: order", s.order), "solve: order");
    s.anderson = whole(scalar_or(field(o, "anderson"), "options: anderson", s.anderson),
                       "solve: anderson");
    s.shape_tolerance = scalar_or(field(o, "shape_tolerance"), "options: shape_tolerance",
                                  s.shape_tolerance);
    s.xpoint_tolerance = scalar_or(field(o, "xpoint_tolerance"), "options: xpoint_tolerance",
                                   s.xpoint_tolerance);
    s.min_domain_points = whole(scalar_or(field(o, "min_domain_points"),
                                          "options: min_domain_points", s.min_domain_points),
                                "solve: min_domain_points");
    std::vector<double> shape = values(field(o, "initial_shape"), "options: initial_shape");
    if (!shape.empty()) {
        if (shape.size() != 4) refuse("solve: initial_shape takes [r0 z0 a kappa], got %zu values", shape.size());
        std::copy_n(shape.begin(), 4, s.initial_shape);  // the core checks the values
        s.has_initial_shape = true;
    }
    return s;
}

// A domain as eqdomain returns it: axis, psi_boundary, mask, limited, xpoints.
// A diagnostics struct array (EQDIAGNOSTICS): kind, name, r, z, direction,
// coil (a coil's name); value and sigma are passed apart, per call.
const char *const kDiagnosticKinds[4] = {"flux_loop", "probe", "rogowski", "coil_current"};

// Reads one eqcore::Diagnostic per struct element. ms is used only to turn a coil_current's coil
// name into that coil's 0-based index.
std::vector<eqcore::Diagnostic> diagnostics_of(const mxArray *d, const eqcore::MachineDesign &ms) {
    if (!d || !mxIsStruct(d) || mxGetNumberOfElements(d) < 1)
        refuse("diagnostics must be a non-empty struct array (see help eqdiagnostics)");
    const size_t n = mxGetNumberOfElements(d);
    std::vector<eqcore::Diagnostic> out(n);
    for (size_t k = 0; k < n; ++k) {
        char what[96];
        std::snprintf(what, sizeof what, "diagnostics(%zu)", k + 1);
        auto get = [&](const char *name) { return mxGetField(d, k, name); };
        eqcore::Diagnostic &x = out[k];
        const std::string kind = text(get("kind"), what);
        int found = -1;
        // The index found in kDiagnosticKinds is cast straight to Diagnostic::Kind, so that table
        // must keep the enum's order. The kinds table in the 'ring' command, which maps the other
        // way, must keep the same order.
        for (int q = 0; q < 4; ++q)
            if (kind == kDiagnosticKinds[q]) found = q;
        if (found < 0)
            refuse("%s: kind must be 'flux_loop', 'probe', 'rogowski' or 'coil_current', got '%s'",
                   what, kind.c_str());
        x.kind = static_cast<eqcore::Diagnostic::Kind>(found);
        x.name = text(get("name"), what);
        x.r = scalar_or(get("r"), what, 0);
        x.z = scalar_or(get("z"), what, 0);
        // direction is read, and so class-checked, for every kind, but only a probe uses it, and a
        // probe must give exactly two values.
        const std::vector<double> dir = values(get("direction"), what);
        if (x.kind == eqcore::Diagnostic::kProbe) {
            if (dir.size() != 2) refuse("%s: a probe's direction is [dir_r dir_z]", what);
            x.dir_r = dir[0];
            x.dir_z = dir[1];
        }
        if (x.kind == eqcore::Diagnostic::kCoilCurrent) {
            const std::string coil = text(get("coil"), what);
            // The first coil with a matching name wins, because the loop stops as soon as x.coil
            // is set. Duplicate coil names therefore resolve to the lowest index.
            for (size_t c = 0; c < ms.coils.size() && x.coil < 0; ++c)
                if (ms.coils[c].name == coil) x.coil = static_cast<int32_t>(c);
            if (x.coil < 0) refuse("%s: coil current '%s' names no coil of the machine", what, coil.c_str());
        }
        x.sigma = 1;  // the set-up's check; each call passes its own
    }
    return out;
}

// Like solve_options: empty gives the ReconOptions defaults, and each present field overrides one
// default.
eqcore::ReconOptions recon_options(const mxArray *o) {
    eqcore::ReconOptions r;
    if (!o || mxIsEmpty(o)) return r;
    need_struct(o, "the reconstruction options");
    const mxArray *basis = field(o, "basis");
    if (basis && !mxIsEmpty(basis)) {
        const std::string name = text(basis, "options: basis");
        // Only 'tribasis' changes the basis; 'pairbasis' keeps the default, and any other name is
        // refused.
        if (name == "tribasis") r.basis = eqcore::ReconOptions::kTriBasis;
        else if (name != "pairbasis")
            refuse("options: basis must be 'pairbasis' or 'tribasis', got '%s'", name.c_str());
    }
    auto count = [&](const char *name, int32_t fallback) {
        char what[64];
        std::snprintf(what, sizeof what, "options: %s", name);
        return whole(scalar_or(field(o, name), what, fallback), what);
    };
    // Any nonzero number counts as true; the bare field name serves as the error label.
    auto flag_of = [&](const char *name, bool fallback) {
        return scalar_or(field(o, name), name, fallback ? 1 : 0) != 0;
    };
    r.n_p = count("n_p", r.n_p);
    r.n_ff = count("n_ff", r.n_ff);
    r.max_iterations = count("max_iterations", r.max_iterations);
    r.min_domain_points = count("min_domain_points", r.min_domain_points);
    r.anderson = count("anderson", r.anderson);
    r.tikhonov = scalar_or(field(o, "tikhonov"), "options: tikhonov", r.tikhonov);
    r.tol = scalar_or(field(o, "tol"), "options: tol", r.tol);
    r.relax = scalar_or(field(o, "relax"), "options: relax", r.relax);
    r.fvac = scalar_or(field(o, "fvac"), "options: fvac", r.fvac);
    r.current_limits = flag_of("current_limits", r.current_limits);
    r.falling_pressure = flag_of("falling_pressure", r.falling_pressure);
    r.vertical_shift = flag_of("vertical_shift", r.vertical_shift);
    std::vector<double> shape = values(field(o, "initial_shape"), "options: initial_shape");
    if (!shape.empty()) {
        if (shape.size() != 4) refuse("options: initial_shape is [r0 z0 a kappa]");
        r.has_initial_shape = true;
        std::copy_n(shape.begin(), 4, r.initial_shape);
    }
    return r;
}

// Reads a domain from any struct with these field names, which lets result_of reuse it on an
// eqfreeboundary result. axis must be three finite values [r z psi], psi_boundary must be finite,
// and xpoints is an n-by-3 list.
eqcore::Domain domain_of(const mxArray *d, const eqcore::Grid &g) {
    need_struct(d, "the domain");
    eqcore::Domain dom;
    std::vector<double> axis = finite_values(field(d, "axis"), "domain: axis");
    if (axis.size() != 3) refuse("domain: axis must be [r z psi], got %zu values", axis.size());
    std::copy(axis.begin(), axis.end(), dom.axis);
    dom.psi_boundary = scalar(field(d, "psi_boundary"), "domain: psi_boundary");
    if (!std::isfinite(dom.psi_boundary)) refuse("domain: psi_boundary must be finite, got %g", dom.psi_boundary);
    dom.limited = scalar_or(field(d, "limited"), "domain: limited", 0) != 0;
    std::vector<double> x = rows_of(field(d, "xpoints"), 3, "domain: xpoints");
    dom.xpoints = x;
    // The mask is optional here. When it is absent, dom.mask stays empty and the callers that need
    // one refuse it themselves. When it is given, it must have exactly the interior's element
    // count, whatever its shape.
    const mxArray *mask = field(d, "mask");
    if (mask) {
        std::vector<double> m = values(mask, "domain: mask");
        const size_t inner = static_cast<size_t>(g.nzy) * g.nry;
        if (m.size() != inner)
            refuse("domain: mask must cover the %d-by-%d interior, got %zu values", g.nzy, g.nry, m.size());
        dom.mask.resize(inner);
        for (size_t k = 0; k < inner; ++k) {
            // Any nonzero entry counts as inside, and each one adds one to points, so points
            // counts the interior nodes in the domain.
            dom.mask[k] = m[k] != 0;
            dom.points += dom.mask[k];
        }
    }
    return dom;
}

// A full-grid map of nz*nr finite values. Only the count is checked, so a correctly sized array of
// any shape passes and is read column-major.
std::vector<double> map_of(const mxArray *a, const eqcore::Grid &g, const char *what) {
    std::vector<double> v = finite_values(a, what);
    if (v.size() != static_cast<size_t>(g.nz) * g.nr)
        refuse("%s must be %d-by-%d (the grid), got %zu values", what, g.nz, g.nr, v.size());
    return v;
}

// The same check for interior arrays such as J, which hold nzy*nry values.
std::vector<double> interior_of(const mxArray *a, const eqcore::Grid &g, const char *what) {
    std::vector<double> v = finite_values(a, what);
    if (v.size() != static_cast<size_t>(g.nzy) * g.nry)
        refuse("%s must be %d-by-%d (the grid's interior), got %zu values", what, g.nzy, g.nry, v.size());
    return v;
}

// An absent or empty order means 2; only 2 and 4 are accepted.
int order_of(const mxArray *a) {
    const int32_t order = whole(scalar_or(a, "order", 2), "order");
    if (order != 2 && order != 4) refuse("order must be 2 or 4, got %d", order);
    return order;
}

/* --- Caches ------------------------------------------------------------- */

// Exact bytes of the inputs a set-up is made from.
struct Key {
    // Two keys are equal only when every input byte matches. Numbers that compare equal but differ
    // in bits, such as 0.0 and -0.0, therefore give different keys.
    std::string bytes;
    void add(const void *p, size_t n) { bytes.append(static_cast<const char *>(p), n); }
    void add(double v) { add(&v, sizeof v); }
    void add(int64_t v) { add(&v, sizeof v); }
    // Strings and vectors are prefixed with their length so neighbouring fields cannot run
    // together. Names "ab","c" give 2ab1c and "a","bc" give 1a2bc (each length as an 8-byte
    // integer), which differ.
    void add(const std::string &s) {
        add(static_cast<int64_t>(s.size()));
        bytes += s;
    }
    void add(const std::vector<double> &v) {
        add(static_cast<int64_t>(v.size()));
        add(v.data(), v.size() * sizeof(double));
    }
};

// Adds the six numbers of the grid box; nr and nz are widened to 64 bits so every integer goes in
// at one width.
void key_grid(Key &k, const eqcore::GridBox &s) {
    k.add(s.r_min); k.add(s.r_max); k.add(s.z_min); k.add(s.z_max);
    k.add(static_cast<int64_t>(s.nr)); k.add(static_cast<int64_t>(s.nz));
}

// Every field that machine_settings fills goes into the key, so any change to a coil, the limiter
// or the total limit leads to a new set-up.
void key_machine(Key &k, const eqcore::MachineDesign &m) {
    k.add(static_cast<int64_t>(m.coils.size()));
    for (const auto &c : m.coils) {
        k.add(c.name);
        for (double v : {c.r, c.z, c.dr, c.dz, c.spacing, c.turns, c.i_min, c.i_max,
                         c.circuit_sign, c.current})
            k.add(v);
        k.add(c.poly_r); k.add(c.poly_z);
        k.add(static_cast<int64_t>(c.n_r)); k.add(static_cast<int64_t>(c.n_z));
        k.add(c.circuit);
        k.add(static_cast<int64_t>(c.fixed));
    }
    k.add(m.limiter_r); k.add(m.limiter_z);
    k.add(m.total_current_limit);
}

// Adds the shape targets and their weights; a solver is keyed by grid, machine and these together.
void key_constraints(Key &k, const eqcore::ShapeTargets &c) {
    k.add(c.isoflux); k.add(c.xpoints); k.add(c.psivals);
    k.add(c.isoflux_weight); k.add(c.xpoint_weight); k.add(c.psival_weight); k.add(c.tikhonov);
}

// Each of the four caches keeps at most this many entries and evicts the least recently used one.
constexpr size_t kCacheEntries = 4;

// One cached solver with its workspace. ws is declared after solver, so it is destroyed first,
// before the solver it was built from.
struct SolverEntry {
    std::string key;
    std::unique_ptr<eqcore::Solver> solver;
    std::unique_ptr<eqcore::Workspace> ws;
};

// Most recently used first. Static storage: freed when the MEX file is
// cleared or the host exits.
std::list<std::shared_ptr<const eqcore::Grid>> grid_cache;
// Entries are moved into the list, and list nodes never move in memory. A reference returned by
// cached_solver therefore stays valid across splices until a later insertion evicts its entry.
std::list<SolverEntry> solver_cache;
// Machines for physics: each keeps the field couplings its coil forces are
// made from, so a repeat on the same machine and grid is cheap.
std::list<std::pair<std::string, std::shared_ptr<const eqcore::Machine>>> machine_cache;

// Laid out like SolverEntry: the workspace is declared second, so it is destroyed before its
// reconstructor.
struct ReconEntry {
    std::string key;
    std::unique_ptr<eqcore::Reconstructor> recon;
    std::unique_ptr<eqcore::ReconWorkspace> ws;
};
std::list<ReconEntry> recon_cache;

// Keys every diagnostic field that diagnostics_of sets except sigma, which is always 1 there, and
// every option that recon_options sets. The measured values and sigmas of a call are not part of
// the key.
void key_recon(Key &k, const std::vector<eqcore::Diagnostic> &d, const eqcore::ReconOptions &o) {
    for (const auto &x : d) {
        k.add(static_cast<int64_t>(x.kind));
        k.add(x.name);
        k.add(x.r); k.add(x.z); k.add(x.dir_r); k.add(x.dir_z);
        k.add(static_cast<int64_t>(x.coil));
    }
    k.add(static_cast<int64_t>(o.basis)); k.add(static_cast<int64_t>(o.n_p));
    k.add(static_cast<int64_t>(o.n_ff)); k.add(o.tikhonov);
    k.add(static_cast<int64_t>(o.current_limits)); k.add(static_cast<int64_t>(o.falling_pressure));
    k.add(static_cast<int64_t>(o.vertical_shift)); k.add(o.tol); k.add(o.relax);
    k.add(static_cast<int64_t>(o.anderson));
    k.add(static_cast<int64_t>(o.max_iterations)); k.add(static_cast<int64_t>(o.min_domain_points));
    k.add(static_cast<int64_t>(o.has_initial_shape));
    for (double v : o.initial_shape) k.add(v);
    k.add(o.fvac);
}

// Looks a grid up by comparing the six box values as numbers, and moves a hit to the front. The
// shared pointer lets a caller or a reconstructor keep using a grid after the cache evicts it.
std::shared_ptr<const eqcore::Grid> cached_grid(const eqcore::GridBox &s) {
    for (auto it = grid_cache.begin(); it != grid_cache.end(); ++it) {
        const eqcore::GridBox &c = (*it)->given;
        if (c.r_min == s.r_min && c.r_max == s.r_max && c.z_min == s.z_min &&
            c.z_max == s.z_max && c.nr == s.nr && c.nz == s.nz) {
            grid_cache.splice(grid_cache.begin(), grid_cache, it);
            return grid_cache.front();
        }
    }
    // On a miss the grid is built from the box and put at the front. Past four entries the back
    // one (least recently used) is dropped, which releases only the cache's own reference.
    auto g = std::make_shared<const eqcore::Grid>(s);
    grid_cache.push_front(g);
    if (grid_cache.size() > kCacheEntries) grid_cache.pop_back();
    return g;
}

// Returns the cached solver for this exact grid, machine and constraints, building it on a miss.
// The returned reference points into solver_cache, so a caller must not hold it across another
// call that can insert, since that call could evict it.
SolverEntry &cached_solver(const eqcore::GridBox &gs, const eqcore::MachineDesign &ms,
                           const eqcore::ShapeTargets &cs) {
    Key k;
    key_grid(k, gs);
    key_machine(k, ms);
    key_constraints(k, cs);
    for (auto it = solver_cache.begin(); it != solver_cache.end(); ++it)
        if (it->key == k.bytes) {
            solver_cache.splice(solver_cache.begin(), solver_cache, it);
            return solver_cache.front();
        }
    SolverEntry e;
    e.key = std::move(k.bytes);
    // The solver is built before its workspace because the workspace is made from it. If either
    // constructor throws, nothing is added to the cache.
    e.solver.reset(new eqcore::Solver(gs, ms, cs));
    e.ws.reset(new eqcore::Workspace(*e.solver));
    solver_cache.push_front(std::move(e));
    if (solver_cache.size() > kCacheEntries) solver_cache.pop_back();
    return solver_cache.front();
}

// Keyed by the machine bytes alone, so one machine is shared across every grid; the shared pointer
// keeps it alive for callers after eviction.
std::shared_ptr<const eqcore::Machine> cached_machine(const eqcore::MachineDesign &ms) {
    Key k;
    key_machine(k, ms);
    for (auto it = machine_cache.begin(); it != machine_cache.end(); ++it)
        if (it->first == k.bytes) {
            machine_cache.splice(machine_cache.begin(), machine_cache, it);
            return machine_cache.front().second;
        }
    auto m = std::make_shared<const eqcore::Machine>(ms);
    machine_cache.emplace_front(std::move(k.bytes), m);
    if (machine_cache.size() > kCacheEntries) machine_cache.pop_back();
    return m;
}

// A reconstructor for the exact grid, machine, diagnostics (values and
// sigmas aside: each call passes its own) and options.
ReconEntry &cached_reconstructor(const eqcore::GridBox &gs, const eqcore::MachineDesign &ms,
                                 const std::vector<eqcore::Diagnostic> &d,
                                 const eqcore::ReconOptions &o) {
    Key k;
    key_grid(k, gs);
    key_machine(k, ms);
    key_recon(k, d, o);
    for (auto it = recon_cache.begin(); it != recon_cache.end(); ++it)
        if (it->key == k.bytes) {
            recon_cache.splice(recon_cache.begin(), recon_cache, it);
            return recon_cache.front();
        }
    ReconEntry e;
    e.key = std::move(k.bytes);
    // The reconstructor gets its grid and machine through the other two caches, so it shares them
    // with other commands and refreshes their order too.
    e.recon.reset(new eqcore::Reconstructor(cached_grid(gs), cached_machine(ms), d, o));
    e.ws.reset(new eqcore::ReconWorkspace(*e.recon));
    recon_cache.push_front(std::move(e));
    if (recon_cache.size() > kCacheEntries) recon_cache.pop_back();
    return recon_cache.front();
}

/* --- Outputs ------------------------------------------------------------ */

mxArray *matrix(const double *v, size_t m, size_t n) {
    // Copies m*n doubles in column-major order into a new real matrix. The copy is skipped for an
    // empty size, since the data pointer of an empty vector may be null.
    mxArray *a = mxCreateDoubleMatrix(m, n, mxREAL);
    if (m * n > 0) std::copy_n(v, m * n, mxGetPr(a));
    return a;
}
mxArray *matrix(const std::vector<double> &v, size_t m, size_t n) { return matrix(v.data(), m, n); }
mxArray *column(const std::vector<double> &v) { return matrix(v, v.size(), 1); }
mxArray *number(double v) { return mxCreateDoubleScalar(v); }
mxArray *flag(bool v) { return mxCreateLogicalScalar(v); }

// Rows of `per` values as an n-by-per matrix.
mxArray *rows(const std::vector<double> &v, size_t per) {
    // The reverse of rows_of: value j of row i moves from v[i*per + j] to column j of the output,
    // so the pairs 1 2 3 4 with per 2 become [1 2; 3 4]. Integer division drops a trailing partial
    // row.
    const size_t n = v.size() / per;
    mxArray *a = mxCreateDoubleMatrix(n, per, mxREAL);
    double *p = mxGetPr(a);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < per; ++j) p[i + n * j] = v[i * per + j];
    return a;
}

// base shifts each index: 1 turns the core's 0-based indices into the host's 1-based ones, and 0
// keeps them as stored.
mxArray *index_column(const std::vector<int32_t> &v, int32_t base) {
    mxArray *a = mxCreateDoubleMatrix(v.size(), 1, mxREAL);
    for (size_t k = 0; k < v.size(); ++k) mxGetPr(a)[k] = v[k] + base;
    return a;
}

mxArray *index_row(const std::vector<int32_t> &v, int32_t base) {
    mxArray *a = mxCreateDoubleMatrix(1, v.size(), mxREAL);
    for (size_t k = 0; k < v.size(); ++k) mxGetPr(a)[k] = v[k] + base;
    return a;
}

// Collects field names and values in order and builds a 1-by-1 struct from them in make(). Each
// name is kept only as a pointer, so it must still be valid when make() runs.
struct Builder {
    std::vector<const char *> names;
    std::vector<mxArray *> vals;
    void set(const char *name, mxArray *v) {
        names.push_back(name);
        vals.push_back(v);
    }
    mxArray *make() {
        mxArray *s = mxCreateStructMatrix(1, 1, static_cast<int>(names.size()), names.data());
        for (size_t k = 0; k < names.size(); ++k) mxSetField(s, 0, names[k], vals[k]);
        return s;
    }
};

// Writes the interior mask twice, as logical and as int8, each nzy-by-nry. Only the first
// d.mask.size() entries are set, so callers pass a mask of exactly nzy*nry entries, as
// domain_struct and result_struct do.
void set_mask(Builder &b, const eqcore::Domain &d, const eqcore::Grid &g) {
    mxArray *mask = mxCreateLogicalMatrix(g.nzy, g.nry);
    mxArray *m8 = mxCreateNumericMatrix(g.nzy, g.nry, mxINT8_CLASS, mxREAL);
    auto *lm = static_cast<mxLogical *>(mxGetData(mask));
    auto *im = static_cast<int8_t *>(mxGetData(m8));
    for (size_t k = 0; k < d.mask.size(); ++k) {
        lm[k] = d.mask[k] != 0;
        im[k] = d.mask[k] != 0;
    }
    b.set("mask", mask);
    b.set("mask_int8", m8);
}

mxArray *domain_struct(const eqcore::Domain &d, const eqcore::Grid &g) {
    Builder b;
    b.set("axis", matrix(d.axis, 1, 3));
    b.set("xpoints", rows(d.xpoints, 3));
    b.set("psi_boundary", number(d.psi_boundary));
    b.set("limited", flag(d.limited));
    set_mask(b, d, g);
    b.set("points", number(d.points));
    b.set("touches_box", flag(d.touches_box));
    return b.make();
}

mxArray *profile_struct(const eqcore::ProfileState &st) {
    Builder b;
    b.set("coefficients", column(st.coefficients));
    b.set("alpha_p", number(st.alpha_p));
    b.set("alpha_t", number(st.alpha_t));
    b.set("ip", number(st.ip));
    b.set("p_axis", number(st.p_axis));
    b.set("beta_p", number(st.beta_p));
    return b.make();
}

// Builds one struct element per recorded iteration. history_currents holds ncoils values per
// iteration back to back, so iteration k's slice starts at k*ncoils. When that slice is not fully
// present, the field is an empty 0-by-1.
mxArray *history_struct(const eqcore::Result &r, size_t ncoils) {
    const char *names[] = {"iteration", "change", "currents", "coil_fit_converged",
                           "psi_axis", "psi_boundary", "r_axis", "z_axis", "domain_points",
                           "ip", "p_axis", "beta_p"};
    const size_t n = r.history.size();
    mxArray *h = mxCreateStructMatrix(1, n, 12, names);
    for (size_t k = 0; k < n; ++k) {
        const eqcore::IterationRecord &e = r.history[k];
        const double nan = std::nan("");
        mxSetField(h, k, "iteration", number(e.iteration));
        mxSetField(h, k, "change", number(e.change));
        mxSetField(h, k, "currents",
                   r.history_currents.size() >= (k + 1) * ncoils
                       ? matrix(r.history_currents.data() + k * ncoils, ncoils, 1)
                       : mxCreateDoubleMatrix(0, 1, mxREAL));
        mxSetField(h, k, "coil_fit_converged", flag(e.coil_fit_converged));
        // The flux and axis values exist only for iterations that found a domain; the other
        // iterations get NaN, so every element keeps every field.
        mxSetField(h, k, "psi_axis", number(e.has_domain ? e.psi_axis : nan));
        mxSetField(h, k, "psi_boundary", number(e.has_domain ? e.psi_boundary : nan));
        mxSetField(h, k, "r_axis", number(e.has_domain ? e.r_axis : nan));
        mxSetField(h, k, "z_axis", number(e.has_domain ? e.z_axis : nan));
        mxSetField(h, k, "domain_points", number(e.domain_points));
        mxSetField(h, k, "ip", number(e.ip));
        mxSetField(h, k, "p_axis", number(e.p_axis));
        mxSetField(h, k, "beta_p", number(e.beta_p));
    }
    return h;
}

// Every field is always present, even for a state from before the first iteration, so host code
// can read any result the same way. Maps of the wrong size become 0-by-0, and a mask of the wrong
// size becomes all false.
mxArray *result_struct(const eqcore::Result &r, const eqcore::Grid &g, size_t ncoils) {
    Builder b;
    const size_t nodes = static_cast<size_t>(r.nz) * r.nr;
    b.set("psi", r.psi.size() == nodes ? matrix(r.psi, r.nz, r.nr) : mxCreateDoubleMatrix(0, 0, mxREAL));
    b.set("psi_plasma", r.psi_plasma.size() == nodes ? matrix(r.psi_plasma, r.nz, r.nr)
                                                     : mxCreateDoubleMatrix(0, 0, mxREAL));
    // A state from before the first iteration holds no maps.
    const size_t inner = static_cast<size_t>(std::max(r.nz - 2, 0)) * std::max(r.nr - 2, 0);
    b.set("J", r.J.size() == inner ? matrix(r.J, std::max(r.nz - 2, 0), std::max(r.nr - 2, 0))
                                   : mxCreateDoubleMatrix(0, 0, mxREAL));
    b.set("currents", column(r.currents));
    b.set("circuit_currents", column(r.circuit_currents));
    b.set("axis", matrix(r.domain.axis, 1, 3));
    b.set("xpoints", rows(r.domain.xpoints, 3));
    b.set("psi_boundary", number(r.domain.psi_boundary));
    b.set("limited", flag(r.domain.limited));
    // A mask of any other size, such as an empty one, is replaced by an all-false interior mask,
    // so set_mask always writes nzy*nry entries.
    if (r.domain.mask.size() == static_cast<size_t>(g.nzy) * g.nry) {
        set_mask(b, r.domain, g);
    } else {
        eqcore::Domain empty;
        empty.mask.assign(static_cast<size_t>(g.nzy) * g.nry, 0);
        set_mask(b, empty, g);
    }
    b.set("boundary", rows(r.boundary, 2));
    b.set("profiles", profile_struct(r.profiles));
    b.set("history", history_struct(r, ncoils));
    b.set("iterations", number(r.iterations));
    b.set("change", number(r.change));
    b.set("converged", flag(r.converged));
    b.set("coil_fit_converged", flag(r.coil_fit_converged));
    b.set("isoflux_residual", column(r.isoflux_residual));
    b.set("xpoint_field", column(r.xpoint_field));
    b.set("xpoint_distance", column(r.xpoint_distance));
    b.set("psival_residual", column(r.psival_residual));
    b.set("coils_at_limit", index_column(r.coils_at_limit, 1));
    b.set("shape_met", flag(r.shape_met));
    b.set("status", mxCreateString(r.status.c_str()));
    return b.make();
}

// A Result rebuilt from an eqfreeboundary result struct.
eqcore::Result result_of(const mxArray *r, const eqcore::Grid &g) {
    need_struct(r, "the result");
    eqcore::Result res;
    res.nz = g.nz;
    res.nr = g.nr;
    res.psi = map_of(field(r, "psi"), g, "result: psi");
    res.J = interior_of(field(r, "J"), g, "result: J");
    if (field(r, "currents")) res.currents = values(field(r, "currents"), "result: currents");
    res.domain = domain_of(r, g);
    if (res.domain.mask.empty()) refuse("result: needs its mask");
    const mxArray *st = field(r, "profiles");
    need_struct(st, "result.profiles");
    res.profiles.coefficients = values(field(st, "coefficients"), "result.profiles: coefficients");
    res.profiles.alpha_p = scalar(field(st, "alpha_p"), "result.profiles: alpha_p");
    res.profiles.alpha_t = scalar(field(st, "alpha_t"), "result.profiles: alpha_t");
    res.profiles.ip = scalar(field(st, "ip"), "result.profiles: ip");
    res.profiles.p_axis = scalar(field(st, "p_axis"), "result.profiles: p_axis");
    res.profiles.beta_p = scalar(field(st, "beta_p"), "result.profiles: beta_p");
    res.boundary = rows_of(field(r, "boundary"), 2, "result: boundary");
    // converged and iterations get fixed values whatever the struct holds, since neither of its
    // fields is read.
    res.converged = true;
    res.iterations = 1;
    return res;
}

eqcore::PhysicsOptions physics_options(const mxArray *o) {
    eqcore::PhysicsOptions p;
    // Empty options give the PhysicsOptions defaults; coil_forces is on unless a zero is given.
    if (!o || mxIsEmpty(o)) return p;
    need_struct(o, "the physics options");
    p.fvac = scalar_or(field(o, "fvac"), "options: fvac", p.fvac);
    if (field(o, "psi_n")) p.psi_n = values(field(o, "psi_n"), "options: psi_n");
    p.coil_forces = scalar_or(field(o, "coil_forces"), "options: coil_forces", 1) != 0;
    return p;
}

mxArray *physics_struct(const eqcore::Physics &ph, const eqcore::Grid &g) {
    Builder b;
    // Each table entry pairs a field name with a pointer to a Physics member, so the struct gets
    // one field per entry without listing them here.
    for (const auto &a : eqcore::kPhysicsArrays) b.set(a.name, column(ph.*a.field));
    for (const auto &a : eqcore::kPhysicsScalars) b.set(a.name, number(ph.*a.field));
    b.set("limited", flag(ph.limited));
    b.set("strike_points", rows(ph.strike_points, 2));
    b.set("lcfs", rows(ph.lcfs, 2));
    b.set("psi_n_grid", matrix(ph.psi_n_grid, g.nz, g.nr));
    return b.make();
}

// Builds an n-by-1 cell array of strings; an empty list gives a 0-by-1 cell.
mxArray *texts(const std::vector<std::string> &v) {
    mxArray *c = mxCreateCellMatrix(v.size(), 1);
    for (size_t k = 0; k < v.size(); ++k) mxSetCell(c, k, mxCreateString(v[k].c_str()));
    return c;
}

// Python's Reconstruction, field for field; the equilibrium as
// EQFREEBOUNDARY's result (what EQPHYSICS takes with `profiles`).
mxArray *reconstruction_struct(const eqcore::Reconstruction &r, const eqcore::Grid &g, size_t ncoils) {
    // The equilibrium field is a full result_struct, so it has the same fields as an
    // eqfreeboundary result and can be read the same way.
    Builder b;
    b.set("equilibrium", result_struct(r.equilibrium, g, ncoils));
    b.set("names", texts(r.names));
    b.set("measured", column(r.measured));
    b.set("fitted", column(r.fitted));
    b.set("sigma", column(r.sigma));
    b.set("residual", column(r.residual));
    mxArray *used = mxCreateLogicalMatrix(r.used.size(), 1);
    for (size_t k = 0; k < r.used.size(); ++k) static_cast<mxLogical *>(mxGetData(used))[k] = r.used[k] != 0;
    b.set("used", used);
    b.set("chi2", number(r.chi2));
    b.set("n_used", number(r.n_used));
    b.set("n_unknowns", number(r.n_unknowns));
    b.set("coefficients", column(r.coefficients));
    b.set("coefficient_sigma", column(r.coefficient_sigma));
    b.set("normalised", column(r.normalised));
    b.set("normalised_sigma", column(r.normalised_sigma));
    b.set("circuit_currents", column(r.circuit_currents));
    b.set("circuit_sigma", column(r.circuit_sigma));
    b.set("vertical_shift", number(r.vertical_shift));
    // covariance is nu-by-nu with nu = n_unknowns. An empty covariance gives 0-by-0, so no values
    // are read from it.
    const size_t nu = r.covariance.empty() ? 0 : r.n_unknowns;
    b.set("covariance", matrix(r.covariance, nu, nu));
    b.set("ip", number(r.ip));
    b.set("ip_sigma", number(r.ip_sigma));
    b.set("beta_p", number(r.beta_p));
    b.set("beta_p_sigma", number(r.beta_p_sigma));
    Builder p;
    p.set("ip", number(r.profiles.ip));
    p.set("p_shape", matrix(r.profiles.p_shape, 1, r.profiles.p_shape.size()));
    p.set("ff_shape", matrix(r.profiles.ff_shape, 1, r.profiles.ff_shape.size()));
    p.set("fvac", number(r.profiles.fvac));
    b.set("profiles", p.make());
    // Without physics the field holds [] rather than being left out, so the field set stays fixed.
    b.set("physics", r.has_physics ? physics_struct(r.physics, g) : mxCreateDoubleMatrix(0, 0, mxREAL));
    b.set("li_sigma", number(r.li_sigma));
    b.set("iterations", number(r.iterations));
    b.set("change", number(r.change));
    b.set("converged", flag(r.converged));
    b.set("fit_met", flag(r.fit_met));
    b.set("status", mxCreateString(r.status.c_str()));
    b.set("notes", texts(r.notes));
    return b.make();
}

mxArray *geqdsk_struct(const eqcore::Geqdsk &e) {
    Builder b;
    b.set("description", mxCreateString(e.description.c_str()));
    b.set("nw", number(e.nw));
    b.set("nh", number(e.nh));
    const struct { const char *name; double v; } scalars[] = {
        {"rdim", e.rdim}, {"zdim", e.zdim}, {"rcentr", e.rcentr}, {"rleft", e.rleft},
        {"zmid", e.zmid}, {"rmaxis", e.rmaxis}, {"zmaxis", e.zmaxis}, {"simag", e.simag},
        {"sibry", e.sibry}, {"bcentr", e.bcentr}, {"current", e.current}};
    for (const auto &a : scalars) b.set(a.name, number(a.v));
    b.set("fpol", column(e.fpol));
    b.set("pres", column(e.pres));
    b.set("ffprim", column(e.ffprim));
    b.set("pprime", column(e.pprime));
    b.set("qpsi", column(e.qpsi));
    b.set("psirz", matrix(e.psirz, e.nw, e.nh));
    b.set("rbbbs", column(e.rbbbs));
    b.set("zbbbs", column(e.zbbbs));
    b.set("rlim", column(e.rlim));
    b.set("zlim", column(e.zlim));
    // psirz keeps the nw-by-nh layout of the struct's own data, while psi is the map that
    // geqdsk_map returns, shaped nh-by-nw.
    b.set("psi", matrix(eqcore::geqdsk_map(e), e.nh, e.nw));
    return b.make();
}

mxArray *grid_struct(const eqcore::Grid &g) {
    Builder b;
    const double given[6] = {g.given.r_min, g.given.r_max, g.given.z_min, g.given.z_max,
                            static_cast<double>(g.nr), static_cast<double>(g.nz)};
    // The 1-by-6 given row is the only field that grid_settings reads back; the rest are the
    // grid's arrays for host-side code.
    b.set("given", matrix(given, 1, 6));
    b.set("r", matrix(g.r, 1, g.r.size()));
    b.set("z", matrix(g.z, 1, g.z.size()));
    b.set("dr", number(g.dr));
    b.set("dz", number(g.dz));
    b.set("mu0", number(eqcore::kMu0));
    // Boundary and edge indices become 1-based for the host; inward is passed with base 0, so its
    // values are unchanged.
    b.set("bindex", index_row(g.boundary_index, 1));
    b.set("eindex", index_row(g.edge_index, 1));
    b.set("inward", index_row(g.inward, 0));
    b.set("nstep", matrix(g.normal_step, 1, g.normal_step.size()));
    b.set("elen", matrix(g.edge_length, 1, g.edge_length.size()));
    b.set("Gbb", matrix(g.boundary_greens(), g.nb, g.ne));
    b.set("CQ", column(g.CQ));
    b.set("CR", column(g.CR));
    b.set("CS", column(g.CS));
    b.set("CX", column(g.CX));
    b.set("CI", number(g.CI));
    b.set("CO", number(g.CO));
    return b.make();
}

// Filament owners and coil circuits become 1-based indices, and circuit names form a 1-by-n cell.
mxArray *machine_struct(const eqcore::Machine &m) {
    Builder b;
    b.set("fr", column(m.fil_r));
    b.set("fz", column(m.fil_z));
    b.set("turns", column(m.fil_turns));
    b.set("radius", column(m.fil_radius));
    b.set("owner", index_column(m.fil_owner, 1));
    b.set("circuit", index_column(m.coil_circuit, 1));
    b.set("coil_sign", column(m.coil_sign));
    b.set("circuit_min", column(m.circuit_min));
    b.set("circuit_max", column(m.circuit_max));
    mxArray *names = mxCreateCellMatrix(1, m.circuit_names.size());
    for (size_t k = 0; k < m.circuit_names.size(); ++k)
        mxSetCell(names, k, mxCreateString(m.circuit_names[k].c_str()));
    b.set("circuit_names", names);
    return b.make();
}

/* --- Commands ----------------------------------------------------------- */

void need_args(int nrhs, int lo, int hi, const char *command) {
    // nrhs counts the command itself, so lo and hi include it and the message subtracts one. For
    // example, 'grid' calls need_args(nrhs, 5, 5), which is reported as 4 to 4 arguments.
    if (nrhs < lo || nrhs > hi)
        refuse("eqcore('%s', ...) takes %d to %d arguments after the command, got %d", command,
               lo - 1, hi - 1, nrhs - 1);
}

// Dispatches on the command name. Each branch reads its inputs through the readers above, calls
// the core, and fills plhs with new host arrays.
void run(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    // Also checked here so that a non-text first argument gets the eq:input refusal.
    if (nrhs < 1 || !mxIsChar(prhs[0])) refuse("eqcore: the first argument must be a command");
    const std::string cmd = text(prhs[0], "the command");
    const char *c = cmd.c_str();

    if (cmd == "grid") {
        need_args(nrhs, 5, 5, c);
        std::vector<double> rl = values(prhs[1], "grid: [rmin rmax]");
        std::vector<double> zl = values(prhs[2], "grid: [zmin zmax]");
        if (rl.size() != 2 || zl.size() != 2) refuse("grid: needs [rmin rmax] and [zmin zmax]");
        eqcore::GridBox s;
        s.r_min = rl[0]; s.r_max = rl[1]; s.z_min = zl[0]; s.z_max = zl[1];
        s.nr = whole(scalar(prhs[3], "grid: nr"), "grid: nr");
        s.nz = whole(scalar(prhs[4], "grid: nz"), "grid: nz");
        plhs[0] = grid_struct(*cached_grid(s));
    } else if (cmd == "solve_fixed" || cmd == "plasma_flux") {
        // plasma_flux takes no FB, so each later argument sits one slot earlier: J is prhs[2]
        // instead of prhs[3], and the optional order is prhs[3] instead of prhs[4].
        const bool fixed = cmd == "solve_fixed";
        need_args(nrhs, fixed ? 4 : 3, fixed ? 5 : 4, c);
        auto g = cached_grid(grid_settings(prhs[1]));
        std::vector<double> FB;
        if (fixed) {
            FB = finite_values(prhs[2], "FB");
            if (FB.size() != static_cast<size_t>(g->nb))
                refuse("FB must hold the %d boundary values, got %zu", g->nb, FB.size());
        } else {
            // For plasma_flux, FB starts as zeros, is passed writable, and is returned after the
            // call as the second output.
            FB.assign(g->nb, 0.0);
        }
        std::vector<double> J = interior_of(prhs[fixed ? 3 : 2], *g, "J");
        const int order = order_of(nrhs > (fixed ? 4 : 3) ? prhs[fixed ? 4 : 3] : nullptr);
        // The scratch memory is sized by the grid, and F holds nz*nr nodes; both are allocated on
        // every call.
        std::vector<double> work(g->solve_work()), F(static_cast<size_t>(g->nz) * g->nr);
        if (fixed) {
            g->solve(F.data(), FB.data(), J.data(), order, work.data());
        } else {
            g->plasma_flux(F.data(), FB.data(), J.data(), order, work.data());
        }
        plhs[0] = matrix(F, g->nz, g->nr);
        if (!fixed && nlhs > 1) plhs[1] = column(FB);
    } else if (cmd == "machine" || cmd == "machine_flux") {
        const bool flux = cmd == "machine_flux";
        need_args(nrhs, flux ? 4 : 2, flux ? 4 : 2, c);
        // Both commands build the machine on every call rather than taking it from machine_cache.
        eqcore::Machine m(machine_settings(prhs[1]));
        if (!flux) {
            plhs[0] = machine_struct(m);
            return;
        }
        std::vector<double> r = finite_values(prhs[2], "r"), z = finite_values(prhs[3], "z");
        if (r.size() != z.size()) refuse("r and z must hold as many points, got %zu and %zu", r.size(), z.size());
        // G holds one column per coil: the flux from each coil at each of the n points.
        const size_t n = r.size(), nc = m.ncoils;
        mxArray *G = mxCreateDoubleMatrix(n, nc, mxREAL);
        m.flux(mxGetPr(G), r.data(), z.data(), static_cast<int32_t>(n));
        plhs[0] = G;
        if (nlhs > 1) {
            mxArray *br = mxCreateDoubleMatrix(n, nc, mxREAL), *bz = mxCreateDoubleMatrix(n, nc, mxREAL);
            m.field(mxGetPr(br), mxGetPr(bz), r.data(), z.data(), static_cast<int32_t>(n));
            plhs[1] = br;
            // An output array not handed to the host is destroyed here.
            if (nlhs > 2) plhs[2] = bz; else mxDestroyArray(bz);
        }
    } else if (cmd == "filament") {
        need_args(nrhs, 5, 5, c);
        std::vector<double> in[4];
        const char *nm[4] = {"r", "z", "rc", "zc"};
        // Each argument's element count is compared with r's; only counts are compared, so the
        // arrays may differ in shape.
        for (int k = 0; k < 4; ++k) {
            in[k] = values(prhs[k + 1], nm[k]);
            if (in[k].size() != in[0].size()) refuse("filament: r, z, rc and zc must be the same size");
        }
        const size_t n = in[0].size();
        // The outputs take r's row count m and n/m columns, so a 2-by-3 r gives 2-by-3 outputs. An
        // n of 0 gives 0 columns without dividing, since m may then be 0.
        const size_t m = mxGetM(prhs[1]), ncol = n ? n / m : 0;
        mxArray *psi = mxCreateDoubleMatrix(m, ncol, mxREAL), *br = mxCreateDoubleMatrix(m, ncol, mxREAL),
                *bz = mxCreateDoubleMatrix(m, ncol, mxREAL);
        for (size_t k = 0; k < n; ++k) {
            mxGetPr(psi)[k] = eqcore::filament_flux(in[0][k], in[1][k], in[2][k], in[3][k], 0);
            eqcore::filament_field(in[0][k], in[1][k], in[2][k], in[3][k], 0, mxGetPr(br)[k], mxGetPr(bz)[k]);
        }
        plhs[0] = psi;
        if (nlhs > 1) plhs[1] = br; else mxDestroyArray(br);
        if (nlhs > 2) plhs[2] = bz; else mxDestroyArray(bz);
    } else if (cmd == "self_flux") {
        need_args(nrhs, 3, 3, c);
        std::vector<double> r = values(prhs[1], "r"), h = values(prhs[2], "h");
        if (h.size() != r.size()) refuse("self_flux: r and h must be the same size");
        // w takes r's shape the same way, and an empty r avoids dividing by a zero row count.
        mxArray *w = mxCreateDoubleMatrix(mxGetM(prhs[1]), r.empty() ? 0 : r.size() / mxGetM(prhs[1]), mxREAL);
        for (size_t k = 0; k < r.size(); ++k) mxGetPr(w)[k] = eqcore::self_flux(r[k], h[k]);
        plhs[0] = w;
    } else if (cmd == "profiles") {
        need_args(nrhs, 2, 2, c);
        // Only the reading and the core's check run; no output is set.
        profile_settings(prhs[1]);
    } else if (cmd == "domain") {
        need_args(nrhs, 3, 5, c);
        auto g = cached_grid(grid_settings(prhs[1]));
        std::vector<double> F = map_of(prhs[2], *g, "F");
        // The limiter is optional here; without it lr and lz stay empty.
        std::vector<double> lim = rows_of(nrhs > 3 ? prhs[3] : nullptr, 2, "limiter");
        std::vector<double> lr, lz;
        for (size_t k = 0; k < lim.size(); k += 2) {
            lr.push_back(lim[k]);
            lz.push_back(lim[k + 1]);
        }
        // Only the sign of sense is used: any positive value gives 1, while zero, negative values
        // and NaN give -1.
        const double sense = scalar_or(nrhs > 4 ? prhs[4] : nullptr, "sense", 1) > 0 ? 1 : -1;
        eqcore::DomainFinder finder(*g, lr, lz);
        std::vector<char> work(static_cast<size_t>(finder.work_bytes));
        eqcore::Domain d;
        d.mask.assign(static_cast<size_t>(g->nzy) * g->nry, 0);  // find() fills, never sizes
        // Each of the three failure codes becomes an eq:plasmaLost error with its own message; any
        // other code falls through to return the domain.
        const int code = finder.find(d, F.data(), sense, work.data());
        if (code == eqcore::kNoAxis)
            throw Error("eq:plasmaLost", "domain: no magnetic axis (no extremum of the map's sense inside the limiter)");
        if (code == eqcore::kNoBoundary)
            throw Error("eq:plasmaLost", "domain: no boundary level (neither an X-point nor the limiter bounds the axis)");
        if (code == eqcore::kNoDomain)
            throw Error("eq:plasmaLost", "domain: no node beyond the boundary level is connected to the axis");
        plhs[0] = domain_struct(d, *g);
    } else if (cmd == "current") {
        need_args(nrhs, 5, 5, c);
        auto g = cached_grid(grid_settings(prhs[1]));
        eqcore::ProfileSettings p = profile_settings(prhs[2]);
        std::vector<double> F = map_of(prhs[3], *g, "F");
        eqcore::Domain d = domain_of(prhs[4], *g);
        // The current needs the mask, so a domain struct without one is refused.
        if (d.mask.empty()) refuse("domain: needs its mask");
        std::vector<double> J(static_cast<size_t>(g->nzy) * g->nry), scratch(eqcore::profile_work(*g));
        eqcore::ProfileState st;
        eqcore::profile_current(*g, J.data(), st, p, F.data(), d, scratch.data());
        plhs[0] = matrix(J, g->nzy, g->nry);
        if (nlhs > 1) plhs[1] = profile_struct(st);
    } else if (cmd == "contour") {
        need_args(nrhs, 4, 5, c);
        auto g = cached_grid(grid_settings(prhs[1]));
        std::vector<double> F = map_of(prhs[2], *g, "F");
        eqcore::Domain d = domain_of(prhs[3], *g);
        // n defaults to 72 and must lie between 1 and 100000. whole clamps first, so a huge n is
        // still caught by this range check.
        const int32_t n = whole(scalar_or(nrhs > 4 ? prhs[4] : nullptr, "n", 72), "contour: n");
        if (n < 1 || n > 100000) refuse("contour: n must be from 1 to 100000, got %d", n);
        plhs[0] = rows(eqcore::boundary_contour(*g, F.data(), d, n), 2);
    } else if (cmd == "coilfit") {
        need_args(nrhs, 4, 5, c);
        // All three settings are read before the cache lookup, so a refusal on any of them leaves
        // the cache unchanged.
        SolverEntry &e = cached_solver(grid_settings(prhs[1]), machine_settings(prhs[2]), constraint_settings(prhs[3]));
        const eqcore::Solver &s = *e.solver;
        // With four arguments only the sizes of the cached fit are returned: its rows, its
        // circuits and the machine's coil count.
        if (nrhs == 4) {
            Builder b;
            b.set("rows", number(s.fit->rows));
            b.set("circuits", number(s.fit->n));
            b.set("coils", number(s.machine->ncoils));
            plhs[0] = b.make();
            return;
        }
        std::vector<double> psi = map_of(prhs[4], *s.grid, "psi_plasma");
        std::vector<double> circuit(s.fit->n), work(s.fit->work_count), coil(s.machine->ncoils);
        // The fit yields one current per circuit, which coil_currents spreads over the coils. The
        // coil currents are returned whatever ok reports.
        const bool ok = s.fit->fit(circuit.data(), psi.data(), work.data());
        s.machine->coil_currents(coil.data(), circuit.data());
        plhs[0] = column(coil);
        if (nlhs > 1) plhs[1] = flag(ok);
    } else if (cmd == "freeboundary") {
        need_args(nrhs, 5, 7, c);
        const eqcore::GridBox gs = grid_settings(prhs[1]);
        const eqcore::MachineDesign ms = machine_settings(prhs[2]);
        const eqcore::ShapeTargets cs = constraint_settings(prhs[3]);
        const eqcore::ProfileSettings p = profile_settings(prhs[4]);
        const eqcore::SolveOptions o = solve_options(nrhs > 5 ? prhs[5] : nullptr);
        // Set-up comes from the solver cache, so a repeat with the same grid, machine and
        // constraints reuses its workspace. Profiles and options are not part of the key and are
        // passed to each solve.
        SolverEntry &e = cached_solver(gs, ms, cs);
        eqcore::Result warm, failed, res;
        const eqcore::Result *warm_p = nullptr;
        // A warm start supplies J only, and an empty warm_J means there is none.
        if (nrhs > 6 && !mxIsEmpty(prhs[6])) {
            warm.J = interior_of(prhs[6], *e.solver->grid, "warm: J");
            warm_p = &warm;
        }
        mxArray *err = nullptr;
        try {
            res = e.solver->solve(*e.ws, p, o, nullptr, warm_p, &failed);
        } catch (const Error &x) {
            // Only a lost plasma or a missed tolerance is turned into the err output, with the
            // state left in failed as the result; any other error propagates to mexFunction.
            if (x.identifier != "eq:plasmaLost" && x.identifier != "eq:noConvergence") throw;
            res = std::move(failed);
            Builder b;
            b.set("identifier", mxCreateString(x.identifier.c_str()));
            b.set("message", mxCreateString(x.what()));
            err = b.make();
        }
        plhs[0] = result_struct(res, *e.solver->grid, e.solver->machine->ncoils);
        // On success err is []. When only one output is asked for, err is destroyed rather than
        // returned.
        if (!err) err = mxCreateDoubleMatrix(0, 0, mxREAL);
        if (nlhs > 1) plhs[1] = err; else mxDestroyArray(err);
    } else if (cmd == "physics" || cmd == "geqdsk_write") {
        // eqcore('physics', grid, machine, profiles, result, options)
        // eqcore('geqdsk_write', path, grid, machine, profiles, result, options)
        const int at = cmd == "physics" ? 1 : 2;
        // at is the grid's position: geqdsk_write has the path first, so every later argument
        // moves one slot.
        need_args(nrhs, at + 4, at + 5, c);
        auto g = cached_grid(grid_settings(prhs[at]));
        // kept holds the shared pointer for the whole branch, so the machine reference stays valid
        // even if the cache drops the entry.
        const auto kept = cached_machine(machine_settings(prhs[at + 1]));
        const eqcore::Machine &machine = *kept;
        const eqcore::ProfileSettings p = profile_settings(prhs[at + 2]);
        // The result struct is read back through result_of, so it must carry the fields that
        // result_struct writes.
        const eqcore::Result res = result_of(prhs[at + 3], *g);
        const eqcore::PhysicsOptions o = physics_options(nrhs > at + 4 ? prhs[at + 4] : nullptr);
        if (cmd == "physics") {
            plhs[0] = physics_struct(eqcore::physics(*g, machine, res, p, o), *g);
        } else {
            eqcore::Geqdsk e = eqcore::geqdsk_from(*g, machine, res, p, o);
            eqcore::geqdsk_write(text(prhs[1], "geqdsk_write: path"), e);
            plhs[0] = geqdsk_struct(e);
        }
    } else if (cmd == "synthetic") {
        need_args(nrhs, 8, 8, c);
        auto g = cached_grid(grid_settings(prhs[1]));
        const eqcore::MachineDesign ms = machine_settings(prhs[2]);
        // The machine is built fresh here, not taken from machine_cache.
        const eqcore::Machine m(ms);
        const std::vector<eqcore::Diagnostic> d = diagnostics_of(prhs[3], ms);
        need_struct(prhs[4], "the equilibrium");
        // Only J and the coil currents of the equilibrium are read into truth.
        eqcore::Result truth;
        truth.J = interior_of(field(prhs[4], "J"), *g, "the equilibrium's J");
        truth.currents = finite_values(field(prhs[4], "currents"), "the equilibrium's currents");
        const double seed = scalar(prhs[7], "synthetic: seed");
        // The negated form also refuses NaN, since every comparison with NaN is false. Whole
        // numbers from 0 to 2^53 are exact in a double, so the conversion to uint64_t keeps the
        // value.
        if (!(seed >= 0 && seed <= 9007199254740992.0) || seed != std::floor(seed))
            refuse("synthetic: seed must be a whole number from 0 to 2^53, got %g", seed);
        const std::vector<eqcore::Diagnostic> out =
            eqcore::synthetic(*g, m, d, truth, scalar(prhs[5], "synthetic: sigma_rel"),
                              scalar(prhs[6], "synthetic: noise") != 0, static_cast<uint64_t>(seed));
        std::vector<double> v, sg;
        for (const auto &x : out) {
            v.push_back(x.value);
            sg.push_back(x.sigma);
        }
        plhs[0] = column(v);
        if (nlhs > 1) plhs[1] = column(sg);
    } else if (cmd == "reconstruct") {
        need_args(nrhs, 7, 9, c);
        const eqcore::GridBox gs = grid_settings(prhs[1]);
        const eqcore::MachineDesign ms = machine_settings(prhs[2]);
        const std::vector<eqcore::Diagnostic> d = diagnostics_of(prhs[3], ms);
        // The diagnostics are read against this machine, so coil names resolve to indices before
        // the key is built.
        ReconEntry &e = cached_reconstructor(gs, ms, d, recon_options(prhs[4]));
        const eqcore::Reconstructor &r = *e.recon;
        const eqcore::Grid &g = *r.grid;
        // Missing readings are NaN: values are read as they are.
        const std::vector<double> v = values(prhs[5], "values"), sg = values(prhs[6], "sigmas");
        // values and sigmas are checked by count only, not for finiteness, so a NaN reading
        // reaches the core unchanged.
        if (v.size() != d.size() || sg.size() != d.size())
            refuse("reconstruct: values and sigmas must hold one number per diagnostic (%zu), got %zu and %zu",
                   d.size(), v.size(), sg.size());
        std::vector<double> wp, wj;
        // The warm J is read only when a warm psi is given; a J without a psi is ignored.
        if (nrhs > 7 && !mxIsEmpty(prhs[7])) {
            wp = map_of(prhs[7], g, "the warm start's psi");
            if (nrhs > 8 && !mxIsEmpty(prhs[8])) wj = interior_of(prhs[8], g, "the warm start's J");
        }
        // begin hands this call's readings and warm start to the cached workspace. The loop then
        // calls iterate while it returns 0, and finish builds the result from the workspace.
        r.begin(*e.ws, v.data(), sg.data(), wp.empty() ? nullptr : wp.data(),
                wj.empty() ? nullptr : wj.data());
        while (r.iterate(*e.ws) == 0) {
        }
        plhs[0] = reconstruction_struct(r.finish(*e.ws), g, r.machine->ncoils);
    } else if (cmd == "ring") {
        need_args(nrhs, 8, 8, c);
        static const char *const kinds[] = {"flux_loop", "probe", "rogowski", "coil_current"};
        // This table must keep the enum order, since kinds[x.kind] maps the core's kind back to
        // its name.
        const std::vector<eqcore::Diagnostic> d = eqcore::diagnostic_ring(
            machine_settings(prhs[1]), scalar(prhs[2], "ring: R0"), scalar(prhs[3], "ring: Z0"),
            scalar(prhs[4], "ring: a"), scalar(prhs[5], "ring: b"),
            whole(scalar(prhs[6], "ring: n"), "ring: n"), scalar(prhs[7], "ring: coil_currents") != 0);
        std::vector<std::string> kind, name;
        std::vector<double> r, z, dr, dz;
        for (const auto &x : d) {
            kind.push_back(kinds[x.kind]);
            name.push_back(x.name);
            r.push_back(x.r);
            z.push_back(x.z);
            dr.push_back(x.dir_r);
            dz.push_back(x.dir_z);
        }
        Builder b;
        b.set("kind", texts(kind));
        b.set("name", texts(name));
        b.set("r", column(r));
        b.set("z", column(z));
        b.set("dir_r", column(dr));
        b.set("dir_z", column(dz));
        plhs[0] = b.make();
    } else if (cmd == "geqdsk_read") {
        need_args(nrhs, 2, 2, c);
        // Reads the file at the given path and returns it in the same struct form that
        // geqdsk_write returns.
        plhs[0] = geqdsk_struct(eqcore::geqdsk_read(text(prhs[1], "geqdsk_read: path")));
    } else {
        refuse("eqcore: unknown command '%s'", c);
    }
}

// Raised after every C++ object of the call is gone: the host's error call
// does not return.
char error_id[64];
// The buffers are static so the text survives the catch block, at whose end the exception object
// is destroyed; snprintf cuts longer messages to fit.
char error_text[1024];

}  // namespace

// The host entry point runs run() inside a try block and turns each caught exception into an
// identifier and text. It raises them only after the try block has ended.
void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    // No command at all: the framework's own refusal ("eqcore:nargin"), the
    // one every module gives when called bare; raised before any C++ object
    // of the call exists.
    const gw::Gate gate{"eqcore", nlhs, nrhs, prhs};
    gw::nargin_at_least(gate, 1);
    // failed is cleared only after run returns normally, so each of the three catches leads to the
    // error call below.
    bool failed = true;
    try {
        run(nlhs, plhs, nrhs, prhs);
        failed = false;
    } catch (const Error &e) {
        std::snprintf(error_id, sizeof error_id, "%s", e.identifier.c_str());
        std::snprintf(error_text, sizeof error_text, "%s", e.what());
    } catch (const std::bad_alloc &) {
        std::snprintf(error_id, sizeof error_id, "eq:outOfMemory");
        std::snprintf(error_text, sizeof error_text, "eqcore: out of memory");
    } catch (const std::exception &e) {
        std::snprintf(error_id, sizeof error_id, "eq:internal");
        std::snprintf(error_text, sizeof error_text, "eqcore: %s", e.what());
    }
    // The text goes in as a %s argument, so a percent sign in a message is printed rather than
    // read as a format.
    if (failed) mexErrMsgIdAndTxt(error_id, "%s", error_text);
}

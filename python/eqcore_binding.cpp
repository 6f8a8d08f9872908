// fluxkernels._eqcore: the equilibrium core bound for Python. Arrays come in
// as float64 (converted to column-major where a map is meant) and go out as
// new NumPy arrays; every core refusal becomes CoreError(identifier,
// message); solves release the GIL and take it back only for the progress
// callback.
#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstring>
#include <mutex>

#include "eqcore/eqcore.h"
#include "eqcore/geqdsk.h"
#include "eqcore/physics.h"
#include "eqcore/recon.h"

namespace py = pybind11;
using namespace eqcore;

namespace {

using farray = py::array_t<double, py::array::f_style | py::array::forcecast>;

// A new array of the given shape, column-major, filled from data.
py::array_t<double> out(const double *data, std::vector<py::ssize_t> shape) {
    // Strides are built column-major, each axis stepping by the bytes of all earlier axes
    // together. For shape {3, 4} this gives strides {8, 24} and count 12, so element (i, j) sits
    // at byte 8*i + 24*j, which matches data laid out as i + 3*j.
    std::vector<py::ssize_t> strides(shape.size());
    py::ssize_t step = sizeof(double), count = 1;
    for (size_t k = 0; k < shape.size(); ++k) {
        strides[k] = step;
        step *= shape[k];
        count *= shape[k];
    }
    // With these strides a single memcpy of count doubles fills the array in data's own order,
    // with no reordering.
    py::array_t<double> a(shape, strides);
    // A zero-length axis makes count 0, and then data is never read, so an empty vector's data()
    // can be passed.
    if (count > 0) std::memcpy(a.mutable_data(), data, sizeof(double) * count);
    return a;
}

// A one-dimensional array of v's length holding a copy of its values.
py::array_t<double> vec(const std::vector<double> &v) {
    return out(v.data(), {static_cast<py::ssize_t>(v.size())});
}

// Points stored (r, z) after one another as an n-by-k array.
py::array_t<double> rows(const std::vector<double> &v, py::ssize_t k) {
    // The result is C-ordered, so each run of k consecutive values becomes one row. For v = {a, b,
    // c, d, e, f} and k = 2 the rows are (a, b), (c, d), (e, f).
    const py::ssize_t n = static_cast<py::ssize_t>(v.size()) / k;
    py::array_t<double> a({n, k});
    // An empty vector gives a 0-by-k array and skips the copy.
    if (n > 0) std::memcpy(a.mutable_data(), v.data(), sizeof(double) * v.size());
    return a;
}

// The copy follows the array's storage order. For an farray, which forcecast has made float64 and
// column-major, a map therefore comes out at positions i + nz*j.
std::vector<double> values(const farray &a) {
    return std::vector<double>(a.data(), a.data() + a.size());
}

// A map argument: nz-by-nr, or its interior, checked against the grid.
const double *map_of(const farray &a, int32_t rows_, int32_t cols, const char *name) {
    // Only an exactly two-dimensional array of the given shape passes. The pointer returned points
    // into a's own buffer and stays valid only while a does. Several callers use the call as a
    // check alone and ignore the pointer.
    if (a.ndim() != 2 || a.shape(0) != rows_ || a.shape(1) != cols)
        throw Error("eq:input", std::string(name) + " must be a " + std::to_string(rows_) + "-by-" +
                                    std::to_string(cols) + " array");
    return a.data();
}

// A missing key and a key set to None both give None, so the callers treat them alike.
py::object opt(const py::dict &d, const char *key) {
    return d.contains(key) ? py::reinterpret_borrow<py::object>(d[key]) : py::none();
}

template <class T>
void take(const py::dict &d, const char *key, T &into) {
    // When the key is absent or None, into keeps its prior value, usually the struct's default. A
    // value that cannot be cast raises pybind11's cast error.
    py::object v = opt(d, key);
    if (!v.is_none()) into = v.cast<T>();
}

CoilDesign coil_of(const py::dict &d) {
    // Only the keys present in d overwrite the defaults of CoilDesign.
    CoilDesign c;
    take(d, "name", c.name);
    take(d, "r", c.r);
    take(d, "z", c.z);
    take(d, "dr", c.dr);
    take(d, "dz", c.dz);
    take(d, "turns", c.turns);
    take(d, "i_min", c.i_min);
    take(d, "i_max", c.i_max);
    take(d, "n_r", c.n_r);
    take(d, "n_z", c.n_z);
    take(d, "spacing", c.spacing);
    take(d, "circuit", c.circuit);
    take(d, "circuit_sign", c.circuit_sign);
    take(d, "fixed", c.fixed);
    take(d, "current", c.current);
    py::object poly = opt(d, "polygon");
    if (!poly.is_none()) {
        // ensure converts the value to a float64 column-major array and yields a null array when
        // it cannot. Each row k is then one vertex, split into poly_r and poly_z.
        farray p = farray::ensure(poly);
        if (!p || p.ndim() != 2 || p.shape(1) != 2)
            throw Error("eq:input", "coil " + c.name + ": polygon must be an (n, 2) array of (r, z) vertices");
        for (py::ssize_t k = 0; k < p.shape(0); ++k) {
            c.poly_r.push_back(p.at(k, 0));
            c.poly_z.push_back(p.at(k, 1));
        }
    }
    return c;
}

ShapeTargets constraints_of(const py::dict &d) {
    ShapeTargets c;
    // Raveling the transpose in Fortran order lists the given array row after row. An n-by-4 array
    // [[a, b, c, d], [e, f, g, h]] becomes a, b, c, d, e, f, g, h. This is the layout that
    // rows(cs.isoflux, 4) turns back into rows.
    auto flat = [&](const char *key, std::vector<double> &into) {
        py::object v = opt(d, key);
        if (!v.is_none()) into = values(farray::ensure(v).attr("T").attr("ravel")("F").cast<farray>());
    };
    flat("isoflux", c.isoflux);
    flat("xpoints", c.xpoints);
    flat("psivals", c.psivals);
    take(d, "isoflux_weight", c.isoflux_weight);
    take(d, "xpoint_weight", c.xpoint_weight);
    take(d, "psival_weight", c.psival_weight);
    take(d, "tikhonov", c.tikhonov);
    return c;
}

ProfileSettings profiles_of(const py::dict &d) {
    // p_axis and beta_p exclude each other. With neither given, p.pressure keeps its default mode.
    ProfileSettings p;
    take(d, "ip", p.ip);
    py::object pa = opt(d, "p_axis"), bp = opt(d, "beta_p");
    if (!pa.is_none() && !bp.is_none())
        throw Error("eq:input", "profiles: give p_axis or beta_p, not both");
    if (!pa.is_none()) {
        p.pressure = ProfileSettings::kAxis;
        p.pressure_value = pa.cast<double>();
    } else if (!bp.is_none()) {
        p.pressure = ProfileSettings::kBetaP;
        p.pressure_value = bp.cast<double>();
    }
    take(d, "p_shape", p.p_shape);
    take(d, "ff_shape", p.ff_shape);
    // Without these keys the profile shape is "pairbasis" and the beta_p definition is "volume".
    std::string shape = "pairbasis", definition = "volume";
    take(d, "shape", shape);
    take(d, "beta_p_definition", definition);
    if (shape == "power") p.shape = ProfileSettings::kPower;
    else if (shape == "table") p.shape = ProfileSettings::kTable;
    else if (shape != "pairbasis")
        throw Error("eq:input", "profiles: shape must be 'pairbasis', 'power' or 'table', got '" + shape + "'");
    // "area" switches the mode only when beta_p chose kBetaP. With p_axis, or with neither key,
    // "area" is accepted and has no effect. Any other spelling besides "volume" is refused.
    if (definition == "area" && p.pressure == ProfileSettings::kBetaP) p.pressure = ProfileSettings::kBetaPArea;
    else if (definition != "volume" && definition != "area")
        throw Error("eq:input", "profiles: beta_p_definition must be 'volume' or 'area', got '" + definition + "'");
    py::object given = opt(d, "pressure_given");
    // A true pressure_given overrides whatever pressure mode p_axis or beta_p set above.
    if (!given.is_none() && given.cast<bool>()) p.pressure = ProfileSettings::kGiven;
    take(d, "alpha_m", p.alpha_m);
    take(d, "alpha_n", p.alpha_n);
    take(d, "table_psi_n", p.table_psi_n);
    take(d, "table_pprime", p.table_pprime);
    take(d, "table_ffprime", p.table_ffprime);
    take(d, "fvac", p.fvac);
    return p;
}

// A Result rebuilt from what the Python layer keeps of one.
Result result_of(const Grid &g, const py::dict &r) {
    // Fields the dict lacks are read with operator[], so a missing required key raises a Python
    // error before any core call.
    Result res;
    res.nz = g.nz;
    res.nr = g.nr;
    farray psi = farray::ensure(r["psi"]), J = farray::ensure(r["J"]);
    // map_of is called here only to check the shapes; the data are copied by values below.
    map_of(psi, g.nz, g.nr, "psi");
    map_of(J, g.nzy, g.nry, "J");
    res.psi = values(psi);
    res.J = values(J);
    if (r.contains("psi_plasma") && !r["psi_plasma"].is_none()) res.psi_plasma = values(farray::ensure(r["psi_plasma"]));
    res.currents = values(farray::ensure(r["currents"]));
    py::tuple axis = r["axis"].cast<py::tuple>();
    // Only the first three entries of the axis tuple are read.
    for (int k = 0; k < 3; ++k) res.domain.axis[k] = axis[k].cast<double>();
    farray xp = farray::ensure(r["xpoints"]);
    // A two-dimensional xpoints array gives one x-point per row, with its three columns pushed in
    // turn. Any other rank gives no x-points.
    for (py::ssize_t k = 0; k < (xp.ndim() == 2 ? xp.shape(0) : 0); ++k)
        for (int c = 0; c < 3; ++c) res.domain.xpoints.push_back(xp.at(k, c));
    res.domain.psi_boundary = r["psi_boundary"].cast<double>();
    res.domain.limited = r["limited"].cast<bool>();
    py::array_t<bool> mask = py::array_t<bool, py::array::f_style | py::array::forcecast>::ensure(r["mask"]);
    // The mask is forced to column-major bool, so cell i + nzy*j lines up with J's interior
    // ordering.
    if (!mask || mask.size() != static_cast<py::ssize_t>(g.nzy) * g.nry)
        throw Error("eq:input", "the result's mask does not fit the grid");
    res.domain.mask.assign(mask.data(), mask.data() + mask.size());
    // points counts the set cells, each bool being stored as a byte 0 or 1.
    for (uint8_t v : res.domain.mask) res.domain.points += v;
    py::dict st = r["profiles"].cast<py::dict>();
    res.profiles.coefficients = values(farray::ensure(st["coefficients"]));
    res.profiles.alpha_p = st["alpha_p"].cast<double>();
    res.profiles.alpha_t = st["alpha_t"].cast<double>();
    res.profiles.ip = st["ip"].cast<double>();
    res.profiles.p_axis = st["p_axis"].cast<double>();
    res.profiles.beta_p = st["beta_p"].cast<double>();
    // Boundary rows are stored as interleaved (r, z) pairs, the same layout that
    // rows(res.boundary, 2) in result_dict writes out.
    if (r.contains("boundary")) {
        farray b = farray::ensure(r["boundary"]);
        for (py::ssize_t k = 0; k < (b.ndim() == 2 ? b.shape(0) : 0); ++k) {
            res.boundary.push_back(b.at(k, 0));
            res.boundary.push_back(b.at(k, 1));
        }
    }
    // These two values are constants here and are not read from the dict.
    res.converged = true;
    res.iterations = 1;
    return res;
}

PhysicsOptions physics_options_of(const py::dict &d) {
    PhysicsOptions o;
    take(d, "fvac", o.fvac);
    take(d, "psi_n", o.psi_n);
    take(d, "n_theta", o.n_theta);
    take(d, "n_boundary", o.n_boundary);
    take(d, "coil_forces", o.coil_forces);
    return o;
}

py::dict geqdsk_dict(const Geqdsk &e) {
    py::dict r;
    r["description"] = e.description;
    r["nw"] = e.nw;
    r["nh"] = e.nh;
    // Each scalar header field goes under its own key in one loop over name and value pairs.
    for (auto [k, v] : {std::pair<const char *, double>{"rdim", e.rdim}, {"zdim", e.zdim},
                        {"rcentr", e.rcentr}, {"rleft", e.rleft}, {"zmid", e.zmid},
                        {"rmaxis", e.rmaxis}, {"zmaxis", e.zmaxis}, {"simag", e.simag},
                        {"sibry", e.sibry}, {"bcentr", e.bcentr}, {"current", e.current}})
        r[k] = v;
    r["fpol"] = vec(e.fpol);
    r["pres"] = vec(e.pres);
    r["ffprim"] = vec(e.ffprim);
    r["pprime"] = vec(e.pprime);
    r["qpsi"] = vec(e.qpsi);
    // Shaped nw-by-nh in column-major order, so the first index runs along R and varies fastest,
    // as the file stores it.
    r["psirz"] = out(e.psirz.data(), {e.nw, e.nh});   // R fastest, as written
    r["rbbbs"] = vec(e.rbbbs);
    r["zbbbs"] = vec(e.zbbbs);
    r["rlim"] = vec(e.rlim);
    r["zlim"] = vec(e.zlim);
    // The map from geqdsk_map is shaped nh-by-nw, the transpose of the psirz shape above.
    r["psi"] = out(geqdsk_map(e).data(), {e.nh, e.nw});
    r["q_traced"] = vec(geqdsk_q(e));
    return r;
}

// An initial_shape (r0, z0, a, kappa) given in d into has/shape; who
// prefixes the refusal.
void take_initial_shape(const py::dict &d, bool &has, double (&shape)[4], const char *who) {
    // When the key is absent or None, has and shape are left as they were.
    py::object given = opt(d, "initial_shape");
    if (given.is_none()) return;
    std::vector<double> v = given.cast<std::vector<double>>();
    // who prefixes the message, so from options_of it reads "solve: initial_shape is (r0, z0, a,
    // kappa)".
    if (v.size() != 4) throw Error("eq:input", std::string(who) + "initial_shape is (r0, z0, a, kappa)");
    has = true;
    for (int k = 0; k < 4; ++k) shape[k] = v[k];
}

SolveOptions options_of(const py::dict &d) {
    SolveOptions o;
    take(d, "tol", o.tol);
    take(d, "relax", o.relax);
    take(d, "max_iterations", o.max_iterations);
    take(d, "order", o.order);
    take(d, "anderson", o.anderson);
    take(d, "shape_tolerance", o.shape_tolerance);
    take(d, "xpoint_tolerance", o.xpoint_tolerance);
    take(d, "min_domain_points", o.min_domain_points);
    take_initial_shape(d, o.has_initial_shape, o.initial_shape, "solve: ");
    return o;
}

// Every key written here is also accepted back by profile_current and boundary_contour, which read
// axis, psi_boundary and mask.
py::dict domain_dict(const Domain &d, const Grid &g) {
    py::dict r;
    r["axis"] = py::make_tuple(d.axis[0], d.axis[1], d.axis[2]);
    r["xpoints"] = rows(d.xpoints, 3);
    r["psi_boundary"] = d.psi_boundary;
    r["limited"] = d.limited;
    // Byte strides {1, nzy} make the mask column-major. With nzy = 3, cell (1, 2) is byte 1 + 3*2
    // = 7, the same position it has in d.mask.
    py::array_t<bool> mask({static_cast<py::ssize_t>(g.nzy), static_cast<py::ssize_t>(g.nry)},
                           {static_cast<py::ssize_t>(1), static_cast<py::ssize_t>(g.nzy)});
    if (!d.mask.empty()) std::memcpy(mask.mutable_data(), d.mask.data(), d.mask.size());
    else std::memset(mask.mutable_data(), 0, static_cast<size_t>(g.nzy) * g.nry);
    r["mask"] = mask;
    r["points"] = d.points;
    r["touches_box"] = d.touches_box;
    return r;
}

// These are the keys that result_of reads back from the "profiles" entry.
py::dict state_dict(const ProfileState &s) {
    py::dict r;
    r["coefficients"] = vec(s.coefficients);
    r["alpha_p"] = s.alpha_p;
    r["alpha_t"] = s.alpha_t;
    r["ip"] = s.ip;
    r["p_axis"] = s.p_axis;
    r["beta_p"] = s.beta_p;
    return r;
}

// currents must point at ncoils values for this record.
py::dict record_dict(const IterationRecord &rec, const double *currents, int32_t ncoils) {
    py::dict r;
    r["iteration"] = rec.iteration;
    r["change"] = rec.change;
    r["currents"] = out(currents, {ncoils});
    r["coil_fit_converged"] = rec.coil_fit_converged;
    // The domain keys are only present when the record has a domain, so a callback must allow for
    // their absence.
    if (rec.has_domain) {
        r["psi_axis"] = rec.psi_axis;
        r["psi_boundary"] = rec.psi_boundary;
        r["r_axis"] = rec.r_axis;
        r["z_axis"] = rec.z_axis;
        r["domain_points"] = rec.domain_points;
        r["ip"] = rec.ip;
        r["p_axis"] = rec.p_axis;
        r["beta_p"] = rec.beta_p;
    }
    return r;
}

py::dict result_dict(const Result &res, const Grid &g, int32_t nc) {
    py::dict r = domain_dict(res.domain, g);
    // An empty psi makes both psi and psi_plasma None. Otherwise psi_plasma is read as a full
    // nz-by-nr map as well.
    if (!res.psi.empty()) {
        r["psi"] = out(res.psi.data(), {g.nz, g.nr});
        r["psi_plasma"] = out(res.psi_plasma.data(), {g.nz, g.nr});
    } else {
        r["psi"] = py::none();
        r["psi_plasma"] = py::none();
    }
    r["J"] = out(res.J.data(), {g.nzy, g.nry});
    r["currents"] = vec(res.currents);
    r["circuit_currents"] = vec(res.circuit_currents);
    r["boundary"] = rows(res.boundary, 2);
    r["profiles"] = state_dict(res.profiles);
    py::list history;
    // history_currents holds nc values per record, one after another. With nc = 5, record 2 takes
    // entries 10 to 14.
    for (size_t k = 0; k < res.history.size(); ++k)
        history.append(record_dict(res.history[k], res.history_currents.data() + k * nc, nc));
    r["history"] = history;
    r["iterations"] = res.iterations;
    r["change"] = res.change;
    r["converged"] = res.converged;
    r["coil_fit_converged"] = res.coil_fit_converged;
    r["isoflux_residual"] = vec(res.isoflux_residual);
    r["psival_residual"] = vec(res.psival_residual);
    r["xpoint_field"] = vec(res.xpoint_field);
    r["xpoint_distance"] = vec(res.xpoint_distance);
    r["coils_at_limit"] = res.coils_at_limit;
    r["shape_met"] = res.shape_met;
    r["status"] = res.status;
    return r;
}


// Diagnostics from dicts: kind (0..3), name, r, z, dir_r, dir_z, coil,
// value, sigma.
std::vector<Diagnostic> diagnostics_of(const py::list &l) {
    // Each list element is taken as a dict without a type check. Absent keys leave the Diagnostic
    // defaults in place.
    std::vector<Diagnostic> d;
    for (const py::handle &h : l) {
        const py::dict x = py::reinterpret_borrow<py::dict>(h);
        Diagnostic g;
        int32_t kind = 0;
        take(x, "kind", kind);
        // kind goes through an int32_t because the enum is cast from the integer given, 0 when
        // absent.
        g.kind = static_cast<Diagnostic::Kind>(kind);
        take(x, "name", g.name);
        take(x, "r", g.r);
        take(x, "z", g.z);
        take(x, "dir_r", g.dir_r);
        take(x, "dir_z", g.dir_z);
        take(x, "coil", g.coil);
        // value starts as NaN, so a diagnostic with no "value" key can be told apart from one
        // measured as 0.
        g.value = std::nan("");
        take(x, "value", g.value);
        take(x, "sigma", g.sigma);
        d.push_back(g);
    }
    return d;
}

ReconOptions recon_options_of(const py::dict &d) {
    ReconOptions o;
    // basis round-trips through an int32_t, keeping the default when the key is absent.
    int32_t basis = o.basis;
    take(d, "basis", basis);
    o.basis = static_cast<ReconOptions::Basis>(basis);
    take(d, "n_p", o.n_p);
    take(d, "n_ff", o.n_ff);
    take(d, "fvac", o.fvac);
    take(d, "tikhonov", o.tikhonov);
    take(d, "current_limits", o.current_limits);
    take(d, "falling_pressure", o.falling_pressure);
    take(d, "vertical_shift", o.vertical_shift);
    take(d, "tol", o.tol);
    take(d, "relax", o.relax);
    take(d, "anderson", o.anderson);
    take(d, "max_iterations", o.max_iterations);
    take(d, "min_domain_points", o.min_domain_points);
    // The prefix is empty here, so the message starts with "initial_shape".
    take_initial_shape(d, o.has_initial_shape, o.initial_shape, "");
    return o;
}

py::dict physics_dict(const Physics &ph, const Grid &g) {
    py::dict r;
    // kPhysicsArrays and kPhysicsScalars pair a key name with a pointer to member. Every entry of
    // the two tables becomes one key of the dict.
    for (const auto &a : kPhysicsArrays) r[a.name] = vec(ph.*a.field);
    for (const auto &a : kPhysicsScalars) r[a.name] = ph.*a.field;
    r["limited"] = ph.limited;
    r["strike_points"] = rows(ph.strike_points, 2);
    r["lcfs"] = rows(ph.lcfs, 2);
    r["psi_n_grid"] = out(ph.psi_n_grid.data(), {g.nz, g.nr});
    return r;
}

py::dict reconstruction_dict(const Reconstruction &r, const Grid &g, int32_t nc) {
    py::dict d;
    d["equilibrium"] = result_dict(r.equilibrium, g, nc);
    d["names"] = r.names;
    d["measured"] = vec(r.measured);
    d["fitted"] = vec(r.fitted);
    d["sigma"] = vec(r.sigma);
    d["residual"] = vec(r.residual);
    // used is copied into std::vector<bool> so that the stl caster hands Python a list of bools.
    std::vector<bool> used(r.used.begin(), r.used.end());
    d["used"] = used;
    d["chi2"] = r.chi2;
    d["n_used"] = r.n_used;
    d["n_unknowns"] = r.n_unknowns;
    d["coefficients"] = vec(r.coefficients);
    d["coefficient_sigma"] = vec(r.coefficient_sigma);
    d["normalised"] = vec(r.normalised);
    d["normalised_sigma"] = vec(r.normalised_sigma);
    d["circuit_currents"] = vec(r.circuit_currents);
    d["circuit_sigma"] = vec(r.circuit_sigma);
    d["vertical_shift"] = r.vertical_shift;
    const py::ssize_t nu = r.n_unknowns;
    // The covariance is nu-by-nu in column-major order. An empty one gives None.
    d["covariance"] = r.covariance.empty() ? py::object(py::none())
                                           : py::object(out(r.covariance.data(), {nu, nu}));
    d["ip"] = r.ip;
    d["ip_sigma"] = r.ip_sigma;
    d["beta_p"] = r.beta_p;
    d["beta_p_sigma"] = r.beta_p_sigma;
    d["li_sigma"] = r.li_sigma;
    d["profiles"] = py::dict(py::arg("ip") = r.profiles.ip, py::arg("p_shape") = r.profiles.p_shape,
                             py::arg("ff_shape") = r.profiles.ff_shape,
                             py::arg("fvac") = r.profiles.fvac);
    // physics is None unless the reconstruction computed it.
    d["physics"] = r.has_physics ? py::object(physics_dict(r.physics, g)) : py::object(py::none());
    d["iterations"] = r.iterations;
    d["change"] = r.change;
    d["converged"] = r.converged;
    d["fit_met"] = r.fit_met;
    d["status"] = r.status;
    d["notes"] = r.notes;
    return d;
}

// The core's CoilFit with its grid and machine kept alive.
struct Fit {
    // The shared pointers keep the grid and machine alive for as long as the fit, which the fit
    // method uses through them.
    std::shared_ptr<const Grid> grid;
    std::shared_ptr<const Machine> machine;
    std::unique_ptr<CoilFit> fit;
};

// A solver (or reconstructor) and the workspaces of its finished solves,
// lent to the next ones: a workspace holds scratch only (every solve starts
// it afresh), so reuse changes no result and spares each solve its
// allocation.
template <class Owner, class Work>
struct Pool {
    // owner is shared so that every workspace made by borrow() can be built from it.
    std::shared_ptr<Owner> owner;
    std::mutex lock;
    std::vector<std::unique_ptr<Work>> idle;

    // The lock is held only while an idle workspace is taken. A new one is constructed outside it,
    // so concurrent callers do not wait on one another's allocation.
    std::unique_ptr<Work> borrow() {
        {
            std::lock_guard<std::mutex> hold(lock);
            if (!idle.empty()) {
                std::unique_ptr<Work> w = std::move(idle.back());
                idle.pop_back();
                return w;
            }
        }
        return std::make_unique<Work>(*owner);
    }
    // At most four workspaces are kept idle. A fifth returned one is destroyed when w leaves
    // scope.
    void give_back(std::unique_ptr<Work> w) {
        std::lock_guard<std::mutex> hold(lock);
        if (idle.size() < 4) idle.push_back(std::move(w));
    }
};

// The coils' flux on a grid, made once and shared by the solvers of one
// grid and machine.
struct CoilFlux {
    // Solver's constructor compares grid and machine with the ones it is given by pointer, so this
    // flux fits only those very objects.
    std::shared_ptr<Grid> grid;
    std::shared_ptr<Machine> machine;
    std::shared_ptr<const std::vector<double>> values;
};

// A domain search with its grid kept alive.
struct Finder {
    std::shared_ptr<const Grid> grid;
    std::unique_ptr<DomainFinder> finder;
};

}  // namespace

// Each binding that releases the GIL first reads all Python arguments and builds its core inputs,
// and takes Python objects up again only after the core call.
PYBIND11_MODULE(_eqcore, m) {
    m.doc() = "The equilibrium core (C++), bound for fluxkernels.equilibrium.";
    // The exception type is static, so it lives for the module's lifetime and the translator can
    // refer to it.
    static py::exception<Error> core_error(m, "CoreError");
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            // Only Error is caught. Any other exception leaves this translator and goes on to
            // pybind11's others.
            if (p) std::rethrow_exception(p);
        } catch (const Error &e) {
            py::object err = core_error;
            // CoreError's args become (identifier, message), so Python code can switch on the
            // identifier.
            PyErr_SetObject(err.ptr(), py::make_tuple(e.identifier, e.what()).ptr());
        }
    });
    m.attr("MU0") = kMu0;

    py::class_<Grid, std::shared_ptr<Grid>>(m, "Grid")
        .def(py::init([](double r0, double r1, double z0, double z1, int32_t nr, int32_t nz) {
                 GridBox s{r0, r1, z0, z1, nr, nz};
                 py::gil_scoped_release nogil;
                 return std::make_shared<Grid>(s);
             }),
             py::arg("r_min"), py::arg("r_max"), py::arg("z_min"), py::arg("z_max"), py::arg("nr"),
             py::arg("nz"))
        .def_readonly("nz", &Grid::nz)
        .def_readonly("nr", &Grid::nr)
        .def_readonly("dr", &Grid::dr)
        .def_readonly("dz", &Grid::dz)
        .def_readonly("CI", &Grid::CI)
        .def_readonly("CO", &Grid::CO)
        .def_property_readonly("r", [](const Grid &g) { return vec(g.r); })
        .def_property_readonly("z", [](const Grid &g) { return vec(g.z); })
        .def_property_readonly("CX", [](const Grid &g) { return vec(g.CX); })
        .def_property_readonly("CQ", [](const Grid &g) { return out(g.CQ.data(), {g.nry, g.nzy}); })
        .def_property_readonly("CR", [](const Grid &g) { return out(g.CR.data(), {g.nry, g.nzy}); })
        .def_property_readonly("CS", [](const Grid &g) { return out(g.CS.data(), {g.nry, g.nzy}); })
        .def_property_readonly("boundary_index", [](const Grid &g) {
            // The array constructor copies from the temporary vector, so the temporary may be
            // destroyed at the end of the statement.
            return py::array_t<int64_t>(g.boundary_index.size(),
                                        std::vector<int64_t>(g.boundary_index.begin(), g.boundary_index.end()).data());
        })
        .def_property_readonly("edge_index", [](const Grid &g) {
            return py::array_t<int64_t>(g.edge_index.size(),
                                        std::vector<int64_t>(g.edge_index.begin(), g.edge_index.end()).data());
        })
        .def_property_readonly("boundary_r", [](const Grid &g) { return vec(g.boundary_r); })
        .def_property_readonly("boundary_z", [](const Grid &g) { return vec(g.boundary_z); })
        .def_property_readonly("edge_r", [](const Grid &g) { return vec(g.edge_r); })
        .def_property_readonly("edge_z", [](const Grid &g) { return vec(g.edge_z); })
        .def_property_readonly("boundary_greens",
                               [](const Grid &g) { return out(g.boundary_greens().data(), {g.nb, g.ne}); })
        .def("solve",
             [](const Grid &g, const farray &FB, const farray &J, int order) {
                 // FB, J and order are all checked before any work, so a refusal allocates and
                 // solves nothing.
                 if (FB.size() != g.nb)
                     throw Error("eq:input", "solve: FB must hold " + std::to_string(g.nb) + " boundary values");
                 const double *j = map_of(J, g.nzy, g.nry, "J");
                 if (order != 2 && order != 4) throw Error("eq:input", "solve: order must be 2 or 4");
                 // F is a full nz-by-nr map, and the scratch space is sized by the grid's
                 // solve_work().
                 std::vector<double> F(static_cast<size_t>(g.nz) * g.nr), work(g.solve_work());
                 {
                     py::gil_scoped_release nogil;
                     g.solve(F.data(), FB.data(), j, order, work.data());
                 }
                 return out(F.data(), {g.nz, g.nr});
             },
             py::arg("FB"), py::arg("J"), py::arg("order") = 2)
        .def("plasma_flux",
             [](const Grid &g, const farray &J, int order) {
                 const double *j = map_of(J, g.nzy, g.nry, "J");
                 if (order != 2 && order != 4) throw Error("eq:input", "plasma_flux: order must be 2 or 4");
                 std::vector<double> F(static_cast<size_t>(g.nz) * g.nr), FB(g.nb), work(g.solve_work());
                 {
                     py::gil_scoped_release nogil;
                     g.plasma_flux(F.data(), FB.data(), j, order, work.data());
                 }
                 // Returns the map together with the nb boundary values the core computed into FB.
                 return py::make_tuple(out(F.data(), {g.nz, g.nr}), vec(FB));
             },
             py::arg("J"), py::arg("order") = 2)
        .def("truncation",
             [](const Grid &g, const farray &F) {
                 const double *f = map_of(F, g.nz, g.nr, "F");
                 std::vector<double> tau(static_cast<size_t>(g.nzy) * g.nry);
                 // Runs with the GIL held.
                 g.truncation(tau.data(), f);
                 return out(tau.data(), {g.nzy, g.nry});
             })
        .def("interpolate", [](const Grid &g, const farray &F, const farray &r, const farray &z) {
            const double *f = map_of(F, g.nz, g.nr, "F");
            if (r.size() != z.size()) throw Error("eq:input", "interpolate: r and z differ in size");
            std::vector<double> v(r.size());
            // r and z are paired by flat position whatever their shapes, and the result is
            // one-dimensional.
            for (py::ssize_t k = 0; k < r.size(); ++k) v[k] = g.interpolate(f, r.data()[k], z.data()[k]);
            return vec(v);
        });

    py::class_<Machine, std::shared_ptr<Machine>>(m, "Machine")
        .def(py::init([](const py::list &coils, const farray &lr, const farray &lz, double total) {
                 MachineDesign s;
                 // Each coil dict goes through coil_of, so unknown keys are ignored and absent
                 // ones keep their defaults.
                 for (py::handle c : coils) s.coils.push_back(coil_of(c.cast<py::dict>()));
                 s.limiter_r = values(lr);
                 s.limiter_z = values(lz);
                 s.total_current_limit = total;
                 return std::make_shared<Machine>(s);
             }),
             py::arg("coils"), py::arg("limiter_r"), py::arg("limiter_z"), py::arg("total_current_limit"))
        .def_readonly("ncoils", &Machine::ncoils)
        .def_readonly("ncircuits", &Machine::ncircuits)
        .def_readonly("circuit_names", &Machine::circuit_names)
        .def_readonly("coil_circuit", &Machine::coil_circuit)
        .def_property_readonly("circuit_min", [](const Machine &k) { return vec(k.circuit_min); })
        .def_property_readonly("circuit_max", [](const Machine &k) { return vec(k.circuit_max); })
        .def_property_readonly("filaments", [](const Machine &k) {
            return py::make_tuple(vec(k.fil_r), vec(k.fil_z), vec(k.fil_turns), vec(k.fil_radius),
                                  k.fil_owner);
        })
        .def("flux",
             [](const Machine &k, const farray &r, const farray &z) {
                 if (r.size() != z.size()) throw Error("eq:input", "flux: r and z differ in size");
                 const int32_t n = static_cast<int32_t>(r.size());
                 // The result is n-by-ncoils, column-major, so point p and coil c sit at o[p +
                 // n*c].
                 std::vector<double> o(static_cast<size_t>(n) * k.ncoils);
                 k.flux(o.data(), r.data(), z.data(), n);
                 return out(o.data(), {n, k.ncoils});
             })
        .def("field", [](const Machine &k, const farray &r, const farray &z) {
            if (r.size() != z.size()) throw Error("eq:input", "field: r and z differ in size");
            const int32_t n = static_cast<int32_t>(r.size());
            std::vector<double> br(static_cast<size_t>(n) * k.ncoils), bz(br.size());
            k.field(br.data(), bz.data(), r.data(), z.data(), n);
            return py::make_tuple(out(br.data(), {n, k.ncoils}), out(bz.data(), {n, k.ncoils}));
        })
        .def("coil_currents", [](const Machine &k, const farray &circuits) {
            // The sizes must match before the circuit currents are spread to the coils.
            if (circuits.size() != k.ncircuits) throw Error("eq:input", "coil_currents: one current per circuit");
            std::vector<double> c(k.ncoils);
            k.coil_currents(c.data(), circuits.data());
            return vec(c);
        });

    m.def("physics", [](const Grid &g, const Machine &k, const py::dict &result, const py::dict &profiles,
                        const py::dict &options) {
        const Result res = result_of(g, result);
        const ProfileSettings p = profiles_of(profiles);
        const PhysicsOptions o = physics_options_of(options);
        // The result, profiles and options are rebuilt with the GIL held, and only physics() runs
        // without it.
        Physics ph;
        {
            py::gil_scoped_release nogil;
            ph = physics(g, k, res, p, o);
        }
        return physics_dict(ph, g);
    });
    m.def("geqdsk_write", [](const std::string &path, const Grid &g, const Machine &k,
                             const py::dict &result, const py::dict &profiles, const py::dict &options,
                             const std::string &description) {
        const Result res = result_of(g, result);
        Geqdsk e = geqdsk_from(g, k, res, profiles_of(profiles), physics_options_of(options));
        // A given description is cut to its first 48 characters. An empty one keeps the
        // description geqdsk_from set.
        if (!description.empty()) e.description = description.substr(0, 48);
        geqdsk_write(path, e);
        return geqdsk_dict(e);
    });
    m.def("fixed_boundary_problem", [](const Grid &g, const farray &r, const farray &z) {
        MachineDesign ms;
        ShapeTargets cs;
        fixed_boundary_problem(g, values(r), values(z), ms, cs);
        py::list coils;
        // Only each coil's name, r and z are passed back. The isoflux targets come as rows of four
        // values, the layout constraints_of flattens again.
        for (const CoilDesign &c : ms.coils) {
            py::dict d;
            d["name"] = c.name;
            d["r"] = c.r;
            d["z"] = c.z;
            coils.append(d);
        }
        return py::make_tuple(coils, vec(ms.limiter_r), vec(ms.limiter_z), rows(cs.isoflux, 4),
                              cs.tikhonov);
    });
    m.def("geqdsk_read", [](const std::string &path) { return geqdsk_dict(geqdsk_read(path)); });

    m.def("filament_flux", [](const farray &r, const farray &z, double rc, double zc, double radius) {
        std::vector<double> v(r.size());
        // Each point (r[k], z[k]) gets the flux of one filament at (rc, zc).
        for (py::ssize_t k = 0; k < r.size(); ++k) v[k] = filament_flux(r.data()[k], z.data()[k], rc, zc, radius);
        return vec(v);
    });
    m.def("filament_field", [](const farray &r, const farray &z, double rc, double zc, double radius) {
        std::vector<double> br(r.size()), bz(r.size());
        for (py::ssize_t k = 0; k < r.size(); ++k)
            filament_field(r.data()[k], z.data()[k], rc, zc, radius, br[k], bz[k]);
        return py::make_tuple(vec(br), vec(bz));
    });
    m.def("polygon_inside", [](const farray &r, const farray &z, const farray &pr, const farray &pz) {
        // The polygon's vertices are copied once, before the loop over the points.
        std::vector<double> a = values(pr), b = values(pz);
        py::array_t<bool> o(r.size());
        for (py::ssize_t k = 0; k < r.size(); ++k)
            o.mutable_data()[k] = polygon_inside(r.data()[k], z.data()[k], a, b);
        return o;
    });

    py::class_<Fit>(m, "CoilFit")
        .def(py::init([](std::shared_ptr<Grid> g, std::shared_ptr<Machine> k, const py::dict &c) {
            ShapeTargets cs = constraints_of(c);
            // The same checks as a solver's: targets in the grid, limits sound.
            Solver probe(g, k, cs);
            // The probe's fit is moved out and the rest of the probe is dropped on return, while g
            // and k stay held by the Fit.
            Fit f{g, k, std::move(probe.fit)};
            return f;
        }))
        .def_property_readonly("rows", [](const Fit &f) { return f.fit->rows; })
        .def("fit", [](const Fit &f, const farray &psi) {
            const Grid &g = *f.grid;
            const double *p = map_of(psi, g.nz, g.nr, "psi_plasma");
            // The scratch space has the fit's work_count doubles, and the circuit currents are
            // spread to coils after the fit.
            std::vector<double> work(f.fit->work_count), circuits(f.machine->ncircuits),
                coils(f.machine->ncoils);
            bool ok;
            {
                py::gil_scoped_release nogil;
                ok = f.fit->fit(circuits.data(), p, work.data());
            }
            f.machine->coil_currents(coils.data(), circuits.data());
            // ok is the fit's own flag, and the coil currents are returned whether or not it is
            // set.
            return py::make_tuple(vec(coils), ok);
        });

    py::class_<Finder>(m, "DomainFinder")
        .def(py::init([](std::shared_ptr<Grid> g, const farray &lr, const farray &lz) {
            std::vector<double> a = values(lr), b = values(lz);
            if (!a.empty() || !b.empty()) {
                MachineDesign probe;  // the limiter's own checks
                // The throwaway design carries one coil beside the limiter. Constructing check and
                // discarding it makes any refusal from Machine's constructor surface as an Error
                // before the finder is built. With both limiter arrays empty, no check is made.
                CoilDesign c;
                c.name = "probe";
                c.r = 1;
                probe.coils.push_back(c);
                probe.limiter_r = a;
                probe.limiter_z = b;
                Machine check(probe);
            }
            Finder f{g, std::make_unique<DomainFinder>(*g, a, b)};
            return f;
        }))
        .def("find", [](const Finder &f, const farray &F, double sense) {
            const Grid &g = *f.grid;
            const double *p = map_of(F, g.nz, g.nr, "F");
            Domain d;
            // The mask is pre-sized to the interior grid and zeroed before the search fills it.
            d.mask.assign(static_cast<size_t>(g.nzy) * g.nry, 0);
            std::vector<char> work(f.finder->work_bytes + 64);
            int code;
            {
                py::gil_scoped_release nogil;
                // Only the sign of sense is passed: 0 or more gives 1.0, while a negative value or
                // NaN gives -1.0.
                code = f.finder->find(d, p, sense >= 0 ? 1.0 : -1.0, work.data());
            }
            py::dict r = domain_dict(d, g);
            r["code"] = code;
            return r;
        });

    m.def("profile_current", [](const Grid &g, const py::dict &profiles, const farray &F, const py::dict &dom) {
            ProfileSettings p = profiles_of(profiles);
            // The settings are checked before the map and domain are read.
            check_profiles(p);
            const double *f = map_of(F, g.nz, g.nr, "F");
            Domain d;
            py::tuple axis = dom["axis"].cast<py::tuple>();
            for (int k = 0; k < 3; ++k) d.axis[k] = axis[k].cast<double>();
            d.psi_boundary = dom["psi_boundary"].cast<double>();
            py::array_t<bool> mask = py::array_t<bool, py::array::f_style | py::array::forcecast>::ensure(dom["mask"]);
            if (!mask || mask.size() != static_cast<py::ssize_t>(g.nzy) * g.nry)
                throw Error("eq:input", "current: the domain's mask does not fit the grid");
            // Only the axis, psi_boundary and mask of the dict are used to build the domain. The
            // call runs with the GIL held.
            d.mask.assign(mask.data(), mask.data() + mask.size());
            std::vector<double> J(static_cast<size_t>(g.nzy) * g.nry), work(profile_work(g));
            ProfileState st;
            profile_current(g, J.data(), st, p, f, d, work.data());
            return py::make_tuple(out(J.data(), {g.nzy, g.nry}), state_dict(st));
    });
    m.def("boundary_contour", [](const Grid &g, const farray &F, const py::dict &dom, int32_t n) {
            const double *f = map_of(F, g.nz, g.nr, "F");
            Domain d;
            py::tuple axis = dom["axis"].cast<py::tuple>();
            for (int k = 0; k < 3; ++k) d.axis[k] = axis[k].cast<double>();
            d.psi_boundary = dom["psi_boundary"].cast<double>();
            // Only the axis and psi_boundary of dom are read, and the n contour points come back
            // as (r, z) rows.
            return rows(boundary_contour(g, f, d, n), 2);
        });

    py::class_<CoilFlux>(m, "CoilGridFlux")
        .def(py::init([](std::shared_ptr<Grid> g, std::shared_ptr<Machine> k) {
            py::gil_scoped_release nogil;
            // The GIL is released while the flux is computed. The shared values can then be given
            // to any Solver of this grid and machine.
            return CoilFlux{g, k, coil_grid_flux(*g, *k)};
        }));

    py::class_<Pool<Solver, Workspace>>(m, "Solver")
        .def(py::init([](std::shared_ptr<Grid> g, std::shared_ptr<Machine> k, const py::dict &c,
                         const CoilFlux *flux) {
            ShapeTargets cs = constraints_of(c);
            // Identity is required, not equality. Two Grids built with the same arguments are
            // distinct objects, and a flux of one is refused for the other.
            if (flux && (flux->grid != g || flux->machine != k))
                throw Error("eq:input", "solver: the coils' grid flux belongs to another grid or machine");
            py::gil_scoped_release nogil;
            auto p = std::make_unique<Pool<Solver, Workspace>>();
            p->owner = std::make_shared<Solver>(g, k, cs, flux ? flux->values : nullptr);
            return p;
        }), py::arg("grid"), py::arg("machine"), py::arg("constraints"), py::arg("flux") = nullptr)
        .def("solve",
             [](Pool<Solver, Workspace> &pool, const py::dict &profiles, const py::dict &options,
                py::object callback, py::object warm_J) {
                 const Solver &s = *pool.owner;
                 ProfileSettings p = profiles_of(profiles);
                 SolveOptions o = options_of(options);
                 const Grid &g = *s.grid;
                 Result warm;
                 // The warm J is copied first and its shape checked after, but both happen before
                 // the solve, so a wrong shape still refuses the call.
                 if (!warm_J.is_none()) {
                     farray w = farray::ensure(warm_J);
                     warm.J = values(farray(py::reinterpret_borrow<py::object>(w)));
                     map_of(w, g.nzy, g.nry, "the warm start's J");
                 }
                 IterationCallback cb;
                 const int32_t nc = s.machine->ncoils;
                 // Held by a shared pointer, so that copies of the callback
                 // made without the GIL never touch Python's reference counts.
                 auto holder = std::make_shared<py::object>(callback);
                 if (!callback.is_none())
                     cb = [holder, nc](const IterationRecord &rec, const double *currents) {
                         // The callback runs inside the solve, where the GIL has been released, so
                         // it must be taken back before calling Python.
                         py::gil_scoped_acquire gil;
                         (*holder)(record_dict(rec, currents, nc));
                     };
                 Result res;
                 std::string id, message;
                 {
                     py::gil_scoped_release nogil;
                     // The workspace is borrowed without the GIL, since borrow() only locks the
                     // pool's own mutex.
                     std::unique_ptr<Workspace> ws = pool.borrow();
                     Result failed;
                     try {
                         res = s.solve(*ws, p, o, cb, warm.J.empty() ? nullptr : &warm, &failed);
                     } catch (const Error &e) {
                         pool.give_back(std::move(ws));
                         // Only losing the plasma and failing to converge become a returned result
                         // carrying error fields. Any other Error, after the workspace is back in
                         // the pool, propagates as CoreError.
                         if (e.identifier != "eq:plasmaLost" && e.identifier != "eq:noConvergence") throw;
                         id = e.identifier;
                         message = e.what();
                         // The partial result the solve left in failed is what gets returned.
                         res = std::move(failed);
                     }
                     // On the error path ws was moved from and is null, so it is not handed back
                     // twice.
                     if (ws) pool.give_back(std::move(ws));
                 }
                 py::dict r = result_dict(res, *s.grid, s.machine->ncoils);
                 // Both fields are empty strings when the solve succeeded.
                 r["error_identifier"] = id;
                 r["error_message"] = message;
                 return r;
             },
             py::arg("profiles"), py::arg("options"), py::arg("callback") = py::none(),
             py::arg("warm_J") = py::none())
        .def("initial_current", [](const Pool<Solver, Workspace> &pool, double ip, py::object shape) {
            const Solver &s = *pool.owner;
            const Grid &g = *s.grid;
            SolveOptions o;
            // The shape is checked as in take_initial_shape, but without a prefix on the message.
            if (!shape.is_none()) {
                std::vector<double> v = shape.cast<std::vector<double>>();
                if (v.size() != 4) throw Error("eq:input", "initial_shape is (r0, z0, a, kappa)");
                o.has_initial_shape = true;
                for (int k = 0; k < 4; ++k) o.initial_shape[k] = v[k];
            }
            std::vector<double> J(static_cast<size_t>(g.nzy) * g.nry);
            s.initial_current(J.data(), ip, o);
            return out(J.data(), {g.nzy, g.nry});
        });

    m.def("measure", [](const Grid &g, const Machine &k, const py::list &diags, const farray &J,
                        const farray &currents) {
        std::vector<Diagnostic> d = diagnostics_of(diags);
        // J is only checked here; the core reads its buffer through J.data().
        map_of(J, g.nzy, g.nry, "J");
        if (currents.size() != k.ncoils) throw Error("eq:input", "currents must hold one value per coil");
        return vec(measure(g, k, d, J.data(), currents.data()));
    });
    m.def("synthetic", [](const Grid &g, const Machine &k, const py::list &diags, const farray &J,
                          const farray &currents, double sigma_rel, bool noise, uint64_t seed) {
        std::vector<Diagnostic> d = diagnostics_of(diags);
        map_of(J, g.nzy, g.nry, "J");
        // The truth result carries only J and the coil currents. The outputs pair each returned
        // diagnostic's value with its sigma.
        Result truth;
        truth.J = values(J);
        truth.currents = values(currents);
        std::vector<Diagnostic> s = synthetic(g, k, d, truth, sigma_rel, noise, seed);
        std::vector<double> v, sg;
        for (const Diagnostic &x : s) {
            v.push_back(x.value);
            sg.push_back(x.sigma);
        }
        return py::make_tuple(vec(v), vec(sg));
    });
    m.def("diagnostic_ring", [](const Machine &k, double r0, double z0, double a, double b, int32_t n,
                                bool coil_currents) {
        py::list out;
        for (const Diagnostic &x : diagnostic_ring(k.given, r0, z0, a, b, n, coil_currents)) {
            py::dict e;
            // kind is written as a plain int, the form diagnostics_of reads back.
            e["kind"] = static_cast<int>(x.kind);
            e["name"] = x.name;
            e["r"] = x.r;
            e["z"] = x.z;
            e["dir_r"] = x.dir_r;
            e["dir_z"] = x.dir_z;
            out.append(e);
        }
        return out;
    });
    m.def("normal_deviates", [](uint64_t seed, int64_t n) { return vec(normal_deviates(seed, n)); });

    py::class_<Pool<Reconstructor, ReconWorkspace>>(m, "Reconstructor")
        .def(py::init([](std::shared_ptr<Grid> g, std::shared_ptr<Machine> k, const py::list &diags,
                         const py::dict &options) {
            std::vector<Diagnostic> d = diagnostics_of(diags);
            ReconOptions o = recon_options_of(options);
            py::gil_scoped_release nogil;
            auto p = std::make_unique<Pool<Reconstructor, ReconWorkspace>>();
            p->owner = std::make_shared<Reconstructor>(g, k, d, o);
            return p;
        }))
        .def_property_readonly("n_unknowns", [](const Pool<Reconstructor, ReconWorkspace> &p) { return p.owner->nu; })
        .def("reconstruct",
             [](Pool<Reconstructor, ReconWorkspace> &pool, py::object vals, py::object sigmas, py::object warm_psi,
                py::object warm_J) {
                 const Reconstructor &r = *pool.owner;
                 const Grid &g = *r.grid;
                 std::vector<double> v, s, w, wj;
                 // values and sigmas are each optional but, when given, must hold exactly nd
                 // numbers. An absent one is passed to begin as a null pointer.
                 if (!vals.is_none()) {
                     v = values(farray::ensure(vals));
                     if (static_cast<int32_t>(v.size()) != r.nd)
                         throw Error("eq:input", "values must hold one number per diagnostic (" + std::to_string(r.nd) + ")");
                 }
                 if (!sigmas.is_none()) {
                     s = values(farray::ensure(sigmas));
                     if (static_cast<int32_t>(s.size()) != r.nd)
                         throw Error("eq:input", "sigmas must hold one number per diagnostic (" + std::to_string(r.nd) + ")");
                 }
                 if (!warm_psi.is_none()) {
                     farray a = farray::ensure(warm_psi);
                     map_of(a, g.nz, g.nr, "the warm start's psi");
                     w = values(a);
                     // A warm J is read only together with a warm psi. Given alone, it is ignored.
                     if (!warm_J.is_none()) {
                         farray b = farray::ensure(warm_J);
                         map_of(b, g.nzy, g.nry, "the warm start's J");
                         wj = values(b);
                     }
                 }
                 Reconstruction res;
                 {
                     py::gil_scoped_release nogil;
                     std::unique_ptr<ReconWorkspace> ws = pool.borrow();
                     try {
                         r.begin(*ws, v.empty() ? nullptr : v.data(), s.empty() ? nullptr : s.data(),
                                 w.empty() ? nullptr : w.data(), wj.empty() ? nullptr : wj.data());
                     } catch (...) {
                         pool.give_back(std::move(ws));
                         throw;
                     }
                     // iterate is called until it returns non-zero. finish then builds the result
                     // from the same workspace, which goes back to the pool afterwards.
                     while (r.iterate(*ws) == 0) {
                     }
                     res = r.finish(*ws);
                     pool.give_back(std::move(ws));
                 }
                 return reconstruction_dict(res, g, r.machine->ncoils);
             },
             py::arg("values") = py::none(), py::arg("sigmas") = py::none(),
             py::arg("warm_psi") = py::none(), py::arg("warm_J") = py::none());
}

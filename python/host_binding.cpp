// fluxkernels._host: the array runtime seen from Python. Each argument becomes
// a runtime array here, in C++ (NumPy arrays lent without a copy when they
// already lie column-major, aligned and native-endian; anything else
// converted into such an array, held until the call returns), the module runs
// with the GIL released, and its outputs come back as NumPy arrays that own
// the runtime's element blocks.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <climits>
#include <cstdint>
#include <complex>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "fkruntime.h"

namespace py = pybind11;

namespace {

// Held for the life of the process (never released: the interpreter may be
// gone by the time static objects are destroyed). fluxkernels.Error is handed
// over by the package when it loads.
PyObject *error_class = PyExc_ValueError;
PyObject *np_asarray = nullptr, *np_asfortranarray = nullptr, *np_float64 = nullptr,
         *np_generic = nullptr;

py::object numpy_call(PyObject *fn, py::handle a) {
    return py::reinterpret_borrow<py::object>(fn)(a);
}

struct Destroy {
    void operator()(mxArray *a) const { mxDestroyArray(a); }
};
using Owned = std::unique_ptr<mxArray, Destroy>;

// What one call's arguments rest on: the runtime arrays, and the Python
// objects whose memory they borrow, alive until the call has returned.
struct Prepared {
    std::vector<Owned> arrays;
    std::vector<py::object> keep;
    std::vector<const mxArray *> inputs;
    std::vector<double> numbers;  // Python numbers, lent as 1-by-1 doubles; reserved, never moved
};

// A Python number as a 1-by-1 double lent from p.numbers.
const mxArray *lent_number(double value, Prepared &p) {
    p.numbers.push_back(value);
    p.arrays.emplace_back(fkruntime::create_borrowed(mxDOUBLE_CLASS, {1, 1}, &p.numbers.back(), nullptr));
    return p.arrays.back().get();
}

[[noreturn]] void refuse(const std::string &id, const std::string &message) {
    PyErr_SetObject(error_class, py::make_tuple(id, message).ptr());
    throw py::error_already_set();
}

struct ClassOf {
    mxClassID cls;
    bool complex;
    bool known;
};

ClassOf class_of(const py::dtype &dt) {
    const auto size = dt.itemsize();
    switch (dt.kind()) {
    case 'b': return {mxLOGICAL_CLASS, false, size == 1};
    case 'i':
        if (size == 1) return {mxINT8_CLASS, false, true};
        if (size == 2) return {mxINT16_CLASS, false, true};
        if (size == 4) return {mxINT32_CLASS, false, true};
        if (size == 8) return {mxINT64_CLASS, false, true};
        break;
    case 'u':
        if (size == 1) return {mxUINT8_CLASS, false, true};
        if (size == 2) return {mxUINT16_CLASS, false, true};
        if (size == 4) return {mxUINT32_CLASS, false, true};
        if (size == 8) return {mxUINT64_CLASS, false, true};
        break;
    case 'f':
        if (size == 4) return {mxSINGLE_CLASS, false, true};
        if (size == 8) return {mxDOUBLE_CLASS, false, true};
        break;
    case 'c':
        if (size == 8) return {mxSINGLE_CLASS, true, true};
        if (size == 16) return {mxDOUBLE_CLASS, true, true};
        break;
    default: break;
    }
    return {mxUNKNOWN_CLASS, false, false};
}

std::string position_text(const std::string &module, size_t position) {
    return module + " argument " + std::to_string(position);
}

// MATLAB's shape of an array: a scalar is 1-by-1, a vector a column.
std::vector<size_t> dims_of(const py::array &a) {
    if (a.ndim() == 0) return {1, 1};
    if (a.ndim() == 1) return {static_cast<size_t>(a.shape(0)), 1};
    std::vector<size_t> dims(static_cast<size_t>(a.ndim()));
    for (py::ssize_t k = 0; k < a.ndim(); ++k) dims[static_cast<size_t>(k)] = static_cast<size_t>(a.shape(k));
    return dims;
}

// Column-major, in native byte order, its first element on a boundary of
// its element type (a complex type: of its parts), so that every element
// is: NumPy's own test of alignment.
bool lies_right(const py::array &a) {
    if (!(a.flags() & py::array::f_style) || a.dtype().byteorder() == '>') return false;
    const auto item = static_cast<uintptr_t>(a.itemsize());
    const uintptr_t align = a.dtype().kind() == 'c' ? item / 2 : item;
    return align == 0 || reinterpret_cast<uintptr_t>(a.data()) % align == 0;
}

template <class T>
void split(const void *from, mxArray *to, size_t n) {
    auto *z = static_cast<const std::complex<T> *>(from);
    auto *re = static_cast<T *>(mxGetData(to));
    auto *im = static_cast<T *>(mxGetImagData(to));
    for (size_t k = 0; k < n; ++k) {
        re[k] = z[k].real();
        im[k] = z[k].imag();
    }
}

// A NumPy array as a runtime array: lent when it lies right, else converted
// (the converted copy held in p.keep).
const mxArray *from_array(py::array a, const std::string &module, size_t position, Prepared &p) {
    const ClassOf c = class_of(a.dtype());
    if (!c.known)
        throw py::type_error(position_text(module, position) + ": arrays of dtype " +
                             py::str(a.dtype()).cast<std::string>() + " have no MATLAB class");
    if (!lies_right(a)) {
        py::object native = a.dtype().attr("newbyteorder")("=");
        a = py::reinterpret_borrow<py::object>(np_asfortranarray)(a, native);
    }
    p.keep.push_back(a);
    const std::vector<size_t> dims = dims_of(a);
    if (!c.complex) {
        p.arrays.emplace_back(fkruntime::create_borrowed(c.cls, dims, const_cast<void *>(a.data()), nullptr));
    } else {
        // The runtime keeps real and imaginary parts in separate blocks: a copy.
        Owned h(mxCreateNumericArray_730(dims.size(), dims.data(), c.cls, mxCOMPLEX));
        const size_t n = static_cast<size_t>(a.size());
        if (c.cls == mxDOUBLE_CLASS) split<double>(a.data(), h.get(), n);
        else split<float>(a.data(), h.get(), n);
        p.arrays.push_back(std::move(h));
    }
    return p.arrays.back().get();
}

double int_as_double(py::handle value, const std::string &module, size_t position) {
    const double d = PyLong_AsDouble(value.ptr());
    if (d == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        refuse(module + ":inputType", module + " expects " + "argument " + std::to_string(position) +
                                          " to be a double array but got an integer beyond the double range instead");
    }
    return d;
}

// A list, tuple or other object as MATLAB would read the same literal:
// numbers are doubles, True and False logical, complex complex double.
py::array from_literal(py::handle value, const std::string &module, size_t position) {
    py::object asarray = py::reinterpret_borrow<py::object>(np_asarray);
    py::array a;
    try {
        a = asarray(value);
    } catch (py::error_already_set &e) {
        if (!e.matches(PyExc_ValueError)) throw;
        throw py::type_error(position_text(module, position) +
                             ": a nested sequence whose rows differ in length has no array form");
    }
    const char kind = a.dtype().kind();
    if (kind == 'O') {
        // What NumPy makes of ints beyond 64 bits, and of anything without
        // a number type: only the former are read (as doubles).
        for (py::handle item : py::reinterpret_borrow<py::iterable>(a.attr("flat"))) {
            if (!PyLong_Check(item.ptr()) || PyBool_Check(item.ptr())) {
                const std::string what = py::str(item.get_type().attr("__name__")).cast<std::string>();
                throw py::type_error(position_text(module, position) + ": " +
                                     (a.ndim() == 0 ? "a " + what
                                                    : "a " + py::str(value.get_type().attr("__name__")).cast<std::string>() +
                                                          " holding " + what) +
                                     " has no MATLAB class");
            }
        }
    }
    if (kind == 'i' || kind == 'u' || kind == 'O') {
        try {
            a = asarray(value, py::handle(np_float64));
        } catch (py::error_already_set &e) {
            if (!e.matches(PyExc_OverflowError)) throw;
            refuse(module + ":inputType", module + " expects argument " + std::to_string(position) +
                                              " to be a double array but got an integer beyond the double range instead");
        }
    }
    return a;
}

const mxArray *prepare(py::handle value, const std::string &module, size_t position, Prepared &p) {
    PyObject *o = value.ptr();
    if (PyUnicode_Check(o)) {
        // A char row of UTF-16 code units; a lone surrogate is one unit, as in MATLAB.
        py::object units = py::reinterpret_steal<py::object>(
            PyUnicode_AsEncodedString(o, "utf-16-le", "surrogatepass"));
        if (!units) throw py::error_already_set();
        const size_t n = static_cast<size_t>(PyBytes_GET_SIZE(units.ptr())) / 2;
        p.arrays.emplace_back(fkruntime::create_borrowed(mxCHAR_CLASS, {n ? 1u : 0u, n},
                                                         PyBytes_AS_STRING(units.ptr()), nullptr));
        p.keep.push_back(std::move(units));
        return p.arrays.back().get();
    }
    if (PyBool_Check(o)) {
        p.arrays.emplace_back(mxCreateLogicalScalar(o == Py_True));
    } else if (PyFloat_CheckExact(o)) {
        return lent_number(PyFloat_AS_DOUBLE(o), p);
    } else if (PyLong_CheckExact(o)) {
        return lent_number(int_as_double(value, module, position), p);
    } else if (PyComplex_CheckExact(o)) {
        Owned h(mxCreateDoubleMatrix_730(1, 1, mxCOMPLEX));
        *mxGetPr(h.get()) = PyComplex_RealAsDouble(o);
        *mxGetPi(h.get()) = PyComplex_ImagAsDouble(o);
        p.arrays.push_back(std::move(h));
    } else if (py::isinstance<py::array>(value)) {
        return from_array(py::reinterpret_borrow<py::array>(value), module, position, p);
    } else if (PyObject_IsInstance(o, np_generic) == 1) {
        return from_array(numpy_call(np_asarray, value), module, position, p);
    } else {
        return from_array(from_literal(value, module, position), module, position, p);
    }
    return p.arrays.back().get();
}

py::dtype dtype_of(mxClassID cls) {
    switch (cls) {
    case mxLOGICAL_CLASS: return py::dtype::of<bool>();
    case mxDOUBLE_CLASS: return py::dtype::of<double>();
    case mxSINGLE_CLASS: return py::dtype::of<float>();
    case mxINT8_CLASS: return py::dtype::of<int8_t>();
    case mxUINT8_CLASS: return py::dtype::of<uint8_t>();
    case mxINT16_CLASS: return py::dtype::of<int16_t>();
    case mxUINT16_CLASS: return py::dtype::of<uint16_t>();
    case mxINT32_CLASS: return py::dtype::of<int32_t>();
    case mxUINT32_CLASS: return py::dtype::of<uint32_t>();
    case mxINT64_CLASS: return py::dtype::of<int64_t>();
    case mxUINT64_CLASS: return py::dtype::of<uint64_t>();
    default: throw py::type_error("a module handed out an array of a class NumPy has no type for");
    }
}

// Column-major strides of a MATLAB shape.
std::vector<py::ssize_t> strides_of(const std::vector<py::ssize_t> &shape, size_t elsize) {
    std::vector<py::ssize_t> strides(shape.size());
    py::ssize_t s = static_cast<py::ssize_t>(elsize);
    for (size_t k = 0; k < shape.size(); ++k) {
        strides[k] = s;
        s *= shape[k];
    }
    return strides;
}

template <class T>
py::array interleave(const mxArray *a, const std::vector<py::ssize_t> &shape) {
    py::array_t<std::complex<T>, py::array::f_style> out(shape);
    auto *re = static_cast<const T *>(mxGetData(a));
    auto *im = static_cast<const T *>(mxGetImagData(a));
    std::complex<T> *z = out.mutable_data();
    for (size_t k = 0; k < mxGetNumberOfElements(a); ++k) z[k] = {re[k], im[k]};
    return out;
}

void destroy_array(void *a) { mxDestroyArray(static_cast<mxArray *>(a)); }

// A NumPy array of MATLAB's shape for one output. Real numeric and logical
// outputs are not copied: the array takes over the runtime array and
// destroys it when NumPy lets go.
py::object from_runtime(Owned a) {
    mxArray *h = a.get();
    if (mxIsSparse(h) || mxIsCell(h) || mxIsStruct(h) || mxIsFunctionHandle(h))
        throw py::type_error(std::string("a module handed out a ") + mxGetClassName(h) +
                             " array, which has no NumPy form here");
    const size_t nd = mxGetNumberOfDimensions(h);
    const size_t *d = mxGetDimensions(h);
    std::vector<py::ssize_t> shape(d, d + nd);
    if (mxIsChar(h) && shape[0] <= 1) {
        auto *units = static_cast<const char *>(mxGetData(h));
        PyObject *text = PyUnicode_DecodeUTF16(
            units, static_cast<py::ssize_t>(2 * mxGetNumberOfElements(h)), "surrogatepass", nullptr);
        if (!text) throw py::error_already_set();
        return py::reinterpret_steal<py::object>(text);
    }
    const mxClassID cls = mxIsChar(h) ? mxUINT16_CLASS : mxGetClassID(h);
    if (mxIsComplex(h))
        return cls == mxDOUBLE_CLASS ? interleave<double>(h, shape) : interleave<float>(h, shape);
    // The array over the runtime's block, writable, with a capsule that
    // destroys the runtime array as its base: no copy.
    std::vector<py::ssize_t> strides = strides_of(shape, mxGetElementSize(h));
    py::dtype dt = dtype_of(cls);
    py::capsule owner(h, destroy_array);
    a.release();  // the capsule's from here, whatever happens below
    return py::array(dt, std::move(shape), std::move(strides), mxGetData(h), owner);
}

// nargout as a count: an int (bool excluded) from 0 up; one beyond size_t is
// SIZE_MAX, which every module refuses.
size_t count_of(py::handle nargout, const std::string &module) {
    PyObject *o = nargout.ptr();
    if (PyBool_Check(o) || !PyIndex_Check(o))
        throw py::type_error(module + "() nargout must be an int, not " +
                             py::str(nargout.get_type().attr("__name__")).cast<std::string>());
    py::object n = py::reinterpret_steal<py::object>(PyNumber_Index(o));
    if (!n) throw py::error_already_set();
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(n.ptr(), &overflow);
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow < 0 || (!overflow && v < 0))
        throw py::type_error(module + "() nargout must be 0 or more, not " + py::str(n).cast<std::string>());
    return overflow ? SIZE_MAX : static_cast<size_t>(v);
}

class Module {
public:
    explicit Module(const std::string &path) : module_(path) {}
    const std::string &path() const { return module_.path(); }

    // The first output alone for nargout 0 or 1, else a tuple of nargout.
    py::object call(py::handle nargout, py::object sequence) const {
        // Any sequence of arguments; a tuple is used as it is.
        const py::tuple args = py::isinstance<py::tuple>(sequence)
                                   ? py::reinterpret_borrow<py::tuple>(sequence)
                                   : py::tuple(sequence);
        const std::string &name = module_.name();
        const size_t nlhs = count_of(nargout, name);
        Prepared p;
        const size_t nrhs = args.size();
        p.arrays.reserve(nrhs);
        p.inputs.reserve(nrhs);
        p.numbers.reserve(nrhs);
        for (size_t k = 0; k < nrhs; ++k) p.inputs.push_back(prepare(args[k], name, k + 1, p));
        fkruntime::Outcome r;
        {
            py::gil_scoped_release unlocked;
            r = module_.call(nlhs, p.inputs.size(), p.inputs.data());
        }
        // Outputs are ours before anything below can raise.
        std::vector<Owned> out;
        out.reserve(r.out.size());
        for (mxArray *a : r.out) out.emplace_back(a);
        switch (r.status) {
        case fkruntime::Outcome::ok: break;
        case fkruntime::Outcome::refused:
            if (nlhs == SIZE_MAX) {
                // The count asked for was beyond size_t: show it as given.
                const std::string capped = "got " + std::to_string(SIZE_MAX) + " instead";
                const size_t at = r.message.rfind(capped);
                if (at != std::string::npos)
                    r.message.replace(at, capped.size(),
                                      "got " + py::str(nargout).cast<std::string>() + " instead");
            }
            refuse(r.id, r.message);
        case fkruntime::Outcome::out_of_memory: throw std::bad_alloc();
        case fkruntime::Outcome::unassigned:
        case fkruntime::Outcome::exception: refuse(name + ":internal", r.message);
        }
        if (nlhs <= 1) return from_runtime(std::move(out.at(0)));
        py::tuple result(out.size());
        for (size_t k = 0; k < out.size(); ++k) result[k] = from_runtime(std::move(out[k]));
        return std::move(result);
    }

private:
    fkruntime::Module module_;
};

}  // namespace

PYBIND11_MODULE(_host, m) {
    m.doc() = "The array runtime that runs fluxkernels' compiled modules.";

    py::class_<Module>(m, "Module")
        .def(py::init<const std::string &>(), py::arg("path"))
        .def_property_readonly("path", &Module::path)
        .def("call", &Module::call, py::arg("nargout"), py::arg("args"),
             "call(nargout, args): the first output for nargout 0 or 1, else a tuple "
             "of nargout outputs; a refusal raises fluxkernels.Error.");

    py::module_ numpy = py::module_::import("numpy");
    np_asarray = py::object(numpy.attr("asarray")).release().ptr();
    np_asfortranarray = py::object(numpy.attr("asfortranarray")).release().ptr();
    np_float64 = py::object(numpy.attr("float64")).release().ptr();
    np_generic = py::object(numpy.attr("generic")).release().ptr();

    m.def("set_error_class", [](py::object cls) { error_class = cls.release().ptr(); },
          "The exception class refusals are raised as, called with (identifier, message).");
    m.def("max_slots", [] { return fkruntime::max_slots; },
          "The most outputs a module is asked for; a larger count is refused by the module.");
}

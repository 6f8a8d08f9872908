// fluxkernels._host: the substitute MATLAB host's driver seen from Python.
// NumPy arrays become host arrays (borrowed, not copied, when they already lie
// column-major), a module runs with the GIL released, and its outputs come
// back as NumPy arrays that own the host's element blocks.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <complex>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mexhost.h"

namespace py = pybind11;

namespace {

struct ClassOf {
    mxClassID cls;
    bool complex;
};

// Host class of a NumPy element type; the caller has made it native-endian.
ClassOf class_of(const py::dtype &dt) {
    const char kind = dt.kind();
    const auto size = dt.itemsize();
    switch (kind) {
    case 'b': return {mxLOGICAL_CLASS, false};
    case 'i':
        if (size == 1) return {mxINT8_CLASS, false};
        if (size == 2) return {mxINT16_CLASS, false};
        if (size == 4) return {mxINT32_CLASS, false};
        if (size == 8) return {mxINT64_CLASS, false};
        break;
    case 'u':
        if (size == 1) return {mxUINT8_CLASS, false};
        if (size == 2) return {mxUINT16_CLASS, false};
        if (size == 4) return {mxUINT32_CLASS, false};
        if (size == 8) return {mxUINT64_CLASS, false};
        break;
    case 'f':
        if (size == 4) return {mxSINGLE_CLASS, false};
        if (size == 8) return {mxDOUBLE_CLASS, false};
        break;
    case 'c':
        if (size == 8) return {mxSINGLE_CLASS, true};
        if (size == 16) return {mxDOUBLE_CLASS, true};
        break;
    default: break;
    }
    throw py::type_error("arrays of dtype " + py::repr(dt).cast<std::string>() +
                         " have no MATLAB class");
}

// MATLAB's shape of an array: a scalar is 1-by-1, a vector a column.
std::vector<size_t> dims_of(const py::array &a) {
    if (a.ndim() == 0) return {1, 1};
    if (a.ndim() == 1) return {static_cast<size_t>(a.shape(0)), 1};
    std::vector<size_t> dims(static_cast<size_t>(a.ndim()));
    for (py::ssize_t k = 0; k < a.ndim(); ++k) dims[static_cast<size_t>(k)] = static_cast<size_t>(a.shape(k));
    return dims;
}

// A host array for one prepared input: a column-major, aligned,
// native-endian array, or the UTF-16 code units of a char row when is_char.
mexhost::Array to_host(const py::array &a, bool is_char) {
    std::vector<size_t> dims = dims_of(a);
    if (is_char) {
        size_t n = static_cast<size_t>(a.size());
        dims = {n ? 1u : 0u, n};
        return mexhost::borrowed(mxCHAR_CLASS, dims, const_cast<void *>(a.data()));
    }
    const ClassOf c = class_of(a.dtype());
    if (!c.complex) return mexhost::borrowed(c.cls, dims, const_cast<void *>(a.data()));

    // The host keeps real and imaginary parts in separate blocks: a copy.
    mexhost::Array h(mxCreateNumericArray_730(dims.size(), dims.data(), c.cls, mxCOMPLEX));
    const size_t n = static_cast<size_t>(a.size());
    if (c.cls == mxDOUBLE_CLASS) {
        auto *z = static_cast<const std::complex<double> *>(a.data());
        auto *re = static_cast<double *>(mxGetData(h.get()));
        auto *im = static_cast<double *>(mxGetImagData(h.get()));
        for (size_t k = 0; k < n; ++k) { re[k] = z[k].real(); im[k] = z[k].imag(); }
    } else {
        auto *z = static_cast<const std::complex<float> *>(a.data());
        auto *re = static_cast<float *>(mxGetData(h.get()));
        auto *im = static_cast<float *>(mxGetImagData(h.get()));
        for (size_t k = 0; k < n; ++k) { re[k] = z[k].real(); im[k] = z[k].imag(); }
    }
    return h;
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

// A NumPy array of MATLAB's shape for one output. Real numeric and logical
// outputs are not copied: the array takes over the host array and destroys
// it when NumPy lets go.
py::object from_host(mexhost::Array a) {
    mxArray *h = a.get();
    if (mxIsSparse(h) || mxIsCell(h) || mxIsStruct(h) || mxIsFunctionHandle(h))
        throw py::type_error(std::string("a module handed out a ") + mxGetClassName(h) +
                             " array, which has no NumPy form here");
    const size_t nd = mxGetNumberOfDimensions(h);
    const size_t *d = mxGetDimensions(h);
    std::vector<py::ssize_t> shape(d, d + nd);
    if (mxIsChar(h) && shape[0] <= 1) {
        auto *units = static_cast<const char *>(mxGetData(h));
        return py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF16(
            units, static_cast<py::ssize_t>(2 * mxGetNumberOfElements(h)), nullptr, nullptr));
    }
    const mxClassID cls = mxIsChar(h) ? mxUINT16_CLASS : mxGetClassID(h);
    if (mxIsComplex(h))
        return cls == mxDOUBLE_CLASS ? interleave<double>(h, shape) : interleave<float>(h, shape);
    py::dtype dt = dtype_of(cls);
    void *data = mxGetData(h);
    py::capsule owner(a.release(), [](void *p) { mxDestroyArray(static_cast<mxArray *>(p)); });
    return py::array(dt, shape, strides_of(shape, mxGetElementSize(h)), data, owner);
}

}  // namespace

PYBIND11_MODULE(_host, m) {
    m.doc() = "The substitute MATLAB host that runs fluxkernels' compiled modules.";

    py::class_<mexhost::Module>(m, "Module")
        .def(py::init<const std::string &>(), py::arg("path"))
        .def_property_readonly("path", &mexhost::Module::path)
        // call(nlhs, inputs) -> (outputs, "", "") or ((), identifier, message).
        // inputs: (array, is_char) pairs, each array column-major, aligned
        // and native-endian, alive until the call returns.
        .def("call", [](const mexhost::Module &module, int nlhs, const py::list &inputs) {
            std::vector<mexhost::Array> held;
            std::vector<const mxArray *> args;
            held.reserve(inputs.size());
            for (const py::handle item : inputs) {
                auto pair = item.cast<py::tuple>();
                held.push_back(to_host(pair[0].cast<py::array>(), pair[1].cast<bool>()));
                args.push_back(held.back().get());
            }
            mexhost::CallResult r;
            {
                py::gil_scoped_release unlocked;
                r = module.call(nlhs, args);
            }
            py::list outs;
            for (mexhost::Array &a : r.out) outs.append(from_host(std::move(a)));
            return py::make_tuple(py::tuple(outs), r.id, r.message);
        }, py::arg("nlhs"), py::arg("inputs"));

    m.def("module_path", &mexhost::module_path, py::arg("name"),
          "Path of a built module: MEXHOST_MODULE_DIR, else the build's module folder.");
    m.def("live_arrays", &mexhost::live_arrays,
          "Host arrays alive now, outputs still held by NumPy included.");
    m.def("live_blocks", &mexhost::live_blocks, "Scratch blocks alive now.");
}

// mexcall MODULE NLHS IN OUT
//
// Calls a module in the substitute host with the arrays stored in file IN and
// writes the outcome to OUT, so that another host (Octave's test suite) can
// compare results bit for bit.
//
// Array record (little-endian): int32 class id, int32 complex flag, int32
// ndims, ndims x int64 dims, then the element bytes (real, then imaginary).
// IN:  int32 count, then the records.
// OUT: int32 0, int32 count, then the records; or int32 1 and the identifier
//      and message, each as int32 length and bytes.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "mexhost.h"

namespace {

template <class T> T get(std::istream &in) {
    T v{};
    in.read(reinterpret_cast<char *>(&v), sizeof v);
    if (!in) throw std::runtime_error("truncated input file");
    return v;
}

template <class T> void put(std::ostream &out, T v) {
    out.write(reinterpret_cast<const char *>(&v), sizeof v);
}

mexhost::Array read_array(std::istream &in) {
    auto cls = static_cast<mxClassID>(get<int32_t>(in));
    bool complex = get<int32_t>(in) != 0;
    int32_t ndims = get<int32_t>(in);
    if (ndims < 0 || ndims > 32) throw std::runtime_error("bad dimension count");
    std::vector<size_t> dims(static_cast<size_t>(ndims));
    for (auto &d : dims) d = static_cast<size_t>(get<int64_t>(in));
    mxArray *a = nullptr;
    if (cls == mxCHAR_CLASS || cls == mxLOGICAL_CLASS ||
        (cls >= mxDOUBLE_CLASS && cls <= mxUINT64_CLASS)) {
        a = mxCreateNumericArray_730(dims.size(), dims.data(), cls,
                                     complex ? mxCOMPLEX : mxREAL);
    } else {
        throw std::runtime_error("unsupported class in input file");
    }
    mexhost::Array arr(a);
    size_t bytes = mxGetNumberOfElements(a) * mxGetElementSize(a);
    in.read(static_cast<char *>(mxGetData(a)), static_cast<std::streamsize>(bytes));
    if (complex) in.read(static_cast<char *>(mxGetImagData(a)), static_cast<std::streamsize>(bytes));
    if (!in) throw std::runtime_error("truncated input file");
    return arr;
}

void write_array(std::ostream &out, const mxArray *a) {
    put<int32_t>(out, mxGetClassID(a));
    put<int32_t>(out, mxIsComplex(a) ? 1 : 0);
    size_t nd = mxGetNumberOfDimensions(a);
    put<int32_t>(out, static_cast<int32_t>(nd));
    const size_t *dims = mxGetDimensions(a);
    for (size_t k = 0; k < nd; ++k) put<int64_t>(out, static_cast<int64_t>(dims[k]));
    size_t bytes = mxGetNumberOfElements(a) * mxGetElementSize(a);
    out.write(static_cast<const char *>(mxGetData(a)), static_cast<std::streamsize>(bytes));
    if (mxIsComplex(a))
        out.write(static_cast<const char *>(mxGetImagData(a)), static_cast<std::streamsize>(bytes));
}

void write_text(std::ostream &out, const std::string &s) {
    put<int32_t>(out, static_cast<int32_t>(s.size()));
    out.write(s.data(), static_cast<std::streamsize>(s.size()));
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::cerr << "usage: mexcall MODULE NLHS IN OUT\n";
        return 2;
    }
    try {
        mexhost::Module module(argv[1]);
        int nlhs = std::atoi(argv[2]);
        std::ifstream in(argv[3], std::ios::binary);
        if (!in) throw std::runtime_error(std::string("cannot read ") + argv[3]);
        int32_t count = get<int32_t>(in);
        std::vector<mexhost::Array> inputs;
        std::vector<const mxArray *> args;
        for (int32_t k = 0; k < count; ++k) {
            inputs.push_back(read_array(in));
            args.push_back(inputs.back().get());
        }
        mexhost::CallResult r = module.call(nlhs, args);
        std::ofstream out(argv[4], std::ios::binary);
        if (r.ok) {
            put<int32_t>(out, 0);
            put<int32_t>(out, static_cast<int32_t>(r.out.size()));
            for (const auto &a : r.out) write_array(out, a.get());
        } else {
            put<int32_t>(out, 1);
            write_text(out, r.id);
            write_text(out, r.message);
        }
        if (!out) throw std::runtime_error(std::string("cannot write ") + argv[4]);
    } catch (const std::exception &e) {
        std::cerr << "mexcall: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

// octetview: the raw bytes of an array's elements.
// Calling syntax, arguments and messages: help/octetview.m.
//
// B is an es-by-n uint8 matrix, es the element size of A in bytes and n its
// element count: column j holds the bytes of element j in storage order, as
// they lie in memory (least significant first on a little-endian machine).
// A complex array gives the bytes of its real parts. A is a full numeric,
// logical or char array; char elements are given as 16-bit code units.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "gateway/gateway.h"

namespace {
enum { IN_A, N_IN };
enum { OUT_B, N_OUT };

// Only these classes keep their elements as one flat block of n equal-sized
// values; sparse, cell, struct, function-handle and object arrays hold
// something else behind their data pointer.
bool flat_block(const mxArray *a) {
    if (mxIsSparse(a)) return false;
    switch (mxGetClassID(a)) {
    case mxLOGICAL_CLASS: case mxCHAR_CLASS: case mxDOUBLE_CLASS: case mxSINGLE_CLASS:
    case mxINT8_CLASS: case mxUINT8_CLASS: case mxINT16_CLASS: case mxUINT16_CLASS:
    case mxINT32_CLASS: case mxUINT32_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS:
        return true;
    default:
        return false;
    }
}

// Text is shown as UTF-16 code units whatever width the host stores its
// characters in, so the same string gives the same bytes in every host.
void char_units(uint8_t *out, const mxChar *c, int32_t n) {
    using Unit = std::make_unsigned_t<mxChar>;
    for (int32_t k = 0; k < n; ++k) {
        const uint16_t u = static_cast<uint16_t>(static_cast<Unit>(c[k]));
        std::memcpy(out + 2 * k, &u, 2);
    }
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    const gw::Gate g{"octetview", nlhs, nrhs, prhs};
    gw::nargin_exactly(g, N_IN);
    gw::nargout_at_most(g, N_OUT);
    const mxArray *a = prhs[IN_A];
    if (!flat_block(a))
        gw::fail(g, "inputType",
                 "expects its argument to be a full numeric, logical or char array "
                 "but got %s%s instead", mxIsSparse(a) ? "sparse " : "", mxGetClassName(a));

    const int32_t n = gw::count(g, IN_A, "its argument");
    const bool text = mxIsChar(a);
    const int32_t es = text ? 2 : static_cast<int32_t>(mxGetElementSize(a));
    mxArray *out[N_OUT];
    out[OUT_B] = gw::new_numeric(es, n, mxUINT8_CLASS);
    uint8_t *b = gw::data<uint8_t>(out[OUT_B]);
    if (text)
        char_units(b, gw::data<const mxChar>(a), n);
    else if (n > 0)
        std::memcpy(b, mxGetData(a), static_cast<size_t>(n) * static_cast<size_t>(es));
    gw::hand_out(g, plhs, out, N_OUT);
}

// The domain search's working storage, carved from one block the caller
// sizes with DomainWork::bytes and allocates once.
#ifndef EQCORE_DOMAIN_WORK_H
#define EQCORE_DOMAIN_WORK_H

#include <cstddef>
#include <cstdint>

#include "eqcore/eqcore.h"

namespace eqcore {

// The nodes 4-connected to (i0, j0) through nodes where above is set (nzy
// rows by nry columns, column-major), marked in mask, which is zero on
// entry; stack has room for one entry a node. Returns the count of nodes
// marked, and lowers *col_lo and raises *col_hi to the columns they span.
int32_t connected_runs(uint8_t *mask, int32_t *stack, const uint8_t *above, int32_t i0, int32_t j0,
                       int32_t nzy, int32_t nry, int32_t *col_lo, int32_t *col_hi);

struct DomainWork {
    int32_t *type, *row, *col, *stack;
    double *quantity, *extrema, *saddles;  // 6 columns of nz*nr each
    double *xr, *xz, *xpsi, *side_z;
    uint8_t *maybe, *admit, *above, *lim_ok;

    // Lays the parts out from base (or only counts, when base is null);
    // returns the bytes used. Every part starts on a 64-byte boundary.
    static int64_t layout(DomainWork *w, char *base, const Grid &g, int32_t nl) {
        const int64_t nodes = static_cast<int64_t>(g.nz) * g.nr;
        const int64_t inner = static_cast<int64_t>(g.nzy) * g.nry;
        int64_t at = 0;
        auto take = [&](int64_t bytes) {
            char *p = base ? base + at : nullptr;
            at += (bytes + 63) / 64 * 64;
            return p;
        };
        char *p[15] = {
            take(4 * nodes), take(4 * nodes), take(4 * nodes), take(4 * inner),
            take(8 * 6 * nodes), take(8 * 6 * nodes), take(8 * 6 * nodes),
            take(8 * nodes), take(8 * nodes), take(8 * nodes),
            take(g.nz + 8), take(inner), take(inner), take(nl + 1), take(8 * g.nz)};
        if (w) {
            w->type = reinterpret_cast<int32_t *>(p[0]);
            w->row = reinterpret_cast<int32_t *>(p[1]);
            w->col = reinterpret_cast<int32_t *>(p[2]);
            w->stack = reinterpret_cast<int32_t *>(p[3]);
            w->quantity = reinterpret_cast<double *>(p[4]);
            w->extrema = reinterpret_cast<double *>(p[5]);
            w->saddles = reinterpret_cast<double *>(p[6]);
            w->xr = reinterpret_cast<double *>(p[7]);
            w->xz = reinterpret_cast<double *>(p[8]);
            w->xpsi = reinterpret_cast<double *>(p[9]);
            w->maybe = reinterpret_cast<uint8_t *>(p[10]);
            w->admit = reinterpret_cast<uint8_t *>(p[11]);
            w->above = reinterpret_cast<uint8_t *>(p[12]);
            w->lim_ok = reinterpret_cast<uint8_t *>(p[13]);
            w->side_z = reinterpret_cast<double *>(p[14]);
        }
        return at;
    }
    static int64_t bytes(const Grid &g, int32_t nl) { return layout(nullptr, nullptr, g, nl); }
    DomainWork(void *base, const Grid &g, int32_t nl) {
        layout(this, static_cast<char *>(base), g, nl);
    }
};

}  // namespace eqcore

#endif

// The core of the toolbox's example in the substitute MATLAB host: the first
// solve of examples/equilibrium.m (fluxsolve -> critpoints -> regionmask) on
// the inputs that script saved (with FLUXKERNELS_CORE_INPUTS set, as
// scripts/demo.sh does), printing the same line as its "core:" line.
//
//   equilibrium_core BUILD/example/core_inputs.bin
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "mexhost.h"

using mexhost::Array;

namespace {

// Reads count doubles of 8 bytes each, in host byte order, straight into the vector. A short read
// is not checked here; main tests the stream once after every field is read, so a truncated file
// is caught there.
std::vector<double> take(std::ifstream &in, size_t count) {
    std::vector<double> v(count);
    in.read(reinterpret_cast<char *>(v.data()), static_cast<std::streamsize>(count * 8));
    return v;
}

// Builds an m-by-n logical array from one byte per cell, any nonzero byte becoming true. The
// callers size bytes to m*n, which is what the loop relies on to stay within the array.
Array logical_array(size_t m, size_t n, const std::vector<uint8_t> &bytes) {
    Array a(mxCreateLogicalMatrix_730(m, n));
    mxLogical *p = mxGetLogicals(a.get());
    for (size_t k = 0; k < bytes.size(); ++k) p[k] = bytes[k] != 0;
    return a;
}

// Loads the named module and calls it. A failed call becomes an exception carrying "id: message",
// which main catches and prints, so each step after a call can assume its outputs are present.
mexhost::CallResult call(const char *name, int nlhs, std::vector<const mxArray *> in) {
    mexhost::CallResult r = mexhost::load(name).call(nlhs, in);
    if (!r.ok) throw std::runtime_error(r.id + ": " + r.message);
    return r;
}

}  // namespace

int main(int argc, char **argv) {
    std::string path = argc > 1 ? argv[1] : "build/example/core_inputs.bin";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "equilibrium_core: cannot read %s (run examples/equilibrium.m first)\n", path.c_str());
        return 1;
    }
    // The file opens with two 32-bit dimensions, nz then nr. The interior grid drops one row and
    // one column on each side, so nz = 9, nr = 7 gives a 7-by-5 interior and a boundary vector of
    // 2*(9+7-2) = 28 values.
    int32_t dims[2];
    in.read(reinterpret_cast<char *>(dims), sizeof dims);
    const size_t nz = static_cast<size_t>(dims[0]), nr = static_cast<size_t>(dims[1]);
    const size_t nzy = nz - 2, nry = nr - 2;
    Array FB = mexhost::doubles(2 * (nz + nr - 2), 1, take(in, 2 * (nz + nr - 2)));
    Array JY = mexhost::doubles(nzy, nry, take(in, nzy * nry));
    Array CX = mexhost::doubles(nry, 1, take(in, nry));
    Array CQ = mexhost::doubles(nry, nz - 2, take(in, nry * (nz - 2)));
    Array CR = mexhost::doubles(nry, nz - 2, take(in, nry * (nz - 2)));
    Array CS = mexhost::doubles(nry, nz - 2, take(in, nry * (nz - 2)));
    // The remaining fields follow in this fixed order: two scalars for fluxsolve, the z and r grid
    // vectors, the two grid steps, then the limiter and critical-point masks at one byte per cell.
    std::vector<double> rest = take(in, 2);
    std::vector<double> zg = take(in, nz), rg = take(in, nr), steps = take(in, 2);
    std::vector<uint8_t> limiter(nzy * nry), crit_ok(nz * nr);
    in.read(reinterpret_cast<char *>(limiter.data()), static_cast<std::streamsize>(limiter.size()));
    in.read(reinterpret_cast<char *>(crit_ok.data()), static_cast<std::streamsize>(crit_ok.size()));
    if (!in) {
        std::fprintf(stderr, "equilibrium_core: %s is truncated\n", path.c_str());
        return 1;
    }
    const double dz = steps[0], dr = steps[1];

    try {
        Array CI = mexhost::scalar(rest[0]), CO = mexhost::scalar(rest[1]), DZ = mexhost::scalar(0);
        // fluxsolve takes the nine arrays in this order, the last a zero scalar. Its one output F
        // is the map that both later calls read.
        mexhost::CallResult map = call("fluxsolve", 1, {FB, JY, CX, CQ, CR, CS, CI, CO, DZ});
        const mxArray *F = map[0];

        Array X = mexhost::doubles(nz, 1, zg), Y = mexhost::doubles(1, nr, rg);
        Array DC = mexhost::scalar(2), DX = mexhost::scalar(dz), DY = mexhost::scalar(dr);
        Array IDX = mexhost::scalar(1 / dz), IDY = mexhost::scalar(1 / dr);
        Array LXY = logical_array(nz, nr, crit_ok);
        // Of critpoints' nine outputs only 0 to 2 (z, r and value of each extremum) and 6 to 8
        // (the same for each saddle) are read. Each is a column whose row count is the number of
        // points found.
        mexhost::CallResult cp = call("critpoints", 9, {F, X, Y, DC, DX, DY, IDX, IDY, LXY});
        const double *xe = mxGetPr(cp[0]), *ye = mxGetPr(cp[1]), *fe = mxGetPr(cp[2]);
        const double *xs = mxGetPr(cp[6]), *ys = mxGetPr(cp[7]), *fs = mxGetPr(cp[8]);
        const size_t ne = mxGetM(cp[0]), ns = mxGetM(cp[6]);
        if (ne == 0 || ns == 0) throw std::runtime_error("no extremum or no saddle on the map");

        // The axis is the highest extremum (first of equals, as max() picks).
        size_t ka = 0;
        for (size_t k = 1; k < ne; ++k)
            if (fe[k] > fe[ka]) ka = k;
        const double z_axis = xe[ka], r_axis = ye[ka];
        // The saddle nearest the axis in squared distance sets the boundary level, first of
        // equals: squared distances 0.3, 0.1, 0.1 pick index 1, because the test is a strict
        // less-than.
        size_t ks = 0;
        double best = 0;
        for (size_t k = 0; k < ns; ++k) {
            double d = (xs[k] - z_axis) * (xs[k] - z_axis) + (ys[k] - r_axis) * (ys[k] - r_axis);
            if (k == 0 || d < best) { best = d; ks = k; }
        }
        const double level = fs[ks];
        // Admit only the rows strictly between the saddles below and above the axis.
        double zlo = -1e300, zhi = 1e300;
        // The bounds start at plus or minus 1e300, so with no saddle on one side of the axis that
        // side stays open and every row there passes.
        for (size_t k = 0; k < ns; ++k) {
            if (xs[k] < z_axis && xs[k] > zlo) zlo = xs[k];
            if (xs[k] > z_axis && xs[k] < zhi) zhi = xs[k];
        }
        std::vector<uint8_t> admit(limiter);
        // Interior row i sits at grid point zg[i + 1], since the interior skips the first boundary
        // row. admit is the limiter mask with the rows outside (zlo, zhi) cleared.
        for (size_t j = 0; j < nry; ++j)
            for (size_t i = 0; i < nzy; ++i)
                if (!(zg[i + 1] > zlo && zg[i + 1] < zhi)) admit[i + nzy * j] = 0;
        Array FBL = mexhost::scalar(level), IP = mexhost::scalar(1);
        Array OXY = logical_array(nzy, nry, admit);
        // regionmask gets the map, the level, a scalar 1 and the admit mask. It returns an
        // nzy-by-nry logical mask whose true entries are counted as domain points.
        mexhost::CallResult dom = call("regionmask", 1, {F, FBL, IP, OXY});
        const mxLogical *mask = mxGetLogicals(dom[0]);
        size_t points = 0;
        for (size_t k = 0; k < nzy * nry; ++k) points += mask[k] ? 1 : 0;
        double sum = 0;
        const double *f = mxGetPr(F);
        // Sums all nz*nr entries of F; this is the figure printed as the map sum.
        for (size_t k = 0; k < nz * nr; ++k) sum += f[k];

        std::printf("core: axis psi %.17g at (R, Z) = (%.17g, %.17g); %zu saddles; level %.17g; "
                    "%zu domain points; map sum %.17g\n",
                    fe[ka], r_axis, z_axis, ns, level, points, sum);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "equilibrium_core: %s\n", e.what());
        return 1;
    }
    return 0;
}

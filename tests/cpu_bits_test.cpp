// The same inputs give the same bits on every CPU: every function module's
// valid call, and larger calls that run the vector paths over full and
// partial lanes, hashed output by output and compared with the record made
// on x86-64 (tests/fixtures/cpu_bits.txt). Inputs are made from small
// integers and exact binary fractions only, so no library function can make
// them differ between machines.
//
// Modules that call the BLAS or LAPACK (BLAS_MODULES, from the module list)
// take those libraries' sums, whose order and fused multiply-adds are the
// library's own and differ between its kernels for different CPUs (OpenBLAS
// picks one per CPU model, and its aarch64 and AVX2 kernels fuse): their
// outputs are recorded and shown when they differ, not compared.
//
// To write the record again (only when a module's results change on
// purpose): FLUXKERNELS_RECORD_BITS=tests/fixtures/cpu_bits.txt ./cpu_bits_test
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mexhost.h"
#include "valid_calls.h"

namespace cpu_bits_test {  // named for its file: test files are compiled together

using namespace mexhost;

// FNV-1a over the class, the dimensions and the element bytes (the
// imaginary part after the real one).
struct Hash {
    uint64_t h = 1469598103934665603ull;
    void add(const void *p, size_t n) {
        const unsigned char *b = static_cast<const unsigned char *>(p);
        for (size_t k = 0; k < n; ++k) h = (h ^ b[k]) * 1099511628211ull;
    }
};

std::string hash_of(const mxArray *a) {
    Hash h;
    const int cls = static_cast<int>(mxGetClassID(a));
    h.add(&cls, sizeof cls);
    const size_t nd = mxGetNumberOfDimensions(a);
    const size_t *dims = mxGetDimensions(a);
    for (size_t k = 0; k < nd; ++k) {
        const uint64_t d = dims[k];
        h.add(&d, sizeof d);
    }
    const size_t bytes = mxGetNumberOfElements(a) * mxGetElementSize(a);
    if (bytes > 0) h.add(mxGetData(a), bytes);
    if (mxIsComplex(a) && bytes > 0) h.add(mxGetImagData(a), bytes);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h.h));
    return text;
}

// An n-by-m map with a minimum, a saddle and a maximum, in exact binary
// fractions: F = (i-a)^2 (i-b)^2 / 2^12 - (j-c)^2 / 2^6 + i j / 2^10.
std::vector<double> map_values(int m, int n) {
    std::vector<double> f(static_cast<size_t>(m) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) {
            const double p = (i - m / 4.0) * (i - 3.0 * m / 4.0);
            f[i + static_cast<size_t>(m) * j] =
                p * p / 4096.0 - (j - n / 2.0) * (j - n / 2.0) / 64.0 + i * j / 1024.0;
        }
    return f;
}

// Whether a record line ("label #k hash") is an output of a BLAS module.
bool calls_blas(const std::string &line) {
    std::stringstream modules(BLAS_MODULES);
    std::string name;
    while (std::getline(modules, name, ','))
        if (line.compare(0, name.size() + 1, name + " ") == 0) return true;
    return false;
}

struct Call {
    std::string label;
    std::string module;
    int outputs;
    std::vector<Array> args;
};

std::vector<Call> calls() {
    std::vector<Call> all;
    for (const auto &v : valid_calls::kValid) all.push_back({v.label, v.module, v.outputs, v.args()});

    const int m = 37, n = 29;  // odd sizes: vector lanes left over
    const std::vector<double> f = map_values(m, n);
    std::vector<double> z(m), r(n), profile(301), quantities(301), levels(7);
    for (int i = 0; i < m; ++i) z[i] = -1.0 + i / 16.0;
    for (int j = 0; j < n; ++j) r[j] = 0.5 + j / 32.0;
    for (int k = 0; k < 301; ++k) {
        const double t = (k - 150) / 64.0;
        profile[k] = t * t * t - t;  // three monotone stretches
        quantities[k] = k / 8.0;
    }
    for (int k = 0; k < 7; ++k) levels[k] = (k - 3) / 4.0;

    Array admit = logicals(m, n);
    for (size_t k = 0; k < admit.numel(); ++k) mxGetLogicals(admit.get())[k] = (k % 7) != 3;
    Array interior = logicals(m - 2, n - 2);
    for (size_t k = 0; k < interior.numel(); ++k) mxGetLogicals(interior.get())[k] = (k % 5) != 0;
    Array box = logicals(m, n);
    for (int j = 5; j < 20; ++j)
        for (int i = 9; i < 30; ++i) mxGetLogicals(box.get())[i + static_cast<size_t>(m) * j] = 1;

    auto add = [&all](const char *label, const char *module, int outputs, std::vector<Array> args) {
        all.push_back({label, module, outputs, std::move(args)});
    };
    std::vector<Array> a;
    a.push_back(doubles(m, n, f));
    a.push_back(doubles(m, 1, z));
    a.push_back(doubles(1, n, r));
    a.push_back(scalar(2));
    a.push_back(scalar(1.0 / 16));
    a.push_back(scalar(1.0 / 32));
    a.push_back(scalar(16));
    a.push_back(scalar(32));
    a.push_back(Array(admit.release()));
    add("critpoints 37x29", "critpoints", 13, std::move(a));
    a.clear();
    a.push_back(doubles(m, n, f));
    add("edgegrad 37x29", "edgegrad", 1, std::move(a));
    a.clear();
    a.push_back(doubles(m, n, f));
    a.push_back(scalar(0.0625));
    a.push_back(scalar(-1));
    a.push_back(Array(interior.release()));
    add("regionmask 37x29", "regionmask", 1, std::move(a));
    a.clear();
    a.push_back(Array(box.release()));
    a.push_back(doubles(m, 1, z));
    a.push_back(doubles(1, n, r));
    add("extents 37x29", "extents", 1, std::move(a));
    a.clear();
    a.push_back(doubles(1, 301, quantities));
    a.push_back(doubles(1, 301, profile));
    a.push_back(doubles(1, 7, levels));
    a.push_back(scalar(3));
    a.push_back(scalar(-1));
    add("levelcross 301 points", "levelcross", 1, std::move(a));
    a.clear();
    a.push_back(doubles(1, 3, {1, -1, 0.5}));
    a.push_back(doubles(1, 3, {0, 0, 0.25}));
    a.push_back(doubles(1, 3, {1, -1, 0.75}));
    a.push_back(doubles(1, 3, {0, 0.5, -0.5}));
    a.push_back(scalar(0.5));
    a.push_back(doubles(1, n, r));
    a.push_back(doubles(m, 1, z));
    a.push_back(chars("grid"));
    add("sidemask 37x29", "sidemask", 1, std::move(a));

    // fluxsolve on 33-by-19 nodes: factor sets of exact fractions (any
    // values do for bits), a source and boundary from the map formula.
    const int nz = 33, nr = 19, nzy = nz - 2, nry = nr - 2;
    const std::vector<double> g = map_values(nz, nr);
    std::vector<double> boundary, source, cx(nry), cq(nry * nzy), cr(nry * nzy), cs(nry * nzy);
    for (int i = 0; i < nz; ++i) boundary.push_back(g[i]);
    for (int j = 1; j < nr - 1; ++j) {
        boundary.push_back(g[static_cast<size_t>(nz) * j]);
        boundary.push_back(g[nz - 1 + static_cast<size_t>(nz) * j]);
    }
    for (int i = 0; i < nz; ++i) boundary.push_back(g[i + static_cast<size_t>(nz) * (nr - 1)]);
    for (int j = 1; j < nr - 1; ++j)
        for (int i = 1; i < nz - 1; ++i) source.push_back(g[i + static_cast<size_t>(nz) * j]);
    for (int k = 0; k < nry; ++k) cx[k] = (k + 16) / 4096.0;
    for (int l = 0; l < nzy; ++l)
        for (int k = 0; k < nry; ++k) {
            cq[k + nry * l] = 0.25 + (k + l) / 1024.0;
            cr[k + nry * l] = 0.125 - k / 512.0;
            cs[k + nry * l] = 0.125 + l / 512.0;
        }
    a.clear();
    a.push_back(doubles(static_cast<size_t>(boundary.size()), 1, boundary));
    a.push_back(doubles(nzy, nry, source));
    a.push_back(doubles(nry, 1, cx));
    a.push_back(doubles(nry, nzy, cq));
    a.push_back(doubles(nry, nzy, cr));
    a.push_back(doubles(nry, nzy, cs));
    a.push_back(scalar(0.375));
    a.push_back(scalar(0.3125));
    a.push_back(scalar(0.5));
    add("fluxsolve 33x19", "fluxsolve", 1, std::move(a));
    return all;
}

TEST(CpuBits, SameAsRecorded) {
    std::ostringstream now;
    for (const Call &c : calls()) {
        std::vector<const mxArray *> in;
        for (const Array &x : c.args) in.push_back(x);
        CallResult r = load(c.module).call(c.outputs, in);
        ASSERT_TRUE(r.ok) << c.label << ": [" << r.id << "] " << r.message;
        for (size_t k = 0; k < r.out.size(); ++k)
            now << c.label << " #" << k + 1 << " " << hash_of(r[k]) << "\n";
    }
    if (const char *path = std::getenv("FLUXKERNELS_RECORD_BITS")) {
        std::ofstream(path) << now.str();
        GTEST_SKIP() << "record written to " << path;
    }
    std::ifstream file(SOURCE_DIR "/tests/fixtures/cpu_bits.txt");
    ASSERT_TRUE(file) << "no record";
    std::stringstream recorded;
    recorded << file.rdbuf();
    // Line by line, so a failure names the call and output that differ.
    std::istringstream want(recorded.str()), got(now.str());
    std::string w, g;
    int line = 0, compared = 0;
    while (true) {
        const bool more_w = static_cast<bool>(std::getline(want, w));
        const bool more_g = static_cast<bool>(std::getline(got, g));
        ++line;
        if (!more_w && !more_g) break;
        if (calls_blas(w)) {
            if (g != w) std::printf("BLAS's own bits differ: %s (recorded %s)\n", g.c_str(), w.c_str());
            continue;
        }
        ++compared;
        EXPECT_EQ(g, w) << "line " << line;
    }
    std::printf("%d outputs compared bit for bit with the x86-64 record\n", compared);
}

}  // namespace

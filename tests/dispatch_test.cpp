// The vector path the kernels take, and the modules' bytes on each: with
// FLUXKERNELS_SIMD unset or naming no path, the widest the CPU has (read here
// from /proc/cpuinfo); with a path named, that one, or the CPU's widest when
// the CPU lacks it. The path is fixed once per process, so every case runs
// in a fresh process that runs this test alone: it reports the
// lane count a probe built like the kernels' entry points ran with, and
// writes the outputs of module calls whose inputs hold NaNs with payloads,
// infinities, -0 and subnormals. Every path must give the bytes of every
// other, and fluxsolve those of its one-row oracle.
//
// The test starts those processes itself, not as death tests: under an
// emulator (qemu-user runs the cross build's tests) a program cannot start a
// program of the emulated CPU directly, so when FLUXKERNELS_TEST_EMULATOR
// names one (a command and its options, split at spaces) every child is
// started through it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gateway/simd.h"
#include "mapgeom/fluxsolve_kernel.h"
#include "mexhost.h"
#include "oracle_kernels.h"

namespace dispatch_test {  // named for its file: test files are compiled together

template <int L> void lanes_of(int *out) { *out = L; }
SIMD_PATHS(probe, lanes_of, (int *out), (out))

// Lanes of the widest path the CPU has, from the kernel's own flags. Off
// x86-64 every path name runs the two-lane body (and an emulator's
// /proc/cpuinfo may describe the machine it runs on).
int cpu_lanes() {
    if (!SIMD_X86_64) return 2;
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("flags", 0) == 0) {
            std::istringstream words(line);
            bool avx2 = false, f = false, dq = false;
            for (std::string w; words >> w;) {
                avx2 |= w == "avx2";
                f |= w == "avx512f";
                dq |= w == "avx512dq";
            }
            return f && dq ? 8 : avx2 ? 4 : 2;
        }
    return 2;
}

double special(std::mt19937 &gen) {
    static const uint64_t bits[] = {
        0x7ff8000000000000, 0xfff8000000000000, 0x7ff8000000000123, 0xfff80000deadbeef,
        0x7ff0000000000001, 0xfff4000000000abc, 0x7ff0000000000000, 0xfff0000000000000,
        0x8000000000000000, 0x0000000000000001, 0x800fffffffffffff};
    double v;
    std::memcpy(&v, &bits[std::uniform_int_distribution<int>(0, 10)(gen)], sizeof v);
    return v;
}

// count values in [lo, hi], about one in share replaced by a special one.
std::vector<double> draw(std::mt19937 &gen, size_t count, double lo, double hi, double share) {
    std::uniform_real_distribution<double> u(lo, hi);
    std::bernoulli_distribution hit(share);
    std::vector<double> v(count);
    for (double &x : v) x = hit(gen) ? special(gen) : u(gen);
    return v;
}

void append(std::string *bytes, const mexhost::CallResult &r, const char *name) {
    if (!r.ok) {
        std::fprintf(stderr, "%s refused: [%s] %s\n", name, r.id.c_str(), r.message.c_str());
        std::exit(1);
    }
    for (const mexhost::Array &a : r.out) {
        const char *p = static_cast<const char *>(mxGetData(a.get()));
        bytes->append(p, mxGetNumberOfElements(a.get()) * mxGetElementSize(a.get()));
    }
}

// A file for a case's bytes.
std::string bytes_file(const std::string &label) {
    return ::testing::TempDir() + "dispatch_" + std::to_string(getpid()) + "_" + label + ".bin";
}

// In the fresh process: the modules' outputs on special values, written to
// file; exit status the probe's lane count, or 1 on a fault.
[[noreturn]] void child(const char *simd_env, const std::string &file) {
    if (simd_env) setenv("FLUXKERNELS_SIMD", simd_env, 1);
    else unsetenv("FLUXKERNELS_SIMD");
    int lanes = 0;
    probe(&lanes);
    std::mt19937 gen(23);
    std::string bytes;
    using mexhost::doubles;
    using mexhost::scalar;

    {  // fluxsolve, also against its one-row oracle
        const int nz = 65, nr = 21, n = nr - 2, m = nz - 2;
        const std::vector<double> fb = draw(gen, 2 * (nz + nr - 2), -1, 1, 0.05),
                                  jy = draw(gen, size_t(m) * n, -1, 1, 0.05),
                                  cx = draw(gen, n, 0.5, 1.5, 0.05),
                                  cq = draw(gen, size_t(n) * m, 0.2, 0.4, 0.02),
                                  cr = draw(gen, size_t(n) * m, -0.5, 0.5, 0.02),
                                  cs = draw(gen, size_t(n) * m, -0.5, 0.5, 0.02);
        const double ci = special(gen), co = -1.3, dz = 0.25;
        mexhost::CallResult r = mexhost::load("fluxsolve").call(
            1, {doubles(fb.size(), 1, fb), doubles(m, n, jy), doubles(n, 1, cx),
                doubles(n, m, cq), doubles(n, m, cr), doubles(n, m, cs), scalar(ci), scalar(co),
                scalar(dz)});
        append(&bytes, r, "fluxsolve");
        std::vector<double> want(size_t(nz) * nr), w(n);
        oracle::flux_solve_rows(want.data(), fb.data(), jy.data(), cx.data(), cq.data(),
                                          cr.data(), cs.data(), ci, co, w.data(), nz, nr, dz);
        if (std::memcmp(want.data(), r.out[0].pr(), want.size() * sizeof(double)) != 0) {
            std::fprintf(stderr, "fluxsolve differs from its oracle\n");
            std::exit(1);
        }
    }
    {  // qpgeneral: the normal matrix meets NaNs of A and of the start
        const int n = 20, ni = 45;
        std::vector<double> h(size_t(n) * (n + 1) / 2, 0.0);
        for (int j = 0; j < n; ++j) h[size_t(j) * (j + 1) / 2 + j] = 2.0 + j;
        const std::vector<double> c = draw(gen, n, -1, 1, 0), a = draw(gen, size_t(ni) * n, -1, 1, 0.02),
                                  b = draw(gen, ni, -3, -2, 0), x0(n, 0.0),
                                  s0 = draw(gen, ni, 0.5, 1.5, 0.05), z0(ni, 1.0);
        append(&bytes,
               mexhost::load("qpgeneral").call(4, {doubles(h.size(), 1, h), doubles(n, 1, c),
                                                    doubles(ni, n, a), doubles(ni, 1, b),
                                                    doubles(n, 1, x0), doubles(ni, 1, s0),
                                                    doubles(ni, 1, z0), scalar(1e-9), scalar(3)}),
               "qpgeneral");
    }
    {  // levelcross, regionmask, sidemask, extents on special values
        const int nq = 400, nr = 9;
        const std::vector<double> aq = draw(gen, nq, -1, 1, 0.05), qq = draw(gen, nq, -1, 1, 0.05),
                                  qr = draw(gen, nr, -1, 1, 0.2);
        append(&bytes,
               mexhost::load("levelcross").call(1, {doubles(nq, 1, aq), doubles(nq, 1, qq),
                                                     doubles(nr, 1, qr), scalar(4)}),
               "levelcross");
        const int g = 37;
        const std::vector<double> f = draw(gen, size_t(g) * g, -1, 1, 0.05);
        mexhost::Array ok(mxCreateLogicalMatrix_730(g - 2, g - 2));
        std::memset(mxGetLogicals(ok.get()), 1, size_t(g - 2) * (g - 2));
        append(&bytes,
               mexhost::load("regionmask").call(1, {doubles(g, g, f), scalar(0.1), scalar(1), ok}),
               "regionmask");
        const std::vector<double> r = draw(gen, size_t(g) * g, 0, 2, 0.05),
                                  z = draw(gen, size_t(g) * g, -1, 1, 0.05);
        append(&bytes,
               mexhost::load("sidemask").call(
                   1, {doubles(2, 1, {0.0, 2.0}), doubles(2, 1, {0.0, 0.0}),
                       doubles(2, 1, {1.0, -1.0}), doubles(2, 1, {0.1, special(gen)}), scalar(1),
                       doubles(g, g, r), doubles(g, g, z)}),
               "sidemask");
        mexhost::Array l(mxCreateLogicalMatrix_730(g, g));
        for (size_t p = 0; p < size_t(g) * g; p += 7) mxGetLogicals(l.get())[p] = 1;
        const std::vector<double> x = draw(gen, g, -1, 1, 0.1), y = draw(gen, g, -1, 1, 0.1);
        append(&bytes, mexhost::load("extents").call(1, {l, doubles(g, 1, x), doubles(g, 1, y)}),
               "extents");
    }
    std::ofstream(file, std::ios::binary) << bytes;
    std::exit(lanes);
}

// Runs this test alone in a fresh process, through the emulator if one is
// named, with DISPATCH_TEST_CHILD set to the case (FLUXKERNELS_SIMD's value,
// "-" for unset) and DISPATCH_TEST_FILE to its bytes file; its standard
// output (GoogleTest's banner) is dropped. The child's exit status, or -1
// when it was killed or could not start (the latter said on stderr).
int run_child(const char *simd_env, const std::string &file) {
    std::vector<std::string> words;
    if (const char *emulator = std::getenv("FLUXKERNELS_TEST_EMULATOR")) {
        std::istringstream in(emulator);
        for (std::string w; in >> w;) words.push_back(w);
    }
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return -1;
    self[len] = 0;
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    words.push_back(self);
    words.push_back(std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name());
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    setenv("DISPATCH_TEST_CHILD", simd_env ? simd_env : "-", 1);
    setenv("DISPATCH_TEST_FILE", file.c_str(), 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    unsetenv("DISPATCH_TEST_CHILD");
    unsetenv("DISPATCH_TEST_FILE");
    // Where the spawn cannot report a failed exec (an emulator's), the child
    // exits with 127.
    int status = 0;
    if (err == 0 && (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))) return -1;
    if (err != 0 || WEXITSTATUS(status) == 127) {
        std::fprintf(stderr, "cannot start %s: %s%s\n", argv[0],
                     err != 0 ? std::strerror(err) : "exit status 127",
                     words.size() == 2 ? " (under an emulator, name it in FLUXKERNELS_TEST_EMULATOR)" : "");
        return -1;
    }
    return WEXITSTATUS(status);
}

// The path asked for, with the CPU's widest when it names none or one the
// CPU lacks; every path's module bytes alike.
TEST(Dispatch, PathAskedAndSameModuleBytes) {
    if (const char *which = std::getenv("DISPATCH_TEST_CHILD"))
        child(std::strcmp(which, "-") == 0 ? nullptr : which, std::getenv("DISPATCH_TEST_FILE"));
    const int best = cpu_lanes();
    if (!SIMD_X86_64) std::printf("Not x86-64: every path name runs the two-lane path.\n");
    else if (best < 8) std::printf("This CPU lacks AVX-512F/DQ%s: those paths are not tested.\n",
                                   best < 4 ? " and AVX2" : "");
    struct Case {
        const char *env;  // nullptr: unset
        int lanes;
    };
    const Case cases[] = {{nullptr, best},  {"", best},     {"sse2", 2},
                          {"avx2", std::min(4, best)},     {"avx512", std::min(8, best)},
                          {"AVX2", best},   {"sse4", best}};
    std::vector<std::string> files;
    for (const Case &c : cases) {
        const std::string label = c.env == nullptr ? "unset" : c.env[0] ? c.env : "empty";
        const std::string file = bytes_file(label);
        EXPECT_EQ(run_child(c.env, file), c.lanes) << "FLUXKERNELS_SIMD=" << label;
        files.push_back(file);
    }
    auto read = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string first = read(files[0]);
    EXPECT_GT(first.size(), 0u);
    for (size_t k = 0; k < files.size(); ++k) {
        EXPECT_EQ(read(files[k]), first) << "module bytes of " << files[k];
        std::remove(files[k].c_str());
    }
}

}  // namespace dispatch_test

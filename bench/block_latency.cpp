// Step latency of the four blocks at 65x65: each block is set up in the
// substitute block driver and stepped through its allocation-free path (the
// block's output method called directly on preallocated port buffers), one
// step timed at a time. Per round of --steps steps: the median, p99 and
// p99.9 step time and p99.9 over the median; over --rounds rounds: the
// median of each with its spread (smallest to largest). The header names
// the CPU, the vector paths, the clock's own cost and the load average,
// which is read again at the end.
//
// Each block gets two rows: "all" steps, and the steps "kept", those during
// which the kernel did not switch the thread out (its involuntary context
// switches, read between steps, did not change): on a shared machine the
// second is what the steps themselves cost, with the cold caches a switch
// leaves behind still in it; the count of steps left out is printed. The
// timer interrupts are not left out: their rate is printed, with the share
// of steps one lands in (where it nears 0.1%, p99.9 holds the tick).
//
//   block_latency [--steps 100000] [--rounds 5] [--cpu K] [--entry] [BLOCK...]
//
// --cpu K pins the process to CPU K; --entry steps through the module's
// entry instead (the method asked for by its code, as the driver's step()).
// Run with OPENBLAS_NUM_THREADS=1: one core.
#include <dlfcn.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "blockhost.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Setup {
    const char *block;
    std::vector<double> params;
    std::vector<std::pair<int, std::vector<int_T>>> inputs;  // proposed dimensions
};

// The sizes of issue 26: a 65x65 map (its 63x63 interior for the mask), a
// 65-point profile with 65 quantities and 65 levels, 65x65 factors.
const Setup kSetups[] = {
    {"edgegradblock", {65, 65}, {}},
    {"regionmaskblock", {}, {{0, {65 * 65}}, {3, {63, 63}}}},
    {"levelcrossblock", {}, {{0, {65, 65}}, {1, {65}}, {2, {65}}}},
    {"matprodblock", {0.5}, {{0, {65, 65}}, {1, {65, 65}}}},
};

// Inputs in [1, 2); a level of 1.5, so about half the mask passes and every
// level crosses the profile several times.
void fill(blockhost::Block &b) {
    const auto &inputs = b.record().inputs;
    for (size_t p = 0; p < inputs.size(); ++p) {
        const size_t width = static_cast<size_t>(inputs[p].width);
        if (inputs[p].type == SS_BOOLEAN) {
            uint8_t *u = b.input_signal<uint8_t>(static_cast<int>(p));
            for (size_t k = 0; k < width; ++k) u[k] = k % 3 != 1;
        } else {
            float *u = b.input_signal<float>(static_cast<int>(p));
            for (size_t k = 0; k < width; ++k)
                u[k] = width == 1 ? 1.5f : 1.0f + static_cast<float>((k * 7) % 64) / 64.0f;
        }
    }
}

std::string cpu_model() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown";
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// The BLAS matprodblock reaches (through the platform's libmwblas), as
// OpenBLAS names its kernels and threads.
std::string blas_path() {
    void *lib = dlopen("libopenblas64.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return "not loaded";
    auto core = reinterpret_cast<char *(*)()>(dlsym(lib, "openblas_get_corename"));
    auto threads = reinterpret_cast<int (*)()>(dlsym(lib, "openblas_get_num_threads"));
    std::string s = "OpenBLAS ILP64, kernels for " + std::string(core ? core() : "?") + ", " +
                    std::to_string(threads ? threads() : -1) + " thread(s)";
    dlclose(lib);
    return s;
}

// The value below which a fraction q of the sorted times lies.
double quantile(const std::vector<double> &sorted, double q) {
    const size_t k = std::min(sorted.size() - 1, static_cast<size_t>(q * sorted.size()));
    return sorted[k];
}

struct Round {
    double median, p99, p999, ratio, max, switched;
};

Round round_of(std::vector<double> &times, double switched) {
    std::sort(times.begin(), times.end());
    const double med = quantile(times, 0.5);
    return {med, quantile(times, 0.99), quantile(times, 0.999), quantile(times, 0.999) / med,
            times.back(), switched};
}

// Local timer interrupts of all CPUs so far (the LOC row of
// /proc/interrupts), 0 where the row is missing.
double timer_interrupts() {
    std::ifstream in("/proc/interrupts");
    std::string word;
    while (in >> word)
        if (word == "LOC:") {
            double total = 0, v = 0;
            while (in >> v) total += v;
            return total;
        }
    return 0;
}

// Involuntary context switches of this thread so far: the kernel took the
// core away.
long switches() {
    rusage u;
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nivcsw;
}

double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

std::string spread(const std::vector<Round> &rounds, double Round::*field, const char *format) {
    std::vector<double> v;
    for (const Round &r : rounds) v.push_back(r.*field);
    char text[96];
    std::snprintf(text, sizeof text, format, median_of(v), *std::min_element(v.begin(), v.end()),
                  *std::max_element(v.begin(), v.end()));
    return text;
}

}  // namespace

int main(int argc, char **argv) {
    long steps = 100000;
    int rounds = 5, cpu = -1;
    bool entry = false;
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--steps" && i + 1 < argc) steps = std::atol(argv[++i]);
        else if (a == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
        else if (a == "--cpu" && i + 1 < argc) cpu = std::atoi(argv[++i]);
        else if (a == "--entry") entry = true;
        else if (!a.empty() && a[0] != '-') only.push_back(a);
        else {
            std::fprintf(stderr,
                         "usage: block_latency [--steps N] [--rounds R] [--cpu K] [--entry] "
                         "[BLOCK...]\n");
            return 2;
        }
    }
    if (steps < 1000 || rounds < 1) {
        std::fprintf(stderr, "block_latency: at least 1000 steps and 1 round\n");
        return 2;
    }
    if (cpu >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0) {
            std::perror("sched_setaffinity");
            return 2;
        }
    }

    // The clock's own cost: back-to-back reads.
    std::vector<double> reads(100000);
    for (double &r : reads) {
        const auto a = Clock::now();
        const auto b = Clock::now();
        r = std::chrono::duration<double, std::nano>(b - a).count();
    }
    std::sort(reads.begin(), reads.end());

    std::printf("CPU: %s; %ld online, %s\n", cpu_model().c_str(), sysconf(_SC_NPROCESSORS_ONLN),
                cpu >= 0 ? ("pinned to CPU " + std::to_string(cpu)).c_str() : "not pinned");
    std::printf("load average at start: %s\n", load_average().c_str());
    std::printf("path: %s; block kernels built for the x86-64 baseline (SSE2, no run-time "
                "dispatch)\n",
                entry ? "through the module's entry (step)" : "direct output method (step_direct)");
    std::printf("clock: steady_clock, back-to-back reads median %.0f ns, p99.9 %.0f ns "
                "(included in every step time)\n",
                quantile(reads, 0.5), quantile(reads, 0.999));
    std::printf("%ld steps a round, %d rounds; times in microseconds: median of the rounds "
                "[smallest, largest]\n\n",
                steps, rounds);

    std::vector<double> times(static_cast<size_t>(steps)), kept;
    kept.reserve(times.size());
    int status = 0;
    for (const Setup &s : kSetups) {
        if (!only.empty() && std::find(only.begin(), only.end(), s.block) == only.end()) continue;
        std::vector<mxArray *> params;
        for (double p : s.params) params.push_back(mxCreateDoubleScalar(p));
        {
            blockhost::Block b(s.block, std::vector<const mxArray *>(params.begin(), params.end()));
            bool ok = b.setup();
            for (const auto &[port, dims] : s.inputs) ok = ok && b.propose_input(port, dims);
            ok = ok && b.apply_defaults() && b.start();
            if (!ok) {
                std::fprintf(stderr, "%s: %s\n", s.block, b.error().c_str());
                status = 1;
            } else {
                fill(b);
                for (int k = 0; k < 2000; ++k) ok = ok && (entry ? b.step() : b.step_direct());
                std::vector<Round> rs, kept_rs;
                const double ticks0 = timer_interrupts();
                const auto t0 = Clock::now();
                for (int r = 0; ok && r < rounds; ++r) {
                    long before = switches();
                    kept.clear();
                    for (double &t : times) {
                        const auto a = Clock::now();
                        ok = entry ? b.step() : b.step_direct();
                        const auto z = Clock::now();
                        t = std::chrono::duration<double, std::micro>(z - a).count();
                        const long now = switches();  // outside the timed step
                        if (now == before) kept.push_back(t);
                        before = now;
                    }
                    const double lost = static_cast<double>(times.size() - kept.size());
                    rs.push_back(round_of(times, lost));
                    kept_rs.push_back(round_of(kept, lost));
                }
                if (!ok) {
                    std::fprintf(stderr, "%s: a step failed: %s\n", s.block, b.error().c_str());
                    status = 1;
                } else {
                    if (std::strcmp(s.block, "matprodblock") == 0)
                        std::printf("%s BLAS: %s\n", s.block, blas_path().c_str());
                    for (const auto *set : {&rs, &kept_rs})
                        std::printf("%-16s %-9s median %s  p99 %s  p99.9 %s  p99.9/median %s  "
                                    "max %s\n",
                                    set == &rs ? s.block : "", set == &rs ? "all" : "kept",
                                    spread(*set, &Round::median, "%.3f [%.3f, %.3f]").c_str(),
                                    spread(*set, &Round::p99, "%.3f [%.3f, %.3f]").c_str(),
                                    spread(*set, &Round::p999, "%.3f [%.3f, %.3f]").c_str(),
                                    spread(*set, &Round::ratio, "%.2f [%.2f, %.2f]").c_str(),
                                    spread(*set, &Round::max, "%.1f [%.1f, %.1f]").c_str());
                    std::printf("%-16s steps switched out a round: %s\n", "",
                                spread(rs, &Round::switched, "%.0f [%.0f, %.0f]").c_str());
                    // A step meets a timer interrupt with about its length
                    // times their rate: near 0.1% the tick reaches p99.9.
                    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
                    const double rate = (timer_interrupts() - ticks0) / seconds /
                                        static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN));
                    std::vector<double> medians;
                    for (const Round &r : kept_rs) medians.push_back(r.median);
                    std::printf("%-16s timer interrupts %.0f a second a CPU: a median step meets "
                                "one with probability %.3f%%\n",
                                "", rate, 100.0 * rate * median_of(medians) * 1e-6);
                    std::fflush(stdout);
                }
            }
        }
        for (mxArray *p : params) mxDestroyArray(p);
    }
    std::printf("\nload average at end: %s\n", load_average().c_str());
    return status;
}

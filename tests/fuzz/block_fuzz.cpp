// Fuzz target for one block module (kFuzzBlock), run in the substitute
// Simulink host. Each input starts from the block's valid configuration and
// spoils it: the dialog parameters (count, class, shape, value), the
// simulation mode, the dimensions proposed to each port and their order, and
// a parameter changed at any stage. Every run must either go through set-up,
// propagation, start, steps and terminate, or stop at a stage with a
// message; and leave nothing alive.
//
// Run with FUZZ_SEEDS=DIR to write the seed corpus into DIR and stop.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "arguments.h"
#include "block_runs.h"
#include "blockhost.h"
#include "mexhost.h"

// The block under test, defined by each target's own one-line source.
extern const char kFuzzBlock[];

namespace {

const int_T kSideValues[] = {-1, 0, 1, 2, 3, 4, 5, 6, 20, 46341, 65535, 65536, 2147483647};

const block_runs::Config &config() {
    for (const auto &c : block_runs::kConfigs)
        if (std::string(c.block) == kFuzzBlock) return c;
    std::fprintf(stderr, "%s: no valid configuration\n", kFuzzBlock);
    std::abort();
}

void write_seeds(const char *dir) {
    // The valid configuration (all choices 0, taken from the end of the
    // input), then one choice at a time turned on, the bytes before them
    // feeding the replacement.
    for (int k = 0; k < 8; ++k) {
        std::string choices(3 + 2 * config().proposals.size(), '\0');
        if (k > 0) choices[choices.size() - 1 - static_cast<size_t>(k) % choices.size()] = static_cast<char>(k);
        const std::string bytes = std::string(32, static_cast<char>(k * 29 + 3)) + choices;
        std::ofstream(std::string(dir) + "/seed" + std::to_string(k), std::ios::binary) << bytes;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (const char *dir = std::getenv("FUZZ_SEEDS")) {
        write_seeds(dir);
        std::exit(0);
    }
    // Held open for the whole run, so that each run's own load and unload
    // of the block never maps it anew: the fuzzer registers the coverage
    // counters of every mapping.
    if (!dlopen(blockhost::block_path(kFuzzBlock).c_str(), RTLD_NOW | RTLD_LOCAL)) {
        std::fprintf(stderr, "%s: %s\n", kFuzzBlock, dlerror());
        std::abort();
    }
    // A width a block accepts may still be more than the host will give;
    // kept small here, so that a run never spends its time filling signals.
    blockhost::set_signal_limit(size_t{1} << 22);
    mexhost::set_allocation_limit(size_t{1} << 28);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const block_runs::Config &c = config();
    FuzzedDataProvider fdp(data, size);
    const size_t before = mexhost::live_arrays();
    {
        const std::vector<mexhost::Array> valid = block_runs::valid_params(c);
        const uint8_t count_choice = fdp.ConsumeIntegral<uint8_t>();
        const size_t nparams = count_choice == 0 ? valid.size() : (count_choice - 1) % (valid.size() + 2);
        const SS_SimMode mode = block_runs::kModes[fdp.ConsumeIntegral<uint8_t>() % 4];
        std::vector<mexhost::Array> replaced;
        std::vector<const mxArray *> params;
        for (size_t p = 0; p < nparams; ++p) {
            const mxArray *v = p < valid.size() ? valid[p].get() : nullptr;
            if (v && fdp.ConsumeIntegral<uint8_t>() == 0) {
                params.push_back(v);
            } else {
                replaced.push_back(fuzz_args::pick_argument(fdp, v));
                params.push_back(replaced.back());
            }
        }
        std::vector<block_runs::Proposal> proposals = c.proposals;
        for (auto &[port, dims] : proposals) {
            if (fdp.ConsumeIntegral<uint8_t>() == 0) continue;
            dims.assign(fdp.ConsumeIntegralInRange<size_t>(1, 3), 0);
            for (int_T &d : dims) d = fdp.PickValueInArray(kSideValues);
            if (fdp.ConsumeIntegralInRange<int>(0, 7) == 7) port = fdp.ConsumeIntegralInRange<int>(-2, 4);
        }
        if (fdp.ConsumeIntegralInRange<int>(0, 7) == 7 && !proposals.empty()) {
            std::swap(proposals.front(), proposals.back());
            if (fdp.ConsumeBool()) proposals.pop_back();
        }
        block_runs::Interference change;
        mexhost::Array later;
        if (!valid.empty() && fdp.ConsumeIntegralInRange<int>(0, 3) == 3) {
            change.at = fdp.ConsumeIntegralInRange<int>(0, 2);
            change.param = fdp.ConsumeIntegralInRange<int>(0, static_cast<int>(valid.size()) - 1);
            later = fuzz_args::pick_argument(fdp, valid[static_cast<size_t>(change.param)].get());
            change.value = later;
        }
        if (std::getenv("FUZZ_SHOW")) {  // the decoded run, to turn a finding into a test
            std::fprintf(stderr, "mode %d, %zu parameters:", static_cast<int>(mode), params.size());
            for (const mxArray *p : params)
                std::fprintf(stderr, " %s %zux%zu (%g)", mxGetClassName(p), mxGetM(p), mxGetN(p),
                             mxIsNumeric(p) && !mxIsEmpty(p) ? mxGetScalar(p) : 0.0);
            for (const auto &[port, dims] : proposals) {
                std::fprintf(stderr, "\n  port %d:", port);
                for (int_T d : dims) std::fprintf(stderr, " %d", d);
            }
            std::fprintf(stderr, "\n  change at %d of %d\n", change.at, change.param);
        }
        const ::testing::AssertionResult ok =
            block_runs::runs_or_refuses(kFuzzBlock, params, mode, proposals, change);
        if (!ok) {
            std::fprintf(stderr, "%s: %s\n", kFuzzBlock, ok.message());
            std::abort();
        }
    }
    if (mexhost::live_arrays() != before) {
        std::fprintf(stderr, "%s: arrays left alive\n", kFuzzBlock);
        std::abort();
    }
    return 0;
}

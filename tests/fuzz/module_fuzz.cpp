// Fuzz target for one function module (kFuzzModule), called through the
// substitute MATLAB host. Each input starts from one of the module's valid
// calls and spoils it: the argument and output counts, and each argument in
// turn replaced by an array of any class and shape. Every call must succeed
// with the outputs asked for, or fail with "{module}:{kind}" (or the host's
// refusal of a huge allocation), and leave nothing alive.
//
// Run with FUZZ_SEEDS=DIR to write the seed corpus (the valid calls and each
// argument of them spoiled once) into DIR and stop.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "arguments.h"
#include "mexhost.h"
#include "valid_calls.h"

// The module under test, defined by each target's own one-line source.
extern const char kFuzzModule[];

namespace {

// Loop counts the user may set as high as 2^31-1: honest requests for that
// many iterations, which would only make a run slow. Above this they are
// brought down; past the 32-bit range they stay, and must be refused.
constexpr double kMostIterations = 1000.0;
struct LoopCount { const char *module; size_t pos; };
const LoopCount kLoopCounts[] = {{"qpgeneral", 8}, {"qpbound", 6}, {"twosweep", 5}};

std::vector<const valid_calls::Valid *> templates() {
    std::vector<const valid_calls::Valid *> v;
    for (const auto &c : valid_calls::kValid)
        if (std::string(c.module) == kFuzzModule) v.push_back(&c);
    return v;
}

void bound_loop_count(mxArray *a, size_t pos) {
    for (const LoopCount &l : kLoopCounts) {
        if (std::string(l.module) != kFuzzModule || l.pos != pos) continue;
        if (!(mxIsNumeric(a) || mxIsLogical(a) || mxIsChar(a)) || mxIsSparse(a) || mxIsEmpty(a))
            continue;
        const double v = fuzz_args::get(a, 0);
        if (v > kMostIterations && v < 2147483648.0) fuzz_args::put(a, 0, kMostIterations);
    }
}

// The classes the module's outputs have in its valid calls; the modules
// that compute in the precision of their input also make single outputs.
std::set<mxClassID> output_classes(const mexhost::Module &mod) {
    std::set<mxClassID> classes;
    for (const valid_calls::Valid *t : templates()) {
        const std::vector<mexhost::Array> args = t->args();
        std::vector<const mxArray *> in(args.begin(), args.end());
        for (const auto &o : mod.call(t->outputs, in).out) classes.insert(mxGetClassID(o.get()));
    }
    if (std::string(kFuzzModule) == "pairproduct" || std::string(kFuzzModule) == "grampacked")
        classes.insert(mxSINGLE_CLASS);
    return classes;
}

[[noreturn]] void fault(const std::string &what) {
    std::fprintf(stderr, "%s: %s\n", kFuzzModule, what.c_str());
    std::abort();
}

void write_seeds(const char *dir) {
    // A seed is read by the same choices as any input: template, counts, then
    // per argument "keep" (0) or a replacement. The fuzzer's data provider
    // takes such choices from the end of the input, so they are written
    // last, in reverse; the bytes before them feed the replacement.
    const auto t = templates();
    int k = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const size_t nargs = t[i]->args().size();
        for (size_t spoil = 0; spoil <= nargs; ++spoil) {
            std::string choices;
            choices += static_cast<char>(i);
            choices += '\0';  // the template's own argument count
            choices += static_cast<char>(t[i]->outputs);
            for (size_t p = 0; p < nargs; ++p) choices += static_cast<char>(p + 1 == spoil ? 1 : 0);
            const std::string bytes =
                std::string(64, static_cast<char>(spoil * 37 + 11)) +
                std::string(choices.rbegin(), choices.rend());
            std::ofstream(std::string(dir) + "/seed" + std::to_string(k++), std::ios::binary) << bytes;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (const char *dir = std::getenv("FUZZ_SEEDS")) {
        write_seeds(dir);
        std::exit(0);
    }
    // Far above what any call here needs: a huge count read from a scalar
    // makes the host refuse, as a real one would.
    mexhost::set_allocation_limit(size_t{1} << 28);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const auto kTemplates = templates();
    static const mexhost::Module &mod = *new mexhost::Module(mexhost::module_path(kFuzzModule));
    static const std::set<mxClassID> kClasses = output_classes(mod);
    if (kTemplates.empty()) fault("no valid call");
    FuzzedDataProvider fdp(data, size);
    // A modal module's output count follows the mode a call ends up with:
    // the most any mode makes bounds what a call may hand out.
    static const int kMostOutputs = [] {
        int k = 0;
        for (const valid_calls::Valid *v : kTemplates) k = std::max(k, v->outputs);
        return k;
    }();
    const valid_calls::Valid &t = *kTemplates[fdp.ConsumeIntegral<uint8_t>() % kTemplates.size()];
    const size_t before_arrays = mexhost::live_arrays(), before_blocks = mexhost::live_blocks();
    {
        std::vector<mexhost::Array> valid = t.args();
        // Argument count: as valid (0), or any from 0 to two past it.
        const uint8_t count_choice = fdp.ConsumeIntegral<uint8_t>();
        const size_t nargs = count_choice == 0 ? valid.size() : (count_choice - 1) % (valid.size() + 3);
        const int nlhs = fdp.ConsumeIntegral<uint8_t>() % (kMostOutputs + 3);
        std::vector<mexhost::Array> replaced;
        std::vector<const mxArray *> in;
        for (size_t p = 0; p < nargs; ++p) {
            const mxArray *v = p < valid.size() ? valid[p].get() : nullptr;
            if (v && fdp.ConsumeIntegral<uint8_t>() == 0) {
                in.push_back(v);
            } else {
                replaced.push_back(fuzz_args::pick_argument(fdp, v));
                bound_loop_count(replaced.back().get(), p);
                in.push_back(replaced.back());
            }
        }

        const mexhost::CallResult r = mod.call(nlhs, in);
        const ::testing::AssertionResult ok = valid_calls::well_behaved(r, kFuzzModule, nlhs, kMostOutputs);
        if (!ok) fault(ok.message());
        for (const auto &o : r.out) {
            if (!o) fault("an output slot left empty");
            if (!kClasses.count(mxGetClassID(o.get())))
                fault(std::string("an output of class ") + mxGetClassName(o.get()));
        }
    }
    if (mexhost::live_arrays() != before_arrays || mexhost::live_blocks() != before_blocks)
        fault("arrays or scratch blocks left alive");
    return 0;
}

// One valid configuration of every block, and a whole run of a block in the
// substitute Simulink host: set-up, proposed dimensions, defaults, start,
// steps on inputs of the declared widths, terminate, with a parameter changed
// at any stage. Shared by the block robustness suite and the block fuzz
// targets.
#ifndef TESTS_BLOCK_RUNS_H
#define TESTS_BLOCK_RUNS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "blockhost.h"
#include "mexhost.h"

namespace block_runs {

using blockhost::Block;
using mexhost::Array;

using Dims = std::vector<int_T>;
using Proposal = std::pair<int, Dims>;  // port (-1: the output), dimensions

// One valid configuration per block: its parameters and the dimensions of
// every port, proposed inputs first, the output last.
struct Config {
    const char *block;
    std::vector<double> params;
    std::vector<Proposal> proposals;
};

inline const Config kConfigs[] = {
    {"edgegradblock", {4, 5}, {{0, {20}}, {-1, {10}}}},
    {"matprodblock", {2}, {{0, {3, 2}}, {1, {3, 4}}, {-1, {2, 4}}}},
    {"regionmaskblock", {}, {{0, {20}}, {1, {1}}, {2, {1}}, {3, {2, 3}}, {-1, {2, 3}}}},
    {"levelcrossblock", {}, {{0, {2, 4}}, {1, {4}}, {2, {3}}, {3, {1}}, {-1, {2, 3}}}},
};

inline const SS_SimMode kModes[] = {SS_SIMMODE_NORMAL, SS_SIMMODE_SIZES_CALL_ONLY, SS_SIMMODE_RTWGEN,
                             SS_SIMMODE_EXTERNAL};

inline std::vector<Array> valid_params(const Config &c) {
    std::vector<Array> v;
    for (double p : c.params) v.push_back(mexhost::scalar(p));
    return v;
}


// Values the block reads on its input ports, of the declared widths.
inline void feed(Block &b) {
    const auto &inputs = b.record().inputs;
    for (size_t p = 0; p < inputs.size(); ++p) {
        const size_t width = static_cast<size_t>(inputs[p].width);
        if (inputs[p].type == SS_BOOLEAN) {
            std::vector<uint8_t> v(width);
            for (size_t k = 0; k < width; ++k) v[k] = k % 3 != 1;
            b.input<uint8_t>(static_cast<int>(p), v);
        } else {
            std::vector<float> v(width);
            for (size_t k = 0; k < width; ++k) v[k] = static_cast<float>(k % 7) - 2.5f;
            b.input<float>(static_cast<int>(p), v);
        }
    }
}

// A stage that failed must say why.
inline ::testing::AssertionResult refused(const Block &b, const char *stage) {
    if (b.error().empty())
        return ::testing::AssertionFailure() << stage << " failed without a message";
    return ::testing::AssertionSuccess();
}

// What may happen between the stages of a run.
struct Interference {
    int at = -1;  // before stage: 0 propagation, 1 start, 2 steps; -1 none
    int param = 0;
    const mxArray *value = nullptr;  // a new value for parameter `param`
};

// Set-up, the proposals in order, defaults, start, three steps, terminate:
// each stage succeeds, or refuses with a message and ends the run.
inline ::testing::AssertionResult runs_or_refuses(const std::string &block,
                                           const std::vector<const mxArray *> &params,
                                           SS_SimMode mode,
                                           const std::vector<Proposal> &proposals,
                                           const Interference &change = {}) {
    Block b(block, params, mode);
    auto interfere = [&](int stage) {
        if (change.at == stage && change.value) b.set_param(change.param, change.value);
    };
    if (!b.setup()) return refused(b, "set-up");
    interfere(0);
    for (const auto &[port, dims] : proposals) {
        const bool ok = port < 0 ? b.propose_output(0, dims) : b.propose_input(port, dims);
        if (!ok) return refused(b, "a proposal");
    }
    if (!b.apply_defaults()) return refused(b, "defaults");
    interfere(1);
    if (!b.start()) return refused(b, "start");
    const auto &out = b.record().outputs.at(0);
    int64_t count = 1;
    for (int_T d : out.dims) count *= d;
    if (count != out.width)
        return ::testing::AssertionFailure() << "output width " << out.width << " for dims "
                                             << ::testing::PrintToString(out.dims);
    for (int k = 0; k < 3; ++k) {
        if (k == 1) interfere(2);
        feed(b);
        if (!b.step()) return refused(b, "a step");
    }
    if (!b.terminate()) return refused(b, "terminate");
    return ::testing::AssertionSuccess();
}

}  // namespace block_runs

#endif

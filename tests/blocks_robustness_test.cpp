// Hostile set-ups of every block: starting from one valid configuration each
// (dialog parameters, proposed port dimensions), each parameter in turn is
// replaced by empty, non-finite, huge, fractional and negative values and by
// arrays of other classes and shapes; each proposed dimension by 0, dynamic,
// 1 and huge sizes; the parameter count is varied; and every host method is
// asked for at every stage. In every simulation mode, a block either takes
// what it is given (and then starts, steps and terminates on inputs of the
// widths it declared) or refuses it through the error status with a message;
// it never brings the host down. Run it in the sanitizer build too
// (-DSANITIZE=ON), where any stray read or write aborts it.
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "block_runs.h"
#include "blockhost.h"
#include "support.h"

using namespace testing_support;
using namespace mexhost;
using blockhost::Block;
using namespace block_runs;

namespace blocks_robustness_test {  // named for its file: test files are compiled together

std::vector<const mxArray *> view(const std::vector<Array> &a) {
    std::vector<const mxArray *> v;
    for (const Array &x : a) v.push_back(x);
    return v;
}

struct Variant {
    std::string label;
    Array value;
};

std::vector<Variant> hostile_params() {
    std::vector<Variant> v;
    v.push_back({"empty", doubles(0, 0)});
    for (double x : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1.0, 0.0, 2.5, 2147483648.0,
                     3.0})
        v.push_back({"scalar " + std::to_string(x), scalar(x)});
    v.push_back({"string", chars("abc")});
    v.push_back({"2-by-2", doubles(2, 2, {4, 4, 4, 4})});
    v.push_back({"complex", complex_doubles(1, 1, {4}, {1})});
    v.push_back({"logical", logicals(1, 1, {1})});
    v.push_back({"int8", numeric<int8_t>(mxINT8_CLASS, 1, 1, {4})});
    v.push_back({"single", singles(1, 1, {4})});
    v.push_back({"cell", cell(1, 1)});
    v.push_back({"struct", structure(1, 1, {"a"})});
    v.push_back({"sparse", sparse(2, 2, 1)});
    return v;
}


class BlockRobustness : public NoLeaks, public ::testing::WithParamInterface<Config> {
protected:
    // A width the blocks accept may still be more than the host will give.
    void SetUp() override {
        NoLeaks::SetUp();
        blockhost::set_signal_limit(size_t{1} << 28);
    }
    void TearDown() override {
        blockhost::set_signal_limit(0);
        NoLeaks::TearDown();
    }
};

TEST_P(BlockRobustness, ValidConfigurationRunsInEveryMode) {
    const Config &c = GetParam();
    const std::vector<Array> params = valid_params(c);
    for (SS_SimMode mode : kModes) {
        Block b(c.block, view(params), mode);
        ASSERT_TRUE(b.setup()) << b.error();
        EXPECT_TRUE(runs_or_refuses(c.block, view(params), mode, c.proposals)) << mode;
    }
}

// Each parameter replaced at set-up, before propagation, before start and
// while running.
TEST_P(BlockRobustness, EveryParameterReplaced) {
    const Config &c = GetParam();
    const std::vector<Array> params = valid_params(c);
    for (size_t pos = 0; pos < params.size(); ++pos)
        for (const Variant &v : hostile_params())
            for (SS_SimMode mode : kModes) {
                std::vector<const mxArray *> in = view(params);
                in[pos] = v.value;
                EXPECT_TRUE(runs_or_refuses(c.block, in, mode, c.proposals))
                    << "parameter " << pos + 1 << " " << v.label << ", mode " << mode;
                for (int at : {0, 1, 2})
                    EXPECT_TRUE(runs_or_refuses(c.block, view(params), mode, c.proposals,
                                                {at, static_cast<int>(pos), v.value}))
                        << "parameter " << pos + 1 << " changed to " << v.label
                        << " before stage " << at << ", mode " << mode;
            }
}

TEST_P(BlockRobustness, EveryParameterCount) {
    const Config &c = GetParam();
    std::vector<Array> params = valid_params(c);
    params.push_back(scalar(4));
    params.push_back(scalar(4));
    const std::vector<const mxArray *> all = view(params);
    for (size_t n = 0; n <= all.size(); ++n)
        for (SS_SimMode mode : kModes) {
            const std::vector<const mxArray *> some(all.begin(), all.begin() + n);
            EXPECT_TRUE(runs_or_refuses(c.block, some, mode, c.proposals))
                << n << " parameters, mode " << mode;
            // A dialog change to a block that was given too few.
            for (int at : {0, 2})
                EXPECT_TRUE(runs_or_refuses(c.block, some, mode, c.proposals,
                                            {at, 0, params.back()}))
                    << n << " parameters, the first changed before stage " << at;
        }
}

// Each proposed dimension replaced, each proposal reshaped or left out, in
// the given order and with the output first.
TEST_P(BlockRobustness, EveryDimensionReplaced) {
    const Config &c = GetParam();
    const std::vector<Array> params = valid_params(c);
    std::vector<std::pair<std::string, std::vector<Proposal>>> variants;
    for (size_t i = 0; i < c.proposals.size(); ++i) {
        const Dims &dims = c.proposals[i].second;
        auto with = [&](const std::string &label, const Dims &d) {
            std::vector<Proposal> v = c.proposals;
            v[i].second = d;
            variants.emplace_back("proposal " + std::to_string(i) + " " + label, v);
        };
        for (size_t j = 0; j < dims.size(); ++j)
            for (int_T x : {0, -1, 1, 2, 65536, 2147483647, -2}) {
                Dims d = dims;
                d[j] = x;
                with("dim " + std::to_string(j) + " = " + std::to_string(x), d);
            }
        int_T width = 1;
        for (int_T d : dims) width *= d;
        with("as a vector", {width});
        with("as a row", {1, width});
        with("in three dimensions", {dims[0], dims.size() > 1 ? dims[1] : 1, 2});
        with("transposed", {dims.size() > 1 ? dims[1] : 1, dims[0]});
        with("huge by huge", {65536, 65536});
        with("no dimensions", {});
        std::vector<Proposal> without = c.proposals;
        without.erase(without.begin() + static_cast<long>(i));
        variants.emplace_back("proposal " + std::to_string(i) + " left out", without);
    }
    for (const auto &[label, proposals] : variants)
        for (SS_SimMode mode : {SS_SIMMODE_NORMAL, SS_SIMMODE_SIZES_CALL_ONLY}) {
            EXPECT_TRUE(runs_or_refuses(c.block, view(params), mode, proposals))
                << label << ", mode " << mode;
            std::vector<Proposal> reversed(proposals.rbegin(), proposals.rend());
            EXPECT_TRUE(runs_or_refuses(c.block, view(params), mode, reversed))
                << label << " in reverse order, mode " << mode;
        }
}

// Every method code asked for at every stage of a run, and the run carried
// on whatever the earlier stages said.
TEST_P(BlockRobustness, EveryMethodAtEveryStage) {
    const Config &c = GetParam();
    const std::vector<Array> params = valid_params(c);
    for (int stage = 0; stage <= 6; ++stage)
        for (int method = -1; method <= SS_CALL_COUNT; ++method) {
            Block b(c.block, view(params));
            auto ask = [&](int at) {
                if (at == stage && !b.invoke(method)) {
                    EXPECT_TRUE(refused(b, "a method")) << method << " at " << stage;
                }
            };
            auto check = [&](bool ok, const char *what) {
                if (!ok) {
                    EXPECT_TRUE(refused(b, what)) << method << " at " << stage;
                }
            };
            ask(0);
            check(b.setup(), "set-up");
            ask(1);
            for (const auto &[port, dims] : c.proposals)
                check(port < 0 ? b.propose_output(0, dims) : b.propose_input(port, dims),
                      "a proposal");
            ask(2);
            check(b.apply_defaults(), "defaults");
            ask(3);
            const bool running = b.start();
            check(running, "start");
            ask(4);
            if (running) feed(b);
            check(b.step(), "a step");
            ask(5);
            check(b.step(), "a step");
            check(b.terminate(), "terminate");
            ask(6);
            check(b.step(), "a step");
        }
}

std::string name(const ::testing::TestParamInfo<Config> &info) { return info.param.block; }

/* --- Faults these runs found, one at a time --- */

class BlockFaults : public NoLeaks {};

// Matprod started on proposals of its valid configuration.
void start_matprod(Block &b) {
    ASSERT_TRUE(b.setup() && b.propose_input(0, {3, 2}) && b.propose_input(1, {3, 4}) &&
                b.start())
        << b.error();
    feed(b);
}

// A parameter left unevaluated for a request for sizes only cannot reach
// the run-time copies the outputs read.
TEST_F(BlockFaults, UnevaluatedParameterNeverRuns) {
    Array empty = doubles(0, 0), five = scalar(5), two = scalar(2);
    const std::string p1 = "Invalid setting for parameter 'P1' of block 'model/";
    Block e("edgegradblock", {empty, five}, SS_SIMMODE_SIZES_CALL_ONLY);
    ASSERT_TRUE(e.setup() && e.propose_input(0, {20}) && e.propose_output(0, {10})) << e.error();
    EXPECT_FALSE(e.start());
    EXPECT_EQ(e.error(), p1 + "edgegradblock': expected a real [1x1] value");

    Block m("matprodblock", {empty}, SS_SIMMODE_SIZES_CALL_ONLY);
    ASSERT_TRUE(m.setup() && m.propose_input(0, {3, 2}) && m.propose_input(1, {3, 4}));
    EXPECT_FALSE(m.start());
    EXPECT_EQ(m.error(), p1 + "matprodblock': expected a real [1x1] value");

    // While running, an empty scale leaves the last one in force.
    Block r("matprodblock", {two}, SS_SIMMODE_SIZES_CALL_ONLY);
    start_matprod(r);
    ASSERT_TRUE(r.step());
    const std::vector<float> before = r.output<float>();
    EXPECT_FALSE(r.set_param(0, empty));
    EXPECT_FALSE(r.error().empty());
    ASSERT_TRUE(r.step());
    EXPECT_EQ(r.output<float>(), before);
}

// The widths follow the parameters at set-up; a change before the start
// must not leave the kernel with sizes the ports do not have.
TEST_F(BlockFaults, EdgegradParametersChangedAfterSetup) {
    Array four = scalar(4), five = scalar(5), forty = scalar(40);
    Block b("edgegradblock", {four, five});
    ASSERT_TRUE(b.setup()) << b.error();
    ASSERT_TRUE(b.set_param(0, forty)) << b.error();
    EXPECT_FALSE(b.start());
    EXPECT_EQ(b.error(), "Input 1: the width does not match the parameters");
}

// A proposal that leaves a size open keeps what the port already knows.
TEST_F(BlockFaults, DynamicProposalKeepsKnownSizes) {
    Array four = scalar(4), five = scalar(5);
    Block b("edgegradblock", {four, five});
    ASSERT_TRUE(b.setup() && b.propose_input(0, {-1}) && b.propose_output(0, {-1, 2}))
        << b.error();
    EXPECT_EQ(b.record().inputs[0].dims, Dims{20});
    EXPECT_EQ(b.record().outputs[0].dims, Dims{10});
    Array one = scalar(1);
    Block m("matprodblock", {one});
    ASSERT_TRUE(m.setup() && m.propose_input(0, {3, 2}) && m.propose_input(0, {-1, 2}) &&
                m.propose_input(0, {3, -1}))
        << m.error();
    EXPECT_EQ(m.record().inputs[0].dims, (Dims{3, 2}));
}

// Shapes whose element count no 32-bit width holds.
TEST_F(BlockFaults, ShapesBeyondThirtyTwoBits) {
    Array one = scalar(1);
    Block m("matprodblock", {one});
    ASSERT_TRUE(m.setup());
    EXPECT_FALSE(m.propose_input(0, {65536, 65536}));
    EXPECT_EQ(m.error(), "Cannot set the dimensions of input port 1 of block "
                         "'model/matprodblock' to [65536x65536]; they are [-1x-1]");
    // The block's own output declaration from inputs that fit.
    Block l("levelcrossblock", {});
    ASSERT_TRUE(l.setup() && l.propose_input(0, {2, 4}));
    EXPECT_FALSE(l.propose_input(2, {2147483647}));
    EXPECT_EQ(l.error(), "Cannot set the dimensions of output port 1 of block "
                         "'model/levelcrossblock' to [2x2147483647]; they are [-1x-1]");

    // The entry code, asked directly by a host passing sizes that are not
    // 32-bit whole numbers, refuses the request.
    for (const std::vector<double> &dims :
         {std::vector<double>{std::nan(""), 2}, {1e300}, {2.5}, {65536, 65536}}) {
        Block r("regionmaskblock", {});
        ASSERT_TRUE(r.setup());
        Array method = scalar(SS_CALL_SET_INPUT_PORT_DIMENSION_INFO), port = scalar(3);
        Array d = doubles(1, dims.size(), dims);
        r.call_entry({method, port, d});
        EXPECT_NE(r.error(), "") << dims[0];
        EXPECT_EQ(r.record().inputs[3].width, DYNAMICALLY_SIZED) << dims[0];
    }
}

// A block that refused its dimensions is not run on what it was left with.
// Found by fuzzing: a 1-by-1-by-0 signal on a matrix input measured one
// column but held no value, and the product read its factor from nowhere.
TEST_F(BlockFaults, MatrixInputOfMoreDimensions) {
    Array p = scalar(2);
    Block b("matprodblock", {p});
    ASSERT_TRUE(b.setup());
    ASSERT_TRUE(b.propose_output(0, {-1}));
    EXPECT_FALSE(b.propose_input(1, {1, 1, 0}));
    EXPECT_EQ(b.error(), "Invalid input port dimensions. A matrix input must be a 2D (matrix) signal.");
    // The same pieced together from two proposals with unknown sizes.
    Block d("matprodblock", {p});
    ASSERT_TRUE(d.setup());
    ASSERT_TRUE(d.propose_input(1, {-1, 3, -1}));
    EXPECT_FALSE(d.propose_input(1, {1, -1, 0}) && d.apply_defaults() && d.start());
    EXPECT_EQ(d.error(), "Invalid input port dimensions. A matrix input must be a 2D (matrix) signal.");
    // A trailing dimension of 1 holds the same values and is taken.
    Block c("matprodblock", {p});
    ASSERT_TRUE(c.setup());
    EXPECT_TRUE(c.propose_input(1, {3, 2, 1})) << c.error();
}

// Found by fuzzing: a second proposal of 0-by-0 for the fill value (a scalar
// input) left it without a value, and the block read it from nowhere.
TEST_F(BlockFaults, ScalarInputWithoutValue) {
    Block b("levelcrossblock", {});
    ASSERT_TRUE(b.setup());
    ASSERT_TRUE(b.propose_input(3, {1, 1, 1})) << b.error();
    EXPECT_FALSE(b.propose_input(3, {0, -1, 0}) && b.apply_defaults() && b.start());
    EXPECT_EQ(b.error(), "Invalid input port dimensions. A scalar input must have width 1.");
}

// Found by fuzzing: a mask with 2^31-1 columns overflowed the map width
// rule (caught in the sanitizer build).
TEST_F(BlockFaults, MaskWidestColumnCount) {
    Block b("regionmaskblock", {});
    ASSERT_TRUE(b.setup());
    ASSERT_TRUE(b.propose_input(0, {20}));
    EXPECT_FALSE(b.propose_input(3, {1, 2147483647, -1}));
    EXPECT_EQ(b.error(), "Input 1: the width must be (rows of input 4 + 2)*(columns of input 4 + 2)");
}

TEST_F(BlockFaults, RefusedDimensionsNeverRun) {
    Block b("levelcrossblock", {});
    ASSERT_TRUE(b.setup() && b.propose_input(1, {3}));
    EXPECT_FALSE(b.propose_input(0, {3, 4}));  // four points, a profile of three
    EXPECT_FALSE(b.propose_input(2, {2}));
    EXPECT_FALSE(b.propose_output(0, {3, 2}));
    EXPECT_FALSE(b.start());
    EXPECT_EQ(b.error(), "Block 'model/levelcrossblock' refused the dimensions proposed to it; "
                         "set it up again");
    // A new set-up starts afresh.
    ASSERT_TRUE(b.setup() && b.propose_input(0, {3, 4}) && b.propose_input(1, {4}) &&
                b.propose_input(2, {2}) && b.start())
        << b.error();
}

// Methods asked for out of order: outputs before the start, dimension
// defaults before the set-up, a parameter check with a parameter missing,
// run-time parameters declared anew while running.
TEST_F(BlockFaults, MethodsOutOfOrder) {
    for (const Config &c : kConfigs) {
        const std::vector<Array> params = valid_params(c);
        Block b(c.block, view(params));
        EXPECT_FALSE(b.invoke(SS_CALL_OUTPUTS));
        EXPECT_EQ(b.error(), "Block 'model/" + std::string(c.block) + "' is not running");
    }
    Block r("regionmaskblock", {});
    EXPECT_FALSE(r.invoke(SS_CALL_SET_DEFAULT_PORT_DIMENSION_INFO));
    EXPECT_EQ(r.error(), "Invalid input port index 0 for block 'model/regionmaskblock'");

    Array four = scalar(4), five = scalar(5);
    Block e("edgegradblock", {four});
    EXPECT_FALSE(e.setup());
    EXPECT_FALSE(e.set_param(0, five));
    EXPECT_EQ(e.error(), "Parameter 2 is missing");

    Array two = scalar(2);
    Block m("matprodblock", {two});
    start_matprod(m);
    m.without_type_lookup();
    EXPECT_FALSE(m.invoke(SS_CALL_SET_WORK_WIDTHS));
    EXPECT_EQ(m.error(), "Run-time parameters of block 'model/matprodblock' cannot be declared "
                         "while the simulation runs");
    EXPECT_TRUE(m.step()) << m.error();
}

// A sparse dialog value holds fewer elements than its size says.
TEST_F(BlockFaults, SparseParameter) {
    Array s = sparse(2, 2, 1), one = sparse(1, 1, 1);
    Block b("matprodblock", {s});
    EXPECT_FALSE(b.setup());
    EXPECT_EQ(b.error(), "Invalid setting for parameter 'P1' of block 'model/matprodblock': "
                         "expected a real [1x1] value");
    Block m("matprodblock", {one});
    start_matprod(m);
    ASSERT_TRUE(m.step());
    EXPECT_EQ(m.output<float>(), std::vector<float>(8, 0.0f));
}

// Widths a block accepts but the host cannot give.
TEST_F(BlockFaults, WidthBeyondMemory) {
    blockhost::set_signal_limit(size_t{1} << 28);
    Array three = scalar(3), wide = scalar(715827882);
    Block b("edgegradblock", {three, wide});
    ASSERT_TRUE(b.setup()) << b.error();
    EXPECT_EQ(b.record().inputs[0].width, 2147483646);
    EXPECT_FALSE(b.start());
    EXPECT_EQ(b.error(), "Out of memory: input port 1 of block 'model/edgegradblock' needs "
                         "8589934584 bytes");
    blockhost::set_signal_limit(0);
}

INSTANTIATE_TEST_SUITE_P(Blocks, BlockRobustness, ::testing::ValuesIn(kConfigs), name);

}  // namespace

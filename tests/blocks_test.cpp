// The block modules in the substitute Simulink host: declarations, width and
// dimension rules with their messages, parameters, and the outputs against
// the double-precision function modules.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "blockhost.h"
#include "fixtures/generated_inputs.h"
#include "support.h"

using namespace testing_support;
using namespace mexhost;
using blockhost::Block;

namespace blocks_test {  // named for its file: test files are compiled together

class Blocks : public NoLeaks {};

// Message a block reports when a known row count it must give its output is below 1. The matprod,
// regionmask and levelcross tables share it, and kCols and k2D below.
const std::string kRows = "Output 1: the current number of rows is < 1";
const std::string kCols = "Output 1: the current number of columns is < 1";
// Reported when the output is proposed as a vector: each block insists on a matrix output, even
// when the element count matches.
const std::string k2D =
    "Invalid output port dimensions. The output signal 1 must be a 2D (matrix) signal.";

// Compares the stored bits, not the values. A NaN produced the same way on both sides still
// matches, which == would reject, and -0 and +0 are told apart.
bool same_bits_f(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Values in [1, 2): single differences of such values are exact in double.
std::vector<float> spread(size_t count, unsigned seed) {
    // Each value is 1 plus a 16-bit fraction of 65536, so it lies in [1, 1 + 65535/65536] and fits
    // a float exactly. If the masked bits are 32768, for example, the value is 1.5.
    std::vector<float> v(count);
    unsigned x = seed;
    for (float &f : v) {
        // Unsigned arithmetic wraps modulo 2^32, so the same seed always gives the same sequence
        // on any platform.
        x = x * 1103515245u + 12345u;
        f = 1.0f + static_cast<float>((x >> 8) & 0xFFFF) / 65536.0f;
    }
    return v;
}

// Float to double is exact, so the double function modules see exactly the values the
// single-precision blocks see.
std::vector<double> widen(const std::vector<float> &v) { return {v.begin(), v.end()}; }

// What every block declares alike, whatever its ports, checked once for all
// four: work vectors, sample time, version, options, the per-port storage
// and settings, and the reserved identifier of its kernel routine, which is
// registered only for code generation and external mode, with the block's
// path as owner.
TEST_F(Blocks, EveryBlockDeclaresTheFrame) {
    // Parameter values that let each block set up. The edgegrad pair fixes its widths, and matprod
    // takes one scale.
    Array a = scalar(33), b65 = scalar(65), two = scalar(2);
    const struct {
        const char *name;
        std::vector<const mxArray *> params;
        const char *routine;
        int state_compliance;
        std::vector<std::pair<int, std::vector<int_T>>> inputs;  // proposed before start
    } blocks[] = {{"edgegradblock", {a, b65}, "edgegradf", 3, {}},
                  {"matprodblock", {two}, "cblas_sgemm", 1, {}},
                  {"regionmaskblock", {}, "regionmaskf", 1, {{3, {1, 1}}, {0, {9}}}},
                  {"levelcrossblock", {}, "levelcrossf", 1, {}}};
    // Each block is checked twice. First, the reserved routine is checked in all four simulation
    // modes. Then, with a block built without a mode argument, its declarations are checked up to
    // start.
    for (const auto &k : blocks) {
        for (SS_SimMode mode : {SS_SIMMODE_NORMAL, SS_SIMMODE_SIZES_CALL_ONLY, SS_SIMMODE_RTWGEN,
                                SS_SIMMODE_EXTERNAL}) {
            Block b(k.name, k.params, mode);
            ASSERT_TRUE(b.setup()) << b.error();
            std::vector<std::pair<std::string, std::string>> want;
            // Only code generation and external mode register the routine. In the other two modes
            // want stays empty, so any registration there fails the comparison.
            if (mode == SS_SIMMODE_RTWGEN || mode == SS_SIMMODE_EXTERNAL)
                want.emplace_back(k.routine, std::string("model/") + k.name);
            // Each entry pairs the routine name with its owner, the block's path under "model/".
            EXPECT_EQ(b.record().reserved, want) << k.name << " mode " << mode;
        }
        Block b(k.name, k.params);
        ASSERT_TRUE(b.setup()) << b.error();
        const auto &r = b.record();
        EXPECT_EQ(r.dwork, 0);
        EXPECT_EQ(r.pwork, 0);
        EXPECT_EQ(r.sample_times, 1);
        EXPECT_EQ(r.version, "10.6");
        // The options are compared as one word, so any flag added or dropped changes this value.
        EXPECT_EQ(r.options, 0x22081022);
        EXPECT_EQ(r.state_compliance, k.state_compliance) << k.name;
        EXPECT_EQ(r.num_outputs, 1);
        for (const auto &p : r.inputs) {
            EXPECT_EQ(p.complex, COMPLEX_NO);
            EXPECT_EQ(p.feedthrough, 1);
            EXPECT_EQ(p.contiguous, 1);
            EXPECT_EQ(p.optim, SS_REUSABLE_AND_LOCAL);
            EXPECT_EQ(p.setting, 0);
        }
        const auto &o = r.outputs.at(0);
        EXPECT_EQ(o.complex, COMPLEX_NO);
        EXPECT_EQ(o.optim, SS_REUSABLE_AND_LOCAL);
        EXPECT_EQ(o.output_expr, 0);
        EXPECT_EQ(o.const_output_expr, 0);
        EXPECT_EQ(o.setting, 0);
        // Only regionmaskblock needs proposals before it can start. Its 1-by-1 mask on port 3
        // calls for a map of (1+2)*(1+2) = 9 values on port 0.
        for (const auto &[port, dims] : k.inputs) ASSERT_TRUE(b.propose_input(port, dims));
        // && stops at the first failure, so start never runs on a block whose defaults were
        // refused.
        ASSERT_TRUE(b.apply_defaults() && b.start()) << k.name << ": " << b.error();
        // The sample time is read only after start, once every port has its dimensions.
        EXPECT_EQ(r.period, std::vector<double>{-1.0});
        EXPECT_EQ(r.offset, std::vector<double>{1.0});
        EXPECT_EQ(r.default_inheritance, 1) << k.name;
    }
}

// Each block's own declarations, one row per block: its dialog parameters
// and their run-time copies, and the class, shape and reuse of every port.
TEST_F(Blocks, EveryBlockDeclaresItsPorts) {
    struct PortDecl {
        DTypeId type;
        // Entries of -1 are dynamic sizes, left for the host or the block to settle.
        std::vector<int_T> dims;  // {width} for a port sized as a vector
        int by_value;             // overwritable and accepting expressions
    };
    Array a = scalar(33), b65 = scalar(65), two = scalar(2);
    // Flags in the form the record stores them in, for comparison with r.tunable.
    const int fixed = SS_PRM_NOT_TUNABLE, tunable = SS_PRM_TUNABLE;
    const struct {
        const char *name;
        std::vector<const mxArray *> params;
        std::vector<int> tunable;
        std::vector<PortDecl> inputs;
        PortDecl output;
        // True when the block defines its own input-dimension method. The proposals below then go
        // through that method, not the host's fixed widths.
        bool sets_input_dims;                // answers the host's input proposals
        std::vector<std::pair<int, std::vector<int_T>>> proposals;  // before start
        std::vector<std::string> runtime;    // run-time copies of the parameters
        DTypeId runtime_type;
    } blocks[] = {
        {"edgegradblock", {a, b65}, {fixed, fixed}, {{SS_SINGLE, {2145}, 0}},
         {SS_SINGLE, {188}, 0}, false, {}, {"p1", "p2"}, SS_INT32},
        {"matprodblock", {two}, {tunable}, {{SS_SINGLE, {-1, -1}, 0}, {SS_SINGLE, {-1, -1}, 0}},
         {SS_SINGLE, {-1, -1}, 0}, true, {{0, {3, 2}}, {1, {3, 4}}}, {"p1"}, SS_SINGLE},
        {"regionmaskblock", {}, {},
         {{SS_SINGLE, {-1}, 0}, {SS_SINGLE, {1}, 1}, {SS_SINGLE, {1}, 1}, {SS_BOOLEAN, {-1, -1}, 0}},
         {SS_BOOLEAN, {-1, -1}, 0}, true, {{0, {9}}}, {}, SS_DOUBLE},
        {"levelcrossblock", {}, {},
         {{SS_SINGLE, {-1, -1}, 0}, {SS_SINGLE, {-1}, 0}, {SS_SINGLE, {-1}, 0}, {SS_SINGLE, {1}, 1}},
         {SS_SINGLE, {-1, -1}, 0}, true, {{0, {3, 4}}, {1, {4}}, {2, {5}}}, {}, SS_DOUBLE},
    };
    for (const auto &k : blocks) {
        SCOPED_TRACE(k.name);
        Block b(k.name, k.params);
        ASSERT_TRUE(b.setup()) << b.error();
        const auto &r = b.record();
        EXPECT_EQ(r.params_declared, static_cast<int>(k.params.size()));
        // Blocks without parameters declare no tunability, so there is nothing to compare.
        if (!k.tunable.empty()) EXPECT_EQ(r.tunable, k.tunable);
        ASSERT_EQ(r.num_inputs, static_cast<int>(k.inputs.size()));
        for (size_t p = 0; p < k.inputs.size(); ++p) {
            const PortDecl &want = k.inputs[p];
            EXPECT_EQ(r.inputs[p].type, want.type) << "input " << p;
            // A single entry above 1 is a vector port, checked by its width. For example,
            // edgegrad's {2145} is 33*65. A {1}, a {-1} or a two-entry shape is checked as
            // dimensions.
            if (want.dims.size() == 1 && want.dims[0] > 1)
                EXPECT_EQ(r.inputs[p].width, want.dims[0]) << "input " << p;
            else
                EXPECT_EQ(r.inputs[p].dims, want.dims) << "input " << p;
            EXPECT_EQ(r.inputs[p].overwritable, want.by_value) << "input " << p;
            EXPECT_EQ(r.inputs[p].accept_expr, want.by_value) << "input " << p;
        }
        EXPECT_EQ(r.outputs[0].type, k.output.type);
        if (k.output.dims.size() == 1 && k.output.dims[0] > 1)
            EXPECT_EQ(r.outputs[0].width, k.output.dims[0]);
        else
            EXPECT_EQ(r.outputs[0].dims, k.output.dims);
        // Agrees with EntryPoints, where invoking this method on edgegradblock fails.
        EXPECT_EQ(b.defines(SS_CALL_SET_INPUT_PORT_DIMENSION_INFO), k.sets_input_dims);
        // These proposals make every port's shape known, so defaults and start can finish.
        for (const auto &[port, dims] : k.proposals) ASSERT_TRUE(b.propose_input(port, dims)) << b.error();
        ASSERT_TRUE(b.apply_defaults() && b.start()) << b.error();
        // Run-time copies exist only after start. There is one per dialog parameter, named p1, p2
        // in order.
        ASSERT_EQ(r.runtime.size(), k.runtime.size());
        for (size_t p = 0; p < k.runtime.size(); ++p) {
            EXPECT_EQ(r.runtime[p].name, k.runtime[p]);
            EXPECT_EQ(r.runtime[p].type, k.runtime_type);
        }
    }
    // The run-time copy holds the dialog value.
    Block e("edgegradblock", {a, b65});
    ASSERT_TRUE(e.setup() && e.start()) << e.error();
    // The second copy is declared SS_INT32, so its data is read as int32_t. It holds the 65 given
    // as the second parameter.
    EXPECT_EQ(*static_cast<const int32_t *>(e.record().runtime[1].rec.data), 65);

    // matprodblock's scale is checked by the host; the block adds no test of its own.
    Array text = chars("s"), pair = doubles(1, 2);
    // A one-character string and a 1-by-2 double both fail in setup with the same host message.
    for (const mxArray *bad : {static_cast<const mxArray *>(text), static_cast<const mxArray *>(pair)}) {
        Block c("matprodblock", {bad});
        EXPECT_FALSE(c.setup());
        EXPECT_EQ(c.error(), "Invalid setting for parameter 'P1' of block 'model/matprodblock': "
                             "expected a real [1x1] value");
    }
}

/* --- edgegradblock --- */

TEST_F(Blocks, EdgegradWidthAndParameterRules) {
    struct Case {
        Array p1, p2;
        SS_SimMode mode;
        // When error is empty, setup must succeed and report the in and out widths that follow.
        std::string error;  // empty: set up, with these widths
        int in, out;
    };
    // A NaN parameter is not a whole number and must be rejected like 3.5.
    const double nan = std::nan("");
    Case cases[] = {
        {scalar(33), scalar(65), SS_SIMMODE_NORMAL, "", 2145, 188},
        {scalar(2), scalar(2), SS_SIMMODE_NORMAL, "Output 1: the current width is < 1", 0, 0},
        {scalar(0), scalar(7), SS_SIMMODE_NORMAL, "Input 1: the current width is < 1", 0, 0},
        {scalar(7), scalar(0), SS_SIMMODE_NORMAL, "Input 1: the current width is < 1", 0, 0},
        {scalar(1), scalar(-1), SS_SIMMODE_NORMAL, "Output 1: the current width is < 1", 0, 0},
        {chars("ab"), scalar(5), SS_SIMMODE_NORMAL, "Parameter 1 must be numeric", 0, 0},
        {scalar(5), chars("x"), SS_SIMMODE_NORMAL, "Parameter 2 must be numeric", 0, 0},
        {doubles(2, 2), scalar(5), SS_SIMMODE_NORMAL,
         "Invalid setting for parameter 'P1' of block 'model/edgegradblock': expected a real "
         "[1x1] value", 0, 0},
        {scalar(5), complex_doubles(1, 1, {5}, {1}), SS_SIMMODE_NORMAL,
         "Invalid setting for parameter 'P2' of block 'model/edgegradblock': expected a real "
         "[1x1] value", 0, 0},
        // Before the parameters are evaluated the widths stay open.
        {doubles(0, 0), scalar(5), SS_SIMMODE_SIZES_CALL_ONLY, "", -1, -1},
        {doubles(0, 0), scalar(5), SS_SIMMODE_NORMAL,
         "Invalid setting for parameter 'P1' of block 'model/edgegradblock': expected a real "
         "[1x1] value", 0, 0},
        // Maps the differences cannot be formed on, and parameters whose
        // run-time copies would not match the widths.
        {scalar(2), scalar(40), SS_SIMMODE_NORMAL, "Parameter 1 must be at least 3", 0, 0},
        {scalar(40), scalar(1), SS_SIMMODE_NORMAL, "Parameter 2 must be at least 3", 0, 0},
        {scalar(3.5), scalar(4), SS_SIMMODE_NORMAL, "Parameter 1 must be a 32-bit whole number",
         0, 0},
        {scalar(4), scalar(nan), SS_SIMMODE_NORMAL, "Parameter 2 must be a 32-bit whole number",
         0, 0},
        {scalar(65536), scalar(65537), SS_SIMMODE_NORMAL,
         "Parameters 1 and 2 give a map of more than 2147483647 values", 0, 0},
        {numeric<int32_t>(mxINT32_CLASS, 1, 1, {4}), numeric<int8_t>(mxINT8_CLASS, 1, 1, {3}),
         SS_SIMMODE_NORMAL, "", 12, 6},
    };
    for (const Case &c : cases) {
        Block b("edgegradblock", {c.p1, c.p2}, c.mode);
        const bool ok = b.setup();
        // The error is compared even for cases that set up, so a message left over from setup
        // would fail here.
        EXPECT_EQ(b.error(), c.error) << mxGetScalar(c.p1) << ", " << mxGetScalar(c.p2);
        // Widths are checked only on success. A failure, or a success where an error was expected,
        // has already been reported above.
        if (!ok || !c.error.empty()) continue;
        EXPECT_EQ(b.record().inputs[0].width, c.in);
        EXPECT_EQ(b.record().outputs[0].width, c.out);
    }

    // With one parameter the count check fails before any parameter is read.
    Array p = scalar(5);
    Block one("edgegradblock", {p});
    EXPECT_FALSE(one.setup());
    EXPECT_EQ(one.error(), "Block 'model/edgegradblock' expects 2 parameters but 1 were given");
}

TEST_F(Blocks, EdgegradMatchesTheFunctionModule) {
    Array p1 = scalar(33), p2 = scalar(65);
    Block b("edgegradblock", {p1, p2});
    // The block is set up once and stepped once per seed, so each step's input overwrites the
    // last.
    ASSERT_TRUE(b.setup() && b.start()) << b.error();
    for (unsigned seed : {1u, 2u}) {
        std::vector<float> map = spread(33 * 65, seed);
        b.input<float>(0, map);
        ASSERT_TRUE(b.step()) << b.error();
        // The double module receives the same 33-by-65 map. Its result, rounded to single, must
        // give the same bits as the block.
        CallResult r = module("edgegrad").call(1, {doubles(33, 65, widen(map))});
        ASSERT_TRUE(succeeded(r));
        std::vector<float> got = b.output<float>();
        std::vector<double> want = r.out[0].doubles();
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); ++k)
            ASSERT_TRUE(same_bits_f(got[k], static_cast<float>(want[k]))) << k;
    }
    // Not tunable: the widths hang on them.
    Array other = scalar(34);
    // Both parameters are declared not tunable, so the host refuses a change at run time.
    EXPECT_FALSE(b.set_param(0, other));
    EXPECT_TRUE(b.terminate());
}

/* --- matprodblock --- */

// Proposals made in order, each whatever the one before said; the last one's
// outcome, and the output's dimensions after it.
struct Propagation {
    // Port -1 proposes output 0's dimensions, and any other number proposes that input's
    // dimensions.
    std::vector<std::pair<int, std::vector<int_T>>> proposals;  // port (-1: output), dims
    // When true, the host's defaults run after the proposals, but only if the last proposal
    // succeeded.
    bool defaults;
    std::string error;
    std::vector<int_T> output;
};

void run_propagation(const std::string &name, const std::vector<const mxArray *> &params,
                     const std::vector<Propagation> &cases) {
    for (const Propagation &c : cases) {
        // Each case starts from a fresh block, so no proposal carries over between cases.
        Block b(name, params);
        ASSERT_TRUE(b.setup()) << b.error();
        bool ok = true;
        std::string where;
        // All proposals are made even after one fails. ok keeps only the outcome of the last,
        // which decides whether defaults run.
        for (const auto &[port, dims] : c.proposals) {
            ok = port < 0 ? b.propose_output(0, dims) : b.propose_input(port, dims);
            where += " " + std::to_string(port);
        }
        if (ok && c.defaults) ok = b.apply_defaults();
        EXPECT_EQ(b.error(), c.error) << name << " after proposals to" << where;
        // The output dimensions are those recorded after the last call, even a failed one. A
        // vector proposal the block then refuses still leaves {8} in the record.
        EXPECT_EQ(b.record().outputs[0].dims, c.output) << name << " after proposals to" << where;
    }
}

TEST_F(Blocks, MatprodDimensions) {
    // The scale plays no part in the dimension rules.
    Array p1 = scalar(1);
    const std::string rows_differ =
        "Input 2: the number of rows must equal the number of rows of input 1";
    // The output is (columns of input 1, columns of input 2), declared only once both are known.
    // So {3,2} then {3,4} gives {2,4}, and {3,2} alone leaves it open.
    run_propagation("matprodblock", {p1}, {
        {{{0, {3, 2}}, {1, {3, 4}}}, false, "", {2, 4}},
        // A dynamic size neither complains nor declares.
        {{{0, {3, 2}}}, false, "", {-1, -1}},
        {{{0, {-1, 2}}, {1, {-1, -1}}}, false, "", {-1, -1}},
        // Rows before columns, each only when known: the second call sees both.
        {{{1, {3, 0}}}, false, kCols, {-1, -1}},
        {{{1, {3, 0}}, {0, {3, 0}}}, false, kRows, {-1, -1}},
        {{{0, {0, 2}}}, false, "Input 1: the current number of rows is < 1", {-1, -1}},
        {{{0, {3, 2}}, {1, {2, 4}}}, false, rows_differ, {-1, -1}},
        // The output must be (columns of input 1, columns of input 2), as a
        // matrix: the host takes a vector of the same count, the block does not.
        {{{0, {3, 2}}, {1, {3, 4}}, {-1, {2, 4}}}, false, "", {2, 4}},
        {{{0, {3, 2}}, {1, {3, 4}}, {-1, {8}}}, false, k2D, {8}},
        {{{0, {3, 2}}, {1, {3, 4}}, {-1, {4, 2}}}, false,
         "Cannot set the dimensions of output port 1 of block 'model/matprodblock' to [4x2]; "
         "they are [2x4]", {2, 4}},
        {{{-1, {8}}}, false, "", {8}},
        {{{-1, {8}}, {0, {3, 2}}, {1, {3, 4}}}, false, "", {2, 4}},
        {{{-1, {4, 2}}, {0, {3, 2}}}, false, "", {4, 2}},
        {{{-1, {4, 2}}, {0, {3, 2}}, {1, {3, 4}}}, false,
         "Cannot set the dimensions of output port 1 of block 'model/matprodblock' to [2x4]; "
         "they are [4x2]", {4, 2}},
        // Defaults: dynamic inputs become 1-by-1, the output follows.
        {{}, true, "", {1, 1}},
        {{{0, {1, 5}}}, true, "", {5, 1}},
        {{{0, {3, 5}}}, true, rows_differ, {-1, -1}},
    });
}

// Inputs 3-by-2 and 3-by-4, both with 3 rows, give a 2-by-4 output.
TEST_F(Blocks, MatprodProductAndTunableScale) {
    Array p1 = scalar(1);
    Block b("matprodblock", {p1});
    ASSERT_TRUE(b.setup() && b.propose_input(0, {3, 2}) && b.propose_input(1, {3, 4}) &&
                b.start())
        << b.error();
    EXPECT_EQ(b.record().runtime.at(0).name, "p1");
    EXPECT_EQ(b.record().runtime.at(0).type, SS_SINGLE);
    // Small whole numbers: every product and sum is exact, so the single
    // result equals the double product.
    const std::vector<float> u1 = {1, -2, 3, 4, 0, -1};                     // 3-by-2
    const std::vector<float> u2 = {2, 1, 0, -3, 5, 1, 0, 0, 7, 1, 1, 1};   // 3-by-4
    b.input<float>(0, u1);
    b.input<float>(1, u2);
    // The reference is the scaled product of u1's transpose with u2, in column-major order. For
    // example, y[0] = 1*2 + (-2)*1 + 3*0 = 0.
    auto product = [&](double scale) {
        std::vector<float> y(8);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 4; ++j) {
                double s = 0;
                for (int k = 0; k < 3; ++k) s += double(u1[k + 3 * i]) * u2[k + 3 * j];
                y[i + 2 * j] = static_cast<float>(scale * s);
            }
        return y;
    };
    // The first step uses the scale given at setup, here 1.
    ASSERT_TRUE(b.step());
    EXPECT_EQ(b.output<float>(), product(1));
    // A new scale takes effect at the next step.
    double last = 1;
    for (double scale : {0.5, -3.0, 0.0}) {
        Array s = scalar(scale);
        ASSERT_TRUE(b.set_param(0, s)) << b.error();
        // Right after set_param the output is unchanged: it still holds the previous step's
        // product at the old scale.
        EXPECT_EQ(b.output<float>(), product(last));
        ASSERT_TRUE(b.step());
        EXPECT_EQ(b.output<float>(), product(scale));
        last = scale;
    }
    // A rejected value leaves the last one in force.
    Array bad = doubles(2, 2);
    // A 2-by-2 value fails the host's [1x1] check at run time as it does at setup.
    EXPECT_FALSE(b.set_param(0, bad));
    Array four = scalar(4);
    ASSERT_TRUE(b.set_param(0, four));
    ASSERT_TRUE(b.step());
    EXPECT_EQ(b.output<float>(), product(4));
}

TEST_F(Blocks, MatprodDotProduct) {
    // 0.25 times the dot product of 1..4 with 4..1: (4+6+6+4)*0.25 = 20*0.25 = 5, exact in single.
    Array p1 = scalar(0.25);
    Block b("matprodblock", {p1});
    ASSERT_TRUE(b.setup() && b.propose_input(0, {4, 1}) && b.propose_input(1, {4, 1}) &&
                b.start())
        << b.error();
    // Two 4-by-1 inputs give (columns of input 1, columns of input 2) = 1-by-1.
    EXPECT_EQ(b.record().outputs[0].dims, (std::vector<int_T>{1, 1}));
    b.input<float>(0, {1, 2, 3, 4});
    b.input<float>(1, {4, 3, 2, 1});
    ASSERT_TRUE(b.step());
    EXPECT_EQ(b.output<float>(), std::vector<float>{5});
}

/* --- regionmaskblock --- */

TEST_F(Blocks, RegionmaskDimensions) {
    // For a 4-by-5 mask the map needs (4+2)*(5+2) = 42 values. Port 0 may arrive as a vector of 42
    // or as a 6-by-7 matrix. A width of 40 fails once the mask is known.
    const std::string width = "Input 1: the width must be (rows of input 4 + 2)*(columns of input 4 + 2)";
    // Ports 1 and 2 are fixed at width 1, so the host refuses {2} itself. Defaults turn a map of
    // width 9 with a dynamic mask into a 1-by-1 output.
    run_propagation("regionmaskblock", {}, {
        {{{3, {4, 5}}}, false, "", {4, 5}},
        {{{0, {42}}, {3, {4, 5}}}, false, "", {4, 5}},
        {{{3, {4, 5}}, {0, {6, 7}}}, false, "", {4, 5}},
        {{{0, {40}}}, false, "", {-1, -1}},
        {{{0, {40}}, {3, {4, 5}}}, false, width, {-1, -1}},
        {{{3, {4, -1}}}, false, "", {-1, -1}},
        {{{3, {0, 5}}}, false, kRows, {-1, -1}},
        {{{3, {4, 0}}}, false, kCols, {-1, -1}},
        {{{3, {0, 0}}}, false, kRows, {-1, -1}},
        {{{3, {4, 5}}, {-1, {20}}}, false, k2D, {20}},
        {{{3, {4, 5}}, {-1, {4, 5}}}, false, "", {4, 5}},
        {{{0, {9}}}, true, "", {1, 1}},
        // A one-value map cannot hold the ring around a 1-by-1 mask.
        {{}, true, width, {-1, -1}},
        {{{1, {2}}}, false,
         "Cannot set the dimensions of input port 2 of block 'model/regionmaskblock' to [2]; "
         "they are [1]", {-1, -1}},
    });
}

TEST_F(Blocks, RegionmaskMatchesTheFunctionModule) {
    // A 5-by-7 map surrounds a 3-by-5 mask and output.
    const size_t nz = 5, nr = 7, nzy = nz - 2, nry = nr - 2;
    std::vector<float> map = spread(nz * nr, 7);
    // Sets one map value exactly on the level 1.5 passed below.
    map[1 + nz * 1] = 1.5f;        // on the level
    // A NaN inside the map, so both sides must treat it alike.
    map[2 + nz * 3] = std::nanf("");
    std::vector<uint8_t> mask(nzy * nry);
    // Every fourth entry, starting at index 1, is excluded from the mask.
    for (size_t k = 0; k < mask.size(); ++k) mask[k] = k % 4 != 1;
    Block b("regionmaskblock", {});
    ASSERT_TRUE(b.setup() && b.propose_input(0, {int_T(nz * nr)}) &&
                b.propose_input(3, {int_T(nzy), int_T(nry)}) && b.apply_defaults() && b.start())
        << b.error();
    Array fx = doubles(nz, nr, widen(map)), oxy = logicals(nzy, nry);
    // The double module takes the mask as a logical array, filled from the same bytes the block
    // gets.
    std::copy(mask.begin(), mask.end(), oxy.data<mxLogical>());
    // The last input value is swept, NaN included. Each value is compared against a module call
    // with the same arguments.
    for (float ip : {1.0f, 0.0f, -2.0f, std::nanf("")}) {
        b.input<float>(0, map);
        b.input<float>(1, {1.5f});
        b.input<float>(2, {ip});
        b.input<uint8_t>(3, mask);
        ASSERT_TRUE(b.step());
        CallResult r = module("regionmask").call(1, {fx, scalar(1.5), scalar(ip), oxy});
        ASSERT_TRUE(succeeded(r));
        const mxLogical *want = mxGetLogicals(r[0]);
        const std::vector<uint8_t> got = b.output<uint8_t>();
        EXPECT_EQ(got, std::vector<uint8_t>(want, want + nzy * nry)) << ip;
        const size_t inside = std::count(got.begin(), got.end(), 1);
        // Demands that the output contains both values, so an all-true or all-false result cannot
        // pass.
        EXPECT_TRUE(inside > 0 && inside < got.size()) << ip;
    }
}

/* --- levelcrossblock --- */

TEST_F(Blocks, LevelcrossDimensions) {
    // The profile on port 1 must have as many values as input 1 has columns. The output is (rows
    // of input 1, width of port 2), for example {3,4} with {5} gives {3,5}.
    const std::string profile = "Input 2: the width must equal the number of columns of input 1";
    // With defaults, dynamic vector ports become width 1. {3,4} with a profile of 4 then gives
    // {3,1}, while a profile left open becomes 1 and fails.
    run_propagation("levelcrossblock", {}, {
        {{{0, {3, 4}}, {2, {5}}}, false, "", {3, 5}},
        {{{0, {3, 4}}, {1, {4}}, {2, {1, 5}}}, false, "", {3, 5}},
        {{{0, {3, 4}}, {1, {5}}}, false, profile, {-1, -1}},
        {{{1, {5}}, {0, {3, 4}}}, false, profile, {-1, -1}},
        {{{0, {0, 4}}}, false, kRows, {-1, -1}},
        {{{2, {0}}}, false, kCols, {-1, -1}},
        {{{2, {0}}, {0, {0, 4}}}, false, kRows, {-1, -1}},
        {{{0, {3, 4}}, {2, {5}}, {-1, {15}}}, false, k2D, {15}},
        {{{0, {3, 4}}, {2, {5}}, {-1, {5, 3}}}, false,
         "Cannot set the dimensions of output port 1 of block 'model/levelcrossblock' to "
         "[5x3]; they are [3x5]", {3, 5}},
        {{}, true, "", {1, 1}},
        {{{0, {3, 4}}, {1, {4}}}, true, "", {3, 1}},
        {{{0, {3, 4}}}, true, profile, {-1, -1}},
    });
}

TEST_F(Blocks, LevelcrossMatchesTheFunctionModule) {
    // Whole and half values: every difference, quotient and interpolation is
    // exact in single precision, so both precisions give the same numbers.
    const std::vector<float> qq = {0, 2, 1, 3, 3, 1};
    const std::vector<std::vector<float>> rows = {
        {10, 20, 30, 40, 50, 60}, {-1, -2, -4, -8, -16, -32}, {0.5, 1, 1.5, 2, 2.5, 3}};
    const std::vector<float> qr = {1.5f, 3, 0, 5, std::nanf(""), 2.5f, 1, 2};
    // 3 quantities on 6 profile points, asked at 8 queries. The output is 3-by-8, column-major.
    const int_T g = 3, nq = 6, nr = 8;
    std::vector<float> aq(g * nq);
    for (int_T p = 0; p < nq; ++p)
        for (int_T k = 0; k < g; ++k) aq[k + g * p] = rows[k][p];
    Block b("levelcrossblock", {});
    ASSERT_TRUE(b.setup() && b.propose_input(0, {g, nq}) && b.propose_input(1, {nq}) &&
                b.propose_input(2, {nr}) && b.apply_defaults() && b.start())
        << b.error();
    b.input<float>(0, aq);
    b.input<float>(1, qq);
    b.input<float>(2, qr);
    b.input<float>(3, {-7});
    ASSERT_TRUE(b.step());
    std::vector<float> got = b.output<float>();
    ASSERT_EQ(got.size(), size_t(g * nr));
    // Query 1.5 first meets the last segment (3 to 1): t = -0.25, for all rows.
    EXPECT_EQ(std::vector<float>(got.begin(), got.begin() + 3), (std::vector<float>{57.5f, -28.f, 2.875f}));
    for (int_T k = 0; k < g; ++k) {
        // The module handles one quantity row at a time, with the same fill -7, so each of the
        // block's rows is checked against its own call.
        CallResult r = module("levelcross").call(
            1, {doubles(1, nq, widen(rows[k])), doubles(1, nq, widen(qq)),
                doubles(1, nr, widen(qr)), scalar(1), scalar(-7)});
        ASSERT_TRUE(succeeded(r));
        std::vector<double> want = r.out[0].doubles();
        for (int_T q = 0; q < nr; ++q)
            EXPECT_TRUE(same_bits_f(got[k + g * q], static_cast<float>(want[q])))
                << "quantity " << k << " query " << q;
    }
    // A profile of one point leaves everything at the fill value.
    Block one("levelcrossblock", {});
    // This block starts without apply_defaults, because every port already has a shape: 2
    // quantities, one profile point, 2 queries, so the output is 2-by-2.
    ASSERT_TRUE(one.setup() && one.propose_input(0, {2, 1}) && one.propose_input(1, {1}) &&
                one.propose_input(2, {2}) && one.start())
        << one.error();
    one.input<float>(0, {4, 5});
    one.input<float>(1, {0.5f});
    one.input<float>(2, {0.5f, 1});
    one.input<float>(3, {9});
    ASSERT_TRUE(one.step());
    // No segment exists, so all 4 outputs take the fill value 9.
    EXPECT_EQ(one.output<float>(), std::vector<float>(4, 9));
}

/* --- Generated code --- */

// Runs a block on the shared signals and gives its output as doubles.
std::vector<double> simulate(const std::string &name, const std::vector<const mxArray *> &params,
                             const std::vector<std::vector<int_T>> &dims,
                             const std::vector<std::vector<float>> &signals,
                             const std::vector<uint8_t> &mask = {}) {
    Block b(name, params);
    bool ok = b.setup();
    // An empty dims entry leaves that port to the defaults. Proposals stop at the first failure.
    for (size_t p = 0; ok && p < dims.size(); ++p)
        if (!dims[p].empty()) ok = b.propose_input(static_cast<int>(p), dims[p]);
    if (!(ok && b.apply_defaults() && b.start())) {
        ADD_FAILURE() << name << ": " << b.error();
        // An empty result makes the size comparison in the caller fail as well.
        return {};
    }
    for (size_t p = 0; p < signals.size(); ++p)
        if (signals[p].empty()) b.input<uint8_t>(static_cast<int>(p), mask);
        else b.input<float>(static_cast<int>(p), signals[p]);
    if (!b.step()) ADD_FAILURE() << name << ": " << b.error();
    // A boolean output is widened to 0.0 and 1.0, so every block's output compares as doubles.
    if (b.record().outputs[0].type == SS_BOOLEAN) {
        std::vector<uint8_t> y = b.output<uint8_t>();
        return {y.begin(), y.end()};
    }
    std::vector<float> y = b.output<float>();
    return {y.begin(), y.end()};
}

// Copies a fixture array of any fixed length into a vector.
template <size_t N> std::vector<float> vec(const float (&a)[N]) { return {a, a + N}; }

TEST_F(Blocks, GeneratedCodeComputesWhatTheSimulationDoes) {
    const std::string program = BUILD_DIR "/blocks/generated_model";
    // The generated program prints one number per line. The readings are joined in the order of
    // the parts below, which must match its printing order.
    FILE *pipe = popen(program.c_str(), "r");
    ASSERT_NE(pipe, nullptr) << program;
    std::vector<double> printed;
    char line[64];
    while (std::fgets(line, sizeof line, pipe)) printed.push_back(std::strtod(line, nullptr));
    // A nonzero exit status fails the test even when the printed numbers match.
    ASSERT_EQ(pclose(pipe), 0) << program;

    // Edgegrad with 4 and 5 takes a map of 4*5 = 20 values.
    Array m = scalar(4), n = scalar(5), scale = scalar(kProdScale);
    std::vector<double> want;
    for (const auto &part : {
             simulate("edgegradblock", {m, n}, {}, {vec(kEdgeMap)}),
             simulate("regionmaskblock", {}, {{20}, {}, {}, {2, 3}},
                      {vec(kRegionMap), {kRegionLevel}, {kRegionSide}, {}},
                      std::vector<uint8_t>(kRegionMask, kRegionMask + 6)),
             simulate("levelcrossblock", {}, {{2, 4}, {4}, {3}},
                      {vec(kCrossQuantities), vec(kCrossProfile), vec(kCrossQueries),
                       {kCrossFill}}),
             simulate("matprodblock", {scale}, {{3, 2}, {3, 2}},
                      {vec(kProdU1), vec(kProdU2)}),
         })
        want.insert(want.end(), part.begin(), part.end());
    ASSERT_EQ(printed.size(), want.size());
    // Printed text turned back into doubles must match the simulation's bits exactly.
    for (size_t k = 0; k < want.size(); ++k) EXPECT_TRUE(same_bits(printed[k], want[k])) << k;
}

/* --- Entry code --- */

TEST_F(Blocks, EntryPoints) {
    for (const char *name : {"edgegradblock", "matprodblock", "regionmaskblock", "levelcrossblock"}) {
        Module m(blockhost::block_path(name));
        uint32_t built = 0, target = 0;
        // Both version words each module reports are compared exactly.
        m.api_version(&built, &target);
        EXPECT_EQ(built, 131627u);
        EXPECT_EQ(target, 0x07000000u);
        // Called as a MATLAB function it only says what it is.
        CallResult r = m.call(1, {});
        ASSERT_TRUE(succeeded(r));
        EXPECT_TRUE(mxIsEmpty(r[0]));
    }
    // A method the block does not define gets the host's diagnostic.
    Array p1 = scalar(3), p2 = scalar(3);
    Block b("edgegradblock", {p1, p2});
    ASSERT_TRUE(b.setup());
    // Edgegrad defines no derivatives, so the host's message names the missing method.
    EXPECT_FALSE(b.invoke(SS_CALL_DERIVATIVES));
    EXPECT_EQ(b.error(), "S-function 'edgegradblock' does not define mdlDerivatives");
    // Edgegrad has no input-dimension method either, the false in the declaration table above.
    EXPECT_FALSE(b.invoke(SS_CALL_SET_INPUT_PORT_DIMENSION_INFO));
    // Without dimension methods the host fixes the widths itself.
    EXPECT_TRUE(b.propose_input(0, {9}));
    EXPECT_FALSE(b.propose_input(0, {10}));
}

}  // namespace

// The four blocks' output steps at 65x65 allocate nothing: every allocation
// of the process is counted while the blocks step, through the driver's
// direct path and through the module's entry, and the two paths give the
// same bits at every step.
#include <dlfcn.h>

#include <cstring>
#include <vector>

#include "block_runs.h"
#include "support.h"
#include "tests/alloc_count.h"

using alloc_count::allocations;
using alloc_count::counting;

namespace {

using block_runs::Block;
using block_runs::Config;

class BlockSteps : public testing_support::NoLeaks {};

// Each block at the grid size of a control loop, 65x65.
const Config kAt65[] = {
    {"edgegradblock", {65, 65}, {}},
    {"regionmaskblock", {}, {{0, {65 * 65}}, {3, {63, 63}}}},
    {"levelcrossblock", {}, {{0, {65, 65}}, {1, {65}}, {2, {65}}}},
    {"matprodblock", {0.5}, {{0, {65, 65}}, {1, {65, 65}}}},
};

// A multi-threaded OpenBLAS allocates its threads' jobs at every product,
// in the library, not the block: the steps are counted with the one BLAS
// thread a control loop runs with (and scripts/test.sh sets).
class OneBlasThread {
public:
    OneBlasThread() {
        if (!lib_) return;
        get_ = reinterpret_cast<int (*)()>(dlsym(lib_, "openblas_get_num_threads"));
        set_ = reinterpret_cast<void (*)(int)>(dlsym(lib_, "openblas_set_num_threads"));
        if (get_ && set_) {
            was_ = get_();
            set_(1);
        }
    }
    ~OneBlasThread() {
        if (was_ > 0) set_(was_);
        if (lib_) dlclose(lib_);
    }

private:
    void *lib_ = dlopen("libopenblas64.so.0", RTLD_NOW | RTLD_NOLOAD);
    int (*get_)() = nullptr;
    void (*set_)(int) = nullptr;
    int was_ = 0;
};

// New values for the first input at step k, in [1, 2): they move every
// output of every block.
void vary(float *u, size_t width, int k) {
    for (size_t i = 0; i < width; ++i)
        u[i] = 1.0f + static_cast<float>((i * 7 + static_cast<size_t>(k) * 13) % 64) / 64.0f;
}

TEST_F(BlockSteps, OutputStepsAllocateNothing) {
    constexpr int kSteps = 1000;
    for (const Config &c : kAt65) {
        SCOPED_TRACE(c.block);
        std::vector<mexhost::Array> params = block_runs::valid_params(c);
        allocations = 0;
        counting = true;  // set-up allocates: the count sees it
        Block b(c.block, std::vector<const mxArray *>(params.begin(), params.end()));
        bool ok = b.setup();
        for (const auto &[port, dims] : c.proposals) ok = ok && b.propose_input(port, dims);
        ok = ok && b.apply_defaults() && b.start();
        counting = false;
        ASSERT_TRUE(ok) << b.error();
        EXPECT_GT(allocations.load(), 10);
        block_runs::feed(b);
        if (c.block == std::string("regionmaskblock")) b.input<float>(1, {1.5f});
        if (c.block == std::string("levelcrossblock")) {
            std::vector<float> profile(65), levels(65);
            for (size_t i = 0; i < 65; ++i) profile[i] = 1.0f + static_cast<float>(i % 9) / 9.0f;
            for (size_t i = 0; i < 65; ++i) levels[i] = 1.0f + static_cast<float>(i) / 65.0f;
            b.input<float>(1, profile);
            b.input<float>(2, levels);
        }

        OneBlasThread one;  // the block loaded the BLAS, if it uses one
        float *u = b.input_signal<float>(0);
        const size_t width = static_cast<size_t>(b.record().inputs[0].width);
        const size_t bytes = static_cast<size_t>(b.record().outputs[0].width) *
                             Block::element_size(b.record().outputs[0].type);
        const unsigned char *y = b.record().outputs[0].signal.data();
        std::vector<unsigned char> direct(bytes), before(bytes);
        int failed = -1, same_as_before = 0, differ = -1;
        allocations = 0;
        counting = true;
        for (int k = 0; k < kSteps; ++k) {
            std::memcpy(before.data(), y, bytes);
            vary(u, width, k);
            if (!b.step_direct() && failed < 0) failed = k;
            std::memcpy(direct.data(), y, bytes);
            same_as_before += std::memcmp(direct.data(), before.data(), bytes) == 0;
            if (!b.step() && failed < 0) failed = k;
            if (std::memcmp(direct.data(), y, bytes) != 0 && differ < 0) differ = k;
        }
        counting = false;
        EXPECT_EQ(allocations.load(), 0) << "over " << kSteps << " steps on each path";
        EXPECT_EQ(failed, -1) << b.error();
        EXPECT_EQ(differ, -1) << "the direct step and the entry's differ";
        EXPECT_EQ(same_as_before, 0) << "steps that left the output as it was";
    }
}

// Without a running block the direct path refuses as the entry's does.
TEST_F(BlockSteps, DirectStepNeedsARunningBlock) {
    mexhost::Array m = mexhost::scalar(4), n = mexhost::scalar(5);
    Block b("edgegradblock", {m, n});
    ASSERT_TRUE(b.setup());
    EXPECT_FALSE(b.step_direct());
    EXPECT_EQ(b.error(), "Block 'model/edgegradblock' is not running");
    EXPECT_THROW(b.input_signal<float>(0), std::invalid_argument);
    ASSERT_TRUE(b.start());
    EXPECT_THROW(b.input_signal<double>(0), std::invalid_argument);
    EXPECT_TRUE(b.step_direct()) << b.error();
}

}  // namespace

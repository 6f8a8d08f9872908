// Helpers shared by the module tests: load a built module once per suite,
// assert an error's identifier and text, and check that calls leave nothing
// alive in the host.
#ifndef TESTS_SUPPORT_H
#define TESTS_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "mexhost.h"

namespace testing_support {

using mexhost::Array;
using mexhost::CallResult;

// The module built for the substitute host, loaded once and kept.
inline const mexhost::Module &module(const std::string &name) { return mexhost::load(name); }

inline ::testing::AssertionResult fails_with(const CallResult &r, const std::string &id,
                                             const std::string &message) {
    if (r.ok) return ::testing::AssertionFailure() << "call succeeded, expected " << id;
    if (r.id != id || r.message != message)
        return ::testing::AssertionFailure()
               << "got [" << r.id << "] \"" << r.message << "\"\nwant [" << id << "] \""
               << message << "\"";
    if (r.blocks_released != 0 || r.arrays_released != 0)
        return ::testing::AssertionFailure() << "failed call left " << r.arrays_released
                                             << " arrays and " << r.blocks_released
                                             << " scratch blocks behind";
    return ::testing::AssertionSuccess();
}

// A call that must fail: output count, inputs, identifier and message.
struct ErrorCase {
    std::vector<const mxArray *> in;
    int nlhs;
    std::string id;
    std::string msg;
};

// Every case fails with its own identifier and message, leaving nothing behind.
template <class Cases>
void expect_errors(const mexhost::Module &m, const Cases &cases) {
    for (const ErrorCase &c : cases) EXPECT_TRUE(fails_with(m.call(c.nlhs, c.in), c.id, c.msg)) << c.msg;
}

// The arguments of a call, and the one way a test spoils them: a valid call
// with one argument replaced (at its count: one more given), or the count
// changed. Arrays given by value are kept alive by the Args.
class Args {
public:
    using In = std::vector<const mxArray *>;

    Args() = default;
    Args(std::initializer_list<const mxArray *> valid) : in_(valid) {}
    Args(Args &&) = default;
    Args &operator=(Args &&) = default;

    Args &add(Array v) { in_.push_back(keep(std::move(v))); return *this; }
    // In place: argument pos (0-based) becomes v.
    Args &set(size_t pos, Array v) { in_.at(pos) = keep(std::move(v)); return *this; }
    // In place: n arguments, the first ones kept, zeros added.
    Args &resize(size_t n) {
        while (in_.size() > n) in_.pop_back();
        while (in_.size() < n) in_.push_back(keep(mexhost::scalar(0)));
        return *this;
    }
    const In &in() const { return in_; }

    // Copies of the call: argument pos replaced by bad (pos == count: bad
    // appended), two arguments replaced, or only the first n arguments.
    In with(size_t pos, const mxArray *bad) const {
        In v = in_;
        if (pos == v.size()) v.push_back(bad); else v.at(pos) = bad;
        return v;
    }
    In with(size_t pos, Array bad) { return with(pos, keep(std::move(bad))); }
    In with(size_t p1, Array bad1, size_t p2, Array bad2) {
        In v = with(p1, std::move(bad1));
        v.at(p2) = keep(std::move(bad2));
        return v;
    }
    In first(size_t n) const { return In(in_.begin(), in_.begin() + std::min(n, in_.size())); }

private:
    const mxArray *keep(Array v) {
        kept_.push_back(std::move(v));
        return kept_.back().get();
    }
    In in_;
    std::deque<Array> kept_;
};

inline ::testing::AssertionResult succeeded(const CallResult &r) {
    if (!r.ok) return ::testing::AssertionFailure() << "[" << r.id << "] " << r.message;
    return ::testing::AssertionSuccess();
}

// Bitwise equality of doubles (NaN equal to the same NaN, -0 unequal to 0).
inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!same_bits(a[i], b[i])) return false;
    return true;
}

// Fails the test if any array or scratch block outlives the test body
// (inputs and outputs are destroyed with their owners).
class NoLeaks : public ::testing::Test {
protected:
    void SetUp() override {
        arrays_ = mexhost::live_arrays();
        blocks_ = mexhost::live_blocks();
    }
    void TearDown() override {
        EXPECT_EQ(mexhost::live_arrays(), arrays_) << "arrays left alive";
        EXPECT_EQ(mexhost::live_blocks(), blocks_) << "scratch blocks left alive";
    }
private:
    size_t arrays_ = 0, blocks_ = 0;
};

// NoLeaks with a cap on one allocation, far above what the small calls of a
// test need: a huge count read from a hostile input makes the host refuse
// ("mexhost:outOfMemory"), as a real one would.
class LimitedMemory : public NoLeaks {
protected:
    void SetUp() override {
        NoLeaks::SetUp();
        mexhost::set_allocation_limit(size_t{1} << 28);
    }
    void TearDown() override {
        mexhost::set_allocation_limit(0);
        NoLeaks::TearDown();
    }
};

}  // namespace testing_support

#endif

// Sizes and counts at and past the 32-bit limits. The refusals are one table,
// tests/limits/refusals.txt, that both hosts run (Octave: test_limits.m);
// here too the cases that hang on the substitute host's allocation limit.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support.h"

using namespace testing_support;
using namespace mexhost;

namespace limits_test {  // named for its file: test files are compiled together

class Limits : public LimitedMemory {};

Array empty(size_t m, size_t n) { return doubles(m, n); }

// The table's arguments, written as Octave reads them: numbers (with Inf,
// NaN, powers and sums, as in -2^31-1), zeros(M,N), ones(M,N), true, [] and
// row or column vectors of numbers.
class ArgumentReader {
  public:
    explicit ArgumentReader(const std::string &text) : t_(text) {}

    std::vector<Array> all() {
        std::vector<Array> args;
        skip();
        while (k_ < t_.size()) {
            args.push_back(argument());
            skip();
            if (k_ < t_.size()) expect(',');
        }
        return args;
    }

  private:
    const std::string t_;
    size_t k_ = 0;

    void skip() {
        while (k_ < t_.size() && t_[k_] == ' ') ++k_;
    }
    bool at(const char *word) {
        skip();
        const size_t n = std::char_traits<char>::length(word);
        if (t_.compare(k_, n, word) != 0) return false;
        k_ += n;
        return true;
    }
    void expect(char c) {
        skip();
        if (k_ >= t_.size() || t_[k_] != c) throw std::runtime_error("expected " + std::string(1, c) + " in " + t_);
        ++k_;
    }
    double atom() {
        if (at("Inf")) return INFINITY;
        if (at("NaN")) return NAN;
        skip();
        size_t used = 0;
        const double v = std::stod(t_.substr(k_), &used);
        k_ += used;
        return v;
    }
    // [-] atom [^ atom] { (+|-) atom [^ atom] }, without spaces inside.
    double number() {
        skip();
        double sign = 1, sum = 0;
        if (t_[k_] == '-') sign = -1, ++k_;
        for (;;) {
            double v = atom();
            if (k_ < t_.size() && t_[k_] == '^') ++k_, v = std::pow(v, atom());
            sum += sign * v;
            if (k_ >= t_.size() || (t_[k_] != '+' && t_[k_] != '-')) return sum;
            sign = t_[k_++] == '-' ? -1 : 1;
        }
    }
    Array argument() {
        for (const char *fill : {"zeros(", "ones("}) {
            if (!at(fill)) continue;
            const double m = number();
            expect(',');
            const double n = number();
            expect(')');
            Array a = doubles(static_cast<size_t>(m), static_cast<size_t>(n));
            if (fill[0] == 'o') std::fill(a.pr(), a.pr() + a.numel(), 1.0);
            return a;
        }
        if (at("true")) return logicals(1, 1, {1});
        if (!at("[")) return scalar(number());
        std::vector<std::vector<double>> rows(1);
        for (skip(); !at("]"); skip()) {
            if (at(";")) rows.emplace_back();
            else rows.back().push_back(number());
        }
        if (rows.size() == 1 && rows[0].empty()) return doubles(0, 0);
        const size_t m = rows.size(), n = rows[0].size();
        std::vector<double> v(m * n);
        for (size_t i = 0; i < m; ++i)
            for (size_t j = 0; j < n; ++j) v[i + m * j] = rows[i].at(j);
        return doubles(m, n, v);
    }
};

std::string trimmed(const std::string &s) {
    const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

TEST_F(Limits, EveryRefusalInTheTable) {
    std::ifstream table(SOURCE_DIR "/tests/limits/refusals.txt");
    ASSERT_TRUE(table.good());
    std::string line;
    int cases = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> field;
        std::istringstream parts(line);
        for (std::string f; std::getline(parts, f, '|');) field.push_back(trimmed(f));
        ASSERT_EQ(field.size(), 5u) << line;
        const std::vector<Array> args = ArgumentReader(field[2]).all();
        const CallResult r = module(field[0]).call(std::stoi(field[1]),
                                                   std::vector<const mxArray *>(args.begin(), args.end()));
        EXPECT_TRUE(fails_with(r, field[3], field[4])) << line;
        ++cases;
    }
    EXPECT_GE(cases, 29);
}

// The host's allocation limit decides these: a count that fits is taken at
// its true size, and the host refuses what it cannot give.
TEST_F(Limits, TrueSizesReachTheHost) {
    // A 46341-column A asks for the packed Gram matrix at its true size,
    // 1073767311 doubles: more than the limit here, so the host refuses it.
    set_allocation_limit(size_t{1073767311} * 8 - 1);
    Array a46341 = empty(0, 46341);
    CallResult r = module("grampacked").call(1, {a46341});
    EXPECT_EQ(r.id, "mexhost:outOfMemory") << r.message;
    // At the limit the count is taken: 2^31-1 slots are honestly asked for.
    Array aq = doubles(1, 3, {0, 1, 2}), qq = doubles(1, 3, {1, 0, 1}), one = scalar(1);
    Array most = scalar(2147483647.0);
    r = module("extremaseek").call(2, {aq, qq, one, most});
    EXPECT_EQ(r.id, "mexhost:outOfMemory") << r.message;
}

}  // namespace

// Shared by the suites of the mode-dispatched basis-set modules: argument
// helpers, bitwise comparisons and the grid both work on.
#ifndef TESTS_BASIS_ARGS_H
#define TESTS_BASIS_ARGS_H

#include <cmath>
#include <limits>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "support.h"

namespace basis_args {

using mexhost::Array;
using testing_support::Args;

// Calls made from valid ones for the rows of an error table, each kept
// alive as long as the table.
class CallStore {
public:
    Args::In keep(Args a) {
        store_.push_back(std::move(a));
        return store_.back().in();
    }
private:
    std::deque<Args> store_;
};

inline Array int8s(size_t m, size_t n, const std::vector<int> &values) {
    Array a = mexhost::numeric(mxINT8_CLASS, {m, n});
    for (size_t k = 0; k < values.size(); ++k) a.data<int8_t>()[k] = static_cast<int8_t>(values[k]);
    return a;
}

inline Array row(const std::vector<double> &v) { return mexhost::doubles(1, v.size(), v); }

// Bitwise equality of two double vectors, with the first difference shown.
inline ::testing::AssertionResult same_doubles(const std::vector<double> &got,
                                               const std::vector<double> &want) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure()
               << got.size() << " elements, want " << want.size();
    for (size_t k = 0; k < got.size(); ++k)
        if (!testing_support::same_bits(got[k], want[k]))
            return ::testing::AssertionFailure()
                   << "element " << k << ": " << std::hexfloat << got[k] << ", want " << want[k];
    return ::testing::AssertionSuccess();
}

// An output's size and bits.
inline ::testing::AssertionResult is_matrix(const Array &a, size_t m, size_t n,
                                            const std::vector<double> &want) {
    if (!mxIsDouble(a.get()) || a.m() != m || a.n() != n)
        return ::testing::AssertionFailure()
               << "size " << a.m() << "x" << a.n() << ", want " << m << "x" << n;
    return same_doubles(a.doubles(), want);
}

// An output's size, and its values within rel times the largest magnitude
// wanted (at least 1): for values checked against their closed forms.
inline ::testing::AssertionResult near_matrix(const Array &a, size_t m, size_t n,
                                              const std::vector<double> &want,
                                              double rel = 1e-13) {
    if (!mxIsDouble(a.get()) || a.m() != m || a.n() != n)
        return ::testing::AssertionFailure()
               << "size " << a.m() << "x" << a.n() << ", want " << m << "x" << n;
    const std::vector<double> got = a.doubles();
    double scale = 1;
    for (double v : want) scale = std::fmax(scale, std::fabs(v));
    for (size_t k = 0; k < got.size(); ++k)
        if (!(std::fabs(got[k] - want[k]) <= rel * scale))
            return ::testing::AssertionFailure() << "element " << k << ": " << got[k]
                                                 << ", want " << want[k];
    return ::testing::AssertionSuccess();
}

// The grid both basis suites work on: a 3-by-2 interior grid (map 5-by-4)
// with two points outside the domain, its axis and boundary values and
// column weights.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
constexpr int kNzy = 3, kNry = 2;
const std::vector<int> kMask = {1, 0, 1, 1, 1, 0};
const double kFA = 1.7, kFB = -0.45;
const std::vector<double> kQ2 = {0.3, 1.9}, kQ3 = {2.2, 0.7};

}  // namespace basis_args

#endif

// One small valid call of every function module: the name, the most outputs
// it makes (K), and its arguments; modal modules have a row per mode that
// reads the most data. The robustness suite spoils these calls one argument
// at a time, and the fuzz targets start from them.
#ifndef TESTS_VALID_CALLS_H
#define TESTS_VALID_CALLS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "mexhost.h"

namespace valid_calls {

using mexhost::Array;
using namespace mexhost;

using ArgValues = std::vector<Array>;

// One row of the table: a label for test names, the module to call, the most outputs K, and a
// factory for the arguments.
struct Valid {
    const char *label;
    const char *module;
    // This is the K of the header comment. well_behaved clips a call's nlhs to it when it counts
    // the outputs handed out.
    int outputs;
    // A function rather than stored arrays, so each call of args() builds a fresh set that one
    // test can spoil without touching the arrays another test gets.
    std::function<ArgValues()> args;
};

// Shown by its label in test names and failure reports.
inline void PrintTo(const Valid &v, std::ostream *os) { *os << v.label; }

// The captureless lambda constructs the arrays in a local array. It then puts each released handle
// into a new Array in the vector it returns, so the vector holds them once the local array goes
// away. Calling the lambda again repeats the whole construction.
#define ARGS(...) [] { Array a[] = {__VA_ARGS__}; ArgValues v; for (auto &x : a) v.push_back(Array(x.release())); return v; }

// Builds an m-by-n int8 array from v, in the same way doubles builds double arrays; the basis
// module rows use it for their int8 arguments.
inline Array int8s(size_t m, size_t n, std::initializer_list<int8_t> v) {
    return numeric<int8_t>(mxINT8_CLASS, m, n, v);
}

// An inline variable, so every test file that includes this header shares one table. Modal modules
// appear once per mode, under distinct labels but the same module name, and the first argument of
// those rows is the mode number.
inline const Valid kValid[] = {
    {"qpgeneral", "qpgeneral", 4,
     ARGS(doubles(3, 1, {2, 0, 2}), doubles(2, 1, {-2, -1}), doubles(2, 2, {1, 1, 1, 0}),
          doubles(2, 1, {2, 0}), doubles(2, 1, {0, 0}), doubles(2, 1, {1, 1}),
          doubles(2, 1, {1, 1}), scalar(1e-10), scalar(50))},
    {"qpbound", "qpbound", 3,
     ARGS(doubles(3, 1, {2, 0, 2}), doubles(2, 1, {-2, 1}), scalar(1), doubles(2, 1, {1, 1}),
          doubles(2, 1, {1, 1}), scalar(1e-10), scalar(50))},
    {"packedfactor", "packedfactor", 1,
     ARGS(scalar(3), doubles(6, 1, {4, 2, 5, 1, 3, 6}), doubles(3, 1, {1, 2, 3}))},
    {"twosweep", "twosweep", 2,
     ARGS(doubles(2, 1, {1, -2}), doubles(2, 1, {0.5, 3}), doubles(2, 1, {0, 0}),
          doubles(2, 2, {0.25, -0.5, 0.125, 0.25}), doubles(2, 2, {0.5, 0.125, -0.375, 0.25}),
          scalar(60))},
    {"pairproduct", "pairproduct", 1,
     ARGS(doubles(3, 2, {1, 2, 3, 4, 5, 6}), doubles(2, 4, {1, 0, 0, 1, 1, 1, 2, -1}),
          doubles(3, 1, {7, 8, 9}), doubles(1, 2, {1, -2}))},
    {"grampacked", "grampacked", 1, ARGS(doubles(2, 2, {1, 3, 2, 4}))},
    {"octetview", "octetview", 1, ARGS(doubles(2, 2, {1, 2, 3, 4}))},
    {"hysteresis", "hysteresis", 1,
     ARGS(doubles(1, 5, {0.2, 2, 0.5, -1, 0.5}), scalar(0), scalar(1))},
    {"tableindex", "tableindex", 1,
     ARGS(doubles(1, 3, {0, 1, 2}), doubles(1, 6, {-1, 0, 0.5, 1, 2, 3}), scalar(1))},
    {"fluxsolve", "fluxsolve", 1,
     ARGS(doubles(12, 1, {1, 2, 3, 4, 5, 1, 5, 1, 2, 3, 4, 5}), doubles(3, 1, {1, 1, 1}),
          scalar(1), doubles(1, 3, {0.3, 0.4, 0.3}), doubles(1, 3, {0.1, 0.2, 0.1}),
          doubles(1, 3, {0.3, 0.2, 0.1}), scalar(1), scalar(1), scalar(0.5))},
    {"critpoints", "critpoints", 13,
     ARGS(doubles(5, 5, {4, 1, 0, 1, 4, 3, 0, -1, 0, 3, 2, -1, -2, -1, 2,
                         3, 0, -1, 0, 3, 4, 1, 0, 1, 4}),
          doubles(5, 1, {-2, -1, 0, 1, 2}), doubles(1, 5, {-2, -1, 0, 1, 2}), scalar(2),
          scalar(0.1), scalar(0.1), scalar(10), scalar(10),
          logicals(5, 5, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                          1, 1}),
          scalar(4))},
    {"sidemask", "sidemask", 1,
     ARGS(doubles(1, 2, {1, -1}), doubles(1, 2, {0, 0}), doubles(1, 2, {1, -1}),
          doubles(1, 2, {0, 0.5}), scalar(0.5), doubles(1, 3, {0, 1, 2}),
          doubles(3, 1, {-1, 0, 1}), chars("grid"))},
    {"extents", "extents", 1,
     ARGS(logicals(2, 3, {0, 1, 1, 0, 0, 1}), doubles(2, 1, {1, 2}), doubles(1, 3, {3, 4, 5}))},
    {"gridinterp", "gridinterp", 1,
     ARGS(doubles(4, 3, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23}),
          numeric<int32_t>(mxINT32_CLASS, 1, 2, {5, 0}),
          doubles(1, 8, {0.25, 0.25, 0.25, 0.25, 1, 0, 0, 0}))},
    {"tribasis mode 0", "tribasis", 3, ARGS(scalar(0), logicals(1, 1, {1}))},
    {"tribasis mode 2", "tribasis", 2,
     ARGS(scalar(2), logicals(1, 1, {0}), doubles(3, 1, {0, 0.5, 1}), scalar(1), scalar(0))},
    {"tribasis mode 5", "tribasis", 2,
     ARGS(scalar(5), logicals(1, 1, {1}), doubles(0, 0), scalar(1), scalar(0))},
    {"tribasis mode 6", "tribasis", 2,
     ARGS(scalar(6), logicals(1, 1, {0}), doubles(0, 0), scalar(1), scalar(0), doubles(0, 0),
          scalar(2), scalar(3))},
    {"tribasis mode 7", "tribasis", 2,
     ARGS(scalar(7), logicals(1, 1, {0}), doubles(0, 0), scalar(1), scalar(0))},
    {"tribasis mode 1", "tribasis", 3,
     ARGS(scalar(1), logicals(1, 1, {0}),
          doubles(5, 4, {0, 0, 0, 0, 0, 0, .5, .6, .4, 0, 0, .7, .9, .3, 0, 0, 0, 0, 0, 0}),
          scalar(1), scalar(0), int8s(3, 2, {1, 0, 1, 1, 1, 1}), doubles(1, 2, {1, 1}),
          doubles(1, 2, {2, 2}))},
    {"tribasis mode 3", "tribasis", 4,
     ARGS(scalar(3), logicals(1, 1, {0}), doubles(1, 3, {1, 2, 3}), scalar(1), scalar(0),
          int8s(1, 1, {1}), doubles(1, 1, {1}), scalar(2))},
    {"tribasis mode 8", "tribasis", 1,
     ARGS(scalar(8), logicals(1, 1, {0}),
          doubles(5, 4, {0, 0, 0, 0, 0, 0, .5, .6, .4, 0, 0, .7, .9, .3, 0, 0, 0, 0, 0, 0}),
          scalar(1), scalar(0), int8s(3, 2, {1, 0, 1, 1, 1, 1}), doubles(1, 3, {0, 1, 1}),
          scalar(2), scalar(3), doubles(1, 2, {1, 1}))},
    {"pairbasis mode 0", "pairbasis", 3, ARGS(scalar(0), doubles(1, 2, {2, 3}))},
    {"pairbasis mode 2", "pairbasis", 2,
     ARGS(scalar(2), doubles(1, 2, {3, 1}), doubles(3, 1, {0, 0.5, 1}), scalar(1), scalar(0))},
    {"pairbasis mode 5", "pairbasis", 2,
     ARGS(scalar(5), doubles(1, 2, {2, 3}), doubles(0, 0), scalar(1), scalar(0))},
    {"pairbasis mode 1", "pairbasis", 3,
     ARGS(scalar(1), doubles(1, 2, {2, 3}),
          doubles(5, 4, {0, 0, 0, 0, 0, 0, .5, .6, .4, 0, 0, .7, .9, .3, 0, 0, 0, 0, 0, 0}),
          scalar(1), scalar(0), int8s(3, 2, {1, 0, 1, 1, 1, 1}), doubles(1, 2, {1, 1}),
          doubles(1, 2, {2, 2}))},
    {"pairbasis mode 3", "pairbasis", 4,
     ARGS(scalar(3), doubles(1, 2, {2, 3}), doubles(1, 5, {1, 2, 3, 4, 5}), scalar(1),
          scalar(0), doubles(0, 0), doubles(0, 0), scalar(2))},
    {"pairbasis mode 6", "pairbasis", 2,
     ARGS(scalar(6), doubles(1, 2, {3, 3}), doubles(0, 0), scalar(1), scalar(0), scalar(1),
          scalar(2), scalar(3))},
    {"pairbasis mode 7", "pairbasis", 2,
     ARGS(scalar(7), doubles(1, 2, {3, 2}), doubles(0, 0), scalar(1), scalar(0))},
    {"basisintegral", "basisintegral", 1,
     ARGS(doubles(5, 3, {1, 1, 1, 1, 1, -1, -.75, -.5, -.25, 0, 0, .0625, .25, .5625, 1}))},
    {"splinevalues", "splinevalues", 1,
     ARGS(doubles(1, 10, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}), scalar(4),
          doubles(1, 7, {0, .5, 1, 1.5, 2, 2.5, 3}))},
    {"legendreke", "legendreke", 1, ARGS(doubles(1, 5, {0, .25, .5, .75, .99}), scalar(2))},
    {"extremaseek", "extremaseek", 2,
     ARGS(doubles(1, 6, {0, 1, 2, 3, 4, 5}), doubles(1, 6, {1, 0, 1, 2, 1, 0}), scalar(1),
          scalar(3), scalar(-1))},
    {"edgegrad", "edgegrad", 1, ARGS(doubles(4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}))},
    {"regionmask", "regionmask", 1,
     ARGS(doubles(4, 4, {1, 2, 3, 4, 5, 9, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), scalar(6),
          scalar(1), logicals(2, 2, {1, 1, 0, 1}))},
    {"levelcross", "levelcross", 1,
     ARGS(doubles(1, 3, {10, 20, 30}), doubles(1, 3, {0, 2, 0}), doubles(1, 2, {1, 0.5}),
          scalar(2), scalar(-1))},
};

#undef ARGS

// A call ends well when it succeeds with the outputs asked for, or fails
// with an identifier of its own module and leaves nothing behind. The host
// refusing a huge allocation is the host's error, not the module's.
inline ::testing::AssertionResult well_behaved(const mexhost::CallResult &r, const std::string &module,
                                        int nlhs, int outputs) {
    // On success, the number of outputs handed out must match what was asked, clipped to K and
    // never below one.
    if (r.ok) {
        // For example, nlhs 0 with K = 3 gives want = 1, and nlhs 5 with K = 2 gives want = 2.
        const size_t want = static_cast<size_t>(std::max(1, std::min(nlhs, outputs)));
        if (r.out.size() != want)
            return ::testing::AssertionFailure() << "handed out " << r.out.size() << " outputs";
        // Counts of released arrays or blocks are not checked on success; only a failed call is
        // held to them.
        return ::testing::AssertionSuccess();
    }
    // Accepted before the identifier and leftover checks, since the host raises this failure, not
    // the module.
    if (r.id == "mexhost:outOfMemory") return ::testing::AssertionSuccess();
    const std::string prefix = module + ":";
    // kind is what follows the prefix, for example "nargin" for "twosweep:nargin". The min keeps
    // substr from throwing when the identifier is shorter than the prefix.
    const std::string kind = r.id.substr(std::min(r.id.size(), prefix.size()));
    bool word = !kind.empty();
    // The kind must be a single word of letters, digits and underscores, so an empty tail or a
    // second colon fails. The unsigned char cast keeps isalnum defined for negative chars.
    for (char c : kind) word = word && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    // An identifier of another module, or one shorter than the prefix, fails here along with a
    // malformed kind. The report shows the identifier and the message.
    if (r.id.compare(0, prefix.size(), prefix) != 0 || !word)
        return ::testing::AssertionFailure() << "[" << r.id << "] " << r.message;
    // Any nonzero count in arrays_released or blocks_released fails the call, reported as the
    // arrays and blocks it left.
    if (r.arrays_released != 0 || r.blocks_released != 0)
        return ::testing::AssertionFailure() << "failed call left " << r.arrays_released
                                             << " arrays and " << r.blocks_released << " blocks";
    // Only a failure with a well-formed identifier of this module and both counts zero reaches
    // here.
    return ::testing::AssertionSuccess();
}

}  // namespace valid_calls

#endif

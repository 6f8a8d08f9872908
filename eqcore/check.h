// Argument checks of the equilibrium core: each refusal names the culprit
// and the rule, as Error("eq:input", ...).
#ifndef EQCORE_CHECK_H
#define EQCORE_CHECK_H

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "eqcore/eqcore.h"

namespace eqcore {
namespace check {

[[noreturn]] inline void fail(const char *id, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
inline void fail(const char *id, const char *format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    throw Error(id, text);
}

#define refuse(...) fail("eq:input", __VA_ARGS__)

inline void finite(const char *what, const char *name, double v) {
    if (!std::isfinite(v)) fail("eq:input", "%s: %s must be finite, got %g", what, name, v);
}

// Every value finite; names the first that is not by its position.
inline void all_finite(const char *what, const char *name, const std::vector<double> &v) {
    for (size_t k = 0; k < v.size(); ++k)
        if (!std::isfinite(v[k]))
            fail("eq:input", "%s: %s must be finite, got %g at position %zu", what, name, v[k],
                 k + 1);
}

// The settings every Picard iteration of the core takes (the free-boundary
// solve's and the reconstruction's), refused in the same words: what names
// the caller; shape is (r0, z0, a, kappa) of the starting current, or null.
inline void iteration(const char *what, double tol, double relax, int32_t anderson,
                      int32_t max_iterations, int32_t min_domain_points, const double *shape) {
    if (!(tol > 0 && tol < 1))
        fail("eq:input", "%s: tol is the relative change to reach and must lie in (0, 1), got %g",
             what, tol);
    if (!(relax > 0 && relax <= 1)) fail("eq:input", "%s: relax must lie in (0, 1], got %g", what, relax);
    if (anderson < 0 || anderson > 8)
        fail("eq:input", "%s: anderson must be 0 to 8 past iterations, got %d", what, anderson);
    if (max_iterations < 1 || max_iterations > 100000)
        fail("eq:input", "%s: max_iterations must be from 1 to 100000, got %d", what, max_iterations);
    if (min_domain_points < 1)
        fail("eq:input", "%s: min_domain_points must be >= 1, got %d", what, min_domain_points);
    if (shape) {
        for (int k = 0; k < 4; ++k) finite(what, "initial_shape", shape[k]);
        if (!(shape[2] > 0 && shape[3] > 0))
            fail("eq:input", "%s: initial_shape [r0 z0 a kappa] needs a > 0 and kappa > 0, got a = %g, kappa = %g",
                 what, shape[2], shape[3]);
    }
}

}  // namespace check
}  // namespace eqcore

#endif

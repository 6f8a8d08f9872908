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

}  // namespace check
}  // namespace eqcore

#endif

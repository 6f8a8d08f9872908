// Every allocation of the process, counted while `alloc_count::counting` is
// on: the C allocator's entry points are interposed in the test executable
// and hand on to glibc's own. Weak definitions, so that several sources of
// one executable may include this; the process still takes them over the C
// library's.
#ifndef TESTS_ALLOC_COUNT_H
#define TESTS_ALLOC_COUNT_H

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>  // the C library declares them first

namespace alloc_count {
inline std::atomic<long> allocations{0};
inline std::atomic<bool> counting{false};
}  // namespace alloc_count

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
__attribute__((weak)) void *malloc(size_t n) {
    if (alloc_count::counting) ++alloc_count::allocations;
    return __libc_malloc(n);
}
__attribute__((weak)) void *calloc(size_t a, size_t b) {
    if (alloc_count::counting) ++alloc_count::allocations;
    return __libc_calloc(a, b);
}
__attribute__((weak)) void *realloc(void *p, size_t n) {
    if (alloc_count::counting) ++alloc_count::allocations;
    return __libc_realloc(p, n);
}
__attribute__((weak)) int posix_memalign(void **out, size_t align, size_t n) {
    if (alloc_count::counting) ++alloc_count::allocations;
    *out = __libc_memalign(align, n);
    return *out ? 0 : 12;
}
__attribute__((weak)) void *aligned_alloc(size_t align, size_t n) {
    if (alloc_count::counting) ++alloc_count::allocations;
    return __libc_memalign(align, n);
}
__attribute__((weak)) void *memalign(size_t align, size_t n) {
    if (alloc_count::counting) ++alloc_count::allocations;
    return __libc_memalign(align, n);
}
}

#endif

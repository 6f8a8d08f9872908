// The substitute MATLAB platform's observer of the array runtime: built into
// its libmx in place of the runtime's own (which observes nothing), so that
// tests can count what is alive and make large allocations fail as memory
// running out does (accounting.cpp).
#ifndef SUBSTITUTE_MX_OBSERVER_H
#define SUBSTITUTE_MX_OBSERVER_H

#include <cstddef>

namespace mx_observer {

void array_made();
void array_gone();
void block_made();
void block_gone();
bool admit(size_t count, size_t size);  // false: refuse as out of memory

}  // namespace mx_observer

#endif

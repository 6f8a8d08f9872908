// What the substitute MATLAB platform adds to the array runtime for its own
// side of a call: the accounting of what is still alive, and a limit on the
// size of one allocation. Its libmx is the runtime's libmx with these built
// in; the runtime's calling side (fkruntime.h) loads and calls modules.
#ifndef SUBSTITUTE_MX_STANDIN_H
#define SUBSTITUTE_MX_STANDIN_H

#include <cstddef>

#include "fkruntime.h"

namespace mxstandin {

// What is alive: arrays (caller-owned included) and scratch blocks.
size_t live_arrays();
size_t live_blocks();

// Largest block, in bytes, that one array or scratch allocation may take (0:
// no limit); a larger one fails as memory running out does.
void set_allocation_limit(size_t bytes);

}  // namespace mxstandin

#endif

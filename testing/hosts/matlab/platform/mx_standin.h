// What the substitute MATLAB platform adds to the array runtime for its own
// side of a call: the accounting of what is still alive, a limit on the size
// of one allocation, and arrays no shipped module makes (mx_containers.h, a
// function handle). Its libmx is the runtime's libmx with these built in; the
// runtime's calling side (fkruntime.h) loads and calls modules.
#ifndef SUBSTITUTE_MX_STANDIN_H
#define SUBSTITUTE_MX_STANDIN_H

#include <cstddef>

#include "fkruntime.h"
#include "mx_containers.h"

namespace mxstandin {

// What is alive: arrays (caller-owned included) and scratch blocks.
size_t live_arrays();
size_t live_blocks();

// Largest block, in bytes, that one array or scratch allocation may take (0:
// no limit); a larger one fails as memory running out does.
void set_allocation_limit(size_t bytes);

// A function handle, as MATLAB passes one (no element data to read).
mxArray *create_function_handle();

}  // namespace mxstandin

#endif

// The substitute platform's accounting, built into its libmx: counts of live
// arrays and scratch blocks, for leak checks, and a limit that makes a large
// allocation fail as MATLAB's does when memory runs out.
#include <atomic>

#include "mx_observer.h"
#include "mx_standin.h"

namespace {

std::atomic<size_t> arrays{0}, blocks{0};
std::atomic<size_t> limit{0};  // bytes in one block; 0: none

}  // namespace

namespace mx_observer {

void array_made() { arrays.fetch_add(1, std::memory_order_relaxed); }
void array_gone() { arrays.fetch_sub(1, std::memory_order_relaxed); }
void block_made() { blocks.fetch_add(1, std::memory_order_relaxed); }
void block_gone() { blocks.fetch_sub(1, std::memory_order_relaxed); }

bool admit(size_t count, size_t size) {
    const size_t bytes = limit.load(std::memory_order_relaxed);
    return !(bytes && size && count > bytes / size);
}

}  // namespace mx_observer

namespace mxstandin {

size_t live_arrays() { return arrays.load(); }
size_t live_blocks() { return blocks.load(); }
void set_allocation_limit(size_t bytes) { limit.store(bytes); }

}  // namespace mxstandin

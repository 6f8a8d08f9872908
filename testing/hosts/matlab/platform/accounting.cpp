// The substitute platform's accounting, installed into the array runtime
// when libmx loads: counts of live arrays and scratch blocks, for leak
// checks, and a limit that makes a large allocation fail as MATLAB's does
// when memory runs out.
#include <atomic>

#include "mx_standin.h"

namespace mxstandin {
namespace {

std::atomic<size_t> arrays{0}, blocks{0};
std::atomic<size_t> limit{0};  // bytes in one block; 0: none

const fkruntime::Hooks accounting = [] {
    fkruntime::Hooks h;
    h.array_made = [] { arrays.fetch_add(1, std::memory_order_relaxed); };
    h.array_gone = [] { arrays.fetch_sub(1, std::memory_order_relaxed); };
    h.block_made = [] { blocks.fetch_add(1, std::memory_order_relaxed); };
    h.block_gone = [] { blocks.fetch_sub(1, std::memory_order_relaxed); };
    h.admit = [](size_t count, size_t size) {
        const size_t bytes = limit.load(std::memory_order_relaxed);
        return !(bytes && size && count > bytes / size);
    };
    return h;
}();

const bool installed = (fkruntime::set_hooks(&accounting), true);

}  // namespace

size_t live_arrays() { return arrays.load(); }
size_t live_blocks() { return blocks.load(); }
void set_allocation_limit(size_t bytes) { limit.store(bytes); }

}  // namespace mxstandin

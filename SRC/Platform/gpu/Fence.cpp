/*
 * Numbers fences from 1 with an atomic counter; uniqueness needs no stronger memory order.
 */
#include "gpu/Fence.h"

namespace gpu {

namespace {
std::atomic<uint64_t> nextFence{1};
}

Fence::Fence() : identity_(nextFence.fetch_add(1, std::memory_order_relaxed)) {}

} // namespace gpu

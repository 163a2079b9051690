#pragma once

#include <atomic>
#include <cstdint>

namespace gpu {

// An ordering point between passes: one pass updates it, later passes wait for it. Compared by identity
// (lists of fences are handed along a graph). Made by Device; shared by whoever holds it; thread-safe.
// The device runs committed work in commit order, so a wait is met whenever the updating pass was
// committed first; a wait on a fence no executed pass has updated is reported in the log.
class Fence {
public:
    Fence();
    Fence(const Fence&) = delete;
    Fence& operator=(const Fence&) = delete;

    uint64_t identity() const { return identity_; }
    // True once a pass that updates the fence has run.
    bool isSignalled() const { return signalled_.load(std::memory_order_acquire); }
    void signal() { signalled_.store(true, std::memory_order_release); }

private:
    uint64_t identity_;
    std::atomic<bool> signalled_{false};
};

} // namespace gpu

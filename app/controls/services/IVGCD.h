#pragma once

#include <memory>

#include "foundation/Dispatch.h"

// Runs blocks on the main queue, the default global queue or a given queue: now (async), waiting (sync) or
// after a delay. Every block is taken over and released once it has run; an empty block is ignored.
// A wait that could only deadlock (a sync to the main queue from the main thread, or to a serial queue from
// one of its own blocks) fails at once: the block does not run, a warning is logged and false is returned.
// Delays are 32-bit float seconds, turned into whole nanoseconds; a delay of 0 or less runs on the queue's
// next turn, never inside the call. Stateless; any thread.
class IVGCD {
public:
    static void asyncRunInQueue(const std::shared_ptr<DispatchQueue>& queue, DispatchBlock block);
    static void asyncRunInGlobalThreadWithBlock(DispatchBlock block);
    static void asyncRunInMainThreadWithBlock(DispatchBlock block);

    // True once the block has run on the queue.
    static bool syncRunInQueue(const std::shared_ptr<DispatchQueue>& queue, DispatchBlock block);
    static bool syncRunInGlobalThreadWithBlock(DispatchBlock block);
    static bool syncRunInMainThreadWithBlock(DispatchBlock block);

    static void afterRunInQueue(const std::shared_ptr<DispatchQueue>& queue, float delay, DispatchBlock block);
    static void afterRunInMainThreadWithDelay(float delay, DispatchBlock block);
    static void afterRunInGlobalThreadWithDelay(float delay, DispatchBlock block);
    // On the main queue when called on the main thread, otherwise on the default global queue.
    static void afterRunInCurrentThreadWithDelay(float delay, DispatchBlock block);
    // On the main queue after 1/60 s.
    static void afterRunInMainThreadBlock(DispatchBlock block);

    static constexpr float kOneFrameDelay = 1.0f / 60.0f;
};

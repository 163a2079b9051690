#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class DispatchQueue;

namespace gpu {
class CommandBuffer;
class Texture;
} // namespace gpu

namespace gpu::detail {

// The device's single timeline: committed command buffers run one after another, in commit order, on
// the device queue (a serial dispatch queue); each dispatch or draw is split into tiles that the device
// queue's thread and the tile workers (long-running blocks on the global dispatch pool) share. Completed
// buffers hand their handlers to a second serial queue, in the same order. Thread-safe; owned by the
// device, which lives for the process.
class Timeline {
public:
    Timeline();
    ~Timeline();

    // Counts the buffer's textures as in use and queues it, as one step among commits, so that a CPU copy
    // waiting for a texture only ever waits for buffers already queued.
    void commit(std::shared_ptr<CommandBuffer> buffer, const std::vector<const Texture*>& textures);
    // Runs fn(0) .. fn(count - 1), spread over the workers; returns when all have run. Device queue only.
    void parallelFor(uint32_t count, const std::function<void(uint32_t)>& fn);
    uint32_t workerCount() const { return workers_; }
    bool isDeviceThread() const;
    bool isCompletionThread() const;

private:
    struct Workers;
    std::mutex commitMutex_;
    std::unique_ptr<Workers> tileWorkers_;
    std::shared_ptr<DispatchQueue> device_;
    std::shared_ptr<DispatchQueue> completion_;
    uint32_t workers_ = 1;
};

} // namespace gpu::detail

#pragma once

#include <functional>
#include <memory>

#include "gpu/GPUTypes.h"

namespace gpu {

class BlitCommandEncoder;
class CommandQueue;
class ComputeCommandEncoder;
class Device;
class RenderCommandEncoder;
struct RenderPassDescriptor;

namespace detail {
class Pass;
class Timeline;
} // namespace detail

// A list of passes that the device runs as one unit. Encode passes through its encoders (end each one),
// add completion handlers, then commit once. Committed buffers run in commit order on the device's
// timeline; status() becomes Completed when the work has run, and the completion handlers then run on
// the device's completion thread, in commit order, never inside commit().
//
// Threads: encoding and commit belong to one thread at a time (the committing thread); status and the
// waits may be asked from any thread. A buffer dropped without commit runs nothing.
class CommandBuffer : public std::enable_shared_from_this<CommandBuffer> {
public:
    using Handler = std::function<void(const std::shared_ptr<CommandBuffer>&)>;

    explicit CommandBuffer(std::shared_ptr<CommandQueue> queue);
    ~CommandBuffer();
    CommandBuffer(const CommandBuffer&) = delete;
    CommandBuffer& operator=(const CommandBuffer&) = delete;

    std::shared_ptr<ComputeCommandEncoder> computeCommandEncoder();
    std::shared_ptr<BlitCommandEncoder> blitCommandEncoder();
    // Null when the pass has no colour texture.
    std::shared_ptr<RenderCommandEncoder> renderCommandEncoder(const RenderPassDescriptor& pass);

    // Reserves nothing here (execution follows commit order); records that the buffer was enqueued.
    void enqueue();
    void commit();
    // Handlers added after commit are ignored (logged).
    void addCompletedHandler(Handler handler);

    // Wait until the device has started (scheduled) or finished (completed) the buffer. They do not wait
    // for completion handlers. Never call them from the device's own threads.
    void waitUntilScheduled();
    void waitUntilCompleted();
    CommandBufferStatus status() const;

    const std::shared_ptr<CommandQueue>& commandQueue() const { return queue_; }

    // Device side.
    void appendPass(std::unique_ptr<detail::Pass> pass);
    void execute(detail::Timeline& timeline);
    void runCompletedHandlers();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    std::shared_ptr<CommandQueue> queue_;
};

} // namespace gpu

/*
 * Carries passes from the encoders to the device and reports how far they have got. Ended encoders
 * append their passes; commit() closes the list, prepares each pass and gives the buffer to the
 * device's timeline. On the device side execute() runs the passes in order, and
 * runCompletedHandlers() afterwards calls the handlers and frees the passes. The status, guarded
 * by a mutex, ties this together: its numeric order decides what is still accepted and when a
 * waiting thread may go on.
 */
#include "gpu/CommandBuffer.h"

#include <condition_variable>
#include <mutex>
#include <vector>

#include "gpu/BlitCommandEncoder.h"
#include "gpu/CommandQueue.h"
#include "gpu/ComputeCommandEncoder.h"
#include "gpu/Device.h"
#include "gpu/RenderCommandEncoder.h"
#include "gpu/RenderPassDescriptor.h"
#include "gpu/detail/GPULog.h"
#include "gpu/detail/Passes.h"
#include "gpu/detail/Timeline.h"

namespace gpu {

struct CommandBuffer::Impl {
    // Written by the encoding thread before commit, read by the device after it; commit() hands them
    // over through the device queue, which orders the two.
    std::vector<std::unique_ptr<detail::Pass>> passes;
    std::vector<Handler> handlers;
    std::vector<const Texture*> textures; // counted as in use from commit until the buffer has run

    mutable std::mutex mutex;
    std::condition_variable cv;
    CommandBufferStatus status = CommandBufferStatus::NotEnqueued; // guarded by mutex

    // Waiters for Scheduled and for Completed share one condition variable, so all are woken and
    // each tests its own threshold.
    void setStatus(CommandBufferStatus s)
    {
        std::scoped_lock lock(mutex);
        status = s;
        cv.notify_all();
    }
};

std::shared_ptr<CommandBuffer> CommandQueue::commandBuffer()
{
    return std::make_shared<CommandBuffer>(shared_from_this());
}

CommandBuffer::CommandBuffer(std::shared_ptr<CommandQueue> queue)
    : d_(std::make_unique<Impl>()), queue_(std::move(queue))
{
}

CommandBuffer::~CommandBuffer() = default;

std::shared_ptr<ComputeCommandEncoder> CommandBuffer::computeCommandEncoder()
{
    return std::make_shared<ComputeCommandEncoder>(shared_from_this());
}

std::shared_ptr<BlitCommandEncoder> CommandBuffer::blitCommandEncoder()
{
    return std::make_shared<BlitCommandEncoder>(shared_from_this());
}

std::shared_ptr<RenderCommandEncoder> CommandBuffer::renderCommandEncoder(const RenderPassDescriptor& pass)
{
    if (!pass.colorAttachment.texture) {
        qCWarning(lcGpu) << "render pass without a colour texture";
        return nullptr;
    }
    return std::make_shared<RenderCommandEncoder>(shared_from_this(), pass);
}

void CommandBuffer::appendPass(std::unique_ptr<detail::Pass> pass)
{
    if (status() >= CommandBufferStatus::Committed) {
        qCWarning(lcGpu) << "pass ended after its command buffer was committed; dropped";
        return;
    }
    d_->passes.push_back(std::move(pass));
}

void CommandBuffer::enqueue()
{
    std::scoped_lock lock(d_->mutex);
    if (d_->status == CommandBufferStatus::NotEnqueued) d_->status = CommandBufferStatus::Enqueued;
}

void CommandBuffer::addCompletedHandler(Handler handler)
{
    if (status() >= CommandBufferStatus::Committed) {
        qCWarning(lcGpu) << "completion handler added after commit; ignored";
        return;
    }
    if (handler) d_->handlers.push_back(std::move(handler));
}

void CommandBuffer::commit()
{
    {
        std::scoped_lock lock(d_->mutex);
        if (d_->status >= CommandBufferStatus::Committed) {
            qCWarning(lcGpu) << "command buffer committed twice";
            return;
        }
        // Needs no notification: the waits return at once below Committed, so no thread can be
        // sleeping yet.
        d_->status = CommandBufferStatus::Committed;
    }
    // Runs without the lock because appendPass() refuses passes from Committed on, so the list no
    // longer changes.
    for (const auto& pass : d_->passes) {
        pass->prepareAtCommit();
        pass->collectTextures(d_->textures);
    }
    queue_->device()->timeline().commit(shared_from_this(), d_->textures);
}

void CommandBuffer::execute(detail::Timeline& timeline)
{
    d_->setStatus(CommandBufferStatus::Scheduled);
    for (const auto& pass : d_->passes) {
        // A wait never blocks. Passes run one after another, so a fence updated by an earlier pass
        // is already signalled here; any other is only logged and the pass runs anyway.
        for (const auto& fence : pass->waits) {
            if (!fence->isSignalled())
                qCDebug(lcGpu) << "pass waits for fence" << fence->identity() << "that no executed pass updated";
        }
        pass->execute(timeline);
        for (const auto& fence : pass->updates) fence->signal();
    }
    // Done before Completed is set, so a thread returning from waitUntilCompleted() finds these
    // uses ended. The raw pointers rely on the passes, which hold the textures and are freed only
    // in runCompletedHandlers().
    for (const Texture* t : d_->textures) t->endGPUUse();
    d_->textures.clear();
    d_->setStatus(CommandBufferStatus::Completed);
}

void CommandBuffer::runCompletedHandlers()
{
    const auto self = shared_from_this();
    std::vector<Handler> handlers;
    // Moving the handlers to a local destroys them on return, which breaks the cycle made by a
    // handler that captured this buffer.
    handlers.swap(d_->handlers);
    for (const auto& h : handlers) h(self);
    // Passes hold textures and buffers; let them go once the buffer is done with.
    d_->passes.clear();
}

void CommandBuffer::waitUntilScheduled()
{
    Q_ASSERT(!queue_->device()->timeline().isDeviceThread());
    std::unique_lock lock(d_->mutex);
    if (d_->status < CommandBufferStatus::Committed) {
        qCWarning(lcGpu) << "waiting for a command buffer that was never committed";
        return;
    }
    // The predicate is tested before sleeping, so a buffer that is already past Scheduled returns
    // at once.
    d_->cv.wait(lock, [&] { return d_->status >= CommandBufferStatus::Scheduled; });
}

void CommandBuffer::waitUntilCompleted()
{
    Q_ASSERT(!queue_->device()->timeline().isDeviceThread());
    std::unique_lock lock(d_->mutex);
    if (d_->status < CommandBufferStatus::Committed) {
        qCWarning(lcGpu) << "waiting for a command buffer that was never committed";
        return;
    }
    d_->cv.wait(lock, [&] { return d_->status >= CommandBufferStatus::Completed; });
}

CommandBufferStatus CommandBuffer::status() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->status;
}

} // namespace gpu

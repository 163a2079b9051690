#include "gpu/detail/Timeline.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "foundation/Dispatch.h"
#include "gpu/CommandBuffer.h"
#include "gpu/Texture.h"

namespace gpu::detail {

namespace {

// The work of one parallelFor, shared with helper blocks that may start after it has finished.
struct ParallelJob {
    explicit ParallelJob(uint32_t n, const std::function<void(uint32_t)>* f) : count(n), fn(f) {}
    const uint32_t count;
    const std::function<void(uint32_t)>* fn; // valid while an index is still unclaimed
    std::atomic<uint32_t> next{0};
    std::mutex mutex;
    std::condition_variable cv;
    uint32_t done = 0; // guarded by mutex

    // Claims and runs indices until none is left.
    void work()
    {
        uint32_t ran = 0;
        for (uint32_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = next.fetch_add(1, std::memory_order_relaxed)) {
            (*fn)(i);
            ++ran;
        }
        if (ran == 0) return;
        std::scoped_lock lock(mutex);
        done += ran;
        if (done == count) cv.notify_all();
    }
};

} // namespace

Timeline::Timeline()
    : device_(DispatchQueue::createSerial(QStringLiteral("gpu.device"))),
      completion_(DispatchQueue::createSerial(QStringLiteral("gpu.completion")))
{
    const unsigned hw = std::thread::hardware_concurrency();
    workers_ = hw == 0 ? 1 : hw;
}

Timeline::~Timeline() = default;

bool Timeline::isDeviceThread() const
{
    return device_->isCurrent();
}

bool Timeline::isCompletionThread() const
{
    return completion_->isCurrent();
}

void Timeline::commit(std::shared_ptr<CommandBuffer> buffer, const std::vector<const Texture*>& textures)
{
    std::scoped_lock lock(commitMutex_);
    for (const Texture* t : textures) t->beginGPUUse();
    device_->async([this, buffer] {
        buffer->execute(*this);
        completion_->async([buffer] { buffer->runCompletedHandlers(); });
    });
}

void Timeline::parallelFor(uint32_t count, const std::function<void(uint32_t)>& fn)
{
    if (count == 0) return;
    if (count == 1 || workers_ == 1) {
        for (uint32_t i = 0; i < count; ++i) fn(i);
        return;
    }
    auto job = std::make_shared<ParallelJob>(count, &fn);
    const uint32_t helpers = std::min(count, workers_) - 1;
    for (uint32_t h = 0; h < helpers; ++h) DispatchQueue::global()->async([job] { job->work(); });
    job->work();
    std::unique_lock lock(job->mutex);
    job->cv.wait(lock, [&] { return job->done == job->count; });
}

} // namespace gpu::detail

#include "gpu/detail/Timeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "foundation/CpuBudget.h"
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

// How long a tile worker keeps looking for the next job before it sleeps, while committed command buffers
// are still waiting to run. Their dispatches come back to back, and a sleeping thread takes longer than a
// whole copy pass to wake on some machines (virtual CPUs above all). With nothing committed the workers
// sleep at once: an idle device costs no CPU.
constexpr auto kWorkerSpin = std::chrono::microseconds(150);

} // namespace

// Tile workers: each runs for the life of the process, takes the newest published job, helps finish it,
// polls briefly for the next one while committed work remains, and otherwise sleeps until one is published.
struct Timeline::Workers {
    // Command buffers committed and not yet run.
    std::atomic<uint32_t> committed{0};
    std::mutex mutex;
    std::condition_variable cv;
    // Guarded by mutex:
    std::shared_ptr<ParallelJob> job;
    uint64_t generation = 0;
    // The generation, readable without the lock while polling.
    std::atomic<uint64_t> published{0};

    void publish(std::shared_ptr<ParallelJob> j)
    {
        {
            std::scoped_lock lock(mutex);
            job = std::move(j);
            published.store(++generation, std::memory_order_release);
        }
        cv.notify_all();
    }

    void loop()
    {
        uint64_t seen = 0;
        for (;;) {
            const auto until = std::chrono::steady_clock::now() + kWorkerSpin;
            while (published.load(std::memory_order_acquire) == seen
                   && committed.load(std::memory_order_acquire) != 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            std::shared_ptr<ParallelJob> next;
            {
                std::unique_lock lock(mutex);
                cv.wait(lock, [&] { return generation != seen; });
                seen = generation;
                next = job;
            }
            if (next) next->work();
        }
    }
};

Timeline::Timeline()
    : tileWorkers_(std::make_unique<Workers>()),
      device_(DispatchQueue::createSerial(QStringLiteral("gpu.device"))),
      completion_(DispatchQueue::createSerial(QStringLiteral("gpu.completion")))
{
    workers_ = uint32_t(std::max(1, CpuBudget::usableCpuCount()));
    Workers* w = tileWorkers_.get();
    for (uint32_t i = 1; i < workers_; ++i) DispatchQueue::global()->async([w] { w->loop(); });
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
    tileWorkers_->committed.fetch_add(1, std::memory_order_acq_rel);
    device_->async([this, buffer] {
        buffer->execute(*this);
        tileWorkers_->committed.fetch_sub(1, std::memory_order_acq_rel);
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
    tileWorkers_->publish(job);
    job->work();
    std::unique_lock lock(job->mutex);
    job->cv.wait(lock, [&] { return job->done == job->count; });
}

} // namespace gpu::detail

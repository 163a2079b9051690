/*
 * Hands blocks to dispatch queues. The calls that name a thread only pick the queue and end in
 * asyncRunInQueue, syncRunInQueue or afterRunInQueue, which check the queue and the block. A delay
 * is first reduced to whole nanoseconds, and that result decides between a plain async and a timed
 * run.
 */
#include "controls/services/IVGCD.h"

#include <cstdint>

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcIVGCD, "quellix.controls.dispatch")

namespace {

// The delay's nanoseconds as the rule counts them: seconds x 1e9 in single precision, truncated.
std::int64_t delayNanoseconds(float delay)
{
    const float ns = delay * 1e9f;
    // Written as a negation so that NaN also gives 0.
    if (!(ns > 0)) return 0;
    // 9.2e18 lies just below the int64 limit of about 9.223e18; casting a float past that limit,
    // or infinity, would be undefined.
    if (ns >= 9.2e18f) return INT64_MAX;
    return static_cast<std::int64_t>(ns);
}

} // namespace

void IVGCD::asyncRunInQueue(const std::shared_ptr<DispatchQueue>& queue, DispatchBlock block)
{
    if (queue && block) queue->async(std::move(block));
}

void IVGCD::asyncRunInGlobalThreadWithBlock(DispatchBlock block)
{
    asyncRunInQueue(DispatchQueue::global(), std::move(block));
}

void IVGCD::asyncRunInMainThreadWithBlock(DispatchBlock block)
{
    asyncRunInQueue(DispatchQueue::main(), std::move(block));
}

bool IVGCD::syncRunInQueue(const std::shared_ptr<DispatchQueue>& queue, DispatchBlock block)
{
    if (!queue || !block) return false;
    // The main queue is judged by thread, a serial queue by whether the caller runs on it; other
    // kinds are not refused.
    const bool selfWait = queue->kind() == DispatchQueue::Kind::Main ? DispatchQueue::isMainThread()
                          : queue->kind() == DispatchQueue::Kind::Serial ? queue->isCurrent()
                                                                         : false;
    if (selfWait) {
        qCWarning(lcIVGCD) << "sync to" << queue->label() << "from its own thread would wait for itself; not run";
        return false;
    }
    bool ran = false;
    // Capturing by reference relies on sync returning only after the block is done; ran stays
    // false if the queue never runs it.
    queue->sync([&ran, &block] {
        block();
        ran = true;
    });
    return ran;
}

bool IVGCD::syncRunInGlobalThreadWithBlock(DispatchBlock block)
{
    return syncRunInQueue(DispatchQueue::global(), std::move(block));
}

bool IVGCD::syncRunInMainThreadWithBlock(DispatchBlock block)
{
    return syncRunInQueue(DispatchQueue::main(), std::move(block));
}

void IVGCD::afterRunInQueue(const std::shared_ptr<DispatchQueue>& queue, float delay, DispatchBlock block)
{
    if (!queue || !block) return;
    const std::int64_t ns = delayNanoseconds(delay);
    if (ns == 0) {
        queue->async(std::move(block));
        return;
    }
    // For example, 1/60 s gives 16666668 ns, passed on as 0.016666668 s.
    queue->after(static_cast<double>(ns) / 1e9, std::move(block));
}

void IVGCD::afterRunInMainThreadWithDelay(float delay, DispatchBlock block)
{
    afterRunInQueue(DispatchQueue::main(), delay, std::move(block));
}

void IVGCD::afterRunInGlobalThreadWithDelay(float delay, DispatchBlock block)
{
    afterRunInQueue(DispatchQueue::global(), delay, std::move(block));
}

void IVGCD::afterRunInCurrentThreadWithDelay(float delay, DispatchBlock block)
{
    afterRunInQueue(DispatchQueue::isMainThread() ? DispatchQueue::main() : DispatchQueue::global(), delay,
                    std::move(block));
}

void IVGCD::afterRunInMainThreadBlock(DispatchBlock block)
{
    afterRunInMainThreadWithDelay(kOneFrameDelay, std::move(block));
}

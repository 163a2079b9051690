/*
 * Forwards picture and time requests to the attached player core. The core is held weakly, so once
 * it is gone the answers are those of an output never attached: NaN, false or null. Each call
 * takes its own strong pointer under the mutex and releases the mutex before calling the core.
 */
#include "av/PlayerVideoOutput.h"

#include <cmath>

#include "av/detail/PlayerCore.h"

std::shared_ptr<PlayerVideoOutput> PlayerVideoOutput::create(const Settings& settings)
{
    Settings s = settings;
    // One side out of range resets both, so no half-valid size is kept.
    if (s.width < 0 || s.width > PixelBuffer::kMaxSide || s.height < 0 || s.height > PixelBuffer::kMaxSide)
        s.width = s.height = 0;
    return std::shared_ptr<PlayerVideoOutput>(new PlayerVideoOutput(s));
}

std::shared_ptr<av_detail::PlayerCore> PlayerVideoOutput::core() const
{
    std::scoped_lock lock(mutex_);
    return core_.lock();
}

void PlayerVideoOutput::setCore(const std::shared_ptr<av_detail::PlayerCore>& core)
{
    std::scoped_lock lock(mutex_);
    core_ = core;
}

double PlayerVideoOutput::itemTimeForHostTime(double hostTime) const
{
    auto c = core();
    return c ? c->itemTimeForHostTime(hostTime) : std::nan("");
}

bool PlayerVideoOutput::hasNewPixelBufferForItemTime(double itemTime) const
{
    auto c = core();
    return c && c->hasNewFrame(itemTime);
}

std::shared_ptr<PixelBuffer> PlayerVideoOutput::copyPixelBufferForItemTime(double itemTime, double* displayTime)
{
    auto c = core();
    return c ? c->copyFrame(itemTime, displayTime) : nullptr;
}

std::shared_ptr<PixelBuffer> PlayerVideoOutput::copyPixelBufferForHostTime(double hostTime, double* displayTime)
{
    auto c = core();
    // Both steps use the same core, even if another is attached in between.
    return c ? c->copyFrame(c->itemTimeForHostTime(hostTime), displayTime) : nullptr;
}

/*
 * Keeps sound frames in a circular byte buffer addressed by positions that only grow; the
 * remainder by the capacity gives the slot. write() and read() each copy first and publish their
 * position afterwards. A discard moves no data: it leaves a mark that the next read() jumps to.
 */
#include "Platform/audio/AudioRing.h"

#include <algorithm>
#include <cstring>

// At least 1 frame of capacity, so the remainder never divides by zero.
AudioRing::AudioRing(int64_t capacityFrames, int frameBytes)
    : capacity_(std::max<int64_t>(1, capacityFrames)), frameBytes_(std::max(1, frameBytes)),
      data_(static_cast<size_t>(capacity_ * frameBytes_), 0)
{
}

int64_t AudioRing::space() const
{
    // Frames the consumer skips after a discard still count as unread until it has moved past them: it may be
    // copying them right now.
    return capacity_ - (write_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire));
}

void AudioRing::copyIn(int64_t at, const uint8_t* from, int64_t count)
{
    // With capacity 8, position 14 and 5 frames, start is 6 and first is 2; the other 3 go to the
    // front.
    const int64_t start = at % capacity_;
    const int64_t first = std::min(count, capacity_ - start);
    std::memcpy(data_.data() + start * frameBytes_, from, static_cast<size_t>(first * frameBytes_));
    if (first < count)
        std::memcpy(data_.data(), from + first * frameBytes_, static_cast<size_t>((count - first) * frameBytes_));
}

void AudioRing::copyOut(int64_t at, uint8_t* to, int64_t count) const
{
    const int64_t start = at % capacity_;
    const int64_t first = std::min(count, capacity_ - start);
    std::memcpy(to, data_.data() + start * frameBytes_, static_cast<size_t>(first * frameBytes_));
    if (first < count)
        std::memcpy(to + first * frameBytes_, data_.data(), static_cast<size_t>((count - first) * frameBytes_));
}

int64_t AudioRing::write(const void* frames, int64_t count)
{
    const int64_t w = write_.load(std::memory_order_relaxed);
    const int64_t n = std::clamp<int64_t>(count, 0, space());
    if (n == 0) return 0;
    copyIn(w, static_cast<const uint8_t*>(frames), n);
    write_.store(w + n, std::memory_order_release);
    return n;
}

void AudioRing::discardWritten() { discard_.store(write_.load(std::memory_order_relaxed), std::memory_order_release); }

int64_t AudioRing::read(void* out, int64_t count)
{
    int64_t r = read_.load(std::memory_order_relaxed);
    r = std::max(r, discard_.load(std::memory_order_acquire));
    // Loaded after discard_, so w is never behind the mark and the clamp's upper bound cannot be
    // negative.
    const int64_t w = write_.load(std::memory_order_acquire);
    const int64_t n = std::clamp<int64_t>(count, 0, w - r);
    if (n > 0) copyOut(r, static_cast<uint8_t*>(out), n);
    // Stored even when n is 0: moving past discarded frames is what gives their room back to
    // space().
    read_.store(r + n, std::memory_order_release);
    return n;
}

int64_t AudioRing::available() const
{
    // r is loaded later and may already have passed w, hence the floor of 0.
    const int64_t w = write_.load(std::memory_order_acquire);
    const int64_t r = std::max(read_.load(std::memory_order_acquire), discard_.load(std::memory_order_acquire));
    return std::max<int64_t>(0, w - r);
}

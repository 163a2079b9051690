#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

// A ring of interleaved sound frames between one producer thread and one consumer thread, without locks: the
// producer writes at its end, the consumer reads from its start, each side owning its own position, so neither
// ever waits for the other or allocates. Positions count frames since creation.
//
// Made by its owner before either side runs; write(), space() and discardWritten() belong to the producer,
// read() to the consumer; the position getters may be called from any thread (a moment's view).
class AudioRing {
public:
    AudioRing(int64_t capacityFrames, int frameBytes);
    AudioRing(const AudioRing&) = delete;
    AudioRing& operator=(const AudioRing&) = delete;

    int64_t capacity() const { return capacity_; }
    int frameBytes() const { return frameBytes_; }

    // Producer: frames that may be written now.
    int64_t space() const;
    // Producer: writes up to space() frames; returns the frames written.
    int64_t write(const void* frames, int64_t count);
    // Producer: the consumer skips everything written so far (what it has not read yet is never played).
    void discardWritten();

    // Consumer: copies up to `count` frames to `out`; returns the frames read (the rest is left untouched).
    int64_t read(void* out, int64_t count);

    int64_t writePosition() const { return write_.load(std::memory_order_acquire); }
    int64_t readPosition() const { return read_.load(std::memory_order_acquire); }
    // Frames written and not yet read or skipped.
    int64_t available() const;

private:
    void copyIn(int64_t at, const uint8_t* from, int64_t count);
    void copyOut(int64_t at, uint8_t* to, int64_t count) const;

    const int64_t capacity_;
    const int frameBytes_;
    std::vector<uint8_t> data_;
    // Each position is stored by its own side only.
    alignas(64) std::atomic<int64_t> write_{0};
    alignas(64) std::atomic<int64_t> read_{0};
    // Set by the producer: the consumer's next read starts here when it stands before it.
    alignas(64) std::atomic<int64_t> discard_{0};
};

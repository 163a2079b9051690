#pragma once

#include <cstddef>
#include <vector>

#include "av/FFmpegSupport.h"

namespace decode_detail {

// A first-in-first-out queue of packets with a fixed capacity. Its packet objects are allocated once, on
// first use, and reused: pushing moves a packet's reference in, popping unreferences it. Owned by one
// VideoDecode; used on its owner's queue only.
class PacketQueue {
public:
    explicit PacketQueue(size_t capacity) : slots_(capacity) {}

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    bool full() const { return count_ == slots_.size(); }
    size_t capacity() const { return slots_.size(); }

    // Moves the reference of `packet` into the queue (the caller's packet is left blank). False when full.
    bool push(AVPacket* packet);
    // The oldest packet (the queue keeps it); nullptr when empty.
    AVPacket* front();
    // Unreferences the oldest packet.
    void pop();
    // Moves the oldest packet's reference into `out` and removes it.
    bool popInto(AVPacket* out);
    void clear();

private:
    std::vector<ff::PacketPtr> slots_;
    size_t first_ = 0;
    size_t count_ = 0;
};

} // namespace decode_detail

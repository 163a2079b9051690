/*
 * Keeps the packets in a ring over the slot vector, where first_ and count_ mark the used slots
 * and a removed packet's slot stays allocated but blank for a later push.
 */
#include "decode/detail/PacketQueue.h"

namespace decode_detail {

bool PacketQueue::push(AVPacket* packet)
{
    if (full() || !packet) return false;
    // With 4 slots, first_ 3 and count_ 2, the next packet goes to slot 1.
    ff::PacketPtr& slot = slots_[(first_ + count_) % slots_.size()];
    if (!slot) slot = ff::makePacket();
    if (!slot) return false;
    av_packet_move_ref(slot.get(), packet);
    ++count_;
    return true;
}

AVPacket* PacketQueue::front()
{
    return count_ ? slots_[first_].get() : nullptr;
}

void PacketQueue::pop()
{
    if (!count_) return;
    av_packet_unref(slots_[first_].get());
    first_ = (first_ + 1) % slots_.size();
    --count_;
}

bool PacketQueue::popInto(AVPacket* out)
{
    if (!count_ || !out) return false;
    // av_packet_move_ref overwrites its target without releasing it, so whatever `out` held goes
    // first.
    av_packet_unref(out);
    av_packet_move_ref(out, slots_[first_].get());
    first_ = (first_ + 1) % slots_.size();
    --count_;
    return true;
}

void PacketQueue::clear()
{
    while (count_) pop();
    first_ = 0;
}

} // namespace decode_detail

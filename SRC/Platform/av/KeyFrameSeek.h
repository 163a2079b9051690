#pragma once

// The one "seek to the key frame at or before t" of the decoders (VideoDecode and the player's forward and
// backward paths), and the rule for the pictures that follow it.

#include <cstdint>
#include <functional>
#include <vector>

#include "av/FFmpegSupport.h"

namespace ff {

// What seekToKeyFrame found. The key packet is the next packet of the stream to decode; `others` are the
// packets of other streams read after it in file order (at most kMaxOtherPackets, the oldest dropped), for a
// caller that plays them.
struct KeyFrameSeekResult {
    enum class Status { Found, NoKeyFrame, Aborted };
    Status status = Status::NoKeyFrame;
    PacketPtr keyPacket;
    // Presentation timestamp of the key packet in stream ticks (its decode timestamp when it has none):
    // pictures the decoder gives out before it are leading pictures of an open group (damaged).
    int64_t keyTimestamp = AV_NOPTS_VALUE;
    // The key packet lies after the target: the stream's first key packet starts after it.
    bool afterTarget = false;
    int demuxerSeeks = 0;
    std::vector<PacketPtr> others;

    bool found() const { return status == Status::Found; }
};

// Packets of other streams kept while looking for the key packet: a second of sound at most rates.
inline constexpr size_t kMaxOtherPackets = 256;

// Positions `context` at the last key packet of `streamIndex` whose presentation timestamp is at or before
// `target` (stream ticks) and reads that packet out. Demuxers that seek by timestamp search (MPEG-TS,
// MPEG-PS) or by imprecise indexes land after it; each retry seeks twice as far back (1, 2, 4, ... s), and
// the last one goes to the start of the file (the first byte where timestamps cannot get there), so a target
// in the first group of pictures finds the first key packet. `aborted` (may be empty) is asked once per packet. Runs on the caller's thread; the
// caller flushes its decoders afterwards.
KeyFrameSeekResult seekToKeyFrame(AVFormatContext* context, int streamIndex, int64_t target,
                                  const std::function<bool()>& aborted = {});

// True for a picture that a fast seek should not show: damaged (the decoder flags it corrupt or reports
// errors), or a leading picture shown before the key packet it was decoded from.
bool isLeadingOrDamaged(const AVFrame* frame, int64_t keyTimestamp);

} // namespace ff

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
    // The key packet has no presentation timestamp: keyTimestamp is a late guess from its decode time and
    // the stream's reordering, good for choosing the key packet but not for telling its pictures apart;
    // LeadingPictures then waits for the key picture itself.
    bool keyTimestampEstimated = false;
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

// The pictures to pass over after a seek, frame by frame in the decoder's output order: leading pictures of
// an open group (shown before the key picture) and, when `alsoDamaged`, damaged ones. The first picture kept
// ends the check. With an estimated key time the key picture is known by its key flag instead, and at most
// kMaxLeadingPictures are passed over. One per seek; the caller's thread.
class LeadingPictures {
public:
    static constexpr int kMaxLeadingPictures = 16;

    LeadingPictures() = default;
    explicit LeadingPictures(const KeyFrameSeekResult& key)
        : keyTimestamp_(key.found() ? key.keyTimestamp : AV_NOPTS_VALUE), estimated_(key.keyTimestampEstimated)
    {
    }
    // For a key packet met while decoding on (not found by seekToKeyFrame): its presentation timestamp, or
    // without one its decode timestamp as an estimate.
    static LeadingPictures forKeyPacket(const AVPacket* key);

    bool active() const { return keyTimestamp_ != AV_NOPTS_VALUE; }
    // True when `frame` is to be dropped.
    bool drop(const AVFrame* frame, bool alsoDamaged);

private:
    int64_t keyTimestamp_ = AV_NOPTS_VALUE;
    bool estimated_ = false;
    int dropped_ = 0;
};

} // namespace ff

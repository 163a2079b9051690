#pragma once

#include <deque>

#include "av/FFmpegSupport.h"
#include "av/KeyFrameSeek.h"
#include "decode/VideoDecode.h"
#include "decode/detail/PacketQueue.h"

// The FFmpeg state behind VideoDecode. Shared by the VideoDecode*.cpp files only.
struct VideoDecode::Private {
    // Packets held between a key packet and the target instead of being decoded: a later key packet can make
    // them useless. 1000 covers 40 s of 25 fps video with one key frame; a longer run is decoded early.
    static constexpr size_t kPacketRingCapacity = 1000;

    // Before a seek: nothing held, queued or decoded ahead; the decoder emptied.
    void dropDecodedPictures();

    // Video side.
    ff::InputContextPtr videoFormat;
    QString videoPath;  // what videoFormat was opened from
    ff::CodecContextPtr videoCodec;
    ff::FramePtr picture;  // the current picture
    ff::FramePtr scratch;  // frames taken out of the decoder before one is accepted
    ff::PacketPtr packet;  // the packet being read
    bool hasPicture = false;
    // The frame after the picture, already out of the decoder: it tells where the picture ends (frames are
    // shown until the next one starts) and is the next picture of forward play.
    ff::FramePtr ahead;
    bool hasAhead = false;
    bool videoDrained = false;  // the end of the input was sent to the decoder
    bool awaitKey = false;      // after an interrupted decode: drop packets until a key packet
    // After a demuxer seek: the key packet it found, to be decoded first, and the pictures to pass over
    // after it (leading pictures of an open group; damaged ones too on a fast seek).
    ff::PacketPtr pendingKey;
    ff::LeadingPictures leading;
    bool sought = false;  // a demuxer seek came after the current picture
    decode_detail::PacketQueue held{kPacketRingCapacity};
    decode_detail::PacketQueue toSend{kPacketRingCapacity + 1};
    ff::SwsPtr scaler;
    // The scaler's conversion (source format and size, output size): a change makes a new one.
    int scalerFormat = -1, scalerWidth = 0, scalerHeight = 0, scalerOutWidth = 0, scalerOutHeight = 0;
    // Memory of the converted pictures, one buffer each, reused once their last holder drops them.
    std::unique_ptr<AVBufferPool, void (*)(AVBufferPool*)> scaledPool{nullptr, [](AVBufferPool* p) { av_buffer_pool_uninit(&p); }};
    size_t scaledPoolBytes = 0;
    int softwareThreads = 1;

    // Sound side.
    ff::InputContextPtr audioFormatOwned;
    AVFormatContext* audioFormat = nullptr;  // audioFormatOwned, or videoFormat when shared
    ff::CodecContextPtr audioCodec;
    ff::FramePtr audioFrame;  // the last decoded audio frame: the reading position
    ff::FramePtr audioScratch;  // receives frames; moved into audioFrame on success
    ff::SwrPtr resampler;
    ff::PacketPtr audioPacket;
    // The packets a seek of the sound read (the key packet first), decoded before the file's next.
    std::deque<ff::PacketPtr> pendingAudio;
    // The first packet of the sound as the fresh decoder got it after open, and the frame it gave: decoders
    // drop the codec's leading samples (Opus pre-skip, Matroska CodecDelay, the encoder's priming marked by
    // the demuxer) on that first packet only, so a decode that starts from it again is trimmed the same way.
    int64_t firstAudioPacketPts = AV_NOPTS_VALUE;
    bool firstAudioPacketSent = false;
    bool awaitFirstAudioFrame = false;
    bool restartedAtFirstPacket = false;
    int64_t firstAudioFramePts = AV_NOPTS_VALUE;
    int64_t firstAudioFrameDuration = 0;
    int firstAudioFrameSamples = 0;

    // Probe.
    ff::InputContextPtr probeFormat;
    ff::CodecContextPtr probeVideoCodec;
    ff::CodecContextPtr probeAudioCodec;
};

namespace decode_detail {

// Software decoding threads: the CPUs the process may use + 1, at most 16; 1 when the count is unknown.
int softwareThreadCount();
// The best stream of the type, else the first of it; -1 without one.
int findStream(AVFormatContext* fc, AVMediaType type);
// The stream's start timestamp, else the file's start in the stream's time base, else `otherwise`.
int64_t streamStartTime(const AVFormatContext* fc, const AVStream* st, int64_t otherwise);
inline bool bothTermsSet(AVRational r)
{
    return r.num != 0 && r.den != 0;
}
// Media time of a timestamp: (ts - start) x time base.
inline double mediaTime(int64_t ts, int64_t start, double timeBase)
{
    return static_cast<double>(ts - start) * timeBase;
}
// The timestamp of a media time, truncated toward zero: start + media / time base.
inline int64_t streamTimestamp(double media, int64_t start, double timeBase)
{
    return static_cast<int64_t>(static_cast<double>(start) + media / timeBase);
}

} // namespace decode_detail

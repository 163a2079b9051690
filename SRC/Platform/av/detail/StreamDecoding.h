#pragma once

// Decoding helpers shared by the av layer's player and asset reader: opening inputs and decoders, item-time
// conversions, the send/receive loop, and the conversions of decoded frames into our picture and sound formats.
// Each object here belongs to one thread at a time (the reader's or the player's decode thread).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "av/FFmpegSupport.h"
#include "av/MediaAsset.h"
#include "av/PixelBuffer.h"
#include "av/SampleBuffer.h"
#include "av/StreamTicks.h"

namespace av_detail {

class PixelBufferPool;

// Sound further than this from the running sample clock is taken as a gap and re-anchored at the frame's time.
inline constexpr double kAudioGapSeconds = 0.1;

// Opens and probes a file for decoding. With `interrupted` (which must outlive the context), opening,
// probing and every later read give up as soon as it reads true. `limits` restricts the protocols and bounds
// each read.
QVResult<ff::InputContextPtr> openInput(const QString& path, const std::atomic<bool>* interrupted = nullptr,
                                        const MediaInputLimits& limits = {});
// A video stream one can play: it has a size and is not an attached (cover) picture.
bool isPlayableVideo(const AVStream* stream);
// The first stream of a type (only playable video counts); -1 when there is none.
int firstStreamIndex(const AVFormatContext* context, MediaType type);
// A decoder for a stream, opened with at most `maxThreads` threads.
QVResult<ff::CodecContextPtr> openDecoder(const AVStream* stream, int maxThreads);
// The container's start time in seconds (item time 0); 0 when unknown.
double containerStartTime(const AVFormatContext* context);

// Item seconds of a decoded frame (its best-effort timestamp), NaN when it has none.
double frameTime(const AVFrame* frame, const AVStream* stream, double startTime);
// Seconds a video frame is shown: its packet duration, else one frame at the stream's rate, else 1/25 s.
double frameDuration(const AVFrame* frame, const AVStream* stream);
// A video stream's ticks in item seconds (item time 0 at `startTime`, the stream's frame grid from its own
// first timestamp), at its nominal rate.
StreamTicks videoTicksOf(const AVStream* stream, double startTime);

// Positions the demuxer so that the next packets of `streamIndex` start at a key frame at or before the item
// time `seconds` (clamped to the start). Returns the FFmpeg code (negative on failure).
int seekBackward(AVFormatContext* context, int streamIndex, double seconds, double startTime);

// Sends one packet (null: end of stream, drains the decoder) and hands every frame it completes to `onFrame`,
// which keeps no reference to the frame beyond the call (it may av_frame_ref or move it). Returns false on a
// decoder error other than needing more input; a damaged packet is skipped with a log line.
bool decodePacket(AVCodecContext* codec, const AVPacket* packet, AVFrame* scratch,
                  const std::function<void(AVFrame*)>& onFrame);

// Picture format asked of a video output: a pixel-format code of PixelBuffer (0: as decoded, planar 4:2:0
// when the decoder gives something else) and a size (0: the frame's own).
struct VideoFormat {
    uint32_t pixelFormat = 0;
    int width = 0;
    int height = 0;
};

// Turns decoded frames into PixelBuffers of one VideoFormat: YUV 4:2:0 frames of their own size are wrapped
// without copying when the format is "as decoded"; everything else goes through swscale with the frame's own
// matrix and range (BT.601 or BT.709 as tagged; untagged SD is BT.601, HD BT.709) into pooled buffers.
class VideoFrameConverter {
public:
    explicit VideoFrameConverter(const VideoFormat& format);
    ~VideoFrameConverter();
    VideoFrameConverter(const VideoFrameConverter&) = delete;
    VideoFrameConverter& operator=(const VideoFrameConverter&) = delete;

    const VideoFormat& format() const { return format_; }
    // Null on a frame it cannot convert (logged once per source format).
    std::shared_ptr<PixelBuffer> convert(const AVFrame* frame);

private:
    VideoFormat format_;
    ff::SwsPtr sws_;
    // What sws_ was made for.
    int srcWidth_ = 0, srcHeight_ = 0, srcFormat_ = -1, dstWidth_ = 0, dstHeight_ = 0, dstFormat_ = -1;
    int srcSpace_ = -1, srcRange_ = -1;
    std::shared_ptr<PixelBufferPool> pool_;
    int failedFormat_ = -2;
};

// Turns decoded audio frames into interleaved samples at one rate, channel count and sample format through
// swresample (downmixing or upmixing as needed). Its output buffer is reused from frame to frame.
class AudioFrameConverter {
public:
    AudioFrameConverter(int sampleRate, int channels, SampleFormat format);
    ~AudioFrameConverter();
    AudioFrameConverter(const AudioFrameConverter&) = delete;
    AudioFrameConverter& operator=(const AudioFrameConverter&) = delete;

    int sampleRate() const { return rate_; }
    int channels() const { return channels_; }
    SampleFormat sampleFormat() const { return format_; }
    int bytesPerFrame() const;

    // Converts one frame (null: drains what the resampler holds back) and returns the frames now at data();
    // -1 on failure.
    int convert(const AVFrame* frame);
    const uint8_t* data() const { return buffer_.data(); }
    // Forgets what the resampler holds back (after a seek).
    void reset();

private:
    bool configure(const AVFrame* frame);

    const int rate_;
    const int channels_;
    const SampleFormat format_;
    ff::SwrPtr swr_;
    int inRate_ = 0, inFormat_ = -1;
    AVChannelLayout inLayout_{};
    std::vector<uint8_t> buffer_;
};

} // namespace av_detail

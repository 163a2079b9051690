#pragma once

// One audio encoder behind one interface: libavcodec's encoders, and AMR-NB through opencore-amrnb where
// libavcodec has no encoder of its own. Used by AssetWriter only; one thread at a time.

#include <functional>
#include <memory>

#include "av/FFmpegSupport.h"

namespace av_detail {

struct AudioCodecParams {
    AVCodecID codecId = AV_CODEC_ID_NONE;
    int sampleRate = 44100;
    int channels = 2;
    int64_t bitRate = 0;   // bits per second; 0: the encoder's default
    int frameSize = 0;     // samples per channel of one input frame; 0: the encoder's own (1024 when it has none)
    bool globalHeader = false;
};

// Receives one encoded packet (timestamps in the codec's timeBase()); the packet stays the caller's.
using PacketSink = std::function<QVResult<void>(AVPacket*)>;

class AudioCodec {
public:
    virtual ~AudioCodec() = default;

    // The encoder for the parameters, opened; errors carry the library's text.
    static QVResult<std::unique_ptr<AudioCodec>> open(const AudioCodecParams& params);

    virtual AVSampleFormat sampleFormat() const = 0;
    virtual int sampleRate() const = 0;
    virtual const AVChannelLayout& channelLayout() const = 0;
    // Samples per channel of every input frame but the last.
    virtual int frameSize() const = 0;
    // True when the last frame may be shorter than frameSize().
    virtual bool acceptsShortLastFrame() const = 0;
    virtual AVRational timeBase() const = 0;
    virtual QVResult<void> copyParameters(AVCodecParameters* par) const = 0;
    // Encodes one frame (does not take it); null drains the encoder. Every packet that comes out goes to sink.
    virtual QVResult<void> encode(const AVFrame* frame, const PacketSink& sink) = 0;
};

std::unique_ptr<AudioCodec> makeAmrNbCodec(const AudioCodecParams& params, QVError& error);

} // namespace av_detail

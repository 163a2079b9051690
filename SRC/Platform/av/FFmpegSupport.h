#pragma once

// The one wrapper around the FFmpeg libraries: owning handles with their deleters, time conversions and
// error texts. Included only by decode, export and av files.

#include <cstdint>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <QString>

#include "foundation/QVError.h"

namespace ff {

struct InputContextDeleter {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
// An output context: closes its AVIO (when the muxer owns a file) and frees the context.
struct OutputContextDeleter {
    void operator()(AVFormatContext* c) const;
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct AudioFifoDeleter {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct DictionaryDeleter {
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};

using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextDeleter>;
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;

inline FramePtr makeFrame() { return FramePtr(av_frame_alloc()); }
inline PacketPtr makePacket() { return PacketPtr(av_packet_alloc()); }

// The FFmpeg text of a negative return code.
QString errorText(int code);
// A QVError in domain "FFmpeg" with the operation's name and the FFmpeg text; code is the FFmpeg code.
QVError error(const char* operation, int code);

// Time-base conversions; AV_NOPTS_VALUE converts to NaN and back.
double toSeconds(int64_t ts, AVRational timeBase);
int64_t fromSeconds(double seconds, AVRational timeBase);

// Rotation in degrees (0, 90, 180, 270) from a stream's display matrix, clockwise as players show it.
int streamRotation(const AVStream* stream);

// The format a deprecated full-range alias (yuvj420p and its kin) stands for; sets *fullRange for an alias and
// leaves it alone otherwise.
AVPixelFormat withoutFullRangeAlias(int format, bool* fullRange);

// Routes the libraries' log into our logging category (once per process).
void installLogCallback();

// The last error line the libraries logged on this thread since clearLastLogError() (needs
// installLogCallback()); an operation that fails adds it to its error so the user sees the library's reason.
QString lastLogError();
void clearLastLogError();
// Appends " (<last error line>)" to the error's description when a line was logged.
void appendLastLogError(QVError& error);

} // namespace ff

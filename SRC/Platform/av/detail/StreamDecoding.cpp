/*
 * Opens media inputs and decoders, converts between stream timestamps and item time, and turns
 * decoded FFmpeg frames into pixel buffers and interleaved sound. A caller opens an input, picks a
 * stream by index, opens its decoder, and passes packets to decodePacket, which hands each frame
 * to a callback. The free functions keep no state between calls, while the two converters cache a
 * scaler or resampler and rebuild it when the input's format changes. Item time is stream time
 * minus a start time, so frame times, ticks and seeks agree only if they are given the same
 * startTime.
 */
#include "av/detail/StreamDecoding.h"

#include <algorithm>
#include <cmath>

#include <QLoggingCategory>

#include "av/MediaInputGuard.h"
#include "av/PixelBuffer.h"
#include "av/PixelBufferPool.h"
#include "foundation/CpuBudget.h"

Q_LOGGING_CATEGORY(lcAvDecode, "quellix.av.decode")

namespace av_detail {

namespace {

// FFmpeg polls this during blocking input, and a nonzero result makes the pending operation give
// up.
int readInterrupted(void* flag)
{
    return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

} // namespace

// An empty protocol list or exactly "file" takes the guarded open; any other list opens directly
// with that list as whitelist. Both routes then probe the streams, since some containers carry too
// few codec parameters in their header.
QVResult<ff::InputContextPtr> openInput(const QString& path, const std::atomic<bool>* interrupted,
                                        const MediaInputLimits& limits)
{
    ff::installLogCallback();
    if (limits.protocols.isEmpty() || limits.protocols == "file") {
        // A file from outside: the guarded open.
        MediaInputGuard::Options options;
        options.interrupted = interrupted;
        auto opened = MediaInputGuard::open(path, options);
        if (!opened) {
            qCInfo(lcAvDecode) << "cannot open" << path << opened.error().localizedDescription();
            return opened.error();
        }
        ff::InputContextPtr context = std::move(opened).value();
        const int rc = avformat_find_stream_info(context.get(), nullptr);
        if (rc < 0) {
            qCInfo(lcAvDecode) << "no stream information in" << path << ff::errorText(rc);
            return ff::error("avformat_find_stream_info", rc);
        }
        return context;
    }
    // Allocated by hand because the interrupt callback has to be in place before
    // avformat_open_input starts reading.
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) return ff::error("avformat_alloc_context", AVERROR(ENOMEM));
    if (interrupted) {
        raw->interrupt_callback.callback = readInterrupted;
        // The context keeps this pointer after the return, so the flag must outlive the returned
        // input.
        raw->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(interrupted);
    }
    const QByteArray name = path.toUtf8();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", limits.protocols.constData(), 0);
    // Protocols differ in which of the two keys they read, so both are set. Entries nobody
    // consumed stay in the dictionary and are released by av_dict_free. Zero or less leaves the
    // protocol's own default.
    if (limits.timeoutMicroseconds > 0) {
        av_dict_set_int(&options, "rw_timeout", limits.timeoutMicroseconds, 0);
        av_dict_set_int(&options, "timeout", limits.timeoutMicroseconds, 0);
    }
    // On failure FFmpeg frees the context itself, so raw gets its owner only after the check;
    // wrapping it earlier would free it twice.
    int rc = avformat_open_input(&raw, name.constData(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
        qCInfo(lcAvDecode) << "cannot open" << path << ff::errorText(rc);
        return ff::error("avformat_open_input", rc);
    }
    ff::InputContextPtr context(raw);
    rc = avformat_find_stream_info(context.get(), nullptr);
    if (rc < 0) {
        qCInfo(lcAvDecode) << "no stream information in" << path << ff::errorText(rc);
        return ff::error("avformat_find_stream_info", rc);
    }
    return context;
}

// Cover art appears as a video stream holding one still picture, hence the disposition test.
bool isPlayableVideo(const AVStream* stream)
{
    const AVCodecParameters* p = stream->codecpar;
    return p->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
           && p->width > 0 && p->height > 0;
}

int firstStreamIndex(const AVFormatContext* context, MediaType type)
{
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* s = context->streams[i];
        if (type == MediaType::Video ? isPlayableVideo(s) : s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            return static_cast<int>(i);
    }
    return -1;
}

// The stream's parameters and the thread settings must be in the context before avcodec_open2,
// which reads them.
QVResult<ff::CodecContextPtr> openDecoder(const AVStream* stream, int maxThreads)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return ff::error("avcodec_find_decoder", AVERROR_DECODER_NOT_FOUND);
    ff::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) return ff::error("avcodec_alloc_context3", AVERROR(ENOMEM));
    int rc = avcodec_parameters_to_context(ctx.get(), stream->codecpar);
    if (rc < 0) return ff::error("avcodec_parameters_to_context", rc);
    ctx->pkt_timebase = stream->time_base;
    // With 16 usable CPUs and maxThreads 4 this gives 4; with 2 CPUs it gives 2. The inner max
    // keeps the upper bound from falling below 1, which std::clamp does not allow.
    ctx->thread_count = std::clamp(CpuBudget::usableCpuCount(), 1, std::max(1, maxThreads));
    // Frame threading delays output by some pictures, so the last ones come out only when the
    // decoder is drained with a null packet.
    ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    rc = avcodec_open2(ctx.get(), codec, nullptr);
    if (rc < 0) return ff::error("avcodec_open2", rc);
    return ctx;
}

// The container counts in microseconds: 1,400,000 becomes 1.4. An unknown start counts as 0.
double containerStartTime(const AVFormatContext* context)
{
    if (!context || context->start_time == AV_NOPTS_VALUE) return 0;
    return static_cast<double>(context->start_time) / AV_TIME_BASE;
}

double frameTime(const AVFrame* frame, const AVStream* stream, double startTime)
{
    int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = frame->pts;
    return ff::toSeconds(ts, stream->time_base) - startTime;
}

double frameDuration(const AVFrame* frame, const AVStream* stream)
{
    if (frame->pkt_duration > 0) {
        const double d = ff::toSeconds(frame->pkt_duration, stream->time_base);
        if (std::isfinite(d) && d > 0) return d;
    }
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) return av_q2d(av_inv_q(rate));
    return 1.0 / 25;
}

// Unlike frameDuration this prefers r_frame_rate, falling back to the average rate. An unknown
// rate is passed as 0, and an invalid time base yields default ticks.
StreamTicks videoTicksOf(const AVStream* stream, double startTime)
{
    if (stream->time_base.num <= 0 || stream->time_base.den <= 0) return {};
    AVRational rate = stream->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = stream->avg_frame_rate;
    const double fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    // The stream's first timestamp in item time: a stream starting at 2.0 seconds with startTime
    // 1.5 gives 0.5.
    const double first =
        stream->start_time != AV_NOPTS_VALUE ? ff::toSeconds(stream->start_time, stream->time_base) - startTime : 0;
    return StreamTicks(av_q2d(stream->time_base), fps, startTime, first);
}

// Lands at or before the requested time, usually on a key frame, so the caller must flush the
// decoder and decode forward to the target. Negative times are clamped to the item's start.
int seekBackward(AVFormatContext* context, int streamIndex, double seconds, double startTime)
{
    const double t = std::max(0.0, seconds) + startTime;
    const AVStream* stream = context->streams[streamIndex];
    int64_t ts = ff::fromSeconds(t, stream->time_base);
    int rc = av_seek_frame(context, streamIndex, ts, AVSEEK_FLAG_BACKWARD);
    // For item time 2 and startTime 1.5 the retry asks for 3,500,000. The code returned is then
    // the retry's, so a failed first attempt does not show.
    if (rc < 0) {
        // Some demuxers seek only on the default stream in the container's time base.
        rc = av_seek_frame(context, -1, static_cast<int64_t>(t * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
    }
    if (rc < 0) qCInfo(lcAvDecode) << "seek to" << seconds << "failed:" << ff::errorText(rc);
    return rc;
}

// A null packet drains the decoder. False means out of memory; damaged data is logged and skipped
// with true. The frame is unreferenced after onFrame returns, so a callback that keeps it must
// take its own reference.
bool decodePacket(AVCodecContext* codec, const AVPacket* packet, AVFrame* scratch,
                  const std::function<void(AVFrame*)>& onFrame)
{
    auto receiveAll = [&]() -> bool {
        for (;;) {
            const int rc = avcodec_receive_frame(codec, scratch);
            // EAGAIN means more input is needed and EOF that draining is complete; both are normal
            // ends.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) {
                qCDebug(lcAvDecode) << "decode error:" << ff::errorText(rc);
                return rc != AVERROR(ENOMEM);
            }
            onFrame(scratch);
            av_frame_unref(scratch);
        }
    };
    int rc = avcodec_send_packet(codec, packet);
    // The decoder refused the packet because output is waiting. The packet was not consumed, so it
    // is sent again once the frames are taken; otherwise it would be lost.
    if (rc == AVERROR(EAGAIN)) {
        if (!receiveAll()) return false;
        rc = avcodec_send_packet(codec, packet);
    }
    if (rc < 0 && rc != AVERROR_EOF) {
        qCDebug(lcAvDecode) << "packet skipped:" << ff::errorText(rc);
        if (rc == AVERROR(ENOMEM)) return false;
    }
    return receiveAll();
}

// --- VideoFrameConverter

namespace {

// Both ranges of a layout map to one FFmpeg format, so convert passes the range to the scaler
// separately.
AVPixelFormat avFormatForCode(uint32_t code)
{
    switch (code) {
    case kPixelFormat32BGRA: return AV_PIX_FMT_BGRA;
    case kPixelFormat420YpCbCr8BiPlanarVideoRange:
    case kPixelFormat420YpCbCr8BiPlanarFullRange: return AV_PIX_FMT_NV12;
    case kPixelFormat420YpCbCr8Planar:
    case kPixelFormat420YpCbCr8PlanarFullRange: return AV_PIX_FMT_YUV420P;
    default: return AV_PIX_FMT_NONE;
    }
}

} // namespace

VideoFrameConverter::VideoFrameConverter(const VideoFormat& format) : format_(format) {}

VideoFrameConverter::~VideoFrameConverter() = default;

// A zero in format_ means "as the source", for each dimension separately: 640 by 0 on a 1920x1080
// frame gives 640x1080. Returns null for an unusable frame, an unsupported format or a failed
// conversion.
std::shared_ptr<PixelBuffer> VideoFrameConverter::convert(const AVFrame* frame)
{
    if (!frame || frame->width <= 0 || frame->height <= 0 || !frame->data[0]) return nullptr;
    const int dstW = format_.width > 0 ? format_.width : frame->width;
    const int dstH = format_.height > 0 ? format_.height : frame->height;
    bool srcFull = frame->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat srcFmt = ff::withoutFullRangeAlias(frame->format, &srcFull);
    uint32_t code = format_.pixelFormat;
    // With no format requested and no resize, the frame is wrapped without conversion. If it
    // cannot be wrapped, it becomes planar 4:2:0 in the source's range.
    if (code == 0) {
        if (dstW == frame->width && dstH == frame->height) {
            if (auto wrapped = PixelBuffer::wrapFrame(frame)) return wrapped;
        }
        code = srcFull ? kPixelFormat420YpCbCr8PlanarFullRange : kPixelFormat420YpCbCr8Planar;
    }
    const AVPixelFormat dstFmt = avFormatForCode(code);
    if (dstFmt == AV_PIX_FMT_NONE) return nullptr;
    const bool dstFull = code == kPixelFormat32BGRA || code == kPixelFormat420YpCbCr8BiPlanarFullRange
                         || code == kPixelFormat420YpCbCr8PlanarFullRange;
    const ColorMatrix matrix = colorMatrixOfFrame(frame);
    const int space = swsColorspaceOf(matrix);

    // Matrix and range belong to the key because they are set on the scaler once, when it is
    // built; omitting them would keep old colours after a mid-stream change.
    if (!sws_ || srcWidth_ != frame->width || srcHeight_ != frame->height || srcFormat_ != srcFmt
        || dstWidth_ != dstW || dstHeight_ != dstH || dstFormat_ != static_cast<int>(code) || srcSpace_ != space
        || srcRange_ != static_cast<int>(srcFull)) {
        sws_.reset(sws_getContext(frame->width, frame->height, srcFmt, dstW, dstH, dstFmt, SWS_BILINEAR, nullptr,
                                  nullptr, nullptr));
        if (!sws_) {
            // A failure would repeat on every frame, so the warning is given once until a
            // different format fails.
            if (failedFormat_ != frame->format) {
                failedFormat_ = frame->format;
                qCWarning(lcAvDecode) << "no conversion from" << av_get_pix_fmt_name(srcFmt) << "to"
                                      << av_get_pix_fmt_name(dstFmt);
            }
            return nullptr;
        }
        // The same coefficients on both sides keep the source's matrix, which is why the output is
        // tagged with it below.
        const int* coefficients = sws_getCoefficients(space);
        sws_setColorspaceDetails(sws_.get(), coefficients, srcFull ? 1 : 0, coefficients, dstFull ? 1 : 0, 0,
                                 1 << 16, 1 << 16);
        srcWidth_ = frame->width;
        srcHeight_ = frame->height;
        srcFormat_ = srcFmt;
        dstWidth_ = dstW;
        dstHeight_ = dstH;
        dstFormat_ = static_cast<int>(code);
        srcSpace_ = space;
        srcRange_ = srcFull ? 1 : 0;
    }
    // The pool depends on the output alone, so a change of source format with the same output
    // keeps it.
    if (!pool_ || pool_->pixelFormat() != code || pool_->width() != dstW || pool_->height() != dstH)
        pool_ = PixelBufferPool::create(code, dstW, dstH);
    std::shared_ptr<PixelBuffer> out = pool_->take();
    if (!out) return nullptr;
    // Unused planes stay null: BGRA fills one entry, NV12 two, planar 4:2:0 three.
    uint8_t* dst[4] = {nullptr, nullptr, nullptr, nullptr};
    int dstStride[4] = {0, 0, 0, 0};
    for (int i = 0; i < out->planeCount(); ++i) {
        dst[i] = out->baseAddressOfPlane(i);
        dstStride[i] = out->bytesPerRowOfPlane(i);
    }
    sws_scale(sws_.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    out->setColorMatrix(matrix);
    return out;
}

// --- AudioFrameConverter

AudioFrameConverter::AudioFrameConverter(int sampleRate, int channels, SampleFormat format)
    : rate_(sampleRate), channels_(channels), format_(format)
{
}

AudioFrameConverter::~AudioFrameConverter()
{
    av_channel_layout_uninit(&inLayout_);
}

// One sample for each channel: stereo Int16 takes 4 bytes.
int AudioFrameConverter::bytesPerFrame() const
{
    return channels_ * bytesPerSample(format_);
}

// Also discards samples held inside the resampler, so sound from before a jump does not leak into
// what follows. The next frame configures it afresh.
void AudioFrameConverter::reset()
{
    swr_.reset();
    inRate_ = 0;
    inFormat_ = -1;
    av_channel_layout_uninit(&inLayout_);
}

bool AudioFrameConverter::configure(const AVFrame* frame)
{
    AVChannelLayout layout{};
    // A frame that gives only a channel count gets the default layout for it: 2 becomes stereo,
    // and 0 is treated as mono.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0)
        av_channel_layout_default(&layout, std::max(1, frame->ch_layout.nb_channels));
    else if (av_channel_layout_copy(&layout, &frame->ch_layout) < 0)
        return false;
    if (swr_ && inRate_ == frame->sample_rate && inFormat_ == frame->format
        && av_channel_layout_compare(&inLayout_, &layout) == 0) {
        av_channel_layout_uninit(&layout);
        return true;
    }
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, channels_);
    SwrContext* raw = nullptr;
    const AVSampleFormat outFormat = format_ == SampleFormat::Int16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
    int rc = swr_alloc_set_opts2(&raw, &outLayout, outFormat, rate_, &layout,
                                 static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    // Owned before the result is checked, so a failed swr_init still frees it.
    ff::SwrPtr swr(raw);
    if (rc >= 0) rc = swr_init(swr.get());
    av_channel_layout_uninit(&outLayout);
    if (rc < 0) {
        qCWarning(lcAvDecode) << "cannot resample:" << ff::errorText(rc);
        av_channel_layout_uninit(&layout);
        swr_.reset();
        return false;
    }
    swr_ = std::move(swr);
    inRate_ = frame->sample_rate;
    inFormat_ = frame->format;
    av_channel_layout_uninit(&inLayout_);
    // A plain assignment hands over any memory the layout owns, so the local copy must not be
    // uninitialised after this.
    inLayout_ = layout;
    return true;
}

// Returns the number of sample frames written to buffer_, 0 for none and -1 on failure. A null
// frame flushes the resampler's tail. The next call overwrites the buffer.
int AudioFrameConverter::convert(const AVFrame* frame)
{
    if (frame) {
        if (frame->nb_samples <= 0 || frame->sample_rate <= 0) return 0;
        if (!configure(frame)) return -1;
    }
    if (!swr_) return 0;
    const int inSamples = frame ? frame->nb_samples : 0;
    // An upper bound that includes samples held from earlier calls: 1024 samples from 44100 to
    // 48000 Hz need about 1115, plus those.
    const int capacity = swr_get_out_samples(swr_.get(), inSamples);
    if (capacity <= 0) return 0;
    const size_t bytes = static_cast<size_t>(capacity) * static_cast<size_t>(bytesPerFrame());
    // The buffer never shrinks here, so its size does not tell how much sound it holds; use the
    // returned count times bytesPerFrame().
    if (buffer_.size() < bytes) buffer_.resize(bytes);
    uint8_t* out = buffer_.data();
    // extended_data also reaches planar channels beyond the eight that data can hold.
    const uint8_t** in = frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr;
    const int n = swr_convert(swr_.get(), &out, capacity, in, inSamples);
    if (n < 0) {
        qCDebug(lcAvDecode) << "resample failed:" << ff::errorText(n);
        return -1;
    }
    return n;
}

} // namespace av_detail

ColorMatrix colorMatrixOfFrame(const AVFrame* frame)
{
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709: return ColorMatrix::BT709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_FCC: return ColorMatrix::BT601;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return ColorMatrix::BT2020;
    // Untagged frames are judged by size: 1280x720 counts as BT.709, 720x576 as BT.601.
    default: return frame->width >= 1280 || frame->height > 576 ? ColorMatrix::BT709 : ColorMatrix::BT601;
    }
}

int swsColorspaceOf(ColorMatrix matrix)
{
    switch (matrix) {
    case ColorMatrix::BT709: return SWS_CS_ITU709;
    case ColorMatrix::BT2020: return SWS_CS_BT2020;
    case ColorMatrix::BT601: break;
    }
    return SWS_CS_ITU601;
}

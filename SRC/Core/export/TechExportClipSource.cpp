#include "export/TechExportClipSource.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include <QLoggingCategory>

#include "av/FFmpegSupport.h"
#include "av/MediaInputGuard.h"
#include "av/PixelBuffer.h"
#include "av/PixelBufferPool.h"
#include "export/detail/BoundedQueue.h"
#include "foundation/CpuBudget.h"
#include "foundation/Dispatch.h"
#include "model/QVAnimation.h"
#include "model/QVCropFilter.h"
#include "model/QVFilterSource.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVProject.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVRemoveBackgroundFilter.h"
#include "model/QVRenderParameter.h"
#include "model/QVTransformParameter.h"
#include "model/QVTransition.h"
#include "model/QVTransitionParameter.h"

Q_LOGGING_CATEGORY(lcClipSource, "quellix.export.clip")

namespace {

// What the compositor counts as no change of a picture adjustment, and of a placement value.
constexpr double kAdjustThreshold = 0.01;
constexpr double kPlacementThreshold = 0.001;
// A time this far past the last picture of the file's data is past its end: the file holds less than its
// clip (it was cut short since it was probed).
constexpr double kPastTheData = 1.0;
// How often a decoder waiting for room looks at its stop flag.
constexpr std::chrono::milliseconds kPushPoll{200};

bool nearly(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

// Key frames of the picture (the speed is the clip's speed curve).
bool noKeyFrames(const QVKeyFramesParameter* k)
{
    return !k || (k->keyframePoints().isEmpty() && k->anchorPointArray().isEmpty() && k->positionArray().isEmpty() &&
                  k->scaleArray().isEmpty() && k->rotateArray().isEmpty() && k->opacityArray().isEmpty() &&
                  k->tailorArray().isEmpty());
}

// A transition the compositor honours: of a real type and length, and not hidden.
bool activeTransition(const QVTransition* t)
{
    return t && !t->isHidden() && t->transitionType() != 0 && t->duration() > 0;
}

bool noPictureSettings(const QVRenderParameter* p)
{
    if (!p) return true;
    for (const auto& filter : p->filters())
        if (filter && !filter->filterHidden()) return false;
    if (p->removeBGFilter() && p->enableRemoveBgFilter()) return false;
    if (p->cropFilter() && p->cropFilter()->cropType() != 0) return false;
    if (p->mirrorType() != 0 || p->specialEffectType() != 0) return false;
    if (std::fabs(p->hue()) > kAdjustThreshold || std::fabs(p->brightness()) > kAdjustThreshold ||
        std::fabs(p->saturation()) > kAdjustThreshold || std::fabs(p->lightness()) > kAdjustThreshold ||
        std::fabs(p->contrast()) > kAdjustThreshold)
        return false;
    return !p->isSupportShadow() && !p->isSupportHighlight() && p->isSupportColorTemp() == 0 && !p->isSupportTint() &&
           !p->isSupportSharpen();
}

bool noPlacement(const QVTransformParameter* t)
{
    if (!t) return true;
    // The anchor only moves what a scale or a turn does.
    return nearly(t->scalePoint().x(), 1, kPlacementThreshold) && nearly(t->scalePoint().y(), 1, kPlacementThreshold) &&
           std::fabs(t->rotate()) < kPlacementThreshold && nearly(t->opacity(), 1, kPlacementThreshold);
}

// What a scaler was made for: the decoded frames' size, format and range.
struct ScalerInput {
    int width = 0, height = 0, format = AV_PIX_FMT_NONE;
    bool fullRange = false;
    bool operator==(const ScalerInput&) const = default;
};

bool isFullRange(int format, int colorRange)
{
    return colorRange == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
           format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}

// Y'CbCr or grey samples without alpha that the scaler reads: the formats that go to planar 4:2:0 without a
// matrix or a background.
bool isConvertibleFormat(int format)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(format));
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_PAL |
                                 AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_BAYER)) ||
        format == AV_PIX_FMT_XYZ12LE || format == AV_PIX_FMT_XYZ12BE)
        return false;
    return sws_isSupportedInput(AVPixelFormat(format)) > 0;
}

// Scaler threads: one for each 1080p picture's worth of source pixels, up to the usable CPUs. A smaller
// picture converts faster on one thread than the hand-over to others costs.
int scalerThreadsFor(int width, int height)
{
    const int64_t perThread = int64_t(1920) * 1080;
    const auto wanted = int((int64_t(width) * height + perThread / 2) / perThread);
    return std::clamp(wanted, 1, CpuBudget::usableCpuCount());
}

// A scaler from `in` to planar 4:2:0 at the given size in the same range: between Y'CbCr formats it keeps
// the samples' matrix. Its work is split into bands of output rows over its threads (each band reads what it
// needs of the whole input, so band edges are exact). Null when the conversion is not possible.
ff::SwsPtr makeScaler(const ScalerInput& in, int width, int height)
{
    ff::SwsPtr sws(sws_alloc_context());
    if (!sws) return nullptr;
    SwsContext* c = sws.get();
    const bool shrinks = int64_t(width) * height < int64_t(in.width) * in.height;
    const bool set =
        av_opt_set_int(c, "srcw", in.width, 0) >= 0 && av_opt_set_int(c, "srch", in.height, 0) >= 0 &&
        av_opt_set_pixel_fmt(c, "src_format", AVPixelFormat(in.format), 0) >= 0 && av_opt_set_int(c, "dstw", width, 0) >= 0 &&
        av_opt_set_int(c, "dsth", height, 0) >= 0 && av_opt_set_pixel_fmt(c, "dst_format", AV_PIX_FMT_YUV420P, 0) >= 0 &&
        av_opt_set_int(c, "sws_flags", (shrinks ? SWS_AREA : SWS_BILINEAR) | SWS_ACCURATE_RND, 0) >= 0 &&
        av_opt_set_int(c, "src_range", in.fullRange ? 1 : 0, 0) >= 0 &&
        av_opt_set_int(c, "dst_range", in.fullRange ? 1 : 0, 0) >= 0 &&
        av_opt_set_int(c, "threads", scalerThreadsFor(in.width, in.height), 0) >= 0;
    if (!set || sws_init_context(c, nullptr, nullptr) < 0) return nullptr;
    return sws;
}

void keepPoolMemory(void*, uint8_t*) {}

// Frame threads of the decoder: kDecoderThreads for each 1080p picture's worth of pixels, up to the usable
// CPUs (a 4K picture decodes about four times slower than a 1080p one).
int decoderThreadsFor(int width, int height)
{
    const int64_t perPair = int64_t(1920) * 1080;
    const auto pairs = int((int64_t(width) * height + perPair - 1) / perPair);
    return std::clamp(pairs * TechExportClipSource::kDecoderThreads, TechExportClipSource::kDecoderThreads,
                      std::max(TechExportClipSource::kDecoderThreads, CpuBudget::usableCpuCount()));
}

// One decoded picture and the media seconds it starts at.
struct Decoded {
    double time = 0;
    std::shared_ptr<PixelBuffer> picture;
};

} // namespace

// The file and its decoder, owned by the decode queue once decoding starts; the queue of pictures between
// the decode queue and the frame loop.
struct TechExportClipSource::Impl {
    ff::InputContextPtr input;
    ff::CodecContextPtr codec;
    int stream = -1;
    AVRational timeBase{1, 1};
    int64_t startTicks = 0;
    double trim = 0;  // media seconds at project time 0
    double slack = 0; // a frame starting this much after a time still counts as showing at it

    // The output's size. Pictures of another size or format are converted on the decode queue in one scaler
    // pass into pooled planar 4:2:0 buffers, averaged over the source pixels each covers when they shrink (as
    // the compositor's sampler does), bilinear when they grow; matrix and range stay the file's.
    int outWidth = 0, outHeight = 0;
    ff::SwsPtr scaler;
    ScalerInput scalerInput;
    std::shared_ptr<av_detail::PixelBufferPool> pool;

    export_detail::BoundedQueue<Decoded> pictures{kPicturesAhead};
    std::atomic<bool> stop{false};
    std::shared_ptr<DispatchQueue> decodeQueue;

    // Frame loop thread only.
    bool started = false;
    std::optional<Decoded> current; // the latest picture at or before the last request
    std::optional<Decoded> ahead;   // the next picture, taken from the queue but not shown yet

    // Decode queue: the whole file, picture by picture, into `pictures`; closes it at the end.
    void decodeAll()
    {
        ff::PacketPtr packet = ff::makePacket();
        ff::FramePtr frame = ff::makeFrame();
        bool draining = false;
        double lastTime = 0;
        while (!stop) {
            if (!draining) {
                const int rc = av_read_frame(input.get(), packet.get());
                if (rc < 0) {
                    if (rc != AVERROR_EOF) qCWarning(lcClipSource).noquote() << "read:" << ff::errorText(rc);
                    draining = true;
                    avcodec_send_packet(codec.get(), nullptr);
                } else {
                    const bool ours = packet->stream_index == stream;
                    const int sent = ours ? avcodec_send_packet(codec.get(), packet.get()) : 0;
                    av_packet_unref(packet.get());
                    if (sent < 0 && sent != AVERROR(EAGAIN))
                        qCWarning(lcClipSource).noquote() << "decode:" << ff::errorText(sent);
                    if (!ours) continue;
                }
            }
            for (;;) {
                const int rc = avcodec_receive_frame(codec.get(), frame.get());
                if (rc == AVERROR(EAGAIN)) break;
                if (rc < 0) {
                    if (rc != AVERROR_EOF) qCWarning(lcClipSource).noquote() << "decode:" << ff::errorText(rc);
                    pictures.close(false);
                    return;
                }
                const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
                Decoded d;
                d.time = ts == AV_NOPTS_VALUE ? lastTime : ff::toSeconds(ts - startTicks, timeBase);
                lastTime = d.time;
                d.picture = picture(*frame);
                av_frame_unref(frame.get());
                if (!d.picture) continue;
                for (;;) {
                    const auto pushed = pictures.push(d, kPushPoll);
                    if (pushed == export_detail::BoundedQueue<Decoded>::Push::Queued) break;
                    if (pushed == export_detail::BoundedQueue<Decoded>::Push::Closed || stop) return;
                }
            }
        }
        pictures.close(false);
    }

    // Decode queue: the frame as the encoder's picture: its own planes when they are planar 4:2:0 at the
    // output's size, else converted into a pooled buffer.
    std::shared_ptr<PixelBuffer> picture(const AVFrame& frame)
    {
        const bool plain = frame.format == AV_PIX_FMT_YUV420P || frame.format == AV_PIX_FMT_YUVJ420P;
        if (plain && frame.width == outWidth && frame.height == outHeight)
            return PixelBuffer::wrapFrame(&frame); // a reference of its own
        return converted(frame);
    }

    std::shared_ptr<PixelBuffer> converted(const AVFrame& frame)
    {
        const ScalerInput in{frame.width, frame.height, frame.format, isFullRange(frame.format, frame.color_range)};
        if (!scaler || !(in == scalerInput)) {
            scaler = makeScaler(in, outWidth, outHeight);
            scalerInput = in;
            if (!scaler) {
                qCWarning(lcClipSource).noquote() << "no conversion from" << av_get_pix_fmt_name(AVPixelFormat(in.format))
                                                  << in.width << "x" << in.height;
                return nullptr;
            }
        }
        const uint32_t format = in.fullRange ? kPixelFormat420YpCbCr8PlanarFullRange : kPixelFormat420YpCbCr8Planar;
        if (!pool || pool->pixelFormat() != format) pool = av_detail::PixelBufferPool::create(format, outWidth, outHeight);
        std::shared_ptr<PixelBuffer> out = pool ? pool->take() : nullptr;
        if (!out) return nullptr;
        // The pooled planes as the scaler's destination: a reference that frees nothing, so that it writes into
        // them rather than into buffers of its own.
        ff::FramePtr dst = ff::makeFrame();
        if (!dst) return nullptr;
        dst->format = AV_PIX_FMT_YUV420P;
        dst->width = outWidth;
        dst->height = outHeight;
        dst->buf[0] = av_buffer_create(out->baseAddressOfPlane(0), size_t(out->bytesPerRowOfPlane(0)) * size_t(outHeight),
                                       keepPoolMemory, nullptr, 0);
        if (!dst->buf[0]) return nullptr;
        for (int i = 0; i < 3; ++i) {
            dst->data[i] = out->baseAddressOfPlane(i);
            dst->linesize[i] = out->bytesPerRowOfPlane(i);
        }
        if (const int rc = sws_scale_frame(scaler.get(), dst.get(), &frame); rc < 0) {
            qCWarning(lcClipSource).noquote() << "convert:" << ff::errorText(rc);
            return nullptr;
        }
        out->setColorMatrix(colorMatrixOfFrame(&frame));
        return out;
    }

    // Frame loop thread: the picture that shows at media time `m`, waiting for the decoder as needed. Null
    // with `timedOut` when the decoder did not deliver in time.
    const Decoded* pictureAt(double m, bool& timedOut)
    {
        timedOut = false;
        for (;;) {
            if (!ahead) {
                if (pictures.closedAndEmpty()) break;
                ahead = pictures.pop(std::chrono::milliseconds(int64_t(kPictureWait * 1000)));
                if (!ahead) {
                    if (pictures.closedAndEmpty()) break;
                    timedOut = true;
                    return nullptr;
                }
            }
            if (ahead->time > m + slack) break;
            current = std::move(ahead);
            ahead.reset();
        }
        // Before the first picture: the first one; past the last: the last one.
        if (current) return &*current;
        return ahead ? &*ahead : nullptr;
    }
};

TechExportClipSource::TechExportClipSource() : d_(std::make_shared<Impl>()) {}

TechExportClipSource::~TechExportClipSource()
{
    d_->stop = true;
    d_->pictures.close(true); // the decoder waiting for room returns; its block holds what it uses
}

bool TechExportClipSource::isPlainClip(const QVProjectSnapshot& project, QSizeF renderSize)
{
    const QSizeF canvas = project.videoSize;
    if (!(canvas.width() >= 2 && canvas.height() >= 2) || !(renderSize.width() >= 2 && renderSize.height() >= 2))
        return false;
    // The canvas's own shape, within the rounding of an even size.
    const double aspect = canvas.width() / canvas.height();
    if (std::fabs(renderSize.width() - renderSize.height() * aspect) > 2.0) return false;

    std::shared_ptr<const QVClipSnapshot> clip;
    for (const auto& c : project.clips) {
        if (!c) continue;
        if (c->sourceType == QVSource::kSourceTypeAudio) continue;
        if (clip) return false;
        clip = c;
    }
    if (!clip || clip->sourceType != QVSource::kSourceTypeVideo || clip->hidden || !clip->isFileExist) return false;
    if (std::fabs(clip->startTime) > 1e-6 || clip->endTime() < project.duration - 1e-6) return false;
    if (!nearly(clip->speed, 1, 1e-9) || clip->isReverse) return false;
    for (const QPointF& point : clip->speedPoints)
        if (!nearly(point.y(), 1, 1e-9)) return false;
    if (clip->baseFrame != QRectF(QPointF(0, 0), canvas) || clip->originalSize != canvas) return false;
    if (!noKeyFrames(clip->keyFrames.get()) || !noPictureSettings(clip->renderParameter.get()) ||
        !noPlacement(clip->transformParameter.get()))
        return false;
    if (clip->transitionParameter && (activeTransition(clip->transitionParameter->headTransition().get()) ||
                                      activeTransition(clip->transitionParameter->tailTransition().get())))
        return false;
    if (clip->animation && clip->animation->animationType() != QVAnimation::kKindNone) return false;
    return !clip->text && !clip->filterSource;
}

std::shared_ptr<TechExportClipSource> TechExportClipSource::make(const std::shared_ptr<QVProject>& project,
                                                                 QSizeF renderSize, FallbackFactory fallback)
{
    const auto snapshot = project ? project->snapshot() : nullptr;
    if (!snapshot || !isPlainClip(*snapshot, renderSize)) return nullptr;
    std::shared_ptr<const QVClipSnapshot> clip;
    for (const auto& c : snapshot->clips)
        if (c && c->sourceType == QVSource::kSourceTypeVideo) clip = c;

    std::shared_ptr<TechExportClipSource> source(new TechExportClipSource);
    Impl& d = *source->d_;
    auto opened = MediaInputGuard::open(clip->filePath);
    if (!opened) return nullptr;
    d.input = std::move(opened).value();
    AVFormatContext* raw = d.input.get();
    if (avformat_find_stream_info(raw, nullptr) < 0) return nullptr;
    d.stream = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (d.stream < 0) return nullptr;
    AVStream* st = raw->streams[d.stream];
    const AVCodecParameters* par = st->codecpar;
    const AVRational sar = par->sample_aspect_ratio;
    const bool squarePixels = sar.num == 0 || sar.num == sar.den;
    if (!isConvertibleFormat(par->format) || !squarePixels || ff::streamRotation(st) != 0 ||
        par->width != int(snapshot->videoSize.width()) || par->height != int(snapshot->videoSize.height())) {
        qCInfo(lcClipSource) << "through the compositor:" << clip->filePath
                             << "has alpha, RGB, a turn, non-square pixels or another size than the canvas";
        return nullptr;
    }
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder) return nullptr;
    d.codec.reset(avcodec_alloc_context3(decoder));
    if (!d.codec || avcodec_parameters_to_context(d.codec.get(), par) < 0) return nullptr;
    d.codec->thread_count = decoderThreadsFor(par->width, par->height);
    d.codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(d.codec.get(), decoder, nullptr) < 0) return nullptr;
    for (unsigned i = 0; i < raw->nb_streams; ++i)
        if (int(i) != d.stream) raw->streams[i]->discard = AVDISCARD_ALL;
    d.outWidth = int(std::lround(renderSize.width()));
    d.outHeight = int(std::lround(renderSize.height()));
    if (d.outWidth < 2 || d.outHeight < 2 || d.outWidth > PixelBuffer::kMaxSide || d.outHeight > PixelBuffer::kMaxSide)
        return nullptr;
    // The first picture's conversion is made here, so that a file the scaler cannot read takes the compositor.
    const ScalerInput first{par->width, par->height, par->format, isFullRange(par->format, par->color_range)};
    const bool wraps = (par->format == AV_PIX_FMT_YUV420P || par->format == AV_PIX_FMT_YUVJ420P) &&
                       par->width == d.outWidth && par->height == d.outHeight;
    if (!wraps) {
        d.scaler = makeScaler(first, d.outWidth, d.outHeight);
        if (!d.scaler) return nullptr;
        d.scalerInput = first;
    }

    d.timeBase = st->time_base;
    d.startTicks = st->start_time != AV_NOPTS_VALUE ? st->start_time
                   : raw->start_time != AV_NOPTS_VALUE ? av_rescale_q(raw->start_time, AV_TIME_BASE_Q, st->time_base)
                                                       : 0;
    const double tick = av_q2d(st->time_base);
    const double rate = av_q2d(st->avg_frame_rate) > 0 ? av_q2d(st->avg_frame_rate) : av_q2d(st->r_frame_rate);
    d.slack = std::max(1e-6, rate > 0 ? std::min(tick, 0.25 / rate) : tick);
    d.trim = std::max(0.0, clip->trimLocation);
    if (d.trim > 0) {
        // The key frame at or before the trim start; the pictures before the trim are passed over.
        const int64_t target = d.startTicks + ff::fromSeconds(d.trim, st->time_base);
        if (av_seek_frame(raw, d.stream, target, AVSEEK_FLAG_BACKWARD) < 0) return nullptr;
    }
    source->fallbackFactory_ = std::move(fallback);
    return source;
}

std::shared_ptr<TechExportFrameSource> TechExportClipSource::fallback()
{
    if (!fallback_ && fallbackFactory_) {
        fallback_ = fallbackFactory_();
        fallbackFactory_ = nullptr;
        if (fallback_ && planeEncoding_) fallback_->setPlaneEncoding(planeEncoding_->first, planeEncoding_->second);
    }
    return fallback_;
}

void TechExportClipSource::setPlaneEncoding(ColorMatrix matrix, bool fullRange)
{
    // The planes of this source keep the file's own matrix and range, which they are tagged with.
    planeEncoding_ = std::make_pair(matrix, fullRange);
}

void TechExportClipSource::previewForTime(double, std::function<void()> completion)
{
    if (completion) completion();
}

void TechExportClipSource::encoderForTime(double seconds, const std::optional<QVWaterMark>& waterMark, bool isNeedYUV,
                                          FrameCompletion completion)
{
    if (!isNeedYUV || waterMark || fallback_) {
        if (const auto other = fallback()) {
            other->encoderForTime(seconds, waterMark, isNeedYUV, std::move(completion));
            return;
        }
        completion(QVError::make(QStringLiteral("TechExportClipSource"), -1,
                                 QStringLiteral("the picture needs the compositor, which could not be made")));
        return;
    }
    Impl& d = *d_;
    if (!d.started) {
        d.started = true;
        d.decodeQueue = DispatchQueue::createSerial(QStringLiteral("TechExportClipDecode"));
        d.decodeQueue->async([state = d_] { state->decodeAll(); });
    }
    bool timedOut = false;
    const double mediaTime = d.trim + std::max(0.0, seconds);
    const Decoded* picture = d.pictureAt(mediaTime, timedOut);
    // The last picture is not repeated past the end of the data.
    if (picture && !d.ahead && d.pictures.closedAndEmpty() && mediaTime > picture->time + kPastTheData) {
        completion(QVError::make(TechExportFrameSource::kEndOfDataDomain, 0, QStringLiteral("the file's data has ended")));
        return;
    }
    if (!picture) {
        if (timedOut)
            completion(QVError::make(TechExportFrameSource::kTimedOutDomain, 0,
                                     QStringLiteral("a picture was not decoded in time")));
        else
            completion(QVError::make(QStringLiteral("TechExportClipSource"), -1, QStringLiteral("the clip has no picture")));
        return;
    }
    TechExportFrame frame;
    frame.renderTime = seconds;
    frame.picture = picture->picture;
    frame.matrix = picture->picture->colorMatrix();
    frame.fullRange = picture->picture->isFullRange();
    completion(frame);
}

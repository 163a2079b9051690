/*
 * Opens a media file through FFmpeg, sets up its video and sound decoding, and converts between
 * play time, media time and frame index along a speed curve. open probes the container, then tries
 * the video and the sound stream; once probing has worked, it fails only if neither is usable.
 * openVideoStream sets the rate and tick data that the index functions read. The curve functions
 * share speedPoints_, whose starts are media times and must ascend, with speed 1 before the first
 * point.
 */
#include "decode/VideoDecode.h"

#include <algorithm>
#include <cmath>

#include <QFileInfo>

#include "decode/detail/DecodeLog.h"
#include "av/MediaInputGuard.h"
#include "foundation/CpuBudget.h"
#include "decode/detail/VideoDecodePrivate.h"

Q_LOGGING_CATEGORY(lcDecode, "quellix.decode", QtInfoMsg)

namespace decode_detail {

int softwareThreadCount()
{
    // One thread more than the usable CPUs, at most 16: 8 CPUs give 9, 32 give 16.
    return std::min(CpuBudget::usableCpuCount() + 1, 16);
}

int findStream(AVFormatContext* fc, AVMediaType type)
{
    const int index = av_find_best_stream(fc, type, -1, -1, nullptr, 0);
    if (index >= 0) return index;
    // FFmpeg's choice can come up empty though a stream of the type exists, for example sound
    // whose channel count is unknown; the first such stream is then taken.
    for (unsigned i = 0; i < fc->nb_streams; ++i)
        if (fc->streams[i]->codecpar->codec_type == type) return static_cast<int>(i);
    return -1;
}

int64_t streamStartTime(const AVFormatContext* fc, const AVStream* st, int64_t otherwise)
{
    if (st->start_time != AV_NOPTS_VALUE) return st->start_time;
    // The container's start is in microseconds and is converted to the stream's units: 500000
    // becomes 45000 in a 1/90000 time base.
    if (fc->start_time != AV_NOPTS_VALUE) return av_rescale_q(fc->start_time, AV_TIME_BASE_Q, st->time_base);
    return otherwise;
}

} // namespace decode_detail

namespace {

using decode_detail::bothTermsSet;

// Text after the path's last ".", as written.
QString extensionOf(const QString& path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot + 1);
}

} // namespace

std::unique_ptr<VideoDecode> VideoDecode::create()
{
    return std::unique_ptr<VideoDecode>(new VideoDecode);
}

VideoDecode::VideoDecode() : d_(std::make_unique<Private>())
{
    ff::installLogCallback();
}

VideoDecode::~VideoDecode()
{
    close();
}

bool VideoDecode::openShared(const QString& path, int channels, int sampleRate)
{
    shareFormatContext = true;
    return open(path, channels, sampleRate);
}

bool VideoDecode::open(const QString& path, int channels, int sampleRate)
{
    if (path.isEmpty()) return false;
    if (opened_) {
        qCWarning(lcDecode) << "open: the decoder is already open";
        return false;
    }
    // Set before anything can fail, so a call after a failed open is refused as well.
    opened_ = true;
    extension = extensionOf(path);
    videoFailed = false;
    noAudio = false;
    // Stays in force when no video stream is opened, so the index functions still have a rate.
    fps = 25;
    targetChannels = channels;
    targetSampleRate = sampleRate;

    MediaInputGuard::Options options;
    // Asks the demuxer to fill in missing presentation times; the plus sign adds the flag to the
    // defaults.
    options.extra = {{QByteArrayLiteral("fflags"), QByteArrayLiteral("+genpts")}};
    auto opened = MediaInputGuard::open(path, options);
    if (!opened) {
        qCWarning(lcDecode).noquote() << "打开文件失败" << path << opened.error().localizedDescription();
        return false;
    }
    d_->videoFormat = std::move(opened).value();
    d_->videoPath = path;
    AVFormatContext* fc = d_->videoFormat.get();
    // Must come before the streams are chosen, as some containers reveal codec parameters and
    // frame rates only once packets are read.
    if (avformat_find_stream_info(fc, nullptr) < 0) {
        qCWarning(lcDecode) << "检查数据流失败";
        // What was opened so far stays in d_ until close, which the destructor also runs.
        return false;
    }
    if (!openVideo) {
        videoFailed = true;  // the owner reads sound only: no video decoder, no decoding threads
    } else if (!openVideoStream()) {
        videoFailed = true;
        qCDebug(lcDecode) << "视频解码失败";
    }
    // Missing sound is tolerated while video works, and noAudio records it; with both gone, open
    // fails.
    if (!openAudioStream(path)) {
        qCDebug(lcDecode) << "音频解码失败";
        if (videoFailed) return false;
        noAudio = true;
    }
    return true;
}

bool VideoDecode::openVideoStream()
{
    AVFormatContext* fc = d_->videoFormat.get();
    const int index = decode_detail::findStream(fc, AVMEDIA_TYPE_VIDEO);
    if (index < 0) {
        qCDebug(lcDecode) << "找不到视频流";
        return false;
    }
    videoStreamIndex = index;
    const AVStream* st = fc->streams[index];
    // The default of 0.04 s means 25 frames a second when the stream gives neither a time base nor
    // a rate.
    streamTiming(st, &frameRate, &videoTimeBase, 0.04);
    videoStartTime = decode_detail::streamStartTime(fc, st, videoStartTime);
    // The index functions count in scaled frames, while ticks_ below gets the unscaled rate.
    fps = frameRate * fpsScale;
    ticks_ = StreamTicks(videoTimeBase, frameRate);
    rotation = static_cast<float>(ff::streamRotation(st));
    if (!openCodec(useHardware)) {
        qCWarning(lcDecode) << "解码器载入失败";
        return false;
    }
    d_->picture = ff::makeFrame();
    d_->scratch = ff::makeFrame();
    d_->ahead = ff::makeFrame();
    d_->packet = ff::makePacket();
    if (!d_->picture || !d_->scratch || !d_->ahead || !d_->packet) return false;
    width = static_cast<float>(d_->videoCodec->width);
    height = static_cast<float>(d_->videoCodec->height);
    // A zero size counts as a failed video stream, and open goes on with the sound alone.
    return width != 0 && height != 0;
}

bool VideoDecode::openCodec(bool /*useHardware: no hardware device type in this build*/)
{
    const AVStream* st = d_->videoFormat->streams[videoStreamIndex];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        qCWarning(lcDecode, "[%s] 解码器不支持!", avcodec_get_name(st->codecpar->codec_id));
        return false;
    }
    // Still-picture codecs are refused, so a sound file whose video stream is a PNG cover opens as
    // sound only.
    if (codec->id == AV_CODEC_ID_PNG || codec->id == AV_CODEC_ID_JPEG2000) {
        qCWarning(lcDecode, "[%s] 解码器为图片格式!", codec->name);
        return false;
    }
    ff::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) return false;
    ctx->pkt_timebase = st->time_base;
    ctx->flags2 |= AV_CODEC_FLAG2_FAST;
    // Damaged frames are delivered too, instead of being dropped by the decoder.
    ctx->flags |= AV_CODEC_FLAG_OUTPUT_CORRUPT | AV_CODEC_FLAG_BITEXACT;
    ctx->skip_loop_filter = AVDISCARD_DEFAULT;
    ctx->skip_idct = AVDISCARD_DEFAULT;
    ctx->skip_frame = AVDISCARD_DEFAULT;
    // threadLimit can lower the count but not raise it: on 8 CPUs, a limit of 4 gives 4, while 32
    // or 0 gives 9. FFmpeg reads the count when the codec is opened, so it is set before that.
    d_->softwareThreads = threadLimit > 0 ? std::min(threadLimit, decode_detail::softwareThreadCount())
                                          : decode_detail::softwareThreadCount();
    ctx->thread_count = d_->softwareThreads;
    const int rc = avcodec_open2(ctx.get(), codec, nullptr);
    if (rc < 0) {
        qCWarning(lcDecode, "[%s] 打开解码器失败! %s", codec->name, qPrintable(ff::errorText(rc)));
        return false;
    }
    // Handed over after a successful open, so a failure above frees ctx and leaves videoCodec as
    // it was.
    d_->videoCodec = std::move(ctx);
    return true;
}

void VideoDecode::streamTiming(const AVStream* stream, double* outRate, double* outTimeBase, double defaultTimeBase)
{
    if (!stream) return;
    double timeBase = defaultTimeBase;
    if (bothTermsSet(stream->time_base)) timeBase = av_q2d(stream->time_base);
    double rate = 0;
    // The first rate with both terms set wins; the inverse of the time base is the last resort.
    if (bothTermsSet(stream->r_frame_rate)) {
        rate = av_q2d(stream->r_frame_rate);
    } else if (bothTermsSet(stream->avg_frame_rate)) {
        rate = av_q2d(stream->avg_frame_rate);
    } else if (timeBase > 0) {
        rate = 1.0 / timeBase;
    }
    // Capped at 60: a 1/90000 time base used as the last resort would otherwise give 90000 frames
    // a second.
    if (outRate) *outRate = std::min(rate, 60.0);
    if (outTimeBase) *outTimeBase = timeBase;
}

double VideoDecode::duration() const
{
    const AVFormatContext* fc = videoFailed ? d_->audioFormat : d_->videoFormat.get();
    if (!fc || fc->duration == AV_NOPTS_VALUE) return 0;
    // The container's duration is in microseconds, and the integer division drops the fraction:
    // 12900000 gives 12 seconds.
    return static_cast<double>(fc->duration / 1000000);
}

double VideoDecode::countVideoFrames()
{
    AVFormatContext* fc = d_->videoFormat.get();
    if (!fc || frameRate <= 0) return 0;
    ff::PacketPtr pkt = ff::makePacket();
    if (!pkt) return 0;
    int64_t count = 0;
    // Reads packets without decoding and leaves the demuxer at the end of the file, so reading on
    // needs a seek first.
    while (av_read_frame(fc, pkt.get()) >= 0) {
        if (pkt->stream_index == videoStreamIndex) ++count;
        av_packet_unref(pkt.get());
    }
    // The result is a length in seconds, not a count: 250 packets at 25 frames a second give 10.
    return static_cast<double>(count) / frameRate;
}

QSizeF VideoDecode::videoSize() const
{
    if (!d_->videoCodec) return QSizeF(0, 0);
    return QSizeF(d_->videoCodec->width, d_->videoCodec->height);
}

void VideoDecode::close()
{
    d_->held.clear();
    d_->toSend.clear();
    d_->scaler.reset();
    d_->picture.reset();
    d_->scratch.reset();
    d_->ahead.reset();
    d_->pendingKey.reset();
    d_->packet.reset();
    d_->hasPicture = false;
    d_->hasAhead = false;
    d_->videoCodec.reset();
    // Closed before videoFormat, so that sound sharing that context does not outlive it.
    closeAudio();
    d_->videoFormat.reset();
    d_->probeVideoCodec.reset();
    d_->probeAudioCodec.reset();
    d_->probeFormat.reset();
}

// ---- speed curve ----

void VideoDecode::setSpeedPoints(std::vector<VideoSpeedPoint> points, double t)
{
    speedPoints_ = std::move(points);
    // With an empty curve speedAtPlayTime returns baseSpeed itself, so this leaves it unchanged.
    baseSpeed = speedAtPlayTime(t);
    if (!speedPoints_.empty()) currentSpeed = baseSpeed;
    // The same play time may now mean another place in the file, so the decoder seeks to t again
    // unless a stop was requested.
    if (!stopRequested) seekTo(!videoFailed, false, t);
}

// Walks the segments and spends play time in each. With speed 2 from 2 s and 0.5 from 6 s, play
// time 5 spends 2 s before the first point, 2 s on the 4 s up to the second, and the last second
// covers 0.5 s, giving 6.5.
double VideoDecode::mediaTimeForPlayTime(double t) const
{
    const auto& p = speedPoints_;
    if (p.empty()) return t;
    double remaining = t;
    double sum = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        if (i == 0) {
            const double d = std::min(t, static_cast<double>(p[0].start));
            sum += d;
            remaining -= d;
        }
        if (remaining < 0.0001) break;
        // The floor of 0.01 keeps a zero speed from dividing by zero below; the inverse uses the
        // same floor so the two agree.
        const double s = std::max(static_cast<double>(p[i].speed), 0.01);
        double covered = remaining * s;
        double used = remaining;
        if (i + 1 < p.size()) {
            covered = std::min(covered, static_cast<double>(p[i + 1].start) - p[i].start);
            used = covered / s;
        }
        sum += covered;
        remaining -= used;
    }
    return sum;
}

// The inverse of mediaTimeForPlayTime: on the same curve, 6.5 gives 2 + 4 / 2 + 0.5 / 0.5 = 5.
double VideoDecode::playTimeForMediaTime(double m) const
{
    const auto& p = speedPoints_;
    if (p.empty()) return m;
    double sum = std::min(m, static_cast<double>(p[0].start));
    for (size_t i = 0; i < p.size(); ++i) {
        const double start = p[i].start;
        if (m < start) break;
        const double end = i + 1 < p.size() ? std::min(static_cast<double>(p[i + 1].start), m) : m;
        sum += (end - start) / std::max(static_cast<double>(p[i].speed), 0.01);
    }
    return sum;
}

double VideoDecode::speedAtPlayTime(double t) const
{
    const auto& p = speedPoints_;
    if (p.empty()) return baseSpeed;
    if (t - p[0].start < 0.0001) return 1.0;
    double remaining = t - p[0].start;
    for (size_t i = 0; i < p.size(); ++i) {
        if (i + 1 == p.size()) return p[i].speed;
        const double s = std::max(static_cast<double>(p[i].speed), 0.01);
        const double segmentPlay = (static_cast<double>(p[i + 1].start) - p[i].start) / s;
        // A play time exactly on a boundary still belongs to the earlier segment, whereas
        // speedAtMediaTime gives a point's own start the new speed.
        if (remaining <= segmentPlay) return p[i].speed;
        remaining -= segmentPlay;
    }
    return p.back().speed;
}

double VideoDecode::speedAtMediaTime(double m) const
{
    const auto& p = speedPoints_;
    if (p.empty()) return baseSpeed;
    if (m < p[0].start) return 1.0;
    double speed = p[0].speed;
    for (const VideoSpeedPoint& point : p) {
        if (point.start > m) break;
        speed = point.speed;
    }
    return speed;
}

namespace {
// Play times x fps land a hair below an index now and then; the first guess of an index forgives this much
// (in frames).
constexpr double kIndexTolerance = 1e-6;
} // namespace

int64_t VideoDecode::frameIndexAt(double t, double m) const
{
    // A product of 6.9999999 becomes frame 7 instead of being cut to 6.
    int64_t k = static_cast<int64_t>(t * fps + kIndexTolerance);
    // Without a positive rate every index maps to play time 0, so there is nothing to correct
    // against.
    if (!(fps > 0)) return k;
    // The guess is corrected by a step each way at most: an index whose own time rounds to a later tick
    // than m's is not reached yet, and the next one is reached already when its tick (rounded down from
    // its time to the picture's stamp) is m's. Indices that share a tick (ticks coarser than frames) move
    // nothing.
    const int64_t at = ticks_.tickAt(m);
    const int64_t own = ticks_.tickAt(mediaTimeForFrameIndex(k));
    if (own > at) return k - 1;
    const int64_t next = ticks_.tickAt(mediaTimeForFrameIndex(k + 1));
    if (next <= at && next > own) return k + 1;
    return k;
}

int64_t VideoDecode::frameIndexForPlayTime(double t) const
{
    return frameIndexAt(t, mediaTimeForPlayTime(t));
}

double VideoDecode::playTimeForFrameIndex(int64_t index) const
{
    return fps > 0 ? static_cast<double>(index) / fps : 0;
}

double VideoDecode::mediaTimeForFrameIndex(int64_t index) const
{
    return mediaTimeForPlayTime(playTimeForFrameIndex(index));
}

int64_t VideoDecode::frameIndexForMediaTime(double m) const
{
    // m is passed on as given, not mapped back from the play time, so round-trip error stays out
    // of the tick comparison.
    return frameIndexAt(playTimeForMediaTime(m), m);
}

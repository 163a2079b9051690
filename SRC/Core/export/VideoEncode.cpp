/*
 * Encodes timed pictures and 16-bit sound into one output file through an AssetWriter, and
 * separately reads the stream parameters of an input file. Opening turns display names and
 * requested rates into track settings, adds the tracks and writes the header. After that, write
 * calls convert seconds into frame slots or sample positions and hand the data to the writer,
 * until finish or cancel ends the file. Video and audio threads share the atomic stop and failure
 * flags, which turn later writes into no-ops. Probing needs no open output; it obeys the no-video
 * and no-audio flags.
 */
#include "export/VideoEncode.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include "av/AssetWriter.h"
#include "av/FFmpegSupport.h"
#include "av/MediaInputGuard.h"
#include "values/DecodeFrame.h"
#include "export/detail/EncodeRates.h"

Q_LOGGING_CATEGORY(lcVideoEncode, "quellix.export.encode")

namespace {

// Names go through QLatin1String for comparison, so an entry's text must be Latin-1. Several names
// may share one codec, but a second entry with the same name would not be reached.
struct CodecName {
    const char* name;
    AVCodecID id;
};

// Display names to codecs, compared exactly; the first match wins.
constexpr CodecName kCodecNames[] = {
    {"H264", AV_CODEC_ID_H264},
    {"H265", AV_CODEC_ID_HEVC},
    {"MPEG-4", AV_CODEC_ID_MPEG4},
    {"WMV2", AV_CODEC_ID_WMV2},
    {"FLV1", AV_CODEC_ID_FLV1},
    {"VP6", AV_CODEC_ID_VP6},
    {"MJPEG", AV_CODEC_ID_MJPEG},
    {"MPEG-2", AV_CODEC_ID_MPEG2VIDEO},
    {"MPEG2", AV_CODEC_ID_MPEG2VIDEO},
    {"H263", AV_CODEC_ID_H263},
    {"GIF", AV_CODEC_ID_GIF},
    {"RV40", AV_CODEC_ID_RV40},
    {"COOK", AV_CODEC_ID_COOK},
    {"MPEG1", AV_CODEC_ID_MPEG1VIDEO},
    {"AAC", AV_CODEC_ID_AAC},
    {"MP3", AV_CODEC_ID_MP3},
    {"AC-3", AV_CODEC_ID_AC3},
    {"WMAV2", AV_CODEC_ID_WMAV2},
    {"WMAV1", AV_CODEC_ID_WMAV1},
    {"AAC Audio", AV_CODEC_ID_AAC},
    {"MPEG Audio", AV_CODEC_ID_MP2},
    {"Linear PCM", AV_CODEC_ID_PCM_S16LE},
    {"RAAC", AV_CODEC_ID_AAC},
    {"AC3", AV_CODEC_ID_AC3},
    {"WMA", AV_CODEC_ID_WMAV1},
    {"FLAC", AV_CODEC_ID_FLAC},
    {"MMF", AV_CODEC_ID_ADPCM_MTAF},
    {"ARM", AV_CODEC_ID_AVRN},
    {"M4A", AV_CODEC_ID_AAC},
    {"M4R", AV_CODEC_ID_AAC},
    {"OGG", AV_CODEC_ID_FLAC},
    {"MP2", AV_CODEC_ID_MP2},
    {"WAV", AV_CODEC_ID_PCM_S16LE},
    {"WV", AV_CODEC_ID_WAVPACK},
    {"PCM", AV_CODEC_ID_PCM_S16LE},
    {"AMR_NB", AV_CODEC_ID_AMR_NB},
    {"AMR_WB", AV_CODEC_ID_AMR_WB},
    {"WavPack", AV_CODEC_ID_WAVPACK},
    {"RV10", AV_CODEC_ID_RV10},
    {"RV20", AV_CODEC_ID_RV20},
    {"RV30", AV_CODEC_ID_RV30},
    {"DVVIDEO", AV_CODEC_ID_DVVIDEO},
    {"PCMS16LE", AV_CODEC_ID_PCM_S16LE},
    {"MSMPEG4", AV_CODEC_ID_MSMPEG4V1},
    {"VP8", AV_CODEC_ID_VP8},
    {"VP9", AV_CODEC_ID_VP9},
    {"THEORA", AV_CODEC_ID_THEORA},
    {"MPEG1VIDEO", AV_CODEC_ID_MPEG1VIDEO},
    {"MPEG2VIDEO", AV_CODEC_ID_MPEG2VIDEO},
    {"ADPCM_IMA_AMV", AV_CODEC_ID_ADPCM_IMA_AMV},
    {"AMV", AV_CODEC_ID_AMV},
    {"AMR", AV_CODEC_ID_AMR_NB},
    {"AU", AV_CODEC_ID_PCM_S16BE},
    {"DTS", AV_CODEC_ID_DTS},
    {"M4B", AV_CODEC_ID_AAC},
    {"AIFF", AV_CODEC_ID_PCM_S16BE},
    {"VORBIS", AV_CODEC_ID_VORBIS},
};

// MPEG-1 Layer II bit rates in kbit/s: 32, 44.1 and 48 kHz, and the half rates of MPEG-2 (16 to 24 kHz).
constexpr int kMp2Rates[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
constexpr int kMp2HalfRates[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

// The Layer II bit rate nearest to the request that the sample rate allows (the encoder refuses any other).
int mp2Kbps(int kbps, int sampleRate)
{
    // The range is chosen by the sample rate: 44100 uses the full-rate table, 22050 the half-rate
    // one, where a request for 200 gives 160.
    const int* begin = sampleRate >= 32000 ? std::begin(kMp2Rates) : std::begin(kMp2HalfRates);
    const int* end = sampleRate >= 32000 ? std::end(kMp2Rates) : std::end(kMp2HalfRates);
    int best = *begin;
    // The strict comparison keeps the earlier, lower rate on a tie: 144 at 44100 Hz is 16 away
    // from both 128 and 160 and gives 128. A request of 0 ends at the first entry.
    for (const int* r = begin; r != end; ++r)
        if (std::abs(*r - kbps) < std::abs(best - kbps)) best = *r;
    return best;
}

// Names other than the two listed, the empty one included, mean mono; an unknown layout is not
// reported as an error.
int channelCountOfName(const QString& name)
{
    if (name == QLatin1String("Stereo")) return 2;
    if (name == QLatin1String("5.1 Surround")) return 6;
    return 1;
}

bool isProRes(AVCodecID id) { return id == AV_CODEC_ID_PRORES; }

} // namespace

VideoEncode::VideoEncode() = default;

VideoEncode::~VideoEncode()
{
    release();
}

// Matching is case-sensitive and walks the table in order. ProRes is the exception: containing
// "Apple ProRes" is enough, so "Apple ProRes 422" resolves here and its variant is worked out
// later from the full name. Keep the GIF entry in the table, since the ProRes test hangs on it.
int VideoEncode::codecIdForName(const QString& name)
{
    if (name.isEmpty()) return AV_CODEC_ID_NONE;
    for (const CodecName& c : kCodecNames) {
        if (name == QLatin1String(c.name)) return c.id;
        // Every ProRes name sits after "GIF" in the order of the table.
        if (c.id == AV_CODEC_ID_GIF && name.contains(QLatin1String("Apple ProRes"))) return AV_CODEC_ID_PRORES;
    }
    return AV_CODEC_ID_NONE;
}

QString VideoEncode::lastError() const
{
    std::scoped_lock lock(errorMutex_);
    return lastError_;
}

// Keeps the first text and calls the owner once, even if the video and audio threads fail
// together: the atomic exchange lets a single caller through. The mutex is released before the
// callback, so the owner may call lastError() from inside it without deadlock.
void VideoEncode::reportFailure(const QString& text)
{
    {
        std::scoped_lock lock(errorMutex_);
        if (lastError_.isEmpty()) lastError_ = text;
    }
    // Set before the callback runs, so writes on the other thread already start to drop their data
    // while the owner is being told.
    failed_ = true;
    if (failureReported_.exchange(true)) return;
    qCWarning(lcVideoEncode).noquote() << text;
    if (callback_) callback_(owner_, false, true, text, 0);
}

bool VideoEncode::openOutput(const QString& path, const QString& videoCodec, int videoKbps, const QString& audioCodec,
                             int sampleRate, float width, float height, float fps, const QString& channelName,
                             int audioKbps, VideoEncodeCallback callback, void* owner)
{
    stop_ = false;
    // Stored before the streams are opened, because a failure in openStreams is reported through
    // this same callback.
    callback_ = callback;
    owner_ = owner;
    if (videoCodec.isEmpty()) noVideo_ = true;
    audioNextSample_ = 0;
    const QString failure = openStreams(path, videoCodec, videoKbps, audioCodec, sampleRate, width, height, fps,
                                        channelName, audioKbps);
    if (failure.isEmpty()) return true;
    reportFailure(failure);
    release();
    return false;
}

// Returns an empty string on success and the failure text otherwise. It does no reporting or
// cleanup itself, so every early return can leave a half-configured writer for openOutput to
// release.
QString VideoEncode::openStreams(const QString& path, const QString& videoCodec, int videoKbps, const QString& audioCodec,
                                 int sampleRate, float width, float height, float fps, const QString& channelName,
                                 int audioKbps)
{
    auto writer = AssetWriter::create(path);
    if (!writer) {
        // An unknown container and an invalid argument are worded as format errors; other codes
        // are blamed on the path.
        const bool noMuxer = writer.error().code == AVERROR_MUXER_NOT_FOUND || writer.error().code == AVERROR(EINVAL);
        return QStringLiteral("%1: %2").arg(noMuxer ? QStringLiteral("FFmpeg output format error")
                                                    : QStringLiteral("FFmpeg output filepath error"),
                                            writer.error().localizedDescription());
    }
    writer_ = std::move(writer.value());
    const QString extension = QFileInfo(path).suffix();

    if (!noVideo_) {
        const auto id = AVCodecID(codecIdForName(videoCodec));
        // A known name is not enough: FFmpeg can have a codec id with a decoder but no encoder,
        // and that is caught here, before a track is added.
        if (id == AV_CODEC_ID_NONE || !avcodec_find_encoder(id))
            return QStringLiteral("FFmpeg findn't video encoder: %1").arg(videoCodec);
        AssetVideoSettings v;
        v.codecId = id;
        // Fractions are cut off and the minimum is 2, so the rounding to even sides below cannot
        // produce 0. A width of 853.7 becomes 853 and then 852.
        const int w = std::max(2, int(width));
        const int h = std::max(2, int(height));
        if (id == AV_CODEC_ID_H263) {
            // The H.263 picture sizes are fixed: the request is taken as it is, and the encoder refuses others.
            v.width = w;
            v.height = h;
        } else {
            // Even sides for 4:2:0; the pictures come in at this size, so nothing is scaled or padded.
            v.width = w / 2 * 2;
            v.height = h / 2 * 2;
        }
        const export_detail::FrameRate rate = export_detail::frameRateOf(fps);
        // The fraction is kept because the write calls compute frame slots from it; it must be the
        // same rate the track is given, or pictures would land at wrong times.
        fpsNum_ = rate.num;
        fpsDen_ = rate.den;
        v.fpsNum = rate.num;
        v.fpsDen = rate.den;
        // Widened to 64 bits before the multiplication, so large requests do not overflow; 8000
        // kbit/s becomes 8000000. A negative request counts as 0.
        v.bitRate = int64_t(std::max(0, videoKbps)) * 1000;
        // A key frame distance below 10 is raised to 10, which also covers the field's default of
        // 0.
        v.gopSize = int(std::max(keyFrameInterval_, 10.0f));
        // Without B-frames the encoder has no need to reorder pictures, so they leave in the order
        // they came.
        v.maxBFrames = 0;
        v.matrix = export_detail::matrixForSize(v.width, v.height);
        if (isProRes(id)) {
            v.profile = export_detail::proResProfileOf(videoCodec);
            // Profile 4 carries full chroma resolution (4:4:4); the other ProRes profiles take
            // 4:2:2, both at 10 bits.
            v.pixelFormat = v.profile == 4 ? AV_PIX_FMT_YUV444P10LE : AV_PIX_FMT_YUV422P10LE;
        } else if (id == AV_CODEC_ID_MJPEG) {
            // The J format means full-range samples, so the range flag has to agree with it.
            v.pixelFormat = AV_PIX_FMT_YUVJ420P;
            v.fullRange = true;
        } else {
            v.pixelFormat = AV_PIX_FMT_YUV420P;
        }
        // The container counts too: an H264 track written to a ".mpeg" file also gets this rate
        // control.
        v.mpegRateControl = id == AV_CODEC_ID_MPEG1VIDEO || id == AV_CODEC_ID_MPEG2VIDEO ||
                            extension == QLatin1String("mpeg");
        // The slow preset trades encoding time for compression, while zerolatency stops x264 from
        // holding pictures back for lookahead.
        if (id == AV_CODEC_ID_H264) v.options = {{"preset", "slow"}, {"tune", "zerolatency"}};
        if (auto r = writer_->addVideoTrack(v); !r)
            return QStringLiteral("FFmpeg open video encoder failed: %1").arg(r.error().localizedDescription());
        encodedWidth_ = v.width;
        encodedHeight_ = v.height;
    }

    AVCodecID aid = AVCodecID(codecIdForName(audioCodec));
    // noAudio_ does not leave the track out: with an empty codec name it gets an AAC track. An
    // empty name without that flag fails on the next line.
    if (audioCodec.isEmpty() && noAudio_) aid = AV_CODEC_ID_AAC;
    if (aid == AV_CODEC_ID_NONE) return QStringLiteral("FFmpeg findn't audio encoder: %1").arg(audioCodec);
    AssetAudioSettings a;
    a.codecId = aid;
    a.sampleRate = sampleRate > 0 ? sampleRate : 44100;
    a.channels = channelCountOfName(channelName);
    int kbps = std::max(0, audioKbps);
    if (aid == AV_CODEC_ID_MP2) {
        // Overrides the channel name, so a mono request is still encoded as stereo. The bit rate
        // is moved to a Layer II value for the sample rate chosen above.
        a.channels = 2;
        kbps = mp2Kbps(kbps, a.sampleRate);
    } else if (aid == AV_CODEC_ID_AMR_NB || aid == AV_CODEC_ID_AMR_WB) {
        // AMR is a mono speech codec with one sample rate per variant, so the requested rate,
        // channels and bit rate are all replaced.
        a.channels = 1;
        a.sampleRate = aid == AV_CODEC_ID_AMR_NB ? 8000 : 16000;
        kbps = 12;
    } else if (aid == AV_CODEC_ID_COOK) {
        a.sampleRate = 11025;
        a.channels = 2;
    }
    a.bitRate = int64_t(kbps) * 1000;
    if (auto r = writer_->addAudioTrack(a); !r) {
        if (r.error().code == AVERROR_ENCODER_NOT_FOUND)
            return QStringLiteral("FFmpeg findn't audio encoder: %1").arg(r.error().localizedDescription());
        return QStringLiteral("FFmpeg open audio encoder failed: %1").arg(r.error().localizedDescription());
    }
    // Read back from the writer after the track exists, not copied from the request, so callers
    // size and format their sound by what was really set up.
    audioFrameSize_ = writer_->audioFrameSize();
    encodedSampleRate_ = writer_->audioSampleRate();
    encodedChannels_ = writer_->audioChannels();
    // Must follow both track additions, because the container header describes the streams.
    if (auto r = writer_->startWriting(); !r)
        return QStringLiteral("FFmpeg write header failed: %1").arg(r.error().localizedDescription());
    return {};
}

void VideoEncode::writeVideoFrame(DecodeFrame record)
{
    // Late calls after a cancel or failure are expected from the writing thread and are dropped
    // silently.
    if (stop_ || failed_ || !writer_ || noVideo_) return;
    if (record.width <= 0 || record.height <= 0) return;
    // Time becomes a slot number on the output's frame grid; the writer works with this index
    // instead of seconds.
    const int64_t index = export_detail::FrameRate{fpsNum_, fpsDen_}.slotOf(record.time);
    const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
    int strides[3] = {0, 0, 0};
    int format = AV_PIX_FMT_NONE;
    if (record.type == DecodeFrameType::YUV420) {
        if (!record.plane0 || !record.plane1 || !record.plane2) return;
        planes[0] = record.plane0;
        planes[1] = record.plane1;
        planes[2] = record.plane2;
        // Chroma rows round up for odd widths: 5 luma samples need 3 chroma samples. A line size
        // of 0 or less means tightly packed rows.
        const int chroma = (record.width + 1) / 2;
        strides[0] = record.lineSize0 > 0 ? record.lineSize0 : record.width;
        strides[1] = record.lineSize1 > 0 ? record.lineSize1 : chroma;
        strides[2] = record.lineSize2 > 0 ? record.lineSize2 : chroma;
        format = AV_PIX_FMT_YUV420P;
    } else if (record.type == DecodeFrameType::PackedRGB && record.data) {
        const int64_t pixels = int64_t(record.width) * record.height;
        // The pixel size is inferred from the byte count. At 640x480 there are 307200 pixels:
        // 1228800 bytes or more is read as RGBA, less as RGB24, which needs at least 921600. Rows
        // must be packed without padding, as the stride comes from the width.
        const int bytesPerPixel = record.dataSize >= pixels * 4 ? 4 : 3;
        if (record.dataSize < pixels * bytesPerPixel) return;
        planes[0] = static_cast<const uint8_t*>(record.data);
        strides[0] = record.width * bytesPerPixel;
        format = bytesPerPixel == 4 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
    } else {
        // An unsupported picture is skipped without failing the export.
        qCDebug(lcVideoEncode) << "picture of type" << int(record.type) << "not written";
        return;
    }
    // An error that arrives once stop_ is set is taken as a result of the cancel and not reported.
    if (auto r = writer_->appendPlanes(planes, strides, record.width, record.height, format, record.colorMatrix,
                                       record.fullRange, index);
        !r && !stop_)
        reportFailure(QStringLiteral("FFmpeg write video failed: %1").arg(r.error().localizedDescription()));
}

void VideoEncode::writePixelBuffer(const std::shared_ptr<const PixelBuffer>& picture, double seconds)
{
    if (stop_ || failed_ || !writer_ || noVideo_ || !picture) return;
    if (picture->width() <= 0 || picture->height() <= 0) return;
    const int64_t index = export_detail::FrameRate{fpsNum_, fpsDen_}.slotOf(seconds);
    if (auto r = writer_->appendPixelBuffer(picture, index); !r && !stop_)
        reportFailure(QStringLiteral("FFmpeg write video failed: %1").arg(r.error().localizedDescription()));
}

void VideoEncode::writeAudio(const DecodeFrame* records, int count, int sampleRate, int channels, int samples, float time)
{
    if (stop_ || failed_ || !records || count <= 0 || channels <= 0) return;
    int n = samples;
    // In sound records dataSize counts samples per channel, not bytes. Taking the largest makes
    // the mix buffer long enough for every record; shorter ones end in silence, so 800 samples in
    // a 1024 block leave 224 at zero.
    for (int i = 0; i < count; ++i) n = std::max(n, records[i].dataSize);
    if (n <= 0) return;
    // A single full record needs no mixing and is passed on without a copy here. A single short
    // one takes the path below to be padded.
    if (count == 1 && records[0].dataSize >= n && records[0].data) {
        writeAudioSamples(static_cast<const int16_t*>(records[0].data), n, sampleRate, channels, time);
        return;
    }
    std::vector<int32_t> sum(size_t(n) * size_t(channels), 0);
    for (int i = 0; i < count; ++i) {
        const auto* s = static_cast<const int16_t*>(records[i].data);
        if (!s) continue;
        const size_t len = size_t(std::max(0, records[i].dataSize)) * size_t(channels);
        for (size_t k = 0; k < len; ++k) sum[k] += s[k];
    }
    std::vector<int16_t> mixed(sum.size());
    // Dividing by the record count averages instead of adding, so the result fits 16 bits without
    // clipping: 30000 and 10000 give 20000. Records with null data still count in the divisor and
    // make the others quieter.
    for (size_t k = 0; k < sum.size(); ++k) mixed[k] = int16_t(sum[k] / count);
    writeAudioSamples(mixed.data(), n, sampleRate, channels, time);
}

void VideoEncode::writeAudioSamples(const int16_t* data, int samples, int sampleRate, int channels, float time)
{
    if (stop_ || failed_ || !writer_ || !data || samples <= 0 || sampleRate <= 0 || channels <= 0) return;
    // Blocks are placed on a grid of their own length from the caller's time: a caller that pauses leaves
    // silence up to its next block, one that falls behind keeps counting from its own position. A small
    // allowance absorbs the rounding of times handed over in single precision.
    const auto fromTime = int64_t(double(std::max(0.0f, time)) * sampleRate / samples + 1e-4);
    // With 1024-sample blocks at 44100 Hz, time 1.0 gives 43.07, so block 43 and sample 44032. If
    // the next free position is 2048, the gap stays silent; if it is 45056, the block goes there
    // and nothing overlaps. Positions count samples at the caller's rate, so that rate should stay
    // the same for the whole file.
    const int64_t start = std::max(audioNextSample_, fromTime * samples);
    audioNextSample_ = start + samples;
    if (auto r = writer_->appendAudio(data, samples, SampleFormat::Int16, channels, sampleRate, start); !r && !stop_)
        reportFailure(QStringLiteral("FFmpeg write audio failed: %1").arg(r.error().localizedDescription()));
}

// Success is told by the return value alone; the callback is used for failures. After a cancel it
// returns false without a report, and after an earlier failure it discards the file instead of
// writing a trailer.
bool VideoEncode::finish()
{
    if (!writer_ || stop_) return false;
    if (failed_) {
        release();
        return false;
    }
    auto r = writer_->finishWriting();
    if (!r) reportFailure(QStringLiteral("FFmpeg write trailer failed: %1").arg(r.error().localizedDescription()));
    return bool(r);
}

void VideoEncode::cancel()
{
    // Set before the writer is cancelled, so a write that fails because of the cancel sees the
    // flag and does not report an error.
    stop_ = true;
    if (writer_) writer_->cancelWriting();
}

void VideoEncode::release()
{
    // A finished writer is closed already; any other has its partial file removed. Safe to repeat.
    if (writer_) writer_->cancelWriting();
}

// Fields are filled as the probe advances, so a failure text can come with some fields already
// updated. Use the values after an empty result.
QString VideoEncode::probeInput(const QString& path, bool skipFrameCount)
{
    if (path.isEmpty() || !QFileInfo::exists(path)) return QStringLiteral("File path not exist");
    ff::installLogCallback();
    // Local files only: a playlist inside a downloaded file must not reach other files or the network.
    auto opened = MediaInputGuard::open(path);
    if (!opened) return QStringLiteral("FFmpeg open input failed");
    ff::InputContextPtr ic = std::move(opened).value();
    AVFormatContext* raw = ic.get();
    if (avformat_find_stream_info(raw, nullptr) < 0) return QStringLiteral("FFmpeg find stream info failed");
    probedPath_ = path;
    // The integer division drops the fraction before the conversion: 12.9 seconds give 12. An
    // unknown duration is negative in FFmpeg and becomes 0.
    duration_ = raw->duration > 0 ? float(raw->duration / AV_TIME_BASE) : 0.0f;

    if (!noVideo_) {
        const int vi = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (vi < 0) return QStringLiteral("Find not video stream");
        AVStream* st = raw->streams[vi];
        const AVCodec* dec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!dec) return QStringLiteral("FFmpeg findn't video decoder");
        // Brings negative angles into 0 to 359: -90 becomes 270.
        rotation_ = ((ff::streamRotation(st) % 360) + 360) % 360;
        videoCodecId_ = st->codecpar->codec_id;
        const int64_t bitRate = st->codecpar->bit_rate;
        // A missing or tiny bit rate is replaced by 1000 kbit/s, so callers do not get 0; 2500000
        // bit/s gives 2500.
        videoBitRate_ = std::llabs(bitRate) < 1000 ? 1000 : bitRate / 1000;
        width_ = float(st->codecpar->width);
        height_ = float(st->codecpar->height);
        ff::CodecContextPtr ctx(avcodec_alloc_context3(dec));
        if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0 || avcodec_open2(ctx.get(), dec, nullptr) < 0)
            return QStringLiteral("FFmpeg open video decoder failed");
        frameDuration_ = st->time_base.den ? float(av_q2d(st->time_base))
                         : ctx->time_base.den ? float(av_q2d(ctx->time_base))
                                              : 0.04f;
        // Both halves of a fraction are tested before use, which avoids dividing by zero. The
        // order is average rate, then FFmpeg's base rate, then 25; the result is capped at 60, so
        // a 120 fps source reads as 60.
        double rate = st->avg_frame_rate.den && st->avg_frame_rate.num ? av_q2d(st->avg_frame_rate)
                      : st->r_frame_rate.den && st->r_frame_rate.num ? av_q2d(st->r_frame_rate)
                                                                     : 25.0;
        frameRate_ = float(std::min(rate, 60.0));
        if (!skipFrameCount) {
            // Pictures decoded from the first key frame up to the next one; bounded for files with none.
            constexpr int kMaxPackets = 2000;
            ff::PacketPtr pkt = ff::makePacket();
            ff::FramePtr frame = ff::makeFrame();
            int keyFrames = 0;
            int counted = 0;
            // The limit counts packets of every stream, sound included. Reading moves the file
            // position, which does no harm because the audio part below uses just stream
            // parameters.
            for (int n = 0; n < kMaxPackets && keyFrames < 2 && av_read_frame(raw, pkt.get()) >= 0; ++n) {
                if (pkt->stream_index == vi && avcodec_send_packet(ctx.get(), pkt.get()) >= 0) {
                    while (keyFrames < 2 && avcodec_receive_frame(ctx.get(), frame.get()) >= 0) {
                        if (frame->key_frame) ++keyFrames;
                        // The first key frame is counted and the second is not: key frames at
                        // pictures 0 and 12 give 12. If no second one turns up, the count so far
                        // is kept.
                        if (keyFrames == 1) ++counted;
                        av_frame_unref(frame.get());
                    }
                }
                av_packet_unref(pkt.get());
            }
            sourceKeyFrameInterval_ = float(counted);
        }
        // Built from the capped rate and whole seconds, so it is an estimate: 29.97 fps over 12
        // seconds gives 359.
        estimatedTotalFrames_ = int64_t(frameRate_ * duration_);
    }

    if (!noAudio_) {
        int ai = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        // Accepts the second of exactly two streams as sound when FFmpeg's own choice finds none.
        if (ai < 0 && raw->nb_streams == 2 && raw->streams[1]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ai = 1;
        // A file without sound is a success, unlike one without video; the audio fields keep their
        // previous values.
        if (ai < 0) return {};
        AVStream* st = raw->streams[ai];
        const AVCodec* dec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!dec) return QStringLiteral("FFmpeg findn't audio decoder");
        ff::CodecContextPtr ctx(avcodec_alloc_context3(dec));
        // The decoder is opened to prove that the sound can be decoded and to offer a fallback
        // time base; no audio is decoded here.
        if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0 || avcodec_open2(ctx.get(), dec, nullptr) < 0)
            return QStringLiteral("FFmpeg open audio decoder failed");
        audioTickDuration_ = st->time_base.den ? av_q2d(st->time_base) : ctx->time_base.den ? av_q2d(ctx->time_base) : 0.04;
        audioCodecId_ = st->codecpar->codec_id;
        // Unlike the video rate this has no substitute value, so an unknown bit rate stays 0.
        audioBitRate_ = st->codecpar->bit_rate / 1000;
        sampleRate_ = st->codecpar->sample_rate;
        channels_ = st->codecpar->ch_layout.nb_channels;
    }
    return {};
}

// Every format, codec and setting the catalogue offers must be writable with this platform's FFmpeg: each
// (format, video codec, audio codec) is encoded into a short file through the muxer that the file name picks,
// and each offered size, frame rate, sample rate and channel layout must open its encoder.
#include "export/QVConvertManager.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include "av/FFmpegSupport.h"
#include "model/QVStringExtensions.h"
#include "QVTestSupport.h"

#include <opencore-amrnb/interf_enc.h>

namespace {

// The tests here query this one shared instance; the same reference comes back on each call, so a
// test must not change its tables.
QVConvertManager& catalogue() { return QVConvertManager::deafultManager(); }

// The FFmpeg codec of a catalogue codec name, as the encoders map the names.
AVCodecID codecIdForName(const QString& name)
{
    // Pairs a catalogue name with the FFmpeg identifier used to look up its encoder.
    struct Entry {
        const char* name;
        AVCodecID id;
    };
    // Names match exactly and with case. Audio format names stand here beside codec names because
    // the audio-only cases pass the format name as the codec: "WAV" becomes little-endian PCM,
    // while "AU" and "AIFF" become big-endian PCM. A name the catalogue adds needs a row here, or
    // its cases fail with "no video encoder" or "no audio encoder".
    static const Entry kNames[] = {
        {"H264", AV_CODEC_ID_H264},          {"H265", AV_CODEC_ID_HEVC},        {"MPEG-4", AV_CODEC_ID_MPEG4},
        {"WMV2", AV_CODEC_ID_WMV2},          {"FLV1", AV_CODEC_ID_FLV1},        {"MJPEG", AV_CODEC_ID_MJPEG},
        {"MPEG2", AV_CODEC_ID_MPEG2VIDEO},   {"H263", AV_CODEC_ID_H263},        {"MPEG1VIDEO", AV_CODEC_ID_MPEG1VIDEO},
        {"MPEG2VIDEO", AV_CODEC_ID_MPEG2VIDEO}, {"AAC", AV_CODEC_ID_AAC},       {"MP3", AV_CODEC_ID_MP3},
        {"AC-3", AV_CODEC_ID_AC3},           {"AC3", AV_CODEC_ID_AC3},          {"WMAV2", AV_CODEC_ID_WMAV2},
        {"WMAV1", AV_CODEC_ID_WMAV1},        {"MPEG Audio", AV_CODEC_ID_MP2},   {"Linear PCM", AV_CODEC_ID_PCM_S16LE},
        {"WMA", AV_CODEC_ID_WMAV1},          {"FLAC", AV_CODEC_ID_FLAC},        {"M4A", AV_CODEC_ID_AAC},
        {"OGG", AV_CODEC_ID_FLAC},           {"MP2", AV_CODEC_ID_MP2},          {"WAV", AV_CODEC_ID_PCM_S16LE},
        {"AMR", AV_CODEC_ID_AMR_NB},         {"AU", AV_CODEC_ID_PCM_S16BE},     {"M4B", AV_CODEC_ID_AAC},
        {"AIFF", AV_CODEC_ID_PCM_S16BE},     {"WavPack", AV_CODEC_ID_WAVPACK},
    };
    // The ProRes variants share one codec identifier, so a substring is enough here;
    // openVideoEncoder reads the variant from the name again to choose the profile.
    if (name.contains(QLatin1String("Apple ProRes"))) return AV_CODEC_ID_PRORES;
    for (const Entry& e : kNames)
        if (name == QLatin1String(e.name)) return e.id;
    // The openers test for this value and report the unknown name instead of asking FFmpeg for an
    // encoder.
    return AV_CODEC_ID_NONE;
}

// The last error line FFmpeg logged, to explain a failure.
std::mutex gLogMutex;
// Guarded by gLogMutex, because encoders may log from their own worker threads. Each captured line
// replaces the one before.
QString gLastLog;

// Installed as FFmpeg's log callback by the fixture, so it replaces FFmpeg's own printing while a
// test runs.
void captureLog(void*, int level, const char* fmt, va_list args)
{
    // FFmpeg's levels grow as they get less severe: a warning (24) is above AV_LOG_ERROR (16) and
    // is dropped, a fatal message (8) is kept.
    if (level > AV_LOG_ERROR) return;
    char line[1024];
    // vsnprintf cuts a longer message to 1023 characters plus the terminator. Formatting happens
    // before the lock is taken, so the lock covers just the assignment.
    std::vsnprintf(line, sizeof line, fmt, args);
    std::scoped_lock lock(gLogMutex);
    gLastLog = QString::fromUtf8(line).trimmed();
}

// Returns a copy made under the lock, so the caller can use the text while other threads go on
// logging.
QString lastLog()
{
    std::scoped_lock lock(gLogMutex);
    return gLastLog;
}

// The tests fill this by position (codec, size, fps, kbps), so the field order is part of its use.
struct VideoSettings {
    QString codec;
    QSize size;
    int fps = 25;
    int kbps = 1000;
};

// Also filled by position: codec, sample rate, channel, kbps. The channel is the catalogue's text,
// and openAudioEncoder treats whatever is not "Stereo" as mono.
struct AudioSettings {
    QString codec;
    int sampleRate = 44100;
    QString channel = QStringLiteral("Stereo");
    int kbps = 128;
};

// The encoder context of a video setting, opened; the failure text otherwise.
QString openVideoEncoder(const VideoSettings& v, int muxerFlags, ff::CodecContextPtr& out)
{
    const AVCodecID id = codecIdForName(v.codec);
    const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
    if (!codec) return QStringLiteral("no video encoder for %1").arg(v.codec);
    // The local pointer owns the context until the open succeeds, so an early return frees it and
    // leaves `out` untouched.
    ff::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    ctx->width = v.size.width();
    ctx->height = v.size.height();
    // One tick is one picture, so writeSample can use the picture index as the timestamp; at 25
    // fps a tick lasts 40 ms.
    ctx->time_base = AVRational{1, v.fps};
    ctx->framerate = AVRational{v.fps, 1};
    // The catalogue counts in kbit/s and FFmpeg in bit/s: 3600 becomes 3,600,000. Widening first
    // keeps the product out of int range limits.
    ctx->bit_rate = int64_t(v.kbps) * 1000;
    ctx->gop_size = 10;
    // Without B-frames pictures are coded in display order.
    ctx->max_b_frames = 0;
    ctx->color_range = AVCOL_RANGE_MPEG;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    // MJPEG gets the full-range variant of 4:2:0. Its planes are laid out like YUV420P, so the
    // fill loop in writeSample needs no special case.
    if (id == AV_CODEC_ID_MJPEG) ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
    // ProRes takes 10-bit 4:2:2. The profile follows from the name: "Apple ProRes 422 HQ" gives 3,
    // "LT" 1, "Proxy" 0, and the plain "Apple ProRes 422" matches none of these and gives 2.
    if (id == AV_CODEC_ID_PRORES) {
        ctx->pix_fmt = AV_PIX_FMT_YUV422P10LE;
        ctx->profile = v.codec.contains(QLatin1String("HQ"))      ? 3
                       : v.codec.contains(QLatin1String("LT"))    ? 1
                       : v.codec.contains(QLatin1String("Proxy")) ? 0
                                                                  : 2;
    }
    // The two limits belong together: FFmpeg's MPEG-1/2 encoder refuses to open when just one of
    // them is set. A 768 kbit/s setting gets a ceiling of 1,536,000 bit/s.
    if (id == AV_CODEC_ID_MPEG1VIDEO || id == AV_CODEC_ID_MPEG2VIDEO) {
        ctx->rc_max_rate = 2 * ctx->bit_rate;
        ctx->rc_buffer_size = 230000;
    }
    // Some containers keep the codec headers in the file header and not in the stream. The flag
    // has to be set before avcodec_open2, which is when the encoder produces those headers.
    if (muxerFlags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // avcodec_open2 rejects encoders marked experimental unless the compliance level is lowered
    // this far.
    ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    // x265 prints through its own logger, which captureLog does not see. The result is ignored on
    // purpose of no consequence: an HEVC encoder without this option just keeps its defaults.
    if (id == AV_CODEC_ID_HEVC) av_opt_set(ctx->priv_data, "x265-params", "log-level=error", 0);
    // The error code alone is often a bare "invalid argument", so the last logged line is added to
    // say which setting was refused.
    if (const int rc = avcodec_open2(ctx.get(), codec, nullptr); rc < 0)
        return QStringLiteral("%1 %2x%3 at %4 fps: %5 (%6)")
            .arg(v.codec).arg(v.size.width()).arg(v.size.height()).arg(v.fps).arg(ff::errorText(rc), lastLog());
    out = std::move(ctx);
    return {};
}

// The audio counterpart of openVideoEncoder, with the same contract: an empty string and a filled
// `out` on success, else the failure text with `out` untouched.
QString openAudioEncoder(const AudioSettings& a, int muxerFlags, ff::CodecContextPtr& out)
{
    const AVCodecID id = codecIdForName(a.codec);
    const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
    if (!codec) return QStringLiteral("no audio encoder for %1").arg(a.codec);
    ff::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    // Takes the first sample format the encoder lists, which may be planar or interleaved;
    // writeSample copies it into the frame, so both agree. An encoder without a list gets signed
    // 16-bit.
    ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    ctx->sample_rate = a.sampleRate;
    av_channel_layout_default(&ctx->ch_layout, a.channel == QLatin1String("Stereo") ? 2 : 1);
    ctx->bit_rate = int64_t(a.kbps) * 1000;
    // One tick is one sample, so audio timestamps are running sample counts.
    ctx->time_base = AVRational{1, a.sampleRate};
    ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    if (muxerFlags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int rc = avcodec_open2(ctx.get(), codec, nullptr); rc < 0)
        return QStringLiteral("%1 %2 Hz %3: %4 (%5)")
            .arg(a.codec).arg(a.sampleRate).arg(a.channel, ff::errorText(rc), lastLog());
    out = std::move(ctx);
    return {};
}

// Sends one frame (or the flush when frame is null) and writes every packet that comes out.
QString encodeAndWrite(AVFormatContext* oc, AVCodecContext* enc, AVStream* st, AVFrame* frame)
{
    // A null frame starts the drain. One call may yield no packet or several, since an encoder can
    // hold pictures back, hence the loop below.
    int rc = avcodec_send_frame(enc, frame);
    if (rc < 0) return QStringLiteral("send: %1 (%2)").arg(ff::errorText(rc), lastLog());
    ff::PacketPtr pkt = ff::makePacket();
    while ((rc = avcodec_receive_packet(enc, pkt.get())) >= 0) {
        // avformat_write_header may replace the stream's time base. With an encoder base of 1/25
        // and a stream base of 1/1000, timestamp 1 becomes 40.
        av_packet_rescale_ts(pkt.get(), enc->time_base, st->time_base);
        pkt->stream_index = st->index;
        // The muxer takes over the packet's data and leaves the packet blank, so the same one can
        // be filled again in the next round.
        if (const int w = av_interleaved_write_frame(oc, pkt.get()); w < 0)
            return QStringLiteral("write: %1 (%2)").arg(ff::errorText(w), lastLog());
    }
    // EAGAIN means the encoder wants more input and EOF that the drain is complete; both are the
    // normal end of the loop.
    if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) return QStringLiteral("receive: %1").arg(ff::errorText(rc));
    return {};
}

// The muxer that the file name picks and an output context for it. Empty on success, else what failed.
QString openOutput(const QByteArray& file, const AVOutputFormat*& format, ff::OutputContextPtr& oc)
{
    // With no short name and no MIME type given, the choice rests on the file name alone, so the
    // catalogue's extension is what gets tested. The result is FFmpeg's static data and is not
    // freed.
    format = av_guess_format(nullptr, file.constData(), nullptr);
    if (!format) return QStringLiteral("no muxer for %1").arg(QFileInfo(QFile::decodeName(file)).fileName());
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, format, nullptr, file.constData()) < 0 || !raw)
        return QStringLiteral("no output context");
    // From here the smart pointer owns the context, including on the caller's later error returns.
    oc.reset(raw);
    return {};
}

// Writes a short file (three pictures, two audio frames of silence) at `path` through the muxer its name picks.
// Empty on success, else what failed.
QString writeSample(const QString& path, const std::optional<VideoSettings>& video, const AudioSettings& audio)
{
    const QByteArray file = QFile::encodeName(path);
    const AVOutputFormat* format = nullptr;
    ff::OutputContextPtr oc;
    if (QString e = openOutput(file, format, oc); !e.isEmpty()) return e;

    ff::CodecContextPtr venc;
    ff::CodecContextPtr aenc;
    AVStream* vst = nullptr;
    if (video) {
        // The encoder is opened before its stream is described, because the parameters copied
        // below include the headers that opening produces. The muxer's flags must be known by
        // then, which is why openOutput comes first.
        if (QString e = openVideoEncoder(*video, format->flags, venc); !e.isEmpty()) return e;
        vst = avformat_new_stream(oc.get(), nullptr);
        vst->time_base = venc->time_base;
        avcodec_parameters_from_context(vst->codecpar, venc.get());
    }
    if (QString e = openAudioEncoder(audio, format->flags, aenc); !e.isEmpty()) return e;
    AVStream* ast = avformat_new_stream(oc.get(), nullptr);
    ast->time_base = aenc->time_base;
    avcodec_parameters_from_context(ast->codecpar, aenc.get());

    // The file is created after both encoders have opened, so a refused setting returns before
    // anything is written to disk.
    if (const int rc = avio_open(&oc->pb, file.constData(), AVIO_FLAG_WRITE); rc < 0)
        return QStringLiteral("open file: %1").arg(ff::errorText(rc));
    // All streams must exist by now, and no packet may be written earlier. This step also settles
    // the stream time bases that encodeAndWrite converts to.
    if (const int rc = avformat_write_header(oc.get(), nullptr); rc < 0)
        return QStringLiteral("%1 header: %2 (%3)").arg(QString::fromLatin1(format->name), ff::errorText(rc), lastLog());

    if (venc) {
        ff::FramePtr frame = ff::makeFrame();
        // av_frame_get_buffer sizes the planes from the format and dimensions, so these are set
        // first.
        frame->format = venc->pix_fmt;
        frame->width = venc->width;
        frame->height = venc->height;
        av_frame_get_buffer(frame.get(), 0);
        for (int i = 0; i < 3; ++i) {
            // The encoder may still hold a reference to the previous picture; this gives the frame
            // its own buffer again in that case, so the refill does not alter data in use.
            av_frame_make_writable(frame.get());
            for (int p = 0; p < 3; ++p) {
                const int rows = p == 0 ? frame->height : AV_CEIL_RSHIFT(frame->height, 1);
                // A row may be padded beyond the picture width, so the fill uses linesize. The
                // content is not checked anywhere.
                memset(frame->data[p], 128, size_t(frame->linesize[p]) * size_t(rows));
            }
            frame->pts = i;
            if (QString e = encodeAndWrite(oc.get(), venc.get(), vst, frame.get()); !e.isEmpty()) return video->codec + QLatin1Char(' ') + e;
        }
        // Draining releases pictures the encoder still holds; without it they would be missing
        // from the file.
        if (QString e = encodeAndWrite(oc.get(), venc.get(), vst, nullptr); !e.isEmpty()) return video->codec + QLatin1Char(' ') + e;
    }
    {
        // Audio is encoded after all the video. That works because av_interleaved_write_frame
        // queues packets and orders them by time across the streams.
        ff::FramePtr frame = ff::makeFrame();
        frame->format = aenc->sample_fmt;
        frame->sample_rate = aenc->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &aenc->ch_layout);
        // A frame size of 0 means that the encoder accepts any count, as PCM does, and 1024 is
        // used. Otherwise the frame has to match the encoder's own size.
        frame->nb_samples = aenc->frame_size > 0 ? aenc->frame_size : 1024;
        av_frame_get_buffer(frame.get(), 0);
        for (int i = 0; i < 2; ++i) {
            av_frame_make_writable(frame.get());
            // Handles planar and interleaved layouts alike, and formats in which silence is not a
            // zero byte.
            av_samples_set_silence(frame->data, 0, frame->nb_samples, frame->ch_layout.nb_channels,
                                   AVSampleFormat(frame->format));
            // The second frame starts where the first ends: with 1024 samples the timestamps are 0
            // and 1024.
            frame->pts = int64_t(i) * frame->nb_samples;
            if (QString e = encodeAndWrite(oc.get(), aenc.get(), ast, frame.get()); !e.isEmpty()) return audio.codec + QLatin1Char(' ') + e;
        }
        if (QString e = encodeAndWrite(oc.get(), aenc.get(), ast, nullptr); !e.isEmpty()) return audio.codec + QLatin1Char(' ') + e;
    }
    // Comes after both drains, since it also writes out what is still queued for interleaving.
    if (const int rc = av_write_trailer(oc.get()); rc < 0) return QStringLiteral("trailer: %1").arg(ff::errorText(rc));
    return {};
}

// AMR-NB: Debian's libavcodec has no encoder, so the platform encodes through opencore-amrnb and muxes the
// frames with libavformat's amr muxer.
QString writeAmrSample(const QString& path)
{
    // Where libavcodec does have an encoder, the common path is taken with the one setting the
    // catalogue offers for AMR, 8000 Hz mono.
    if (avcodec_find_encoder(AV_CODEC_ID_AMR_NB)) return writeSample(path, std::nullopt, {QStringLiteral("AMR"), 8000, QStringLiteral("Mono"), 12});
    const QByteArray file = QFile::encodeName(path);
    const AVOutputFormat* format = nullptr;
    ff::OutputContextPtr oc;
    if (QString e = openOutput(file, format, oc); !e.isEmpty()) return e;
    // There is no encoder context to copy from, so the stream parameters are filled in by hand.
    AVStream* st = avformat_new_stream(oc.get(), nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    st->codecpar->codec_id = AV_CODEC_ID_AMR_NB;
    st->codecpar->sample_rate = 8000;
    av_channel_layout_default(&st->codecpar->ch_layout, 1);
    st->time_base = AVRational{1, 8000};
    if (avio_open(&oc->pb, file.constData(), AVIO_FLAG_WRITE) < 0) return QStringLiteral("open file");
    if (const int rc = avformat_write_header(oc.get(), nullptr); rc < 0)
        return QStringLiteral("amr header: %1 (%2)").arg(ff::errorText(rc), lastLog());

    void* amr = Encoder_Interface_init(0);
    if (!amr) return QStringLiteral("opencore-amrnb encoder did not start");
    // 160 samples at 8000 Hz are 20 ms, the length of one AMR-NB frame. Zeros are silence.
    short speech[160] = {};
    unsigned char out[64];
    QString failure;
    // A failure ends the loop instead of returning, so that Encoder_Interface_exit below is
    // reached.
    for (int i = 0; i < 3 && failure.isEmpty(); ++i) {
        const int bytes = Encoder_Interface_Encode(amr, MR122, speech, out, 0);
        if (bytes <= 0) {
            failure = QStringLiteral("opencore-amrnb encode failed");
            break;
        }
        ff::PacketPtr pkt = ff::makePacket();
        av_new_packet(pkt.get(), bytes);
        memcpy(pkt->data, out, size_t(bytes));
        // The time base is one sample, so the three frames start at 0, 160 and 320.
        pkt->pts = pkt->dts = int64_t(i) * 160;
        pkt->duration = 160;
        if (av_interleaved_write_frame(oc.get(), pkt.get()) < 0) failure = QStringLiteral("amr write failed");
    }
    Encoder_Interface_exit(amr);
    if (!failure.isEmpty()) return failure;
    if (av_write_trailer(oc.get()) < 0) return QStringLiteral("amr trailer failed");
    return {};
}

// Falls back to the first entry: asked for "44100" from a list holding just "8000" it gives
// "8000". An empty list gives a null string, which toInt turns into 0.
QString pick(const QStringList& list, const QString& preferred)
{
    return list.contains(preferred) ? preferred : list.value(0);
}

QString joined(const QStringList& failures)
{
    return failures.join(QLatin1Char('\n'));
}

// Each test collects its failures in a list and asserts once at the end, so one run names all
// combinations that fail and not just the first.
class CatalogueEncodableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The callback is global to the process, so TearDown has to put FFmpeg's default back for
        // other tests.
        av_log_set_callback(captureLog);
        dir_ = QVTest::makeTempDir(QStringLiteral("encodable"));
    }
    void TearDown() override { av_log_set_callback(av_log_default_callback); }

    // The extension matters beyond the name, as openOutput derives the muxer from it.
    QString pathFor(const QString& stem, const QString& extension) const
    {
        return QDir(dir_).filePath(stem + QLatin1Char('.') + extension);
    }

    QString dir_;
    // Numbers the files so that cases with the same extension do not overwrite each other.
    int counter_ = 0;
};

TEST_F(CatalogueEncodableTest, EveryOfferedFormatAndCodecPairWrites)
{
    QStringList failures;
    int pairs = 0;
    for (const QString& format : catalogue().videoFormat()) {
        const QString ext = catalogue().videoExtension(format);
        for (const QString& vcodec : catalogue().videoCodecWithFormat(format)) {
            for (const QString& acodec : catalogue().audioCodecWithFormat(format)) {
                ++pairs;
                // One setting stands for each pair: the first size, the first frame rate and the
                // bit rate of quality 1. MP4 with H264 gives 320 x 480 at 16 fps and 3600 kbit/s.
                // The other two tests vary the settings.
                VideoSettings v{vcodec, QVStringExtensions::sizeValue(catalogue().videoSizes(vcodec, format).first()).toSize(),
                                catalogue().videoFrameRates(vcodec).first().toInt(),
                                int(catalogue().KbpsFromQuality(1, format, vcodec))};
                // Asked per codec and format, because a container can narrow the choice: AAC in
                // FLV is offered at 44100 Hz only.
                const QStringList rates = catalogue().sampleRateWithAudioCodec(acodec, format);
                AudioSettings a{acodec, pick(rates, QStringLiteral("44100")).toInt(),
                                pick(catalogue().channels(acodec), QStringLiteral("Stereo")), 128};
                const QString error = writeSample(pathFor(QString::number(++counter_), ext), v, a);
                if (!error.isEmpty()) failures << QStringLiteral("%1 / %2 / %3: %4").arg(format, vcodec, acodec, error);
            }
        }
    }
    for (const QString& format : catalogue().audioFormat()) {
        ++pairs;
        const QString path = pathFor(QString::number(++counter_), catalogue().audioExtension(format));
        // For the audio formats the format name also serves as the codec name.
        const QString error = format == QLatin1String("AMR")
                                  ? writeAmrSample(path)
                                  : writeSample(path, std::nullopt,
                                                {format, pick(catalogue().sampleRates(format), QStringLiteral("44100")).toInt(),
                                                 pick(catalogue().channels(format), QStringLiteral("Stereo")), 128});
        if (!error.isEmpty()) failures << QStringLiteral("%1: %2").arg(format, error);
    }
    // Guards against a pass with nothing tested: 17 video and 13 audio formats must have led to at
    // least 30 attempts.
    EXPECT_GE(pairs, 17 + 13); // every format offers at least one pair
    EXPECT_TRUE(failures.isEmpty()) << "not encodable here:\n" << qPrintable(joined(failures));
}

// Every sample rate and channel layout offered for a codec in a format, written through that format's muxer.
TEST_F(CatalogueEncodableTest, EveryOfferedSampleRateAndChannelWrites)
{
    QStringList failures;
    // Writes audio-only files, even into video containers, so a refusal points at the audio
    // setting and not at a picture codec.
    auto sweep = [&](const QString& format, const QString& codec, const QStringList& rates, const QString& ext) {
        for (const QString& rate : rates)
            for (const QString& channel : catalogue().channels(codec)) {
                const QString error = writeSample(pathFor(QString::number(++counter_), ext), std::nullopt,
                                                  {codec, rate.toInt(), channel, 128});
                if (!error.isEmpty()) failures << QStringLiteral("%1 / %2: %3").arg(format, codec, error);
            }
    };
    // A codec is swept again for each format offering it, since the muxer may refuse a setting
    // that the encoder accepts.
    for (const QString& format : catalogue().videoFormat())
        for (const QString& acodec : catalogue().audioCodecWithFormat(format))
            sweep(format, acodec, catalogue().sampleRateWithAudioCodec(acodec, format), catalogue().videoExtension(format));
    for (const QString& format : catalogue().audioFormat())
        if (format != QLatin1String("AMR")) // one setting only: 8000 Hz mono, covered above
            sweep(format, format, catalogue().sampleRates(format), catalogue().audioExtension(format));
    EXPECT_TRUE(failures.isEmpty()) << "not encodable here:\n" << qPrintable(joined(failures));
}

// Every size and every frame rate offered for a video codec in a format opens the codec's encoder.
TEST_F(CatalogueEncodableTest, EveryOfferedSizeAndFrameRateOpens)
{
    QStringList failures;
    // Formats share codecs and sizes, so each distinct setting is opened once. A failure is
    // therefore reported under the first format that offers it.
    QSet<QString> tried;
    for (const QString& format : catalogue().videoFormat())
        for (const QString& vcodec : catalogue().videoCodecWithFormat(format)) {
            const QStringList sizes = catalogue().videoSizes(vcodec, format);
            const QStringList rates = catalogue().videoFrameRates(vcodec);
            // Sizes and rates are varied one at a time, not crossed. H264 in MP4 has 8 sizes and 7
            // rates, which makes 15 entries; the first size at the first rate occurs twice, so 14
            // encoders are opened.
            std::vector<VideoSettings> settings;
            for (const QString& size : sizes)
                settings.push_back({vcodec, QVStringExtensions::sizeValue(size).toSize(), rates.first().toInt(), 1000});
            for (const QString& rate : rates)
                settings.push_back({vcodec, QVStringExtensions::sizeValue(sizes.first()).toSize(), rate.toInt(), 1000});
            for (const VideoSettings& v : settings) {
                const QString key = QStringLiteral("%1 %2x%3 %4").arg(v.codec).arg(v.size.width()).arg(v.size.height()).arg(v.fps);
                if (tried.contains(key)) continue;
                tried.insert(key);
                ff::CodecContextPtr ctx;
                // No muxer is involved, hence flags of 0. The context is released at the end of
                // each round, so the large encoders do not pile up in memory.
                if (QString e = openVideoEncoder(v, 0, ctx); !e.isEmpty()) failures << format + QStringLiteral(": ") + e;
            }
        }
    EXPECT_TRUE(failures.isEmpty()) << "not encodable here:\n" << qPrintable(joined(failures));
}

} // namespace

#include "FFmpegCodec/Command/FFMpegInputCheck.h"

#include <QByteArray>
#include <QFileInfo>
#include <QStringList>

#include "av/FFmpegSupport.h"
#include "av/MediaInputGuard.h"

namespace {

// How much of the streams the duration look reads (microseconds).
constexpr int64_t kAnalyzeMicroseconds = 200000;

// Opens the file the guarded way; the context (null when it did not open or was refused) and what was found.
ff::InputContextPtr openGuarded(const QString& path, bool readStreams, FFMpegInputCheck::Result& result,
                                int64_t analyzeMicroseconds = kAnalyzeMicroseconds)
{
    auto opened = MediaInputGuard::open(path);
    if (!opened) {
        result.refused = MediaInputGuard::isRefusal(opened.error());
        return nullptr;
    }
    ff::InputContextPtr context = std::move(opened).value();
    result.formatName = QString::fromLatin1(context->iformat->name);
    if (readStreams) {
        // A short look is enough for the duration; the full default analysis decodes seconds of video.
        context->max_analyze_duration = analyzeMicroseconds;
        avformat_find_stream_info(context.get(), nullptr);
    }
    result.opened = true;
    if (context->duration > 0) result.durationSeconds = static_cast<double>(context->duration) / AV_TIME_BASE;
    for (unsigned i = 0; i < context->nb_streams; ++i)
        result.hasAudio = result.hasAudio || context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    return context;
}

} // namespace

FFMpegInputCheck::Result FFMpegInputCheck::open(const QString& path, bool readStreams)
{
    Result result;
    openGuarded(path, readStreams, result);
    return result;
}

namespace {

// The picture formats of H.264 that players decode everywhere.
bool isPlainPicture(int format)
{
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_NONE;
}

} // namespace

FFMpegInputCheck::MP4Plan FFMpegInputCheck::mp4Plan(const QString& path)
{
    MP4Plan plan;
    // The codec parameters of every stream are needed, not only the duration: the library's default look.
    const ff::InputContextPtr context = openGuarded(path, true, plan.input, 0);
    if (!context) return plan;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        const AVCodecParameters* par = stream->codecpar;
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get(par->codec_id);
        const QString name = descriptor ? QString::fromLatin1(descriptor->name) : QStringLiteral("unknown");
        const QString out = QString::number(plan.keptStreams);
        QStringList words = {QStringLiteral("-map"), QStringLiteral("0:%1").arg(i)};
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            if (par->codec_id == AV_CODEC_ID_H264 && isPlainPicture(par->format)) {
                words << QStringLiteral("-c:") + out << QStringLiteral("copy");
            } else if (par->codec_id == AV_CODEC_ID_HEVC) {
                // "hev1" (parameter sets in the stream) is what the muxer writes by default; many players
                // take only "hvc1".
                words << QStringLiteral("-c:") + out << QStringLiteral("copy") << QStringLiteral("-tag:") + out
                      << QStringLiteral("hvc1");
                if (par->codec_tag != MKTAG('h', 'v', 'c', '1')) plan.unchanged = false;
            } else {
                // 4:2:0 needs even sizes: an odd side loses its last line.
                words << QStringLiteral("-c:") + out << QStringLiteral("libx264") << QStringLiteral("-preset:") + out
                      << QStringLiteral("veryfast") << QStringLiteral("-crf:") + out << QStringLiteral("20")
                      << QStringLiteral("-pix_fmt:") + out << QStringLiteral("yuv420p")
                      << QStringLiteral("-filter:") + out << QStringLiteral("scale=trunc(iw/2)*2:trunc(ih/2)*2");
                plan.convertedCodecs << name;
                plan.unchanged = false;
            }
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            if (par->codec_id == AV_CODEC_ID_AAC || par->codec_id == AV_CODEC_ID_MP3) {
                words << QStringLiteral("-c:") + out << QStringLiteral("copy");
            } else {
                words << QStringLiteral("-c:") + out << QStringLiteral("aac") << QStringLiteral("-b:") + out
                      << QStringLiteral("192k");
                plan.convertedCodecs << name;
                plan.unchanged = false;
            }
        } else if (par->codec_type == AVMEDIA_TYPE_SUBTITLE && descriptor &&
                   (descriptor->props & AV_CODEC_PROP_TEXT_SUB)) {
            if (par->codec_id == AV_CODEC_ID_MOV_TEXT) {
                words << QStringLiteral("-c:") + out << QStringLiteral("copy");
            } else {
                words << QStringLiteral("-c:") + out << QStringLiteral("mov_text");
                plan.unchanged = false;
            }
        } else {
            // What is left out of a file already in MP4 costs players nothing: cover pictures, data (time
            // codes, chapters' text); anything else (picture subtitles) is worth a new file without it.
            const bool harmless = par->codec_type == AVMEDIA_TYPE_ATTACHMENT || par->codec_type == AVMEDIA_TYPE_DATA ||
                                  (stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
            if (!harmless) plan.unchanged = false;
            continue;
        }
        plan.words << words;
        ++plan.keptStreams;
    }
    return plan;
}

bool FFMpegInputCheck::isByteConcatenable(const QString& formatName)
{
    return formatName == QLatin1String("mpegts") || formatName == QLatin1String("mpeg");
}

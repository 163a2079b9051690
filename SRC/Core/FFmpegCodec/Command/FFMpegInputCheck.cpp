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

FFMpegInputCheck::MP4Plan FFMpegInputCheck::mp4StreamCopy(const QString& path)
{
    MP4Plan plan;
    // The codec parameters of every stream are needed, not only the duration: the library's default look.
    const ff::InputContextPtr context = openGuarded(path, true, plan.input, 0);
    if (!context) return plan;
    const AVOutputFormat* mp4 = av_guess_format("mp4", nullptr, nullptr);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        const AVCodecParameters* par = stream->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO &&
            par->codec_type != AVMEDIA_TYPE_SUBTITLE)
            continue;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
        QString codec = QStringLiteral("copy");
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get(par->codec_id);
        const bool holds = mp4 && par->codec_id != AV_CODEC_ID_NONE &&
                           avformat_query_codec(mp4, par->codec_id, FF_COMPLIANCE_NORMAL) == 1;
        if (!holds) {
            if (par->codec_type == AVMEDIA_TYPE_SUBTITLE && descriptor && (descriptor->props & AV_CODEC_PROP_TEXT_SUB)) {
                codec = QStringLiteral("mov_text");
            } else {
                plan.refusedCodecs << (descriptor ? QString::fromLatin1(descriptor->name) : QStringLiteral("unknown"));
                continue;
            }
        }
        plan.words << QStringLiteral("-map") << QStringLiteral("0:%1").arg(i)
                   << QStringLiteral("-c:%1").arg(plan.keptStreams) << codec;
        ++plan.keptStreams;
    }
    return plan;
}

bool FFMpegInputCheck::isByteConcatenable(const QString& formatName)
{
    return formatName == QLatin1String("mpegts") || formatName == QLatin1String("mpeg");
}

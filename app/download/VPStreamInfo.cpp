/*
 * Reads a stream with its clips from a dictionary and writes it back. Loading a saved stream
 * reuses the general reader with the saved form's parts key and then adds the format entry, so the
 * keys there and in info() must stay the same. The streamIDKey is not part of the saved form.
 */
#include "download/VPStreamInfo.h"

#include <QVariantList>

#include "download/detail/DownloadValues.h"

using namespace download_detail;

std::shared_ptr<VPStreamInfo> VPStreamInfo::streamInfoWithInfo(const QVariantMap& info, const QString& partsKey)
{
    auto stream = std::make_shared<VPStreamInfo>();
    stream->quality = textFor(info, "quality");
    stream->size = int64Value(info.value(QStringLiteral("size")));
    stream->name = textFor(info, "name");
    // A missing key gives an empty list and so a stream without clips, which firstExt and the
    // video's stream filters allow for.
    for (const QVariant& part : info.value(partsKey).toList()) stream->clips.append(VPClipInfo::clipInfoWithInfo(part.toMap()));
    return stream;
}

std::shared_ptr<VPStreamInfo> VPStreamInfo::streamInfoWithSavedInfo(const QVariantMap& info)
{
    auto stream = streamInfoWithInfo(info, QStringLiteral("urls"));
    const QVariant saved = info.value(QLatin1String(kYoutubeFormatKey));
    // Without a dictionary here youtubeInfo stays null, and info() then writes no format entry
    // either.
    if (saved.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap m = saved.toMap();
        auto format = std::make_shared<YoutubeFormat>();
        format->formatID = textFor(m, "format_id");
        format->formatType = textFor(m, "ext");
        format->resolution = textFor(m, "resolution");
        format->fileSizeString = textFor(m, "filesize");
        format->videoCodec = textFor(m, "vcodec");
        format->audioCodec = textFor(m, "acodec");
        stream->youtubeInfo = format;
    }
    return stream;
}

QVariantMap VPStreamInfo::info() const
{
    QVariantList urls;
    for (const auto& clip : clips) urls.append(clip->info());
    QVariantMap m{{QStringLiteral("name"), name.isNull() ? QString(QLatin1String("")) : name},
                  {QStringLiteral("quality"), quality.isNull() ? QString(QLatin1String("")) : quality},
                  {QStringLiteral("size"), size},
                  {QStringLiteral("urls"), urls}};
    if (youtubeInfo) {
        // Two keys differ from their fields: formatType is saved as "ext" and fileSizeString as
        // "filesize". The loader uses the same pairs.
        m.insert(QLatin1String(kYoutubeFormatKey),
                 QVariantMap{{QStringLiteral("format_id"), youtubeInfo->formatID},
                             {QStringLiteral("ext"), youtubeInfo->formatType},
                             {QStringLiteral("resolution"), youtubeInfo->resolution},
                             {QStringLiteral("filesize"), youtubeInfo->fileSizeString},
                             {QStringLiteral("vcodec"), youtubeInfo->videoCodec},
                             {QStringLiteral("acodec"), youtubeInfo->audioCodec}});
    }
    return m;
}

QString VPStreamInfo::firstExt() const
{
    // first() must not be called on an empty list, hence the test.
    return clips.isEmpty() ? QString() : clips.first()->ext;
}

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
    for (const QVariant& part : info.value(partsKey).toList()) stream->clips.append(VPClipInfo::clipInfoWithInfo(part.toMap()));
    return stream;
}

QVariantMap VPStreamInfo::info() const
{
    QVariantList urls;
    for (const auto& clip : clips) urls.append(clip->info());
    return {{QStringLiteral("name"), name.isNull() ? QString(QLatin1String("")) : name},
            {QStringLiteral("quality"), quality.isNull() ? QString(QLatin1String("")) : quality},
            {QStringLiteral("size"), size},
            {QStringLiteral("urls"), urls}};
}

QString VPStreamInfo::firstExt() const
{
    return clips.isEmpty() ? QString() : clips.first()->ext;
}

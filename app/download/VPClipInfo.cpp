/*
 * Converts a clip record from and to a keyed dictionary; on writing, null texts are left out,
 * while an empty but non-null text and a size of zero are still written.
 */
#include "download/VPClipInfo.h"

#include "download/detail/DownloadValues.h"

using namespace download_detail;

std::shared_ptr<VPClipInfo> VPClipInfo::clipInfoWithInfo(const QVariantMap& info)
{
    auto clip = std::make_shared<VPClipInfo>();
    clip->api_url = textFor(info, "api_url");
    clip->url = textFor(info, "url");
    clip->size = int64Value(info.value(QStringLiteral("size")));
    clip->ext = textFor(info, "ext");
    return clip;
}

QVariantMap VPClipInfo::info() const
{
    QVariantMap m;
    if (!api_url.isNull()) m.insert(QStringLiteral("api_url"), api_url);
    if (!url.isNull()) m.insert(QStringLiteral("url"), url);
    m.insert(QStringLiteral("size"), size);
    if (!ext.isNull()) m.insert(QStringLiteral("ext"), ext);
    return m;
}

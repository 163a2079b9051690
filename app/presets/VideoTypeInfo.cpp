/*
 * Converts a preset group to and from the dictionary kept in the preset file, and edits its item
 * list. Items are matched by ID here, not by object, so two different objects with one ID count as
 * the same preset. Loading goes through addItem, so a group read from a file obeys the same rule
 * as one edited later.
 */
#include "presets/VideoTypeInfo.h"

#include <algorithm>

#include <QDateTime>
#include <QVariantList>

#include "model/QVDictionaryValues.h"
#include "tasks/VideoParams.h"

namespace {

QString textValue(const QVariantMap& d, const char* key)
{
    const QVariant v = d.value(QLatin1String(key));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// Leaves empty texts out; textValue reads a missing key back as empty, so the round trip loses
// nothing.
void insertText(QVariantMap& d, const char* key, const QString& text)
{
    if (!text.isEmpty()) d.insert(QLatin1String(key), text);
}

} // namespace

std::shared_ptr<VideoTypeInfo> VideoTypeInfo::videoTypesWithInfo(const QVariantMap& info)
{
    auto group = std::make_shared<VideoTypeInfo>();
    group->setInfo(info);
    return group;
}

void VideoTypeInfo::setInfo(const QVariantMap& d)
{
    const qint64 id = qvdict::integerValue(d, QLatin1String(kVideoTypeIDKey));
    // A negative number would wrap to a huge unsigned ID, so it becomes 0.
    ID = id < 0 ? 0 : static_cast<quint64>(id);
    name = textValue(d, kVideoTypeNameKey);
    image = textValue(d, kVideoTypeImageKey);
    app_support = qvdict::boolValue(d, QLatin1String(kVideoTypeAppSupportKey));
    desc = textValue(d, kVideoTypeDescKey);
    items.clear();
    for (const QVariant& entry : qvdict::toList(d.value(QLatin1String(kVideoTypeItemsKey)))) {
        // Entries that are not dictionaries, or that yield no setting, are skipped and the rest
        // still load. IDs 3, 4, 3 keep the first 3 and the 4.
        if (!qvdict::isDictionary(entry)) continue;
        if (auto params = VideoParams::videoParamsWithInfo(qvdict::toDictionary(entry))) addItem(params);
    }
}

QVariantMap VideoTypeInfo::info() const
{
    QVariantMap d;
    d.insert(QLatin1String(kVideoTypeIDKey), QVariant::fromValue<quint64>(ID));
    insertText(d, kVideoTypeNameKey, name);
    insertText(d, kVideoTypeImageKey, image);
    d.insert(QLatin1String(kVideoTypeAppSupportKey), app_support);
    insertText(d, kVideoTypeDescKey, desc);
    QVariantList list;
    list.reserve(static_cast<qsizetype>(items.size()));
    // Every item must be non-null, which addItem ensures but a direct edit of the list does not.
    for (const auto& params : items) list.append(params->info());
    d.insert(QLatin1String(kVideoTypeItemsKey), list);
    return d;
}

void VideoTypeInfo::addItem(const std::shared_ptr<VideoParams>& params)
{
    if (!params) return;
    const bool present = std::any_of(items.begin(), items.end(), [&](const auto& p) { return p->ID == params->ID; });
    if (!present) items.push_back(params);
}

void VideoTypeInfo::addItemsInArray(const ParamsList& list)
{
    for (const auto& params : list) addItem(params);
}

void VideoTypeInfo::removeItem(const std::shared_ptr<VideoParams>& params)
{
    if (!params) return;
    const auto it = std::find_if(items.begin(), items.end(), [&](const auto& p) { return p->ID == params->ID; });
    if (it != items.end()) items.erase(it);
}

// Must not be given this group's own items, since erasing would invalidate the running loop.
void VideoTypeInfo::removeItemsInArray(const ParamsList& list)
{
    for (const auto& params : list) removeItem(params);
}

QString VideoTypeInfo::curDateString()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
}

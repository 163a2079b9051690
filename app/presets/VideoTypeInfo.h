#pragma once

#include <memory>
#include <vector>

#include <QString>
#include <QVariantMap>

class VideoParams;

// Group dictionary keys; each key's text is its own name.
inline constexpr char kVideoTypeIDKey[] = "kVideoTypeIDKey";
inline constexpr char kVideoTypeNameKey[] = "kVideoTypeNameKey";
inline constexpr char kVideoTypeImageKey[] = "kVideoTypeImageKey";
inline constexpr char kVideoTypeAppSupportKey[] = "kVideoTypeAppSupportKey";
inline constexpr char kVideoTypeDescKey[] = "kVideoTypeDescKey";
inline constexpr char kVideoTypeItemsKey[] = "kVideoTypeItemsKey";

// One group of settings of the preset store: the presets of a video format, an audio format or a device group,
// in display order. Owned by the preset store (shared_ptr); owns its settings. Main thread only.
class VideoTypeInfo {
public:
    using ParamsList = std::vector<std::shared_ptr<VideoParams>>;

    VideoTypeInfo() = default;
    static std::shared_ptr<VideoTypeInfo> videoTypesWithInfo(const QVariantMap& info);

    // Replaces every field from a group dictionary; items pass through addItem (a repeated ID is dropped).
    void setInfo(const QVariantMap& info);
    QVariantMap info() const;

    // Appends unless an item with the same ID is present.
    void addItem(const std::shared_ptr<VideoParams>& params);
    void addItemsInArray(const ParamsList& params);
    // Removes the first item with the setting's ID.
    void removeItem(const std::shared_ptr<VideoParams>& params);
    void removeItemsInArray(const ParamsList& params);

    // The local date and time as "yyyyMMddHHmmss".
    static QString curDateString();

    quint64 ID = 0;
    QString name;
    QString image;
    bool app_support = false;
    QString desc;
    // Live list: the pages edit it in place and then save the store.
    ParamsList items;
};

#pragma once

#include <memory>

#include <QList>
#include <QString>
#include <QVariantMap>

#include "download/VPClipInfo.h"
#include "download/YoutubeFormat.h"

// The saved stream's key of the first program's format, which a restored download needs to resume.
inline constexpr char kYoutubeFormatKey[] = "youtubeFormat";

// One downloadable stream of an online video: size, quality, name and its parts; `streamIDKey` is the
// source's id and `youtubeInfo` the first program's format entry. Shared by the description; main thread.
struct VPStreamInfo {
    qint64 size = 0; // bytes
    QString quality;
    QString name;
    QList<std::shared_ptr<VPClipInfo>> clips;
    QString streamIDKey;
    std::shared_ptr<YoutubeFormat> youtubeInfo;

    // quality, size, name and the parts under `partsKey` ("parts" in program and service JSON, "urls" in the
    // saved form); "id" is not read here.
    static std::shared_ptr<VPStreamInfo> streamInfoWithInfo(const QVariantMap& info,
                                                            const QString& partsKey = QStringLiteral("parts"));
    // The saved form: parts under "urls" and the first program's format under "youtubeFormat".
    static std::shared_ptr<VPStreamInfo> streamInfoWithSavedInfo(const QVariantMap& info);
    // {"name", "quality" (empty texts when unset), "size", "urls": the parts' dictionaries}, and
    // "youtubeFormat" with the first program's format when the stream has one.
    QVariantMap info() const;
    // The first part's extension, empty without parts.
    QString firstExt() const;
};

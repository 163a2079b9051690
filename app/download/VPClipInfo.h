#pragma once

#include <memory>

#include <QString>
#include <QVariantMap>

// One part of an online video's stream: its size, extension and download links as the downloader program or
// the link-parsing service describes it. Plain record, shared by its stream; main thread.
struct VPClipInfo {
    qint64 size = 0; // bytes
    QString ext;     // without the dot
    QString url;
    QString api_url;

    static std::shared_ptr<VPClipInfo> clipInfoWithInfo(const QVariantMap& info);
    // {"api_url", "url", "size", "ext"}.
    QVariantMap info() const;
};

#pragma once

#include <QString>
#include <QVariantMap>

// The media-information cache: "CacheMediaInfo/data.plist" in the private temporary folder, a property list
// whose root dictionary maps a cache key to one media-information dictionary. One shared instance
// (defaultInfoSave); thread-safe: every read and every read-change-write of the file runs under one lock, so
// concurrent probes never lose entries.
class QVMediaInfoSave {
public:
    static QVMediaInfoSave& defaultInfoSave();

    // Sets the entry for `key` and rewrites the whole file atomically. False (logged) when the write failed.
    bool writePlist(const QVariantMap& info, const QString& key);
    // The dictionary stored under `key`; empty when there is none (or the file is absent or unreadable).
    QVariantMap readPlistWithIdentifier(const QString& key);

    // The cache file's path (its folder is created when missing).
    static QString cacheFilePath();

private:
    QVMediaInfoSave() = default;
    QVariantMap readAllLocked();
};

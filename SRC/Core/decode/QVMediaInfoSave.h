#pragma once

#include <QString>
#include <QVariantMap>

// The media-information cache: "CacheMediaInfo/data.plist" in the private temporary folder, a property list
// whose root dictionary maps a cache key to one media-information dictionary. One shared instance
// (defaultInfoSave); thread-safe: every read and every read-change-write of the file runs under one lock, so
// concurrent probes never lose entries. The entries are kept in memory and read again only when the file
// changes underneath (size or modification time); past a cap the least recently used entries are dropped.
class QVMediaInfoSave {
public:
    // Entries kept: one per probed file (a few hundred bytes each); past this the least recently used go.
    static constexpr qsizetype kMaxEntries = 2000;

    static QVMediaInfoSave& defaultInfoSave();

    // Sets the entry for `key` and rewrites the whole file atomically. False (logged) when the write failed.
    bool writePlist(const QVariantMap& info, const QString& key);
    // Sets the entry for `key` at once and has the whole file rewritten soon on a queue of the cache's own:
    // entries kept while a rewrite is pending are written by that one rewrite. For many files probed in a
    // row, whose entries would otherwise rewrite the whole file once each.
    void keepPlist(const QVariantMap& info, const QString& key);
    // The dictionary stored under `key`; empty when there is none (or the file is absent or unreadable).
    QVariantMap readPlistWithIdentifier(const QString& key);

    // The cache file's path (its folder is created when missing).
    static QString cacheFilePath();

private:
    QVMediaInfoSave() = default;
    QVariantMap readAllLocked();
    // Reads the file once, sets the entry and drops the least recently used beyond the cap.
    void insertLocked(const QVariantMap& info, const QString& key);
    bool writeFileLocked();
    // The rewrite keepPlist asked for, unless it was already made (its queue, or the process's exit).
    static void writePendingFile();
};

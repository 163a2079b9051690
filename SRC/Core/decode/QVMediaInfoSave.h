#pragma once

#include <QString>
#include <QVariantMap>

// The media-information cache: "CacheMediaInfo/data.plist" in the private temporary folder, a property list
// whose root dictionary maps a cache key to one media-information dictionary. One shared instance
// (defaultInfoSave); thread-safe. The entries are kept in memory under one lock and read again only when the
// file changes underneath (size or modification time); past a cap the least recently used entries are dropped.
// The file is written off that lock: a writer takes the entries as they are (a shared copy) and writes them
// while probes go on reading and adding; writes are made one at a time, and a write that finds its change
// already written by a later one does nothing.
class QVMediaInfoSave {
public:
    // Entries kept: one per probed file (a few hundred bytes each); past this the least recently used go.
    static constexpr qsizetype kMaxEntries = 2000;
    // Seconds a batch of keepPlist entries gathers before it is written: files probed in a row share a write.
    // A larger cache waits longer, in proportion past kEntriesPerBatchDelay entries (2 s at the cap): each
    // write rewrites every entry, so a long import spends about the same on writes whatever the cache holds.
    static constexpr double kBatchDelay = 0.25;
    static constexpr qsizetype kEntriesPerBatchDelay = 250;

    static QVMediaInfoSave& defaultInfoSave();

    // Sets the entry for `key` and writes the file atomically before it returns (with whatever else was
    // kept). False (logged) when the write failed.
    bool writePlist(const QVariantMap& info, const QString& key);
    // Sets the entry for `key` at once and has the file written in a batch batchDelay() later, on a queue of the
    // cache's own, with every entry kept meanwhile; a batch pending at the process's exit is written then.
    void keepPlist(const QVariantMap& info, const QString& key);
    // Writes the pending batch now, if there is one; returns once it is written.
    void flush();
    // The dictionary stored under `key`; empty when there is none (or the file is absent or unreadable).
    QVariantMap readPlistWithIdentifier(const QString& key);

    // The cache file's path (its folder is created when missing).
    static QString cacheFilePath();

private:
    QVMediaInfoSave() = default;
    // The seconds a batch gathers when the cache holds `entries`.
    static double batchDelay(qsizetype entries);
    QVariantMap readAllLocked();
    // Reads the file once, sets the entry and drops the least recently used beyond the cap.
    void insertLocked(const QVariantMap& info, const QString& key);
    // Writes the entries unless the file already holds them as of `revision`; the last write's outcome.
    static bool writeFile(quint64 revision);
    // The batch keepPlist asked for, unless it was already written (its queue, flush or the process's exit).
    static void writePendingFile();
};

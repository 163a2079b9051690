#pragma once

#include <QString>
#include <QStringList>

// Which thumbnails of a media file are on disk: the time texts of the ".jpg" files under "Thumbs/<key>" in the
// image cache, the folder walked once per key for the whole process and kept up to date as strips write new
// files. Process-wide; thread-safe (a lock owned by the index).
class QVThumbDiskIndex {
public:
    // The time texts on disk for the key (the folder is walked on the first call for that key).
    static QStringList timesForKey(const QString& folderKey);
    // Whether the index knows a file of the time for a key it has walked (NO for a key not walked yet).
    static bool hasTime(const QString& folderKey, const QString& timeText);
    // A thumbnail of the key has been written.
    static void addTime(const QString& folderKey, const QString& timeText);
    // Forgets every key, so the next call walks the folders again (the cache root moved, or a test).
    static void reset();
    // How many folder walks have run (for tests).
    static int walkCount();
};

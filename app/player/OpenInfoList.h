#pragma once

#include <optional>

#include <QString>
#include <QStringList>

// The recent-open list of the player windows: "OpenInfo.plist" in the product folder, an XML property list
// whose root is an array of file paths, newest first, each at most once. Written atomically; failures to write
// leave the list as it was and are not reported. Main thread.
class OpenInfoList {
public:
    static QString filePath();
    // The list with the entries whose file is gone removed (the pruned list is written back); nothing when the
    // file is missing, unreadable or not an array.
    static std::optional<QStringList> cacheFiles();
    // Puts an existing file's path at the head (every equal entry removed first); the list is written also when
    // nothing changed.
    static void saveCacheFile(const QString& path);
    // Leaves a file holding an empty array.
    static void removeOpenRecentedList();
};

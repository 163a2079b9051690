#pragma once

#include <cstdint>
#include <functional>

#include <QImage>
#include <QString>

// Image files kept in the folder "Cache Sources" of the private temporary folder: names chosen by callers
// (they may hold sub-folders, as "/Thumbs/<md5>/<time>.jpg") and images loaded from local files, cached under
// the MD5 of the text they were asked for. Names that would lead outside the folder are refused. Class
// operations only; any thread (loadImageWithPath delivers on the main queue).
class QVImageCache {
public:
    // The folder, created (mode 0700 like its parent) when missing.
    static QString tempDirectory();
    // The folder with the name appended; empty when the name is empty or leads outside the folder.
    static QString imagePathWithAppendName(const QString& name);
    // The image stored under the name; a null image when there is none (or it does not read).
    static QImage imageWithAppendName(const QString& name);
    // Writes the image as JPEG under the name, atomically, making the folders it needs. False for a null
    // image or name, a name outside the folder, and a write that fails.
    static bool writeImage(const QImage& image, const QString& name);
    // The cache file name of a path or link text: its MD5 digest.
    static QString cacheNameForPath(const QString& text);
    // The image cached for the text, else the image read from the local file it names (a path or a file
    // link), which is then cached; a null image otherwise. Links to other places are not fetched.
    static QImage imageWithPath(const QString& text);
    // As imageWithPath: a cached image goes to `block` at once on the calling thread; otherwise the file is
    // read on the global queue and, when it gives an image, cached and handed to `block` on the main queue.
    // Without an image the block is never called.
    static void loadImageWithPath(const QString& text, std::function<void(const QImage&)> block);
    // Removes the folder and everything in it; errors are ignored.
    static void clearCache();
    // Bytes of all files in the folder; 0 when it cannot be read.
    static uint64_t cacheFileSize();

    static constexpr const char* kFolderName = "Cache Sources";
};

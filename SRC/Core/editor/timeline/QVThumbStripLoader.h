#pragma once

#include <QImage>
#include <QSizeF>
#include <QStringList>
#include <functional>
#include <memory>

class QVThumbStripCache;
class QVVideoSource;
class QVVideoSourceReader;

// Where a thumbnail strip's pictures come from, without any widget: a frame reader of the strip's own that makes
// missing pictures in the background, the strip's cache (memory and the "Thumbs/<key>" files on disk), and the
// request rules (one request at a time, released 10 s after the shared mark). Pictures arrive on the reader's
// thread, which holds the cache weakly; JPEG files are written on the default global queue; after each arrival
// `fillSlots` runs on the main queue while the loader lives. Owned by its strip; main thread (except the
// arrivals, which touch only the cache).
class QVThumbStripLoader {
public:
    static constexpr const char* kFetchMark = "fetchImageDataWithTimes";
    static constexpr double kReleaseSeconds = 10;
    static constexpr double kRenderScale = 1.5;  // pictures are made at 1.5 times the slot size

    QVThumbStripLoader();
    ~QVThumbStripLoader();
    QVThumbStripLoader(const QVThumbStripLoader&) = delete;
    QVThumbStripLoader& operator=(const QVThumbStripLoader&) = delete;

    // Builds the reader for the clip at 1.5 times the slot size, the folder key, and registers what is on disk.
    void setSource(const std::shared_ptr<QVVideoSource>& source, QSizeF thumbSize);
    // A new slot size: a new reader at the new size (what the old one still makes is dropped).
    void setThumbSize(QSizeF thumbSize);
    // Asks the reader for the strip times (texts) whose media time is not known yet; dropped while a request
    // is in progress (released once 10 s have passed since the shared mark).
    void fetchImageDataWithTimes(const QStringList& stripTimes);
    // The picture of a media time from memory, else from disk when the strip or the disk index knows the file
    // (then kept in memory); null when neither has it.
    QImage fetchImageWithTime(double mediaTime) const;

    std::function<void()> fillSlots;

    std::shared_ptr<QVThumbStripCache> cache() const { return cache_; }
    std::shared_ptr<QVVideoSourceReader> sourceReader() const { return reader_; }
    QString fileMD5String() const { return folderKey_; }

private:
    struct Guard;
    std::shared_ptr<QVVideoSource> source_;
    std::shared_ptr<QVVideoSourceReader> reader_;
    QString folderKey_;
    std::shared_ptr<QVThumbStripCache> cache_;
    std::shared_ptr<Guard> guard_;
};

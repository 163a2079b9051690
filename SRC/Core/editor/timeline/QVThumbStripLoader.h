#pragma once

#include <QImage>
#include <QSizeF>
#include <QStringList>
#include <functional>
#include <memory>

class QVThumbFileSource;
class QVThumbStripCache;
class QVVideoSource;

// Where a thumbnail strip's pictures come from, without any widget: the shared source of the clip's file
// (QVThumbFileSource: its cache in memory and on disk, and the reader that makes missing pictures for every strip
// of the file), to which the strip adds the media times of its slots that nobody has made yet. After pictures of
// the file arrive, `fillSlots` runs on the main queue while the loader lives. Owned by its strip; main thread.
class QVThumbStripLoader {
public:
    static constexpr double kRenderScale = 1.5;  // pictures are made at 1.5 times the slot size

    QVThumbStripLoader();
    ~QVThumbStripLoader();
    QVThumbStripLoader(const QVThumbStripLoader&) = delete;
    QVThumbStripLoader& operator=(const QVThumbStripLoader&) = delete;

    // Takes the clip and the shared source of its file, with the slot size.
    void setSource(const std::shared_ptr<QVVideoSource>& source, QSizeF thumbSize);
    // A new slot size: later pictures are made at 1.5 times it.
    void setThumbSize(QSizeF thumbSize);
    // Asks for the strip times (texts) inside the clip whose media time is neither known nor asked for yet.
    void fetchImageDataWithTimes(const QStringList& stripTimes);
    // The picture of a media time from memory, else from disk when the file's cache or the disk index knows it
    // (then kept in memory); null when neither has it.
    QImage fetchImageWithTime(double mediaTime) const;
    // Pictures of the file are waiting or being made.
    bool isBusy() const;

    std::function<void()> fillSlots;

    std::shared_ptr<QVThumbStripCache> cache() const;
    std::shared_ptr<QVThumbFileSource> fileSource() const { return file_; }
    QString fileMD5String() const;

private:
    std::shared_ptr<QVVideoSource> source_;
    std::shared_ptr<QVThumbFileSource> file_;
    std::shared_ptr<std::function<void()>> listener_;
    std::shared_ptr<QVThumbStripCache> emptyCache_;  // what cache() gives before a source is set
    QSizeF thumbSize_;
};

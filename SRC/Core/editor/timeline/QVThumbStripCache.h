#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <atomic>
#include <mutex>

// The shared state of one thumbnail strip: the thumbnails known on disk (media time text → cache path), the
// thumbnails in memory (at most kMaxImages, the oldest entry leaving first) and whether a request is in progress.
// Held by the strip through a shared pointer and by the frame reader's thread through a weak one, so a
// picture arriving after the strip has gone finds nothing. Thread-safe: the maps are guarded by a mutex owned here
// (the cap is checked and kept in the same step as the insert), the flag is atomic.
class QVThumbStripCache {
public:
    static constexpr qsizetype kMaxImages = 51;

    std::atomic<bool> isProgress{false};

    void setThumbInfo(const QString& timeText, const QString& path);
    bool hasThumbInfo(const QString& timeText) const;
    // Forgets a time in both maps, so that the next request asks for it again.
    void removeThumb(const QString& timeText);
    qsizetype thumbInfoCount() const;

    // Stores the picture, first dropping the oldest when kMaxImages or more are held.
    void saveImageInCached(const QImage& image, const QString& timeText);
    QImage cachedImage(const QString& timeText) const;
    qsizetype cachedCount() const;
    void clear();

private:
    mutable std::mutex mutex_;
    // Guarded by mutex_.
    QHash<QString, QString> thumbsInfo_;
    QHash<QString, QImage> imageCached_;
    QList<QString> cachedOrder_;  // keys of imageCached_, oldest first
};

/*
 * Keeps two maps by time text under one lock: where a thumbnail lies on disk, and the pictures
 * held in memory. The two are independent, so a picture pushed out of memory keeps its path and
 * can be loaded again.
 */
#include "Core/editor/timeline/QVThumbStripCache.h"

void QVThumbStripCache::setThumbInfo(const QString& timeText, const QString& path) {
    std::scoped_lock lock(mutex_);
    thumbsInfo_.insert(timeText, path);
}

bool QVThumbStripCache::hasThumbInfo(const QString& timeText) const {
    std::scoped_lock lock(mutex_);
    return thumbsInfo_.contains(timeText);
}

void QVThumbStripCache::removeThumb(const QString& timeText) {
    std::scoped_lock lock(mutex_);
    thumbsInfo_.remove(timeText);
    // The order list must hold exactly the keys of imageCached_, so it changes only when a picture
    // was really removed.
    if (imageCached_.remove(timeText)) cachedOrder_.removeOne(timeText);
}

qsizetype QVThumbStripCache::thumbInfoCount() const {
    std::scoped_lock lock(mutex_);
    return thumbsInfo_.size();
}

void QVThumbStripCache::saveImageInCached(const QImage& image, const QString& timeText) {
    if (image.isNull()) return;
    std::scoped_lock lock(mutex_);
    if (imageCached_.contains(timeText)) {
        // A replaced picture keeps its place in the order; appending its key again would list it
        // twice.
        imageCached_.insert(timeText, image);
        return;
    }
    // With 51 held, the first stored leaves and the count returns to 51. Reading a picture does
    // not renew its age.
    while (imageCached_.size() >= kMaxImages && !cachedOrder_.isEmpty())
        imageCached_.remove(cachedOrder_.takeFirst());
    imageCached_.insert(timeText, image);
    cachedOrder_.append(timeText);
}

QImage QVThumbStripCache::cachedImage(const QString& timeText) const {
    std::scoped_lock lock(mutex_);
    return imageCached_.value(timeText);
}

qsizetype QVThumbStripCache::cachedCount() const {
    std::scoped_lock lock(mutex_);
    return imageCached_.size();
}

void QVThumbStripCache::clear() {
    std::scoped_lock lock(mutex_);
    thumbsInfo_.clear();
    imageCached_.clear();
    cachedOrder_.clear();
}

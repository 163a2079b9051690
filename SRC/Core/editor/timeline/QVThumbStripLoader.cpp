/*
 * Connects one strip to the shared thumbnail source of its clip's file. Slot times are turned into
 * media times, the unknown ones go to the file source as a request, and the source's announcement
 * comes back through listener_ to fillSlots, after which pictures can be read with
 * fetchImageWithTime(). setSource() has to come first; until then requests do nothing and pictures
 * are null.
 */
#include "Core/editor/timeline/QVThumbStripLoader.h"

#include "Core/editor/timeline/QVThumbDiskIndex.h"
#include "Core/editor/timeline/QVThumbFileSource.h"
#include "Core/editor/timeline/QVThumbStripCache.h"
#include "Core/editor/timeline/QVThumbStripRules.h"
#include "decode/QVImageCache.h"
#include "model/QVVideoSource.h"

QVThumbStripLoader::QVThumbStripLoader()
    : listener_(std::make_shared<std::function<void()>>()), emptyCache_(std::make_shared<QVThumbStripCache>()) {
    *listener_ = [this] {
        // Tested at each call, so fillSlots may be set or replaced after construction.
        if (fillSlots) fillSlots();
    };
}

QVThumbStripLoader::~QVThumbStripLoader() = default;

std::shared_ptr<QVThumbStripCache> QVThumbStripLoader::cache() const { return file_ ? file_->cache() : emptyCache_; }

QString QVThumbStripLoader::fileMD5String() const { return file_ ? file_->folderKey() : QString(); }

// Covers the whole file, so it is also true while times asked for by another strip are waiting.
bool QVThumbStripLoader::isBusy() const { return file_ && file_->isBusy(); }

void QVThumbStripLoader::setSource(const std::shared_ptr<QVVideoSource>& source, QSizeF thumbSize) {
    source_ = source;
    thumbSize_ = thumbSize;
    // Looked up while file_ still holds the old source, so a clip of the same file finds it again
    // with its open reader.
    auto file = QVThumbFileSource::forClip(source_);
    if (file != file_) {
        file_ = std::move(file);
        // Done only on a change of file: addListener() does not look for duplicates, and a second
        // entry would run fillSlots twice per announcement.
        if (file_) file_->addListener(listener_);
    }
}

void QVThumbStripLoader::setThumbSize(QSizeF thumbSize) { thumbSize_ = thumbSize; }

void QVThumbStripLoader::fetchImageDataWithTimes(const QStringList& times) {
    if (!source_ || !file_ || times.isEmpty()) return;
    const double speed = source_->speed();
    const double trim = source_->trimLocation();
    QList<double> missing;
    for (const QString& text : times) {
        const double t = QVThumbStripRules::stripTimeFromText(text);
        // The spare slot past the clip's end shows nothing of the clip.
        if (t > source_->duration()) continue;
        const double m = QVThumbStripRules::mediaTime(t, speed, trim);
        if (!file_->cache()->hasThumbInfo(QVThumbStripRules::timeText(m))) missing.append(m);
    }
    // A slot of 40 by 40 asks for pictures of 60 by 60. Times already waiting or in a job are
    // filtered out by request().
    if (!missing.isEmpty()) file_->request(missing, thumbSize_ * kRenderScale);
}

QImage QVThumbStripLoader::fetchImageWithTime(double mediaTime) const {
    if (!file_) return {};
    const auto cache = file_->cache();
    const QString key = QVThumbStripRules::timeText(mediaTime);
    QImage image = cache->cachedImage(key);
    if (!image.isNull()) return image;
    // Only files known to be there are read: a slot without a picture tries eleven times per refresh, and a
    // zoom refreshes every strip on screen.
    const QString folderKey = file_->folderKey();
    if (!cache->hasThumbInfo(key) && !QVThumbDiskIndex::hasTime(folderKey, key)) return {};
    image = QVImageCache::imageWithAppendName(QVThumbStripRules::thumbPath(folderKey, key));
    if (!image.isNull()) cache->saveImageInCached(image, key);
    return image;
}

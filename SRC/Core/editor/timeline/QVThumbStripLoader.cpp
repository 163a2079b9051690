#include "Core/editor/timeline/QVThumbStripLoader.h"

#include "Core/editor/timeline/QVThumbDiskIndex.h"
#include "Core/editor/timeline/QVThumbStripCache.h"
#include "Core/editor/timeline/QVThumbStripRules.h"
#include "decode/QVImageCache.h"
#include "foundation/Dispatch.h"
#include "model/QVTimeMarker.h"
#include "model/QVVideoSource.h"
#include "render/QVVideoSourceReader.h"

// The loader as the main queue's blocks find it: cleared when the loader goes; read on the main thread only.
struct QVThumbStripLoader::Guard {
    QVThumbStripLoader* loader = nullptr;
};

QVThumbStripLoader::QVThumbStripLoader()
    : cache_(std::make_shared<QVThumbStripCache>()), guard_(std::make_shared<Guard>()) {
    guard_->loader = this;
}

QVThumbStripLoader::~QVThumbStripLoader() {
    guard_->loader = nullptr;
    cache_->clear();
    // Its pictures would find no strip; the reader need not make them.
    if (reader_) reader_->cancelAllCGImageGeneration();
}

void QVThumbStripLoader::setSource(const std::shared_ptr<QVVideoSource>& source, QSizeF thumbSize) {
    source_ = source;
    if (reader_) reader_->cancelAllCGImageGeneration();
    reader_ = std::dynamic_pointer_cast<QVVideoSourceReader>(QVSourceReader::sourceReaderForSource(
        source_, thumbSize * kRenderScale, QVSourceReader::kReaderStatusPreview));
    folderKey_ = QVThumbStripRules::folderKey(source_->filePath());
    for (const QString& time : QVThumbDiskIndex::timesForKey(folderKey_))
        cache_->setThumbInfo(time, QVThumbStripRules::thumbPath(folderKey_, time));
}

void QVThumbStripLoader::setThumbSize(QSizeF thumbSize) {
    if (!source_) return;
    if (reader_) reader_->cancelAllCGImageGeneration();
    cache_->isProgress.store(false);
    reader_ = std::dynamic_pointer_cast<QVVideoSourceReader>(QVSourceReader::sourceReaderForSource(
        source_, thumbSize * kRenderScale, QVSourceReader::kReaderStatusPreview));
}

void QVThumbStripLoader::fetchImageDataWithTimes(const QStringList& times) {
    if (!source_) return;
    QVTimeMarker& marker = QVTimeMarker::shareTimeMarker();
    const QString mark = QString::fromLatin1(kFetchMark);
    if (times.isEmpty() || cache_->isProgress.load()) {
        if (marker.timeIntervalSinceLastMark(mark) >= kReleaseSeconds) {
            marker.markWithKey(mark);
            cache_->isProgress.store(false);
        }
        return;
    }
    marker.markWithKey(mark);
    const double speed = source_->speed();
    const double trim = source_->trimLocation();
    QList<double> missing;
    for (const QString& text : times) {
        const double t = QVThumbStripRules::stripTimeFromText(text);
        // The spare slot past the clip's end shows nothing of the clip: its picture (the reader clamps it to the
        // end, under another time) would be asked for again at every refresh.
        if (t > source_->duration()) continue;
        if (!cache_->hasThumbInfo(QVThumbStripRules::timeText(QVThumbStripRules::mediaTime(t, speed, trim))))
            missing.append(t);
    }
    if (missing.isEmpty() || !reader_) return;
    cache_->isProgress.store(true);
    reader_->cancelAllCGImageGeneration();

    // Runs on the reader's thread: only the cache (held weakly) and plain values are touched there.
    const std::weak_ptr<QVThumbStripCache> weakCache = cache_;
    const std::weak_ptr<Guard> weakGuard = guard_;
    const QString folderKey = folderKey_;
    auto fill = [weakGuard] {
        DispatchQueue::main()->async([weakGuard] {
            const auto g = weakGuard.lock();
            if (g && g->loader && g->loader->fillSlots) g->loader->fillSlots();
        });
    };
    reader_->generateCGImagesAsynchronouslyForTimes(
        missing, [weakCache, folderKey, speed, trim, fill](double requested, const QImage& image, double, bool last,
                                                           const std::optional<QVError>&) {
            const auto cache = weakCache.lock();
            if (!cache) return;
            // An empty picture is dropped, the last one too (the request is then released after a while).
            if (image.isNull() || image.width() == 0 || image.height() == 0) return;
            const QString key = QVThumbStripRules::timeText(QVThumbStripRules::mediaTime(requested, speed, trim));
            const QString path = QVThumbStripRules::thumbPath(folderKey, key);
            cache->setThumbInfo(key, path);
            cache->saveImageInCached(image, key);
            DispatchQueue::global()->async([image, path, folderKey, key, fill] {
                if (QVImageCache::writeImage(image, path)) QVThumbDiskIndex::addTime(folderKey, key);
                fill();
            });
            if (last) {
                fill();
                cache->isProgress.store(false);
            }
        });
}

QImage QVThumbStripLoader::fetchImageWithTime(double mediaTime) const {
    const QString key = QVThumbStripRules::timeText(mediaTime);
    QImage image = cache_->cachedImage(key);
    if (!image.isNull()) return image;
    // Only files known to be there are read: a slot without a picture tries eleven times per refresh, and a
    // zoom refreshes every strip on screen.
    if (!cache_->hasThumbInfo(key) && !QVThumbDiskIndex::hasTime(folderKey_, key)) return {};
    image = QVImageCache::imageWithAppendName(QVThumbStripRules::thumbPath(folderKey_, key));
    if (!image.isNull()) cache_->saveImageInCached(image, key);
    return image;
}

#include "editor/timeline/QVThumbView.h"

#include <QLoggingCategory>
#include <QResizeEvent>
#include <cmath>

#include "controls/YUpGeometry.h"
#include "decode/QVImageCache.h"
#include "foundation/Dispatch.h"
#include "editor/timeline/QVImageView.h"
#include "editor/timeline/QVThumbDiskIndex.h"
#include "editor/timeline/QVThumbStripCache.h"
#include "editor/timeline/QVThumbStripRules.h"
#include "model/QVTimeMarker.h"
#include "model/QVVideoSource.h"
#include "render/QVVideoSourceReader.h"

Q_LOGGING_CATEGORY(lcThumbView, "quellix.editor.thumbs")

// The strip as the main queue's blocks find it: cleared when the strip goes; read on the main thread only.
struct QVThumbView::Guard {
    QVThumbView* strip = nullptr;
};

namespace {

constexpr double kRenderScale = 1.5;  // pictures are made at 1.5 times the slot size

}  // namespace

QVThumbView::QVThumbView(QWidget* parent)
    : QWidget(parent), cache_(std::make_shared<QVThumbStripCache>()), guard_(std::make_shared<Guard>()) {
    guard_->strip = this;
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QVThumbView::~QVThumbView() {
    qCDebug(lcThumbView) << "QVThumbView 释放了";
    guard_->strip = nullptr;
    cache_->clear();
    // Its pictures would find no strip; the reader need not make them.
    if (sourceReader_) sourceReader_->cancelAllCGImageGeneration();
}

void QVThumbView::setSource(std::shared_ptr<QVVideoSource> source) {
    if (!source || source == source_) return;
    source_ = std::move(source);
    thumbSize_ = QVThumbStripRules::thumbSize(source_->originalSize(), height());
    const QSizeF renderSize = thumbSize_ * kRenderScale;
    sourceReader_ = std::dynamic_pointer_cast<QVVideoSourceReader>(
        QVSourceReader::sourceReaderForSource(source_, renderSize, QVSourceReader::kReaderStatusPreview));
    fileMD5String_ = QVThumbStripRules::folderKey(source_->filePath());
    for (const QString& time : QVThumbDiskIndex::timesForKey(fileMD5String_))
        cache_->setThumbInfo(time, QVThumbStripRules::thumbPath(fileMD5String_, time));
    updateImageWithState(3);
}

void QVThumbView::setWidthOfSeconds(double v) {
    widthOfSeconds_ = v;
    updateImageWithState(3);
}

void QVThumbView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!source_) return;
    // Strips laid out after they got their clip take their slot size from their height now.
    if (event->size().height() != event->oldSize().height()) {
        thumbSize_ = QVThumbStripRules::thumbSize(source_->originalSize(), height());
        // A new reader at the new size: the running one keeps its size until its pictures are done.
        if (sourceReader_) sourceReader_->cancelAllCGImageGeneration();
        cache_->isProgress.store(false);
        sourceReader_ = std::dynamic_pointer_cast<QVVideoSourceReader>(QVSourceReader::sourceReaderForSource(
            source_, thumbSize_ * kRenderScale, QVSourceReader::kReaderStatusPreview));
    }
    updateImageWithState(3);
}

QRectF QVThumbView::visibleStripRect() const {
    if (visibleOverride_) return *visibleOverride_;
    return QRectF(visibleRegion().boundingRect());
}

void QVThumbView::updateImageWithState(qint64 state) {
    if (!source_) return;
    const QRectF visible = visibleStripRect();
    const auto slots = QVThumbStripRules::slotsForVisible(source_->duration(), widthOfSeconds_, visible.x(),
                                                          visible.width(), thumbSize_.width());
    if (!slots) return;
    const qsizetype n = slots->stripTimes.size();
    while (thumbViews_.size() > n) delete thumbViews_.takeLast();
    while (thumbViews_.size() < n) {
        auto* view = new QVImageView(this);
        view->show();
        thumbViews_.append(view);
    }
    beginCount_ = slots->beginCount;
    const double tw = thumbSize_.width();
    for (qsizetype i = 0; i < n; ++i) {
        const QRectF slot((beginCount_ + i) * tw, 0, tw, thumbSize_.height());
        thumbViews_[i]->setGeometry(YUpGeometry::toQtRect(YUpGeometry::flipRect(slot, height())));
    }
    if (state == 3) fetchImageDataWithTimes(slots->stripTimes);
    imageTimeArray_ = slots->stripTimes;
    updateImageViewData();
}

void QVThumbView::fetchImageDataWithTimes(const QStringList& times) {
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
    if (missing.isEmpty() || !sourceReader_) return;
    cache_->isProgress.store(true);
    sourceReader_->cancelAllCGImageGeneration();

    // Runs on the reader's thread: only the cache (held weakly) and plain values are touched there.
    const std::weak_ptr<QVThumbStripCache> weakCache = cache_;
    const std::weak_ptr<Guard> weakGuard = guard_;
    const QString folderKey = fileMD5String_;
    auto fill = [weakGuard] {
        DispatchQueue::main()->async([weakGuard] {
            if (const auto g = weakGuard.lock(); g && g->strip) g->strip->updateImageViewData();
        });
    };
    sourceReader_->generateCGImagesAsynchronouslyForTimes(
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

QImage QVThumbView::fetchImageWithTime(double mediaTime) const {
    const QString key = QVThumbStripRules::timeText(mediaTime);
    QImage image = cache_->cachedImage(key);
    if (!image.isNull()) return image;
    image = QVImageCache::imageWithAppendName(QVThumbStripRules::thumbPath(fileMD5String_, key));
    if (!image.isNull()) cache_->saveImageInCached(image, key);
    return image;
}

void QVThumbView::updateImageViewData() {
    if (!source_) return;
    const double speed = source_->speed();
    const double trim = source_->trimLocation();
    for (qsizetype i = 0; i < thumbViews_.size() && i < imageTimeArray_.size(); ++i) {
        QVImageView* view = thumbViews_[i];
        const double t = QVThumbStripRules::stripTimeFromText(imageTimeArray_[i]);
        const double m = QVThumbStripRules::mediaTime(t, speed, trim);
        if (m == view->time()) continue;
        if (const QImage image = fetchImageWithTime(m); !image.isNull()) {
            view->setImage(image);
            view->setTime(m);
            continue;
        }
        // An earlier picture up to 1.0 s before stands in; the exact one is asked for again next time.
        for (int k = 1; k <= 10; ++k) {
            const double earlier = m - 0.1 * k;
            if (const QImage image = fetchImageWithTime(earlier); !image.isNull()) {
                view->setImage(image);
                view->setTime(earlier);
                break;
            }
        }
        cache_->removeThumb(QVThumbStripRules::timeText(m));
    }
}

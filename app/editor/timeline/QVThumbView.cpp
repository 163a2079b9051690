/*
 * Keeps just enough image views for the visible part of a clip and fills them from the loader.
 * updateImageWithState is the central pass: it refreshes the thumb size, asks the rules for the
 * slots, matches the number of views to them, places the views, requests pictures in state 3 and
 * fills in what is already known. When the loader calls fillSlots the views are filled again, and
 * a slot still without its picture queues another full pass.
 */
#include "app/editor/timeline/QVThumbView.h"

#include <QLoggingCategory>
#include <QResizeEvent>
#include <QTimer>
#include <cmath>

#include "Core/editor/timeline/QVThumbStripCache.h"
#include "Core/editor/timeline/QVThumbStripLoader.h"
#include "Core/editor/timeline/QVThumbStripRules.h"
#include "app/editor/timeline/QVImageView.h"
#include "controls/rules/YUpGeometry.h"
#include "model/QVVideoSource.h"

Q_LOGGING_CATEGORY(lcThumbView, "quellix.editor.thumbs")

QVThumbView::QVThumbView(QWidget* parent) : QWidget(parent), loader_(std::make_unique<QVThumbStripLoader>()) {
    loader_->fillSlots = [this] {
        // Filling comes first because it removes cache entries that gave no picture, and the check
        // for missing slots reads that cache.
        updateImageViewData();
        requestMissingLater();
    };
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QVThumbView::~QVThumbView() {
    qCDebug(lcThumbView) << "QVThumbView 释放了";
}

QString QVThumbView::fileMD5String() const { return loader_->fileMD5String(); }
std::shared_ptr<QVThumbStripCache> QVThumbView::cache() const { return loader_->cache(); }
bool QVThumbView::isLoading() const { return loader_->isBusy(); }

void QVThumbView::setSource(std::shared_ptr<QVVideoSource> source) {
    if (!source || source == source_) return;
    source_ = std::move(source);
    thumbSize_ = QVThumbStripRules::thumbSize(source_->originalSize(), height());
    // The loader gets the size together with the source, so updateThumbSize in the refresh below
    // finds nothing changed.
    loader_->setSource(source_, thumbSize_);
    updateImageWithState(3);
}

void QVThumbView::setWidthOfSeconds(double v, bool refresh) {
    widthOfSeconds_ = v;
    if (refresh) updateImageWithState(3);
}

void QVThumbView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (source_) updateImageWithState(3);
}

void QVThumbView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (source_) updateImageWithState(3);
}

void QVThumbView::updateThumbSize() {
    const QSizeF size = QVThumbStripRules::thumbSize(source_->originalSize(), height());
    if (size == thumbSize_) return;
    thumbSize_ = size;
    loader_->setThumbSize(thumbSize_);
}

QRectF QVThumbView::visibleStripRect() const {
    if (visibleOverride_) return *visibleOverride_;
    // A hidden strip (or one in a hidden cell) shows nothing; otherwise its part inside every ancestor up to
    // the window, also before the window is shown (pending resize events arrive before visibility is set).
    const QWidget* top = window();
    if (!isVisibleTo(top)) return {};
    QRect visible = rect();
    for (const QWidget* w = parentWidget(); w && !visible.isEmpty(); w = w->parentWidget()) {
        // Shifts the ancestor's rectangle into the strip's coordinates. For a strip 1000 wide at x
        // = -300 in a parent 400 wide, the parent's rectangle becomes 300 to 700, which is the
        // visible part.
        visible &= w->rect().translated(-mapTo(w, QPoint(0, 0)));
        if (w == top) break;
    }
    return QRectF(visible);
}

bool QVThumbView::hasMissingSlots() const {
    const double speed = source_->speed();
    const double trim = source_->trimLocation();
    for (const QString& text : imageTimeArray_) {
        const double t = QVThumbStripRules::stripTimeFromText(text);
        // A slot past the clip's end is not waited for; counting it as missing could queue
        // refreshes again and again.
        if (t > source_->duration()) continue;
        const QString key = QVThumbStripRules::timeText(QVThumbStripRules::mediaTime(t, speed, trim));
        if (!loader_->cache()->hasThumbInfo(key)) return true;
    }
    return false;
}

void QVThumbView::requestMissingLater() {
    if (requestScheduled_ || !source_ || loader_->isBusy() || !hasMissingSlots())
        return;
    requestScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so that a call made during it can queue the next one.
        requestScheduled_ = false;
        updateImageWithState(3);
    });
}

void QVThumbView::updateImageWithState(qint64 state) {
    if (!source_) return;
    updateThumbSize();
    const QRectF visible = visibleStripRect();
    const auto slots = QVThumbStripRules::slotsForVisible(source_->duration(), widthOfSeconds_, visible.x(),
                                                          visible.width(), thumbSize_.width());
    // Without slots the views and times of the last pass stay as they are.
    if (!slots) return;
    const qsizetype n = slots->stripTimes.size();
    while (thumbViews_.size() > n) delete thumbViews_.takeLast();
    // Views are reused by position, so after a scroll one may show another slot's picture until
    // updateImageViewData replaces it.
    while (thumbViews_.size() < n) {
        auto* view = new QVImageView(this);
        view->show();
        thumbViews_.append(view);
    }
    beginCount_ = slots->beginCount;
    const double tw = thumbSize_.width();
    for (qsizetype i = 0; i < n; ++i) {
        // With a beginCount_ of 3 and thumbs 36 wide, view 0 stands at x = 108 and view 1 at 144.
        const QRectF slot((beginCount_ + i) * tw, 0, tw, thumbSize_.height());
        thumbViews_[i]->setGeometry(YUpGeometry::toQtRect(YUpGeometry::flipRect(slot, height())));
    }
    if (state == 3) loader_->fetchImageDataWithTimes(slots->stripTimes);
    imageTimeArray_ = slots->stripTimes;
    updateImageViewData();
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
        if (const QImage image = loader_->fetchImageWithTime(m); !image.isNull()) {
            view->setImage(image);
            view->setTime(m);
            continue;
        }
        // An earlier picture up to 1.0 s before stands in; the exact one is asked for again next time.
        for (int k = 1; k <= 10; ++k) {
            // The nearest picture is tried first: for m = 12.4 the tries run from 12.3 down to
            // 11.4.
            const double earlier = m - 0.1 * k;
            if (const QImage image = loader_->fetchImageWithTime(earlier); !image.isNull()) {
                view->setImage(image);
                view->setTime(earlier);
                break;
            }
        }
        loader_->cache()->removeThumb(QVThumbStripRules::timeText(m));
    }
}

/*
 * Paints one row as a flat colour and copies its track's visibility and lock into the base cell's
 * flags.
 */
#include "app/editor/timeline/QVTrackTableViewTrackCell.h"

#include <QPainter>

#include "model/QVTrackItem.h"

QVTrackTableViewTrackCell::QVTrackTableViewTrackCell(std::shared_ptr<QVTrackItem> trackItem, QWidget* parent)
    : QVTrackTableViewCell(parent) {
    setOptions(QVDragOptionPressed);
    if (trackItem) setTrackItem(std::move(trackItem));
}

void QVTrackTableViewTrackCell::setTrackItem(std::shared_ptr<QVTrackItem> trackItem) {
    trackItem_ = std::move(trackItem);
    // A null track is stored too, but the flags then keep the values taken from the track before.
    if (!trackItem_) return;
    setCellVisible(trackItem_->isVisible());
    setLock(trackItem_->isLock());
}

void QVTrackTableViewTrackCell::setBackgroundColor(const QColor& color) {
    background_ = color;
    update();
}

void QVTrackTableViewTrackCell::paintEvent(QPaintEvent*) {
    if (!background_.isValid()) return;
    QPainter p(this);
    p.fillRect(rect(), background_);
}

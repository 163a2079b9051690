/*
 * Places an item view on whole points and keeps its control fitted to it. Both setFrame and
 * resizeEvent end in layoutControl, which subclasses override.
 */
#include "app/editor/toolbar/QVEditToolItemView.h"

#include <cmath>

#include <QResizeEvent>

#include "app/editor/toolbar/QVEditToolItem.h"

QVEditToolItemView::QVEditToolItemView(std::shared_ptr<QVEditToolItem> item, QWidget* parent)
    : QWidget(parent), item_(std::move(item))
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void QVEditToolItemView::setFrame(const QRectF& frame)
{
    // A NaN or infinite part leaves the geometry as it was.
    if (!std::isfinite(frame.x()) || !std::isfinite(frame.y()) || !std::isfinite(frame.width()) ||
        !std::isfinite(frame.height()))
        return;
    setGeometry(QRect(static_cast<int>(std::lround(frame.x())), static_cast<int>(std::lround(frame.y())),
                      static_cast<int>(std::lround(std::max(0.0, frame.width()))),
                      static_cast<int>(std::lround(std::max(0.0, frame.height())))));
    // Called directly because Qt holds back a hidden widget's resize event until it is shown.
    layoutControl();
}

void QVEditToolItemView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutControl();
}

/*
 * Keeps one rotate handle in place on a transparent overlay. Construction and each resize run the
 * same placement, which derives a y-up frame from the current size and passes it to the geometry
 * helper.
 */
#include "shell/QVWatermarkView.h"

#include <QMouseEvent>

#include "controls/rules/YUpGeometry.h"
#include "controls/widgets/QNamedImageView.h"

QRectF QVWatermarkView::handleFrame(const QSizeF& size)
{
    // For a 200 x 100 overlay, x = 100 + 2 - 10 = 92 and y = 100 - 10 - 25 = 65.
    const double x = size.width() / 2 + kHandleCentreOffset - kHandleWidth / 2;
    const double y = size.height() - kHandleTop - kHandleHeight; // y-up: measured from the bottom
    return {x, y, kHandleWidth, kHandleHeight};
}

QVWatermarkView::QVWatermarkView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    handle_ = new QNamedImageView(QStringLiteral("edit_ic_rotate"), this);
    handle_->setScalesToFit(true);
    kImageView_ = handle_;
    placeHandle();
}

void QVWatermarkView::setHiddenDot(bool hidden)
{
    hiddenDot_ = hidden;
    if (kImageView_) kImageView_->setVisible(!hidden);
}

void QVWatermarkView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeHandle();
}

void QVWatermarkView::placeHandle()
{
    // Places handle_, not kImageView_, because the latter can be replaced or set to null from
    // outside.
    YUpGeometry::setFrame(*handle_, handleFrame(size()));
}

void QVWatermarkView::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
}

void QVWatermarkView::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
}

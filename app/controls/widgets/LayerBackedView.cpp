/*
 * Paints a widget in three layers: a background with optional rounded corners, then whatever
 * paintContents() draws, then a border on top. The setters store their values and schedule a
 * repaint, and negative radii or widths are taken as 0, which paintEvent() reads as square corners
 * or no border.
 */
#include "controls/widgets/LayerBackedView.h"

#include <algorithm>

#include <QPainter>

LayerBackedView::LayerBackedView(QWidget* parent, const QColor& background) : QWidget(parent), background_(background)
{
    // Not WA_TransparentForMouseEvents: Qt's hit-testing skips the children of such a widget as well. QWidget's
    // own handlers ignore the pointer's events, so Qt hands them to the parent.
    setMouseTracking(true);
}

void LayerBackedView::setBackgroundColor(const QColor& color)
{
    background_ = color;
    update();
}

void LayerBackedView::setCornerRadius(double radius)
{
    cornerRadius_ = std::max(0.0, radius);
    update();
}

void LayerBackedView::setBorder(double width, const QColor& color)
{
    borderWidth_ = std::max(0.0, width);
    borderColor_ = color;
    update();
}

void LayerBackedView::paintEvent(QPaintEvent*)
{
    if (width() <= 0 || height() <= 0) return;
    QPainter painter(this);
    const QRectF box(rect());
    if (background_.alpha() > 0) {
        if (cornerRadius_ > 0) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(background_);
            painter.drawRoundedRect(box, cornerRadius_, cornerRadius_);
        } else {
            painter.fillRect(box, background_);
        }
    }
    // Keeps pen, brush, clip or transform changes made by paintContents() from reaching the
    // border.
    painter.save();
    paintContents(painter);
    painter.restore();
    if (borderWidth_ > 0) {
        // A pen is centred on its line, so the rectangle is inset by half the width: a border of 2
        // moves in by 1 and covers 0 to 2, fully inside the widget.
        const double half = borderWidth_ / 2;
        painter.setPen(QPen(borderColor_, borderWidth_, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box.adjusted(half, half, -half, -half));
    }
}

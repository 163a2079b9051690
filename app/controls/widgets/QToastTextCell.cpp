/*
 * Paints the whole label itself instead of letting QLabel draw: the rounded box first, then the
 * text, measured for the current width and placed by drawingRectForBounds. Nothing is cached, so a
 * new text, font or size counts at the next paint.
 */
#include "controls/widgets/QToastTextCell.h"

#include <QPainter>

#include "controls/rules/TextMeasurer.h"

QToastTextCell::QToastTextCell(const QString& text, QWidget* parent) : QLabel(text, parent) {}

QRectF QToastTextCell::drawingRectForBounds(const QRectF& bounds, const QSizeF& needed)
{
    // In bounds 50 high a text of 20 moves down by 15; one that fills or exceeds the bounds starts
    // at their top.
    if (bounds.height() <= needed.height()) return bounds;
    QRectF r = bounds;
    r.moveTop(bounds.top() + (bounds.height() - needed.height()) / 2);
    r.setHeight(needed.height());
    return r;
}

void QToastTextCell::setCornerRadius(double radius)
{
    cornerRadius_ = radius;
    update();
}

void QToastTextCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Grey (white 0.5) at 0.8 inside a 2-point border of the same grey, clipped to the rounded box.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // The box is inset by 1, half the pen's width, so the border is not cut at the widget's edge.
    painter.setPen(QPen(QColor::fromRgbF(0.5, 0.5, 0.5), 2));
    painter.setBrush(QColor::fromRgbF(0.5, 0.5, 0.5, 0.8));
    painter.drawRoundedRect(box, cornerRadius_, cornerRadius_);
    const QSizeF needed = TextMeasurer::shared().boundingSize(text(), font(), width());
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(drawingRectForBounds(QRectF(rect()), needed), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     text());
}

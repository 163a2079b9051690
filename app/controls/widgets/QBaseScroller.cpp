/*
 * Paints a scroll bar as a plain background with a rounded knob, leaving scrolling, dragging and
 * key handling to QScrollBar. The knob's place comes from the style, and hover changes only
 * trigger a repaint in another colour.
 */
#include "controls/widgets/QBaseScroller.h"

#include <QPainter>
#include <QStyleOptionSlider>

#include "controls/theme/DarkTheme.h"

QBaseScroller::QBaseScroller(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent)
{
    // Qt does not clear the background under this attribute, so paintEvent() must cover the whole
    // rectangle before anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize QBaseScroller::sizeHint() const
{
    const QSize base = QScrollBar::sizeHint();
    return orientation() == Qt::Vertical ? QSize(kThickness, base.height()) : QSize(base.width(), kThickness);
}

QRect QBaseScroller::knobRect() const
{
    if (maximum() <= minimum()) return {};
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

void QBaseScroller::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), DarkTheme::kPopoverBackground.color());
    const QRect knob = knobRect();
    if (knob.isEmpty()) return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Testing isSliderDown() too keeps the highlight while a drag strays off the bar.
    painter.setBrush((hovered_ || isSliderDown() ? DarkTheme::kScrollKnobHover : DarkTheme::kScrollKnob).color());
    // A knob 10 wide is drawn 6 wide, with a radius of 3.
    const QRectF inner = QRectF(knob).adjusted(2, 2, -2, -2);
    const double radius = std::min(inner.width(), inner.height()) / 2;
    painter.drawRoundedRect(inner, radius, radius);
}

void QBaseScroller::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QScrollBar::enterEvent(event);
}

void QBaseScroller::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QScrollBar::leaveEvent(event);
}

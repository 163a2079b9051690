/*
 * Draws the centre tool strip's icons with QPainter instead of loading pictures. A name picks a
 * function from a table built once, and drawCenterToolImage hands its address and the scale to
 * paintControlImage. The functions mix fixed offsets from the top left with offsets from the given
 * width and height, so the size changes gaps and lengths but not rings or chain links. Each sets
 * its own pen, so none relies on an earlier drawing.
 */
#include "app/editor/images/CenterToolImageDrawings.h"

#include "images/ControlImageDrawings.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include "app/editor/images/CenterToolImageNames.h"

namespace {

using Drawing = ControlImageDrawing;

const QColor kIcon(255, 255, 255, 215);
const QColor kAccent(0xC0, 0x4C, 0xF8);

QPen pen(const QColor& c, double width = 1.4)
{
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Scissors: two rings and two crossing blades.
void split(QPainter& p, double w, double h)
{
    p.setPen(pen(kIcon));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(6, h - 5.5), 2.5, 2.5);
    p.drawEllipse(QPointF(w - 6, h - 5.5), 2.5, 2.5);
    // The blades start at the rings' edges: 1.8 across and 1.8 up from a centre is about 2.55
    // away, against a radius of 2.5.
    p.drawLine(QPointF(7.8, h - 7.3), QPointF(w - 5, 3));
    p.drawLine(QPointF(w - 7.8, h - 7.3), QPointF(5, 3));
}

// A film strip above a sound wave, parted by a gap.
void separate(QPainter& p, double w, double h)
{
    p.setPen(pen(kIcon));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3.5, 3.5, w - 7, 6), 1.2, 1.2);
    const double bars[] = {2, 5, 3, 6, 2.5, 4};
    // The bars are centred on h - 5, so the tallest (6) starts at h - 8; the strip ends at 9.5, so
    // the two stay apart, pen width aside, for heights above 17.5.
    for (int i = 0; i < 6; ++i) {
        const double x = 4.5 + i * 2.2;
        p.drawLine(QPointF(x, h - 5 - bars[i] / 2), QPointF(x, h - 5 + bars[i] / 2));
    }
    (void)w;
}

// Two chain links, joined (linked look in the accent colour).
Drawing chain(const QColor& c)
{
    // The colour is captured by value because the table keeps the function after this call
    // returns.
    return [c](QPainter& p, double w, double h) {
        p.setPen(pen(c, 1.6));
        p.setBrush(Qt::NoBrush);
        p.save();
        p.translate(w / 2, h / 2);
        p.rotate(-45);
        // The links run from -7.5 to 1 and from -1 to 7.5, so they overlap by 2 about the centre;
        // the radius 2.8 is half the height 5.6 and rounds the ends fully.
        p.drawRoundedRect(QRectF(-7.5, -2.8, 8.5, 5.6), 2.8, 2.8);
        p.drawRoundedRect(QRectF(-1, -2.8, 8.5, 5.6), 2.8, 2.8);
        p.restore();
    };
}

// Two arrows pointing out to a frame's sides.
void fit(QPainter& p, double w, double h)
{
    p.setPen(pen(kIcon));
    p.drawLine(QPointF(3, 4), QPointF(3, h - 4));
    p.drawLine(QPointF(w - 3, 4), QPointF(w - 3, h - 4));
    p.drawLine(QPointF(6, h / 2), QPointF(w - 6, h / 2));
    p.drawLine(QPointF(6, h / 2), QPointF(8.5, h / 2 - 2.5));
    p.drawLine(QPointF(6, h / 2), QPointF(8.5, h / 2 + 2.5));
    p.drawLine(QPointF(w - 6, h / 2), QPointF(w - 8.5, h / 2 - 2.5));
    p.drawLine(QPointF(w - 6, h / 2), QPointF(w - 8.5, h / 2 + 2.5));
}

// A ruler with fine ticks.
void detailed(QPainter& p, double w, double h)
{
    p.setPen(pen(kIcon));
    p.drawLine(QPointF(3, h - 6), QPointF(w - 3, h - 6));
    for (int i = 0; i < 8; ++i) {
        // Eight ticks make seven steps, from 3.5 to w - 3.5; even ones are 6 high, odd ones 3.
        const double x = 3.5 + i * (w - 7) / 7;
        p.drawLine(QPointF(x, h - 6), QPointF(x, h - 6 - (i % 2 ? 3 : 6)));
    }
}

// A magnifier with a plus (in) or a minus (out).
Drawing magnifier(bool in)
{
    return [in](QPainter& p, double w, double h) {
        p.setPen(pen(kIcon, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(8.5, 8.5), 5, 5);
        p.drawLine(QPointF(12.2, 12.2), QPointF(w - 3.5, h - 3.5));
        p.drawLine(QPointF(6, 8.5), QPointF(11, 8.5));
        if (in) p.drawLine(QPointF(8.5, 6), QPointF(8.5, 11));
    };
}

const QHash<QString, Drawing>& drawings()
{
    static const QHash<QString, Drawing> table{
        {QStringLiteral("ic_edit_split"), split},
        {QStringLiteral("ic_edit_separate"), separate},
        {QStringLiteral("ic_edit_link"), chain(kIcon)},
        {QStringLiteral("ic_edit_link_sel"), chain(kAccent)},
        {QStringLiteral("ic_edit_fit"), fit},
        {QStringLiteral("ic_edit_detailed"), detailed},
        {QStringLiteral("ic_edit_zoom_in"), magnifier(true)},
        {QStringLiteral("ic_edit_zoom_out"), magnifier(false)},
    };
    return table;
}

} // namespace

QImage drawCenterToolImage(const QString& name, int scale)
{
    const auto drawing = drawings().constFind(name);
    // A name without a drawing passes a null pointer; otherwise the pointer stays valid because
    // the table is static and constant.
    return paintControlImage(findControlImageName(kCenterToolImageNames, name), scale,
                             drawing == drawings().constEnd() ? nullptr : &*drawing);
}

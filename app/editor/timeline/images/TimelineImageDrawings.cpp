/*
 * Paints the track header icons and the needle's head as vector shapes, looked up by name.
 * drawTimelineImage searches twice: kTimelineImageNames for the entry with the size, and the table
 * in drawings() for the function that paints it, then hands both to paintControlImage. Each
 * drawing gets a painter, a width and a height, and its fixed offsets suit the listed sizes, 20 by
 * 20 for the icons and 13 by 16 for the needle. A new image needs an entry in both places under
 * the same spelling.
 */
#include "app/editor/timeline/images/TimelineImageDrawings.h"

#include "images/ControlImageDrawings.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <functional>

#include "app/editor/timeline/images/TimelineImageNames.h"

namespace {

using Drawing = ControlImageDrawing;

// White at 215 of 255 alpha is the normal look; kAccent marks the muted, locked and hidden states
// and one of the two tags.
const QColor kIcon(255, 255, 255, 215);
const QColor kOff(255, 255, 255, 110);
const QColor kAccent(0xC0, 0x4C, 0xF8);
const QColor kNeedle(0xF2, 0x3C, 0x6A);

QPen pen(const QColor& c, double width = 1.3)
{
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A film frame with sprocket holes.
void video(QPainter& p, double w, double h)
{
    p.setPen(pen(kIcon));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3.5, 5.5, w - 7, h - 11), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(kIcon);
    for (int i = 0; i < 4; ++i) {
        // At 20 by 20 the holes start at x 5.5, 8.1, 10.7 and 13.3, inside the frame's 3.5 to
        // 16.5, and the rows (y 6.8 to 8.2 and 11.8 to 13.2) mirror each other about the middle.
        p.drawRect(QRectF(5.5 + i * 2.6, 6.8, 1.4, 1.4));
        p.drawRect(QRectF(5.5 + i * 2.6, h - 8.2, 1.4, 1.4));
    }
}

// A sound wave of five bars.
void audio(QPainter& p, double w, double h)
{
    p.setPen(pen(kIcon, 1.6));
    const double bars[] = {3, 7, 10, 6, 4};
    for (int i = 0; i < 5; ++i) {
        // Bar 2 lies on the centre line; at w = 20 the bars stand at x 4, 7, 10, 13 and 16.
        const double x = w / 2 + (i - 2) * 3;
        p.drawLine(QPointF(x, h / 2 - bars[i] / 2), QPointF(x, h / 2 + bars[i] / 2));
    }
}

// A speaker, with waves (on) or a cross (off).
Drawing speaker(bool on)
{
    return [on](QPainter& p, double w, double h) {
        QPainterPath body;
        body.moveTo(4, h / 2 - 2.5);
        body.lineTo(7, h / 2 - 2.5);
        body.lineTo(10.5, h / 2 - 6);
        body.lineTo(10.5, h / 2 + 6);
        body.lineTo(7, h / 2 + 2.5);
        body.lineTo(4, h / 2 + 2.5);
        body.closeSubpath();
        p.fillPath(body, on ? kIcon : kAccent);
        if (on) {
            p.setPen(pen(kIcon));
            p.setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock,
            // so -60 plus a span of 120 gives the side facing away from the cone.
            p.drawArc(QRectF(8.5, h / 2 - 4, 6, 8), -60 * 16, 120 * 16);
            p.drawArc(QRectF(8.5, h / 2 - 6.5, 9, 13), -60 * 16, 120 * 16);
        } else {
            p.setPen(pen(kAccent, 1.5));
            p.drawLine(QPointF(12.5, h / 2 - 2.5), QPointF(17, h / 2 + 2.5));
            p.drawLine(QPointF(12.5, h / 2 + 2.5), QPointF(17, h / 2 - 2.5));
        }
        (void)w;
    };
}

// A padlock, open (on) or shut (off).
Drawing padlock(bool open)
{
    return [open](QPainter& p, double w, double h) {
        const QColor c = open ? kIcon : kAccent;
        p.setPen(pen(c, 1.5));
        p.setBrush(Qt::NoBrush);
        QPainterPath shackle;
        shackle.moveTo(w / 2 - 3.5, h / 2);
        shackle.lineTo(w / 2 - 3.5, h / 2 - 3.5);
        // The arc starts at 180 degrees, exactly where the left leg ends, and the negative span
        // takes it clockwise over the top to the right side.
        shackle.arcTo(QRectF(w / 2 - 3.5, h / 2 - 7, 7, 7), 180, -180);
        // Without this leg the shackle ends 3 points above the body, which is what makes the lock
        // look open.
        if (!open) shackle.lineTo(w / 2 + 3.5, h / 2);
        p.drawPath(shackle);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(w / 2 - 5.5, h / 2 - 0.5, 11, 8), 1.5, 1.5);
    };
}

// An eye, open (on) or struck through (off).
Drawing eye(bool shown)
{
    return [shown](QPainter& p, double w, double h) {
        const QColor c = shown ? kIcon : kAccent;
        QPainterPath lid;
        lid.moveTo(3, h / 2);
        // A quadratic curve rises half as far as its control point, so the lid peaks 4 points from
        // the middle, not 8.
        lid.quadTo(w / 2, h / 2 - 8, w - 3, h / 2);
        lid.quadTo(w / 2, h / 2 + 8, 3, h / 2);
        p.setPen(pen(c));
        p.setBrush(Qt::NoBrush);
        p.drawPath(lid);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(w / 2, h / 2), 2.3, 2.3);
        if (!shown) {
            p.setPen(pen(c, 1.5));
            p.drawLine(QPointF(4.5, h - 4.5), QPointF(w - 4.5, 4.5));
        }
    };
}

// A tag with a hole, the key-frame jump.
Drawing tag(const QColor& c)
{
    return [c](QPainter& p, double w, double h) {
        QPainterPath shape;
        shape.moveTo(4, 5);
        shape.lineTo(11, 5);
        shape.lineTo(16, h / 2);
        shape.lineTo(11, h - 5);
        shape.lineTo(4, h - 5);
        shape.closeSubpath();
        p.fillPath(shape, c);
        // Clear erases to transparent whatever the brush colour, so the hole must come after the
        // fill, and anything drawn later in this mode would erase too.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(11, h / 2), 1.5, 1.5);
        (void)w;
    };
}

// The needle's head: a pentagon pointing down.
void needle(QPainter& p, double w, double h)
{
    QPainterPath head;
    head.moveTo(1, 1.5);
    head.lineTo(w - 1, 1.5);
    head.lineTo(w - 1, h - 6);
    head.lineTo(w / 2, h - 0.5);
    head.lineTo(1, h - 6);
    head.closeSubpath();
    p.fillPath(head, kNeedle);
}

const QHash<QString, Drawing>& drawings()
{
    // Built once, on the first call, and constant from then on, so pointers to its entries stay
    // valid.
    static const QHash<QString, Drawing> table{
        {QStringLiteral("ic_axis_video"), video},
        {QStringLiteral("ic_axis_audio"), audio},
        {QStringLiteral("ic_axis_sound_on"), speaker(true)},
        {QStringLiteral("ic_axis_sound_off"), speaker(false)},
        {QStringLiteral("ic_axis_lock_on"), padlock(true)},
        {QStringLiteral("ic_axis_lock_off"), padlock(false)},
        {QStringLiteral("ic_axis_show_on"), eye(true)},
        {QStringLiteral("ic_axis_show_off"), eye(false)},
        {QStringLiteral("ic_axis_mark_tag_sel"), tag(kAccent)},
        {QStringLiteral("ic_axis_mark_tag_nor"), tag(kOff)},
        {QStringLiteral("pic_axis_timeneedle_nor"), needle},
    };
    return table;
}

} // namespace

QImage drawTimelineImage(const QString& name, int scale)
{
    const auto drawing = drawings().constFind(name);
    // The end iterator must not be dereferenced, so a name without a drawing is passed on as
    // nullptr.
    return paintControlImage(findControlImageName(kTimelineImageNames, name), scale,
                             drawing == drawings().constEnd() ? nullptr : &*drawing);
}

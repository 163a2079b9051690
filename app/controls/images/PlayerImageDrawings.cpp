/*
 * Paints the player's transport, volume, export and audio marks, mostly as filled shapes in one
 * translucent white. A name is looked up in a static table, and the drawing found there goes to
 * paintControlImage with the entry and scale. Arrow shapes share one triangle helper and the two
 * volume marks share one speaker body, so a change to either helper shows in several images. Each
 * drawing sets the pen and brush it needs, since the helpers and earlier steps leave theirs on the
 * painter.
 */
#include "images/PlayerImageDrawings.h"

#include "images/ControlImageDrawings.h"

#include <functional>

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include "controls/theme/ControlImageNames.h"

namespace {

using Drawing = ControlImageDrawing;

// 222 of 255, about 87 percent opaque. Where two shapes in this colour overlap, the overlap comes
// out denser.
const QColor kIcon(255, 255, 255, 222);

// Fills the box from left to right and top to bottom, with the apex halfway down the side it
// points to. Callers pass left below right in both directions; the flag alone turns the shape.
QPainterPath triangle(double left, double right, double top, double bottom, bool pointsRight)
{
    QPainterPath path;
    const double mid = (top + bottom) / 2;
    if (pointsRight) {
        path.moveTo(left, top);
        path.lineTo(right, mid);
        path.lineTo(left, bottom);
    } else {
        path.moveTo(right, top);
        path.lineTo(left, mid);
        path.lineTo(right, bottom);
    }
    path.closeSubpath();
    return path;
}

void play(QPainter& p, double w, double h)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kIcon);
    // The box is centred at 0.55, right of the middle, since a triangle's weight lies towards its
    // base: the centroid falls at (0.3 + 0.3 + 0.8) / 3 = 0.47.
    p.drawPath(triangle(w * 0.3, w * 0.8, h * 0.2, h * 0.8, true));
}

void pause(QPainter& p, double w, double h)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kIcon);
    // The bars cover 0.27 to 0.43 and 0.57 to 0.73, evenly about the middle. Their corner radius
    // is one point, whatever the image's size.
    p.drawRoundedRect(QRectF(w * 0.27, h * 0.2, w * 0.16, h * 0.6), 1, 1);
    p.drawRoundedRect(QRectF(w * 0.57, h * 0.2, w * 0.16, h * 0.6), 1, 1);
}

Drawing doubleArrow(bool forward)
{
    return [forward](QPainter& p, double w, double h) {
        p.setPen(Qt::NoPen);
        p.setBrush(kIcon);
        // The triangles share the line at 0.5, so the apex of one touches the base of the other
        // without overlapping it, in either direction.
        p.drawPath(triangle(w * 0.12, w * 0.5, h * 0.28, h * 0.72, forward));
        p.drawPath(triangle(w * 0.5, w * 0.88, h * 0.28, h * 0.72, forward));
    };
}

void exportBox(QPainter& p, double w, double h)
{
    p.setPen(QPen(kIcon, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The tray is left open at the top. It needs the empty brush, because Qt fills an open path as
    // if it were closed.
    QPainterPath tray;
    tray.moveTo(w * 0.2, h * 0.5);
    tray.lineTo(w * 0.2, h * 0.8);
    tray.lineTo(w * 0.8, h * 0.8);
    tray.lineTo(w * 0.8, h * 0.5);
    p.drawPath(tray);
    p.drawLine(QPointF(w * 0.5, h * 0.18), QPointF(w * 0.5, h * 0.6));
    p.drawLine(QPointF(w * 0.36, h * 0.32), QPointF(w * 0.5, h * 0.18));
    p.drawLine(QPointF(w * 0.64, h * 0.32), QPointF(w * 0.5, h * 0.18));
}

// A note on a round disc: the picture shown in place of an audio file's video.
void audio(QPainter& p, double w, double h)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 30));
    p.drawEllipse(QRectF(0, 0, w, h));
    p.setBrush(kIcon);
    p.drawEllipse(QRectF(w * 0.3, h * 0.6, w * 0.18, h * 0.14));
    p.drawEllipse(QRectF(w * 0.56, h * 0.54, w * 0.18, h * 0.14));
    // This pen follows the image's width, 4.5 points at w = 100, so the stems keep their
    // proportion to the heads. They end at the heads' centre heights, 0.67 and 0.61, just inside
    // their right edges.
    p.setPen(QPen(kIcon, w * 0.045, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    QPainterPath stems;
    stems.moveTo(w * 0.46, h * 0.67);
    stems.lineTo(w * 0.46, h * 0.3);
    stems.lineTo(w * 0.72, h * 0.24);
    stems.lineTo(w * 0.72, h * 0.61);
    p.setBrush(Qt::NoBrush);
    p.drawPath(stems);
}

// Leaves the painter with no pen and a solid brush, so callers must set a pen before adding
// strokes.
void speaker(QPainter& p, double w, double h)
{
    QPainterPath body;
    body.moveTo(w * 0.12, h * 0.38);
    body.lineTo(w * 0.3, h * 0.38);
    body.lineTo(w * 0.52, h * 0.18);
    body.lineTo(w * 0.52, h * 0.82);
    body.lineTo(w * 0.3, h * 0.62);
    body.lineTo(w * 0.12, h * 0.62);
    body.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kIcon);
    p.drawPath(body);
}

void sound(QPainter& p, double w, double h)
{
    speaker(p, w, h);
    p.setPen(QPen(kIcon, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // From -60 degrees through 120, both waves open evenly about three o'clock. The outer box
    // reaches 0.82 and the inner one 0.66, which spaces the waves to the right of the speaker.
    p.drawArc(QRectF(w * 0.42, h * 0.32, w * 0.24, h * 0.36), -60 * 16, 120 * 16);
    p.drawArc(QRectF(w * 0.36, h * 0.18, w * 0.46, h * 0.64), -60 * 16, 120 * 16);
}

void soundNone(QPainter& p, double w, double h)
{
    speaker(p, w, h);
    p.setPen(QPen(kIcon, 1.4, Qt::SolidLine, Qt::RoundCap));
    // The cross is centred at (0.76, 0.5), clear of the speaker's right edge at 0.52. Lines have
    // no interior, so the brush left by the speaker does not matter.
    p.drawLine(QPointF(w * 0.64, h * 0.38), QPointF(w * 0.88, h * 0.62));
    p.drawLine(QPointF(w * 0.88, h * 0.38), QPointF(w * 0.64, h * 0.62));
}

// Filled on first use under the language's guard for static locals, then only read. The factory
// calls run at that moment, once per direction.
const QHash<QString, Drawing>& drawings()
{
    static const QHash<QString, Drawing> table{
        {QStringLiteral("ivideo_ic_play_on"), play},
        {QStringLiteral("ic_video_play_stop"), pause},
        {QStringLiteral("ic_video_forward"), doubleArrow(true)},
        {QStringLiteral("ic_video_reverse"), doubleArrow(false)},
        {QStringLiteral("ic_video_export"), exportBox},
        {QStringLiteral("ic_player_audio"), audio},
        {QStringLiteral("record_ic_sound"), sound},
        {QStringLiteral("record_ic_sound_none"), soundNone},
    };
    return table;
}

} // namespace

QImage drawPlayerImage(const ControlImageName& entry, int scale)
{
    // Both calls return the same table, which makes comparing the iterator with constEnd valid.
    const auto drawing = drawings().constFind(QString::fromLatin1(entry.name));
    return paintControlImage(&entry, scale, drawing == drawings().constEnd() ? nullptr : &*drawing);
}

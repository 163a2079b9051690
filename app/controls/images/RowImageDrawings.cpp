/*
 * Paints the conversion row's type and result marks, a clock and the overlay's rotate handle. The
 * entry's name selects a function from a table made on first use, and paintControlImage runs it at
 * the wanted scale. Shapes are laid down back to front, because later strokes cover earlier ones:
 * discs before their marks, shadows before their lines. Positions are fractions of the image's
 * size, but pen widths, some corner radii and the rotate arrow's head are in fixed points and need
 * a look if an image's size changes.
 */
#include "images/RowImageDrawings.h"

#include "images/ControlImageDrawings.h"

#include <cmath>
#include <functional>

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include "controls/theme/ControlImageNames.h"

namespace {

using Drawing = ControlImageDrawing;

const QColor kIcon(255, 255, 255, 150);
const QColor kAccent(0x0D, 0xD4, 0xC3);
const QColor kFailure(0xFF, 0x4A, 0x61);

// The width has no default here, since the marks range from 1.2 to 2.6 points.
QPen pen(const QColor& color, double width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A page with a folded corner and two lines of text: the file's size on disk.
void fileSize(QPainter& p, double w, double h)
{
    QPainterPath page;
    page.moveTo(w * 0.22, h * 0.1);
    page.lineTo(w * 0.6, h * 0.1);
    page.lineTo(w * 0.8, h * 0.3);
    page.lineTo(w * 0.8, h * 0.9);
    page.lineTo(w * 0.22, h * 0.9);
    page.closeSubpath();
    // A second subpath draws the fold from the two ends of the cut corner, (0.6, 0.1) and (0.8,
    // 0.3), so the same stroke shows the page and its flap.
    page.moveTo(w * 0.6, h * 0.1);
    page.lineTo(w * 0.6, h * 0.3);
    page.lineTo(w * 0.8, h * 0.3);
    p.setPen(pen(kIcon, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(page);
    p.drawLine(QPointF(w * 0.36, h * 0.55), QPointF(w * 0.66, h * 0.55));
    p.drawLine(QPointF(w * 0.36, h * 0.72), QPointF(w * 0.66, h * 0.72));
}

// A frame with its four corners marked: the picture's size.
void resolution(QPainter& p, double w, double h)
{
    p.setPen(pen(kIcon, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(w * 0.1, h * 0.2, w * 0.8, h * 0.6), 1.5, 1.5);
    // One arm length, taken from the width, serves both axes, so the brackets have equal arms even
    // when h differs from w; w = 20 gives 3.2 points. They mark the top left and bottom right
    // corners.
    const double a = w * 0.16;
    QPainterPath corners;
    corners.moveTo(w * 0.28, h * 0.36 + a);
    corners.lineTo(w * 0.28, h * 0.36);
    corners.lineTo(w * 0.28 + a, h * 0.36);
    corners.moveTo(w * 0.72 - a, h * 0.64);
    corners.lineTo(w * 0.72, h * 0.64);
    corners.lineTo(w * 0.72, h * 0.64 - a);
    p.drawPath(corners);
}

// Two joined notes.
void music(QPainter& p, double w, double h)
{
    p.setPen(pen(kIcon, 1.2));
    p.setBrush(Qt::NoBrush);
    QPainterPath stems;
    stems.moveTo(w * 0.38, h * 0.75);
    stems.lineTo(w * 0.38, h * 0.18);
    stems.lineTo(w * 0.82, h * 0.1);
    stems.lineTo(w * 0.82, h * 0.66);
    p.drawPath(stems);
    // The brush is set only after the stems are drawn, as the open stem path would otherwise be
    // filled. The heads' right edges, 0.27 + 0.12 and 0.71 + 0.12, just pass the stems at 0.38 and
    // 0.82.
    p.setBrush(kIcon);
    p.drawEllipse(QPointF(w * 0.27, h * 0.77), w * 0.12, h * 0.09);
    p.drawEllipse(QPointF(w * 0.71, h * 0.68), w * 0.12, h * 0.09);
}

// A film frame with a play mark.
void video(QPainter& p, double w, double h)
{
    p.setPen(pen(kIcon, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(w * 0.1, h * 0.2, w * 0.8, h * 0.6), 2, 2);
    QPainterPath play;
    play.moveTo(w * 0.42, h * 0.36);
    play.lineTo(w * 0.64, h * 0.5);
    play.lineTo(w * 0.42, h * 0.64);
    play.closeSubpath();
    p.setBrush(kIcon);
    p.drawPath(play);
}

void clock(QPainter& p, double w, double h)
{
    const QColor face(255, 255, 255, 222);
    p.setPen(pen(face, 1.3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(w / 2, h / 2), w * 0.38, h * 0.38);
    p.drawLine(QPointF(w / 2, h / 2), QPointF(w / 2, h * 0.27));
    // This shorter hand points right and slightly down, a little short of four o'clock, while the
    // other points straight up.
    p.drawLine(QPointF(w / 2, h / 2), QPointF(w * 0.68, h * 0.58));
}

void success(QPainter& p, double w, double h)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QPointF(w / 2, h / 2), w * 0.44, h * 0.44);
    QPainterPath mark;
    mark.moveTo(w * 0.28, h * 0.52);
    mark.lineTo(w * 0.44, h * 0.67);
    mark.lineTo(w * 0.72, h * 0.36);
    p.setPen(pen(Qt::white, 1.6));
    // The tick is an open path, so the disc's brush must be cleared or the bend would be filled
    // in.
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
}

void warning(QPainter& p, double w, double h)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kFailure);
    p.drawEllipse(QPointF(w / 2, h / 2), w * 0.44, h * 0.44);
    p.setPen(pen(Qt::white, 1.7));
    p.drawLine(QPointF(w / 2, h * 0.26), QPointF(w / 2, h * 0.56));
    // With the round cap a point comes out as a dot 1.7 points across, the same width as the bar
    // above it.
    p.drawPoint(QPointF(w / 2, h * 0.73));
}

// A round knob on a short stem with a turning arrow: the overlay's rotate handle.
void rotate(QPainter& p, double w, double h)
{
    const QColor shadow(0, 0, 0, 110);
    // The knob's centre height comes from the width, not the height: it keeps the knob a circle at
    // the top of a taller image and leaves the rest for the stem, which starts at 0.92 w.
    const double cx = w / 2, cy = w / 2, r = w * 0.42;
    p.setPen(pen(shadow, 2.6));
    // The dark line is twice as wide as the white one over it, leaving a 0.65 point edge on each
    // side. Stopping 1.5 points above the bottom leaves room for its round cap of 1.3.
    p.drawLine(QPointF(cx, cy + r), QPointF(cx, h - 1.5));
    p.setPen(pen(Qt::white, 1.3));
    p.drawLine(QPointF(cx, cy + r), QPointF(cx, h - 1.5));
    p.setPen(QPen(shadow, 1.0));
    p.setBrush(QColor(0x2A, 0x28, 0x30, 230));
    p.drawEllipse(QPointF(cx, cy), r, r);
    const double a = r * 0.58;
    p.setPen(pen(Qt::white, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(cx - a, cy - a, 2 * a, 2 * a), 60 * 16, 270 * 16);
    // The head sits at the arc's 60 degree start. Sine is subtracted because y grows downwards
    // while Qt's angles turn counter-clockwise: w = 24 gives r = 10.08, a = 5.85 and a tip near
    // (14.9, 6.9).
    const double end = 60 * M_PI / 180;
    const QPointF tip(cx + a * std::cos(end), cy - a * std::sin(end));
    QPainterPath head;
    head.moveTo(tip + QPointF(-2.4, -1.6));
    head.lineTo(tip + QPointF(1.8, -0.6));
    head.lineTo(tip + QPointF(-0.6, 2.6));
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(head);
}

// The keys must match the entries' names exactly, case included; a key that differs leaves its
// image null.
const QHash<QString, Drawing>& drawings()
{
    static const QHash<QString, Drawing> table{
        {QStringLiteral("convert_ic_type_save"), fileSize},
        {QStringLiteral("convert_ic_type_resolution"), resolution},
        {QStringLiteral("convert_ic_type_music"), music},
        {QStringLiteral("convert_ic_type_video"), video},
        {QStringLiteral("upgrade_ic_time"), clock},
        {QStringLiteral("convert_ic_progress_success"), success},
        {QStringLiteral("convert_ic_progress_warning"), warning},
        {QStringLiteral("edit_ic_rotate"), rotate},
    };
    return table;
}

} // namespace

QImage drawRowImage(const ControlImageName& entry, int scale)
{
    // The pointer passed on refers to the drawing inside the static table, so nothing is copied
    // here.
    const auto drawing = drawings().constFind(QString::fromLatin1(entry.name));
    return paintControlImage(&entry, scale, drawing == drawings().constEnd() ? nullptr : &*drawing);
}

/*
 * Draws the download lists' marks as vector strokes, so that one set of drawings serves both 1x
 * and 2x. The entry's name picks a painting function from a table built on first use, and
 * paintControlImage turns that function into the image. The functions place their points as
 * fractions of the w and h they are handed, while pen widths are plain points that grow only with
 * the painter's scale. Marks with two looks come from small factories that bind the choice once,
 * when the table is built.
 */
#include "images/DownloadImageDrawings.h"

#include "images/ControlImageDrawings.h"

#include <functional>

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include "controls/theme/ControlImageNames.h"

namespace {

using Drawing = ControlImageDrawing;

// White at 190 of 255, about three quarters opaque, so the ground behind shows through and tints
// the mark.
const QColor kInk(255, 255, 255, 190);
const QColor kAccent(0x0D, 0xD4, 0xC3);

// Width is in points: the default 1.2 covers 2.4 pixels at scale 2. Round caps and joins let
// separately drawn lines meet without notches, which the arrow heads below rely on.
QPen pen(const QColor& color, double width = 1.2)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A folder with a plus: open in the file manager.
Drawing folder(bool selected)
{
    // The flag is captured by value because the closure stays in the static table long after this
    // call has returned.
    return [selected](QPainter& p, double w, double h) {
        const QColor ink = selected ? kAccent : kInk;
        QPainterPath path;
        path.moveTo(w * 0.08, h * 0.22);
        path.lineTo(w * 0.38, h * 0.22);
        path.lineTo(w * 0.48, h * 0.34);
        path.lineTo(w * 0.92, h * 0.34);
        path.lineTo(w * 0.92, h * 0.84);
        path.lineTo(w * 0.08, h * 0.84);
        path.closeSubpath();
        p.setPen(pen(ink));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        // Both strokes cross at (0.5, 0.59) and reach 0.13 either way, so the plus has equal arms
        // when w equals h.
        p.drawLine(QPointF(w * 0.5, h * 0.46), QPointF(w * 0.5, h * 0.72));
        p.drawLine(QPointF(w * 0.37, h * 0.59), QPointF(w * 0.63, h * 0.59));
    };
}

// Two turning arrows: add to the conversion list.
Drawing convert(bool selected)
{
    return [selected](QPainter& p, double w, double h) {
        const QColor ink = selected ? kAccent : kInk;
        p.setPen(pen(ink));
        p.setBrush(Qt::NoBrush);
        const QRectF box(w * 0.14, h * 0.14, w * 0.72, h * 0.72);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The two arcs run from 30 to 180 and from 210 to 360 degrees, which leaves two gaps of 30
        // degrees.
        p.drawArc(box, 30 * 16, 150 * 16);
        p.drawArc(box, 210 * 16, 150 * 16);
        // This head sits where the first arc starts: at 30 degrees on a radius of 0.36 that is 0.5
        // + 0.36 * 0.87 = 0.81 across and 0.5 - 0.36 * 0.5 = 0.32 down. The second head is its
        // mirror through the centre, so move them together.
        p.drawLine(QPointF(w * 0.81, h * 0.32), QPointF(w * 0.86, h * 0.14));
        p.drawLine(QPointF(w * 0.81, h * 0.32), QPointF(w * 0.64, h * 0.28));
        p.drawLine(QPointF(w * 0.19, h * 0.68), QPointF(w * 0.14, h * 0.86));
        p.drawLine(QPointF(w * 0.19, h * 0.68), QPointF(w * 0.36, h * 0.72));
    };
}

// An arrow into a tray: the running list.
void downloading(QPainter& p, double w, double h)
{
    p.setPen(pen(Qt::white, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(w * 0.5, h * 0.1), QPointF(w * 0.5, h * 0.62));
    p.drawLine(QPointF(w * 0.3, h * 0.44), QPointF(w * 0.5, h * 0.64));
    p.drawLine(QPointF(w * 0.7, h * 0.44), QPointF(w * 0.5, h * 0.64));
    QPainterPath tray;
    tray.moveTo(w * 0.12, h * 0.66);
    tray.lineTo(w * 0.12, h * 0.88);
    tray.lineTo(w * 0.88, h * 0.88);
    tray.lineTo(w * 0.88, h * 0.66);
    p.drawPath(tray);
}

// A tick in a circle: the finished list.
void succeed(QPainter& p, double w, double h)
{
    p.setPen(pen(Qt::white, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(w * 0.1, h * 0.1, w * 0.8, h * 0.8));
    QPainterPath tick;
    tick.moveTo(w * 0.3, h * 0.52);
    tick.lineTo(w * 0.45, h * 0.66);
    tick.lineTo(w * 0.71, h * 0.38);
    p.drawPath(tick);
}

// A circle with a bar: do nothing.
void nothing(QPainter& p, double w, double h)
{
    p.setPen(pen(kInk));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(w * 0.15, h * 0.15, w * 0.7, h * 0.7));
    p.drawLine(QPointF(w * 0.33, h * 0.5), QPointF(w * 0.67, h * 0.5));
}

// The power mark: shut down.
void power(QPainter& p, double w, double h)
{
    p.setPen(pen(kInk));
    p.setBrush(Qt::NoBrush);
    // Starts at 120 degrees and sweeps 300, ending at 60, so the ring is open at the top where the
    // bar comes through.
    p.drawArc(QRectF(w * 0.18, h * 0.2, w * 0.64, h * 0.64), 120 * 16, 300 * 16);
    p.drawLine(QPointF(w * 0.5, h * 0.1), QPointF(w * 0.5, h * 0.48));
}

// A crescent moon: sleep.
void sleep(QPainter& p, double w, double h)
{
    QPainterPath moon;
    moon.addEllipse(QRectF(w * 0.16, h * 0.16, w * 0.66, h * 0.66));
    QPainterPath bite;
    bite.addEllipse(QRectF(w * 0.36, h * 0.06, w * 0.6, h * 0.6));
    p.setPen(pen(kInk));
    p.setBrush(Qt::NoBrush);
    // Subtracting leaves one crescent outline; stroking the two ellipses themselves would show
    // both circles whole.
    p.drawPath(moon.subtracted(bite));
}

// A door with an arrow out: quit.
void exitMark(QPainter& p, double w, double h)
{
    p.setPen(pen(kInk));
    p.setBrush(Qt::NoBrush);
    QPainterPath door;
    door.moveTo(w * 0.56, h * 0.16);
    door.lineTo(w * 0.18, h * 0.16);
    door.lineTo(w * 0.18, h * 0.84);
    door.lineTo(w * 0.56, h * 0.84);
    p.drawPath(door);
    p.drawLine(QPointF(w * 0.42, h * 0.5), QPointF(w * 0.88, h * 0.5));
    p.drawLine(QPointF(w * 0.72, h * 0.34), QPointF(w * 0.88, h * 0.5));
    p.drawLine(QPointF(w * 0.72, h * 0.66), QPointF(w * 0.88, h * 0.5));
}

// A chevron, pointing up (open, accent) or down (closed, white).
Drawing chevron(bool up)
{
    return [up](QPainter& p, double w, double h) {
        p.setPen(pen(up ? kAccent : QColor(Qt::white), 1.4));
        p.setBrush(Qt::NoBrush);
        // Swapping these two heights flips the chevron: with h = 20 the ends lie at 13 and the
        // middle at 7 when up, the reverse when down.
        const double top = h * 0.35;
        const double bottom = h * 0.65;
        QPainterPath path;
        path.moveTo(w * 0.2, up ? bottom : top);
        path.lineTo(w * 0.5, up ? top : bottom);
        path.lineTo(w * 0.8, up ? bottom : top);
        p.drawPath(path);
    };
}

// Built once, on the first call; C++ guards that initialisation, so several threads may arrive
// here together. The table is const afterwards, and pointers to its drawings stay valid.
const QHash<QString, Drawing>& drawings()
{
    static const QHash<QString, Drawing> table{
        {QStringLiteral("download_ic_add"), folder(false)},
        {QStringLiteral("download_ic_add_select"), folder(true)},
        {QStringLiteral("download_ic_convert"), convert(false)},
        {QStringLiteral("download_ic_convert_select"), convert(true)},
        {QStringLiteral("download_ic_downloading"), downloading},
        {QStringLiteral("download_ic_succeed"), succeed},
        {QStringLiteral("download_ic_nooperate_20"), nothing},
        {QStringLiteral("download_ic_close"), power},
        {QStringLiteral("download_ic_sleep"), sleep},
        {QStringLiteral("download_ic_exit"), exitMark},
        {QStringLiteral("ic_xiala_up_select"), chevron(true)},
        {QStringLiteral("ic_xiala_white"), chevron(false)},
    };
    return table;
}

} // namespace

QImage drawDownloadImage(const ControlImageName& entry, int scale)
{
    // An unknown name ends at constEnd and is passed on as a null drawing, which gives a null
    // image.
    const auto drawing = drawings().constFind(QString::fromLatin1(entry.name));
    return paintControlImage(&entry, scale, drawing == drawings().constEnd() ? nullptr : &*drawing);
}

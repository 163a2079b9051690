/*
 * Turns an image name into a picture by drawing it with QPainter. drawPreviewImage() looks the
 * name up in a table of drawing functions and in the shared name list, and hands both results to
 * paintControlImage(). The drawing functions place their points as fractions of the width and
 * height they are given, while pen widths and a few small marks are fixed. Looks that vary by
 * colour or direction come from factory functions returning a lambda that holds the choice.
 */
#include "app/editor/preview/images/PreviewImageDrawings.h"

#include "images/ControlImageDrawings.h"

#include <functional>

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include "app/editor/preview/images/PreviewImageNames.h"

namespace {

using Drawing = ControlImageDrawing;

// The alpha of 222 out of 255 is about 87 percent, so two separate strokes or fills laid over each
// other look denser where they meet.
const QColor kWhite(255, 255, 255, 222);
const QColor kAccent(0xC0, 0x4C, 0xF8);

QPen line(const QColor& c, double width = 1.5)
{
    QPen pen(c, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

Drawing play(const QColor& c)
{
    // The colour is captured by value because the lambda lives on in the table after this call's
    // reference parameter is gone.
    return [c](QPainter& p, double w, double h) {
        QPainterPath path;
        path.moveTo(w * 0.34, h * 0.24);
        path.lineTo(w * 0.78, h * 0.5);
        path.lineTo(w * 0.34, h * 0.76);
        path.closeSubpath();
        p.fillPath(path, c);
    };
}

Drawing stop(const QColor& c)
{
    return [c](QPainter& p, double w, double h) {
        p.fillRect(QRectF(w * 0.3, h * 0.26, w * 0.14, h * 0.48), c);
        p.fillRect(QRectF(w * 0.56, h * 0.26, w * 0.14, h * 0.48), c);
    };
}

void replay(QPainter& p, double w, double h)
{
    p.setPen(line(kWhite));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // arc starts at 100 and sweeps 290 degrees to 390, which is 30, leaving a gap of 70 degrees
    // that the arrow head points into.
    p.drawArc(QRectF(w * 0.22, h * 0.22, w * 0.56, h * 0.56), 100 * 16, 290 * 16);
    QPainterPath head;
    head.moveTo(w * 0.38, h * 0.12);
    head.lineTo(w * 0.52, h * 0.22);
    head.lineTo(w * 0.38, h * 0.32);
    head.closeSubpath();
    p.fillPath(head, kWhite);
}

// One frame step: a bar and a triangle, pointing back or on.
Drawing step(bool forward)
{
    return [forward](QPainter& p, double w, double h) {
        p.save();
        if (!forward) {
            // Translating first and then scaling maps x to w - x, so the bar's far edge at 0.72 w
            // lands on 0.28 w. The other order would put the shape outside the image; save() and
            // restore() keep the flip from later drawing.
            p.translate(w, 0);
            p.scale(-1, 1);
        }
        QPainterPath path;
        path.moveTo(w * 0.3, h * 0.28);
        path.lineTo(w * 0.62, h * 0.5);
        path.lineTo(w * 0.3, h * 0.72);
        path.closeSubpath();
        p.fillPath(path, kWhite);
        p.fillRect(QRectF(w * 0.64, h * 0.28, w * 0.08, h * 0.44), kWhite);
        p.restore();
    };
}

// A trim bracket: [ for the in mark, ] for the out mark.
Drawing cutout(bool left, const QColor& c)
{
    return [left, c](QPainter& p, double w, double h) {
        p.setPen(line(c, 1.8));
        const double x = left ? w * 0.36 : w * 0.64;
        // A negative arm turns the bracket round: the left one has its spine at 0.36 and arms out
        // to 0.60, the right one 0.64 and 0.40.
        const double arm = left ? w * 0.24 : -w * 0.24;
        p.drawPolyline(QPolygonF({QPointF(x + arm, h * 0.22), QPointF(x, h * 0.22), QPointF(x, h * 0.78), QPointF(x + arm, h * 0.78)}));
    };
}

Drawing transform(const QColor& c)
{
    return [c](QPainter& p, double w, double h) {
        p.setPen(line(c, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(w * 0.28, h * 0.28, w * 0.44, h * 0.44));
        // The corners are fractions but the handles are a fixed 4 units, moved back by 2 to centre
        // them: with w at 20 the left ones run from 3.6 to 7.6.
        for (const QPointF& corner : {QPointF(0.28, 0.28), QPointF(0.72, 0.28), QPointF(0.28, 0.72), QPointF(0.72, 0.72)})
            p.fillRect(QRectF(corner.x() * w - 2, corner.y() * h - 2, 4, 4), c);
    };
}

Drawing tailor(const QColor& c)
{
    return [c](QPainter& p, double w, double h) {
        p.setPen(line(c, 1.6));
        // The second corner piece is the first with x and y swapped; they cross at 0.32 and 0.68,
        // which closes a frame between them.
        p.drawPolyline(QPolygonF({QPointF(w * 0.32, h * 0.16), QPointF(w * 0.32, h * 0.68), QPointF(w * 0.84, h * 0.68)}));
        p.drawPolyline(QPolygonF({QPointF(w * 0.16, h * 0.32), QPointF(w * 0.68, h * 0.32), QPointF(w * 0.68, h * 0.84)}));
    };
}

Drawing speed(const QColor& c)
{
    return [c](QPainter& p, double w, double h) {
        p.setPen(line(c, 1.5));
        p.drawArc(QRectF(w * 0.18, h * 0.24, w * 0.64, h * 0.64), 0, 180 * 16);
        p.drawLine(QPointF(w * 0.5, h * 0.56), QPointF(w * 0.68, h * 0.38));
        p.setBrush(c);
        p.drawEllipse(QPointF(w * 0.5, h * 0.56), 1.2, 1.2);
    };
}

Drawing audio(const QColor& c)
{
    return [c](QPainter& p, double w, double h) {
        QPainterPath body;
        body.moveTo(w * 0.18, h * 0.4);
        body.lineTo(w * 0.32, h * 0.4);
        body.lineTo(w * 0.5, h * 0.24);
        body.lineTo(w * 0.5, h * 0.76);
        body.lineTo(w * 0.32, h * 0.6);
        body.lineTo(w * 0.18, h * 0.6);
        body.closeSubpath();
        p.fillPath(body, c);
        p.setPen(line(c, 1.3));
        p.drawArc(QRectF(w * 0.44, h * 0.34, w * 0.2, h * 0.32), -60 * 16, 120 * 16);
        p.drawArc(QRectF(w * 0.44, h * 0.22, w * 0.36, h * 0.56), -60 * 16, 120 * 16);
    };
}

void screenshot(QPainter& p, double w, double h)
{
    p.setPen(line(kWhite, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(w * 0.16, h * 0.3, w * 0.68, h * 0.46), 2, 2);
    p.drawRect(QRectF(w * 0.38, h * 0.22, w * 0.24, h * 0.08));
    p.drawEllipse(QPointF(w * 0.5, h * 0.53), w * 0.12, h * 0.12);
}

void fullScreen(QPainter& p, double w, double h)
{
    p.setPen(line(kWhite, 1.6));
    // Near edge, far edge and arm length: the arms end at 0.4 and 0.6, leaving a fifth of each
    // side open between two corners.
    const double a = 0.2, b = 0.8, l = 0.2;
    p.drawPolyline(QPolygonF({QPointF(w * a, h * (a + l)), QPointF(w * a, h * a), QPointF(w * (a + l), h * a)}));
    p.drawPolyline(QPolygonF({QPointF(w * (b - l), h * a), QPointF(w * b, h * a), QPointF(w * b, h * (a + l))}));
    p.drawPolyline(QPolygonF({QPointF(w * b, h * (b - l)), QPointF(w * b, h * b), QPointF(w * (b - l), h * b)}));
    p.drawPolyline(QPolygonF({QPointF(w * (a + l), h * b), QPointF(w * a, h * b), QPointF(w * a, h * (b - l))}));
}

void checkMark(QPainter& p, double w, double h)
{
    p.setPen(line(Qt::white, 1.6));
    p.drawPolyline(QPolygonF({QPointF(w * 0.2, h * 0.52), QPointF(w * 0.42, h * 0.74), QPointF(w * 0.82, h * 0.28)}));
}

void arrowDown(QPainter& p, double w, double h)
{
    p.setPen(line(kWhite, 1.3));
    p.drawPolyline(QPolygonF({QPointF(w * 0.2, h * 0.36), QPointF(w * 0.5, h * 0.66), QPointF(w * 0.8, h * 0.36)}));
}

const QHash<QString, Drawing>& drawings()
{
    // A function-local static is initialised once even when threads race for the first call, and
    // later calls only read it. The keys must match kPreviewImageNames letter for letter, odd
    // spellings included, because the lookup is exact.
    static const QHash<QString, Drawing> table{
        {QStringLiteral("ic_palyer_play_nor"), play(kWhite)},
        {QStringLiteral("ic_palyer_stop_sel"), stop(kAccent)},
        {QStringLiteral("ic_player_replay_nor"), replay},
        {QStringLiteral("ic_player_slow_nor"), step(false)},
        {QStringLiteral("ic_player_quick_nor"), step(true)},
        {QStringLiteral("ic_player_cutout_left_nor"), cutout(true, kWhite)},
        {QStringLiteral("ic_player_cutout_left_sel"), cutout(true, kAccent)},
        {QStringLiteral("ic_player_cutout_right_nor"), cutout(false, kWhite)},
        {QStringLiteral("ic_player_cutout_right_sel"), cutout(false, kAccent)},
        {QStringLiteral("ic_player_transform_nor"), transform(kWhite)},
        {QStringLiteral("ic_player_transform_sel"), transform(kAccent)},
        {QStringLiteral("ic_player_tailor_nor"), tailor(kWhite)},
        {QStringLiteral("ic_player_tailor_sel"), tailor(kAccent)},
        {QStringLiteral("ic_player_speed_nor"), speed(kWhite)},
        {QStringLiteral("ic_player_speed_sel"), speed(kAccent)},
        {QStringLiteral("ic_player_audio_nor"), audio(kWhite)},
        {QStringLiteral("ic_player_audio_sel"), audio(kAccent)},
        {QStringLiteral("ic_player_screenshot_nor"), screenshot},
        {QStringLiteral("ic_player_fullscreen_nor"), fullScreen},
        {QStringLiteral("edit_ic_right_white1"), checkMark},
        {QStringLiteral("pop_ic_arrow_down_white"), arrowDown},
        {QStringLiteral("ic_player_slowput_nor"), step(false)},
        {QStringLiteral("ic_playrer_quickput_nor"), step(true)},
        {QStringLiteral("ic_play_screenshot_nor"), screenshot},
    };
    return table;
}

} // namespace

QImage drawPreviewImage(const QString& name, int scale)
{
    const auto drawing = drawings().constFind(name);
    // A name with no entry gives a null drawing pointer instead of reading through the end
    // iterator. Otherwise the pointer leads into the static table, whose entries stay in place
    // because nothing changes it.
    return paintControlImage(findControlImageName(kPreviewImageNames, name), scale,
                             drawing == drawings().constEnd() ? nullptr : &*drawing);
}

/*
 * Paints the editor's small icons in code, each tied to an image name in one table. Drawings that
 * come in variants are made by functions that return a closure holding the colour or selected
 * state, while the others are plain functions. drawEditorImage() looks up the name and hands the
 * drawing, if there is one, to paintControlImage(). Shapes are laid out from the given width and
 * height, so they follow the requested size.
 */
#include "app/editor/timeline/images/EditorImageDrawings.h"

#include "images/ControlImageDrawings.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <functional>

#include "app/editor/timeline/images/EditorImageNames.h"

namespace {

using Drawing = ControlImageDrawing;

const QColor kWhite(255, 255, 255, 235);
const QColor kAccent(0xC0, 0x4C, 0xF8);

// A four-pointed sparkle with a small one beside it.
Drawing sparkle(const QColor& color) {
    // The colour is captured by value because the closure is kept in the table long after the
    // argument is gone.
    return [color](QPainter& p, double w, double h) {
        auto star = [&](QPointF c, double r) {
            QPainterPath path;
            path.moveTo(c.x(), c.y() - r);
            // Using the centre as control point bends each edge inward, which makes the thin
            // points of a sparkle.
            path.quadTo(c, QPointF(c.x() + r, c.y()));
            path.quadTo(c, QPointF(c.x(), c.y() + r));
            path.quadTo(c, QPointF(c.x() - r, c.y()));
            path.quadTo(c, QPointF(c.x(), c.y() - r));
            p.fillPath(path, color);
        };
        star(QPointF(w * 0.42, h * 0.56), w * 0.4);
        star(QPointF(w * 0.82, h * 0.2), w * 0.16);
    };
}

// Three overlapping rings.
Drawing rings(const QColor& color) {
    return [color](QPainter& p, double w, double h) {
        p.setPen(QPen(color, 1.1));
        p.setBrush(Qt::NoBrush);
        // At width and height 20 the radius is 5.2 and the lower centres are 6.8 apart, less than
        // two radii, so the rings overlap.
        const double r = w * 0.26;
        p.drawEllipse(QPointF(w * 0.5, h * 0.34), r, r);
        p.drawEllipse(QPointF(w * 0.33, h * 0.64), r, r);
        p.drawEllipse(QPointF(w * 0.67, h * 0.64), r, r);
    };
}

void mosaic(QPainter& p, double w, double h) {
    const double cell = w / 4;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            QColor c = kWhite;
            // Replaces the alpha of kWhite, so neighbouring squares alternate between faint and
            // strong.
            c.setAlphaF((x + y) % 2 ? 0.35f : 0.9f);
            // Each square is inset by half a unit per side, leaving a gap of one unit. At 16 by 16
            // a cell is 4 wide and its square 3. The factor h / w makes four rows fill the height
            // when the icon is not square.
            p.fillRect(QRectF(x * cell + 0.5, y * cell * h / w + 0.5, cell - 1, cell * h / w - 1), c);
        }
}

// A capital T of two bars.
void textGlyph(QPainter& p, double w, double h) {
    p.fillRect(QRectF(w * 0.16, h * 0.16, w * 0.68, h * 0.16), kWhite);
    p.fillRect(QRectF(w * 0.42, h * 0.16, w * 0.16, h * 0.7), kWhite);
}

// A framed picture with a mountain and a sun.
void picture(QPainter& p, double w, double h) {
    p.setPen(QPen(kWhite, 1.1));
    p.setBrush(Qt::NoBrush);
    // The inset keeps the whole 1.1 wide stroke inside the image, as half of it falls outside the
    // rectangle.
    p.drawRoundedRect(QRectF(1, 2, w - 2, h - 4), 1.5, 1.5);
    QPainterPath hill;
    hill.moveTo(2, h - 3);
    hill.lineTo(w * 0.4, h * 0.45);
    hill.lineTo(w * 0.62, h * 0.7);
    hill.lineTo(w * 0.75, h * 0.58);
    hill.lineTo(w - 2, h - 3);
    hill.closeSubpath();
    p.fillPath(hill, kWhite);
    // Without a pen the sun keeps its exact radius; the frame's outline would enlarge it.
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawEllipse(QPointF(w * 0.72, h * 0.32), w * 0.08, w * 0.08);
}

// A smiling face.
void sticker(QPainter& p, double w, double h) {
    p.setPen(QPen(kWhite, 1.1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1, 1, w - 2, h - 2));
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawEllipse(QPointF(w * 0.36, h * 0.4), w * 0.07, w * 0.07);
    p.drawEllipse(QPointF(w * 0.64, h * 0.4), w * 0.07, w * 0.07);
    p.setPen(QPen(kWhite, 1.1, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. The sweep from
    // 200 to 340 degrees passes 270, the lowest point, so the mouth curves into a smile.
    p.drawArc(QRectF(w * 0.28, h * 0.36, w * 0.44, h * 0.36), 200 * 16, 140 * 16);
}

// A diamond, outlined at rest and filled when selected.
Drawing diamond(bool selected) {
    return [selected](QPainter& p, double w, double h) {
        QPainterPath path;
        path.moveTo(w / 2, 1);
        path.lineTo(w - 1, h / 2);
        path.lineTo(w / 2, h - 1);
        path.lineTo(1, h / 2);
        path.closeSubpath();
        p.setPen(QPen(selected ? kAccent.lighter(130) : kWhite, 1.2));
        // At rest the fill is a translucent black, which keeps the white outline readable over a
        // bright background.
        p.setBrush(selected ? kAccent : QColor(0, 0, 0, 120));
        p.drawPath(path);
    };
}

const QHash<QString, Drawing>& drawings() {
    // Built on the first call and constant afterwards, so pointers to its entries stay valid and
    // iterators from separate calls can be compared.
    static const QHash<QString, Drawing> table{
        {QStringLiteral("ic_effect"), sparkle(kWhite)},
        {QStringLiteral("ic_effect_select"), sparkle(kAccent)},
        {QStringLiteral("ic_axis_filter"), rings(kWhite)},
        {QStringLiteral("ic_axis_track_filter_sel"), rings(kAccent)},
        {QStringLiteral("ic_axis_mosaic_nor"), mosaic},
        {QStringLiteral("ic_axis_text"), textGlyph},
        {QStringLiteral("ic_edit_picture"), picture},
        {QStringLiteral("ic_axis_stickers"), sticker},
        {QStringLiteral("ic_checker_mark"), diamond(false)},
        {QStringLiteral("ic_checker_mark_sel"), diamond(true)},
    };
    return table;
}

}  // namespace

QImage drawEditorImage(const QString& name, int scale) {
    const auto drawing = drawings().constFind(name);
    // A name with no entry in the table passes a null drawing. The name itself is looked up
    // separately in kEditorImageNames, so a new icon needs its name there as well as a drawing
    // here.
    return paintControlImage(findControlImageName(kEditorImageNames, name), scale,
                             drawing == drawings().constEnd() ? nullptr : &*drawing);
}

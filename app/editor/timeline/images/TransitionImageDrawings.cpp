/*
 * Paints the pictures of the transition buttons from small glyph functions. A glyph draws into a
 * given square with a given ink; plate() wraps it into a full drawing with a background for the
 * resting or selected look, so one glyph serves both pictures of a type. The bar and the hairline
 * are drawn without a plate. drawTransitionImage pairs the name's entry in kTransitionImageNames
 * with the drawing of the same name from drawings() and passes both to paintControlImage, so the
 * two lists must agree in spelling.
 */
#include "app/editor/timeline/images/TransitionImageDrawings.h"

#include "images/ControlImageDrawings.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <functional>

#include "app/editor/timeline/images/TransitionImageNames.h"

namespace {

using Drawing = ControlImageDrawing;
using Glyph = std::function<void(QPainter&, const QRectF& area, const QColor& ink)>;

const QColor kPlate(0x2B, 0x2B, 0x33, 235);
const QColor kAccent(0xC0, 0x4C, 0xF8);
const QColor kInk(255, 255, 255, 230);

QPen pen(const QColor& c, double width = 1.2)
{
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Multiplies the colour's own alpha instead of replacing it: kInk has 230 of 255, about 0.9, so a
// factor of 0.55 gives about 0.5.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

// A rounded plate (dark at rest, the accent when selected) with the type's glyph in its middle.
Drawing plate(bool selected, Glyph glyph)
{
    // The glyph is captured by value because the returned drawing outlives this call in the static
    // table.
    return [selected, glyph](QPainter& p, double w, double h) {
        // The inset leaves room for the outline: at 24 by 24 the plate spans 1.5 to 22.5, and the
        // 1 point stroke reaches 1 to 23.
        const QRectF r(1.5, 1.5, w - 3, h - 3);
        p.setPen(pen(selected ? kAccent.lighter(135) : QColor(255, 255, 255, 150), 1));
        p.setBrush(selected ? kAccent : kPlate);
        p.drawRoundedRect(r, 4, 4);
        p.save();
        // Another 4 points in on each side leaves the glyph a 13 by 13 square from 5.5 to 18.5.
        // The save and restore around it keep its painter changes from leaking out.
        glyph(p, r.adjusted(4, 4, -4, -4), kInk);
        p.restore();
    };
}

// Fills a framed box with a gradient running left to right, from the first colour to the second.
void fade(QPainter& p, const QRectF& a, const QColor& from, const QColor& to)
{
    QLinearGradient g(a.topLeft(), a.topRight());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.setPen(pen(withAlpha(kInk, 0.7), 0.8));
    p.setBrush(g);
    p.drawRoundedRect(a, 1.5, 1.5);
}

// The ink is ignored here and below, since these two glyphs are about their own fixed colours.
void fadeToWhite(QPainter& p, const QRectF& a, const QColor&) { fade(p, a, QColor(20, 20, 24), Qt::white); }
void fadeToBlack(QPainter& p, const QRectF& a, const QColor&) { fade(p, a, Qt::white, QColor(0, 0, 0)); }

// Two overlapping discs.
void blend(QPainter& p, const QRectF& a, const QColor& ink)
{
    // In the 13 point square the radius is 4.29 and the centres lie 3.42 apart, so the discs
    // overlap widely; being translucent, they look denser where they do.
    const double r = a.width() * 0.33;
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(ink, 0.55));
    p.drawEllipse(QPointF(a.left() + r + 0.5, a.center().y()), r, r);
    p.drawEllipse(QPointF(a.right() - r - 0.5, a.center().y()), r, r);
}

// A circular arrow.
void spin(QPainter& p, const QRectF& a, const QColor& ink)
{
    const QRectF ring = a.adjusted(1, 1, -1, -1);
    p.setPen(pen(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    // Starts at twelve o'clock and runs counterclockwise for three quarters to three o'clock,
    // leaving the upper right quarter open.
    p.drawArc(ring, 90 * 16, 270 * 16);
    QPainterPath head;
    const QPointF tip(ring.center().x(), ring.top());
    // The head sits at the arc's start and points left, the way a counterclockwise turn leaves the
    // top.
    head.moveTo(tip + QPointF(3.2, -2.6));
    head.lineTo(tip + QPointF(3.2, 2.6));
    head.lineTo(tip + QPointF(-0.8, 0));
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(head);
}

// A frame half covered, with an arrow the way the wipe goes.
void wipe(QPainter& p, const QRectF& a, const QColor& ink, bool left)
{
    p.setPen(pen(withAlpha(ink, 0.8), 0.9));
    p.setBrush(Qt::NoBrush);
    p.drawRect(a);
    // The covered half is the one the arrow points into.
    const QRectF covered = left ? QRectF(a.left(), a.top(), a.width() / 2, a.height())
                                : QRectF(a.center().x(), a.top(), a.width() / 2, a.height());
    p.fillRect(covered, withAlpha(ink, 0.6));
    const double y = a.center().y();
    const double from = left ? a.right() - 1.5 : a.left() + 1.5;
    const double to = left ? a.left() + 2 : a.right() - 2;
    p.setPen(pen(ink, 1.4));
    p.drawLine(QPointF(from, y), QPointF(to, y));
    // The barbs run back against the arrow's direction. Wiping left in the 13 point square, the
    // line goes from x 17 to 7.5 and the barbs end at x 10.
    const double back = left ? 2.5 : -2.5;
    p.drawLine(QPointF(to, y), QPointF(to + back, y - 2.5));
    p.drawLine(QPointF(to, y), QPointF(to + back, y + 2.5));
}

void wipeLeft(QPainter& p, const QRectF& a, const QColor& ink) { wipe(p, a, ink, true); }
void wipeRight(QPainter& p, const QRectF& a, const QColor& ink) { wipe(p, a, ink, false); }

// Streaks that fade towards one end, across or along.
void streaks(QPainter& p, const QRectF& a, const QColor& ink, bool horizontal)
{
    for (int i = 0; i < 4; ++i) {
        // Centres each streak in its quarter of the area: t is 0.125, 0.375, 0.625 and 0.875, with
        // the same margin at both sides.
        const double t = (i + 0.5) / 4.0;
        // The gradient must run along the streaks; across them, each streak would get a single
        // shade. The ink is strongest in the middle and falls to a twentieth at both ends.
        QLinearGradient g = horizontal ? QLinearGradient(a.topLeft(), a.topRight())
                                       : QLinearGradient(a.topLeft(), a.bottomLeft());
        g.setColorAt(0, withAlpha(ink, 0.05));
        g.setColorAt(0.5, ink);
        g.setColorAt(1, withAlpha(ink, 0.05));
        p.setPen(QPen(QBrush(g), 1.6, Qt::SolidLine, Qt::RoundCap));
        if (horizontal)
            p.drawLine(QPointF(a.left(), a.top() + t * a.height()), QPointF(a.right(), a.top() + t * a.height()));
        else
            p.drawLine(QPointF(a.left() + t * a.width(), a.top()), QPointF(a.left() + t * a.width(), a.bottom()));
    }
}

void horizontalBlur(QPainter& p, const QRectF& a, const QColor& ink) { streaks(p, a, ink, true); }
void verticalBlur(QPainter& p, const QRectF& a, const QColor& ink) { streaks(p, a, ink, false); }

// Two nested frames joined at their corners.
void crossZoom(QPainter& p, const QRectF& a, const QColor& ink)
{
    // Taking 30 percent off each side leaves an inner frame of 40 percent, 5.2 points of 13.
    const QRectF inner = a.adjusted(a.width() * 0.3, a.height() * 0.3, -a.width() * 0.3, -a.height() * 0.3);
    p.setPen(pen(ink, 1.1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(a);
    p.drawRect(inner);
    p.setPen(pen(withAlpha(ink, 0.7), 0.8));
    p.drawLine(a.topLeft(), inner.topLeft());
    p.drawLine(a.topRight(), inner.topRight());
    p.drawLine(a.bottomLeft(), inner.bottomLeft());
    p.drawLine(a.bottomRight(), inner.bottomRight());
}

// A bright disc fading to its edge.
void spotlight(QPainter& p, const QRectF& a, const QColor& ink)
{
    // The radius matches the ellipse drawn below, so the last stop, fully transparent, falls on
    // its edge and no rim shows.
    QRadialGradient g(a.center(), a.width() / 2);
    g.setColorAt(0, ink);
    g.setColorAt(0.6, withAlpha(ink, 0.6));
    g.setColorAt(1, withAlpha(ink, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(a);
}

// A dial three quarters swept.
void clockWipe(QPainter& p, const QRectF& a, const QColor& ink)
{
    p.setPen(pen(ink, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(a);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(ink, 0.75));
    // The negative span goes clockwise, from twelve round to nine o'clock, leaving the upper left
    // quarter empty. The inset keeps a gap between the pie and the dial's outline.
    p.drawPie(a.adjusted(1.5, 1.5, -1.5, -1.5), 90 * 16, -270 * 16);
}

// Two triangles meeting at their points: a joint where no transition lies yet.
void bowTie(QPainter& p, const QRectF& a, const QColor& ink)
{
    QPainterPath tie;
    const double cx = a.center().x(), cy = a.center().y();
    const double hw = a.width() / 2, hh = a.height() * 0.36;
    // The path crosses itself in the centre: both slanting lines pass through it, and the two
    // upright sides close the triangles.
    tie.moveTo(cx - hw, cy - hh);
    tie.lineTo(cx + hw, cy + hh);
    tie.lineTo(cx + hw, cy - hh);
    tie.lineTo(cx - hw, cy + hh);
    tie.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(tie);
}

// The narrow looks: a rounded bar, and a hairline.
void bar(QPainter& p, double w, double h)
{
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(kInk, 0.85));
    // The corner radius is half the bar's width, so the ends are half circles: 6 by 18 points with
    // radius 3 in the 8 by 24 picture.
    p.drawRoundedRect(QRectF(1, 3, w - 2, h - 6), (w - 2) / 2, (w - 2) / 2);
}

void hairline(QPainter& p, double w, double h)
{
    p.fillRect(QRectF(0, 2, w, h - 4), withAlpha(kInk, 0.85));
}

const QHash<QString, Drawing>& drawings()
{
    // Runs once, on the first call; the finished table stays constant, so pointers to its entries
    // remain valid.
    static const QHash<QString, Drawing> table = [] {
        const std::pair<const char*, Glyph> types[] = {
            {"fadeintowhite", fadeToWhite}, {"fadeintoblack", fadeToBlack},   {"blend", blend},
            {"spin", spin},                 {"wipeleft", wipeLeft},           {"wiperight", wipeRight},
            {"horizontalblur", horizontalBlur}, {"verticalblur", verticalBlur}, {"crosszoom", crossZoom},
            {"spotlight", spotlight},       {"clockwipe", clockWipe},
        };
        QHash<QString, Drawing> t;
        for (const auto& [name, glyph] : types) {
            // For example "blend" becomes transition_blend01_nor and transition_blend01_sel.
            // Eleven types in two looks and the three pictures below make the 25 names of
            // kTransitionImageNames.
            const QString base = QStringLiteral("transition_") + QLatin1String(name) + QStringLiteral("01_");
            t.insert(base + QStringLiteral("nor"), plate(false, glyph));
            t.insert(base + QStringLiteral("sel"), plate(true, glyph));
        }
        t.insert(QStringLiteral("ic_sidebar_transitions_nor"), plate(false, bowTie));
        t.insert(QStringLiteral("ic_sidebar_transitions_mid"), bar);
        t.insert(QStringLiteral("ic_sidebar_transitions_small"), hairline);
        return t;
    }();
    return table;
}

} // namespace

QImage drawTransitionImage(const QString& name, int scale)
{
    const auto drawing = drawings().constFind(name);
    // A name without a drawing goes on as nullptr, because the end iterator must not be
    // dereferenced.
    return paintControlImage(findControlImageName(kTransitionImageNames, name), scale,
                             drawing == drawings().constEnd() ? nullptr : &*drawing);
}

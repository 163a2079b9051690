/*
 * Paints the controls' icons as vectors, so they can be made at any scale. drawControlImage()
 * first offers a name to the player, row, download and shell tables, and only then looks in the
 * local table of drawings, which paintControlImage() runs on a transparent image. A drawing gets
 * an antialiased painter and the box's width and height in points, with y growing downwards. Each
 * image has a painter of its own, so pens and brushes left set by one drawing do not reach
 * another.
 */
#include "images/ControlImageDrawings.h"

#include <cmath>
#include <functional>

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include "controls/theme/ControlImageNames.h"
#include "images/DownloadImageDrawings.h"
#include "images/PlayerImageDrawings.h"
#include "images/RowImageDrawings.h"
#include "images/ShellImageDrawings.h"

namespace {

using Drawing = ControlImageDrawing;

// Colours shared by several drawings; the shadow's alpha of 110 out of 255 lets about 57 percent
// of the picture through.
const QColor kWhite(255, 255, 255);
const QColor kAccent(0x0D, 0xCC, 0xBC);
const QColor kShadow(0, 0, 0, 110);

// Round caps reach half the pen's width past a line's ends, which the drawings must allow for near
// the edge of the box.
QPen roundPen(const QColor& color, double width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A line drawn twice: a soft dark outline under the white stroke, so handles read on light and dark pictures.
void outlinedPath(QPainter& p, const QPainterPath& path, double width)
{
    // The dark pen is 1.5 wider, so 0.75 shows on each side of the white: a width of 3 gets a 4.5
    // outline. The brush is the caller's business, since one left set would also fill the path.
    p.setPen(roundPen(kShadow, width + 1.5));
    p.drawPath(path);
    p.setPen(roundPen(kWhite, width));
    p.drawPath(path);
}

// Points are fractions of the box and follow its size, while the pen stays 1.8 wide; the handles
// and icons below mostly mix the two in the same way.
void checkMark(QPainter& p, double w, double h)
{
    QPainterPath path;
    path.moveTo(w * 0.18, h * 0.52);
    path.lineTo(w * 0.42, h * 0.76);
    path.lineTo(w * 0.84, h * 0.26);
    p.setPen(roundPen(kWhite, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void moveHandle(QPainter& p, double w, double h)
{
    // Both arms and the heads are measured from the width, so the cross keeps equal arms in any
    // box. In a 20 by 20 box the arms run from 2 to 18 and the heads reach back 2.8.
    const double cx = w / 2, cy = h / 2, arm = w * 0.4, head = w * 0.14;
    QPainterPath path;
    path.moveTo(cx - arm, cy);
    path.lineTo(cx + arm, cy);
    path.moveTo(cx, cy - arm);
    path.lineTo(cx, cy + arm);
    // Arrow heads on the four ends.
    path.moveTo(cx - arm + head, cy - head);
    path.lineTo(cx - arm, cy);
    path.lineTo(cx - arm + head, cy + head);
    path.moveTo(cx + arm - head, cy - head);
    path.lineTo(cx + arm, cy);
    path.lineTo(cx + arm - head, cy + head);
    path.moveTo(cx - head, cy - arm + head);
    path.lineTo(cx, cy - arm);
    path.lineTo(cx + head, cy - arm + head);
    path.moveTo(cx - head, cy + arm - head);
    path.lineTo(cx, cy + arm);
    path.lineTo(cx + head, cy + arm - head);
    p.setBrush(Qt::NoBrush);
    outlinedPath(p, path, 1.6);
}

// An L-shaped corner bracket; `right` and `bottom` pick the corner it marks.
Drawing cornerHandle(bool right, bool bottom)
{
    // The flags are captured by value because the table keeps the callable long after
    // cornerHandle() has returned.
    return [right, bottom](QPainter& p, double w, double h) {
        // The outlined stroke is 4.5 wide in all, so it reaches 2.25 from its centre line; the
        // inset of 2.5 keeps it from being cut off at the edge.
        const double inset = 2.5, len = w * 0.62;
        const double x = right ? w - inset : inset;
        const double y = bottom ? h - inset : inset;
        // The signs turn both arms from the corner back into the box: a right corner runs left, a
        // bottom corner runs up.
        const double dx = right ? -len : len;
        const double dy = bottom ? -len : len;
        QPainterPath path;
        path.moveTo(x + dx, y);
        path.lineTo(x, y);
        path.lineTo(x, y + dy);
        p.setBrush(Qt::NoBrush);
        outlinedPath(p, path, 3.0);
    };
}

// A single centred bar over 60 percent of its own axis: a horizontal one in a box 30 wide runs
// from 6 to 24.
Drawing barHandle(bool horizontal)
{
    return [horizontal](QPainter& p, double w, double h) {
        const double len = (horizontal ? w : h) * 0.6;
        QPainterPath path;
        if (horizontal) {
            path.moveTo(w / 2 - len / 2, h / 2);
            path.lineTo(w / 2 + len / 2, h / 2);
        } else {
            path.moveTo(w / 2, h / 2 - len / 2);
            path.lineTo(w / 2, h / 2 + len / 2);
        }
        p.setBrush(Qt::NoBrush);
        outlinedPath(p, path, 3.0);
    };
}

// Look decides whether the glyph shows and whether the disc darkens; Glyph picks the colours and
// the sign.
enum class Look { Normal, Hover, Pressed };
enum class Glyph { Close, Minimise, Zoom };

// A round title-bar button: a filled disc with a darker rim; hovered and pressed buttons show their glyph,
// pressed ones on a darker disc.
Drawing titleButton(Glyph glyph, Look look)
{
    return [glyph, look](QPainter& p, double w, double h) {
        QColor fill, rim;
        // Each Glyph value has a case and there is no default, so a value added to the enum needs
        // a case here and in the switch below, or its colours stay invalid and its sign empty.
        switch (glyph) {
        case Glyph::Close: fill = QColor(0xFF, 0x61, 0x57), rim = QColor(0xE2, 0x46, 0x40); break;
        case Glyph::Minimise: fill = QColor(0xF5, 0xB9, 0x3F), rim = QColor(0xD8, 0x9A, 0x28); break;
        case Glyph::Zoom: fill = QColor(0x3F, 0xC2, 0x5A), rim = QColor(0x2E, 0xA3, 0x46); break;
        }
        // Divides the fill's brightness by 1.25, so 255 drops to 204; the rim keeps its colour.
        if (look == Look::Pressed) fill = fill.darker(125);
        // The rim's pen is centred on this edge and adds 0.5 outside it, which leaves a clear
        // margin of 1 around the button.
        const QRectF disc(1.5, 1.5, w - 3, h - 3);
        p.setPen(QPen(rim, 1.0));
        p.setBrush(fill);
        p.drawEllipse(disc);
        // A button at rest ends here, as a bare disc.
        if (look == Look::Normal) return;
        const QColor ink(0x4A, 0x1F, 0x1C, 200);
        // c serves as the centre on both axes, so the glyph sits in the middle only when the box
        // is square.
        const double c = w / 2, r = w * 0.2;
        QPainterPath path;
        switch (glyph) {
        case Glyph::Close:
            path.moveTo(c - r, c - r);
            path.lineTo(c + r, c + r);
            path.moveTo(c + r, c - r);
            path.lineTo(c - r, c + r);
            break;
        case Glyph::Minimise:
            // The bars reach 1.2 times as far as the cross does along each axis: in a box 14 wide,
            // 3.36 against 2.8 from the centre.
            path.moveTo(c - r * 1.2, c);
            path.lineTo(c + r * 1.2, c);
            break;
        case Glyph::Zoom:
            path.moveTo(c - r * 1.2, c);
            path.lineTo(c + r * 1.2, c);
            path.moveTo(c, c - r * 1.2);
            path.lineTo(c, c + r * 1.2);
            break;
        }
        p.setPen(roundPen(ink, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    };
}

Drawing playIcon(bool selected)
{
    return [selected](QPainter& p, double w, double h) {
        const QColor ink = selected ? kAccent : QColor(255, 255, 255, 190);
        p.setPen(QPen(ink, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1, 1, w - 2, h - 2));
        // The corners average 0.507 of the width, so the triangle's centre of mass sits almost at
        // the ring's centre, though its box lies to the right.
        QPainterPath tri;
        tri.moveTo(w * 0.40, h * 0.30);
        tri.lineTo(w * 0.72, h * 0.50);
        tri.lineTo(w * 0.40, h * 0.70);
        tri.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(tri);
    };
}

// The application's icon: a rounded teal tile with a film frame and a turning arrow around a play mark.
void appIcon(QPainter& p, double w, double h)
{
    // Every length here is a fraction of the box, pen width included, so the icon keeps its
    // proportions at any pixel size drawAppIcon() asks for.
    QLinearGradient ground(0, 0, 0, h);
    ground.setColorAt(0, QColor(0x1F, 0xE0, 0xCF));
    ground.setColorAt(1, QColor(0x07, 0x8F, 0x85));
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(QRectF(w * 0.06, h * 0.06, w * 0.88, h * 0.88), w * 0.2, h * 0.2);

    const QRectF ring(w * 0.22, h * 0.22, w * 0.56, h * 0.56);
    p.setPen(roundPen(QColor(255, 255, 255, 235), w * 0.06));
    p.setBrush(Qt::NoBrush);
    // drawArc() counts in sixteenths of a degree, counter-clockwise from three o'clock. The arc
    // runs from 30 to 330 degrees and leaves a 60 degree gap on the right.
    p.drawArc(ring, 30 * 16, 300 * 16);
    // The arrow's head at the arc's end (30 degrees, counter-clockwise from three o'clock).
    const double a = 30 * M_PI / 180, cx = w / 2, cy = h / 2, r = ring.width() / 2;
    // The sine is subtracted because y grows downwards. In a box of 100 the radius is 28 and the
    // tip falls at about (74.2, 36).
    const QPointF tip(cx + r * std::cos(a), cy - r * std::sin(a));
    QPainterPath head;
    head.moveTo(tip + QPointF(-w * 0.10, -h * 0.02));
    head.lineTo(tip + QPointF(w * 0.04, h * 0.02));
    head.lineTo(tip + QPointF(-w * 0.02, -h * 0.13));
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawPath(head);

    // Filled with the pen and brush still set for the arrow's head.
    QPainterPath tri;
    tri.moveTo(w * 0.43, h * 0.38);
    tri.lineTo(w * 0.62, h * 0.50);
    tri.lineTo(w * 0.43, h * 0.62);
    tri.closeSubpath();
    p.drawPath(tri);
}

// The drop-down field's arrow: a small white chevron pointing down.
void dropDownArrow(QPainter& p, double w, double h)
{
    QPainterPath path;
    path.moveTo(w * 0.15, h * 0.35);
    path.lineTo(w * 0.5, h * 0.7);
    path.lineTo(w * 0.85, h * 0.35);
    p.setPen(roundPen(QColor(255, 255, 255, 222), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// A quality choice: a ring, filled with the accent and a white dot when chosen.
Drawing qualityMark(bool selected)
{
    return [selected](QPainter& p, double w, double h) {
        const QRectF ring(1, 1, w - 2, h - 2);
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(kAccent);
            p.drawEllipse(ring);
            p.setBrush(kWhite);
            // The dot's radius is a fixed 3 points, whatever the size of the box.
            p.drawEllipse(QPointF(w / 2, h / 2), 3, 3);
        } else {
            p.setPen(QPen(QColor(255, 255, 255, 140), 1.2));
            p.setBrush(QColor(0x29, 0x27, 0x2E));
            // Pulled in by 0.4 because the pen adds 0.6 outside the ring; the empty mark then ends
            // only 0.2 beyond the chosen one, and the two look equally large.
            p.drawEllipse(ring.adjusted(0.4, 0.4, -0.4, -0.4));
        }
    };
}

// The rotate handle: a turning arrow in a dark disc on top of a short stem, so it reads over any picture.
void rotateHandle(QPainter& p, double w, double h)
{
    // The disc fills the width and sits at the top, 0.75 from the edges: a width of 18 gives
    // radius 8.25 and centre 9. The stem needs the height beyond that, so the box must be taller
    // than wide for it to show.
    const double r = w / 2 - 0.75, cx = w / 2, cy = r + 0.75;
    QPainterPath stem;
    stem.moveTo(cx, cy + r);
    stem.lineTo(cx, h - 1.5);
    // Drawn before the disc, which then covers the stem's rounded upper end.
    outlinedPath(p, stem, 1.4);
    p.setPen(QPen(kShadow, 1.0));
    p.setBrush(QColor(0x2A, 0x28, 0x30, 230));
    p.drawEllipse(QPointF(cx, cy), r, r);

    const double a = r * 0.58;
    const QRectF ring(cx - a, cy - a, 2 * a, 2 * a);
    p.setPen(roundPen(kWhite, 1.4));
    p.setBrush(Qt::NoBrush);
    // Runs counter-clockwise from 100 degrees through 280, ending at 380, which is 20; the open
    // part lies between 20 and 100 degrees.
    p.drawArc(ring, 100 * 16, 280 * 16);
    // The arrow's head where the arc ends (20 degrees past twelve o'clock, counter-clockwise).
    const double end = 20 * M_PI / 180 + M_PI / 2;
    const QPointF tip(cx + a * std::cos(end), cy - a * std::sin(end));
    QPainterPath head;
    // These offsets are fixed points, so the head keeps its size when the box changes.
    head.moveTo(tip + QPointF(-2.6, -1.4));
    head.lineTo(tip + QPointF(1.2, 0.2));
    head.lineTo(tip + QPointF(-1.6, 2.4));
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawPath(head);
}

// A settings row's kind: a film frame with a play mark (video) or a note (audio), in the accent.
void videoKind(QPainter& p, double w, double h)
{
    const QRectF frame(w * 0.12, h * 0.22, w * 0.76, h * 0.56);
    p.setPen(roundPen(kAccent, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 2.5, 2.5);
    QPainterPath play;
    play.moveTo(w * 0.42, h * 0.38);
    play.lineTo(w * 0.62, h * 0.5);
    play.lineTo(w * 0.42, h * 0.62);
    play.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawPath(play);
}

// One stroke goes up the left stem, along the slanted beam and down the right stem; the filled
// note heads are laid over the stems' lower ends.
void audioKind(QPainter& p, double w, double h)
{
    p.setPen(roundPen(kAccent, 1.6));
    p.setBrush(Qt::NoBrush);
    QPainterPath stems;
    stems.moveTo(w * 0.38, h * 0.72);
    stems.lineTo(w * 0.38, h * 0.24);
    stems.lineTo(w * 0.78, h * 0.16);
    stems.lineTo(w * 0.78, h * 0.64);
    p.drawPath(stems);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    // The head spans 0.2 to 0.4 of the width and so overlaps the stem at 0.38; the right one
    // repeats this 0.4 further on.
    p.drawEllipse(QPointF(w * 0.3, h * 0.74), w * 0.1, h * 0.08);
    p.drawEllipse(QPointF(w * 0.7, h * 0.66), w * 0.1, h * 0.08);
}

// A pencil for editing, in white.
void editIcon(QPainter& p, double w, double h)
{
    // The sharp end is the first point, at the lower left; the closed shape is only outlined, not
    // filled.
    QPainterPath pencil;
    pencil.moveTo(w * 0.2, h * 0.8);
    pencil.lineTo(w * 0.25, h * 0.6);
    pencil.lineTo(w * 0.66, h * 0.19);
    pencil.lineTo(w * 0.81, h * 0.34);
    pencil.lineTo(w * 0.4, h * 0.75);
    pencil.closeSubpath();
    p.setPen(roundPen(QColor(255, 255, 255, 222), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(pencil);
}

// A cross in a faint disc for removing.
void deleteIcon(QPainter& p, double w, double h)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawEllipse(QRectF(0.5, 0.5, w - 1, h - 1));
    QPainterPath cross;
    cross.moveTo(w * 0.33, h * 0.33);
    cross.lineTo(w * 0.67, h * 0.67);
    cross.moveTo(w * 0.67, h * 0.33);
    cross.lineTo(w * 0.33, h * 0.67);
    // The disc's brush may stay set: each stroke of the cross is a part with two points, which
    // encloses no area to fill.
    p.setPen(roundPen(QColor(255, 255, 255, 222), 1.3));
    p.drawPath(cross);
}

const QHash<QString, Drawing>& drawings()
{
    // Built on the first call and constant from then on, so pointers to its entries stay good for
    // the rest of the run. A name here is drawn only if kControlImageNames also lists it, since
    // the size comes from there.
    static const QHash<QString, Drawing> table{
        {QStringLiteral("edit_ic_right_white"), checkMark},
        {QStringLiteral("edit_ic_select_move"), moveHandle},
        {QStringLiteral("pic_crop_youshang"), cornerHandle(false, false)},
        {QStringLiteral("pic_crop_zuoshang"), cornerHandle(true, false)},
        {QStringLiteral("pic_crop_zuoxia"), cornerHandle(false, true)},
        {QStringLiteral("pic_crop_youxia"), cornerHandle(true, true)},
        {QStringLiteral("pic_crop_heng"), barHandle(true)},
        {QStringLiteral("pic_crop_shu"), barHandle(false)},
        {QStringLiteral("btn_close_normal"), titleButton(Glyph::Close, Look::Normal)},
        {QStringLiteral("btn_close_hover"), titleButton(Glyph::Close, Look::Hover)},
        {QStringLiteral("btn_close_pressed"), titleButton(Glyph::Close, Look::Pressed)},
        {QStringLiteral("btn_min_normal"), titleButton(Glyph::Minimise, Look::Normal)},
        {QStringLiteral("btn_min_hover"), titleButton(Glyph::Minimise, Look::Hover)},
        {QStringLiteral("btn_min_pressed"), titleButton(Glyph::Minimise, Look::Pressed)},
        {QStringLiteral("btn_zoom_normal"), titleButton(Glyph::Zoom, Look::Normal)},
        {QStringLiteral("btn_zoom_hover"), titleButton(Glyph::Zoom, Look::Hover)},
        {QStringLiteral("btn_zoom_pressed"), titleButton(Glyph::Zoom, Look::Pressed)},
        {QStringLiteral("download_ic_play"), playIcon(false)},
        {QStringLiteral("download_ic_play_select"), playIcon(true)},
        {QStringLiteral("app_icon"), appIcon},
        {QStringLiteral("pop_ic_arrow_down"), dropDownArrow},
        {QStringLiteral("convert_ic_type_select"), qualityMark(true)},
        {QStringLiteral("convert_ic_type_unselected"), qualityMark(false)},
        {QStringLiteral("ic_player_rotating"), rotateHandle},
        {QStringLiteral("convert_ic_video"), videoKind},
        {QStringLiteral("convert_ic_format_audio"), audioKind},
        {QStringLiteral("convert_ic_edit"), editIcon},
        {QStringLiteral("convert_ic_delete"), deleteIcon},
    };
    return table;
}

} // namespace

QImage drawControlImage(const QString& name, int scale)
{
    // May be null for a name of another table or an unknown one; paintControlImage() checks for
    // that.
    const ControlImageName* entry = findControlImageName(kControlImageNames, name);
    // These four tables come first, so a name listed in one of them is drawn by its own function
    // even if the local table has it too.
    if (const ControlImageName* n = findControlImageName(kPlayerImageNames, name)) return drawPlayerImage(*n, scale);
    if (const ControlImageName* n = findControlImageName(kRowImageNames, name)) return drawRowImage(*n, scale);
    if (const ControlImageName* n = findControlImageName(kDownloadImageNames, name)) return drawDownloadImage(*n, scale);
    if (const ControlImageName* n = findControlImageName(kShellImageNames, name)) return drawShellImage(*n, scale);
    const auto drawing = drawings().constFind(name);
    // A name without a drawing passes null and gets an empty image.
    return paintControlImage(entry, scale, drawing == drawings().constEnd() ? nullptr : &*drawing);
}

// Works in plain pixels, with no table entry and no device pixel ratio; a size below 1 gives an
// empty image.
QImage drawAppIcon(int pixels)
{
    if (pixels < 1) return {};
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    appIcon(painter, pixels, pixels);
    painter.end();
    return image;
}

QImage paintControlImage(const ControlImageName* entry, int scale, const ControlImageDrawing* drawing)
{
    // The third test catches a drawing that exists but holds no callable, which would throw when
    // called.
    if (!entry || !drawing || !*drawing || scale < 1) return {};

    // A 16 by 16 entry at scale 2 gets 32 by 32 pixels, yet the drawing still works in a 16 by 16
    // box.
    QImage image(entry->width * scale, entry->height * scale, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::transparent);
    // Must be set before the painter opens, because the painter takes its scaling from the image
    // at that moment.
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    (*drawing)(painter, entry->width, entry->height);
    // Closes the painter before the image leaves the function, so nothing is still painting on it.
    painter.end();
    return image;
}

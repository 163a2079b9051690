/*
 * Draws the shell's marks: tray logos, tab icons, gradient tiles for the tools and the
 * application, and a button background. Names are matched in code rather than in a table, because
 * some images form families whose prefix picks the shape and whose ending or middle picks the
 * colour or state. Fixed images map to plain functions; family members become small closures that
 * bind the colour and pass the width on as the side of a square. Either way one callable reaches
 * paintControlImage, or null when nothing matched. Line widths here follow the image's size, which
 * keeps the marks' proportions from small icons to large ones.
 */
#include "images/ShellImageDrawings.h"

#include "images/ControlImageDrawings.h"

#include <cmath>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// Shared by the selected tab marks and the logo's running disc, so changing it alters both.
const QColor kTeal(0x0D, 0xD4, 0xC3);

// A rounded square with a circular arrow: the application's mark, in `ink` on a clear ground. While a
// conversion runs a small filled disc sits in its lower right corner.
// The mark of the tray item: an arc with an arrow head. Drawn over a halo of the opposite tone, so that it reads
// on a light and on a dark panel whatever the colour-scheme preference says.
void drawLogo(QPainter& p, double s, const QColor& ink, bool converting)
{
    const QRectF ring(s * 0.18, s * 0.18, s * 0.64, s * 0.64);
    // 40 degrees is both the arc's start and the head's anchor, so this value and the 40 * 16
    // below must change together. With s = 100 the tip is near (74.5, 29.4).
    const double a = 40 * M_PI / 180, r = ring.width() / 2, cx = s / 2, cy = s / 2;
    const QPointF tip(cx + r * std::cos(a), cy - r * std::sin(a));
    QPainterPath head;
    head.moveTo(tip + QPointF(-s * 0.16, -s * 0.02));
    head.lineTo(tip + QPointF(s * 0.06, s * 0.04));
    head.lineTo(tip + QPointF(-s * 0.02, -s * 0.2));
    head.closeSubpath();
    // Lightness runs from 0 to 255. A white ink gives 255 and takes the dark halo; the dark ink 2D
    // 2C 33 gives about 47 and takes the light one.
    const QColor halo = ink.lightness() > 128 ? QColor(0, 0, 0, 150) : QColor(255, 255, 255, 170);
    p.setBrush(Qt::NoBrush);
    // Both halo strokes come before the ink, or the head's halo would wash over the finished arc.
    // At 0.17 s against 0.09 s the halo shows 0.04 s on each side of the ink.
    p.setPen(QPen(halo, s * 0.17, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, 40 * 16, 290 * 16);
    p.setPen(QPen(halo, s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(head);
    p.setPen(QPen(ink, s * 0.09, Qt::SolidLine, Qt::RoundCap));
    // From 40 degrees through 290 to 330, leaving an opening of 70 degrees on the right beside the
    // head.
    p.drawArc(ring, 40 * 16, 290 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(head);
    if (converting) {
        // Painted last so that it covers the ring's lower right part. The pen is still off from
        // filling the head, so the disc has no outline.
        p.setBrush(kTeal);
        p.drawEllipse(QRectF(s * 0.58, s * 0.58, s * 0.38, s * 0.38));
    }
}

// Two opposite arrows with one barb each, the lower being the upper turned half round about the
// centre. Only lines are drawn, so no brush needs setting.
void drawConvert(QPainter& p, double s, const QColor& ink)
{
    p.setPen(QPen(ink, s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(s * 0.2, s * 0.35), QPointF(s * 0.78, s * 0.35));
    p.drawLine(QPointF(s * 0.62, s * 0.2), QPointF(s * 0.78, s * 0.35));
    p.drawLine(QPointF(s * 0.8, s * 0.65), QPointF(s * 0.22, s * 0.65));
    p.drawLine(QPointF(s * 0.38, s * 0.8), QPointF(s * 0.22, s * 0.65));
}

void drawDownload(QPainter& p, double s, const QColor& ink)
{
    p.setPen(QPen(ink, s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The shaft stops at 0.62, just short of the barbs' meeting point at 0.64, so its round cap
    // does not poke out below the head.
    p.drawLine(QPointF(s * 0.5, s * 0.15), QPointF(s * 0.5, s * 0.62));
    p.drawLine(QPointF(s * 0.3, s * 0.44), QPointF(s * 0.5, s * 0.64));
    p.drawLine(QPointF(s * 0.7, s * 0.44), QPointF(s * 0.5, s * 0.64));
    p.drawLine(QPointF(s * 0.18, s * 0.82), QPointF(s * 0.82, s * 0.82));
}

void drawToolbox(QPainter& p, double s, const QColor& ink)
{
    p.setPen(QPen(ink, s * 0.07));
    p.setBrush(Qt::NoBrush);
    // Cells of 0.3 step by 0.38, covering 0.16 to 0.46 and 0.54 to 0.84. That leaves a gap of 0.08
    // and equal margins of 0.16 all round.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col)
            p.drawRoundedRect(QRectF(s * (0.16 + col * 0.38), s * (0.16 + row * 0.38), s * 0.3, s * 0.3), s * 0.06,
                              s * 0.06);
}

void drawEditVideo(QPainter& p, double s, const QColor& ink)
{
    p.setPen(QPen(ink, s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(s * 0.1, s * 0.22, s * 0.58, s * 0.56), s * 0.08, s * 0.08);
    // The lens starts and ends on the body's right edge at 0.68, which closes the shape, so the
    // path itself stays open.
    QPainterPath lens;
    lens.moveTo(s * 0.68, s * 0.42);
    lens.lineTo(s * 0.9, s * 0.28);
    lens.lineTo(s * 0.9, s * 0.72);
    lens.lineTo(s * 0.68, s * 0.58);
    p.drawPath(lens);
}

// The shell's own marks in the tab bar's white, or the accent when selected.
QColor tabInk(const QLatin1String& name)
{
    return name.endsWith(QLatin1String("_select")) ? kTeal : QColor(255, 255, 255, 222);
}

// A rounded app tile in a diagonal gradient.
void tile(QPainter& p, double w, double h, const QColor& from, const QColor& to)
{
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // The inset of one point keeps the antialiased edge inside the picture. The corner radii still
    // come from the full size, 10.56 points at 48.
    p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), w * 0.22, h * 0.22);
}

// Callers pass a fraction of the width, such as w / 24, which is 2 points at 48, so strokes
// thicken along with the tile.
QPen ink(double width)
{
    return QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A clip on a time line with a cut: the editor.
void editor(QPainter& p, double w, double h)
{
    tile(p, w, h, QColor(0x7B, 0x4D, 0xFF), QColor(0x3A, 0x1C, 0x9E));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    QPainterPath play;
    play.moveTo(w * 0.36, h * 0.22);
    play.lineTo(w * 0.66, h * 0.4);
    play.lineTo(w * 0.36, h * 0.58);
    play.closeSubpath();
    p.drawPath(play);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawRoundedRect(QRectF(w * 0.18, h * 0.68, w * 0.28, h * 0.1), 2, 2);
    p.drawRoundedRect(QRectF(w * 0.54, h * 0.68, w * 0.28, h * 0.1), 2, 2);
    p.setPen(ink(w / 24));
    // The cut runs down the gap between the clips, which end at 0.46 and start again at 0.54, and
    // reaches past them above and below.
    p.drawLine(QPointF(w * 0.5, h * 0.62), QPointF(w * 0.5, h * 0.84));
}

// A screen with a recording dot: the screen recorder.
void screen(QPainter& p, double w, double h)
{
    tile(p, w, h, QColor(0xFF, 0x7A, 0x59), QColor(0xD9, 0x2B, 0x4B));
    p.setPen(ink(w / 20));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(w * 0.2, h * 0.24, w * 0.6, h * 0.42), 3, 3);
    // The foot lies at 0.78 and the neck joins it to the screen's lower edge, 0.24 + 0.42 = 0.66.
    p.drawLine(QPointF(w * 0.38, h * 0.78), QPointF(w * 0.62, h * 0.78));
    p.drawLine(QPointF(w * 0.5, h * 0.66), QPointF(w * 0.5, h * 0.78));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(w * 0.5, h * 0.45), w * 0.09, h * 0.09);
}

// A play mark in a ring: the player.
void player(QPainter& p, double w, double h)
{
    tile(p, w, h, QColor(0x2F, 0x9B, 0xFF), QColor(0x1A, 0x4F, 0xD6));
    p.setPen(ink(w / 20));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(w * 0.5, h * 0.5), w * 0.28, h * 0.28);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    QPainterPath play;
    play.moveTo(w * 0.44, h * 0.38);
    play.lineTo(w * 0.62, h * 0.5);
    play.lineTo(w * 0.44, h * 0.62);
    play.closeSubpath();
    p.drawPath(play);
}

// Two turning arrows over a phone: the converter for phones.
void androidConverter(QPainter& p, double w, double h)
{
    tile(p, w, h, QColor(0x0D, 0xD4, 0xC3), QColor(0x07, 0x8C, 0x80));
    p.setPen(ink(w / 22));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(w * 0.32, h * 0.16, w * 0.36, h * 0.68), 4, 4);
    // The ring is slightly taller than wide and lies inside the phone, which spans 0.32 to 0.68.
    // The arcs leave gaps of 30 degrees, and one short barb at the start of each marks its
    // direction.
    const QRectF ring(w * 0.38, h * 0.34, w * 0.24, h * 0.3);
    p.drawArc(ring, 30 * 16, 150 * 16);
    p.drawArc(ring, 210 * 16, 150 * 16);
    p.drawLine(QPointF(w * 0.6, h * 0.4), QPointF(w * 0.62, h * 0.33));
    p.drawLine(QPointF(w * 0.4, h * 0.58), QPointF(w * 0.38, h * 0.65));
}

// A warm horizontal gradient with a soft light along its top: the campaign button.
void buttonBackground(QPainter& p, double w, double h)
{
    QLinearGradient g(0, 0, w, 0);
    g.setColorAt(0, QColor(0xFF, 0x5E, 0x62));
    g.setColorAt(1, QColor(0xFF, 0x99, 0x66));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRect(QRectF(0, 0, w, h));
    // The second pass lays white over the colours, from 60 of 255 at the top to nothing at half
    // height. Below the last stop the gradient holds its final colour, which is fully clear, so
    // the lower half is unchanged.
    QLinearGradient light(0, 0, 0, h);
    light.setColorAt(0, QColor(255, 255, 255, 60));
    light.setColorAt(0.5, QColor(255, 255, 255, 0));
    p.setBrush(light);
    p.drawRect(QRectF(0, 0, w, h));
}

// Two turning arrows around a play mark: the converter itself.
void appIcon(QPainter& p, double w, double h)
{
    tile(p, w, h, QColor(0x12, 0xE0, 0xCE), QColor(0x06, 0x7D, 0x8F));
    p.setPen(ink(w / 16));
    p.setBrush(Qt::NoBrush);
    const QRectF ring(w * 0.22, h * 0.22, w * 0.56, h * 0.56);
    // The arcs cover 40 to 180 and 220 to 360 degrees. The gaps of 40 degrees are wider than in
    // the phone mark, leaving room for the thicker stroke, w / 16, and the two-barbed heads.
    p.drawArc(ring, 40 * 16, 140 * 16);
    p.drawArc(ring, 220 * 16, 140 * 16);
    p.drawLine(QPointF(w * 0.72, h * 0.3), QPointF(w * 0.76, h * 0.18));
    p.drawLine(QPointF(w * 0.72, h * 0.3), QPointF(w * 0.6, h * 0.28));
    p.drawLine(QPointF(w * 0.28, h * 0.7), QPointF(w * 0.24, h * 0.82));
    p.drawLine(QPointF(w * 0.28, h * 0.7), QPointF(w * 0.4, h * 0.72));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    QPainterPath play;
    play.moveTo(w * 0.44, h * 0.38);
    play.lineTo(w * 0.6, h * 0.5);
    play.lineTo(w * 0.44, h * 0.62);
    play.closeSubpath();
    p.drawPath(play);
}

} // namespace

QImage drawShellImage(const ControlImageName& entry, int scale)
{
    const QLatin1String name(entry.name);
    // Stays null unless one of the exact names matches; the comparison is case sensitive.
    void (*drawing)(QPainter&, double, double) = nullptr;
    if (name == QLatin1String("pic_logo_editor")) drawing = editor;
    else if (name == QLatin1String("pic_logo_screen")) drawing = screen;
    else if (name == QLatin1String("pic_logo_player")) drawing = player;
    else if (name == QLatin1String("pic_logo_convert_android")) drawing = androidConverter;
    else if (name == QLatin1String("btn_bg")) drawing = buttonBackground;
    else if (name == QLatin1String("AppIcon")) drawing = appIcon;
    // Wrapping a null function pointer gives an empty callable, which the test at the end
    // recognises. The prefix families below replace it with their closures.
    ControlImageDrawing paint = drawing;
    if (name.startsWith(QLatin1String("top_ic_logo"))) {
        // The light bar gets a dark mark, the dark bar a white one.
        const QColor mark = name.endsWith(QLatin1String("_dark")) ? QColor(255, 255, 255, 235) : QColor(0x2D, 0x2C, 0x33);
        // The state is read from the name, so the running and idle logos share one drawing and
        // differ only by the disc.
        const bool converting = QString(name).contains(QLatin1String("convert"));
        paint = [mark, converting](QPainter& p, double w, double) { drawLogo(p, w, mark, converting); };
    } else if (name.startsWith(QLatin1String("home_ic_convert"))) {
        // Binds the colour now, by value, so the closure does not depend on the name later. The
        // height is ignored, which suits square images.
        paint = [ink = tabInk(name)](QPainter& p, double w, double) { drawConvert(p, w, ink); };
    } else if (name.startsWith(QLatin1String("home_ic_download"))) {
        paint = [ink = tabInk(name)](QPainter& p, double w, double) { drawDownload(p, w, ink); };
    } else if (name.startsWith(QLatin1String("home_ic_toolbox"))) {
        paint = [ink = tabInk(name)](QPainter& p, double w, double) { drawToolbox(p, w, ink); };
    } else if (name == QLatin1String("home_ic_editVideo")) {
        paint = [](QPainter& p, double w, double) { drawEditVideo(p, w, QColor(0x0D, 0xCC, 0xBC)); };
    }
    // The callable is local, so its address is good only during this call. An empty one is passed
    // as null, which yields a null image for a name that matched nothing.
    return paintControlImage(&entry, scale, paint ? &paint : nullptr);
}

/*
 * Supplies the shell's icons by name, drawing with QPainter those that have no installed image.
 * The name alone decides everything: its start picks the point size and the drawing routine, and
 * its ending picks the colour. Each routine takes the side length and places its strokes as
 * fractions of it, so the same shape comes out at any size. An icon is built from two renderings
 * of the same name, one for each pixel density.
 */
#include "shell/ShellImages.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "controls/ControlImages.h"

namespace {

const QColor kTeal(0x0D, 0xD4, 0xC3);

// A rounded square with a circular arrow: the application's mark, in `ink` on a clear ground. While a
// conversion runs a small filled disc sits in its lower right corner.
void drawLogo(QPainter& p, double s, const QColor& ink, bool converting)
{
    p.setPen(QPen(ink, s * 0.09, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF ring(s * 0.18, s * 0.18, s * 0.64, s * 0.64);
    // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock. The arc
    // starts at 40 degrees and sweeps 290 to end at 330, leaving a gap of 70 degrees on the right.
    p.drawArc(ring, 40 * 16, 290 * 16);
    // The angle must match the arc's start, or the arrowhead leaves the line's end. The sine is
    // subtracted because y grows downwards here: for s = 22, r is 7.04 and the tip lies near
    // (16.4, 6.5).
    const double a = 40 * M_PI / 180, r = ring.width() / 2, cx = s / 2, cy = s / 2;
    const QPointF tip(cx + r * std::cos(a), cy - r * std::sin(a));
    QPainterPath head;
    head.moveTo(tip + QPointF(-s * 0.16, -s * 0.02));
    head.lineTo(tip + QPointF(s * 0.06, s * 0.04));
    head.lineTo(tip + QPointF(-s * 0.02, -s * 0.2));
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(head);
    if (converting) {
        p.setBrush(kTeal);
        p.drawEllipse(QRectF(s * 0.58, s * 0.58, s * 0.38, s * 0.38));
    }
}

// Two opposite arrows, each a shaft with a single barb: the upper one points right, the lower one
// left.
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
    p.drawLine(QPointF(s * 0.5, s * 0.15), QPointF(s * 0.5, s * 0.62));
    p.drawLine(QPointF(s * 0.3, s * 0.44), QPointF(s * 0.5, s * 0.64));
    p.drawLine(QPointF(s * 0.7, s * 0.44), QPointF(s * 0.5, s * 0.64));
    p.drawLine(QPointF(s * 0.18, s * 0.82), QPointF(s * 0.82, s * 0.82));
}

void drawToolbox(QPainter& p, double s, const QColor& ink)
{
    p.setPen(QPen(ink, s * 0.07));
    p.setBrush(Qt::NoBrush);
    // The step of 0.38 exceeds the box side of 0.3, leaving a gap of 0.08. The boxes span 0.16 to
    // 0.46 and 0.54 to 0.84, so the grid is centred.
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
    // Left open on purpose: both ends lie on the body's right edge, at 0.1 + 0.58 = 0.68, which
    // closes the shape.
    QPainterPath lens;
    lens.moveTo(s * 0.68, s * 0.42);
    lens.lineTo(s * 0.9, s * 0.28);
    lens.lineTo(s * 0.9, s * 0.72);
    lens.lineTo(s * 0.68, s * 0.58);
    p.drawPath(lens);
}

// The side length in points; the prefix test covers all four logo names.
int pointSize(const QString& name)
{
    if (name.startsWith(QLatin1String("top_ic_logo"))) return 22;
    if (name == QLatin1String("home_ic_editVideo")) return 16;
    return 24;
}

} // namespace

// The test is exact and case-sensitive. pixmap() does not consult it, so a new image needs an
// entry here as well as a drawing branch there.
bool ShellImages::isShellImage(const QString& name)
{
    static const QStringList names{
        QStringLiteral("top_ic_logo"),           QStringLiteral("top_ic_logo_dark"),
        QStringLiteral("top_ic_logo_convert"),   QStringLiteral("top_ic_logo_convert_dark"),
        QStringLiteral("home_ic_convert"),       QStringLiteral("home_ic_convert_select"),
        QStringLiteral("home_ic_download"),      QStringLiteral("home_ic_download_select"),
        QStringLiteral("home_ic_toolbox"),       QStringLiteral("home_ic_toolbox_select"),
        QStringLiteral("home_ic_editVideo")};
    return names.contains(name);
}

QPixmap ShellImages::pixmap(const QString& name, qreal devicePixelRatio)
{
    if (ControlImages::exists(name)) return ControlImages::pixmap(name, devicePixelRatio);
    // Only two densities are drawn: 1.25 gives 1, while 1.5 and 3 both give 2.
    const qreal ratio = devicePixelRatio >= 1.5 ? 2.0 : 1.0;
    const int points = pointSize(name);
    // The size is in device pixels: 24 points at ratio 2 make 48 x 48.
    QPixmap pixmap(QSize(points, points) * ratio);
    pixmap.fill(Qt::transparent);
    // Set before the painter opens, so that the routines can go on working in points whatever the
    // density.
    pixmap.setDevicePixelRatio(ratio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = name.endsWith(QLatin1String("_select"));
    const QColor ink = selected ? kTeal : QColor(255, 255, 255, 222);
    if (name.startsWith(QLatin1String("top_ic_logo"))) {
        // The light bar gets a dark mark, the dark bar a white one.
        const bool dark = name.endsWith(QLatin1String("_dark"));
        // The substring test finds the running state in both "top_ic_logo_convert" and
        // "top_ic_logo_convert_dark".
        drawLogo(p, points, dark ? QColor(255, 255, 255, 235) : QColor(0x2D, 0x2C, 0x33),
                 name.contains(QLatin1String("convert")));
    } else if (name.startsWith(QLatin1String("home_ic_convert"))) {
        drawConvert(p, points, ink);
    } else if (name.startsWith(QLatin1String("home_ic_download"))) {
        drawDownload(p, points, ink);
    } else if (name.startsWith(QLatin1String("home_ic_toolbox"))) {
        drawToolbox(p, points, ink);
    } else if (name == QLatin1String("home_ic_editVideo")) {
        drawEditVideo(p, points, QColor(0x0D, 0xCC, 0xBC));
    }
    // A name that matches no branch gives a transparent pixmap, not a null one.
    return pixmap;
}

QIcon ShellImages::icon(const QString& name)
{
    QIcon icon;
    icon.addPixmap(pixmap(name, 1.0));
    icon.addPixmap(pixmap(name, 2.0));
    return icon;
}

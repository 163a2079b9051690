#include "images/PlayerImageDrawings.h"

#include <functional>

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kInk(255, 255, 255, 220);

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
    p.setBrush(kInk);
    p.drawPath(body);
}

void sound(QPainter& p, double w, double h)
{
    speaker(p, w, h);
    p.setPen(QPen(kInk, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(w * 0.42, h * 0.32, w * 0.24, h * 0.36), -60 * 16, 120 * 16);
    p.drawArc(QRectF(w * 0.36, h * 0.18, w * 0.46, h * 0.64), -60 * 16, 120 * 16);
}

void soundNone(QPainter& p, double w, double h)
{
    speaker(p, w, h);
    p.setPen(QPen(kInk, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(w * 0.64, h * 0.38), QPointF(w * 0.88, h * 0.62));
    p.drawLine(QPointF(w * 0.88, h * 0.38), QPointF(w * 0.64, h * 0.62));
}

void triangle(QPainter& p, double x0, double x1, double h, bool right)
{
    QPainterPath tri;
    tri.moveTo(right ? x0 : x1, h * 0.25);
    tri.lineTo(right ? x1 : x0, h * 0.5);
    tri.lineTo(right ? x0 : x1, h * 0.75);
    tri.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPath(tri);
}

void play(QPainter& p, double w, double h)
{
    triangle(p, w * 0.32, w * 0.76, h, true);
}

void pause(QPainter& p, double w, double h)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(w * 0.28, h * 0.24, w * 0.14, h * 0.52), 1, 1);
    p.drawRoundedRect(QRectF(w * 0.58, h * 0.24, w * 0.14, h * 0.52), 1, 1);
}

void forward(QPainter& p, double w, double h)
{
    triangle(p, w * 0.14, w * 0.5, h, true);
    triangle(p, w * 0.5, w * 0.86, h, true);
}

void reverse(QPainter& p, double w, double h)
{
    triangle(p, w * 0.14, w * 0.5, h, false);
    triangle(p, w * 0.5, w * 0.86, h, false);
}

} // namespace

QImage drawPlayerImage(const ControlImageName& entry, int scale)
{
    using Drawing = void (*)(QPainter&, double, double);
    const QString name = QString::fromLatin1(entry.name);
    Drawing drawing = nullptr;
    if (name == QLatin1String("record_ic_sound")) drawing = sound;
    else if (name == QLatin1String("record_ic_sound_none")) drawing = soundNone;
    else if (name == QLatin1String("ivideo_ic_play_on")) drawing = play;
    else if (name == QLatin1String("ic_video_play_stop")) drawing = pause;
    else if (name == QLatin1String("ic_video_forward")) drawing = forward;
    else if (name == QLatin1String("ic_video_reverse")) drawing = reverse;
    if (!drawing || scale < 1) return {};
    QImage image(entry.width * scale, entry.height * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawing(painter, entry.width, entry.height);
    return image;
}

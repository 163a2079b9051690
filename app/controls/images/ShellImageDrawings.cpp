#include "images/ShellImageDrawings.h"

#include "images/ControlImageDrawings.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// A rounded app tile in a diagonal gradient.
void tile(QPainter& p, double w, double h, const QColor& from, const QColor& to)
{
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), w * 0.22, h * 0.22);
}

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
    p.drawLine(QPointF(w * 0.5, h * 0.62), QPointF(w * 0.5, h * 0.84));
}

// A screen with a recording dot: the screen recorder.
void screen(QPainter& p, double w, double h)
{
    tile(p, w, h, QColor(0xFF, 0x7A, 0x59), QColor(0xD9, 0x2B, 0x4B));
    p.setPen(ink(w / 20));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(w * 0.2, h * 0.24, w * 0.6, h * 0.42), 3, 3);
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
    void (*drawing)(QPainter&, double, double) = nullptr;
    if (name == QLatin1String("pic_logo_editor")) drawing = editor;
    else if (name == QLatin1String("pic_logo_screen")) drawing = screen;
    else if (name == QLatin1String("pic_logo_player")) drawing = player;
    else if (name == QLatin1String("pic_logo_convert_android")) drawing = androidConverter;
    else if (name == QLatin1String("btn_bg")) drawing = buttonBackground;
    else if (name == QLatin1String("AppIcon")) drawing = appIcon;
    if (!drawing) return {};
    const ControlImageDrawing paint = drawing;
    return paintControlImage(&entry, scale, &paint);
}

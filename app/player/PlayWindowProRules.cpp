/*
 * Computes the engine window's next speed for a transport press, the badge for it, the window size
 * at the picture's aspect and the GIF size titles. Nothing is kept between calls: the caller
 * passes the current state in and applies the result. Speeds are compared by whole part.
 */
#include "app/player/PlayWindowProRules.h"

#include <algorithm>
#include <cmath>

float PlayWindowProRules::nextForwardRate(float rate, bool playing)
{
    if (!playing)
        return 2;
    // The cast drops the fraction, so 1.5 counts as 1 and gives 2, while 0.5 counts as 0 and gives
    // 1.
    const int whole = int(rate);
    return whole == 1 ? 2.0f : whole == 2 ? 4.0f : 1.0f;
}

float PlayWindowProRules::nextReverseRate(float rate, bool playing)
{
    if (!playing)
        return -1;
    const int whole = int(rate);
    return whole == -1 ? -2.0f : whole == -2 ? -4.0f : -1.0f;
}

QString PlayWindowProRules::badgeText(float rate)
{
    const int whole = int(rate);
    if (whole == 1 || whole == -1)
        return QString();
    return QString::asprintf("%dx", int(std::fabs(rate)));
}

QSizeF PlayWindowProRules::fixSizeWithSize(QSizeF wanted, QSizeF video, QSizeF screen, double playerOriginY)
{
    if (video.isNull() || video.width() <= 0 || video.height() <= 0)
        return wanted;
    const double maxWidth = std::trunc(screen.width());
    const double maxHeight = std::trunc(screen.height());
    double width = std::min(wanted.width(), maxWidth);
    // The minimum is applied after the screen limit, so 660 wins on a narrower screen.
    width = std::trunc(std::max(width, 660.0));
    // A width of 960 for a 1920×1080 picture with origin 50 gives 540 + 50 = 590.
    double height = playerOriginY + std::rint(width / video.width() * video.height());
    height = std::trunc(std::max(std::min(height, maxHeight), 220.0));
    return {width, height};
}

QStringList PlayWindowProRules::itemsForVideoSize(QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    const QChar times(0x00D7);
    QStringList items{QStringLiteral("Origin Size")};
    for (unsigned long n : {1080ul, 720ul, 640ul, 480ul, 320ul, 240ul, 160ul, 80ul}) {
        // Strictly greater, so a 1280×720 video gets no 720 item.
        if (!(std::min(w, h) > double(n)))
            continue;
        if (w > h)
            items.append(QString::asprintf("%.0f", std::rint(double(n) * w / h) + 1) + times + QString::number(n));
        else
            items.append(QString::number(n) + times + QString::asprintf("%.0f", std::rint(double(n) * h / w) + 1));
    }
    items.append(QStringLiteral("Custom"));
    return items;
}

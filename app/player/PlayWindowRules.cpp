/*
 * Turns plain numbers into a player window's decisions: what a transport press does to speed and
 * position, when the chrome shows, how large the window may be, and the GIF settings from size
 * items and custom fields to frame times and size text. The transport functions return a PlayStep
 * whose defaults mean rate 0 and no seek, and fill in only what differs. Items built by
 * itemsForVideoSize() are read back by sizeFromItem(), so both must use the same separator.
 */
#include "app/player/PlayWindowRules.h"

#include <algorithm>
#include <cmath>

namespace {

// Nearest whole number, ties to even.
double roundEven(double value)
{
    // nearbyint follows the current rounding mode, whose default sends ties to even: 2.5 gives 2
    // and 3.5 gives 4.
    return std::nearbyint(value);
}

bool atStart(double currentTime)
{
    return currentTime < PlayWindowRules::kEndMargin;
}

bool nearEnd(double currentTime, double duration)
{
    // Also true at or past the end and for a duration of 0. With 10 seconds, 9.95 counts as near
    // the end and 9.85 does not.
    return duration - currentTime < PlayWindowRules::kEndMargin;
}

} // namespace

bool PlayWindowRules::isPlaying(float playerRate)
{
    // The magnitude is compared, so reverse playback at -2 counts as playing too.
    return std::fabs(playerRate) > kPlayingThreshold;
}

PlayWindowRules::PlayStep PlayWindowRules::playPressed(bool playing, double currentTime, double duration)
{
    PlayStep step;
    // The untouched step has rate 0, which is the pause.
    if (playing)
        return step;
    step.rate = 1;
    step.seekToStart = nearEnd(currentTime, duration);
    return step;
}

PlayWindowRules::PlayStep PlayWindowRules::fastForwardPressed(bool playing, float rate, bool canPlayFastForward,
                                                              double currentTime, double duration)
{
    PlayStep step;
    if (!playing) {
        step.rate = canPlayFastForward ? 2 : 1;
        step.seekToStart = nearEnd(currentTime, duration);
        return step;
    }
    if (!canPlayFastForward) {
        step.rate = 1;
        return step;
    }
    // The cast drops the fraction, so 1.5 is treated as 1 and goes to 2. Speed 4 and backward
    // rates fall to the default and give 1.
    switch (static_cast<int>(rate)) {
    case 1: step.rate = 2; break;
    case 2: step.rate = 4; break;
    default: step.rate = 1; break;
    }
    return step;
}

PlayWindowRules::PlayStep PlayWindowRules::reversePressed(bool playing, float rate, bool canPlayFastForward,
                                                          double currentTime, double duration)
{
    (void)duration;
    PlayStep step;
    if (!playing) {
        step.rate = -1;
        // At the very start nothing is left to play backwards, so playback begins from the end.
        step.seekToEnd = atStart(currentTime);
        return step;
    }
    if (!canPlayFastForward) {
        step.rate = 1;
        return step;
    }
    switch (static_cast<int>(rate)) {
    case -1: step.rate = -2; break;
    case -2: step.rate = -4; break;
    default: step.rate = -1; break;
    }
    return step;
}

PlayWindowRules::Badge PlayWindowRules::badgeForRate(float rate)
{
    Badge badge;
    const int whole = static_cast<int>(rate);
    badge.forward = rate > 0;
    const int unit = badge.forward ? 1 : -1;
    // The sign is dropped from the text because the forward flag already carries the direction: -2
    // gives the reverse badge with "2x". The whole part decides, so 1.5 shows no text.
    if (whole != unit)
        badge.text = QString::asprintf("%dx", std::abs(whole));
    return badge;
}

bool PlayWindowRules::chromeVisible(bool pointerInside, bool fullScreen, bool processingGif)
{
    return pointerInside || fullScreen || processingGif;
}

QList<QString> PlayWindowRules::itemsForVideoSize(QSizeF videoSize)
{
    static const QString kTimes = QString(QChar(0x00D7));
    const double w = videoSize.width();
    const double h = videoSize.height();
    QList<QString> items{QStringLiteral("Origin Size")};
    const double shortSide = std::min(w, h);
    for (unsigned long v : {1080UL, 720UL, 640UL, 480UL, 320UL, 240UL, 160UL, 80UL}) {
        // An item equal to the short side is left out, as "Origin Size" already covers it:
        // 1920×1080 starts at 720.
        if (static_cast<double>(v) >= shortSide)
            continue;
        // The short side stays exact and the long side is rounded, plus 1. For 1920×1080 and 720
        // that is 1280 + 1, so "1281×720"; the upright 1080×1920 gives "720×1281". Square videos
        // take the second branch.
        if (w > h)
            items.append(QString::asprintf("%.0f", roundEven(v * w / h) + 1) + kTimes + QString::number(v));
        else
            items.append(QString::number(v) + kTimes + QString::asprintf("%.0f", roundEven(v * h / w) + 1));
    }
    items.append(QStringLiteral("Custom"));
    return items;
}

bool PlayWindowRules::sizeFromItem(const QString& item, QSizeF* size)
{
    // "Origin Size" and "Custom" hold no multiplication sign, so they stay in one part and return
    // false, leaving *size untouched. A null size just tests the item.
    const QStringList parts = item.split(QChar(0x00D7));
    if (parts.size() != 2)
        return false;
    if (size)
        *size = QSizeF(parts[0].toLongLong(), parts[1].toLongLong());
    return true;
}

QSizeF PlayWindowRules::customSizeForWidth(double typedWidth, QSizeF videoSize)
{
    if (videoSize.width() <= 0)
        return QSizeF(0, 0);
    // Negative input becomes 0, fractions are cut and the result is capped. For a 1920×1080 video,
    // 640.7 becomes 640 and the height 360 + 1 = 361.
    const float width = static_cast<float>(std::min(videoSize.width(), std::floor(std::max(typedWidth, 0.0))));
    return QSizeF(width, roundEven(videoSize.height() * width / videoSize.width()) + 1);
}

QSizeF PlayWindowRules::customSizeForHeight(double typedHeight, QSizeF videoSize)
{
    if (videoSize.height() <= 0)
        return QSizeF(0, 0);
    // The same rule from the other side: 360 typed for 1920×1080 gives a width of 640 + 1 = 641.
    const double height = std::min(videoSize.height(), std::floor(std::max(typedHeight, 0.0)));
    return QSizeF(roundEven(videoSize.width() * height / videoSize.height()) + 1, height);
}

QSizeF PlayWindowRules::customSizeAtEnd(double width, double height, QSizeF videoSize)
{
    const double w = std::floor(std::max(width, 0.0));
    const double h = std::floor(std::max(height, 0.0));
    // Tested after flooring, so 0.7 counts as 0 and resets both fields. Other sizes are returned
    // without a cap.
    if (w == 0 || h == 0)
        return videoSize;
    return QSizeF(w, h);
}

QString PlayWindowRules::fieldText(double value)
{
    return QString::asprintf("%.0f", value);
}

int PlayWindowRules::gifFrameCount(double duration, int fps)
{
    // Written as a negated comparison so that a NaN duration gives 0 as well.
    if (!(duration > 0) || fps <= 0)
        return 0;
    const float d = static_cast<float>(duration);
    // The added 1 counts the frame at time 0: 2.5 seconds at 11 gives 27.5 + 1 = 28.5, cut to 28.
    return static_cast<int>(d * static_cast<float>(fps) + 1.0f);
}

QList<double> PlayWindowRules::gifFrameTimes(int count, int fps, double cap)
{
    QList<double> times;
    if (fps <= 0)
        return times;
    // reserve() must not get a negative number; a negative count then gives an empty list.
    times.reserve(std::max(count, 0));
    // Times past the cap are all set to it, so the last ones can repeat: 3 frames at 2 per second
    // with cap 0.9 give 0, 0.5 and 0.9.
    for (int i = 0; i < count; ++i)
        times.append(std::min(i * (1.0 / fps), cap));
    return times;
}

double PlayWindowRules::gifSizeEstimateBytes(QSizeF size, double duration, int fps)
{
    const double frames = std::floor(duration * fps + 1);
    const double pixels = std::max(0.0, size.width()) * std::max(0.0, size.height());
    if (!(frames > 0) || pixels <= 0)
        return 0;
    // Bytes per frame as the GIF writer makes them of footage with motion and smooth areas (each frame has
    // its own palette and is compressed on its own): a frame's fixed part, and the picture's bytes growing a
    // little slower than its pixels. Fitted to 1080p down to 80p; detail-filled footage (noise, fractal zooms)
    // comes out several times larger.
    constexpr double kFrameBytes = 800;
    constexpr double kPixelScale = 1.05;
    constexpr double kPixelPower = 0.82;
    // For 100×100 over 2.5 seconds at 11 there are 28 frames of about 800 + 2001 bytes, some
    // 78,400 in all, which gifSizeText() shows as "76KB".
    return frames * (kFrameBytes + kPixelScale * std::pow(pixels, kPixelPower));
}

QString PlayWindowRules::gifSizeEstimate(QSizeF size, double duration, int fps)
{
    return gifSizeText(gifSizeEstimateBytes(size, duration, fps));
}

QString PlayWindowRules::gifSizeText(double bytes)
{
    // Cut to whole kilobytes first, so anything under 1024 bytes shows as "0KB". The limits are
    // strict: exactly 1024 kilobytes still reads "1024KB".
    const double kilobytes = std::floor(bytes / 1024);
    if (kilobytes > 1048576)
        return QString::asprintf("%.1fGB", kilobytes / 1048576);
    if (kilobytes > 1024)
        return QString::asprintf("%.0fMB", kilobytes / 1024);
    return QString::asprintf("%.0fKB", kilobytes);
}

QSizeF PlayWindowRules::fixSize(QSizeF proposed, QSizeF videoSize, QSizeF visibleScreen, double controlsHeight)
{
    if (videoSize.width() <= 0 || videoSize.height() <= 0)
        return proposed;
    const double maxW = std::floor(visibleScreen.width());
    const double maxH = std::floor(visibleScreen.height());
    // The minimum is applied last and so wins over a screen narrower than 660.
    const double width = std::floor(std::max(std::min(proposed.width(), maxW), kMinWidth));
    double height = controlsHeight + roundEven(width / videoSize.width() * videoSize.height());
    // Limiting the height does not change the width, so the aspect gives way here. A 1920×1080
    // video at width 960 with controls of 60 wants 600; on a visible height of 500 the result is
    // 960×500.
    height = std::floor(std::max(std::min(height, maxH), kMinHeight));
    return QSizeF(width, height);
}

/*
 * Turns a player's times and the window's sizes into the numbers, texts and button states of the
 * time line, and pointer positions back into times. The results depend on the arguments alone,
 * except for seekRequests, one counter shared by the whole process. refresh and mediaValue both go
 * through wholeSeconds, which cuts toward zero.
 */
#include "app/player/PlayerTimeLineRules.h"

#include <algorithm>
#include <cmath>

namespace {

int64_t seekRequests = 0;

int64_t wholeSeconds(double seconds)
{
    // Converting NaN or infinity to an integer is undefined in C++, so such a time counts as 0.
    if (!std::isfinite(seconds))
        return 0;
    return static_cast<int64_t>(std::trunc(seconds));
}

} // namespace

QString PlayerTimeLineRules::clockText(int64_t s)
{
    return QString::asprintf("%02d:%02d:%02d", int(s / 3600), int((s % 3600) / 60), int(s % 60));
}

PlayerTimeLineRules::Refresh PlayerTimeLineRules::refresh(const Input& in)
{
    Refresh out;
    double duration = in.duration;
    if (in.systemPlayer) {
        out.total = wholeSeconds(duration);
        if (out.total < 0 || out.total > 3600000)
            out.total = 0;
    } else {
        if (duration < 0)
            duration = 0;
        out.total = std::max<int64_t>(wholeSeconds(duration), 0);
    }
    const double shownTime = in.isDraging ? double(in.dragDuration) : in.currentTime;
    out.shown = wholeSeconds(shownTime);
    out.timeText = clockText(out.shown) + QLatin1Char('/') + clockText(out.total);
    out.boxText = clockText(out.shown);

    // A zero duration gives NaN or infinity here, and the test below turns both into 0.
    float p = float(shownTime / duration);
    if (std::isnan(p) || p < 0 || p > 1)
        p = 0;
    out.fraction = p;

    const double width = in.windowWidth;
    // With W 805 and p 0.5 this rounds 412.5 to the even 412.
    out.knobX = std::nearbyint(10 + width * double(p));
    out.progressCornerRadius = p > 0.999f ? 0 : in.barHeight / 2;
    double left = out.knobX - 10 - in.boxWidth / 2;
    // The right limit comes before the left one, so a box wider than the window starts at 0.
    left = std::min(left, width - in.boxWidth);
    out.boxLeft = std::max(left, 0.0);
    out.forwardEnabled = !in.isProcessGif && 1 - double(p) > 0.01;
    out.reverseEnabled = !in.isProcessGif && double(p) > 0.01;
    return out;
}

double PlayerTimeLineRules::timeAtPointer(double x, double width, double duration)
{
    if (!(width > 0) || !std::isfinite(duration))
        return 0;
    x = std::clamp(x, 0.0, width);
    const double f = std::clamp(x / width, 0.0, 1.0);
    return duration * f;
}

int64_t PlayerTimeLineRules::mediaValue(double seconds)
{
    return wholeSeconds(double(kTimescale) * seconds);
}

bool PlayerTimeLineRules::dragGateOpen(double now, double latestSeek)
{
    return std::fabs(now - latestSeek) > 0.2;
}

bool PlayerTimeLineRules::countSeekRequest()
{
    ++seekRequests;
    return seekRequests % 8 == 0;
}

int64_t PlayerTimeLineRules::seekRequestCount()
{
    return seekRequests;
}

PlayerTimeLineRules::Tolerances PlayerTimeLineRules::systemSeekTolerances(float time, float duration)
{
    // A time past the duration makes duration - time negative, which gives 0.
    const auto limit = [](float value) { return std::max(std::min(value, 0.01f), 0.0f); };
    // Multiplied in 32-bit floats: 0.01 gives 3 ticks, not 2.
    const auto value = [](float seconds) { return int64_t(std::trunc(float(kTimescale) * seconds)); };
    return {value(limit(time)), value(limit(duration - time))};
}

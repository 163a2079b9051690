/*
 * Turns a zoom between 0 and 1 into a tick step and a scale. The zoom range is cut into equal
 * bands, one per code of validTimeStepTypes; timeStepFormZoom finds the band, and
 * widthOfSecondForZoom joins the code's step length with the position inside the band.
 * trackAutoFitWithDuration searches that scale for the zoom that suits a given width. Nothing is
 * kept between calls.
 */
#include "Core/editor/timeline/QVTimeRulerRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace QVTimeRulerRules {

namespace {

// The second steps of codes 60 to 72.
constexpr double kSecondSteps[] = {1, 2, 5, 10, 20, 30, 60, 120, 300, 600, 1200, 1800, 3600};
constexpr double kBigStepWidth = 80; // points of one big step at a band's lower end

} // namespace

double timelineFps(double fps)
{
    return (std::isfinite(fps) && fps > 0) ? fps : 30.0;
}

double roundToFrame(double t, double fps)
{
    const double rate = timelineFps(fps);
    const float frames = std::nearbyintf(static_cast<float>(t * rate)); // default rounding: ties to even
    return static_cast<double>(frames) / rate;
}

double durationOfBigStepForTSType(qint64 code, double fps)
{
    if (code >= 2 && code <= 59) return static_cast<double>(code) / timelineFps(fps);
    if (code >= 60 && code <= 72) return kSecondSteps[code - 60];
    return 3600;
}

QList<qint64> validTimeStepTypes(double fps)
{
    // The order matters: timeStepFormZoom takes the index as the band number, so steps run from
    // coarse to fine. Adding or removing a code also changes the band width in
    // widthOfSecondForZoom.
    QList<qint64> codes{72, 71, 69, 68, 66, 65, 63, 62, 60};
    const double rate = timelineFps(fps);
    if (rate <= 15) codes << 5 << 3;
    else if (rate <= 24) codes << 12 << 6;
    else if (rate <= 25) codes << 15 << 5;
    else if (rate <= 30) codes << 10 << 5;
    else codes << 30 << 10;
    return codes;
}

qint64 timeStepFormZoom(double zoom, double fps)
{
    const QList<qint64> codes = validTimeStepTypes(fps);
    const auto n = static_cast<double>(codes.size());
    for (qsizetype i = 0; i < codes.size(); ++i)
        if (static_cast<double>(i) / n < zoom && zoom <= static_cast<double>(i + 1) / n) return codes[i];
    // Reached for a zoom of 0 or less, above 1, or NaN; NaN fails each comparison and so takes the
    // first code.
    return zoom > 1 ? codes.last() : codes.first();
}

double stepOfSecondWithZoom(double zoom, double fps)
{
    return durationOfBigStepForTSType(timeStepFormZoom(zoom, fps), fps);
}

double offsetStepValueFromeStepType(qint64 code, double fps)
{
    switch (code) {
    case 72: return 1.0 / 45;
    case 71: return 4.0 / 45;
    case 69: return 0.2;
    case 68: return 1;
    case 66: return 1;
    case 65: return 2;
    case 63: return 5;
    case 62: return 30;
    case 60: return 200;
    default: break;
    }
    if (code >= 2 && code <= 59) return timelineFps(fps) / static_cast<double>(code) * 100;
    return 1;
}

qint64 numbersOfSmallStepsForTSType(qint64 code)
{
    switch (code) {
    case 72: return 12;
    case 71: return 6;
    case 69: return 10;
    case 68: return 5;
    case 66: return 12;
    case 65: return 6;
    case 63: return 10;
    case 62: return 10;
    case 60: return 12;
    case 3: return 3;
    case 5: return 5;
    case 6: return 6;
    case 10: return 10;
    // Two frames per small step, where codes 3, 5, 6 and 10 have one.
    case 12: return 6;
    case 15: return 5;
    case 30: return 10;
    default: return 12;
    }
}

double widthOfSecondForZoom(double zoom, double fps)
{
    const double z = std::clamp(std::isnan(zoom) ? 0.0 : zoom, 0.0, 1.0);
    const qint64 code = timeStepFormZoom(z, fps);
    const double band = 1.0 / static_cast<double>(validTimeStepTypes(fps).size());
    double r = 0.1;
    if (z != 1.0) {
        // Taking off whole bands leaves the position inside the band; the strict test keeps an
        // upper edge in its own band, as timeStepFormZoom does. Zoom 0.5 with eleven bands leaves
        // about 0.045 in code 65: 2 * 0.045 * 10 + 80 / 30 is about 3.58 points per second.
        r = z;
        while (r > band) r -= band;
    }
    return offsetStepValueFromeStepType(code, fps) * r * 10 + kBigStepWidth / durationOfBigStepForTSType(code, fps);
}

QString labelText(qint64 code, qint64 k, double fps)
{
    const double x = std::max(0.0, durationOfBigStepForTSType(code, fps) * static_cast<double>(k));
    const auto rate = static_cast<unsigned long long>(std::llround(timelineFps(fps)));
    auto whole = static_cast<unsigned long long>(std::floor(x));
    auto frame = static_cast<unsigned long long>(std::llround((x - std::floor(x)) * static_cast<double>(rate)));
    // At 30 fps a fraction of 0.99 gives 29.7, which rounds to frame 30 and becomes one more
    // second and frame 0.
    if (rate > 0 && frame >= rate) {
        whole += frame / rate;
        frame %= rate;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu:%02llu", whole / 3600, whole / 60 % 60, whole % 60, frame);
    return QString::fromLatin1(text);
}

double trackAutoFitWithDuration(double duration, double visibleWidth, double fps)
{
    if (!(duration > 0)) return 0.5;
    const double needed = visibleWidth / duration;
    for (int step = 0; step < 100; ++step) {
        // One hour in 360 points needs 0.1 points per second: step 15 gives about 0.097, step 16
        // about 0.106, so the answer is 0.15.
        if (widthOfSecondForZoom(step / 100.0, fps) > needed) return std::max(0.0, (step - 1) / 100.0);
    }
    return 1.0;
}

double clickTime(double x, double widthOfSecond)
{
    if (!(widthOfSecond > 0)) return 0;
    return static_cast<double>(static_cast<float>(x / widthOfSecond));
}

} // namespace QVTimeRulerRules

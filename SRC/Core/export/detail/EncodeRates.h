#pragma once

// Frame-rate, ProRes and x264/x265 helpers shared by the encoders.

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

#include "av/PixelBuffer.h"

namespace export_detail {

struct FrameRate {
    int num = 25;
    int den = 1;
    // The frame slot of a time in seconds: pictures that land in a slot already written are dropped, so
    // timestamps always rise whatever the caller's time step.
    int64_t slotOf(double seconds) const { return std::llround(seconds * num / den); }
};

// The output frame rate as a fraction: the NTSC rates (23.976, 29.97, 59.94) exactly, whole rates as they
// are, 25 for none.
inline FrameRate frameRateOf(float fps)
{
    if (!(fps > 0) || !std::isfinite(fps)) return {25, 1};
    for (int base : {24, 30, 60}) {
        const double ntsc = base * 1000.0 / 1001.0;
        if (std::abs(fps - ntsc) < 0.005) return {base * 1000, 1001};
    }
    if (std::abs(fps - std::round(fps)) < 1e-4) return {int(std::lround(fps)), 1};
    // Other rates to a thousandth of a frame.
    return {int(std::lround(fps * 1000.0)), 1000};
}

// The prores_ks profile of a ProRes display name: 0 Proxy, 1 LT, 2 standard, 3 HQ (all 4:2:2 10-bit), 4 for
// "4444" (4:4:4 10-bit).
inline int proResProfileOf(const QString& name)
{
    if (name.contains(QLatin1String("4444"))) return 4;
    if (name.contains(QLatin1String("LT"))) return 1;
    if (name.contains(QLatin1String("Proxy"))) return 0;
    if (name.contains(QLatin1String("HQ"))) return 3;
    return 2;
}

// The matrix pictures of a w x h output are written and tagged with: BT.709 for HD (720 rows or 1280
// columns and up), BT.601 below.
inline ColorMatrix matrixForSize(int width, int height)
{
    return height >= 720 || width >= 1280 ? ColorMatrix::BT709 : ColorMatrix::BT601;
}

// The x264 and x265 options of the asset-writer encoders: they stand in for the platform's hardware encoder,
// which favours speed, so they take the fast preset (the bit rate still sets the size).
inline std::vector<std::pair<QByteArray, QByteArray>> fastEncoderOptions()
{
    return {{"preset", "veryfast"}};
}

} // namespace export_detail

#pragma once

// Helpers for the layer-filter tests: frame callbacks, colour bars as YCbCr planes, reading pixels back.

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include <QByteArray>

#include "QVTestSupport.h"
#include "gpu/GPUTypes.h"
#include "gpu/Texture.h"
#include "metal/QVMetalImageInput.h"
#include "metal/QVMetalImageOutputProtocal.h"

namespace layertest {

// Counts frame callbacks.
struct Frames {
    std::atomic<int> count{0};
    QVMetalImageHander hander()
    {
        return [this](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) { ++count; };
    }
    bool waitFor(int n) { return QVTest::waitUntil([&] { return count.load() >= n; }, 20000); }
};

// The eight bars, left to right: white, 75 % yellow, cyan, green, magenta, red, blue, 50 % grey.
inline const std::array<std::array<double, 3>, 8>& barColours()
{
    static const std::array<std::array<double, 3>, 8> bars = {{{1, 1, 1},
                                                               {0.75, 0.75, 0},
                                                               {0, 0.75, 0.75},
                                                               {0, 0.75, 0},
                                                               {0.75, 0, 0.75},
                                                               {0.75, 0, 0},
                                                               {0, 0, 0.75},
                                                               {0.5, 0.5, 0.5}}};
    return bars;
}

inline void weights(gpu::YCbCrMatrix m, double& kr, double& kb)
{
    kr = m == gpu::YCbCrMatrix::BT709 ? 0.2126 : m == gpu::YCbCrMatrix::BT2020 ? 0.2627 : 0.299;
    kb = m == gpu::YCbCrMatrix::BT709 ? 0.0722 : m == gpu::YCbCrMatrix::BT2020 ? 0.0593 : 0.114;
}

// Code values (Y, Cb, Cr) of an RGB colour (0..1) at `bits` bits, computed from the standard's formulas.
inline std::array<int, 3> codesOf(const std::array<double, 3>& rgb, gpu::YCbCrEncoding e, int bits)
{
    double kr, kb;
    weights(e.matrix, kr, kb);
    const double y = kr * rgb[0] + (1 - kr - kb) * rgb[1] + kb * rgb[2];
    const double cb = (rgb[2] - y) / (2 * (1 - kb)), cr = (rgb[0] - y) / (2 * (1 - kr));
    const double scale = std::ldexp(1.0, bits - 8), maxv = std::ldexp(1.0, bits) - 1;
    auto clampCode = [&](double v) { return int(std::clamp(std::lround(v), 0L, long(maxv))); };
    if (e.fullRange)
        return {clampCode(y * maxv), clampCode(128 * scale + cb * maxv), clampCode(128 * scale + cr * maxv)};
    return {clampCode((16 + 219 * y) * scale), clampCode((128 + 224 * cb) * scale), clampCode((128 + 224 * cr) * scale)};
}

// Tightly packed 4:2:0 planes of w x h colour bars (w a multiple of 16), `bits` 8 or 10; 10-bit samples
// sit in 16-bit little-endian words, in the high bits (msb) or as plain values.
struct Planes {
    QByteArray y, u, v;
};
inline Planes barPlanes(int w, int h, gpu::YCbCrEncoding e, int bits, bool msb = true)
{
    const int cw = (w + 1) / 2, ch = (h + 1) / 2, bps = bits > 8 ? 2 : 1;
    Planes p{QByteArray(w * h * bps, '\0'), QByteArray(cw * ch * bps, '\0'), QByteArray(cw * ch * bps, '\0')};
    auto put = [&](QByteArray& plane, int index, int code) {
        if (bps == 1) {
            plane[index] = char(code);
            return;
        }
        const uint16_t word = uint16_t(msb ? code << (16 - bits) : code);
        std::memcpy(plane.data() + 2 * index, &word, 2);
    };
    const int barWidth = w / 8;
    for (int yy = 0; yy < h; ++yy)
        for (int x = 0; x < w; ++x) put(p.y, yy * w + x, codesOf(barColours()[size_t(x / barWidth)], e, bits)[0]);
    for (int yy = 0; yy < ch; ++yy)
        for (int x = 0; x < cw; ++x) {
            const auto c = codesOf(barColours()[size_t(std::min(7, 2 * x / barWidth))], e, bits);
            put(p.u, yy * cw + x, c[1]);
            put(p.v, yy * cw + x, c[2]);
        }
    return p;
}


// A w x h source of one straight RGBA colour (bytes), premultiplied by the caller.
inline std::shared_ptr<QVMetalImageInput> flatSource(int w, int h, std::array<uint8_t, 4> rgba)
{
    QByteArray b(w * h * 4, '\0');
    for (int i = 0; i < w * h; ++i) std::memcpy(b.data() + 4 * i, rgba.data(), 4);
    return QVMetalImageInput::inputWithTextureSize(QSizeF(w, h), b);
}

} // namespace layertest

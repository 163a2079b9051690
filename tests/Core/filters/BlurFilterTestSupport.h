#pragma once

// Helpers for the filter tests: small RGBA pictures drawn in code and one frame through a node.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QSizeF>

#include "QVTestSupport.h"
#include "metal/QVMetalImageInput.h"
#include "metal/QVMetalImageOutput.h"

namespace filtertest {

// An RGBA picture, rows top to bottom.
struct RgbaPicture {
    int w = 0, h = 0;
    QByteArray rgba;

    bool empty() const { return rgba.isEmpty(); }
    uint8_t at(int x, int y, int c) const { return uint8_t(rgba[(y * w + x) * 4 + c]); }
    void set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
    {
        char* p = rgba.data() + (y * w + x) * 4;
        p[0] = char(r), p[1] = char(g), p[2] = char(b), p[3] = char(a);
    }
};

// Every pixel from f(x, y, channel).
inline RgbaPicture draw(int w, int h, const std::function<uint8_t(int, int, int)>& f)
{
    RgbaPicture p{w, h, QByteArray(w * h * 4, '\0')};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) p.rgba[(y * w + x) * 4 + c] = char(f(x, y, c));
    return p;
}

// A textured, asymmetric opaque picture: smooth gradients with a bright square near the top left.
inline RgbaPicture scene(int w, int h)
{
    return draw(w, h, [w, h](int x, int y, int c) -> uint8_t {
        if (c == 3) return 255;
        const bool square = x > w / 8 && x < w / 3 && y > h / 8 && y < h / 3;
        if (square) return c == 0 ? 250 : 230;
        const int v[3] = {x * 200 / std::max(1, w - 1), y * 200 / std::max(1, h - 1), ((x / 4 + y / 4) % 2) * 120 + 40};
        return uint8_t(v[c]);
    });
}

// One frame of `in` through source -> node (node->updateOutputSize(outSize) first when given); the node's
// output as RGBA, or an empty picture when no frame came out in time.
inline RgbaPicture render(const std::shared_ptr<QVMetalImageOutput>& node, const RgbaPicture& in, QSizeF outSize = {})
{
    auto source = QVMetalImageInput::inputWithTextureSize(QSizeF(in.w, in.h), in.rgba);
    source->addTarget(node);
    if (!outSize.isEmpty()) node->updateOutputSize(outSize);
    auto done = std::make_shared<std::atomic<bool>>(false);
    source->processImageWithHander([done](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) { *done = true; });
    const bool ok = QVTest::waitUntil([&] { return done->load(); });
    source->removeTarget(node);
    if (!ok) return {};
    const QByteArray bgra = node->data();
    const QSizeF size = node->outputSize();
    RgbaPicture out{int(size.width()), int(size.height()), bgra};
    if (bgra.size() != out.w * out.h * 4) return {};
    for (int i = 0; i < out.w * out.h; ++i) std::swap(out.rgba[i * 4], out.rgba[i * 4 + 2]);
    return out;
}

// The largest channel difference between two pictures of one size (-1 for different sizes).
inline int maxDifference(const RgbaPicture& a, const RgbaPicture& b)
{
    if (a.w != b.w || a.h != b.h || a.rgba.size() != b.rgba.size()) return -1;
    int m = 0;
    for (int i = 0; i < a.rgba.size(); ++i) m = std::max(m, std::abs(int(uint8_t(a.rgba[i])) - int(uint8_t(b.rgba[i]))));
    return m;
}

// The mean of channel c over a rectangle.
inline double mean(const RgbaPicture& p, int c, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1)
{
    if (x1 < 0) x1 = p.w;
    if (y1 < 0) y1 = p.h;
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += p.at(x, y, c);
    return sum / std::max(1, (x1 - x0) * (y1 - y0));
}

} // namespace filtertest

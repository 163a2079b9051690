#pragma once

// Helpers for the filter tests: pushing a picture through a node, measuring pictures, reading parameter
// buffers back, and lookup tables made in code.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include <QColor>
#include <QImage>

#include "QVTestSupport.h"
#include "gpu/Buffer.h"
#include "metal/QVMetalImageInput.h"
#include "metal/QVMetalImageOutput.h"

namespace filtertest {

// Renders `picture` through `node` (one input) and answers the node's output (premultiplied ARGB32).
inline QImage render(const std::shared_ptr<QVMetalImageOutput>& node, const QImage& picture)
{
    auto source = QVMetalImageInput::inputWithImage(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    if (!source || !node) return {};
    source->addTarget(node);
    auto done = std::make_shared<std::atomic<bool>>(false);
    source->processImageWithHander([done](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) { *done = true; });
    EXPECT_TRUE(QVTest::waitUntil([&] { return done->load(); })) << "no frame callback";
    QImage out = node->image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    source->removeAllTargets();
    return out;
}

// Waits for one completion of a one-shot operation and keeps its picture (premultiplied ARGB32).
struct ImageResult {
    std::mutex mutex;
    QImage image;
    bool done = false;
    std::function<void(const QImage&)> handler()
    {
        return [this](const QImage& img) {
            std::scoped_lock lock(mutex);
            image = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            done = true;
        };
    }
    QImage wait()
    {
        EXPECT_TRUE(QVTest::waitUntil([this] {
            std::scoped_lock lock(mutex);
            return done;
        }));
        std::scoped_lock lock(mutex);
        return image;
    }
};

// 64 x 48 opaque test picture: smooth colour ramps with a hard vertical edge at x = 32.
inline QImage testPicture(int w = 64, int h = 48)
{
    QImage p(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int r = 40 + (x * 150) / w, g = 60 + (y * 140) / h, b = x < w / 2 ? 70 : 190;
            p.setPixel(x, y, qRgb(r, g, b));
        }
    return p;
}

inline double luma(QRgb c)
{
    return 0.3 * qRed(c) + 0.59 * qGreen(c) + 0.11 * qBlue(c);
}

inline double meanLuma(const QImage& img)
{
    double sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) sum += luma(img.pixel(x, y));
    return sum / double(img.width() * img.height());
}

// Mean of channel c (0 red, 1 green, 2 blue) over the picture.
inline double meanChannel(const QImage& img, int c)
{
    double sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            sum += c == 0 ? qRed(p) : c == 1 ? qGreen(p) : qBlue(p);
        }
    return sum / double(img.width() * img.height());
}

// The largest difference of any channel between two pictures of one size (-1 when the sizes differ).
inline int maxDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return -1;
    int d = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            d = std::max({d, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return d;
}

inline float floatAt(const std::shared_ptr<gpu::Buffer>& b, size_t offset)
{
    float v = NAN;
    if (b && b->length() >= offset + 4) std::memcpy(&v, static_cast<const uint8_t*>(b->contents()) + offset, 4);
    return v;
}

inline int32_t intAt(const std::shared_ptr<gpu::Buffer>& b, size_t offset)
{
    int32_t v = -12345;
    if (b && b->length() >= offset + 4) std::memcpy(&v, static_cast<const uint8_t*>(b->contents()) + offset, 4);
    return v;
}

// A lookup table in the engine's layout (512 x 512, 8 x 8 tiles of 64 x 64; blue picks the tile, red the
// column and green the row inside it) whose entry for each level colour is grade(r, g, b) (0..255 each).
inline QImage lookupTable(const std::function<QRgb(int, int, int)>& grade)
{
    QImage t(512, 512, QImage::Format_ARGB32);
    for (int level = 0; level < 64; ++level) {
        const int tx = (level % 8) * 64, ty = (level / 8) * 64;
        const int b = int(std::lround(level * 255.0 / 63.0));
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                t.setPixel(tx + x, ty + y,
                           grade(int(std::lround(x * 255.0 / 63.0)), int(std::lround(y * 255.0 / 63.0)), b));
    }
    return t;
}

inline QImage identityLookupTable()
{
    return lookupTable([](int r, int g, int b) { return qRgb(r, g, b); });
}

} // namespace filtertest

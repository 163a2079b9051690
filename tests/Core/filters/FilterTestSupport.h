#pragma once

// Helpers for the filter tests: small opaque pictures, pixel comparisons, frame waits and fences.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>

#include <QByteArray>

#include "../metal/MetalTestSupport.h"
#include "QVTestSupport.h"
#include "gpu/BlitCommandEncoder.h"
#include "gpu/CommandBuffer.h"
#include "gpu/CommandQueue.h"
#include "gpu/Device.h"
#include "gpu/Fence.h"
#include "metal/QVMetalImageOutputProtocal.h"
#include "metal/QVMetalShared.h"

namespace filtertest {

using metaltest::LogCapture;

// An opaque picture as RGBA bytes (what a source takes) and as BGRA bytes (what a node reads back).
struct Picture {
    QByteArray rgba, bgra;

    template <class Fn>
    static Picture make(int w, int h, Fn colour)
    {
        Picture p;
        p.rgba.resize(w * h * 4);
        p.bgra.resize(w * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int r, g, b;
                colour(x, y, r, g, b);
                char* q = p.rgba.data() + (y * w + x) * 4;
                char* o = p.bgra.data() + (y * w + x) * 4;
                q[0] = char(r), q[1] = char(g), q[2] = char(b), q[3] = char(255);
                o[0] = char(b), o[1] = char(g), o[2] = char(r), o[3] = char(255);
            }
        return p;
    }
    // Two pictures that differ by well over 100 in red at every pixel, each with detail in x and y.
    static Picture warm(int w, int h)
    {
        return make(w, h, [](int x, int y, int& r, int& g, int& b) { r = 200 + (x % 8) * 4, g = 60 + (y * 3) % 120, b = 30 + x % 64; });
    }
    // Detail everywhere: any move by a pixel or more changes most pixels.
    static Picture detailed(int w, int h)
    {
        return make(w, h, [](int x, int y, int& r, int& g, int& b) {
            r = (x * 37 + y * 11) % 256, g = (y * 29 + x * 5) % 256, b = (x * y * 7) % 256;
        });
    }
    static Picture cool(int w, int h)
    {
        return make(w, h, [](int x, int y, int& r, int& g, int& b) { r = 20 + x % 48, g = 100 + (y % 8) * 5, b = 220 - y % 64; });
    }
};

// The largest difference of any byte; 256 when the sizes differ.
inline int maxDifference(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size()) return 256;
    int m = 0;
    for (qsizetype i = 0; i < a.size(); ++i) m = std::max(m, std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))));
    return m;
}

// How many 4-byte pixels have a channel more than `threshold` apart.
inline int pixelsDiffering(const QByteArray& a, const QByteArray& b, int threshold)
{
    if (a.size() != b.size()) return int(std::max(a.size(), b.size()) / 4);
    int n = 0;
    for (qsizetype i = 0; i + 3 < a.size(); i += 4) {
        bool differs = false;
        for (int c = 0; c < 4; ++c) differs |= std::abs(int(uint8_t(a[i + c])) - int(uint8_t(b[i + c]))) > threshold;
        n += differs ? 1 : 0;
    }
    return n;
}

// The largest byte difference within columns [x0, x1) and rows [y0, y1) of w-wide pictures.
inline int regionDifference(const QByteArray& a, const QByteArray& b, int w, int x0, int y0, int x1, int y1)
{
    if (a.size() != b.size() || a.isEmpty()) return 256;
    int m = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 4; ++c) {
                const qsizetype i = (qsizetype(y) * w + x) * 4 + c;
                m = std::max(m, std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))));
            }
    return m;
}

// Counts frame callbacks.
class FrameWaiter {
public:
    FrameWaiter() : count_(std::make_shared<std::atomic<int>>(0)) {}
    QVMetalImageHander hander()
    {
        return [count = count_](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) { ++*count; };
    }
    bool wait(int n = 1) { return QVTest::waitUntil([&] { return count_->load() >= n; }); }
    int count() const { return count_->load(); }

private:
    std::shared_ptr<std::atomic<int>> count_;
};

// A fence that a finished pass has updated.
inline std::shared_ptr<gpu::Fence> signalledFence()
{
    auto device = QVMetalShared::sharedDevice();
    auto fence = device->newFence();
    auto buffer = device->newCommandQueue()->commandBuffer();
    auto blit = buffer->blitCommandEncoder();
    blit->updateFence(fence);
    blit->endEncoding();
    buffer->commit();
    buffer->waitUntilCompleted();
    return fence;
}

} // namespace filtertest

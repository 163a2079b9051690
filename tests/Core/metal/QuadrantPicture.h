#pragma once

// A test pattern for placement checks: a BGRA picture whose quarters are red (top left), green (top right),
// blue (bottom left) and white (bottom right), row 0 at the top.

#include <cstdint>
#include <memory>
#include <vector>

#include "gpu/Device.h"
#include "gpu/Texture.h"

namespace metaltest {

struct Rgba {
    int r, g, b, a;
};

inline constexpr Rgba kRed{255, 0, 0, 255};
inline constexpr Rgba kGreen{0, 255, 0, 255};
inline constexpr Rgba kBlue{0, 0, 255, 255};
inline constexpr Rgba kWhite{255, 255, 255, 255};

inline std::shared_ptr<gpu::Texture> quadrantPicture(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const bool right = x >= w / 2, bottom = y >= h / 2;
            const Rgba c = bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(c.b), p[1] = uint8_t(c.g), p[2] = uint8_t(c.r), p[3] = uint8_t(c.a);
        }
    auto d = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, w, h, false);
    d.usage = gpu::TextureUsage::ShaderRead | gpu::TextureUsage::ShaderWrite | gpu::TextureUsage::RenderTarget;
    auto t = gpu::Device::systemDefaultDevice()->newTexture(d);
    t->replaceRegion(gpu::Region::make2D(0, 0, w, h), 0, px.data(), size_t(w) * 4);
    return t;
}

// Whether two colours agree within `tolerance` per channel.
inline bool near(const Rgba& a, const Rgba& b, int tolerance = 8)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

} // namespace metaltest

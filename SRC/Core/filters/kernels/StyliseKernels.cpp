// Mosaic, glitch, ghost, flip, colour-key and water-ripple kernels. Output at texture 0, the picture at
// texture 1, parameter buffers as their nodes record them; values from damaged documents (NaN,
// infinities, huge blocks) are clamped here.
#include <algorithm>
#include <cmath>

#include "filters/kernels/detail/FilterKernelSupport.h"
#include "gpu/KernelRegistry.h"

namespace {

using qvfilterkernels::shadePicture;

float readFloat(const gpu::ComputeArguments& args, size_t i, float fallback)
{
    float v = fallback;
    args.read(i, v);
    return std::isfinite(v) ? v : fallback;
}

gpu::SamplerState normalisedSampler()
{
    gpu::SamplerDescriptor d = qvfilterkernels::linearClamp();
    d.normalizedCoordinates = true;
    return gpu::SamplerState(d);
}

void mosaic(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    const gpu::Texture* in = args.texture(1);
    const gpu::Texture* out = args.texture(0);
    if (!in || !out) return;
    const float block = std::clamp(readFloat(args, 0, 18), 1.0f, 4096.0f);
    const float opacity = std::clamp(readFloat(args, 1, 100) / 100.0f, 0.0f, 1.0f);
    const float W = float(out->width()), H = float(out->height());
    const float x0 = readFloat(args, 2, 0) * W, y0 = readFloat(args, 3, 0) * H;
    const float rw = std::max(0.0f, readFloat(args, 4, 0)) * W, rh = std::max(0.0f, readFloat(args, 5, 0)) * H;
    const float angle = readFloat(args, 6, 0);
    int32_t type = 0;
    args.read(7, type);
    const float cx = x0 + rw / 2, cy = y0 + rh / 2, c = std::cos(angle), s = std::sin(angle);
    const gpu::SamplerState sampler = normalisedSampler();
    shadePicture(args, tile, [&](uint32_t px, uint32_t py, gpu::Float4& colour) {
        // The pixel in the rectangle's own turned frame.
        const float dx = px + 0.5f - cx, dy = py + 0.5f - cy;
        const float lx = dx * c + dy * s, ly = -dx * s + dy * c;
        if (std::abs(lx) > rw / 2 || std::abs(ly) > rh / 2 || opacity == 0) return;
        float bx = lx + rw / 2, by = ly + rh / 2;
        const float row = std::floor(by / block);
        if (type == 2 && std::fmod(row, 2.0f) != 0) bx += block / 2; // hexagon-like offset rows
        const float ccx = (std::floor(bx / block) + 0.5f) * block - (type == 2 && std::fmod(row, 2.0f) != 0 ? block / 2 : 0);
        const float ccy = (row + 0.5f) * block;
        const float ox = ccx - rw / 2, oy = ccy - rh / 2; // block centre, back in the picture's frame
        const float sx = cx + ox * c - oy * s, sy = cy + ox * s + oy * c;
        gpu::Float4 b = gpu::sample(*in, sampler, sx / W, sy / H);
        if (type == 1) {
            const float rx = bx - (std::floor(bx / block) + 0.5f) * block, ry = by - ccy;
            if (rx * rx + ry * ry > block * block / 4) b = gpu::Float4{b.x * 0.5f, b.y * 0.5f, b.z * 0.5f, b.w};
        } else if (type == 4) {
            const uint32_t h = (px * 73856093u) ^ (py * 19349663u);
            const float grain = (float(h % 1000) / 1000.0f - 0.5f) * 0.2f * b.w;
            b.x = std::clamp(b.x + grain, 0.0f, b.w), b.y = std::clamp(b.y + grain, 0.0f, b.w), b.z = std::clamp(b.z + grain, 0.0f, b.w);
        }
        colour.x += (b.x - colour.x) * opacity, colour.y += (b.y - colour.y) * opacity;
        colour.z += (b.z - colour.z) * opacity, colour.w += (b.w - colour.w) * opacity;
    });
}

void glitch(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    const gpu::Texture* in = args.texture(1);
    const gpu::Texture* out = args.texture(0);
    if (!in || !out) return;
    float offset[2] = {0, 0};
    args.read(0, offset);
    const float slip = std::isfinite(offset[1]) ? 1.0f - offset[1] : 0.0f;
    const float split = std::clamp(readFloat(args, 1, 0), -1.0f, 1.0f);
    const float W = float(out->width()), H = float(out->height());
    const gpu::SamplerState sampler = normalisedSampler();
    shadePicture(args, tile, [&](uint32_t px, uint32_t py, gpu::Float4& c) {
        const float u = (px + 0.5f) / W;
        float v = (py + 0.5f) / H + slip;
        v -= std::floor(v);
        const gpu::Float4 g = gpu::sample(*in, sampler, u, v);
        c.x = gpu::sample(*in, sampler, u + split, v).x;
        c.y = g.y;
        c.z = gpu::sample(*in, sampler, u - split, v).z;
        c.w = g.w;
    });
}

void ghost(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    const gpu::Texture* in = args.texture(1);
    const gpu::Texture* out = args.texture(0);
    if (!in || !out) return;
    int32_t index = 0;
    args.read(0, index);
    const float k = float(std::abs(index % 4) + 1);
    const float W = float(out->width()), H = float(out->height());
    const gpu::SamplerState sampler = normalisedSampler();
    shadePicture(args, tile, [&](uint32_t px, uint32_t py, gpu::Float4& c) {
        const gpu::Float4 d = gpu::sample(*in, sampler, (px + 0.5f) / W + 0.03f * k, (py + 0.5f) / H + 0.015f * k);
        c.x = c.x * 0.6f + d.x * 0.4f, c.y = c.y * 0.6f + d.y * 0.4f, c.z = c.z * 0.6f + d.z * 0.4f, c.w = c.w * 0.6f + d.w * 0.4f;
    });
}

void hvFlip(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    uint8_t vertical = 0, horizontal = 0;
    args.read(0, vertical);
    args.read(1, horizontal);
    qvfilterkernels::mapPicture(args, tile, [&](double& u, double& v, double) {
        if (horizontal) u = 1.0 - u;
        if (vertical) v = 1.0 - v;
    });
}

void removeBackground(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    float key[4] = {0, 0, 0, 0};
    args.read(0, key);
    for (float& k : key) k = std::isfinite(k) ? std::clamp(k, 0.0f, 1.0f) : 0.0f;
    shadePicture(args, tile, [&](uint32_t, uint32_t, gpu::Float4& c) {
        if (key[3] <= 0 || c.w <= 0) return;
        const float r = c.x / c.w - key[0], g = c.y / c.w - key[1], b = c.z / c.w - key[2];
        const float keep = qvfilterkernels::smoothstep(0.1f, 0.25f, std::sqrt(r * r + g * g + b * b));
        c.x *= keep, c.y *= keep, c.z *= keep, c.w *= keep;
    });
}

void waterRipple(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    const float t = readFloat(args, 0, 0);
    qvfilterkernels::mapPicture(args, tile, [&](double& u, double& v, double aspect) {
        const double x = (u - 0.5) * aspect, y = v - 0.5, d = std::sqrt(x * x + y * y);
        if (d == 0) return;
        const double a = 0.012 * std::sin(60.0 * d - 4.0 * t) / (1.0 + 8.0 * d);
        u += x / d * a / aspect;
        v += y / d * a;
    });
}

} // namespace

GPU_REGISTER_KERNEL("MetalImageMosaicFilter", mosaic)
GPU_REGISTER_KERNEL("MetalImageGlitchFilter", glitch)
GPU_REGISTER_KERNEL("MetalImageFilterGhost", ghost)
GPU_REGISTER_KERNEL("QVMetalImageHVFlipFilter", hvFlip)
GPU_REGISTER_KERNEL("MetalImageRemoveBackgroundColor", removeBackground)
GPU_REGISTER_KERNEL("MetalImageWaterRippleFilter", waterRipple)

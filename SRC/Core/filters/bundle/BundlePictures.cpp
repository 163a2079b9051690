#include "BundlePictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>

#include "filters/detail/EngineBundleNames.h"

namespace bundle_pictures {

namespace {

using Rgb = std::array<float, 3>;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float smoothstep(float e0, float e1, float x)
{
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
float luma(const Rgb& c) { return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]; }
uint8_t toByte(float v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0f)); }

// A colour grade: channel gain and gamma, an S-curve (negative contrast flattens), saturation, split toning
// by luma and a fade that lifts the blacks. Every step keeps each output channel rising with its own input
// channel, so a table stays ordered along its axes.
struct Grade {
    Rgb gain{1, 1, 1};
    Rgb gamma{1, 1, 1};
    float contrast = 0; // -0.5..1
    float saturation = 1;
    Rgb shadowTint{0, 0, 0};
    Rgb highlightTint{0, 0, 0};
    float fade = 0; // black level lifted to this
};

Rgb applyGrade(const Grade& g, Rgb c)
{
    for (int i = 0; i < 3; ++i) {
        float v = clamp01(c[i] * g.gain[i]);
        v = std::pow(v, 1.0f / g.gamma[i]);
        v += g.contrast * (v * v * (3 - 2 * v) - v);
        c[i] = clamp01(v);
    }
    const float l = luma(c);
    for (int i = 0; i < 3; ++i) c[i] = l + g.saturation * (c[i] - l);
    const float tl = clamp01(luma(c));
    for (int i = 0; i < 3; ++i) {
        c[i] += (1 - tl) * (1 - tl) * g.shadowTint[i] + tl * tl * g.highlightTint[i];
        c[i] = g.fade + (1 - g.fade) * clamp01(c[i]);
    }
    return c;
}

// Our own looks, one per table name.
const std::map<QString, Grade>& grades()
{
    static const std::map<QString, Grade> table = {
        // Dense and dark with warm blacks.
        {QStringLiteral("Licorice"),
         {{1.02f, 1.0f, 0.96f}, {0.95f, 0.95f, 0.95f}, 0.6f, 0.85f, {0.03f, 0.0f, -0.02f}, {0.02f, 0.01f, -0.02f}, 0}},
        // Cool grey stone: muted, blue in the shadows.
        {QStringLiteral("Basalt"),
         {{0.97f, 1.0f, 1.05f}, {1, 1, 1}, 0.35f, 0.55f, {-0.02f, 0.0f, 0.04f}, {0.0f, 0.0f, 0.02f}, 0.03f}},
        // Green mineral.
        {QStringLiteral("Malachite"),
         {{0.92f, 1.06f, 0.98f}, {1, 1.05f, 1}, 0.3f, 1.1f, {-0.03f, 0.04f, 0.02f}, {0.0f, 0.03f, 0.0f}, 0}},
        // Soft pastel: flat, faded, lavender light.
        {QStringLiteral("Gymnopedies"),
         {{1.0f, 0.98f, 1.0f}, {1.05f, 1.05f, 1.05f}, -0.3f, 0.7f, {0.02f, 0.02f, 0.05f}, {0.03f, 0.0f, 0.04f}, 0.1f}},
        // Fresh and cool water.
        {QStringLiteral("Creek"),
         {{0.94f, 1.0f, 1.06f}, {1, 1.05f, 1.1f}, 0.2f, 1.05f, {-0.03f, 0.02f, 0.05f}, {0.0f, 0.01f, 0.02f}, 0}},
        // Teal shadows, orange highlights.
        {QStringLiteral("Kyoto"),
         {{1, 1, 1}, {1, 1, 1}, 0.4f, 1.1f, {-0.05f, 0.03f, 0.06f}, {0.07f, 0.02f, -0.05f}, 0}},
        // Deep blue night with a touch of rose in the light.
        {QStringLiteral("BlueVelvet"),
         {{0.95f, 0.93f, 1.08f}, {1, 1, 1.05f}, 0.5f, 1.0f, {0.0f, -0.02f, 0.08f}, {0.03f, 0.0f, 0.02f}, 0}},
        // Old-master gold: warm and muted.
        {QStringLiteral("Velde"),
         {{1.06f, 1.02f, 0.88f}, {1, 1, 0.95f}, 0.25f, 0.8f, {0.02f, 0.01f, -0.01f}, {0.04f, 0.03f, -0.02f}, 0.04f}},
        // Red-brown warmth.
        {QStringLiteral("Rosewood"),
         {{1.08f, 0.96f, 0.94f}, {1.03f, 1, 1}, 0.35f, 0.9f, {0.05f, 0.0f, 0.01f}, {0.04f, 0.0f, 0.0f}, 0}},
        // Grey-green river light: faded and quiet.
        {QStringLiteral("Thames"),
         {{0.96f, 1.0f, 0.98f}, {1, 1, 1}, 0.1f, 0.6f, {-0.01f, 0.02f, 0.02f}, {0.0f, 0.01f, 0.01f}, 0.07f}},
    };
    return table;
}

QImage lookupFrom(const Grade* grade)
{
    using namespace engine_bundle;
    QImage table(kLookupSize, kLookupSize, QImage::Format_RGBA8888);
    for (int y = 0; y < kLookupSize; ++y) {
        uint8_t* row = table.scanLine(y);
        const int tileRow = y / kLookupTileSize;
        const float g = float(y % kLookupTileSize) / (kLookupTileSize - 1);
        for (int x = 0; x < kLookupSize; ++x) {
            const int index = tileRow * kLookupTilesPerRow + x / kLookupTileSize;
            Rgb c{float(x % kLookupTileSize) / (kLookupTileSize - 1), g, float(index) / (kLookupTileSize - 1)};
            if (grade) c = applyGrade(*grade, c);
            row[4 * x + 0] = toByte(c[0]);
            row[4 * x + 1] = toByte(c[1]);
            row[4 * x + 2] = toByte(c[2]);
            row[4 * x + 3] = 255;
        }
    }
    return table;
}

// A fixed-seed hash noise in 0..1, the same on every machine.
float hashNoise(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float(h & 0xffffffu) / float(0xffffff);
}

template <class F>
QImage greyPicture(int width, int height, F value)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) row[x] = toByte(value((x + 0.5f) / width, (y + 0.5f) / height));
    }
    return image;
}

// value(u, v) gives {r, g, b, a} in 0..1 for the pixel centre (u, v) in 0..1.
template <class F>
QImage colourPicture(int width, int height, F value)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const std::array<float, 4> c = value((x + 0.5f) / width, (y + 0.5f) / height);
            for (int i = 0; i < 4; ++i) row[4 * x + i] = toByte(c[i]);
        }
    }
    return image;
}

std::array<float, 4> white(float alpha) { return {1, 1, 1, clamp01(alpha)}; }

// A star-shaped spark: a white-hot core in a coloured glow with four rays.
QImage spark(const Rgb& colour)
{
    return colourPicture(64, 64, [colour](float u, float v) {
        const float dx = u - 0.5f, dy = v - 0.5f;
        const float r = std::sqrt(dx * dx + dy * dy);
        const float glow = std::exp(-r * r / 0.02f);
        const float rays = std::exp(-std::abs(dx) * 60) * std::exp(-std::abs(dy) * 5) +
                           std::exp(-std::abs(dy) * 60) * std::exp(-std::abs(dx) * 5);
        const float core = std::exp(-r * r / 0.002f);
        const float a = std::min(1.0f, glow + rays + core);
        std::array<float, 4> c{};
        for (int i = 0; i < 3; ++i) c[i] = colour[i] + (1 - colour[i]) * core;
        c[3] = a * (1 - smoothstep(0.42f, 0.5f, r));
        return c;
    });
}

} // namespace

QImage identityLookup() { return lookupFrom(nullptr); }

QImage gradedLookup(const QString& name)
{
    const auto it = grades().find(name);
    return lookupFrom(it == grades().end() ? nullptr : &it->second);
}

QImage shadowMask()
{
    // A vignette: full in the middle, darkening towards the corners.
    return greyPicture(512, 512, [](float u, float v) {
        const float r = std::hypot(u - 0.5f, v - 0.5f) / 0.7071f;
        return 1 - 0.85f * smoothstep(0.3f, 1.0f, r);
    });
}

QImage clipMask()
{
    // A soft-edged disc.
    return greyPicture(512, 512, [](float u, float v) {
        return 1 - smoothstep(0.36f, 0.42f, std::hypot(u - 0.5f, v - 0.5f));
    });
}

QImage filterMask()
{
    // A heart, (x^2 + y^2 - 1)^3 - x^2 y^3 <= 0, with edges smoothed by 4 x 4 samples per pixel.
    constexpr int kSize = 512, kSamples = 4;
    return greyPicture(kSize, kSize, [](float u, float v) {
        int inside = 0;
        for (int sy = 0; sy < kSamples; ++sy)
            for (int sx = 0; sx < kSamples; ++sx) {
                const float x = (u - 0.5f + (sx + 0.5f - kSamples / 2.0f) / (kSamples * kSize)) * 2.8f;
                const float y = (0.55f - v - (sy + 0.5f - kSamples / 2.0f) / (kSamples * kSize)) * 2.8f;
                const float q = x * x + y * y - 1;
                inside += q * q * q - x * x * y * y * y <= 0;
            }
        return float(inside) / (kSamples * kSamples);
    });
}

QImage transitionMask(const QString& fileName)
{
    using namespace engine_bundle;
    constexpr int kWidth = 960, kHeight = 540;
    if (fileName == QLatin1String(kTransitionMasks[0])) {
        // Painted lines: horizontal brush strokes of uneven height, each with its own grey and wavy ends,
        // with bristle streaks along the stroke.
        return greyPicture(kWidth, kHeight, [](float u, float v) {
            const int band = int(v * 18);
            const float bandGrey = hashNoise(band, 7, 11);
            const float edge = 0.15f + 0.7f * hashNoise(band, 3, 5) + 0.05f * std::sin(v * 180 + band);
            const float sweep = smoothstep(edge - 0.2f, edge + 0.2f, (band % 2) ? u : 1 - u);
            const float bristle = 0.08f * (hashNoise(0, int(v * kHeight), 13) - 0.5f);
            return 0.1f + 0.55f * bandGrey + 0.3f * sweep + bristle;
        });
    }
    if (fileName == QLatin1String(kTransitionMasks[1])) {
        // Ripples: rings spreading from the centre, each ring a little ahead of the last.
        return greyPicture(kWidth, kHeight, [](float u, float v) {
            const float r = std::hypot((u - 0.5f) * 16.0f / 9.0f, v - 0.5f) / 1.02f;
            return 0.9f * r + 0.1f * (0.5f + 0.5f * std::sin(r * 60.0f));
        });
    }
    if (fileName == QLatin1String(kTransitionMasks[2])) {
        // Sift: grains of 8 x 8 pixels falling from the top, scattered by noise.
        return greyPicture(kWidth, kHeight, [](float u, float v) {
            const int cx = int(u * kWidth) / 8, cy = int(v * kHeight) / 8;
            return 0.55f * v + 0.45f * hashNoise(cx, cy, 29);
        });
    }
    return {};
}

QImage particlePicture(const QString& fileName)
{
    const auto is = [&](const char* name) { return fileName == QLatin1String(name); };
    if (is("snow.png"))
        return colourPicture(64, 64, [](float u, float v) {
            const float r = std::hypot(u - 0.5f, v - 0.5f);
            return white(std::exp(-r * r / 0.03f) * (1 - smoothstep(0.4f, 0.5f, r)));
        });
    if (is("rain.png"))
        return colourPicture(8, 64, [](float u, float v) {
            return white(std::exp(-(u - 0.5f) * (u - 0.5f) / 0.03f) * smoothstep(0.0f, 0.9f, v) * 0.85f);
        });
    if (is("rain2.png"))
        return colourPicture(24, 64, [](float u, float v) {
            const float centre = 0.8f - 0.6f * v; // slanted streak
            return white(std::exp(-(u - centre) * (u - centre) / 0.006f) * smoothstep(0.0f, 0.95f, v) * 0.8f);
        });
    if (is("shoot_white.png"))
        return colourPicture(256, 32, [](float u, float v) {
            const float width = 0.02f + 0.1f * u * u; // the tail thins away from the head at the right
            const float across = std::exp(-(v - 0.5f) * (v - 0.5f) / width);
            const float head = std::exp(-((u - 0.94f) * (u - 0.94f) * 40 + (v - 0.5f) * (v - 0.5f) * 30));
            return white(std::max(across * u * u * (1 - smoothstep(0.96f, 1.0f, u)), head));
        });
    if (is("circle_white.png"))
        return colourPicture(64, 64, [](float u, float v) {
            return white(1 - smoothstep(0.44f, 0.48f, std::hypot(u - 0.5f, v - 0.5f)));
        });
    if (is("bubble.png"))
        return colourPicture(64, 64, [](float u, float v) {
            const float r = std::hypot(u - 0.5f, v - 0.5f);
            const float rim = std::exp(-(r - 0.43f) * (r - 0.43f) / 0.0006f);
            const float inside = 0.12f * (1 - smoothstep(0.42f, 0.45f, r)) * (0.4f + r);
            const float shine = std::exp(-((u - 0.34f) * (u - 0.34f) + (v - 0.32f) * (v - 0.32f)) / 0.004f);
            return white(std::min(1.0f, rim + inside + 0.9f * shine));
        });
    if (is("spark_red.png")) return spark({1.0f, 0.22f, 0.12f});
    if (is("spark_green.png")) return spark({0.25f, 1.0f, 0.3f});
    return {};
}

} // namespace bundle_pictures

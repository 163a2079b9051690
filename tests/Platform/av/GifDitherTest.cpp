#include "av/detail/GifDither.h"

#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

uint8_t nearestByHand(const std::vector<GifRgb>& palette, int r, int g, int b)
{
    int best = 0, bestDistance = INT_MAX;
    for (size_t i = 0; i < palette.size(); ++i) {
        const int d = GifPaletteMap::distance(r - palette[i].r, g - palette[i].g, b - palette[i].b);
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return uint8_t(best);
}

uint32_t rgbx(int r, int g, int b)
{
    return 0xff000000u | uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
}

// Maps a picture of `w` x `h` pixels given by `pixel(x, y)`.
template <class Pixel>
std::vector<uint8_t> dither(const GifPaletteMap& map, int w, int h, float strength, const Pixel& pixel,
                            std::vector<uint32_t>* source = nullptr)
{
    std::vector<uint32_t> in(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) in[size_t(y * w + x)] = pixel(x, y);
    std::vector<uint8_t> out(in.size(), 0xee);
    std::vector<const uint32_t*> rowsIn;
    std::vector<uint8_t*> rowsOut;
    for (int y = 0; y < h; ++y) {
        rowsIn.push_back(in.data() + size_t(y * w));
        rowsOut.push_back(out.data() + size_t(y * w));
    }
    gifDitherRows(map, rowsIn.data(), rowsOut.data(), w, h, strength);
    if (source) *source = in;
    return out;
}

} // namespace

// The grid of candidates finds the nearest colour a full search finds, ties to the lowest index, for
// palettes spread, clustered (many colours in one cell), with repeated colours, of one colour and of 256.
TEST(GifPaletteMap, FindsTheColourAFullSearchFinds)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> any(0, 255), near(96, 104);
    struct Case {
        const char* name;
        std::vector<GifRgb> palette;
    };
    std::vector<Case> cases;
    auto make = [&](const char* name, int count, std::uniform_int_distribution<int>& d) {
        Case c{name, {}};
        for (int i = 0; i < count; ++i) c.palette.push_back({uint8_t(d(random)), uint8_t(d(random)), uint8_t(d(random))});
        cases.push_back(c);
    };
    make("spread 256", 256, any);
    make("spread 17", 17, any);
    make("clustered 64", 64, near);
    make("one", 1, any);
    cases.push_back({"repeated", {{10, 10, 10}, {200, 0, 0}, {10, 10, 10}, {200, 0, 0}, {0, 0, 255}}});
    cases.push_back({"grey ramp", {}});
    for (int i = 0; i < 256; ++i) cases.back().palette.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GifPaletteMap map(c.palette.data(), int(c.palette.size()));
        ASSERT_EQ(map.count(), int(c.palette.size()));
        int wrong = 0;
        auto check = [&](int r, int g, int b) {
            const uint8_t want = nearestByHand(c.palette, r, g, b), got = map.nearest(r, g, b);
            if (want != got && ++wrong <= 5)
                ADD_FAILURE() << "(" << r << "," << g << "," << b << "): " << int(got) << " instead of " << int(want);
        };
        for (int i = 0; i < 20000; ++i) check(any(random), any(random), any(random));
        for (int i = 0; i < 5000; ++i) check(near(random), near(random), near(random));
        for (int r : {0, 7, 8, 255})
            for (int g : {0, 127, 128, 255})
                for (int b : {0, 248, 255}) check(r, g, b);
        for (const GifRgb& p : c.palette) check(p.r, p.g, p.b);
        EXPECT_EQ(wrong, 0);
    }
}

// A colour of the palette maps to itself without noise; one between two colours becomes a mix of them
// whose average is the colour; without dithering it is the nearer one everywhere.
TEST(GifDither, KeepsPaletteColoursAndMixesTheOnesBetween)
{
    const std::vector<GifRgb> palette = {{0, 0, 0}, {100, 100, 100}, {200, 200, 200}, {255, 0, 0}};
    const GifPaletteMap map(palette.data(), int(palette.size()));
    const int w = 64, h = 64;

    const auto exact = dither(map, w, h, 1.0f, [](int, int) { return rgbx(100, 100, 100); });
    for (uint8_t i : exact) ASSERT_EQ(i, 1);

    for (const int grey : {130, 150, 175}) {
        SCOPED_TRACE(grey);
        const auto mixed = dither(map, w, h, 1.0f, [&](int, int) { return rgbx(grey, grey, grey); });
        double sum = 0;
        int counts[4] = {};
        for (uint8_t i : mixed) {
            ASSERT_LT(i, palette.size());
            ++counts[i];
            sum += palette[i].r;
        }
        EXPECT_EQ(counts[0] + counts[3], 0); // only the two colours around it
        EXPECT_GT(counts[1], 0);
        EXPECT_GT(counts[2], 0);
        EXPECT_NEAR(sum / double(mixed.size()), grey, 2.0);

        const auto plain = dither(map, w, h, 0.0f, [&](int, int) { return rgbx(grey, grey, grey); });
        const uint8_t nearer = grey < 150 ? 1 : 2;
        for (uint8_t i : plain) ASSERT_EQ(i, grey == 150 ? 1 : nearer); // a tie goes to the lower index
    }
}

// A smooth ramp between two palette colours keeps its local averages (no band at the half-way point),
// while busy detail is dithered less than the ramp: the plain mapping already alternates there.
TEST(GifDither, RampsKeepTheirAveragesAndDetailStaysQuieter)
{
    const std::vector<GifRgb> palette = {{0, 0, 0}, {64, 64, 64}, {128, 128, 128}, {192, 192, 192}, {255, 255, 255}};
    const GifPaletteMap map(palette.data(), int(palette.size()));
    const int w = 256, h = 64;
    std::vector<uint32_t> source;
    const auto ramp = dither(map, w, h, 1.0f, [](int x, int) { return rgbx(x / 4 + 64, x / 4 + 64, x / 4 + 64); },
                             &source);
    // Columns of 16 pixels: their mapped average follows the source's to within a few levels.
    for (int x0 = 0; x0 < w; x0 += 16) {
        double got = 0, want = 0;
        for (int y = 0; y < h; ++y)
            for (int x = x0; x < x0 + 16; ++x) {
                got += palette[ramp[size_t(y * w + x)]].r;
                want += double(source[size_t(y * w + x)] & 0xff);
            }
        EXPECT_NEAR(got / (16.0 * h), want / (16.0 * h), 3.0) << "columns from " << x0;
    }
    // Detail: a checkerboard whose two colours both lie above their nearest palette colours is mapped as
    // the plain mapping maps it (each pixel to its own nearest); diffusing every error in full would move
    // about half of its pixels to the colours above.
    auto checker = [](int x, int y) { return (x + y) % 2 ? rgbx(90, 90, 90) : rgbx(218, 218, 218); };
    const auto busy = dither(map, w, h, 1.0f, checker);
    const auto plain = dither(map, w, h, 0.0f, checker);
    int changed = 0;
    for (size_t i = 0; i < busy.size(); ++i) changed += busy[i] != plain[i];
    EXPECT_LT(changed, int(busy.size()) / 20);
}

/*
 * Checks a Gaussian blur from its tap table up to whole pictures. The blur radius is clamped and
 * turned into weighted sample offsets, kept in one buffer with their count in another. The
 * container's and the input's sizes decide which part of the picture is read, and two flags mirror
 * it. The first tests read these values without rendering; later ones render a step edge and a
 * scene to see the effect. Tests of the crop set the container size before the input arrives.
 */
#include "filters/QVMetalImageGaussianBlurFilter2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "BlurFilterTestSupport.h"
#include "gpu/Buffer.h"
#include "gpu/Device.h"
#include "gpu/Texture.h"
#include "metal/QVMetalShared.h"

namespace {

std::shared_ptr<gpu::Texture> texture(uint32_t w, uint32_t h)
{
    return QVMetalShared::sharedDevice()->newTexture(gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, w, h, false));
}

// The 10 % to 90 % rise of channel 0 along row y, in pixels (linear between pixel centres).
double riseWidth(const filtertest::RgbaPicture& p, int y)
{
    // The row must rise from left to right and its ends must lie outside the blur, since they set
    // the 0 % and 100 % levels. For a sharp step from 20 to 230 the levels are 41 and 209, crossed
    // at 239.1 and 239.9, which gives a width of 0.8.
    const double lo = p.at(0, y, 0), hi = p.at(p.w - 1, y, 0);
    auto crossing = [&](double level) {
        for (int x = 1; x < p.w; ++x) {
            const double a = p.at(x - 1, y, 0), b = p.at(x, y, 0);
            if (a < level && b >= level) return x - 1 + (level - a) / (b - a);
        }
        return -1.0;
    };
    return crossing(lo + 0.9 * (hi - lo)) - crossing(lo + 0.1 * (hi - lo));
}

} // namespace

TEST(QVMetalImageGaussianBlurFilter2Test, TapTables)
{
    // A side has the whole part of 10 * radius + 1 offsets, one apart, starting at -5 * radius.
    // Radius 1 gives 11 from -5, so 121 taps; 0.5 gives 6 from -2.5, so 36. Radii of 10 and above
    // get the table of 9.99, with 100 a side, while negative and NaN radii act as 0.
    struct Case {
        float radius;
        size_t taps;
        float firstOffset;
    } cases[] = {
        {1.0f, 121, -5.0f}, {0.5f, 36, -2.5f}, {9.99f, 10000, -49.95f}, {0.0f, 1, 0.0f},
        // Radii a document can carry past the table, below zero, NaN or so small that the Gaussian
        // underflows: clamped, never past 10,000 taps, never NaN.
        {10.0f, 10000, -49.95f}, {1e6f, 10000, -49.95f}, {-3.0f, 1, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 1, 0.0f}, {1e-30f, 1, 0.0f},
    };
    for (const Case& c : cases) {
        const auto taps = QVMetalImageGaussianBlurFilter2::tapTable(c.radius);
        ASSERT_EQ(taps.size(), c.taps) << c.radius;
        EXPECT_NEAR(taps.front().x, c.firstOffset, 1e-3) << c.radius;
        EXPECT_NEAR(taps.front().y, c.firstOffset, 1e-3) << c.radius;
        double sum = 0;
        float largest = 0;
        for (const auto& t : taps) {
            ASSERT_TRUE(std::isfinite(t.weight)) << c.radius;
            sum += t.weight;
            largest = std::max(largest, t.weight);
        }
        // Weights that sum to 1 keep flat areas and the mean colour unchanged.
        EXPECT_NEAR(sum, 1.0, 1e-4) << c.radius;
        if (c.taps == 121) {
            // Index 60 is 5 * 11 + 5, the middle of the 11 x 11 grid.
            EXPECT_EQ(taps[60].x, 0.0f);
            EXPECT_EQ(taps[60].y, 0.0f);
            EXPECT_EQ(taps[60].weight, largest) << "the centre tap weighs most";
            EXPECT_EQ(taps[1].x, -5.0f) << "x varies slowest";
            EXPECT_EQ(taps[1].y, -4.0f);
        }
        if (c.taps == 36) {
            for (const auto& t : taps) EXPECT_NE(t.x, 0.0f) << "no tap at 0 for half-integer b";
        }
    }
}

TEST(QVMetalImageGaussianBlurFilter2Test, BuffersFollowTheRadius)
{
    auto node = QVMetalImageGaussianBlurFilter2::create();
    ASSERT_TRUE(node);
    EXPECT_FALSE(node->autoSize());
    EXPECT_EQ(node->outputSize(), QSizeF(300, 300));
    EXPECT_FALSE(node->outputTexture()) << "no output until the owner gives a size";
    node->setBlurRadius(1.0f);
    const auto table = node->buffer2();
    ASSERT_TRUE(table);
    // A tap takes 16 bytes, so 121 taps need 1,936. buffer3 holds the tap count as a 32-bit
    // integer and has to agree with this table.
    EXPECT_EQ(table->length(), 16u * 121);
    int32_t count = 0;
    std::memcpy(&count, node->buffer3()->contents(), 4);
    EXPECT_EQ(count, 121);
    node->setBlurRadius(1.0f);
    EXPECT_EQ(node->buffer2(), table) << "the same radius again builds nothing";
    node->setBlurRadius(25.0f); // past the table, as a damaged document may ask
    EXPECT_EQ(node->blurRadius(), QVMetalImageGaussianBlurFilter2::kMaxBlurRadius);
    EXPECT_EQ(node->buffer2()->length(), 16u * 10000);

    node->setIsHorizontalMirror(true);
    node->setClipRect(QRectF(0.25, 0, 0.5, 1));
    ASSERT_TRUE(node->buffer4() && node->clipRectBufer());
    EXPECT_EQ(node->buffer4()->length(), 1u);
    EXPECT_EQ(static_cast<const uint8_t*>(node->buffer4()->contents())[0], 1);
    float clip[4];
    // The rectangle is stored as floats, with x first and width third. 0.25 and 0.5 are exact in
    // float, so they can be compared for equality.
    std::memcpy(clip, node->clipRectBufer()->contents(), 16);
    EXPECT_EQ(clip[0], 0.25f);
    EXPECT_EQ(clip[2], 0.5f);
}

TEST(QVMetalImageGaussianBlurFilter2Test, ClipRectCoversTheContainer)
{
    // The crop is centred, has the container's aspect ratio and is given in fractions of the
    // input. For 1080 x 1920 on a 1920 x 1080 input, the strip is 1080 * 1080 / 1920 = 607.5
    // pixels wide, or 0.316406, and starts at (1 - 0.316406) / 2 = 0.341797. An empty container
    // selects the whole picture.
    struct Case {
        QSizeF container;
        uint32_t w, h;
        QRectF expected;
    } cases[] = {
        {{1080, 1920}, 1920, 1080, {0.341797, 0, 0.316406, 1}},
        {{1280, 720}, 1920, 1080, {0, 0, 1, 1}},
        {{0, 0}, 1920, 1080, {0, 0, 1, 1}},
        {{1920, 1080}, 1080, 1920, {0, 0.341797, 1, 0.316406}},
    };
    for (const Case& c : cases) {
        auto node = QVMetalImageGaussianBlurFilter2::create();
        node->setContainerSize(c.container);
        node->setInputTexture(texture(c.w, c.h), 0, nullptr);
        const QRectF r = node->clipRect();
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-5) << c.container.width();
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-5) << c.container.width();
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-5) << c.container.width();
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-5) << c.container.width();
    }
}

TEST(QVMetalImageGaussianBlurFilter2Test, StepEdgeWidthFollowsTheRadius)
{
    // A vertical step from 20 to 230; sigma is 5 x radius output pixels, and a Gaussian's 10-90 % rise
    // is 2.563 sigma.
    const auto step = filtertest::draw(480, 40, [](int x, int, int c) -> uint8_t { return c == 3 ? 255 : (x < 240 ? 20 : 230); });
    // The widths are 2.563 * 5 * radius, so radius 2 gives 25.6. Radius 0 has a single tap and no
    // Gaussian width, so it is held to an upper limit instead.
    struct Case {
        float radius;
        double expected;
    } cases[] = {{0.0f, 1.0}, {1.0f, 12.8}, {2.0f, 25.6}, {6.0f, 76.9}};
    for (const Case& c : cases) {
        auto node = QVMetalImageGaussianBlurFilter2::create();
        node->setBlurRadius(c.radius);
        const auto out = filtertest::render(node, step, QSizeF(480, 40));
        ASSERT_FALSE(out.empty()) << c.radius;
        const double width = riseWidth(out, 20);
        if (c.radius == 0)
            EXPECT_LE(width, 1.0) << "radius 0 keeps the edge sharp";
        else
            EXPECT_NEAR(width, c.expected, c.expected * 0.15) << c.radius;
        EXPECT_NEAR(filtertest::mean(out, 0), filtertest::mean(step, 0), 1.5) << "a blur keeps the mean colour";
        // These two pixels are 235 and 230 columns from the step, more than seven sigma even at
        // radius 6, where sigma is 30.
        EXPECT_EQ(out.at(5, 5, 0), 20) << "flat areas stay exact";
        EXPECT_EQ(out.at(470, 35, 0), 230);
    }
}

TEST(QVMetalImageGaussianBlurFilter2Test, ReadsTheClipRectMirrored)
{
    const auto pic = filtertest::scene(64, 48);
    auto node = QVMetalImageGaussianBlurFilter2::create();
    node->setBlurRadius(0);
    const auto same = filtertest::render(node, pic, QSizeF(64, 48));
    EXPECT_LE(filtertest::maxDifference(same, pic), 1) << "radius 0 over the whole picture is the picture";

    node->setIsHorizontalMirror(true);
    node->setIsVerticalMirror(true);
    const auto flipped = filtertest::render(node, pic, QSizeF(64, 48));
    ASSERT_FALSE(flipped.empty());
    int worst = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(flipped.at(x, y, c) - pic.at(63 - x, 47 - y, c)));
    EXPECT_LE(worst, 1);

    // A container of another shape: the centred strip of the picture fills the whole output.
    auto strip = QVMetalImageGaussianBlurFilter2::create();
    // A 24 x 48 container takes 24 of the 64 columns, starting at (64 - 24) / 2 = 20. Output
    // columns 0 and 23 therefore show picture columns 20 and 43.
    strip->setContainerSize(QSizeF(24, 48));
    const auto out = filtertest::render(strip, pic, QSizeF(24, 48));
    ASSERT_EQ(out.w, 24);
    EXPECT_NEAR(strip->clipRect().x(), 20.0 / 64, 1e-6);
    EXPECT_LE(std::abs(out.at(0, 10, 0) - pic.at(20, 10, 0)), 1) << "left edge of the strip";
    EXPECT_LE(std::abs(out.at(23, 10, 0) - pic.at(43, 10, 0)), 1) << "right edge of the strip";
}

TEST(QVMetalImageGaussianBlurFilter2Test, CopyTexture)
{
    const auto pic = filtertest::scene(9, 5);
    auto src = QVMetalShared::sharedDevice()->newTexture(gpu::TextureDescriptor::texture2D(gpu::PixelFormat::RGBA8Unorm, 9, 5, false));
    // 36 is the length of a row in bytes: 9 pixels of 4 bytes.
    src->replaceRegion(gpu::Region::make2D(0, 0, 9, 5), 0, pic.rgba.constData(), 36);
    const auto copy = QVMetalImageGaussianBlurFilter2::copyTexture(src);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->pixelFormat(), gpu::PixelFormat::BGRA8Unorm);
    EXPECT_EQ(copy->usage(), 7u);
    QByteArray bytes(9 * 5 * 4, '\0');
    copy->getBytes(bytes.data(), 36, gpu::Region::make2D(0, 0, 9, 5), 0);
    // The source is RGBA and the copy BGRA, so equal bytes mean that red and blue trade places
    // when the copy is read as colour.
    EXPECT_EQ(bytes, pic.rgba) << "the bytes are copied as they are";
    EXPECT_FALSE(QVMetalImageGaussianBlurFilter2::copyTexture(nullptr));
}

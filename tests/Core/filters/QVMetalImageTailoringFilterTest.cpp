/*
 * Runs small pictures through the tailoring filter and checks how crop rectangle, auto-fit,
 * orientation code and mask decide each output pixel. Most tests share one path: an input node
 * feeds the filter, the helper waits for the frame, reads the filter's BGRA output and reorders it
 * to RGBA, so it can be compared with the source bytes. The expected source position of a pixel is
 * worked out on the CPU beside each check. The last test instead puts the filter in the middle of
 * a chain and reads the node below it, since the filter may hand its input on without rendering.
 */
#include "filters/QVMetalImageTailoringFilter.h"

#include <gtest/gtest.h>

#include <cstring>

#include "../metal/MetalTestSupport.h"
#include "LayerTestSupport.h"
#include "gpu/Buffer.h"

using namespace layertest;

namespace {

// Quarter and half fractions fall on whole pixels at this size (0.25 * 16 = 4, 0.5 * 8 = 4), so
// crops can be compared exactly. Width and height differ, so mixing them up would show.
constexpr int kTailorW = 16, kTailorH = 8;

// A finished frame on the CPU, stored row by row without padding. at() does no bounds check, and
// its pointer is valid only while the object lives.
struct Rendered {
    std::vector<uint8_t> rgba; // converted back to R, G, B, A bytes per pixel
    int w = 0, h = 0;
    const uint8_t* at(int x, int y) const { return rgba.data() + (size_t(y) * w + x) * 4; }
};

// Builds a new source for each call and attaches the filter to it, then blocks until one frame is
// done. The filter's settings must be in place before the call. The wait is checked with EXPECT
// because the fatal ASSERT macros can only be used in functions that return void.
Rendered render(const std::shared_ptr<QVMetalImageTailoringFilter>& t, const QByteArray& picture, int w, int h)
{
    auto source = QVMetalImageInput::inputWithTextureSize(QSizeF(w, h), picture);
    source->addTarget(t);
    Frames frames;
    source->processImageWithHander(frames.hander());
    EXPECT_TRUE(frames.waitFor(1));
    const QByteArray bgra = t->data();
    Rendered r{std::vector<uint8_t>(size_t(bgra.size())), w, h};
    // Swaps the first and third byte of each pixel and keeps green and alpha. The bound i + 3
    // makes sure that only whole pixels are read.
    for (qsizetype i = 0; i + 3 < bgra.size(); i += 4) {
        r.rgba[size_t(i)] = uint8_t(bgra[i + 2]);
        r.rgba[size_t(i) + 1] = uint8_t(bgra[i + 1]);
        r.rgba[size_t(i) + 2] = uint8_t(bgra[i]);
        r.rgba[size_t(i) + 3] = uint8_t(bgra[i + 3]);
    }
    return r;
}

// Counterpart of Rendered::at for the source bytes: the pixel at 2, 3 of a 16 wide picture starts
// at byte (3 * 16 + 2) * 4 = 200. The pointer goes stale once the array is changed or destroyed.
const uint8_t* texel(const QByteArray& rgba, int w, int x, int y)
{
    return reinterpret_cast<const uint8_t*>(rgba.constData()) + (size_t(y) * w + x) * 4;
}

// Opaque, every pixel different.
QByteArray picture(int w, int h)
{
    QByteArray b = metaltest::rgbaPattern(w, h);
    // Alpha is every fourth byte, starting at 3. With an opaque source, an output alpha of 0 can
    // only come from the crop or the mask.
    for (qsizetype i = 3; i < b.size(); i += 4) b[i] = char(255);
    return b;
}

} // namespace

TEST(QVMetalImageTailoringFilterTest, DefaultsAndBuffers)
{
    auto t = QVMetalImageTailoringFilter::create();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->cropRect(), QRectF(0, 0, 1, 1));
    EXPECT_FALSE(t->isAutoFit());
    EXPECT_EQ(t->orientation(), 1);
    t->setAutoSize(false);
    EXPECT_TRUE(t->autoSize()) << "the output always follows the input";
    // The rectangle's y counts from the bottom while the buffer's counts from the top, so y
    // becomes 1 - 0.5 - 0.5 = 0. The x and the size are kept.
    EXPECT_EQ(QVMetalImageTailoringFilter::cropRectBufferValues(QRectF(0.25, 0.5, 0.5, 0.5)),
              (std::array<float, 4>{0.25f, 0.0f, 0.5f, 0.5f}));

    t->setCropRect(QRectF(0.25, 0.5, 0.5, 0.5));
    t->setIsAutoFit(true);
    t->setOrientation(3);
    // The picture itself is not looked at here; the frame is rendered so that the buffers hold the
    // settings made above.
    render(t, picture(kTailorW, kTailorH), kTailorW, kTailorH);
    float crop[4];
    std::memcpy(crop, t->cropRectBuffer()->contents(), 16);
    EXPECT_EQ(crop[1], 0.0f);
    EXPECT_EQ(*static_cast<uint8_t*>(t->isFullBuffer()->contents()), 1);
    int32_t code;
    std::memcpy(&code, t->orientationBuffer()->contents(), 4);
    EXPECT_EQ(code, 3);
    // A crop of half the width and height does not shrink the output, which keeps the input's
    // size.
    EXPECT_EQ(t->outputSize(), QSizeF(kTailorW, kTailorH));
}

TEST(QVMetalImageTailoringFilterTest, WholeRegionPassesThePictureUnchanged)
{
    const QByteArray in = picture(kTailorW, kTailorH);
    // Stretching the whole region over the output maps each pixel to itself, so both modes must
    // give identical bytes, without any tolerance.
    for (bool fit : {false, true}) {
        auto t = QVMetalImageTailoringFilter::create();
        t->setIsAutoFit(fit);
        const Rendered r = render(t, in, kTailorW, kTailorH);
        ASSERT_EQ(r.rgba.size(), size_t(in.size()));
        EXPECT_EQ(std::memcmp(r.rgba.data(), in.constData(), r.rgba.size()), 0) << "auto-fit " << fit;
    }
}

TEST(QVMetalImageTailoringFilterTest, CropWithAndWithoutAutoFit)
{
    // The upper middle of the picture: columns 4..11, rows 0..3 (y of the rectangle counts from the bottom).
    const QRectF upperMiddle(0.25, 0.5, 0.5, 0.5);
    const QByteArray in = picture(kTailorW, kTailorH);
    auto kept = QVMetalImageTailoringFilter::create();
    kept->setCropRect(upperMiddle);
    const Rendered r = render(kept, in, kTailorW, kTailorH);
    for (int y = 0; y < kTailorH; ++y)
        for (int x = 0; x < kTailorW; ++x) {
            // 0.25 * 16 = 4 is the first column, 4 + 0.5 * 16 = 12 the end, and the flipped y puts
            // the region in rows 0 to 3.
            const bool inside = x >= 4 && x < 12 && y < 4;
            if (inside) EXPECT_EQ(std::memcmp(r.at(x, y), texel(in, kTailorW, x, y), 4), 0) << x << "," << y;
            else EXPECT_EQ(r.at(x, y)[3], 0) << "outside the region is clear at " << x << "," << y;
        }

    // Auto-fit stretches the region over the output: a smooth picture samples where the stretch lands.
    QByteArray smooth(kTailorW * kTailorH * 4, '\0');
    for (int y = 0; y < kTailorH; ++y)
        for (int x = 0; x < kTailorW; ++x) {
            uint8_t* p = reinterpret_cast<uint8_t*>(smooth.data()) + (y * kTailorW + x) * 4;
            // A linear ramp in each direction: blending two neighbours gives exactly the value of
            // the position between them, so a colour tells where it was sampled. The largest
            // values, 15 * 16 = 240 and 7 * 32 = 224, still fit in a byte.
            p[0] = uint8_t(x * 16), p[1] = uint8_t(y * 32), p[2] = 0, p[3] = 255;
        }
    auto fit = QVMetalImageTailoringFilter::create();
    fit->setCropRect(upperMiddle);
    fit->setIsAutoFit(true);
    const Rendered f = render(fit, smooth, kTailorW, kTailorH);
    for (int y = 0; y < kTailorH; ++y)
        for (int x = 0; x < kTailorW; ++x) {
            // Takes the pixel's centre, halves it because the region is half the output, adds the
            // region's start and goes back to an index. Column 0 lands at 4 + 0.25 - 0.5 = 3.75,
            // so red is 60; column 15 lands at 11.25, so red is 180.
            const double sx = std::clamp(4 + (x + 0.5) / 2 - 0.5, 0.0, kTailorW - 1.0);
            // Row 0 lands at 0.25 - 0.5 = -0.25 and is clamped to 0, as the region touches the
            // picture's top edge. Row 7 lands at 3.25, so green is 104.
            const double sy = std::clamp((y + 0.5) / 2 - 0.5, 0.0, kTailorH - 1.0);
            EXPECT_NEAR(f.at(x, y)[0], sx * 16, 1) << x << "," << y;
            EXPECT_NEAR(f.at(x, y)[1], sy * 32, 1) << x << "," << y;
        }
}

TEST(QVMetalImageTailoringFilterTest, QuarterTurnsTurnThePictureUpright)
{
    constexpr int n = 8; // square, so every turn keeps each texel whole
    const QByteArray in = picture(n, n);
    // For an output pixel, sx and sy give the source pixel expected there. With code 3 the
    // output's top left comes from the source's bottom left (0, 7), a clockwise quarter turn; code
    // 4 takes it from the top right (7, 0), the opposite turn. Code 2 is a half turn, and 9 must
    // act like the upright code 1.
    struct Case {
        int32_t code;
        int (*sx)(int x, int y);
        int (*sy)(int x, int y);
    } cases[] = {
        {1, [](int x, int) { return x; }, [](int, int y) { return y; }},
        {2, [](int x, int) { return n - 1 - x; }, [](int, int y) { return n - 1 - y; }},
        {3, [](int, int y) { return y; }, [](int x, int) { return n - 1 - x; }},
        {4, [](int, int y) { return n - 1 - y; }, [](int x, int) { return x; }},
        {9, [](int x, int) { return x; }, [](int, int y) { return y; }},
    };
    for (const Case& c : cases) {
        auto t = QVMetalImageTailoringFilter::create();
        t->setOrientation(c.code);
        t->setIsAutoFit(true);
        const Rendered r = render(t, in, n, n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                for (int k = 0; k < 4; ++k)
                    ASSERT_NEAR(r.at(x, y)[k], texel(in, n, c.sx(x, y), c.sy(x, y))[k], 1)
                        << "code " << c.code << " at " << x << "," << y;
    }
}

TEST(QVMetalImageTailoringFilterTest, MaskDecidesWhatStaysVisible)
{
    // Left half opaque white, right half transparent.
    QImage mask(kTailorW, kTailorH, QImage::Format_RGBA8888_Premultiplied);
    // A QImage made from a size has undefined pixels until it is filled.
    mask.fill(Qt::transparent);
    for (int y = 0; y < kTailorH; ++y)
        for (int x = 0; x < kTailorW / 2; ++x) mask.setPixelColor(x, y, Qt::white);
    auto t = QVMetalImageTailoringFilter::create();
    t->setMaskImage(mask);
    ASSERT_TRUE(t->maskTexture());
    const QByteArray in = picture(kTailorW, kTailorH);
    const Rendered r = render(t, in, kTailorW, kTailorH);
    for (int y = 0; y < kTailorH; ++y) {
        // Columns 2 and 13 lie well away from the mask's edge between columns 7 and 8, where
        // filtering could mix both halves.
        EXPECT_EQ(std::memcmp(r.at(2, y), texel(in, kTailorW, 2, y), 4), 0);
        EXPECT_EQ(r.at(kTailorW - 3, y)[3], 0);
    }
    // An empty image keeps the mask texture that was set.
    const auto before = t->maskTexture();
    t->setMaskImage(QImage());
    EXPECT_EQ(t->maskTexture(), before);
}

// Inside a chain, a crop of the whole picture, upright and without a mask runs no pass: the next node gets
// the picture as it came (the crop node's own output stays untouched). A real crop renders again, and the
// whole picture passes once more after it: frames keep flowing either way.
TEST(QVMetalImageTailoringFilterTest, WholeUprightCropInAChainHandsThePictureOn)
{
    const QByteArray in = picture(kTailorW, kTailorH);
    auto source = QVMetalImageInput::inputWithTextureSize(QSizeF(kTailorW, kTailorH), in);
    auto bgra = QVMetalImageOutput::create(); // the picture in the output format, as decoded frames come
    auto t = QVMetalImageTailoringFilter::create();
    auto sink = QVMetalImageOutput::create();
    ASSERT_TRUE(source && bgra && t && sink);
    source->addTarget(bgra);
    bgra->addTarget(t);
    t->addTarget(sink);

    // passes means that the frame should go through without a render pass of this filter.
    struct Step {
        QRectF crop;
        int orientation;
        bool passes;
    };
    // Steps two and three each change one setting from the neutral state, so each setting alone
    // must force a render. The last step returns to neutral after real renders.
    const Step steps[] = {{QRectF(0, 0, 1, 1), 1, true},
                          {QRectF(0, 0, 0.5, 1), 1, false},
                          {QRectF(0, 0, 1, 1), 3, false},
                          {QRectF(0, 0, 1, 1), 1, true}};
    Frames frames;
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n);
        t->setCropRect(s.crop);
        t->setOrientation(s.orientation);
        const auto before = t->outputTexture();
        source->processImageWithHander(frames.hander());
        // The same counter serves all steps, so the wait is for the total so far, not for one more
        // frame.
        ASSERT_TRUE(frames.waitFor(++n));
        const QByteArray out = sink->data();
        ASSERT_EQ(out.size(), in.size());
        if (s.passes) {
            EXPECT_EQ(t->outputTexture(), before) << "no pass ran";
            bool same = true;
            // The sink holds BGRA and the input RGBA, so bytes 0 and 2 are compared crosswise.
            for (int i = 0; i < kTailorW * kTailorH && same; ++i)
                same = uint8_t(out[4 * i]) == uint8_t(in[4 * i + 2]) && out[4 * i + 1] == in[4 * i + 1]
                    && uint8_t(out[4 * i + 2]) == uint8_t(in[4 * i]) && out[4 * i + 3] == in[4 * i + 3];
            EXPECT_TRUE(same) << "the picture passes unchanged";
        } else {
            EXPECT_NE(t->outputTexture(), before) << "the crop rendered";
            if (s.orientation == 1) {
                // Alpha of the last pixel in row 0: the crop keeps columns 0 to 7, and column 15
                // lies outside it.
                EXPECT_EQ(out[4 * (kTailorW - 1) + 3], 0) << "right half cropped away";
            }
        }
    }
}

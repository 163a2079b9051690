/*
 * Pushes two pictures through a mix node and checks the planes or colour bytes that come out
 * against values worked out here on the CPU. The helpers build the pictures from raw bytes, give
 * the mix a fixed size and compute the expected BT.601 codes. mixFrame connects both inputs before
 * it processes either, then waits for the frame callback, and only after that do the tests read
 * pixels. Further tests look at the node around a frame: slot choice, plane sizes, texture reuse,
 * and frames that wait or fail.
 */
#include "metal/QVMetalImageTrackMixFilter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>

#include "MetalTestSupport.h"
#include "QVTestSupport.h"
#include "av/PixelBuffer.h"
#include "gpu/Buffer.h"
#include "gpu/Device.h"
#include "gpu/Texture.h"
#include "metal/QVMetalBlendFilter.h"
#include "metal/QVMetalImageInput.h"
#include "metal/QVMetalShared.h"

namespace {

// Counts finished frames. The handler captures `this`, so a Frames object has to outlive the
// callbacks it hands out.
struct Frames {
    std::atomic<int> count{0};
    QVMetalImageHander hander()
    {
        return [this](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) { ++count; };
    }
    // Satisfied by n or more, so a caller that needs an exact number checks the count itself.
    bool waitFor(int n) { return QVTest::waitUntil([&] { return count.load() >= n; }, 20000); }
};

// R, G, B, A bytes of a w x h picture: `left` in the left half, `right` in the right half.
std::shared_ptr<QVMetalImageInput> halves(int w, int h, std::array<uint8_t, 4> left, std::array<uint8_t, 4> right)
{
    // Tightly packed rows of w * 4 bytes. For odd widths the spare column goes to the right half,
    // since w / 2 rounds down.
    QByteArray b(w * h * 4, '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::memcpy(b.data() + (y * w + x) * 4, (x < w / 2 ? left : right).data(), 4);
    return QVMetalImageInput::inputWithTextureSize(QSizeF(w, h), b);
}

// A mix whose size is the one given here: auto size is turned off before the size is set. These
// tests fill slots 0 and 1 only, so the third input's check is off too.
std::shared_ptr<QVMetalImageTrackMixFilter> mixOf(int w, int h)
{
    auto mix = QVMetalImageTrackMixFilter::create();
    mix->setAutoSize(false);
    mix->updateOutputSize(QSizeF(w, h));
    mix->disableThirdFrameCheck();
    return mix;
}

// Limited-range BT.601 codes of a premultiplied opaque colour given as bytes.
std::array<int, 3> bt601Limited(double r, double g, double b)
{
    // Example: (191, 0, 0) gives r = 0.749 and y = 0.224, hence the codes 65, 100 and 212.
    r /= 255, g /= 255, b /= 255;
    // The three weights add up to 1, so for a grey both b - y and r - y are zero and both chroma
    // codes are 128. The divisors 1.772 and 1.402 bring the differences into -0.5 to 0.5.
    const double y = 0.299 * r + 0.587 * g + 0.114 * b;
    return {int(std::lround(16 + 219 * y)), int(std::lround(128 + 224 * (b - y) / 1.772)),
            int(std::lround(128 + 224 * (r - y) / 1.402))};
}

// Pushes the picture (slot 0) and the watermark (slot 1) through the mix and waits for the frame.
void mixFrame(const std::shared_ptr<QVMetalImageTrackMixFilter>& mix, const std::shared_ptr<QVMetalImageInput>& picture,
              const std::shared_ptr<QVMetalImageInput>& watermark)
{
    // Both targets are set before any processing, so the mix has its two inputs connected when the
    // first picture arrives.
    picture->addTarget(mix, 0);
    watermark->addTarget(mix, 1);
    Frames frames;
    picture->processImageWithHander(frames.hander());
    // The picture alone must not finish a frame: the mix holds it until slot 1 is filled too.
    EXPECT_EQ(frames.count.load(), 0);
    watermark->processImageWithHander(frames.hander());
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(frames.waitFor(1));
}

} // namespace

// Slot bookkeeping needs no drawing, so the textures here are blank and carry no fence (nullptr).
TEST(QVMetalImageTrackMixFilterTest, NewMixAndSlots)
{
    auto mix = QVMetalImageTrackMixFilter::create();
    ASSERT_TRUE(mix);
    EXPECT_TRUE(mix->isYUVOutput());
    EXPECT_TRUE(mix->backgroundColor().empty());
    EXPECT_FALSE(mix->yTexture()) << "no textures before a size";
    auto t = QVMetalShared::sharedDevice()->newTexture(
        gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, 4, 4, false));
    // The answer is the lowest free slot: 0, then 1, then 2 as they fill, and 1 again once that
    // slot is cleared, although slot 2 is free as well.
    EXPECT_EQ(mix->nextAvailableTextureIndex(), 0);
    mix->setInputTexture(t, 0, nullptr);
    EXPECT_EQ(mix->nextAvailableTextureIndex(), 1);
    mix->setInputTexture(t, 1, nullptr);
    EXPECT_EQ(mix->nextAvailableTextureIndex(), 2);
    mix->clearTextureAtIndex(1);
    EXPECT_EQ(mix->nextAvailableTextureIndex(), 1);
    mix->setInputTexture(t, 7, nullptr);
    EXPECT_FALSE(mix->inputTexture3()) << "indices past 2 are ignored";

    // Unlike a new mix, a new blend filter starts in colour mode, and it has cps1 set while cps
    // stays empty.
    auto blend = QVMetalBlendFilter::create();
    ASSERT_TRUE(blend);
    EXPECT_FALSE(blend->isYUVOutput());
    EXPECT_FALSE(blend->cps());
    EXPECT_TRUE(blend->cps1());
}

// Four components are taken as they are, three get alpha 1, and two mean grey plus alpha, so {0.6,
// 0.5} becomes 0.6 three times and then 0.5. One component or none gives all zeros.
TEST(QVMetalImageTrackMixFilterTest, ColourBufferFromComponents)
{
    using M = QVMetalImageTrackMixFilter;
    EXPECT_EQ(M::colorBufferValues({0.1, 0.2, 0.3, 0.4}), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(M::colorBufferValues({0.1, 0.2, 0.3}), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_EQ(M::colorBufferValues({0.6, 0.5}), (std::array<float, 4>{0.6f, 0.6f, 0.6f, 0.5f}));
    EXPECT_EQ(M::colorBufferValues({0.6}), (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(M::colorBufferValues({}), (std::array<float, 4>{0, 0, 0, 0}));

    auto mix = mixOf(8, 8);
    // No background colour was set on this mix, so its buffer must hold the four zeros of the
    // empty case after a frame.
    mixFrame(mix, halves(8, 8, {0, 0, 0, 0}, {0, 0, 0, 0}), halves(8, 8, {0, 0, 0, 0}, {0, 0, 0, 0}));
    ASSERT_TRUE(mix->colorBuffer());
    float c[4];
    std::memcpy(c, mix->colorBuffer()->contents(), 16);
    for (float v : c) EXPECT_EQ(v, 0.0f);
}

// Chroma sides are half the luma sides rounded up: 1919 gives 960, and 1 gives 1 rather than 0.
// Fractional sizes are rounded to whole luma texels first, and the two halves tested land on even
// numbers: 1919.5 on 1920 and 1080.5 on 1080.
TEST(QVMetalImageTrackMixFilterTest, PlaneSizesKeepEveryChromaSample)
{
    struct Case {
        double w, h;
        uint32_t y[2], c[2];
    } cases[] = {
        {1920, 1080, {1920, 1080}, {960, 540}},
        {1919, 1079, {1919, 1079}, {960, 540}},
        {1919.5, 1080.5, {1920, 1080}, {960, 540}},
        {1, 1, {1, 1}, {1, 1}},
    };
    for (const Case& c : cases) {
        auto node = QVMetalImageRGB2YUVFilter::create();
        node->updateOutputSize(QSizeF(c.w, c.h));
        ASSERT_TRUE(node->yTexture()) << c.w;
        EXPECT_EQ(node->yTexture()->width(), c.y[0]);
        EXPECT_EQ(node->yTexture()->height(), c.y[1]);
        for (const auto& t : {node->uTexture(), node->vTexture(), node->uvTexture()}) {
            EXPECT_EQ(t->width(), c.c[0]) << c.w;
            EXPECT_EQ(t->height(), c.c[1]) << c.h;
        }
        // U and V share one texel of this plane, two bytes in all, which is why it has the size of
        // a single chroma plane.
        EXPECT_EQ(node->uvTexture()->pixelFormat(), gpu::PixelFormat::RG8Unorm);
    }
    // Sizes no texture can have leave the node without planes, and a frame then fails rather than crashing.
    for (double bad : {0.0, -5.0, std::nan(""), 1e9}) {
        auto node = QVMetalImageRGB2YUVFilter::create();
        // The height is a usable 64 each time, so one bad side is enough to refuse the planes.
        node->updateOutputSize(QSizeF(bad, 64));
        EXPECT_FALSE(node->yTexture()) << bad;
        EXPECT_TRUE(node->yData().isEmpty());
        EXPECT_FALSE(node->YUVPixelBuffer());
    }
}

TEST(QVMetalImageTrackMixFilterTest, SwitchingModesRemakesTexturesOnce)
{
    auto mix = mixOf(1280, 720);
    // Keeping this pointer also keeps the texture alive, so a remade plane could not reuse its
    // address and pass the comparison below.
    const auto planes = mix->yTexture();
    ASSERT_TRUE(planes);
    mix->updateOutputSize(QSizeF(1280, 720));
    EXPECT_EQ(mix->yTexture(), planes) << "the same size keeps the planes";

    mix->setIsYUVOutput(false);
    EXPECT_FALSE(mix->yTexture() || mix->uTexture() || mix->vTexture() || mix->uvTexture());
    const auto colour = mix->outputTexture();
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->width(), 1280u);
    EXPECT_EQ(colour->pixelFormat(), gpu::PixelFormat::BGRA8Unorm);
    mix->updateOutputSize(QSizeF(1280, 720));
    EXPECT_EQ(mix->outputTexture(), colour) << "the same size keeps the colour output";

    // The planes come back at once, without another updateOutputSize call.
    mix->setIsYUVOutput(true);
    EXPECT_FALSE(mix->outputTexture());
    EXPECT_TRUE(mix->yTexture());
}

TEST(QVMetalImageTrackMixFilterTest, WatermarkOverAPictureGivesTheExpectedPlanes)
{
    constexpr int w = 16, h = 8;
    // Opaque 75 % red under a watermark: clear on the left, premultiplied white at half alpha on the right.
    auto picture = halves(w, h, {191, 0, 0, 255}, {191, 0, 0, 255});
    auto watermark = halves(w, h, {0, 0, 0, 0}, {128, 128, 128, 128});
    auto mix = mixOf(w, h);
    mixFrame(mix, picture, watermark);
    const QByteArray y = mix->yData(), u = mix->uData(), v = mix->vData(), uv = mix->uvData();
    ASSERT_EQ(y.size(), w * h);
    ASSERT_EQ(uv.size(), w * h / 2);
    // Premultiplied source-over: out = watermark + picture * (1 - alpha). With alpha 128 / 255, k
    // is 0.498, so red on the right is 128 + 191 * 0.498 = 223.1, while green and blue are 128.
    const double k = 1 - 128.0 / 255;
    const auto left = bt601Limited(191, 0, 0), right = bt601Limited(128 + 191 * k, 128, 128);
    // One column in each half, 2 and 13, both clear of the seam at column 8, where a chroma sample
    // could mix the two colours.
    for (int x : {2, w - 3}) {
        const auto& e = x < w / 2 ? left : right;
        // The cast matters because QByteArray holds char, which may be signed: a code of 212 would
        // read as -44. Luma row 3 belongs to chroma row 1.
        EXPECT_NEAR(uint8_t(y[3 * w + x]), e[0], 2) << x;
        EXPECT_NEAR(uint8_t(u[1 * (w / 2) + x / 2]), e[1], 2) << x;
        EXPECT_NEAR(uint8_t(v[1 * (w / 2) + x / 2]), e[2], 2) << x;
        // U and V alternate in the shared plane. For x = 2 the sample index is 8 + 1 = 9, so U is
        // byte 18 and V byte 19.
        EXPECT_EQ(uv[2 * (1 * (w / 2) + x / 2)], u[1 * (w / 2) + x / 2]);
        EXPECT_EQ(uv[2 * (1 * (w / 2) + x / 2) + 1], v[1 * (w / 2) + x / 2]);
    }
    const auto pb = mix->YUVPixelBuffer();
    ASSERT_TRUE(pb);
    EXPECT_EQ(pb->pixelFormat(), kPixelFormat420YpCbCr8BiPlanarVideoRange);
    EXPECT_EQ(pb->colorMatrix(), ColorMatrix::BT601);
    // Rows of the pixel buffer may be padded, so the index uses its bytesPerRow, whereas yData is
    // packed at w bytes a row.
    EXPECT_EQ(pb->baseAddressOfPlane(0)[3 * pb->bytesPerRowOfPlane(0) + 2], uint8_t(y[3 * w + 2]));

    // The same mix in RGB mode.
    mix->setIsYUVOutput(false);
    mixFrame(mix, picture, watermark);
    const QByteArray bgra = mix->data();
    ASSERT_EQ(bgra.size(), w * h * 4);
    // Byte 2 is red in BGRA order. The watermark is clear here, so the picture's 191 must come
    // through unchanged.
    EXPECT_EQ(uint8_t(bgra[2]), 191);
    EXPECT_NEAR(uint8_t(bgra[(w - 1) * 4 + 2]), 128 + 191 * k, 1);
    EXPECT_NEAR(uint8_t(bgra[(w - 1) * 4 + 1]), 128, 1);
}

TEST(QVMetalImageTrackMixFilterTest, PixelBufferCarriesTheEncodingItWasWrittenWith)
{
    auto mix = mixOf(8, 8);
    // mixOf has already made the planes, so the new encoding has to reach the Y texture without a
    // change of size.
    mix->setOutputEncoding({gpu::YCbCrMatrix::BT709, true});
    ASSERT_TRUE(mix->yTexture());
    EXPECT_EQ(*mix->yTexture()->ycbcrEncoding(), (gpu::YCbCrEncoding{gpu::YCbCrMatrix::BT709, true}));
    mixFrame(mix, halves(8, 8, {255, 255, 255, 255}, {255, 255, 255, 255}), halves(8, 8, {0, 0, 0, 0}, {0, 0, 0, 0}));
    // Limited range would give 235 for white, so 255 shows that the full-range setting reached the
    // conversion itself and not just the labels.
    EXPECT_EQ(uint8_t(mix->yData()[0]), 255) << "full-range white";
    const auto pb = mix->YUVPixelBuffer();
    ASSERT_TRUE(pb);
    EXPECT_EQ(pb->pixelFormat(), kPixelFormat420YpCbCr8BiPlanarFullRange);
    EXPECT_EQ(pb->colorMatrix(), ColorMatrix::BT709);
}

TEST(QVMetalImageTrackMixFilterTest, OneInputWaitsAndKeepsItsFences)
{
    auto mix = mixOf(8, 8);
    auto device = QVMetalShared::sharedDevice();
    auto f = device->newFence();
    auto t = device->newTexture(gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, 8, 8, false));
    Frames frames;
    mix->setInputTexture(t, 0, nullptr);
    // With slot 1 still empty the call returns no fences and draws nothing. The fence passed twice
    // is stored once.
    EXPECT_TRUE(mix->renderToTextureAtTime(QVMediaTime::invalid(), QVFenceList{f, f}, 0, frames.hander()).empty());
    EXPECT_EQ(mix->inputFences(), QVFenceList{f});
    // The second slot arrives without a picture: the frame fails and is reported.
    metaltest::LogCapture log;
    // Empties slot 1 so that the call for index 1 completes the pair without a texture to draw.
    mix->clearTextureAtIndex(1);
    EXPECT_TRUE(mix->renderToTextureAtTime(QVMediaTime::invalid(), QVFenceList{}, 1, frames.hander()).empty());
    EXPECT_EQ(log.count(QStringLiteral("QVMetalImageTrackMixFilter 渲染失败")), 1);
    // A failed frame also drops the fences it had collected, so they don't carry over into the
    // next one.
    EXPECT_TRUE(mix->inputFences().empty());
    EXPECT_EQ(frames.count.load(), 0);
}

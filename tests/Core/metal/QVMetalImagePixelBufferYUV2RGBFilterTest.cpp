#include "metal/QVMetalImagePixelBufferYUV2RGBFilter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "av/PixelBuffer.h"
#include "gpu/Buffer.h"
#include "gpu/Texture.h"

namespace {

// A full-range NV12 buffer of one luma value and neutral chroma.
std::shared_ptr<PixelBuffer> flatNV12(int w, int h, uint8_t luma)
{
    auto b = PixelBuffer::create(kPixelFormat420YpCbCr8BiPlanarFullRange, w, h);
    if (!b) return b;
    for (int y = 0; y < b->heightOfPlane(0); ++y) std::memset(b->baseAddressOfPlane(0) + y * b->bytesPerRowOfPlane(0), luma, size_t(w));
    for (int y = 0; y < b->heightOfPlane(1); ++y)
        std::memset(b->baseAddressOfPlane(1) + y * b->bytesPerRowOfPlane(1), 128, size_t(b->widthOfPlane(1)) * 2);
    return b;
}

} // namespace

// The first buffer fixes the output: its own size up to 2000 on each side, else scaled down to fit, the scale
// held in single precision (so 3840 x 2160 gives 1999 x 1125).
TEST(QVMetalImagePixelBufferYUV2RGBFilterTest, OutputSizeOfTheFirstBuffer)
{
    struct Case {
        int w, h;
        QSizeF out;
    };
    const Case cases[] = {{2000, 1000, {2000, 1000}}, {3840, 2160, {1999, 1125}}, {2560, 1440, {2000, 1125}},
                          {1920, 2400, {1600, 2000}}, {0, 10, {0, 0}}};
    for (const Case& c : cases) EXPECT_EQ(QVMetalImagePixelBufferYUV2RGBFilter::outputSizeForBufferSize(c.w, c.h), c.out) << c.w << "x" << c.h;

    QVMetalImagePixelBufferYUV2RGBFilter converter;
    ASSERT_TRUE(converter.cps());
    ASSERT_TRUE(converter.buffer());
    EXPECT_EQ(converter.buffer()->length(), 48u);
    EXPECT_FALSE(converter.process()) << "nothing loaded yet";
}

// A grey buffer converts to the same grey; a second buffer of another size lands in the size of the first.
TEST(QVMetalImagePixelBufferYUV2RGBFilterTest, ConvertsIntoTheFirstBuffersSize)
{
    QVMetalImagePixelBufferYUV2RGBFilter converter;
    converter.loadTextureFormPixelBuffer(flatNV12(64, 48, 200));
    ASSERT_TRUE(converter.outputTexture());
    EXPECT_EQ(converter.outputSize(), QSizeF(64, 48));
    ASSERT_TRUE(converter.process());
    const auto read = [&] {
        auto& t = *converter.outputTexture();
        std::vector<uint8_t> px(size_t(t.width()) * t.height() * 4);
        t.getBytes(px.data(), t.width() * 4, gpu::Region::make2D(0, 0, t.width(), t.height()), 0);
        return px;
    };
    auto px = read();
    for (size_t i = 0; i < px.size(); i += 4) {
        ASSERT_NEAR(px[i], 200, 1);
        ASSERT_NEAR(px[i + 1], 200, 1);
        ASSERT_NEAR(px[i + 2], 200, 1);
        ASSERT_EQ(px[i + 3], 255);
    }
    converter.loadTextureFormPixelBuffer(flatNV12(32, 32, 60));
    ASSERT_TRUE(converter.process());
    EXPECT_EQ(converter.outputTexture()->width(), 64u);
    EXPECT_EQ(converter.outputTexture()->height(), 48u);
    px = read();
    EXPECT_NEAR(px[(10 * 64 + 50) * 4 + 1], 60, 1);
}

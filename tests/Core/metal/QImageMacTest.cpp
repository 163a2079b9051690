/*
 * Checks the passage of images into textures and back, and the smaller conversions around it. A
 * patterned image is made in a chosen layout, uploaded, and compared as tightly packed bytes with
 * either the source or Qt's own conversion of it. Two paths are told apart: packed 32-bit images
 * keep their bytes, while other layouts and padded rows are redrawn as premultiplied RGBA. Regions
 * are read with a vertical axis that runs opposite to the image rows.
 */
#include "metal/QImageMac.h"

#include <gtest/gtest.h>

#include "av/PixelBuffer.h"
#include "gpu/Texture.h"

namespace {

// Draws in ARGB32 and converts at the end, so one pattern serves each layout. Alpha is 255
// throughout, which keeps premultiplying from changing the colours. Red steps by 30 and green by
// 40, so columns and rows stay distinct at the sizes used here.
QImage patterned(QImage::Format format, int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgba(x * 30 % 256, y * 40 % 256, (x + y) * 9 % 256, 255));
    // The formula gives black at the origin; pure red marks the top left corner, so a flip or a
    // swap of red and blue is visible there.
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    return image.convertToFormat(format);
}

// Reads the texture with a row step of exactly width times pixel size, so the result can be
// compared directly with the image overload below.
QByteArray bytesOf(const gpu::Texture& t)
{
    QByteArray b(qsizetype(t.width()) * t.height() * qsizetype(gpu::bytesPerPixel(t.pixelFormat())), '\0');
    t.getBytes(b.data(), t.width() * gpu::bytesPerPixel(t.pixelFormat()), gpu::Region::make2D(0, 0, t.width(), t.height()), 0);
    return b;
}

QByteArray bytesOf(const QImage& image)
{
    QByteArray b;
    // Copies only the pixel bytes of each row. QImage aligns rows to 4 bytes, so a 5 pixel RGB888
    // row holds 15 bytes of picture in 16 of storage, and the spare byte must not reach the
    // comparison.
    for (int y = 0; y < image.height(); ++y)
        b.append(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * image.depth() / 8);
    return b;
}

} // namespace

TEST(QImageMacTest, FormatTablesFollowTheLayout)
{
    // The reported format and the made one are separate columns because they differ for redrawn
    // layouts: RGB888 reports ETC2_RGB8 and Alpha8 reports Invalid, yet both yield an RGBA8Unorm
    // texture.
    struct Case {
        QImage::Format format;
        gpu::PixelFormat texture;
        int offset;
        gpu::PixelFormat made; // format `texture()` makes
    } cases[] = {
        {QImage::Format_ARGB32_Premultiplied, gpu::PixelFormat::BGRA8Unorm, 0, gpu::PixelFormat::BGRA8Unorm},
        {QImage::Format_RGB32, gpu::PixelFormat::BGRA8Unorm, 0, gpu::PixelFormat::BGRA8Unorm},
        {QImage::Format_RGBA8888, gpu::PixelFormat::RGBA8Unorm, 0, gpu::PixelFormat::RGBA8Unorm},
        {QImage::Format_RGBX8888, gpu::PixelFormat::RGBA8Unorm, 0, gpu::PixelFormat::RGBA8Unorm},
        {QImage::Format_RGB888, gpu::PixelFormat::ETC2_RGB8, 0, gpu::PixelFormat::RGBA8Unorm},
        {QImage::Format_Grayscale8, gpu::PixelFormat::ETC2_RGB8, 0, gpu::PixelFormat::RGBA8Unorm},
        {QImage::Format_Alpha8, gpu::PixelFormat::Invalid, 0, gpu::PixelFormat::RGBA8Unorm},
        {QImage::Format_RGBA64, gpu::PixelFormat::Invalid, 0, gpu::PixelFormat::RGBA8Unorm},
        {QImage::Format_RGB16, gpu::PixelFormat::Invalid, 0, gpu::PixelFormat::RGBA8Unorm},
    };
    for (const auto& c : cases) {
        const QImage image = patterned(c.format, 6, 4);
        EXPECT_EQ(QImageMac::mtl_formatType(image), c.texture) << int(c.format);
        EXPECT_EQ(QImageMac::mtl_bytesOffset(image), c.offset) << int(c.format);
        auto t = QImageMac::texture(image);
        ASSERT_TRUE(t) << int(c.format);
        EXPECT_EQ(t->pixelFormat(), c.made) << int(c.format);
        EXPECT_EQ(t->usage(), 7u);
    }
}

TEST(QImageMacTest, PackedImagesKeepTheirBytesAndComeBackUpright)
{
    for (QImage::Format f : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA8888_Premultiplied}) {
        // Five 4-byte pixels fill a 20 byte row with no padding, which is what lets the bytes be
        // kept as they are.
        const QImage image = patterned(f, 5, 3);
        auto t = QImageMac::texture(image);
        ASSERT_TRUE(t);
        EXPECT_EQ(bytesOf(*t), bytesOf(image)) << "bytes unchanged";
        const QImage back = QImageMac::imageWithTexture(t);
        // The way back picks the image format from the texture's channel order, so BGRA and RGBA
        // each return to their own layout.
        EXPECT_EQ(back.format(), f);
        EXPECT_EQ(bytesOf(back), bytesOf(image)) << "byte for byte";
        EXPECT_EQ(back.pixel(0, 0), qRgba(255, 0, 0, 255)) << "row 0 is the top";
    }
}

TEST(QImageMacTest, OtherLayoutsAreRedrawnAsPremultipliedRGBA)
{
    const QImage rgb = patterned(QImage::Format_RGB888, 5, 3);
    auto t = QImageMac::texture(rgb);
    ASSERT_TRUE(t);
    // The pattern is opaque, so this compares channel order and row packing rather than the
    // rounding of premultiplied colours.
    EXPECT_EQ(bytesOf(*t), bytesOf(rgb.convertToFormat(QImage::Format_RGBA8888_Premultiplied)));

    // Rows padded beyond 4 x width take the redraw path too.
    const QImage source = patterned(QImage::Format_ARGB32_Premultiplied, 4, 3);
    // Each row has 16 bytes of pixels and 8 of filler. The 0xEE filler would show in the result if
    // the rows were read as packed.
    std::vector<uchar> padded(24 * 3, 0xEE);
    for (int y = 0; y < 3; ++y) std::memcpy(padded.data() + y * 24, source.constScanLine(y), 16);
    // QImage wraps this memory without copying it, so the vector has to outlive the image.
    const QImage strided(padded.data(), 4, 3, 24, QImage::Format_ARGB32_Premultiplied);
    auto p = QImageMac::texture(strided);
    ASSERT_TRUE(p);
    // A packed image of this format would give BGRA8Unorm, so RGBA here proves that the redraw was
    // taken.
    EXPECT_EQ(p->pixelFormat(), gpu::PixelFormat::RGBA8Unorm);
    EXPECT_EQ(bytesOf(*p), bytesOf(source.convertToFormat(QImage::Format_RGBA8888_Premultiplied)));

    EXPECT_FALSE(QImageMac::texture(QImage()));
    EXPECT_FALSE(QImageMac::texture(QImage(20000, 1, QImage::Format_ARGB32))) << "beyond the device's limit";
}

TEST(QImageMacTest, RegionsUseFlippedCoordinates)
{
    const QImage image = patterned(QImage::Format_ARGB32_Premultiplied, 8, 6);
    auto t = QImageMac::texture(image);
    // y = -6 (bottom edge) .. 0 (top edge) is the whole picture; (2, -2, 4, 1) is the second row from the
    // top, columns 2 to 5; (0, -6, 8, 2) the two bottom rows.
    const QImage whole = QImageMac::imageWithTexture(t, QRectF(0, -6, 8, 6));
    EXPECT_EQ(bytesOf(whole), bytesOf(image));
    // The first row from the top is -(y + height): here -(-2 + 1) = 1, and for (0, -6, 8, 2) it is
    // -(-6 + 2) = 4, which matches the copies taken from the image.
    const QImage part = QImageMac::imageWithTexture(t, QRectF(2, -2, 4, 1));
    ASSERT_EQ(part.size(), QSize(4, 1));
    EXPECT_EQ(bytesOf(part), bytesOf(image.copy(2, 1, 4, 1)));
    EXPECT_EQ(bytesOf(QImageMac::imageWithTexture(t, QRectF(0, -6, 8, 2))), bytesOf(image.copy(0, 4, 8, 2)));
    // Columns 6 to 9 are asked of a texture 8 wide. The result keeps the full 4 pixel width: pixel
    // 1 is column 7, and pixel 3 would be column 9, past the edge.
    const QImage outside = QImageMac::imageWithTexture(t, QRectF(6, -1, 4, 1));
    ASSERT_EQ(outside.size(), QSize(4, 1));
    EXPECT_EQ(outside.pixel(1, 0), image.pixel(7, 0));
    EXPECT_EQ(qAlpha(outside.pixel(3, 0)), 0) << "outside the texture is transparent";
    // An empty or infinite rectangle gives a null image instead of a clamped one.
    EXPECT_TRUE(QImageMac::imageWithTexture(t, QRectF(0, 0, 0, 5)).isNull());
    EXPECT_TRUE(QImageMac::imageWithTexture(t, QRectF(0, 0, qInf(), 5)).isNull());
    EXPECT_TRUE(QImageMac::imageWithTexture(nullptr).isNull());
}

TEST(QImageMacTest, SmallConversions)
{
    const QImage image = patterned(QImage::Format_ARGB32, 3, 2);
    EXPECT_EQ(QImageMac::imageWithAlphaChannel(image).format(), QImage::Format_RGBA8888_Premultiplied);
    // The image is two rows high, so its top row landing in row 1, same column, shows the vertical
    // flip.
    EXPECT_EQ(QImageMac::getCorrectPositionImage(image).pixel(0, 1), image.pixel(0, 0));
    auto buffer = QImageMac::pixelBuffer(image);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->pixelFormat(), kPixelFormat32RGBA);
    // The ARGB32 source stores blue first on a little-endian machine. A plain copy would put 0
    // here, so 255 shows that the channels were reordered.
    EXPECT_EQ(buffer->baseAddressOfPlane(0)[0], 255) << "red of the first pixel";
    auto t = QImageMac::texture(patterned(QImage::Format_RGBA8888, 3, 2));
    const QImage ci = QImageMac::ciImageWithTexture(t);
    EXPECT_EQ(ci.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(bytesOf(ci), bytesOf(*t));
}

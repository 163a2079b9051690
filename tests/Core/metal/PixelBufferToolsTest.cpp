/*
 * Checks how bitmap layout codes, images and raw bytes turn into pixel formats and pixel buffers.
 * The first test pins the two lookup tables and the format chosen for an image. The second builds
 * buffers and reads single bytes back through the plane's base address, so a wrong channel order
 * shows up as a wrong value. The tests share no state.
 */
#include "metal/PixelBufferTools.h"

#include <gtest/gtest.h>

#include "av/PixelBuffer.h"

using T = PixelBufferTools;

TEST(PixelBufferToolsTest, LayoutTables)
{
    // With 0x2000 the channels come out reversed: 2 gives ARGB and 2 | 0x2000 gives BGRA. The rows
    // with 0x1000 or 0x3000 give 32ARGB whatever the low digit is, even where 1 or 0 alone would
    // give RGBA or 24RGB.
    struct Case {
        uint32_t info, format;
    } cases[] = {
        {2 | 0x0000, T::kFormat32ARGB}, {2 | 0x2000, T::kFormat32BGRA}, {6 | 0x4000, T::kFormat32ARGB},
        {4 | 0x1000, T::kFormat32ARGB}, {1 | 0x0000, T::kFormat32RGBA}, {3 | 0x2000, T::kFormat32ABGR},
        {5 | 0x4000, T::kFormat32RGBA}, {1 | 0x3000, T::kFormat32ARGB}, {0, T::kFormat24RGB},
        {0x2000, T::kFormat24BGR},      {0x4000, T::kFormat24RGB},      {0x1000, T::kFormat32ARGB},
        {7, T::kFormat8Indexed},        {7 | 0x2000, T::kFormat8Indexed},
    };
    for (const auto& c : cases) EXPECT_EQ(T::pixelFormatTypeForBitmapInfo(c.info), c.format) << std::hex << c.info;
    // This table is no inverse of the one above: 24BGR gives 0 here, yet 0 maps to 24RGB there.
    EXPECT_EQ(T::bitmapInfoForPixelFormatType(8), 7u);
    EXPECT_EQ(T::bitmapInfoForPixelFormatType(32), 0x4006u);
    EXPECT_EQ(T::bitmapInfoForPixelFormatType(T::kFormat32ABGR), 0x2001u);
    EXPECT_EQ(T::bitmapInfoForPixelFormatType(T::kFormat32BGRA), 0x2006u);
    EXPECT_EQ(T::bitmapInfoForPixelFormatType(T::kFormat32RGBA), 0x4001u);
    EXPECT_EQ(T::bitmapInfoForPixelFormatType(T::kFormat24BGR), 0u);
    EXPECT_TRUE(T::enableEncodeAccelerationForImage(QImage(4, 4, QImage::Format_ARGB32)));
    EXPECT_FALSE(T::enableEncodeAccelerationForImage(QImage(4, 4, QImage::Format_Alpha8)));
    EXPECT_FALSE(T::enableEncodeAccelerationForImage(QImage()));
    EXPECT_EQ(T::pixelFormatTypeForImage(QImage(4, 4, QImage::Format_RGB32)), T::kFormat32BGRA);
    EXPECT_EQ(T::pixelFormatTypeForImage(QImage(4, 4, QImage::Format_RGBA8888)), T::kFormat32ARGB);
}

TEST(PixelBufferToolsTest, ImagesToPixelBuffers)
{
    EXPECT_FALSE(T::pixelBufferFromImage(QImage(10, 500, QImage::Format_ARGB32))) << "a side under 11 pixels";
    // 11 is the smallest side that is accepted, so this height sits right on the limit.
    QImage bgra(12, 11, QImage::Format_ARGB32_Premultiplied);
    bgra.fill(qRgba(10, 20, 30, 255));
    auto a = T::pixelBufferFromImage(bgra);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->pixelFormat(), kPixelFormat32BGRA);
    EXPECT_EQ(a->baseAddressOfPlane(0)[0], 30);

    // R, G, B, A bytes become A, R, G, B, every pixel keeping its own alpha.
    QImage rgba(12, 11, QImage::Format_RGBA8888);
    // Alpha runs from 200 to 211, so a value taken from a neighbouring pixel would be noticed.
    // Only row 0 is filled and read.
    for (int x = 0; x < 12; ++x) rgba.setPixel(x, 0, qRgba(x, 100, 150, 200 + x));
    auto b = T::pixelBufferFromImage(rgba);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->pixelFormat(), kPixelFormat32ARGB);
    for (int x = 0; x < 12; ++x) {
        const uint8_t* p = b->baseAddressOfPlane(0) + x * 4;
        // Colours are not multiplied by alpha: at x = 11 red stays 11, where multiplying by 211 /
        // 255 would leave 9.
        EXPECT_EQ(p[0], 200 + x);
        EXPECT_EQ(p[1], x);
        EXPECT_EQ(p[3], 150);
    }

    // Other layouts are drawn over black into ARGB, stretched to the size.
    QImage grey(11, 11, QImage::Format_Grayscale8);
    grey.fill(128);
    auto c = T::pixelBufferFromImage(grey);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->pixelFormat(), kPixelFormat32ARGB);
    EXPECT_EQ(c->baseAddressOfPlane(0)[0], 255);
    EXPECT_NEAR(c->baseAddressOfPlane(0)[1], 128, 1);
    // Without a picture the buffer is still made, its size cut to whole pixels. A height of 5
    // passes here, as the 11 pixel minimum belongs to pixelBufferFromImage.
    auto d = T::pixelBufferFromCGImage(QImage(), QSizeF(20.7, 5.2));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->width(), 20);
    EXPECT_EQ(d->height(), 5);
    EXPECT_EQ(d->baseAddressOfPlane(0)[7], 0) << "black";
    EXPECT_FALSE(T::pixelBufferFromCGImage(QImage(), QSizeF(0, 5)));

    QByteArray argb(4 * 3 * 2, '\x11');
    auto e = T::pixelBufferWithARGBData(argb, QSizeF(3, 2));
    ASSERT_TRUE(e);
    // Offset 11 is the last byte of a 3 pixel row. The row start comes from the buffer's own
    // stride, which may be wider than 12.
    EXPECT_EQ(e->baseAddressOfPlane(0)[e->bytesPerRowOfPlane(0) + 11], 0x11);
    EXPECT_FALSE(T::pixelBufferWithARGBData(argb, QSizeF(3, 3))) << "fewer bytes than the size needs";
}

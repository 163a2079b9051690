/*
 * Checks how decoded frame records become images or planar YUV frames, and how an image becomes a
 * YUV frame. Packed records hand their buffer over to the conversion, while planar ones point at
 * vectors owned by the test. A planar conversion may be given an earlier frame, which is refilled
 * if its size matches. Rotation is applied to the pixels of packed pictures but only recorded as
 * an orientation code on planar frames.
 */
#include "metal/QVAVFrameConvert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "decode/QVYUVFrame.h"
#include "values/DecodeFrame.h"

// Angles are taken modulo a full turn: 450 acts as 90 and -90 as 270. A fraction does not matter,
// as 90.7 still gives 3, and an angle between quarter turns such as 45 falls back to 1. The codes
// do not follow the angle: 180 is 2 and 90 is 3.
TEST(QVAVFrameConvertTest, OrientationFromRotation)
{
    const struct {
        float rotation;
        int code;
    } cases[] = {{0, 1}, {90, 3}, {180, 2}, {270, 4}, {-90, 4}, {-180, 2}, {450, 3}, {90.7f, 3}, {45, 1}, {360, 1}};
    for (const auto& c : cases) {
        DecodeFrame f;
        f.rotation = c.rotation;
        EXPECT_EQ(QVAVFrameConvert::fetchOrientatationFromFrameData(f), c.code) << c.rotation;
    }
}

TEST(QVAVFrameConvertTest, PackedRecordsBecomeImagesAndGiveUpTheirData)
{
    // 2 x 2 RGB with rows of 8 bytes (2 bytes of padding each).
    const uint8_t px[16] = {255, 0, 0, 0, 255, 0, 9, 9, 0, 0, 255, 255, 255, 255, 9, 9};
    DecodeFrame f;
    f.type = DecodeFrameType::PackedRGB;
    f.width = 2, f.height = 2, f.dataSize = 16;
    // The buffer comes from malloc because the conversion takes ownership of it; the test does not
    // free it afterwards.
    f.data = std::malloc(16);
    std::memcpy(f.data, px, 16);
    const QImage image = QVAVFrameConvert::imageFromFrameData(f);
    EXPECT_EQ(f.data, nullptr) << "the record's data is taken over";
    ASSERT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 255, 0));
    // This pixel depends on the 8 byte row step. A step of 6, width times 3, would read 9, 9, 0
    // instead of blue.
    EXPECT_EQ(image.pixel(0, 1), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));

    // The record's data pointer is null by now, so copying the struct shares no buffer, and each
    // copy needs its own allocation.
    DecodeFrame turned = f;
    turned.data = std::malloc(16);
    std::memcpy(turned.data, px, 16);
    turned.rotation = 90;
    // Red starts at the top left. A clockwise quarter turn takes it to the top right; the other
    // direction would put it at (0, 1).
    EXPECT_EQ(QVAVFrameConvert::imageFromFrameData(turned).pixel(1, 0), qRgb(255, 0, 0)) << "turned clockwise";

    DecodeFrame shortRows = f; // rows claimed wider than the bytes hold
    shortRows.data = std::malloc(4);
    shortRows.dataSize = 4;
    EXPECT_TRUE(QVAVFrameConvert::imageFromFrameData(shortRows).isNull());
    DecodeFrame planar;
    EXPECT_TRUE(QVAVFrameConvert::imageFromFrameData(planar).isNull()) << "another type gives no image";
}

TEST(QVAVFrameConvertTest, PlanarRecordsFillFramesAndRefillTheirOwn)
{
    // Chroma is halved both ways: 8 x 4 luma goes with two planes of 4 x 2.
    std::vector<uint8_t> y(8 * 4), u(4 * 2), v(4 * 2);
    for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t(i);
    // The value ranges of the two chroma planes do not overlap, so swapping them would fail the
    // check on chromaR.
    for (size_t i = 0; i < u.size(); ++i) u[i] = uint8_t(100 + i), v[i] = uint8_t(200 + i);
    DecodeFrame f;
    f.width = 8, f.height = 4, f.lineSize0 = 8, f.lineSize1 = f.lineSize2 = 4;
    f.plane0 = y.data(), f.plane1 = u.data(), f.plane2 = v.data();
    f.time = 1.5, f.duration = 0.04, f.rotation = 180;
    auto frame = QVAVFrameConvert::yuvFrameFromData(f);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->luma(), QByteArray(reinterpret_cast<const char*>(y.data()), 32));
    EXPECT_EQ(frame->chromaR(), QByteArray(reinterpret_cast<const char*>(v.data()), 8));
    EXPECT_EQ(frame->width(), 8.0f);
    EXPECT_EQ(frame->height(), 4.0f);
    EXPECT_DOUBLE_EQ(frame->position(), 1.5);
    EXPECT_EQ(frame->orientation(), 2);

    // Changing the source after the first conversion separates a real refill from merely handing
    // back the old frame.
    y[0] = 77;
    EXPECT_EQ(QVAVFrameConvert::yuvFrameFromData(f, frame), frame) << "a frame of the same size is refilled";
    EXPECT_EQ(uint8_t(frame->luma()[0]), 77);
    // The width is unchanged and only the height differs, 2 against 4, which is enough for the
    // passed frame not to be reused.
    DecodeFrame taller = f;
    taller.height = 2;
    EXPECT_NE(QVAVFrameConvert::yuvFrameFromData(taller, frame), frame);

    // Line sizes must equal the plane widths, 8 for luma and 4 for chroma; other strides are
    // refused, not repacked.
    DecodeFrame padded = f;
    padded.lineSize0 = 16; // rows wider than the picture
    EXPECT_FALSE(QVAVFrameConvert::yuvFrameFromData(padded));
    DecodeFrame oddChroma = f;
    oddChroma.lineSize2 = 5;
    EXPECT_FALSE(QVAVFrameConvert::yuvFrameFromData(oddChroma));
}

TEST(QVAVFrameConvertTest, ImagesArePaddedToSixteenAndConverted)
{
    // The width becomes (20 / 16 + 1) * 16 = 32 in whole-number division, and the height is
    // rounded down to even, as each chroma row covers two luma rows.
    QImage red(20, 11, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    auto frame = QVAVFrameConvert::convertYUVDataFromImage(red);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width(), 32.0f) << "rounded up past a multiple of 16";
    EXPECT_EQ(frame->height(), 10.0f) << "an odd last row is dropped";
    ASSERT_EQ(frame->luma().size(), 32 * 10);
    ASSERT_EQ(frame->chromaR().size(), 16 * 5);
    // Red in BT.601 limited range: Y 81, Cr 240 (the picture is stretched over the whole padded width).
    EXPECT_NEAR(uint8_t(frame->luma()[5 * 32 + 16]), 81, 3);
    // Chroma position (8, 2) covers luma column 16 and row 5, near the middle, away from any edge
    // effect of the scaling.
    EXPECT_NEAR(uint8_t(frame->chromaR()[2 * 16 + 8]), 240, 3);
    EXPECT_FALSE(QVAVFrameConvert::convertYUVDataFromImage(QImage()));

    // The same formula gives (32 / 16 + 1) * 16 = 48.
    QImage exact(32, 4, QImage::Format_RGB32);
    exact.fill(Qt::black);
    auto wider = QVAVFrameConvert::convertYUVDataFromImage(exact);
    ASSERT_TRUE(wider);
    EXPECT_EQ(wider->width(), 48.0f) << "a width that is a multiple of 16 still grows by 16";
}

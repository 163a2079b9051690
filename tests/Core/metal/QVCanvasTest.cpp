/*
 * Checks a canvas that textures are drawn onto, from the geometry of a quad to the pixels that
 * result. Placement is tested as plain arithmetic first, then as the vertex buffer a draw object
 * builds, and last through real draws read back texel by texel. The canvas renders into a larger
 * texture and resolves it into the output texture, which is where the colours are checked. Draws
 * add up on the canvas until it is cleared.
 */
#include "metal/QVCanvas.h"

#include <cstring>

#include <gtest/gtest.h>

#include "QuadrantPicture.h"
#include "gpu/Buffer.h"
#include "gpu/Texture.h"
#include "metal/QVDrawObject.h"
#include "metal/QVMetalShared.h"

using metaltest::Rgba;

namespace {

// Reads one pixel and swaps its BGRA bytes into RGBA order. It fits only 4-byte BGRA textures,
// which is the format of the canvas output; y = 0 is the top row.
Rgba texel(const gpu::Texture& t, uint32_t x, uint32_t y)
{
    uint8_t p[4] = {};
    t.getBytes(p, 4, gpu::Region::make2D(x, y, 1, 1), 0);
    return {p[2], p[1], p[0], p[3]};
}

// Makes a single-colour texture without mipmaps. The bytes are written as B, G, R, A, the order
// that texel() undoes, and the colour is stored as given, with no multiplication by alpha.
std::shared_ptr<gpu::Texture> flat(uint32_t w, uint32_t h, Rgba c)
{
    auto t = QVMetalShared::sharedDevice()->newTexture(
        gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, w, h, false));
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4)
        px[i] = uint8_t(c.b), px[i + 1] = uint8_t(c.g), px[i + 2] = uint8_t(c.r), px[i + 3] = uint8_t(c.a);
    t->replaceRegion(gpu::Region::make2D(0, 0, w, h), 0, px.data(), size_t(w) * 4);
    return t;
}

} // namespace

TEST(QVCanvas, SizeIsTruncatedAndTheCanvasStartsClear)
{
    auto canvas = QVCanvas::initWithSize(QSizeF(100.7, 50.2));
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->size(), QSizeF(100, 50));
    ASSERT_TRUE(canvas->outputTexture());
    EXPECT_EQ(canvas->outputTexture()->width(), 100u);
    EXPECT_EQ(canvas->outputTexture()->height(), 50u);
    EXPECT_EQ(canvas->outputTexture()->pixelFormat(), gpu::PixelFormat::BGRA8Unorm);
    // Twice the width, and so two samples along each axis, is what makes four per output pixel.
    EXPECT_EQ(canvas->texture()->width(), 200u) << "four samples per pixel";
    EXPECT_TRUE(metaltest::near(texel(*canvas->outputTexture(), 50, 25), {0, 0, 0, 0}, 0));
    // 0.5 is cut to 0, which leaves no pixels, so no canvas is made; a size that is not a number
    // is refused as well.
    EXPECT_FALSE(QVCanvas::initWithSize(QSizeF(0.5, 10)));
    EXPECT_FALSE(QVCanvas::initWithSize(QSizeF(std::nan(""), 10)));
}

TEST(QVCanvas, PlacementOfTheQuad)
{
    // Fitting takes the smaller scale, min(100 / 200, 100 / 100) = 0.5, so the quad is 100 x 50.
    // The 50 points left over in height are split into a margin of 25 above and below.
    const auto fit = QVDrawObject::placement(QRectF(0, 0, 100, 100), QSizeF(200, 100), QPointF(0.5, 0.5), 0, false);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->quad, QSizeF(100, 50));
    EXPECT_EQ(fit->margin, QPointF(0, 25));
    EXPECT_EQ(fit->pivot, QPointF(50, 25)) << "the pivot is measured from the frame's origin";
    // Filling ignores the picture's proportions and takes the whole frame. The y axis points up:
    // corner 0 is the top left at 20 + 100 = 120, and corner 3 is the bottom right.
    const auto fill = QVDrawObject::placement(QRectF(10, 20, 100, 100), QSizeF(200, 100), QPointF(0, 0), 0, true);
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->quad, QSizeF(100, 100));
    EXPECT_EQ(fill->corners[0], QPointF(10, 120));
    EXPECT_EQ(fill->corners[3], QPointF(110, 20));
    // A quarter turn counter-clockwise about the frame's origin.
    const auto turned = QVDrawObject::placement(QRectF(0, 0, 100, 50), QSizeF(100, 50), QPointF(0, 0), 90, true);
    ASSERT_TRUE(turned);
    // With y up, the turn maps (x, y) to (-y, x): corner 3 goes from (100, 0) to (0, 100), and
    // corner 0 from (0, 50) to (-50, 0). The tolerance is there because the cosine of a right
    // angle is not exactly zero in floating point.
    EXPECT_NEAR(turned->corners[3].x(), 0, 1e-9);
    EXPECT_NEAR(turned->corners[3].y(), 100, 1e-9);
    EXPECT_NEAR(turned->corners[0].x(), -50, 1e-9);
    // A side of exactly 1 is already too small, so a usable frame must be larger than that both
    // ways.
    for (QRectF bad : {QRectF(0, 0, 1, 50), QRectF(0, 0, 50, 0.5), QRectF(std::nan(""), 0, 50, 50)})
        EXPECT_FALSE(QVDrawObject::placement(bad, QSizeF(10, 10), QPointF(), 0, true));
}

TEST(QVCanvas, VertexBufferCornersInDeviceCoordinates)
{
    auto canvas = QVCanvas::initWithSize(QSizeF(64, 32));
    ASSERT_TRUE(canvas);
    // The frame covers the whole canvas without rotation, so the corners must land exactly on -1
    // and 1.
    QVDrawObject draw;
    draw.setTexture(flat(8, 8, metaltest::kRed));
    draw.setCanvas(canvas);
    draw.setIsFill(true);
    draw.setFrame(QRectF(0, 0, 64, 32));
    draw.setRotate(0);
    ASSERT_TRUE(draw.vertex_buffer());
    // Four vertices of eight floats at 4 bytes each make 128 bytes. The last two floats of each
    // vertex are not compared.
    ASSERT_EQ(draw.vertex_buffer()->length(), 128u);
    float v[32];
    std::memcpy(v, draw.vertex_buffer()->contents(), sizeof(v));
    // Each row is x, y, z, w, then the texture coordinates. The order is top left, bottom left,
    // top right, bottom right; the top has y = 1 but texture v = 0, which keeps the picture
    // upright.
    const float want[4][6] = {{-1, 1, 0, 1, 0, 0}, {-1, -1, 0, 1, 0, 1}, {1, 1, 0, 1, 1, 0}, {1, -1, 0, 1, 1, 1}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(v[i * 8 + k], want[i][k]) << "vertex " << i << " field " << k;
}

TEST(QVCanvas, DrawsAccumulateUprightMirroredAndBlended)
{
    auto canvas = QVCanvas::initWithSize(QSizeF(40, 20));
    ASSERT_TRUE(canvas);
    // The quadrant picture over the whole canvas, upright: red at the top left.
    canvas->drawWithTexture(metaltest::quadrantPicture(8, 4), QPointF(), QRectF(0, 0, 40, 20), 0, 1, 0, true);
    // This reference is read again after later draws and clears, so the canvas must go on
    // resolving into the same texture.
    const auto& out = *canvas->outputTexture();
    EXPECT_TRUE(metaltest::near(texel(out, 2, 2), metaltest::kRed));
    EXPECT_TRUE(metaltest::near(texel(out, 37, 17), metaltest::kWhite));
    // Half-opaque blue over the left half: blended over the first draw, which stays elsewhere.
    canvas->drawWithTexture(flat(4, 4, metaltest::kBlue), QPointF(), QRectF(0, 0, 20, 20), 0, 0.5f, 0, true);
    // Half of red and half of blue give 127.5 each, rounded to 128, while alpha stays full because
    // the layer below is opaque.
    EXPECT_TRUE(metaltest::near(texel(out, 2, 2), {128, 0, 128, 255}, 2));
    EXPECT_TRUE(metaltest::near(texel(out, 37, 2), metaltest::kGreen));
    // A frame one point wide draws nothing.
    canvas->drawWithTexture(flat(4, 4, metaltest::kWhite), QPointF(), QRectF(0, 0, 1, 20), 0, 1, 0, true);
    // Column 0 is where a one point wide strip would fall, so white would show here if it had been
    // drawn; the earlier blend must remain.
    const Rgba edge = texel(out, 0, 5);
    EXPECT_TRUE(metaltest::near(edge, {128, 0, 128, 255}, 2)) << edge.r << "," << edge.g << "," << edge.b << "," << edge.a;

    canvas->clear();
    // The bits 1 and 2 each mirror one axis. Together they bring the bottom right quadrant, white,
    // to the top left, and the bottom left one, blue, to the top right.
    canvas->drawWithTexture(metaltest::quadrantPicture(8, 4), QPointF(), QRectF(0, 0, 40, 20), 0, 1, 1 | 2, true);
    EXPECT_TRUE(metaltest::near(texel(out, 2, 2), metaltest::kWhite)) << "both mirrors turn the picture round";
    EXPECT_TRUE(metaltest::near(texel(out, 37, 2), metaltest::kBlue));

    // The edge of a quad that cuts a pixel in half is resolved from four samples.
    canvas->clear();
    // The quad ends in the middle of column 20, so two of that pixel's four samples are white and
    // two are clear: 255 / 2 rounds to 128 in all channels, alpha included.
    canvas->drawWithTexture(flat(4, 4, metaltest::kWhite), QPointF(), QRectF(0, 0, 20.5, 20), 0, 1, 0, true);
    EXPECT_TRUE(metaltest::near(texel(out, 20, 10), {128, 128, 128, 128}, 2));
    EXPECT_TRUE(metaltest::near(texel(out, 30, 10), {0, 0, 0, 0}, 0)) << "cleared";
}

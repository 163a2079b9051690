#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ColorFilterTestSupport.h"
#include "filters/QVMetalImageGaussianBlurFilter.h"
#include "filters/QVMetalImageOptimizedGaussianFilter.h"
#include "filters/QVMetalImageSharpenFilter.h"

using filtertest::floatAt;
using filtertest::intAt;

namespace {

// The step across the hard edge at x = 32 of the test picture, in blue.
int edgeStep(const QImage& img, int y = 24)
{
    return qBlue(img.pixel(32, y)) - qBlue(img.pixel(31, y));
}

} // namespace

TEST(QVBlurSharpenFiltersTest, SampleRadiusFollowsTheGaussianTail)
{
    const struct {
        double sigma;
        int32_t radius;
    } cases[] = {{-3, 0}, {0, 0}, {0.9, 0}, {1, 4}, {2, 6}, {3, 8}, {4, 10}, {5, 12}, {10, 22}, {12, 24},
                 {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases) EXPECT_EQ(QVMetalImageGaussianBlurFilter::sampleRadius(c.sigma), c.radius) << c.sigma;
    // Beyond the largest sigma the radius stays that of the largest, never an undefined value.
    EXPECT_EQ(QVMetalImageGaussianBlurFilter::sampleRadius(1e6),
              QVMetalImageGaussianBlurFilter::sampleRadius(QVMetalImageGaussianBlurFilter::kMaxSigma));
    EXPECT_GT(QVMetalImageGaussianBlurFilter::sampleRadius(1e6), 0);
}

TEST(QVBlurSharpenFiltersTest, BlurRadiusIsRoundedHalvesAwayFromZero)
{
    auto node = QVMetalImageGaussianBlurFilter::create();
    ASSERT_TRUE(node);
    for (auto [in, want] : {std::pair{2.5, 3.0}, {-2.5, -3.0}, {2.4999, 2.0}, {7.0, 7.0}}) {
        node->setBlurRadiusInPixels(in);
        EXPECT_EQ(node->blurRadiusInPixels(), want) << in;
    }
}

TEST(QVBlurSharpenFiltersTest, RecordsOfANewBlurAndOfTheBlurPreset)
{
    const QImage picture = filtertest::testPicture();
    auto blur = QVMetalImageGaussianBlurFilter::create();
    ASSERT_TRUE(blur);
    filtertest::render(blur, picture);
    ASSERT_TRUE(blur->buffer());
    EXPECT_EQ(blur->buffer()->length(), 16u);
    EXPECT_EQ(intAt(blur->buffer(), 0), 6);
    EXPECT_EQ(floatAt(blur->buffer(), 4), 2.0f);
    EXPECT_EQ(floatAt(blur->buffer(), 8), 1.0f);
    EXPECT_EQ(floatAt(blur->buffer(), 12), 1.0f);

    auto preset = QVMetalImageCustomFilter09::create();
    ASSERT_TRUE(preset);
    filtertest::render(preset, picture);
    EXPECT_EQ(intAt(preset->buffer(), 0), 12);
    EXPECT_EQ(floatAt(preset->buffer(), 4), 5.0f);
}

TEST(QVBlurSharpenFiltersTest, BlurSoftensEdgesAndKeepsTheMeanColour)
{
    const QImage picture = filtertest::testPicture();
    auto blur = QVMetalImageGaussianBlurFilter::create();
    ASSERT_TRUE(blur);
    blur->setBlurRadiusInPixels(3);
    const QImage out = filtertest::render(blur, picture);
    ASSERT_EQ(out.size(), picture.size());
    EXPECT_LT(edgeStep(out), edgeStep(picture) / 3);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(filtertest::meanChannel(out, c), filtertest::meanChannel(picture, c), 1.0) << c;
    // Symmetric about the edge: the blur is centred (no shift of the picture).
    EXPECT_NEAR(qBlue(out.pixel(28, 24)) - 70, 190 - qBlue(out.pixel(35, 24)), 2);

    // Sigma below 1 samples no neighbours: the picture is unchanged.
    blur->setBlurRadiusInPixels(0);
    EXPECT_EQ(filtertest::maxDifference(filtertest::render(blur, picture), picture), 0);

    // A sigma from a document far out of range still gives a picture, blurred and opaque.
    blur->setBlurRadiusInPixels(1e12);
    const QImage huge = filtertest::render(blur, picture);
    EXPECT_LT(edgeStep(huge), edgeStep(picture) / 3);
    EXPECT_EQ(qAlpha(huge.pixel(0, 0)), 255);
    EXPECT_EQ(floatAt(blur->buffer(), 4), float(QVMetalImageGaussianBlurFilter::kMaxSigma));
}

TEST(QVBlurSharpenFiltersTest, BlurAcrossTilesMatchesOneTile)
{
    // A picture big enough for the device to split into bands: band edges must not show.
    QImage big(320, 240, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) big.setPixel(x, y, ((x / 16 + y / 16) % 2) ? qRgb(230, 30, 30) : qRgb(20, 40, 210));
    auto blur = QVMetalImageGaussianBlurFilter::create();
    ASSERT_TRUE(blur);
    blur->setBlurRadiusInPixels(4);
    const QImage out = filtertest::render(blur, big);
    // The blur of a checkerboard is periodic: rows 16 apart match wherever the bands fall.
    for (int y = 20; y + 32 < 220; y += 13)
        for (int x = 20; x < 300; x += 11) EXPECT_LE(std::abs(qRed(out.pixel(x, y)) - qRed(out.pixel(x, y + 32))), 1) << x << "," << y;
}

TEST(QVBlurSharpenFiltersTest, SharpenRaisesEdgeContrastAndKeepsFlatAreas)
{
    const QImage picture = filtertest::testPicture();
    auto sharpen = QVMetalImageSharpenFilter::create();
    ASSERT_TRUE(sharpen);
    // Amount 0 draws the picture unchanged and upright.
    EXPECT_EQ(filtertest::maxDifference(filtertest::render(sharpen, picture), picture), 0);

    sharpen->setSharpenNess(1.0f);
    const QImage out = filtertest::render(sharpen, picture);
    ASSERT_EQ(out.size(), picture.size());
    EXPECT_GT(edgeStep(out), edgeStep(picture) + 60);
    // Away from the edge the ramps are nearly flat: within a few code values.
    EXPECT_LE(std::abs(qBlue(out.pixel(10, 20)) - qBlue(picture.pixel(10, 20))), 2);
    EXPECT_FLOAT_EQ(floatAt(sharpen->sharpenNess_buffer(), 0), 1.0f);
}

TEST(QVBlurSharpenFiltersTest, SharpenKeepsTheFirstFramesSize)
{
    auto sharpen = QVMetalImageSharpenFilter::create();
    ASSERT_TRUE(sharpen);
    ASSERT_TRUE(sharpen->vertex_buffer());
    EXPECT_EQ(sharpen->vertex_buffer()->length(), 128u);
    filtertest::render(sharpen, filtertest::testPicture(128, 72));
    EXPECT_EQ(sharpen->imageWidth(), 128.0f);
    EXPECT_EQ(sharpen->imageHeight(), 72.0f);
    // A later frame of another size keeps the size; the functions then reach the neighbours that far apart.
    sharpen->setSharpenNess(0.5f);
    const QImage later = filtertest::render(sharpen, filtertest::testPicture(192, 108));
    EXPECT_EQ(later.size(), QSize(192, 108));
    EXPECT_EQ(floatAt(sharpen->imageWidth_buffer(), 0), 128.0f);
    EXPECT_EQ(floatAt(sharpen->imageHeight_buffer(), 0), 72.0f);
    // Setting 0 takes the next frame's size again.
    sharpen->setImageWidth(0);
    sharpen->setImageHeight(0);
    filtertest::render(sharpen, filtertest::testPicture(192, 108));
    EXPECT_EQ(sharpen->imageWidth(), 192.0f);
    EXPECT_EQ(sharpen->imageHeight(), 108.0f);
}

TEST(QVBlurSharpenFiltersTest, SharpenTexelRowsAgreeWithTheGeneralPath)
{
    // The latched size differs from the frame's (neighbours not a whole texel away): the general path draws it.
    // With the size equal to the frame's, the texel rows draw it. Both must sharpen the edge alike.
    auto sharpen = QVMetalImageSharpenFilter::create();
    ASSERT_TRUE(sharpen);
    sharpen->setSharpenNess(0.8f);
    const QImage picture = filtertest::testPicture();
    const QImage rows = filtertest::render(sharpen, picture);
    auto general = QVMetalImageSharpenFilter::create();
    ASSERT_TRUE(general);
    general->setSharpenNess(0.8f);
    general->setImageWidth(64.5f); // not a whole step: no texel form
    general->setImageHeight(48.5f);
    const QImage slow = filtertest::render(general, picture);
    EXPECT_LE(filtertest::maxDifference(rows, slow), 3);
}

// The render-pipeline Gaussian: a 5 x 5 binomial footprint over the picture, drawn as a quad of four 80-byte
// vertices. A hard edge softens, a flat area stays, and the row form (upright quad) agrees with the per-pixel
// sum (a wider spacing, which the row form reads too, still keeps the mean).
TEST(QVBlurSharpenFiltersTest, TheRenderPipelineGaussianSoftensEdgesAndKeepsFlatAreas)
{
    QImage picture(40, 24, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) picture.setPixel(x, y, x < 20 ? qRgb(20, 40, 60) : qRgb(220, 200, 180));
    auto blur = QVMetalImageOptimizedGaussianFilter::create();
    ASSERT_TRUE(blur);
    ASSERT_TRUE(blur->vertex_buffer());
    EXPECT_EQ(blur->vertex_buffer()->length(), 320u);
    const QImage out = filtertest::render(blur, picture);
    ASSERT_EQ(out.size(), picture.size());
    EXPECT_EQ(filtertest::maxDifference(out.copy(0, 0, 16, 24), picture.copy(0, 0, 16, 24)), 0) << "flat on the left";
    EXPECT_EQ(filtertest::maxDifference(out.copy(24, 0, 16, 24), picture.copy(24, 0, 16, 24)), 0) << "flat on the right";
    // Across the edge between columns 19 and 20: 1, 4, 6, 4, 1 sixteenths of each side.
    EXPECT_NEAR(qRed(out.pixel(19, 12)), (20 * 11 + 220 * 5) / 16.0, 1);
    EXPECT_NEAR(qRed(out.pixel(20, 12)), (20 * 5 + 220 * 11) / 16.0, 1);
    EXPECT_EQ(qAlpha(out.pixel(19, 12)), 255);
    ASSERT_TRUE(blur->blurOffset_Buffer());
    EXPECT_EQ(blur->blurOffset_Buffer()->length(), 16u);

    blur->setBlurRadiusOffset(QRectF(1, 0, 0, 0)); // taps two texels apart across
    const QImage wide = filtertest::render(blur, picture);
    EXPECT_NEAR(qRed(wide.pixel(17, 12)), (20 * 15 + 220 * 1) / 16.0, 1) << "the far tap reaches over";
}

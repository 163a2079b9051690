/*
 * Checks the tone, edge and mask nodes by rendering pictures and looking at how the result moves,
 * and at the floats the nodes leave in their parameter buffers. Several tests first render with
 * default settings and demand an unchanged picture, then move one parameter at a time. Buffers are
 * read after a render. The edge test chains three nodes, each taking the previous one's output.
 */
#include <gtest/gtest.h>

#include "ColorFilterTestSupport.h"
#include "filters/QVMetalImageToneFilters.h"

using filtertest::floatAt;

TEST(QVToneFiltersTest, WhiteBalanceTerms)
{
    // Temperature is scaled unevenly around 5000: 4000 gives -1000 * 0.0004 = -0.4, but 6000 gives
    // 1000 * 0.00006 = 0.06. Zero counts as neutral too, not as a very low temperature. Tint is
    // divided by 100.
    const struct {
        float temperature, tint, term, tintTerm;
    } cases[] = {{5000, 0, 0, 0}, {0, 0, 0, 0}, {4000, 0, -0.4f, 0}, {6000, 50, 0.06f, 0.5f}, {3000, -100, -0.8f, -1.0f}};
    const QImage picture = filtertest::testPicture(16, 8);
    for (const auto& c : cases) {
        auto node = QVMetalImageWhiteBalanceFilter::create();
        ASSERT_TRUE(node);
        node->setTemperature(c.temperature);
        node->setTint(c.tint);
        filtertest::render(node, picture);
        EXPECT_NEAR(floatAt(node->temperatureBuffer(), 0), c.term, 1e-6f) << c.temperature;
        EXPECT_NEAR(floatAt(node->tintBuffer(), 0), c.tintTerm, 1e-6f) << c.tint;
    }
}

TEST(QVToneFiltersTest, WhiteBalanceMovesHueNotLight)
{
    const QImage picture = filtertest::testPicture();
    auto node = QVMetalImageWhiteBalanceFilter::create();
    ASSERT_TRUE(node);
    EXPECT_EQ(filtertest::maxDifference(filtertest::render(node, picture), picture), 0);
    node->setTemperature(4000);
    const QImage cool = filtertest::render(node, picture);
    const double before = filtertest::meanChannel(picture, 2) - filtertest::meanChannel(picture, 0);
    EXPECT_GT(filtertest::meanChannel(cool, 2) - filtertest::meanChannel(cool, 0), before + 20);
    // The shift between channels has to leave the mean brightness within two code values.
    EXPECT_NEAR(filtertest::meanLuma(cool), filtertest::meanLuma(picture), 2.0);
    node->setTemperature(8000);
    const QImage warm = filtertest::render(node, picture);
    // The margin is smaller than for 4000 because the term is: 3000 * 0.00006 = 0.18 against -0.4.
    EXPECT_LT(filtertest::meanChannel(warm, 2) - filtertest::meanChannel(warm, 0), before - 10);
    // Back at the neutral temperature, so the drop in channel 1 below comes from the tint alone.
    node->setTemperature(5000);
    node->setTint(60);
    const QImage magenta = filtertest::render(node, picture);
    EXPECT_LT(filtertest::meanChannel(magenta, 1), filtertest::meanChannel(picture, 1) - 5);
}

TEST(QVToneFiltersTest, HighlightsAndShadowsMoveTheirOwnRanges)
{
    QImage picture(64, 8, QImage::Format_ARGB32_Premultiplied);
    // A grey ramp of x * 4, so the columns probed below hold 24 (column 6), 32 (8), 240 (60) and
    // 252 (63).
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 8; ++y) picture.setPixel(x, y, qRgb(x * 4, x * 4, x * 4));
    auto node = QVMetalImageHighLightShadowFilter::create();
    ASSERT_TRUE(node);
    EXPECT_EQ(filtertest::maxDifference(filtertest::render(node, picture), picture), 0);
    ASSERT_TRUE(node->shadowBuffer() && node->highLightBuffer());
    EXPECT_EQ(floatAt(node->shadowBuffer(), 0), 0.0f);
    // The two neutral values differ: shadows rest at 0 and highlights at 1, so 0.3 below is a
    // reduction.
    EXPECT_EQ(floatAt(node->highLightBuffer(), 0), 1.0f);

    node->setShadows(0.8f);
    const QImage lifted = filtertest::render(node, picture);
    EXPECT_GT(qRed(lifted.pixel(8, 0)), qRed(picture.pixel(8, 0)) + 10);  // dark: lifted
    EXPECT_LE(std::abs(qRed(lifted.pixel(63, 0)) - qRed(picture.pixel(63, 0))), 1); // bright: kept

    // Shadows return to neutral first, so that the second half measures the highlights alone.
    node->setShadows(0);
    node->setHighlights(0.3f);
    const QImage pulled = filtertest::render(node, picture);
    EXPECT_LT(qRed(pulled.pixel(60, 0)), qRed(picture.pixel(60, 0)) - 10); // bright: pulled down
    EXPECT_LE(std::abs(qRed(pulled.pixel(6, 0)) - qRed(picture.pixel(6, 0))), 1); // dark: kept
}

TEST(QVToneFiltersTest, BrightnessAndContrastNodes)
{
    const QImage picture = filtertest::testPicture();
    auto brightness = QVMetalImageBrightnessFilter::create();
    ASSERT_TRUE(brightness);
    EXPECT_EQ(filtertest::maxDifference(filtertest::render(brightness, picture), picture), 0);
    brightness->setBrightness(-0.1);
    EXPECT_LT(filtertest::meanLuma(filtertest::render(brightness, picture)), filtertest::meanLuma(picture) - 20);
    EXPECT_FLOAT_EQ(floatAt(brightness->buffer(), 0), -0.1f);

    auto contrast = QVMetalImageContrastFilter::create();
    ASSERT_TRUE(contrast);
    EXPECT_EQ(filtertest::maxDifference(filtertest::render(contrast, picture), picture), 0);
    contrast->setContrast(0);
    const QImage flat = filtertest::render(contrast, picture);
    // Zero contrast collapses every value to mid grey, 0.5 * 255 = 127.5; two distant pixels have
    // to agree on it.
    EXPECT_NEAR(qRed(flat.pixel(3, 3)), 128, 1);
    EXPECT_NEAR(qBlue(flat.pixel(60, 40)), 128, 1);
}

TEST(QVToneFiltersTest, EdgeChainFindsTheEdge)
{
    // Dark left half, light right half, gentle ramps down the rows.
    QImage picture(64, 48, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            // The integer division adds one level every four rows, giving 40 to 51 on the left and
            // 200 to 211 on the right. The step between columns 31 and 32 is 160 in each row.
            const int v = (x < 32 ? 40 : 200) + y / 4;
            picture.setPixel(x, y, qRgb(v, v, v));
        }
    auto sobel = QVMetalImageSobelEdgeDetectionFilter::create();
    auto suppression = QVMetalImageMaximumSuppressionFilter::create();
    auto nearby = QVMetalImageNearbyTexelSamplingFilter::create();
    ASSERT_TRUE(sobel && suppression && nearby);
    const QImage edges = filtertest::render(sobel, picture);
    // Red carries the gradient's size: large on the edge, small on the ramps.
    EXPECT_GT(qRed(edges.pixel(31, 20)), 40);
    EXPECT_LT(qRed(edges.pixel(10, 20)), 20);

    const QImage thin = filtertest::render(suppression, edges);
    EXPECT_EQ(floatAt(suppression->upperThresholdBuffer(), 0), 0.4f);
    EXPECT_EQ(floatAt(suppression->lowerThresholdBuffer(), 0), 0.1f);
    int edgeColumns = 0;
    for (int x = 0; x < 64; ++x) edgeColumns += qRed(thin.pixel(x, 20)) > 128 ? 1 : 0;
    EXPECT_GE(edgeColumns, 1);
    // The step lies between two columns, and a gradient taken across neighbours is equally strong
    // in 31 and 32, so thinning may keep one or both.
    EXPECT_LE(edgeColumns, 2);
    EXPECT_EQ(qRed(thin.pixel(10, 20)), 0);

    const QImage wide = filtertest::render(nearby, thin);
    int wideColumns = 0;
    for (int x = 0; x < 64; ++x) wideColumns += qRed(wide.pixel(x, 20)) > 128 ? 1 : 0;
    // Sampling nearby texels has to widen the thinned line again.
    EXPECT_GT(wideColumns, edgeColumns);
}

TEST(QVToneFiltersTest, OutlineAndFeatherOfAMask)
{
    QImage mask(32, 32, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    // The opaque square covers pixels 8 to 23 both ways, so 8 is its first inside column and 7 the
    // last one outside.
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x) mask.setPixel(x, y, qRgba(255, 255, 255, 255));
    auto outline = QVMetalImageOutlineFilter::create();
    auto feather = QVMetalImageFeatherFilter::create();
    ASSERT_TRUE(outline && feather);
    const QImage border = filtertest::render(outline, mask);
    // The outline sits on the mask's own edge pixels; the inside and the far outside both stay
    // transparent.
    EXPECT_EQ(qAlpha(border.pixel(8, 16)), 255);
    EXPECT_EQ(qAlpha(border.pixel(16, 16)), 0);
    EXPECT_EQ(qAlpha(border.pixel(2, 2)), 0);
    const QImage soft = filtertest::render(feather, mask);
    EXPECT_EQ(qAlpha(soft.pixel(16, 16)), 255);
    // Feathering works in both directions: the pixel just outside gains alpha and the one just
    // inside loses some.
    EXPECT_GT(qAlpha(soft.pixel(7, 16)), 0);
    EXPECT_LT(qAlpha(soft.pixel(8, 16)), 255);
}

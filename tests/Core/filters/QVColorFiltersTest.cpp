/*
 * Renders a small picture through the colour filter nodes and checks two things: the parameter
 * records the nodes hand to the kernel, and the pixels that come back. matrixAt decodes a matrix
 * from a record, steps builds the expected one, and expectSameMatrix compares them. Records are
 * read after a render. Several tests change one node step by step, so a later check depends on the
 * settings made before it, and reordering the steps changes what is tested.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "ColorFilterTestSupport.h"
#include "filters/QVMetalImageAdjustFilter.h"
#include "filters/QVMetalImageCustomFilter.h"
#include "filters/QVMetalImageGaussianBlurFilter.h"
#include "filters/QVMetalImageHSBFilter.h"

using filtertest::floatAt;

namespace {

// Reads the 64 bytes of a 4 x 4 float matrix that start at `offset`. EXPECT_TRUE only records a
// failure and carries on, so the second check is what keeps a missing or short buffer from being
// read; the caller then gets a default matrix.
QVColorMatrix matrixAt(const std::shared_ptr<gpu::Buffer>& b, size_t offset)
{
    EXPECT_TRUE(b && b->length() >= offset + 64);
    if (!b || b->length() < offset + 64) return {};
    return QVColorMatrix::readColumns(static_cast<const uint8_t*>(b->contents()) + offset);
}

// Compares element by element with an absolute tolerance, because the products are made in
// floating point. A failure names the row and then the column.
void expectSameMatrix(const QVColorMatrix& a, const QVColorMatrix& b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], 1e-6f) << i << "," << j;
}

// The factors are multiplied in the order hue, saturation, scale. Matrix products depend on their
// order, so the expected values hold only while this one is kept.
QVColorMatrix steps(float hue, float sat, float scale)
{
    return QVColorMatrix::rotateHue(hue) * QVColorMatrix::saturate(sat) * QVColorMatrix::scale(scale, scale, scale);
}

// One preset class: its node, its record size and what its record holds after loading.
struct Preset {
    const char* name;
    // Returns the base class pointer, so that nodes of different preset classes fit in one table
    // and go through the same checks.
    std::function<std::shared_ptr<QVMetalImageCustomFilter01>()> make;
    size_t recordSize;
    double brightness;
    double contrast;
    QVColorMatrix matrix;
};

// Brightness and contrast are written as code values over 255, so 20 / 255.0 is about 0.078. An
// 80-byte record is 16 bytes, which start with the two floats, followed by the 64-byte matrix.
// Preset 06 has 96 bytes because its mix follows the matrix.
std::vector<Preset> presets()
{
    return {
        {"02", [] { return QVMetalImageCustomFilter02::create(); }, 80, 20 / 255.0, 40 / 255.0, steps(0, 1.15f, 1.15f)},
        {"04", [] { return QVMetalImageCustomFilter04::create(); }, 80, 20 / 255.0, 40 / 255.0, steps(0, 1.2f, 1)},
        {"05", [] { return QVMetalImageCustomFilter05::create(); }, 80, -10 / 255.0, 70 / 255.0, steps(0, 1.5f, 1)},
        {"06", [] { return QVMetalImageCustomFilter06::create(); }, 96, 14 / 255.0, 40 / 255.0, steps(0, 1.3f, 1)},
        {"07", [] { return QVMetalImageCustomFilter07::create(); }, 80, 80 / 255.0, 20 / 255.0, steps(0, 1.4f, 1)},
        {"08", [] { return QVMetalImageCustomFilter08::create(); }, 80, 10 / 255.0, 15 / 255.0, steps(-20, 1.2f, 0.95f)},
    };
}

} // namespace

TEST(QVColorFiltersTest, PresetRecordsHoldBrightnessContrastAndTheMatrixByColumns)
{
    const QImage picture = filtertest::testPicture();
    for (const Preset& p : presets()) {
        SCOPED_TRACE(p.name);
        auto node = p.make();
        // A failed ASSERT leaves the whole test, so the presets after this one are not checked;
        // the trace tells which one stopped it.
        ASSERT_TRUE(node);
        EXPECT_FLOAT_EQ(node->intensity(), 1.0f);
        const QImage out = filtertest::render(node, picture);
        ASSERT_EQ(out.size(), picture.size());
        const auto b = node->buffer();
        ASSERT_TRUE(b);
        EXPECT_EQ(b->length(), p.recordSize);
        // The record holds floats, so the double from the table is narrowed before the comparison.
        EXPECT_FLOAT_EQ(floatAt(b, 0), float(p.brightness));
        EXPECT_FLOAT_EQ(floatAt(b, 4), float(p.contrast));
        expectSameMatrix(matrixAt(b, 16), p.matrix);
        // Bytes 16 to 31 are the first column: m[0][0], m[1][0], m[2][0], m[3][0].
        EXPECT_FLOAT_EQ(floatAt(b, 20), p.matrix.m[1][0]);
        // Offset 28 is 16 + 3 * 4, the fourth float of the first column. Reading it directly does
        // not go through readColumns, so a reader and a writer that both swapped rows and columns
        // could not agree unnoticed.
        EXPECT_FLOAT_EQ(floatAt(b, 28), p.matrix.m[3][0]);
        // The mix sits right behind the matrix, at 16 + 64 = 80, and is 1 unless it has been set.
        if (p.recordSize == 96) {
            EXPECT_FLOAT_EQ(floatAt(b, 80), 1.0f); // the mix
        }
        ASSERT_TRUE(node->intensityBuffer());
        EXPECT_EQ(node->intensityBuffer()->length(), 4u);
        EXPECT_FLOAT_EQ(floatAt(node->intensityBuffer(), 0), 1.0f);
        // Every look changes the picture.
        EXPECT_GT(filtertest::maxDifference(out, picture), 8);
    }
}

TEST(QVColorFiltersTest, PreviewRectangleAndIntensityReachTheKernel)
{
    auto node = QVMetalImageCustomFilter01::create();
    ASSERT_TRUE(node);
    const QImage picture = filtertest::testPicture();
    const QImage full = filtertest::render(node, picture);
    // No rectangle has been set yet, so these four floats are the default: origin 0, 0 and size 1,
    // 1, in fractions of the picture.
    const auto rect = node->preViewRectBuffer();
    ASSERT_TRUE(rect);
    ASSERT_EQ(rect->length(), 16u);
    EXPECT_EQ(floatAt(rect, 0), 0.0f);
    EXPECT_EQ(floatAt(rect, 4), 0.0f);
    EXPECT_EQ(floatAt(rect, 8), 1.0f);
    EXPECT_EQ(floatAt(rect, 12), 1.0f);
    // The look must visibly change the picture, or the comparisons below would pass even if the
    // rectangle and the intensity were ignored.
    EXPECT_GT(filtertest::maxDifference(full, picture), 8);

    // The look only inside the left half.
    node->setPreviewRect(QRectF(0, 0, 0.5, 1));
    // Half of the 64 columns is 32, so columns 0 to 31 must equal the full look and 32 to 63 the
    // source, exactly and with no blending at the border.
    const QImage half = filtertest::render(node, picture);
    EXPECT_EQ(half.copy(32, 0, 32, 48), picture.copy(32, 0, 32, 48));
    EXPECT_EQ(half.copy(0, 0, 32, 48), full.copy(0, 0, 32, 48));

    // Intensity 0 leaves the picture as it is; 0.5 lies between.
    node->setPreviewRect(QRectF(0, 0, 1, 1));
    node->setIntensity(0);
    EXPECT_EQ(filtertest::maxDifference(filtertest::render(node, picture), picture), 0);
    node->setIntensity(0.5f);
    const QImage mid = filtertest::render(node, picture);
    const QRgb a = picture.pixel(10, 10), b = full.pixel(10, 10), m = mid.pixel(10, 10);
    // The tolerance leaves room for rounding to whole code values: between 70 and 101 the middle
    // is 85.5, and 84 to 87 pass.
    EXPECT_NEAR(qRed(m), (qRed(a) + qRed(b)) / 2.0, 1.5);
    EXPECT_NEAR(qBlue(m), (qBlue(a) + qBlue(b)) / 2.0, 1.5);
}

TEST(QVColorFiltersTest, BlackAndWhiteHasEqualChannelsAndAnEightByteRecord)
{
    auto node = QVMetalImageCustomFilter03::create();
    ASSERT_TRUE(node);
    const QImage out = filtertest::render(node, filtertest::testPicture());
    ASSERT_TRUE(node->buffer());
    // This record is only the two floats, with no matrix behind them.
    EXPECT_EQ(node->buffer()->length(), 8u);
    EXPECT_FLOAT_EQ(floatAt(node->buffer(), 0), float(20 / 255.0));
    EXPECT_FLOAT_EQ(floatAt(node->buffer(), 4), float(40 / 255.0));
    for (int y = 0; y < out.height(); y += 7)
        for (int x = 0; x < out.width(); x += 5) {
            const QRgb p = out.pixel(x, y);
            EXPECT_EQ(qRed(p), qGreen(p));
            EXPECT_EQ(qGreen(p), qBlue(p));
        }
}

TEST(QVColorFiltersTest, ShadowMaskDarkensByItsMix)
{
    // The mask has the size of the picture, so its border at column 32 falls on the same column of
    // the output.
    QImage mask(64, 48, QImage::Format_ARGB32_Premultiplied);
    mask.fill(qRgb(0, 0, 0)); // full shadow
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 32; ++x) mask.setPixel(x, y, qRgb(255, 255, 255)); // no shadow on the left
    auto node = QVMetalImageCustomFilter06::initWithMaskImage(mask);
    ASSERT_TRUE(node);
    ASSERT_TRUE(node->maskTexture());
    const QImage picture = filtertest::testPicture();
    const QImage masked = filtertest::render(node, picture);
    EXPECT_GT(filtertest::meanLuma(masked.copy(0, 0, 32, 48)), 40);
    // Full shadow at the initial mix has to give pure black, so the mean is compared with exactly
    // 0.
    EXPECT_EQ(filtertest::meanLuma(masked.copy(32, 0, 32, 48)), 0);
    // With mix 0 the right half must show the picture again, although the mask texture is still
    // set.
    node->setMix(0);
    const QImage unmasked = filtertest::render(node, picture);
    EXPECT_GT(filtertest::meanLuma(unmasked.copy(32, 0, 32, 48)), 40);
    EXPECT_FLOAT_EQ(floatAt(node->buffer(), 80), 0.0f);

    // A null image is stored but keeps the texture; a path to nothing is stored and loads nothing.
    const auto texture = node->maskTexture();
    node->setMaskImage(QImage());
    EXPECT_EQ(node->maskTexture(), texture);
    node->setMaskImagePath(QVTest::makeTempDir() + QStringLiteral("/none.png"));
    EXPECT_EQ(node->maskTexture(), texture);
    EXPECT_TRUE(node->maskImagePath().endsWith(QStringLiteral("none.png")));
}

TEST(QVColorFiltersTest, AdjustFilterHoldsItsPresetAndAppliesMatrixBrightnessAndContrast)
{
    auto node = QVMetalImageAdjustFilter::create();
    ASSERT_TRUE(node);
    // The node starts with the same brightness, contrast and matrix as preset 02 in the table
    // above.
    EXPECT_DOUBLE_EQ(node->brightness(), 20 / 255.0);
    EXPECT_DOUBLE_EQ(node->contrast(), 40 / 255.0);
    expectSameMatrix(node->matrix(), steps(0, 1.15f, 1.15f));

    const QImage picture = filtertest::testPicture();
    // Clears the matrix of the preset. The unchanged picture below needs this as well as the two
    // zeros, and the saturation check at the end counts on a matrix with nothing left in it.
    node->reset();
    node->setBrightness(0);
    node->setContrast(0);
    EXPECT_EQ(filtertest::maxDifference(filtertest::render(node, picture), picture), 0);
    ASSERT_TRUE(node->buffer());
    EXPECT_EQ(node->buffer()->length(), 80u);

    node->setBrightness(0.2);
    const QImage brighter = filtertest::render(node, picture);
    // 0.2 of the full range is 51 code values; asking for more than 40 leaves room for channels
    // that clip at white.
    EXPECT_GT(filtertest::meanLuma(brighter), filtertest::meanLuma(picture) + 40);
    EXPECT_FLOAT_EQ(floatAt(node->buffer(), 0), 0.2f);

    // Brightness goes back to 0 so that the next frame shows the contrast alone.
    node->setBrightness(0);
    node->setContrast(0.5);
    const QImage punchy = filtertest::render(node, picture);
    // Darker darks and lighter lights around mid-grey.
    EXPECT_LT(qGreen(punchy.pixel(0, 0)), qGreen(picture.pixel(0, 0)));
    EXPECT_GT(qGreen(punchy.pixel(63, 47)), qGreen(picture.pixel(63, 47)));

    node->setContrast(0);
    node->adjustSaturation(0);
    const QImage grey = filtertest::render(node, picture);
    const QRgb p = grey.pixel(20, 20);
    EXPECT_NEAR(qRed(p), qGreen(p), 1);
    EXPECT_NEAR(qGreen(p), qBlue(p), 1);
    expectSameMatrix(matrixAt(node->buffer(), 16), QVColorMatrix::saturate(0));
}

TEST(QVColorFiltersTest, DocumentValuesOutOfRangeStayAPicture)
{
    auto node = QVMetalImageAdjustFilter::create();
    ASSERT_TRUE(node);
    node->reset();
    node->setBrightness(std::numeric_limits<double>::quiet_NaN());
    node->setContrast(1e9);
    // There is no right colour for a NaN brightness and an enormous contrast, so only the size and
    // an opaque alpha are checked.
    const QImage out = filtertest::render(node, filtertest::testPicture());
    ASSERT_EQ(out.size(), QSize(64, 48));
    EXPECT_EQ(qAlpha(out.pixel(5, 5)), 255);
}

TEST(QVColorFiltersTest, HSBFilterStartsAtIdentityAndBindsNoIntensity)
{
    auto node = QVMetalImageHSBFilter::create();
    ASSERT_TRUE(node);
    const QImage picture = filtertest::testPicture();
    EXPECT_EQ(filtertest::maxDifference(filtertest::render(node, picture), picture), 0);
    ASSERT_TRUE(node->buffer());
    // The record is the matrix alone, so it starts at offset 0 and not at 16 as in the presets.
    EXPECT_EQ(node->buffer()->length(), 64u);
    expectSameMatrix(matrixAt(node->buffer(), 0), QVColorMatrix::identity());
    // This node has no intensity buffer, even after a render.
    EXPECT_FALSE(node->intensityBuffer());

    node->adjustSaturation(0);
    const QImage grey = filtertest::render(node, picture);
    for (int x = 0; x < 64; x += 9) {
        const QRgb p = grey.pixel(x, 30);
        EXPECT_NEAR(qRed(p), qBlue(p), 1) << x;
        EXPECT_NEAR(qRed(p), qGreen(p), 1) << x;
    }
}

TEST(QVColorFiltersTest, GrassPresetIsSaturatedByOnePointSevenWithIntensity)
{
    auto node = QVMetalImageCustomFilter10::create();
    ASSERT_TRUE(node);
    EXPECT_FLOAT_EQ(node->intensity(), 1.0f);
    expectSameMatrix(node->matrix(), QVColorMatrix::saturate(1.7f));
    const QImage picture = filtertest::testPicture();
    const QImage out = filtertest::render(node, picture);
    // Shows that the look has an effect at intensity 1, which gives the unchanged picture at
    // intensity 0 below its meaning.
    EXPECT_GT(filtertest::maxDifference(out, picture), 8);
    ASSERT_TRUE(node->intensityBuffer());
    EXPECT_FLOAT_EQ(floatAt(node->intensityBuffer(), 0), 1.0f);
    node->setIntensity(0);
    EXPECT_EQ(filtertest::maxDifference(filtertest::render(node, picture), picture), 0);
}

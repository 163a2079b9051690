// Values a damaged or crafted project document can carry into these filters (radii, strengths, counts,
// rectangles, indices, progress): each node renders a frame with them, writes only its own buffers and
// output, and produces a picture of the expected size. Run under AddressSanitizer, this is the check that
// no table or buffer is read or written past its end.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "BlurFilterTestSupport.h"
#include "filters/QVMetalImageBilateralFilter.h"
#include "filters/QVMetalImageDistortionFilters.h"
#include "filters/QVMetalImageGaussianBlurFilter2.h"
#include "filters/QVMetalImageGaussianLinearBlurFilter.h"
#include "filters/QVMetalImageLinearBlurFilter.h"
#include "filters/QVMetalImageMaskFilter.h"
#include "filters/QVMetalImageRadialBlurFilter.h"
#include "filters/QVMetalImageStyliseFilters.h"
#include "filters/QVMetalImageWipeFilters.h"
#include "filters/QVMetalImageiOSBlurFilter.h"

namespace {

// Edge values first, then seeded random ones over a wide range.
std::vector<float> documentValues()
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> v = {0, -0.0f, 1e-30f, -1, 0.5f, 9.99f, 10, 10.2f, 10.3f, 24.5f, 100, 1e6f, 3e38f, -3e38f,
                            inf, -inf, std::numeric_limits<float>::quiet_NaN()};
    // The fixed seed makes the eight extra values the same on every run with the same standard
    // library, so a value named in a failure can be reproduced.
    std::mt19937 rng(2026);
    std::uniform_real_distribution<float> wide(-500, 500);
    for (int i = 0; i < 8; ++i) v.push_back(wide(rng));
    return v;
}

} // namespace

// Each value gets a fresh node of every filter type here, so no state left by one value can hide
// or cause a failure at the next. Expectations do not stop the loop, so one run reports all the
// values that fail.
TEST(FilterDocumentValuesTest, FuzzedValuesStayInsideEveryTable)
{
    const auto pic = filtertest::scene(24, 16);
    for (float value : documentValues()) {
        SCOPED_TRACE(testing::Message() << "value " << value);
        // Converting a NaN, an infinity or a float beyond the int32_t range to an integer is
        // undefined behaviour in the test itself. Non-finite values therefore become 0 and the
        // rest are clamped first: 3e38 gives 2000000000, and 24.5 gives 24.
        const int32_t count = std::isfinite(value) ? int32_t(std::clamp(value, -2e9f, 2e9f)) : 0;

        auto blur2 = QVMetalImageGaussianBlurFilter2::create();
        blur2->setBlurRadius(value);
        blur2->setContainerSize(QSizeF(value, 30));
        blur2->setClipRect(QRectF(value, 0, value, 1));
        // The limit is checked both before and after the render, so it has to hold whether the
        // count changes in a setter or while the frame is drawn.
        EXPECT_LE(blur2->lastNum(), 10000);
        EXPECT_EQ(filtertest::render(blur2, pic, QSizeF(30, 20)).w, 30);
        EXPECT_LE(blur2->lastNum(), 10000);

        auto linear = QVMetalImageGaussianLinearBlurFilter::create();
        linear->setBlurRadius(value);
        EXPECT_EQ(filtertest::render(linear, pic, QSizeF(24, 16)).w, 24);
        // The weights are also asked for directly with the raw value, since a NaN weight need not
        // change the size of the picture. An empty list passes.
        for (float w : QVMetalImageGaussianLinearBlurFilter::weights(value)) EXPECT_TRUE(std::isfinite(w));

        auto ios = QVMetalImageiOSBlurFilter::create();
        ios->setBlurRadiusInPixels(value);
        ios->setTexelSpacingMultiplier(value);
        ios->setSaturation(value);
        EXPECT_GE(QVMetalImageiOSBlurFilter::sampleRadius(value), 0);
        EXPECT_EQ(filtertest::render(ios, pic).w, 24);

        auto radial = QVMetalImageRadialBlurFilter::create();
        radial->setStrength(count);
        radial->setRadius(value);
        radial->setCenter(QPointF(value, -value));
        EXPECT_EQ(filtertest::render(radial, pic).w, 24);

        auto band = QVMetalImageLinearBlurFilter::create();
        band->setStrength(count);
        band->setWidth(value);
        band->setAngle(value);
        EXPECT_EQ(filtertest::render(band, pic).w, 24);

        auto bilateral = QVMetalImageBilateralFilter::create();
        bilateral->setDistanceFactor(value);
        EXPECT_EQ(filtertest::render(bilateral, pic).w, 24);

        auto mosaic = QVMetalImageMosaicFilter::create();
        // These are plain fields with no setter to limit them, so the raw values are still there
        // when the frame is rendered. startX takes the opposite sign to width.
        mosaic->strength = value, mosaic->alpha = value, mosaic->startX = -value, mosaic->width = value;
        mosaic->rotation = value, mosaic->mosaicType = count;
        EXPECT_EQ(filtertest::render(mosaic, pic).w, 24);

        auto glitch = QVMetalImageGlitchFilter::create();
        glitch->setRenderIndex(count);
        glitch->colorOffset = value;
        EXPECT_EQ(filtertest::render(glitch, pic).w, 24);

        auto ghost = QVMetalImageGhostFilter::create();
        // Widening to int64_t comes before the multiplication, because 2000000000 * 4096 does not
        // fit in 32 bits. Subtracting 1 turns a count of 0 into the index -1, and 24 into 98303.
        ghost->index = int64_t(count) * 4096 - 1;
        EXPECT_EQ(filtertest::render(ghost, pic).w, 24);

        auto wipe = QVMetalImageOpening01::create();
        wipe->setAspectRatio(value);
        EXPECT_EQ(filtertest::render(wipe, pic).w, 24);
        auto shake = QVMetalImageShakeFilter::create();
        shake->setAspectRatio(value);
        EXPECT_EQ(filtertest::render(shake, pic).w, 24);
        auto ripple = QVMetalImageWaterRippleFilter::create();
        ripple->time = value;
        EXPECT_EQ(filtertest::render(ripple, pic).w, 24);

        auto mask = QVMetalImageMaskFilter::create();
        mask->setBlurStrength(value);
        // A stored NaN would fail both comparisons, so this pair also proves that the setter
        // replaced it with a number in the range.
        EXPECT_GE(mask->blurStrength(), 0.0f);
        EXPECT_LE(mask->blurStrength(), QVMetalImageMaskFilter::kMaxBlurStrength);
        mask->setX(value), mask->setScaleX(value), mask->setScaleY(1);
        mask->setLookUpIndex(count);
        // The index read back must be 0 to 4 for every count, including the negative ones and
        // those near two billion.
        EXPECT_GE(mask->lookUpIndex(), 0);
        EXPECT_LT(mask->lookUpIndex(), 5);
        EXPECT_EQ(filtertest::render(mask, pic).w, 24);
    }
}

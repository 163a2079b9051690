/*
 * Renders small synthetic scenes through the stylise filters and checks both the parameter values
 * they write to GPU buffers and the pixels that come out. The first test reads buffers and
 * computed offsets, the second compares rendered pictures with their input, and the third builds a
 * chain of nodes to see whether a kernel ran at all. Rendering comes before a buffer is read,
 * because the expected values are those in place after a frame. The third test judges by texture
 * identity: an unchanged output texture on the node means that it handed its input on.
 */
#include "filters/QVMetalImageStyliseFilters.h"

#include <gtest/gtest.h>

#include <cstring>

#include "BlurFilterTestSupport.h"
#include "filters/QVMetalImageGrayscaleFilter.h"
#include "gpu/Buffer.h"

namespace {

// Copies the value out only when the buffer's length is exactly sizeof(T). A null buffer or one of
// another length reads as T's zero value, so an expectation other than zero also proves the
// buffer's size.
template <class T>
T readBuffer(const std::shared_ptr<gpu::Buffer>& b)
{
    T v{};
    if (b && b->length() == sizeof(T)) std::memcpy(&v, b->contents(), sizeof(T));
    return v;
}

} // namespace

TEST(QVMetalImageStyliseFiltersTest, BuffersHoldTheParameters)
{
    const auto pic = filtertest::scene(16, 12);
    auto mosaic = QVMetalImageMosaicFilter::create();
    ASSERT_TRUE(mosaic);
    // Set in degrees but expected in radians: 90 * pi / 180 = 1.5707964.
    mosaic->rotation = 90;
    ASSERT_FALSE(filtertest::render(mosaic, pic).empty());
    EXPECT_EQ(readBuffer<float>(mosaic->buffers[6]), 1.5707964f);
    EXPECT_EQ(readBuffer<float>(mosaic->buffers[2]), 0.1f);
    EXPECT_EQ(readBuffer<int32_t>(mosaic->buffers[7]), 0);

    auto glitch = QVMetalImageGlitchFilter::create();
    struct {
        int64_t index;
        double y;
        float colour;
    } glitches[] = {{0, 1.0, 0.0f}, {9, 1.0, 0.0f}, {5, 0.6, 0.055f}, {14, 0.6, 0.055f}};
    // The offsets repeat after nine indices: 9 gives what 0 gives, and 14 gives what 5 gives.
    // renderIndex() still returns the number that was set, so 14 stays 14 and is not folded to 5.
    for (const auto& g : glitches) {
        glitch->setRenderIndex(g.index);
        EXPECT_EQ(glitch->pointOffset, QPointF(0, g.y)) << g.index;
        EXPECT_EQ(glitch->colorOffset, g.colour) << g.index;
        EXPECT_EQ(glitch->renderIndex(), g.index);
    }

    auto ghost = QVMetalImageGhostFilter::create();
    // The written values match the C++ remainder by 4, which keeps the sign of the dividend: 6
    // gives 2, 4 gives 0, 5 gives 1 and -1 stays -1.
    for (auto [index, written] : {std::pair<int64_t, int32_t>{6, 2}, {4, 0}, {5, 1}, {-1, -1}}) {
        ghost->index = index;
        ASSERT_FALSE(filtertest::render(ghost, pic).empty());
        EXPECT_EQ(readBuffer<int32_t>(ghost->buffer2), written) << index;
    }

    using Key = std::array<float, 4>;
    // Two components are read as grey and alpha, so 0.5 fills red, green and blue. Three
    // components get alpha 1, four are taken as they are, and a single one gives the all-zero key.
    EXPECT_EQ(QVMetalImageRemoveBackgroundFilter::keyOf({0.5, 1}), (Key{0.5f, 0.5f, 0.5f, 1.0f}));
    EXPECT_EQ(QVMetalImageRemoveBackgroundFilter::keyOf({0.1, 0.2, 0.3}), (Key{0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_EQ(QVMetalImageRemoveBackgroundFilter::keyOf({0, 0, 0, 0}), (Key{0, 0, 0, 0}));
    EXPECT_EQ(QVMetalImageRemoveBackgroundFilter::keyOf({1}), (Key{0, 0, 0, 0}));

    auto flip = QVMetalImageHVFlipFilter::create();
    ASSERT_FALSE(filtertest::render(flip, pic).empty());
    ASSERT_TRUE(flip->verticleBuffer && flip->horizentalBuffer);
    // Each flag is a single byte. Checking the length here matters because readBuffer would return
    // the expected 0 for a wrong size too.
    EXPECT_EQ(flip->verticleBuffer->length(), 1u);
    EXPECT_EQ(readBuffer<uint8_t>(flip->verticleBuffer), 0);
    EXPECT_EQ(readBuffer<uint8_t>(flip->horizentalBuffer), 0);
}

// Each filter equals its input at its neutral parameters and changes it where its role says otherwise.
TEST(QVMetalImageStyliseFiltersTest, RolesShowAndNeutralParametersKeepThePicture)
{
    const auto pic = filtertest::scene(48, 36);

    auto mosaic = QVMetalImageMosaicFilter::create();
    mosaic->alpha = 0;
    EXPECT_EQ(filtertest::maxDifference(filtertest::render(mosaic, pic), pic), 0) << "mosaic at opacity 0";
    mosaic->alpha = 100;
    // On the 48 pixel wide scene this rectangle covers columns 24 to 47 over the full height.
    mosaic->startX = 0.5f, mosaic->startY = 0, mosaic->width = 0.5f, mosaic->height = 1, mosaic->strength = 8;
    auto out = filtertest::render(mosaic, pic);
    EXPECT_EQ(filtertest::maxDifference(out, pic) > 8, true) << "inside the rectangle blocks";
    // Stops at column 22, one short of the last column outside, so that the pixel next to the
    // rectangle's edge at 24 is not judged.
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 23; ++x) ASSERT_EQ(out.at(x, y, 0), pic.at(x, y, 0)) << "outside the rectangle untouched";
    // Both pixels lie in the 8 by 8 area that starts at column 24, row 0, so strength 8 must give
    // them the same colour.
    EXPECT_EQ(out.at(25, 1, 0), out.at(30, 6, 0)) << "one block, one colour";

    auto glitch = QVMetalImageGlitchFilter::create();
    EXPECT_LE(filtertest::maxDifference(filtertest::render(glitch, pic), pic), 1) << "glitch with no offsets";
    glitch->setRenderIndex(5);
    EXPECT_GT(filtertest::maxDifference(filtertest::render(glitch, pic), pic), 20);

    auto ghost = QVMetalImageGhostFilter::create();
    EXPECT_GT(filtertest::maxDifference(filtertest::render(ghost, pic), pic), 20);

    auto flip = QVMetalImageHVFlipFilter::create();
    EXPECT_LE(filtertest::maxDifference(filtertest::render(flip, pic), pic), 1);
    flip->isHorizentalMirror = true;
    flip->isVerticleMirror = true;
    out = filtertest::render(flip, pic);
    // Both mirrors together are a half turn: column 3 comes from 47 - 3 = 44 and row 4 from 35 - 4
    // = 31.
    EXPECT_LE(std::abs(out.at(3, 4, 0) - pic.at(44, 31, 0)), 1);

    auto key = QVMetalImageRemoveBackgroundFilter::create();
    EXPECT_EQ(filtertest::maxDifference(filtertest::render(key, pic), pic), 0) << "the clear key removes nothing";
    key->color = {250.0 / 255, 230.0 / 255, 230.0 / 255, 1}; // the square's colour
    out = filtertest::render(key, pic);
    EXPECT_EQ(out.at(12, 8, 3), 0) << "the key colour becomes transparent";
    EXPECT_EQ(out.at(40, 30, 3), 255) << "other colours stay";

    auto ripple = QVMetalImageWaterRippleFilter::create();
    const auto first = filtertest::render(ripple, pic);
    EXPECT_GT(filtertest::maxDifference(first, pic), 5);
    ripple->time = 0.4f;
    EXPECT_GT(filtertest::maxDifference(filtertest::render(ripple, pic), first), 2) << "the rings move with time";

    auto grey = QVMetalImageGrayscaleFilter::create();
    out = filtertest::render(grey, pic);
    ASSERT_FALSE(out.empty());
    // The step of 37 shares no factor with the width of 48, so the 47 samples all fall in
    // different columns instead of running down a few.
    for (int i = 0; i < 48 * 36; i += 37) {
        const int x = i % 48, y = i / 48;
        EXPECT_EQ(out.at(x, y, 0), out.at(x, y, 2));
        // The weights sum to 1, so a grey input keeps its level. For 250, 230, 230 the sum is
        // 74.75 + 135.01 + 26.22, about 236.
        EXPECT_NEAR(out.at(x, y, 1), 0.299 * pic.at(x, y, 0) + 0.587 * pic.at(x, y, 1) + 0.114 * pic.at(x, y, 2), 1.0);
    }
}

// A mosaic of opacity 0 or of an empty rectangle, and a glitch whose slip is whole and whose colours are not
// separated (render index 0 or 9), run no kernel: the node below gets the picture's own texture.
TEST(QVMetalImageStyliseFiltersTest, IdentitySettingsHandTheInputOn)
{
    const auto pic = filtertest::scene(48, 36);
    auto input = QVMetalImageInput::inputWithTextureSize(QSizeF(pic.w, pic.h), pic.rgba);
    auto source = QVMetalImageOutput::create(); // the picture in the output format, as in a clip's chain
    auto sink = QVMetalImageOutput::create();
    auto mosaic = QVMetalImageMosaicFilter::create();
    auto glitch = QVMetalImageGlitchFilter::create();
    ASSERT_TRUE(input && source && sink && mosaic && glitch);
    input->addTarget(source);
    // Puts the node between source and sink, sends one frame and compares the node's output
    // texture before and after. The old targets are removed first; otherwise the node of an
    // earlier call would stay attached to the source and the sink would be added twice.
    const auto frameThrough = [&](const std::shared_ptr<QVMetalImageOutput>& node, bool passes) {
        source->removeAllTargets();
        node->removeAllTargets();
        source->addTarget(node);
        node->addTarget(sink);
        const auto before = node->outputTexture();
        // Shared ownership keeps the flag alive if the callback arrives after a timed-out wait has
        // already left the lambda.
        auto done = std::make_shared<std::atomic<bool>>(false);
        input->processImageWithHander([done](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) { *done = true; });
        ASSERT_TRUE(QVTest::waitUntil([&] { return done->load(); }));
        if (passes) {
            EXPECT_EQ(node->outputTexture(), before) << "no pass ran";
        } else {
            EXPECT_NE(node->outputTexture(), before) << "the kernel rendered";
        }
    };
    mosaic->alpha = 0;
    frameThrough(mosaic, true);
    mosaic->alpha = 100;
    // Full opacity again, so that the empty rectangle alone is the reason for passing.
    mosaic->width = 0;
    frameThrough(mosaic, true);
    mosaic->width = 0.5f;
    frameThrough(mosaic, false);

    // Index 9 rather than 0 shows that the decision rests on the resulting offsets, which are the
    // same for both.
    glitch->setRenderIndex(9);
    frameThrough(glitch, true);
    glitch->setRenderIndex(4);
    frameThrough(glitch, false);
}

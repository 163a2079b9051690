/*
 * Renders a small scene through the wipe nodes and the shake node and compares single pixels with
 * the source. The four wipes share a base class, so one table of factories, progress values and
 * sample points drives them all. Each node is rendered before its parameter buffers are read, then
 * moved to other progress values and rendered again.
 */
#include "filters/QVMetalImageWipeFilters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "BlurFilterTestSupport.h"
#include "gpu/Buffer.h"

namespace {

// A missing or wrongly sized buffer yields -1, which matches none of the expected values, so it
// fails the comparison instead of crashing.
float firstFloat(const std::shared_ptr<gpu::Buffer>& b)
{
    float v = -1;
    if (b && b->length() == 4) std::memcpy(&v, b->contents(), 4);
    return v;
}

struct WipeCase {
    const char* name;
    std::function<std::shared_ptr<QVMetalImageWipeBase>()> create;
    float defaultProgress;
    float neutral; // the progress at which the whole picture shows
    // The progress for the partial picture, at which the sample points below apply.
    float half;
    // At progress `half`: a pixel that shows and one that does not.
    int shownX, shownY, hiddenX, hiddenY;
};

} // namespace

TEST(QVMetalImageWipeFiltersTest, WipesShowWhatTheirProgressSays)
{
    const auto pic = filtertest::scene(40, 30);
    // On the 40 x 30 scene at progress 0.5, the downward wipe shows row 5 and hides row 25. The
    // closing runs the other way: 0 is the whole picture, and at 0.5 the centre still shows while
    // column 2 is gone.
    const WipeCase cases[] = {
        {"wipe down", [] { return QVMetalImageOpening01::create(); }, 0, 1, 0.5f, 20, 5, 20, 25},
        {"wipe right", [] { return QVMetalImageOpening02::create(); }, 0, 1, 0.5f, 5, 15, 35, 15},
        {"closing", [] { return QVMetalImageHorizontalClosing::create(); }, 0, 0, 0.5f, 20, 15, 2, 15},
        {"vertical open", [] { return QVMetalImageVerticleOpeningFilter::create(); }, 0.001f, 1, 0.5f, 20, 15, 20, 1},
    };
    for (const WipeCase& c : cases) {
        auto node = c.create();
        ASSERT_TRUE(node) << c.name;
        // Read before any setter runs, so this is the node's own starting value.
        EXPECT_EQ(node->aspectRatio(), c.defaultProgress) << c.name;
        ASSERT_FALSE(filtertest::render(node, pic).empty());
        EXPECT_EQ(firstFloat(node->aspectRatioBuffer()), c.defaultProgress) << c.name << ": first frame's buffer";

        node->setAspectRatio(c.neutral);
        EXPECT_EQ(filtertest::maxDifference(filtertest::render(node, pic), pic), 0) << c.name << " at its neutral progress";
        node->setAspectRatio(c.half);
        const auto out = filtertest::render(node, pic);
        EXPECT_EQ(out.at(c.shownX, c.shownY, 0), pic.at(c.shownX, c.shownY, 0)) << c.name;
        EXPECT_EQ(out.at(c.shownX, c.shownY, 3), 255) << c.name;
        EXPECT_EQ(out.at(c.hiddenX, c.hiddenY, 3), 0) << c.name << ": hidden parts are transparent";
    }
}

TEST(QVMetalImageWipeFiltersTest, ShakeMovesThePictureAlongItsAxis)
{
    const auto pic = filtertest::scene(40, 30);
    auto node = QVMetalImageShakeFilter::create();
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->isHorizental());
    EXPECT_LE(filtertest::maxDifference(filtertest::render(node, pic), pic), 1) << "progress 0 is the picture";
    EXPECT_EQ(firstFloat(node->horizentalBuffer()), 1.0f);
    node->setAspectRatio(1.0f / 16); // the first swing's peak
    auto out = filtertest::render(node, pic);
    EXPECT_GT(filtertest::maxDifference(out, pic), 10);
    // This needs a scene whose channel 1 is even along the row near this pixel; the vertical check
    // below needs the same of channel 0 down the column.
    EXPECT_LE(std::abs(out.at(20, 10, 1) - pic.at(20, 10, 1)), 1) << "a horizontal shake keeps each row's own rows";
    // Progress stays at 1/16, so the only change between the two renders is the axis.
    node->setIsHorizental(false);
    out = filtertest::render(node, pic);
    EXPECT_EQ(firstFloat(node->horizentalBuffer()), 0.0f);
    EXPECT_LE(std::abs(out.at(20, 10, 0) - pic.at(20, 10, 0)), 1) << "a vertical shake keeps each column's own columns";
    EXPECT_GT(filtertest::maxDifference(out, pic), 10);
}

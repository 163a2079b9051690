#include "filters/QVMetalImageDistortionFilters.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "BlurFilterTestSupport.h"

namespace {

struct Member {
    const char* name;
    std::function<std::shared_ptr<QVMetalImageOutput>()> create;
    // A pixel whose output is the input's pixel at another place: (x, y) reads (sx, sy); -1 skips.
    int x, y, sx, sy;
};

} // namespace

// Each distortion renders its role visibly: the output differs from the input, keeps its size, and where
// the mapping is exact (flip, mirror, video wall) a pixel comes from where the effect says.
TEST(QVMetalImageDistortionFiltersTest, EachMemberRendersItsRole)
{
    const auto pic = filtertest::scene(64, 48);
    const Member members[] = {
        {"flip", [] { return QVMetalImageFlipFilter::create(); }, 10, 3, 10, 44},
        {"mirror", [] { return QVMetalImageMirrorFilter::create(); }, 60, 20, 3, 20},
        {"triangle", [] { return QVMetalImageTriangleFilter::create(); }, -1, 0, 0, 0},
        {"swirl", [] { return QVMetalImageSwirlFilter::create(); }, 1, 1, 1, 1},
        {"fish eye", [] { return QVMetalImageFishEyeFilter::create(); }, -1, 0, 0, 0},
        {"wave", [] { return QVMetalImageWaveFilter::create(); }, -1, 0, 0, 0},
        {"tv wall", [] { return QVMetalImageTVWallFilter::create(); }, -1, 0, 0, 0},
        {"video wall", [] { return QVMetalImageVideoWallFilter::create(); }, -1, 0, 0, 0},
        {"whirlpool", [] { return QVMetalImageWhirlpoolFilter::create(); }, -1, 0, 0, 0},
        {"relief", [] { return QVMetalImageReliefFilter::create(); }, -1, 0, 0, 0},
    };
    for (const Member& m : members) {
        auto node = m.create();
        ASSERT_TRUE(node) << m.name;
        EXPECT_TRUE(node->cps()) << m.name;
        const auto out = filtertest::render(node, pic);
        ASSERT_EQ(out.w, 64) << m.name;
        ASSERT_EQ(out.h, 48) << m.name;
        int changed = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) changed += std::abs(out.at(x, y, 0) - pic.at(x, y, 0)) + std::abs(out.at(x, y, 1) - pic.at(x, y, 1)) > 8;
        EXPECT_GT(changed, 64 * 48 / 30) << m.name << ": the effect must show";
        if (m.x >= 0) {
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.at(m.x, m.y, c), pic.at(m.sx, m.sy, c), 2) << m.name << " channel " << c;
        }
        if (std::string(m.name) == "video wall") {
            for (int x = 0; x < 32; ++x)
                EXPECT_NEAR(out.at(x, 20, 0), out.at(63 - x, 20, 0), 1) << "copies meet mirrored at column " << x;
        }
        EXPECT_EQ(out.at(5, 5, 3), 255) << m.name << ": an opaque picture stays opaque";
    }
}


/*
 * Drives two-input filter nodes by hand, without a running pipeline. A texture goes into a slot
 * with setInputTexture and is then announced with renderToTextureAtTime for the same slot. The
 * first announcement parks its fences and returns an empty list; the second draws, returns the new
 * fence and hands a frame to the Frames counter. That counter has to be waited on before the
 * node's data is read. The helpers build solid textures and fixed-size nodes, so one pixel is
 * enough to judge a result.
 */
#include "filters/QVMetalImageTwoMergeFilter.h"

#include <gtest/gtest.h>

#include "../metal/MetalTestSupport.h"
#include "LayerTestSupport.h"
#include "filters/QVMetalImageAlphaBlendFilter.h"
#include "gpu/Buffer.h"
#include "gpu/Device.h"
#include "gpu/Fence.h"
#include "metal/QVMetalShared.h"

using namespace layertest;

namespace {

// The colour is given in the texture's byte order, blue first, so {0, 0, 255, 255} is opaque red.
std::shared_ptr<gpu::Texture> flatTexture(uint32_t w, uint32_t h, std::array<uint8_t, 4> bgra)
{
    auto t = QVMetalShared::sharedDevice()->newTexture(
        gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, w, h, false));
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) std::memcpy(&px[i], bgra.data(), 4);
    t->replaceRegion(gpu::Region::make2D(0, 0, w, h), 0, px.data(), size_t(w) * 4);
    return t;
}

template <class Filter>
std::shared_ptr<Filter> twoInput(uint32_t w, uint32_t h)
{
    auto f = Filter::create();
    // With automatic sizing off, the output keeps the size set on the next line, whatever size the
    // inputs have.
    f->setAutoSize(false);
    f->updateOutputSize(QSizeF(w, h));
    f->disableThirdFrameCheck();
    return f;
}

std::array<int, 4> firstPixel(const QByteArray& bgra)
{
    // The casts keep bytes above 127 from turning negative where char is signed, so 255 reads as
    // 255 and not -1.
    return {uint8_t(bgra[0]), uint8_t(bgra[1]), uint8_t(bgra[2]), uint8_t(bgra[3])};
}

} // namespace

TEST(QVMetalImageTwoMergeFilterTest, FirstArrivalKeepsFencesSecondRenders)
{
    auto merge = twoInput<QVMetalImageTwoMergeFilter>(8, 8);
    ASSERT_TRUE(merge);
    EXPECT_EQ(merge->nextAvailableTextureIndex(), 0);
    auto device = QVMetalShared::sharedDevice();
    auto a = device->newFence(), b = device->newFence();
    Frames frames;
    merge->setInputTexture(flatTexture(8, 8, {0, 0, 255, 255}), 0, nullptr);
    EXPECT_EQ(merge->nextAvailableTextureIndex(), 1);
    // Fence a is passed twice on purpose: {a, b, a} has to collapse to {b, a}, the later a
    // displacing the earlier one.
    EXPECT_TRUE(merge->renderToTextureAtTime(QVMediaTime::invalid(), QVFenceList{a, b, a}, 0, frames.hander()).empty());
    EXPECT_EQ(merge->inputFences(), (QVFenceList{b, a})) << "each fence once, the latest arrival last";
    EXPECT_EQ(frames.count.load(), 0);

    // The second arrival renders, waiting for the first arrival's fences (never updated here: the device
    // reports each wait it cannot meet).
    metaltest::LogCapture log;
    merge->setInputTexture(flatTexture(8, 8, {255, 0, 0, 128}), 1, nullptr);
    // The second arrival brings no fences of its own, so the waits counted below can only come
    // from the stored list.
    const QVFenceList made = merge->renderToTextureAtTime(QVMediaTime::invalid(), QVFenceList{}, 1, frames.hander());
    EXPECT_EQ(made.size(), 1u);
    ASSERT_TRUE(frames.waitFor(1));
    EXPECT_TRUE(merge->inputFences().empty());
    EXPECT_EQ(log.count(QStringLiteral("pass waits for fence %1 ").arg(a->identity())), 1);
    EXPECT_EQ(log.count(QStringLiteral("pass waits for fence %1 ").arg(b->identity())), 1);
    // Premultiplied blue at half alpha over opaque red.
    const auto px = firstPixel(merge->data());
    // Slot 1 lies over slot 0 and its colour is added unscaled: blue 255 + 0, red 0 + 255 * (1 -
    // 128/255) = 127, alpha 128 + 127 = 255.
    EXPECT_NEAR(px[0], 255, 1);
    EXPECT_NEAR(px[2], 127, 1);
    EXPECT_EQ(px[3], 255);
}

TEST(QVMetalImageTwoMergeFilterTest, DisabledSecondInputRendersFromSlotZeroAlone)
{
    auto merge = twoInput<QVMetalImageTwoMergeFilter>(8, 8);
    merge->disableSecondFrameCheck();
    auto source = flatSource(4, 4, {0, 255, 0, 255}); // resampled to the output's size
    source->addTarget(merge);
    Frames frames;
    source->processImageWithHander(frames.hander());
    ASSERT_TRUE(frames.waitFor(1));
    EXPECT_EQ(firstPixel(merge->data()), (std::array<int, 4>{0, 255, 0, 255}));
}

TEST(QVMetalImageTwoMergeFilterTest, MissingInputOfAnEnabledSlotFails)
{
    metaltest::LogCapture log;
    auto merge = twoInput<QVMetalImageTwoMergeFilter>(8, 8);
    Frames frames;
    merge->setInputTexture(flatTexture(8, 8, {1, 2, 3, 255}), 0, nullptr);
    merge->renderToTextureAtTime(QVMediaTime::invalid(), QVFenceList{}, 0, frames.hander());
    // Slot 1 is announced without a texture ever being set for it, which must give no fence, one
    // log entry and no frame.
    EXPECT_TRUE(merge->renderToTextureAtTime(QVMediaTime::invalid(), QVFenceList{}, 1, frames.hander()).empty());
    EXPECT_EQ(log.count(QStringLiteral("QVMetalImageTwoMergeFilter 渲染失败")), 1);
    EXPECT_EQ(frames.count.load(), 0);
    // The next pair starts afresh.
    merge->setInputTexture(flatTexture(8, 8, {1, 2, 3, 255}), 0, nullptr);
    merge->renderToTextureAtTime(QVMediaTime::invalid(), QVFenceList{}, 0, frames.hander());
    merge->setInputTexture(flatTexture(8, 8, {0, 0, 0, 0}), 1, nullptr);
    EXPECT_EQ(merge->renderToTextureAtTime(QVMediaTime::invalid(), QVFenceList{}, 1, frames.hander()).size(), 1u);
    EXPECT_TRUE(frames.waitFor(1));
    // The fully transparent upper input adds nothing and hides nothing, so the lower colour must
    // come back exactly.
    EXPECT_EQ(firstPixel(merge->data()), (std::array<int, 4>{1, 2, 3, 255}));
}

TEST(QVMetalImageTwoMergeFilterTest, AlphaBlendMixesByItsFactor)
{
    for (double mix : {0.0, 0.25, 1.0}) {
        auto blend = twoInput<QVMetalImageAlphaBlendFilter>(8, 8);
        ASSERT_TRUE(blend);
        blend->setMix(mix);
        Frames frames;
        blend->setInputTexture(flatTexture(8, 8, {200, 0, 40, 255}), 0, nullptr);
        blend->renderToTextureAtTime(QVMediaTime::invalid(), QVFenceList{}, 0, frames.hander());
        blend->setInputTexture(flatTexture(8, 8, {0, 100, 240, 255}), 1, nullptr);
        blend->renderToTextureAtTime(QVMediaTime::invalid(), QVFenceList{}, 1, frames.hander());
        ASSERT_TRUE(frames.waitFor(1));
        const auto px = firstPixel(blend->data());
        // At mix 0.25 the bytes are blue 150, green 25 and red 40 + 50 = 90; 0 and 1 give the slot
        // 0 and slot 1 colours unmixed.
        EXPECT_NEAR(px[0], 200 * (1 - mix), 1) << mix;
        EXPECT_NEAR(px[1], 100 * mix, 1) << mix;
        EXPECT_NEAR(px[2], 40 + 200 * mix, 1) << mix;
        float stored;
        std::memcpy(&stored, blend->buffer()->contents(), 4);
        // The double factor is stored as a four-byte float, so the comparison narrows mix in the
        // same way and can be exact.
        EXPECT_EQ(stored, float(mix));
    }
}

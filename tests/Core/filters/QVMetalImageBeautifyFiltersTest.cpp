#include "filters/QVMetalImageBeautifyCombineFilter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "BlurFilterTestSupport.h"
#include "filters/QVMetalImageBeautifyFilter.h"
#include "filters/QVMetalImageBeautifyFilterGroup.h"
#include "filters/QVMetalImageBilateralFilter.h"
#include "filters/QVMetalImageGrayscaleFilter.h"
#include "filters/QVMetalImageHSBFilter.h"
#include "filters/QVMetalImageToneFilters.h"

namespace {

// Counts the frames that reach it.
class CountingNode : public QVMetalImageOutput {
public:
    explicit CountingNode(Token t) : QVMetalImageOutput(t) {}
    using QVMetalImageOutput::renderToTextureAtTime;
    QVFenceList renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences, uint64_t index,
                                      const QVMetalImageHander& hander) override
    {
        ++frames;
        lastIndex = int64_t(index);
        return QVMetalImageOutput::renderToTextureAtTime(time, fences, index, hander);
    }
    std::atomic<int> frames{0};
    std::atomic<int64_t> lastIndex{-1};
};

std::shared_ptr<QVMetalImageInput> sourceOf(const filtertest::RgbaPicture& p)
{
    return QVMetalImageInput::inputWithTextureSize(QSizeF(p.w, p.h), p.rgba);
}

// One frame of `in` pushed into `entry`, read back from `exit` once `callbacks` frame callbacks came.
filtertest::RgbaPicture renderThrough(const filtertest::RgbaPicture& in, const QVMetalImageNode& entry,
                                  const std::shared_ptr<QVMetalImageOutput>& exit, int callbacks = 1)
{
    auto source = sourceOf(in);
    source->addTarget(entry);
    auto done = std::make_shared<std::atomic<int>>(0);
    source->processImageWithHander([done](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) { ++*done; });
    const bool ok = QVTest::waitUntil([&] { return done->load() >= callbacks; });
    source->removeTarget(entry);
    if (!ok) return {};
    filtertest::RgbaPicture out{int(exit->outputSize().width()), int(exit->outputSize().height()), exit->data()};
    if (out.rgba.size() != out.w * out.h * 4) return {};
    for (int i = 0; i < out.w * out.h; ++i) std::swap(out.rgba[i * 4], out.rgba[i * 4 + 2]);
    return out;
}

// Two flat halves (dark left, bright right) under a fixed grain of +-16: noise to smooth, one edge to keep.
filtertest::RgbaPicture grainyStep(int w, int h)
{
    return filtertest::draw(w, h, [w](int x, int y, int c) -> uint8_t {
        if (c == 3) return 255;
        const uint32_t hash = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(c) * 83492791u;
        const int grain = int((hash * 2654435761u) >> 27) - 16;
        return uint8_t(std::clamp((x < w / 2 ? 60 : 180) + grain, 0, 255));
    });
}

// The standard deviation of channel c over a rectangle.
double deviation(const filtertest::RgbaPicture& p, int c, int x0, int y0, int x1, int y1)
{
    const double m = filtertest::mean(p, c, x0, y0, x1, y1);
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += (p.at(x, y, c) - m) * (p.at(x, y, c) - m);
    return std::sqrt(sum / ((x1 - x0) * (y1 - y0)));
}

} // namespace

// The blend alone: it waits for all three inputs, then moves the picture towards the smoothed one by the
// degree where the edge map is dark and keeps it where the map is white.
TEST(QVMetalImageBeautifyFilterTest, BlendsBySmoothDegreeAwayFromEdges)
{
    constexpr int kW = 16, kH = 8;
    const auto smoothed = filtertest::draw(kW, kH, [](int, int, int c) -> uint8_t { return c == 3 ? 255 : 100; });
    const auto edges = filtertest::draw(kW, kH, [](int x, int, int c) -> uint8_t { return c == 3 || x < kW / 2 ? 255 : 0; });
    const auto picture = filtertest::draw(kW, kH, [](int, int, int c) -> uint8_t { return c == 3 ? 255 : 200; });
    struct Case {
        float degree;
        int flat; // expected where the edge map is dark
    };
    for (const Case& k : {Case{0.0f, 200}, Case{0.5f, 150}, Case{1.0f, 100}, Case{7.0f, 100}, Case{-3.0f, 200}}) {
        auto node = QVMetalImageBeautifyFilter::create();
        ASSERT_TRUE(node);
        EXPECT_EQ(node->smoothDegree(), 0.5f);
        node->setSmoothDegree(k.degree);
        auto s0 = sourceOf(smoothed), s1 = sourceOf(edges), s2 = sourceOf(picture);
        s0->addTarget(node);
        EXPECT_EQ(node->nextAvailableTextureIndex(), 0) << "an input lands only when its frame arrives";
        s1->addTarget(node, 1);
        s2->addTarget(node, 2);
        auto frames = std::make_shared<std::atomic<int>>(0);
        const QVMetalImageHander count = [frames](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) { ++*frames; };
        s0->processImageWithHander(count);
        EXPECT_EQ(node->nextAvailableTextureIndex(), 1);
        s1->processImageWithHander(count);
        EXPECT_EQ(node->nextAvailableTextureIndex(), 2);
        s2->processImageWithHander(count);
        ASSERT_TRUE(QVTest::waitUntil([&] { return frames->load() >= 1; })) << k.degree;
        EXPECT_EQ(frames->load(), 1) << "one render, on the last input";
        filtertest::RgbaPicture out{kW, kH, node->data()};
        ASSERT_EQ(out.rgba.size(), kW * kH * 4);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(out.at(2, 4, c), 200, 1) << "an edge keeps the picture; degree " << k.degree;
            EXPECT_NEAR(out.at(12, 4, c), k.flat, 1) << "degree " << k.degree;
        }
        EXPECT_EQ(out.at(12, 4, 3), 255);
    }
}

TEST(QVMetalImageBeautifyCombineFilterTest, ForwardsToItsChainAndKeepsItsDefaults)
{
    auto combine = QVMetalImageBeautifyCombineFilter::create();
    ASSERT_TRUE(combine);
    const auto nodes = combine->filterArray();
    ASSERT_EQ(nodes.size(), 10u);
    for (const auto& n : nodes) ASSERT_TRUE(n);
    EXPECT_EQ(nodes[0], QVMetalImageNode(combine->beautifyFilter()));
    EXPECT_EQ(nodes[1], QVMetalImageNode(combine->hsbFilter()));
    EXPECT_EQ(nodes[9], QVMetalImageNode(combine->nearbyFilter()));
    EXPECT_EQ(combine->lastFilter(), QVMetalImageNode(combine->hsbFilter()));

    // The creation settings of filter type 21.
    EXPECT_EQ(combine->beautifyFilter()->smoothDegree(), 0.5f);
    EXPECT_EQ(combine->firstBilateraFilter()->distanceFactor(), 2.0f);
    EXPECT_EQ(combine->suppressionFilter()->lowerThreshold(), 0.1f);
    EXPECT_EQ(combine->suppressionFilter()->upperThreshold(), 0.4f);
    auto expected = QVMetalImageHSBFilter::create();
    expected->adjustBrightness(1.1f);
    expected->adjustSaturation(1.1f);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(combine->hsbFilter()->matrix().m[i][j], expected->matrix().m[i][j]);

    // The inner links, in the order the entry informs them.
    const auto entryTargets = combine->inputTarget()->targets();
    ASSERT_EQ(entryTargets.size(), 3u);
    EXPECT_EQ(entryTargets[0], QVMetalImageNode(combine->firstBilateraFilter()));
    EXPECT_EQ(entryTargets[1], QVMetalImageNode(combine->grayScaleFilter()));
    EXPECT_EQ(entryTargets[2], QVMetalImageNode(combine->beautifyFilter()));
    EXPECT_EQ(combine->inputTarget()->targetTextureIndices(), (std::vector<int64_t>{0, 0, 2}));
    EXPECT_EQ(combine->nearbyFilter()->textureLocationForTarget(combine->beautifyFilter()), 1);
    EXPECT_EQ(combine->secondBilateraFilter()->textureLocationForTarget(combine->beautifyFilter()), 0);

    // Targets go to the HSB node; the combine node keeps none of its own.
    auto target = QVMetalImageOutput::create();
    combine->addTarget(target, 1);
    EXPECT_EQ(combine->textureLocationForTarget(target), 1);
    EXPECT_EQ(combine->hsbFilter()->textureLocationForTarget(target), 1);
    EXPECT_TRUE(combine->targets().empty());
    combine->removeTarget(target);
    EXPECT_EQ(combine->hsbFilter()->textureLocationForTarget(target), -1);

    // A size reaches the entry and every inner node at once; the combine node's own stays.
    const QSizeF own = combine->outputSize();
    combine->updateOutputSize(QSizeF(320, 180));
    EXPECT_EQ(combine->outputSize(), own);
    for (const auto& n : nodes) EXPECT_EQ(n->outputSize(), QSizeF(320, 180));
    EXPECT_EQ(combine->inputTarget()->outputSize(), QSizeF(320, 180));
    // The edge branch's two blurs both step along x; the bilateral passes four texels along x, then y.
    EXPECT_DOUBLE_EQ(combine->blurFilter1()->stepOffset().x(), 1.0 / 320);
    EXPECT_DOUBLE_EQ(combine->blurFilter2()->stepOffset().x(), 1.0 / 320);
    EXPECT_EQ(combine->blurFilter2()->stepOffset().y(), 0.0);
    EXPECT_DOUBLE_EQ(combine->firstBilateraFilter()->stepOffset().x(), 4.0 / 320);
    EXPECT_DOUBLE_EQ(combine->secondBilateraFilter()->stepOffset().y(), 4.0 / 180);
}

// One frame through the chain: the beautify blend renders once, after its other two inputs; grain on the
// flat halves is smoothed while the edge between them stays sharp; with no smoothing only the HSB step
// (brightness and saturation 1.1) is left.
TEST(QVMetalImageBeautifyCombineFilterTest, SmoothsFlatAreasAndKeepsTheEdge)
{
    constexpr int kW = 96, kH = 64;
    const auto in = grainyStep(kW, kH);
    auto combine = QVMetalImageBeautifyCombineFilter::create();
    ASSERT_TRUE(combine);
    auto counter = QVMetalImageOutput::make<CountingNode>();
    combine->beautifyFilter()->addTarget(counter);
    const auto out = renderThrough(in, combine, combine->hsbFilter(), 2);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.w, kW) << "the picture's size on the first frame";
    EXPECT_EQ(out.h, kH);
    EXPECT_EQ(counter->frames.load(), 1) << "the blend renders once per frame";

    for (const int x0 : {8, kW / 2 + 8}) {
        const double before = deviation(in, 1, x0, 8, x0 + 32, kH - 8);
        const double after = deviation(out, 1, x0, 8, x0 + 32, kH - 8);
        EXPECT_LT(after, before * 0.75) << "grain at x " << x0 << ": " << before << " -> " << after;
    }
    // Two texels either side of the edge keep their side's level (times the brightness step).
    EXPECT_LT(filtertest::mean(out, 1, kW / 2 - 3, 0, kW / 2 - 2, kH), 60 * 1.1 + 12);
    EXPECT_GT(filtertest::mean(out, 1, kW / 2 + 2, 0, kW / 2 + 3, kH), 180 * 1.1 - 12);

    // No smoothing: the picture through the HSB step alone.
    combine->beautifyFilter()->setSmoothDegree(0);
    combine->beautifyFilter()->removeTarget(counter);
    auto hsb = QVMetalImageHSBFilter::create();
    hsb->adjustBrightness(1.1f);
    hsb->adjustSaturation(1.1f);
    const auto reference = filtertest::render(hsb, in);
    const auto neutral = renderThrough(in, combine, combine->hsbFilter());
    EXPECT_LE(filtertest::maxDifference(neutral, reference), 1);
    EXPECT_GT(filtertest::maxDifference(neutral, in), 10);
}

// The group links the same chain behind a picture source, the blend's inputs at their own slots, and
// gives the combine node's picture.
TEST(QVMetalImageBeautifyFilterGroupTest, LinksBehindASourceLikeTheCombineNode)
{
    const auto in = grainyStep(48, 32);
    QVMetalImageBeautifyFilterGroup group;
    ASSERT_TRUE(group.beautifyFilter());
    auto source = sourceOf(in);
    group.setTarget(source);
    ASSERT_EQ(source->targets().size(), 1u) << "a pass-through node in front of the chain";
    const auto front = source->targets()[0];
    EXPECT_EQ(front->textureLocationForTarget(group.beautifyFilter()), 2);
    EXPECT_EQ(front->textureLocationForTarget(group.grayScaleFilter()), 0);
    EXPECT_EQ(group.nearbyFilter()->textureLocationForTarget(group.beautifyFilter()), 1);
    auto done = std::make_shared<std::atomic<bool>>(false);
    source->processImageWithHander([done](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) { *done = true; });
    ASSERT_TRUE(QVTest::waitUntil([&] { return done->load(); }));
    auto last = std::static_pointer_cast<QVMetalImageOutput>(group.lastFilter());
    const QByteArray fromGroup = last->data();

    auto combine = QVMetalImageBeautifyCombineFilter::create();
    const auto fromCombine = renderThrough(in, combine, combine->hsbFilter());
    filtertest::RgbaPicture groupPicture{48, 32, fromGroup};
    ASSERT_EQ(fromGroup.size(), 48 * 32 * 4);
    for (int i = 0; i < 48 * 32; ++i) std::swap(groupPicture.rgba[i * 4], groupPicture.rgba[i * 4 + 2]);
    EXPECT_EQ(filtertest::maxDifference(groupPicture, fromCombine), 0);
}

#include "filters/QVMetalImageMaskFilter.h"

#include <gtest/gtest.h>

#include <atomic>

#include <QDir>
#include <QPainter>

#include "BlurFilterTestSupport.h"
#include "filters/QVEngineBundle.h"
#include "filters/QVMetalImageMaskFilter2.h"
#include "gpu/Buffer.h"
#include "QVTestSupport.h"
#include "gpu/CommandBuffer.h"
#include "gpu/CommandQueue.h"
#include "gpu/Device.h"
#include "gpu/KernelRegistry.h"
#include "gpu/Texture.h"
#include "metal/QVMetalShared.h"

namespace {

QVTest::Gate deviceGate;

// Holds the device until the test opens deviceGate.
void heldCopy(const gpu::ComputeArguments&, const gpu::Tile&)
{
    deviceGate.wait();
}

} // namespace

GPU_REGISTER_KERNEL("QVMetalImageMaskFilterTestHeld", heldCopy)

namespace {

class HeldNode : public QVMetalImageOutput {
public:
    explicit HeldNode(Token t) : QVMetalImageOutput(t) {}

protected:
    bool loadCPS() override { return loadComputePipeline("QVMetalImageMaskFilterTestHeld"); }
};

// A white disc of half the side on black.
QImage disc(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(side / 4.0, side / 4.0, side / 2.0, side / 2.0));
    return image;
}

bool lookUpOfSize(const QVMetalImageMaskFilter& f, uint32_t side)
{
    auto t = f.lookUpTexture();
    return t && t->width() == side && t->height() == side;
}

} // namespace

TEST(QVMetalImageMaskFilterTest, StartsWithTheBundleMaskAndWrapsItsIndex)
{
    const QString root = QVTest::makeTempDir();
    QDir().mkpath(root + "/ZuravODADoziri.bundle/Masks");
    ASSERT_TRUE(disc(20).save(root + "/ZuravODADoziri.bundle/Masks/08.png"));
    qputenv("QUELLIX_RESOURCES", root.toUtf8());
    auto filter = QVMetalImageMaskFilter::create();
    qunsetenv("QUELLIX_RESOURCES");
    ASSERT_TRUE(filter);
    EXPECT_TRUE(lookUpOfSize(*filter, 20)) << "the engine bundle's mask until a mask picture is set";
    filter->setLookUpIndex(7);
    EXPECT_EQ(filter->lookUpIndex(), 2);
    filter->setMaskImage(QImage());
    EXPECT_FALSE(filter->lookUpTexture()) << "no mask picture drops the lookup texture";
    EXPECT_EQ(filter->chainRuns(), 0);
}

TEST(QVMetalImageMaskFilterTest, ChainRunsOnlyWhenItsInputsChange)
{
    auto filter = QVMetalImageMaskFilter::create();
    const QImage mask = disc(32);
    filter->setMaskImage(mask);
    EXPECT_EQ(filter->chainRuns(), 1);
    filter->setMaskImage(mask.copy());
    EXPECT_EQ(filter->chainRuns(), 1) << "an equal picture runs nothing";
    filter->setBlurStrength(2.0f);
    EXPECT_EQ(filter->chainRuns(), 2);
    filter->setBlurStrength(2.0005f);
    EXPECT_EQ(filter->chainRuns(), 2);
    EXPECT_EQ(filter->blurStrength(), 2.0f) << "small changes are not stored";
    filter->setBlurStrength(2.5f);
    EXPECT_EQ(filter->chainRuns(), 3);
    filter->setBlurStrength(1e9f); // a damaged document
    EXPECT_EQ(filter->blurStrength(), QVMetalImageMaskFilter::kMaxBlurStrength);
    EXPECT_TRUE(QVTest::waitUntil([&] { return lookUpOfSize(*filter, 32); }));
}

TEST(QVMetalImageMaskFilterTest, MasksThePictureAndInverts)
{
    auto filter = QVMetalImageMaskFilter::create();
    filter->setBlurStrength(0.005f); // below 0.01 the chain ends before the blurs: a hard edge
    filter->setMaskImage(disc(32));
    ASSERT_TRUE(QVTest::waitUntil([&] { return lookUpOfSize(*filter, 32); }));
    filter->setScaleX(1);
    filter->setScaleY(1);
    const auto white = filtertest::draw(48, 48, [](int, int, int) -> uint8_t { return 255; });
    auto out = filtertest::render(filter, white);
    ASSERT_FALSE(out.empty());
    EXPECT_GE(out.at(24, 24, 0), 250) << "inside the disc the picture shows";
    EXPECT_LE(out.at(2, 2, 0), 3) << "outside it nothing passes";
    EXPECT_LE(out.at(2, 2, 3), 3) << "premultiplied: alpha too";

    filter->setInvertMask(true);
    out = filtertest::render(filter, white);
    EXPECT_LE(out.at(24, 24, 0), 3);
    EXPECT_GE(out.at(2, 2, 0), 250);

    // Moved right by a quarter of the picture: the centre of the disc moves with it.
    filter->setInvertMask(false);
    filter->setX(0.25f);
    out = filtertest::render(filter, white);
    EXPECT_LE(out.at(14, 24, 0), 3);
    EXPECT_GE(out.at(36, 24, 0), 250);

    // A blurred edge: values between the two.
    filter->setX(0);
    filter->setBlurStrength(3.0f);
    ASSERT_TRUE(QVTest::waitUntil([&] { return filter->chainRuns() == 2 && lookUpOfSize(*filter, 32); }));
    EXPECT_TRUE(QVTest::waitUntil([&] {
        const auto o = filtertest::render(filter, white);
        return !o.empty() && o.at(24, 12, 0) > 20 && o.at(24, 12, 0) < 235;
    })) << "the soft edge reaches the lookup texture";
}

// A chain run that never finishes must not hold up the next one (nor the render queue behind it), and
// its late result must not replace the newer one.
TEST(QVMetalImageMaskFilterTest, AHangingChainRunIsBoundedAndSuperseded)
{
    auto filter = QVMetalImageMaskFilter::create();
    // The device keeps working, but no completion is delivered while the gate is closed.
    deviceGate.close();
    auto holder = QVMetalShared::sharedDevice()->newCommandQueue()->commandBuffer();
    holder->addCompletedHandler([](const std::shared_ptr<gpu::CommandBuffer>&) { deviceGate.wait(); });
    holder->commit();

    filter->setMaskImage(disc(16)); // this run cannot finish while completions are held
    filter->setMaskImage(disc(24)); // waits for it at most the bound, then goes ahead
    EXPECT_EQ(filter->chainRuns(), 2);
    deviceGate.open();
    ASSERT_TRUE(QVTest::waitUntil([&] { return lookUpOfSize(*filter, 24); }));
    QVTest::pumpFor(100);
    EXPECT_TRUE(lookUpOfSize(*filter, 24)) << "the superseded run's result is ignored";

    // And the filter keeps working.
    filter->setScaleX(1);
    filter->setScaleY(1);
    const auto out = filtertest::render(filter, filtertest::draw(24, 24, [](int, int, int) -> uint8_t { return 255; }));
    ASSERT_FALSE(out.empty());
    EXPECT_GE(out.at(12, 12, 1), 250);
}

// A mask drawn on a transparent ground gets a soft rim from the outline and feather stages: the merged
// lookup lets a little through just outside the shape; an opaque mask of the same shape gets its rim too.
TEST(QVMetalImageMaskFilterTest, AMaskWithTransparencyGetsAFeatheredRim)
{
    QImage clearDisc(32, 32, QImage::Format_ARGB32_Premultiplied);
    clearDisc.fill(Qt::transparent);
    {
        QPainter p(&clearDisc);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(8, 8, 16, 16));
    }
    const auto white = filtertest::draw(32, 32, [](int, int, int) -> uint8_t { return 255; });
    auto rimOf = [&](const QImage& mask) {
        auto filter = QVMetalImageMaskFilter::create();
        filter->setBlurStrength(0.005f); // the chain ends at the merge
        filter->setMaskImage(mask);
        EXPECT_TRUE(QVTest::waitUntil([&] { return lookUpOfSize(*filter, 32); }));
        filter->setScaleX(1);
        filter->setScaleY(1);
        return filtertest::render(filter, white);
    };
    const auto soft = rimOf(clearDisc), hard = rimOf(disc(32));
    ASSERT_FALSE(soft.empty());
    ASSERT_FALSE(hard.empty());
    EXPECT_GE(soft.at(16, 16, 0), 250);
    EXPECT_GT(soft.at(16, 7, 0), 20) << "the rim just outside the shape";
    EXPECT_LE(soft.at(16, 1, 0), 3) << "nothing far outside";
    EXPECT_GT(hard.at(16, 7, 0), 20) << "an opaque mask has its rim too";
    EXPECT_LE(hard.at(16, 1, 0), 3);
}

// A chain run whose frame a chain node drops (here the grey node, still busy with a frame of its own)
// ends at once: the next run neither waits for it nor needs fresh nodes, and frames go on rendering.
TEST(QVMetalImageMaskFilterTest, AFailedChainRunEndsAtOnce)
{
    auto filter = QVMetalImageMaskFilter::create();
    const auto grey = filter->grascaleFilter1();
    ASSERT_TRUE(grey);
    auto held = QVMetalImageOutput::make<HeldNode>();
    ASSERT_TRUE(held);
    deviceGate.close();
    auto source = QVMetalImageInput::inputWithTextureSize(QSizeF(4, 4), QByteArray(64, '\x7f'));
    source->addTarget(held);
    source->processImageWithHander(nullptr); // the device now waits at the gate
    auto busyDone = std::make_shared<std::atomic<bool>>(false);
    auto other = QVMetalImageInput::inputWithTextureSize(QSizeF(8, 8), QByteArray(256, '\x40'));
    other->addTarget(grey);
    // The grey node is in flight until the gate opens.
    other->processImageWithHander([busyDone](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) { *busyDone = true; });
    other->removeTarget(grey);

    const auto before = filter->lookUpTexture();
    filter->setMaskImage(disc(16)); // the grey node drops this run's frame
    EXPECT_EQ(filter->chainRuns(), 1);
    EXPECT_EQ(filter->lookUpTexture(), before) << "a failed run leaves the lookup texture";
    deviceGate.open();
    ASSERT_TRUE(QVTest::waitUntil([&] { return busyDone->load(); }));

    filter->setMaskImage(disc(24));
    EXPECT_EQ(filter->chainRuns(), 2);
    EXPECT_EQ(filter->grascaleFilter1(), grey) << "the failed run did not hold up the next one";
    ASSERT_TRUE(QVTest::waitUntil([&] { return lookUpOfSize(*filter, 24); }));
    filter->setScaleX(1);
    filter->setScaleY(1);
    const auto out = filtertest::render(filter, filtertest::draw(24, 24, [](int, int, int) -> uint8_t { return 255; }));
    ASSERT_FALSE(out.empty());
    EXPECT_GE(out.at(12, 12, 1), 250);
    EXPECT_LE(out.at(1, 1, 1), 3);
}

// The masks the bundle ships are opaque grey pictures: outlined and feathered, the lookup differs from the
// plain (grey) mask where the mask changes, within the outline's and the feather's reach, and nowhere else.
TEST(QVMetalImageMaskFilterTest, ABundleMaskOutlinedAndFeatheredDiffersOnlyAtItsEdge)
{
    const QImage bundleMask = QVEngineBundle::imageWithContentsOfFile(
        QVEngineBundle::pathForBundleFile(QStringLiteral("Masks/8.png")));
    ASSERT_FALSE(bundleMask.isNull()) << "the build makes the engine bundle";
    ASSERT_EQ(qAlpha(bundleMask.pixel(0, 0)), 255) << "an opaque mask";
    const QImage mask = bundleMask.scaled(96, 96, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    auto filter = QVMetalImageMaskFilter::create();
    filter->setBlurStrength(0.005f); // the chain ends at the merge
    filter->setMaskImage(mask);
    ASSERT_TRUE(QVTest::waitUntil([&] { return lookUpOfSize(*filter, 96); }));
    auto lookUp = filter->lookUpTexture();
    std::vector<uint8_t> bytes(size_t(96) * 96 * 4);
    lookUp->getBytes(bytes.data(), 96 * 4, gpu::Region::make2D(0, 0, 96, 96), 0);
    const auto grey = [&](int x, int y) { return qRed(mask.pixel(std::clamp(x, 0, 95), std::clamp(y, 0, 95))); };
    int edge = 0, changedAtEdge = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            // Within three texels of a change of the mask: the outline's 3 x 3 and the feather's 5 x 5 reach.
            int lo = 255, hi = 0;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx) lo = std::min(lo, grey(x + dx, y + dy)), hi = std::max(hi, grey(x + dx, y + dy));
            const int got = bytes[(size_t(y) * 96 + x) * 4 + 2];
            if (hi - lo <= 1) {
                ASSERT_LE(std::abs(got - grey(x, y)), 1) << "away from the edge at " << x << ", " << y;
            } else {
                ++edge;
                changedAtEdge += got - grey(x, y) >= 4;
            }
        }
    ASSERT_GT(edge, 0);
    EXPECT_GT(changedAtEdge, edge / 4) << "the outline brightens the mask at its edge";
}

// The sibling filter takes the mask picture itself: placed by its centre and scale it keeps the disc and
// drops the rest (the reverse when inverted), and a strength softens the disc's edge; its record is 24 bytes.
TEST(QVMetalImageMaskFilterTest, TheSimpleSiblingMasksByTheRawPicture)
{
    auto filter = QVMetalImageMaskFilter2::create();
    ASSERT_TRUE(filter);
    const auto white = filtertest::draw(32, 32, [](int, int, int) -> uint8_t { return 255; });
    filter->setMaskImage(disc(32));
    ASSERT_TRUE(filter->maskTexture());
    filter->center = QPointF(0.5, 0.5);
    filter->scale = QPointF(1, 1);
    auto out = filtertest::render(filter, white);
    ASSERT_FALSE(out.empty());
    EXPECT_GE(out.at(16, 16, 0), 250);
    EXPECT_LE(out.at(2, 2, 0), 3);
    ASSERT_TRUE(filter->buffer());
    EXPECT_EQ(filter->buffer()->length(), 24u);

    filter->invert = true;
    out = filtertest::render(filter, white);
    EXPECT_LE(out.at(16, 16, 0), 3);
    EXPECT_GE(out.at(2, 2, 0), 250);

    filter->invert = false;
    const auto hard = filtertest::render(filter, white);
    filter->setBlurStrength(3);
    EXPECT_EQ(filter->strength, 3.0f);
    const auto soft = filtertest::render(filter, white);
    // Just inside and just outside the disc's edge (radius 8 about 16, 16) the soft mask is in between.
    EXPECT_LT(soft.at(16, 10, 0), hard.at(16, 10, 0));
    EXPECT_GT(soft.at(16, 6, 0), hard.at(16, 6, 0));
    EXPECT_EQ(soft.at(16, 16, 0), hard.at(16, 16, 0));

    filter->setMaskImage(QImage());
    EXPECT_FALSE(filter->maskTexture());
    EXPECT_LE(filtertest::maxDifference(filtertest::render(filter, white), white), 0) << "no mask: unchanged";
}

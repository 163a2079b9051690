/*
 * Checks how QVFiltersManager turns a clip's render settings into a chain of filter nodes, and how
 * its one-shot calls filter a single picture. The chain tests wrap settings in a snapshot with
 * clipWith, pass it to setSource, build below an input node, and then look at links, node values
 * or rendered pixels. The settings must be in place before the build, which decides from them
 * which nodes to add. The one-shot tests need no manager object: they call static functions and
 * wait on a Result for the picture handed to its handler.
 */
#include "filters/QVFiltersManager.h"

#include <gtest/gtest.h>

#include <mutex>

#include "ColorFilterTestSupport.h"
#include "foundation/Dispatch.h"
#include "filters/QVMetalImageAdjustFilter.h"
#include "filters/QVMetalImageSharpenFilter.h"
#include "filters/QVMetalImageToneFilters.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVRenderParameter.h"

namespace {

// The setter runs on freshly created parameters, so a test names just the values it cares about
// and leaves the others at their defaults.
std::shared_ptr<QVClipSnapshot> clipWith(const std::function<void(QVRenderParameter&)>& set)
{
    auto settings = QVRenderParameter::create();
    set(*settings);
    auto clip = std::make_shared<QVClipSnapshot>();
    clip->renderParameter = settings;
    return clip;
}

// EXPECT instead of ASSERT lets one run report each of the 16 entries that is off, with its row
// and column. The tolerance absorbs rounding in the float products.
void expectMatrixEq(const QVColorMatrix& a, const QVColorMatrix& b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], 1e-5f) << i << "," << j;
}

using Result = filtertest::ImageResult;

} // namespace

TEST(QVFiltersManagerTest, NeutralSettingsAddNoStage)
{
    QVFiltersManager manager;
    auto input = QVMetalImageOutput::create();
    // A null input gives null back, even on a manager that has no source yet.
    EXPECT_EQ(manager.appendAdjustFilterRenderPipelForInput(nullptr), nullptr);
    // Small values of either sign still count as neutral: hue 0.01 adds no stage here, while hue
    // 0.02 in the next test does.
    manager.setSource(clipWith([](QVRenderParameter& p) { p.setHue(0.01); p.setContrast(-0.01); }));
    // With no stage to add, the end of the chain is the input itself, so a caller can link its
    // next node to the result without a special case.
    EXPECT_EQ(manager.appendAdjustFilterRenderPipelForInput(input), input);
    EXPECT_TRUE(input->targets().empty());
    EXPECT_FALSE(manager.adjustFilter1());
    EXPECT_FALSE(manager.lightShadowFilter());
    EXPECT_FALSE(manager.colorTmpFilter());
    EXPECT_FALSE(manager.sharpenFilter());
}

TEST(QVFiltersManagerTest, EachSettingCallsForItsOwnStage)
{
    // Each row changes one setting on an otherwise default clip. Hue, brightness, saturation,
    // lightness and contrast call for their stage by value alone, with no support flag set; the
    // other stages are called for by their support setting. The colour temperature's support
    // setting takes a number, and 0.5 is enough to switch it on.
    const struct {
        const char* name;
        std::function<void(QVRenderParameter&)> set;
        int stage; // 0 adjust, 1 highlight and shadow, 2 white balance, 3 sharpen
    } cases[] = {
        {"hue", [](QVRenderParameter& p) { p.setHue(0.02); }, 0},
        {"brightness", [](QVRenderParameter& p) { p.setBrightness(-3); }, 0},
        {"saturation", [](QVRenderParameter& p) { p.setSaturation(40); }, 0},
        {"lightness", [](QVRenderParameter& p) { p.setLightness(10); }, 0},
        {"contrast", [](QVRenderParameter& p) { p.setContrast(0.3); }, 0},
        {"shadow", [](QVRenderParameter& p) { p.setIsSupportShadow(true); }, 1},
        {"highlight", [](QVRenderParameter& p) { p.setIsSupportHighlight(true); }, 1},
        {"temperature", [](QVRenderParameter& p) { p.setIsSupportColorTemp(0.5); }, 2},
        {"tint", [](QVRenderParameter& p) { p.setIsSupportTint(true); }, 2},
        {"sharpen", [](QVRenderParameter& p) { p.setIsSupportSharpen(true); }, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager per case keeps nodes made for an earlier row from being mistaken for this
        // row's.
        QVFiltersManager manager;
        manager.setSource(clipWith(c.set));
        const auto nodes = manager.createSomeAdjustFilters();
        // Exactly one node proves that the setting does not pull in a second stage. The check also
        // has to precede the read of nodes[0].
        ASSERT_EQ(nodes.size(), 1u);
        // Filled after the build, because the accessors are empty until a stage has been made. The
        // order has to match the stage numbers in the case table.
        const QVMetalImageNode expected[] = {manager.adjustFilter1(), manager.lightShadowFilter(),
                                             manager.colorTmpFilter(), manager.sharpenFilter()};
        EXPECT_EQ(nodes[0], expected[c.stage]);
    }
}

TEST(QVFiltersManagerTest, StagesRunInOrderAndKeepTheirLinks)
{
    QVFiltersManager manager;
    // Switches on all four stages. Shadow 0.25 and highlight 0.75 differ, so swapping them on the
    // way to the node would show up below.
    manager.setSource(clipWith([](QVRenderParameter& p) {
        p.setHue(12);
        p.setIsSupportShadow(true);
        p.setShadow(0.25);
        p.setHighlight(0.75);
        p.setIsSupportColorTemp(1);
        p.setColorTemp(4000);
        p.setTint(10);
        p.setIsSupportSharpen(true);
        p.setSharpen(0.5);
    }));
    auto input = QVMetalImageOutput::create();
    const QVMetalImageNode last = manager.appendAdjustFilterRenderPipelForInput(input);
    auto adjust = manager.adjustFilter1();
    auto light = manager.lightShadowFilter();
    auto balance = manager.colorTmpFilter();
    auto sharpen = manager.sharpenFilter();
    ASSERT_TRUE(adjust && light && balance && sharpen);
    EXPECT_EQ(last, sharpen);
    // True only if the node has a single target, it is the expected one, and it is fed at slot 0.
    // A leftover or doubled link therefore fails as surely as a missing one.
    const auto linked = [](const std::shared_ptr<QVMetalImageOutput>& from, const QVMetalImageNode& to) {
        const auto t = from->targets();
        return t.size() == 1 && t[0] == to && from->textureLocationForTarget(to) == 0;
    };
    EXPECT_TRUE(linked(input, adjust));
    EXPECT_TRUE(linked(adjust, light));
    EXPECT_TRUE(linked(light, balance));
    EXPECT_TRUE(linked(balance, sharpen));
    // Highlight and shadow and sharpen commit synchronously; the adjust and white balance nodes
    // between them do not.
    EXPECT_TRUE(light->isSyncCommit());
    EXPECT_TRUE(sharpen->isSyncCommit());
    EXPECT_FALSE(adjust->isSyncCommit());
    EXPECT_FALSE(balance->isSyncCommit());
    EXPECT_FLOAT_EQ(light->shadows(), 0.25f);
    EXPECT_FLOAT_EQ(light->highlights(), 0.75f);
    EXPECT_FLOAT_EQ(balance->temperature(), 4000.0f);
    EXPECT_FLOAT_EQ(balance->tint(), 10.0f);
    EXPECT_FLOAT_EQ(sharpen->SharpenNess(), 0.5f);

    // A second build reuses the nodes and links; dropping the white balance links around it.
    EXPECT_EQ(manager.appendAdjustFilterRenderPipelForInput(input), sharpen);
    // Same pointer as after the first build, so values or links that others hold on this node stay
    // valid.
    EXPECT_EQ(manager.adjustFilter1(), adjust);
    EXPECT_TRUE(linked(light, balance));
    // These settings replace the earlier ones as a whole. With no colour temperature support the
    // light node's one target must become the sharpen node, which means its old link to the white
    // balance has to be removed as well.
    manager.setSource(clipWith([](QVRenderParameter& p) {
        p.setHue(12);
        p.setIsSupportShadow(true);
        p.setIsSupportSharpen(true);
    }));
    EXPECT_EQ(manager.appendAdjustFilterRenderPipelForInput(input), sharpen);
    EXPECT_TRUE(linked(light, sharpen));
}

TEST(QVFiltersManagerTest, AdjustNodeIsFilledFromTheSettings)
{
    auto node = QVMetalImageAdjustFilter::create();
    ASSERT_TRUE(node);
    // Hue terms on: hue, the brightness factor and the saturation, then the saturation once more.
    QVFiltersManager::adjustFilter(*node, *clipWith([](QVRenderParameter& p) {
        // The names cross over here: the brightness setting becomes a scale inside the matrix (50
        // gives 1.35), while lightness becomes the node's brightness value (-50 gives -0.5).
        // Saturation 90 gives the factor 1.5, and contrast passes through unchanged.
        p.setIsSupportHue(true);
        p.setHue(30);
        p.setBrightness(50);
        p.setSaturation(90);
        p.setIsSupportBrightness(true);
        p.setLightness(-50);
        p.setContrast(0.25);
    }));
    const QVColorMatrix s = QVColorMatrix::saturate(1.5f);
    // The factor s stands twice because saturation is applied among the hue terms and once more
    // after them. Dropping either one changes the look of clips that use the hue terms.
    expectMatrixEq(node->matrix(), QVColorMatrix::rotateHue(30) * QVColorMatrix::scale(1.35f, 1.35f, 1.35f) * s * s);
    EXPECT_DOUBLE_EQ(node->brightness(), -0.5);
    EXPECT_DOUBLE_EQ(node->contrast(), 0.25);

    // Hue terms off: the saturation alone; light terms off: no light values, not the node's preset ones.
    QVFiltersManager::adjustFilter(*node, *clipWith([](QVRenderParameter& p) {
        // The same node is filled again, so the -0.5 and 0.25 from the first call must be
        // overwritten. Hue 30 and lightness 40 are set without their support flags and have to be
        // ignored; saturation -90 still counts and gives 0.5.
        p.setHue(30);
        p.setSaturation(-90);
        p.setLightness(40);
    }));
    expectMatrixEq(node->matrix(), QVColorMatrix::saturate(0.5f));
    EXPECT_DOUBLE_EQ(node->brightness(), 0);
    EXPECT_DOUBLE_EQ(node->contrast(), 0);
}

TEST(QVFiltersManagerTest, TheStageChangesThePicture)
{
    QVFiltersManager manager;
    manager.setSource(clipWith([](QVRenderParameter& p) {
        p.setIsSupportBrightness(true);
        p.setLightness(30);
        p.setIsSupportSharpen(true);
        p.setSharpen(0.5);
    }));
    // The clip's first node already has its picture's size when the stage is linked below it.
    auto input = QVMetalImageOutput::create();
    const QImage picture = filtertest::testPicture();
    filtertest::render(input, picture);
    const auto last = manager.appendAdjustFilterRenderPipelForInput(input);
    // The picture is read from this node below, so the test stops here if the chain ends anywhere
    // else.
    ASSERT_EQ(last, manager.sharpenFilter());
    filtertest::render(input, picture);
    // Converted to a fixed format so that the pixel helpers read the same layout whatever format
    // the node returns.
    const QImage out = std::static_pointer_cast<QVMetalImageOutput>(last)->image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(out.size(), picture.size());
    EXPECT_GT(filtertest::meanLuma(out), filtertest::meanLuma(picture) + 40);
}

TEST(QVFiltersManagerTest, EveryFrameAskedForFromTheCallbackArrives)
{
    // The sharpen stage waits for its drawing; its frame callback must still come after the nodes above
    // have finished, or the next frame pushed from the callback finds them busy and is lost.
    QVFiltersManager manager;
    manager.setSource(clipWith([](QVRenderParameter& p) {
        p.setHue(20);
        p.setIsSupportShadow(true);
        p.setIsSupportColorTemp(1);
        p.setIsSupportSharpen(true);
        p.setSharpen(0.3);
    }));
    auto source = QVMetalImageInput::inputWithImage(filtertest::testPicture(320, 180));
    auto input = QVMetalImageOutput::create();
    source->addTarget(input);
    manager.appendAdjustFilterRenderPipelForInput(input);
    constexpr int kFrames = 30;
    // Shared with the callbacks, so the counter stays alive as long as one of them still holds it.
    auto done = std::make_shared<std::atomic<int>>(0);
    // Each callback pushes the next frame on the main queue, as a player or an export does.
    std::function<void()> push;
    // The function refers to itself, so it is declared first and captured by reference. Callbacks
    // 1 to 29 each queue another frame and callback 30 stops. Nothing else pushes frames, so a
    // single lost one ends the sequence and the wait below runs out.
    push = [&, done] {
        source->processImageWithHander([&, done](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) {
            // Queued instead of called directly, so the next push does not run nested inside the
            // callback of the frame before.
            if (++*done < kFrames) DispatchQueue::main()->async([&] { push(); });
        });
    };
    push();
    EXPECT_TRUE(QVTest::waitUntil([&] { return done->load() >= kFrames; }, 20000)) << done->load() << " frames";
    source->removeAllTargets();
}

TEST(QVFiltersManagerTest, OneShotFilteringKeepsTheSizeAndPassesTheOtherTypes)
{
    const QImage picture = filtertest::testPicture();
    for (int type : {2, 3, 9, 10}) {
        // A new Result for each call keeps one type's picture from being taken for the next one's.
        Result r;
        QVFiltersManager::filterWithImage(picture, type, r.handler());
        const QImage out = r.wait();
        EXPECT_EQ(out.size(), picture.size()) << type;
        EXPECT_GT(filtertest::maxDifference(out, picture), 4) << type;
    }
    // Types without a look, including a negative one, still call the handler and return the pixels
    // exactly as they came.
    for (int type : {0, 25, 39, -7}) {
        Result r;
        QVFiltersManager::filterWithImage(picture, type, 0.5, r.handler());
        EXPECT_EQ(filtertest::maxDifference(r.wait(), picture), 0) << type;
    }
    // With an intensity: 0 leaves the look out; the beautify type renders nothing and hands the picture back.
    Result none;
    // Type 2 visibly changes the picture in the first loop, so the zero difference here comes from
    // the intensity and not from the type.
    QVFiltersManager::filterWithImageIntensity(picture, 2, 0.0, none.handler());
    EXPECT_EQ(filtertest::maxDifference(none.wait(), picture), 0);
    Result beautify;
    QVFiltersManager::filterWithImageIntensity(picture, 21, 1.0, beautify.handler());
    EXPECT_EQ(filtertest::maxDifference(beautify.wait(), picture), 0);
}

TEST(QVFiltersManagerTest, OneShotLookupTables)
{
    // Type 10 has no table, yet it changes the picture in the test above, so a null table does not
    // mean a type without a look.
    EXPECT_TRUE(QVFiltersManager::lookupImageForFilterType(10).isNull());
    EXPECT_TRUE(QVFiltersManager::lookupImageForFilterType(21).isNull());
    const QString dir = QVTest::makeTempDir();
    const QString graded = dir + QStringLiteral("/warm.png");
    // The table adds 40 to red and leaves green and blue alone: red 100 becomes 140, and red 230
    // is held at 255.
    ASSERT_TRUE(filtertest::lookupTable([](int r, int g, int b) { return qRgb(std::min(255, r + 40), g, b); }).save(graded));
    const QImage picture = filtertest::testPicture();
    Result warm;
    QVFiltersManager::filterCustomLookUpImage(picture, graded, warm.handler());
    const QImage out = warm.wait();
    ASSERT_EQ(out.size(), picture.size());
    // The mean can rise by nearly 40 only while few pixels have red above 215, where the clamp
    // cuts the gain. A different test picture would have to respect that. Blue serves as the
    // control that must not move.
    EXPECT_NEAR(filtertest::meanChannel(out, 0), filtertest::meanChannel(picture, 0) + 40, 2);
    EXPECT_NEAR(filtertest::meanChannel(out, 2), filtertest::meanChannel(picture, 2), 1);

    // A path that holds no table leaves the picture as it is.
    Result missing;
    // The handler still has to be called when the table cannot be loaded, since the wait below
    // depends on it.
    QVFiltersManager::filterCustomLookUpImage(picture, dir + QStringLiteral("/none.png"), 1.0, missing.handler());
    EXPECT_EQ(filtertest::maxDifference(missing.wait(), picture), 0);
}

// The per-clip chain of QVFiltersManager with real nodes: which stages a clip gets, how the links and nodes
// survive rebuilds and new snapshots, the canvas size rules, the blurred background, and pictures through
// the chain.

#include "filters/QVFiltersManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "ColorFilterTestSupport.h"
#include "filters/QVCustomLookupFilter.h"
#include "filters/QVFilterNodeClasses.h"
#include "filters/QVMetalImageBeautifyCombineFilter.h"
#include "filters/QVMetalImageCanvasFilter.h"
#include "filters/QVMetalImageGaussianBlurFilter2.h"
#include "filters/QVMetalImageTailoringFilter.h"
#include "filters/QVMetalImageTwoMergeFilter.h"
#include "filters/QVMetalImageWipeFilters.h"
#include "foundation/Dispatch.h"
#include "gpu/Texture.h"
#include "model/QVAnimation.h"
#include "model/QVBackgroundFilter.h"
#include "model/QVCropFilter.h"
#include "model/QVFilterSource.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVKeyFramesPoint.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVRenderParameter.h"
#include "model/QVTransformParameter.h"

namespace {

constexpr int kW = 64, kH = 48;

// A node that counts how often it loses all its targets: a chain that keeps its links never calls it.
class CountingNode : public QVMetalImageOutput {
public:
    explicit CountingNode(Token t) : QVMetalImageOutput(t) {}
    static std::shared_ptr<CountingNode> create() { return make<CountingNode>(); }
    void removeAllTargets() override
    {
        ++relinks;
        QVMetalImageOutput::removeAllTargets();
    }
    std::atomic<int> relinks{0};
};

// A clip of the type that fills a kW x kH project, with new default picture settings.
std::shared_ptr<QVClipSnapshot> clipOf(qint32 sourceType, QSizeF project = QSizeF(kW, kH))
{
    auto clip = std::make_shared<QVClipSnapshot>();
    clip->sourceType = sourceType;
    clip->duration = 4;
    clip->baseFrame = QRectF(QPointF(0, 0), project);
    clip->projectVideoSize = project;
    clip->renderParameter = QVRenderParameter::create();
    return clip;
}

// A clip of the type on the lowest picture track with a blurred background of the radius.
std::shared_ptr<QVClipSnapshot> blurredClipOf(qint32 sourceType, double radius)
{
    auto clip = clipOf(sourceType);
    auto settings = QVRenderParameter::create();
    settings->backgroundFilter()->setBlurRadius(radius);
    settings->backgroundFilter()->setEnableBackGround(true);
    clip->renderParameter = settings;
    clip->canUseBackBlur = true;
    return clip;
}

// The same clip as the next snapshot brings it, with the given filters: new copies that answer the identities
// of the live filters.
std::shared_ptr<QVClipSnapshot> withFilters(const QVClipSnapshot& clip, const QList<std::shared_ptr<QVFilterSource>>& live)
{
    auto next = std::make_shared<QVClipSnapshot>(clip);
    auto settings = clip.renderParameter ? clip.renderParameter->copy() : QVRenderParameter::create();
    QList<std::shared_ptr<QVFilterSource>> copies;
    for (const auto& f : live) copies.append(f->snapshotCopy());
    settings->setFilters(copies);
    next->renderParameter = settings;
    return next;
}

std::shared_ptr<QVMetalImageOutput> asOutput(const QVMetalImageNode& node)
{
    return std::dynamic_pointer_cast<QVMetalImageOutput>(node);
}

// The picture through the whole chain, built below an input that already had a frame of the picture (as the
// clip render's first node has), and then pushed through once more.
QImage renderThrough(QVFiltersManager& manager, const QImage& picture)
{
    auto input = QVMetalImageOutput::create();
    filtertest::render(input, picture);
    const auto last = asOutput(manager.appendRenderPipelForInput(input));
    if (!last) return {};
    filtertest::render(input, picture);
    return last->image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

TEST(QVFilterChainTest, SoundClipsPassThroughAndEffectClipsGetTheirFilterOnly)
{
    QVFiltersManager sound;
    sound.setSource(clipOf(QVSource::kSourceTypeAudio));
    auto input = QVMetalImageOutput::create();
    EXPECT_EQ(sound.appendRenderPipelForInput(input), input);
    EXPECT_TRUE(input->targets().empty());
    EXPECT_FALSE(sound.cropFilter());
    EXPECT_EQ(sound.appendRenderPipelForInput(nullptr), nullptr);

    auto effect = clipOf(QVSource::kSourceTypeFilter);
    auto flip = QVFilterSource::filterWithType(26);
    effect->filterSource = flip->snapshotCopy();
    QVFiltersManager manager;
    manager.setSource(effect);
    const auto out = asOutput(manager.appendRenderPipelForInput(input));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->className(), QLatin1String("QVMetalImageFlipFilter"));
    EXPECT_EQ(input->targets(), std::vector<QVMetalImageNode>{out});
    EXPECT_FALSE(manager.cropFilter());
    EXPECT_FALSE(manager.canvasFilter());
    // A null input gives nothing for an effect clip.
    EXPECT_EQ(manager.appendRenderPipelForInput(nullptr), nullptr);
}

TEST(QVFilterChainTest, FullFrameClipEndsAtItsCropNode)
{
    QVFiltersManager manager;
    manager.setSource(clipOf(QVSource::kSourceTypeVideo));
    manager.setRenderSize(QSizeF(kW, kH));
    const QImage picture = filtertest::testPicture(kW, kH);
    const QImage out = renderThrough(manager, picture);
    ASSERT_TRUE(manager.cropFilter());
    EXPECT_EQ(manager.output(), QVMetalImageNode(manager.cropFilter()));
    EXPECT_FALSE(manager.canvasFilter());
    // A crop type of 0 still crops: the whole picture, fitted.
    EXPECT_EQ(manager.cropFilter()->cropRect(), QRectF(0, 0, 1, 1));
    EXPECT_TRUE(manager.cropFilter()->isAutoFit());
    EXPECT_LE(filtertest::maxDifference(out, picture), 2);

    // A crop node exists even without an input; the other stages answer nothing after it.
    QVFiltersManager empty;
    empty.setSource(clipOf(QVSource::kSourceTypeText));
    const auto crop = empty.appendClipRenderPipelForInput(nullptr);
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop, QVMetalImageNode(empty.cropFilter()));
    EXPECT_EQ(empty.appendFiltersRenderPipelForInput(nullptr), nullptr);
    EXPECT_EQ(empty.appendCanvasRenderPipelForInput(nullptr), nullptr);
}

TEST(QVFilterChainTest, WhatCallsForAPlacementNode)
{
    struct Case {
        const char* name;
        qint32 sourceType;
        std::function<void(QVClipSnapshot&)> change;
        bool placed;
    } cases[] = {
        {"video at full frame", QVSource::kSourceTypeVideo, [](QVClipSnapshot&) {}, false},
        {"image in fill mode", QVSource::kSourceTypeImage, [](QVClipSnapshot& c) { c.isFillMode = true; }, false},
        {"image not in fill mode", QVSource::kSourceTypeImage, [](QVClipSnapshot&) {}, true},
        {"text", QVSource::kSourceTypeText, [](QVClipSnapshot&) {}, true},
        {"smaller frame", QVSource::kSourceTypeVideo, [](QVClipSnapshot& c) { c.baseFrame = QRectF(0, 0, 32, 24); }, true},
        {"mirrored", QVSource::kSourceTypeVideo,
         [](QVClipSnapshot& c) {
             auto p = QVRenderParameter::create();
             p->setMirrorType(QVRenderParameter::kHorizontalMirror);
             c.renderParameter = p;
         },
         true},
        {"cropped", QVSource::kSourceTypeVideo,
         [](QVClipSnapshot& c) {
             auto p = QVRenderParameter::create();
             p->cropFilter()->setCropType(3);
             p->cropFilter()->setCropRect(QRectF(0.25, 0, 0.5, 1));
             c.renderParameter = p;
         },
         true},
    };
    for (const Case& c : cases) {
        auto clip = clipOf(c.sourceType);
        c.change(*clip);
        QVFiltersManager manager;
        manager.setSource(clip);
        auto input = QVMetalImageOutput::create();
        const auto out = manager.appendRenderPipelForInput(input);
        EXPECT_EQ(bool(manager.canvasFilter()), c.placed) << c.name;
        EXPECT_EQ(out == QVMetalImageNode(manager.canvasFilter()), c.placed) << c.name;
    }
}

TEST(QVFilterChainTest, PlacementTakesTheClipsStateAtTheTime)
{
    auto clip = clipOf(QVSource::kSourceTypeVideo);
    clip->baseFrame = QRectF(10, 10, 20, 10);
    auto transform = std::make_shared<QVTransformParameter>();
    transform->setScalePoint(QPointF(2, 1));
    transform->setRotate(15);
    transform->setAnchorPoint(QPointF(0.5, 0.5));
    clip->transformParameter = transform;
    auto settings = QVRenderParameter::create();
    settings->cropFilter()->setCropType(3);
    settings->cropFilter()->setCropRect(QRectF(0.5, 0, 0.5, 1));
    clip->renderParameter = settings;
    // Opacity key frames from 0 at the start to 1 at 4 seconds.
    auto keyFrames = QVKeyFramesParameter::create();
    QVKeyFramesPointList opacity;
    for (double t : {0.0, 4.0}) {
        auto p = QVKeyFramesPoint::create();
        p->setTime(t);
        p->setValue(t / 4);
        opacity.append(p);
    }
    keyFrames->setValueList(QVKeyFrameType::kOpacity, opacity);
    keyFrames->setKeyframePoints(opacity);
    clip->keyFrames = keyFrames;

    QVFiltersManager manager;
    manager.setSource(clip);
    manager.appendRenderPipelForTime(1.0, QVMetalImageOutput::create());
    const auto canvas = manager.canvasFilter();
    ASSERT_TRUE(canvas);
    // The right half of the picture, drawn where it lay: the frame moves by a quarter of the scaled width
    // and the transform shifts by it and scales to the half.
    EXPECT_EQ(canvas->frame(), QRectF(20, 10, 40, 10));
    EXPECT_EQ(canvas->renderTransform(), QTransform(0.5, 0, 0, 1, 10, 0));
    EXPECT_FLOAT_EQ(canvas->alpha(), 0.25f);
    EXPECT_FLOAT_EQ(canvas->rotate(), 15.0f);
    EXPECT_EQ(canvas->anchor(), QPointF(0.5, 0.5));
    EXPECT_TRUE(canvas->isFill());
    EXPECT_EQ(canvas->mirrorType(), 0);
}

TEST(QVFilterChainTest, CropTypesSetTheCropNode)
{
    struct Case {
        qint32 type;
        QRectF expected;
        bool autoFit;
    } cases[] = {{0, QRectF(0, 0, 1, 1), true}, {3, QRectF(0.1, 0.2, 0.5, 0.5), true}, {1, QRectF(0.1, 0.2, 0.5, 0.5), false}};
    for (const Case& c : cases) {
        auto clip = clipOf(QVSource::kSourceTypeVideo);
        auto p = QVRenderParameter::create();
        p->cropFilter()->setCropType(c.type);
        p->cropFilter()->setCropRect(QRectF(0.1, 0.2, 0.5, 0.5));
        clip->renderParameter = p;
        QVFiltersManager manager;
        manager.setSource(clip);
        manager.setOrientation(3);
        manager.appendClipRenderPipelForInput(QVMetalImageOutput::create());
        EXPECT_EQ(manager.cropFilter()->cropRect(), c.expected) << c.type;
        EXPECT_EQ(manager.cropFilter()->isAutoFit(), c.autoFit) << c.type;
        EXPECT_EQ(manager.cropFilter()->orientation(), 3) << c.type;
    }
}

TEST(QVFilterChainTest, LinksAndNodesStayAcrossBuildsAndSnapshots)
{
    const QList<std::shared_ptr<QVFilterSource>> live = {QVFilterSource::filterWithType(26), QVFilterSource::filterWithType(27),
                                                         QVFilterSource::filterWithType(5)};
    auto clip = withFilters(*clipOf(QVSource::kSourceTypeVideo), live);
    QVFiltersManager manager;
    manager.setSource(clip);
    auto input = CountingNode::create();
    const auto first = manager.appendRenderPipelForInput(input);
    ASSERT_EQ(manager.filters().size(), 3u);
    const auto nodes = manager.filters();
    const int relinks = input->relinks;
    // The crop node is followed by the three filters in list order, keyed by their filters' identities.
    EXPECT_EQ(manager.cropFilter()->targets(), std::vector<QVMetalImageNode>{nodes[0]});
    EXPECT_EQ(nodes[0]->targets(), std::vector<QVMetalImageNode>{nodes[1]});
    EXPECT_EQ(nodes[1]->targets(), std::vector<QVMetalImageNode>{nodes[2]});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(manager.cacheFilters().value(QString::number(live[i]->filterIdentity())), nodes[size_t(i)]);

    // The same model again, and then a new snapshot of it: same nodes, and no link is made again.
    EXPECT_EQ(manager.appendRenderPipelForInput(input), first);
    manager.setSource(withFilters(*clip, live));
    EXPECT_EQ(manager.appendRenderPipelForInput(input), first);
    EXPECT_EQ(manager.filters(), nodes);
    EXPECT_EQ(input->relinks, relinks);
    EXPECT_EQ(nodes[0]->targets(), std::vector<QVMetalImageNode>{nodes[1]});

    // Removing the middle filter joins its neighbours and drops its node.
    manager.setSource(withFilters(*clip, {live[0], live[2]}));
    manager.appendRenderPipelForInput(input);
    EXPECT_EQ(manager.filters(), (std::vector<std::shared_ptr<QVMetalImageOutput>>{nodes[0], nodes[2]}));
    EXPECT_EQ(nodes[0]->targets(), std::vector<QVMetalImageNode>{nodes[2]});
    EXPECT_FALSE(manager.cacheFilters().contains(QString::number(live[1]->filterIdentity())));

    // A changed filter gets its values on the node it had; a hidden one is left out.
    live[2]->setIntensity(0.3f);
    live[0]->setFilterHidden(true);
    manager.setSource(withFilters(*clip, live));
    manager.appendRenderPipelForInput(input);
    ASSERT_EQ(manager.filters().size(), 2u);
    EXPECT_EQ(manager.filters()[1], nodes[2]);
    EXPECT_EQ(manager.cropFilter()->targets(), std::vector<QVMetalImageNode>{manager.filters()[0]});
    EXPECT_EQ(manager.filters()[0]->className(), QLatin1String("QVMetalImageMirrorFilter"));
}

TEST(QVFilterChainTest, FiltersWithoutANodeAreLeftOut)
{
    // A custom table whose file is gone: a lookup node without a picture.
    auto lookup = std::dynamic_pointer_cast<QVCustomLookupFilter>(QVFilterSource::filterWithType(46));
    ASSERT_TRUE(lookup);
    lookup->setWannaLookUpPath(QStringLiteral("/nonexistent/table.png"));
    auto none = QVFilterSource::filterWithType(42);
    auto flip = QVFilterSource::filterWithType(26);
    auto clip = withFilters(*clipOf(QVSource::kSourceTypeVideo), {lookup, none, flip, flip});
    QVFiltersManager manager;
    manager.setSource(clip);
    manager.appendRenderPipelForInput(QVMetalImageOutput::create());
    // The same filter twice in the list is linked once.
    ASSERT_EQ(manager.filters().size(), 1u);
    EXPECT_EQ(manager.filters()[0]->className(), QLatin1String("QVMetalImageFlipFilter"));
    EXPECT_EQ(manager.cropFilter()->targets(), std::vector<QVMetalImageNode>{manager.filters()[0]});
    EXPECT_TRUE(manager.filters()[0]->targets().empty());
}

TEST(QVFilterChainTest, VideoEffectsFollowTheClipTime)
{
    auto wipe = QVFilterSource::filterWithType(47);
    const float stored = wipe->aspectRatio();
    QVFiltersManager manager;
    manager.setSource(withFilters(*clipOf(QVSource::kSourceTypeVideo), {wipe}));
    manager.appendRenderPipelForTime(1.0, QVMetalImageOutput::create());
    ASSERT_EQ(manager.filters().size(), 1u);
    auto* node = dynamic_cast<QVMetalImageOpening01*>(manager.filters()[0].get());
    ASSERT_NE(node, nullptr);
    EXPECT_FLOAT_EQ(node->aspectRatio(), 0.25f);
    // Times are kept within the clip.
    manager.appendRenderPipelForTime(9.0, manager.input());
    EXPECT_DOUBLE_EQ(manager.currentTime(), 4.0);
    EXPECT_FLOAT_EQ(node->aspectRatio(), 1.0f);
    // The snapshot's filter itself is never written.
    EXPECT_FLOAT_EQ(manager.source()->renderParameter->filters()[0]->aspectRatio(), stored);
    manager.appendRenderPipelForTime(-1.0, manager.input());
    EXPECT_FLOAT_EQ(node->aspectRatio(), 0.0f);
}

TEST(QVFilterChainTest, AnimationNodeFollowsTheAnimationKind)
{
    auto clip = clipOf(QVSource::kSourceTypeVideo);
    auto animation = QVAnimation::create();
    animation->setAnimationType(QVAnimation::kKindInOut);
    animation->setInAnimationTypeBaseType(2);
    animation->setInAnimationDuration(1);
    clip->animation = animation;
    QVFiltersManager manager;
    manager.setSource(clip);
    auto input = QVMetalImageOutput::create();
    manager.appendRenderPipelForTime(0.5, input);
    const QString expected = QVAnimation::filterClassName(animation->showTypeAtTime(0.5, 4));
    ASSERT_FALSE(expected.isEmpty());
    const auto node = asOutput(manager.animationFilter());
    ASSERT_TRUE(node);
    EXPECT_EQ(node->className(), expected);
    EXPECT_EQ(manager.cropFilter()->targets(), std::vector<QVMetalImageNode>{node});
    manager.appendRenderPipelForTime(0.7, input);
    EXPECT_EQ(manager.animationFilter(), QVMetalImageNode(node));
    // Past the entrance no animation runs: the crop node is the clip's output again.
    EXPECT_EQ(manager.appendRenderPipelForTime(2.0, input), QVMetalImageNode(manager.cropFilter()));
    EXPECT_FALSE(manager.animationFilter());
}

TEST(QVFilterChainTest, RenderSizeRulesOfTheCanvas)
{
    struct Case {
        QSizeF render, project;
        qint32 sourceType;
        QSize output;
        QSizeF canvas;
    } cases[] = {
        {QSizeF(0, 0), QSizeF(640, 360), QVSource::kSourceTypeText, QSize(640, 360), QSizeF(640, 360)},
        {QSizeF(320, 180), QSizeF(640, 360), QVSource::kSourceTypeText, QSize(320, 180), QSizeF(640, 360)},
        {QSizeF(1280, 720), QSizeF(640, 360), QVSource::kSourceTypeText, QSize(640, 360), QSizeF(640, 360)},
        // An image clip in a project without a size places itself on 1280 x 720.
        {QSizeF(0, 0), QSizeF(0, 0), QVSource::kSourceTypeImage, QSize(1280, 720), QSizeF(1280, 720)},
    };
    for (const Case& c : cases) {
        auto clip = clipOf(c.sourceType, c.project);
        clip->baseFrame = QRectF(0, 0, 100, 100);
        QVFiltersManager manager;
        manager.setSource(clip);
        manager.setRenderSize(c.render);
        manager.appendRenderPipelForInput(QVMetalImageOutput::create());
        ASSERT_TRUE(manager.canvasFilter());
        const auto texture = manager.canvasFilter()->outputTexture();
        ASSERT_TRUE(texture);
        EXPECT_EQ(QSize(int(texture->width()), int(texture->height())), c.output) << c.render.width();
        EXPECT_EQ(manager.canvasFilter()->projectSize(), c.canvas) << c.render.width();
        EXPECT_EQ(manager.videoSize(), c.canvas);
    }
    // Without a project the canvas is the render size.
    auto loose = clipOf(QVSource::kSourceTypeText);
    loose->projectVideoSize.reset();
    QVFiltersManager manager;
    manager.setSource(loose);
    manager.setRenderSize(QSizeF(200, 100));
    manager.appendRenderPipelForInput(QVMetalImageOutput::create());
    EXPECT_EQ(manager.canvasFilter()->projectSize(), QSizeF(200, 100));
}

TEST(QVFilterChainTest, BlurredBackgroundMergesUnderThePicture)
{
    auto clip = blurredClipOf(QVSource::kSourceTypeVideo, 3);
    QVFiltersManager manager;
    manager.setSource(clip);
    manager.setRenderSize(QSizeF(kW, kH));
    // A picture with sharp detail: its blur differs from it everywhere.
    const QImage picture = filtertest::testPicture(kW, kH);
    const QImage out = renderThrough(manager, picture);
    const auto blur = manager.gaussianBlurFilter();
    const auto merge = manager.blendFilter();
    ASSERT_TRUE(blur && merge);
    EXPECT_FALSE(manager.canvasFilter());
    EXPECT_EQ(manager.output(), QVMetalImageNode(merge));
    // The clip's own picture (its crop node's) lies at 1 over its blur at 0, which still hangs below it.
    const QVMetalImageNode crop = manager.cropFilter();
    EXPECT_EQ(blur->textureLocationForTarget(merge), 0);
    EXPECT_EQ(crop->textureLocationForTarget(merge), 1);
    EXPECT_GE(crop->textureLocationForTarget(blur), 0);
    EXPECT_LE(filtertest::maxDifference(out, picture), 2);

    // Rebuilding keeps it; switching the background off takes the blur away.
    manager.appendRenderPipelForInput(manager.input());
    EXPECT_EQ(blur->textureLocationForTarget(merge), 0);
    EXPECT_EQ(crop->textureLocationForTarget(merge), 1);
    auto plain = std::make_shared<QVClipSnapshot>(*clip);
    plain->canUseBackBlur = false;
    manager.setSource(plain);
    EXPECT_EQ(manager.appendRenderPipelForInput(manager.input()), crop);
    EXPECT_LT(crop->textureLocationForTarget(blur), 0);
}

TEST(QVFilterChainTest, BlurredBackgroundWithAPlacementNode)
{
    auto clip = blurredClipOf(QVSource::kSourceTypeImage, 2);
    clip->baseFrame = QRectF(16, 12, 32, 24);
    QVFiltersManager manager;
    manager.setSource(clip);
    manager.setRenderSize(QSizeF(kW, kH));
    const QImage picture = filtertest::testPicture(kW, kH);
    const QImage out = renderThrough(manager, picture);
    ASSERT_TRUE(manager.canvasFilter() && manager.blendFilter());
    const QVMetalImageNode merge = manager.blendFilter();
    EXPECT_EQ(manager.canvasFilter()->textureLocationForTarget(merge), 1);
    EXPECT_EQ(manager.gaussianBlurFilter()->textureLocationForTarget(merge), 0);
    const QVMetalImageNode stageInput = manager.cropFilter();
    EXPECT_GE(stageInput->textureLocationForTarget(manager.canvasFilter()), 0);
    EXPECT_GE(stageInput->textureLocationForTarget(manager.gaussianBlurFilter()), 0);
    // The blurred picture fills the canvas around the placed clip: nothing is left transparent.
    ASSERT_EQ(out.size(), QSize(kW, kH));
    EXPECT_EQ(qAlpha(out.pixel(1, 1)), 255);
    EXPECT_EQ(qAlpha(out.pixel(kW - 2, kH - 2)), 255);
}

TEST(QVFilterChainTest, AFilterChangesThePictureThroughTheChain)
{
    QVFiltersManager manager;
    manager.setSource(withFilters(*clipOf(QVSource::kSourceTypeVideo), {QVFilterSource::filterWithType(26)}));
    manager.setRenderSize(QSizeF(kW, kH));
    const QImage picture = filtertest::testPicture(kW, kH);
    const QImage out = renderThrough(manager, picture);
    ASSERT_EQ(out.size(), picture.size());
    // Upside down: the picture's green ramp runs the other way.
    EXPECT_LE(filtertest::maxDifference(out, picture.mirrored(false, true)), 2);
}

TEST(QVFilterChainTest, BuiltOnARenderQueueWhileFramesRender)
{
    // The chain is built and fed on one serial queue while the device renders; the model changes between
    // builds through new snapshots.
    const QList<std::shared_ptr<QVFilterSource>> live = {QVFilterSource::filterWithType(26), QVFilterSource::filterWithType(5),
                                                         QVFilterSource::filterWithType(47)};
    auto base = blurredClipOf(QVSource::kSourceTypeImage, 2);
    base->baseFrame = QRectF(8, 8, 48, 32);
    auto queue = DispatchQueue::createSerial(QStringLiteral("chain-test-render"));
    auto manager = std::make_shared<QVFiltersManager>();
    auto source = QVMetalImageInput::inputWithImage(filtertest::testPicture(kW, kH));
    auto input = QVMetalImageOutput::create();
    source->addTarget(input);
    constexpr int kFrames = 24;
    auto frames = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < kFrames; ++i) {
        // Every other frame without the background, every third without the preset filter.
        auto variant = std::make_shared<QVClipSnapshot>(*base);
        auto p = base->renderParameter->copy();
        p->backgroundFilter()->setBlurRadius(i % 2 ? 2 : 0);
        variant->renderParameter = p;
        auto clip = withFilters(*variant, i % 3 == 1 ? QList<std::shared_ptr<QVFilterSource>>{live[0], live[2]} : live);
        queue->async([manager, clip, source, input, frames, i] {
            manager->setSource(clip);
            manager->setRenderSize(QSizeF(kW, kH));
            const auto last = manager->appendRenderPipelForTime(i * 0.1, input);
            auto done = std::make_shared<DispatchSemaphore>(0);
            source->processImageWithHander([done](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) { done->signal(); });
            // The frame callback comes from the completion thread; the queue waits for it, bounded.
            if (done->wait(10.0)) ++*frames;
            (void)last;
        });
    }
    auto finished = std::make_shared<std::atomic<bool>>(false);
    queue->async([finished] { *finished = true; });
    EXPECT_TRUE(QVTest::waitUntil([&] { return finished->load(); }, 60000));
    EXPECT_EQ(frames->load(), kFrames);
    queue->sync([&] { source->removeAllTargets(); });
}

namespace {

// The beautify group node, counting how often the chain unlinks its targets.
class CountingCombine : public QVMetalImageBeautifyCombineFilter {
public:
    explicit CountingCombine(Token t) : QVMetalImageBeautifyCombineFilter(t) {}
    static std::shared_ptr<CountingCombine> create() { return make<CountingCombine>(); }
    void removeAllTargets() override
    {
        ++relinks;
        QVMetalImageBeautifyCombineFilter::removeAllTargets();
    }
    std::atomic<int> relinks{0};
};

// Makes the beautify node class a CountingCombine for the life of the object.
class CountingCombineClass {
public:
    CountingCombineClass() : previous_(QVFilterNodeClasses::nodeClass(kName).value_or(QVFilterNodeClass{}))
    {
        QVFilterNodeClasses::registerNode<CountingCombine>(kName, [](CountingCombine&, const QString&, const QVariant&) {});
    }
    ~CountingCombineClass() { QVFilterNodeClasses::registerNodeClass(kName, previous_); }
    CountingCombineClass(const CountingCombineClass&) = delete;
    CountingCombineClass& operator=(const CountingCombineClass&) = delete;

private:
    static inline const QString kName = QStringLiteral("QVMetalImageBeautifyCombineFilter");
    QVFilterNodeClass previous_;
};

} // namespace

// A clip that does not change keeps its graph: the beautify group hands its links to its last node, and the
// chain builder asks that node, so ten frames relink nothing after the first.
TEST(QVFilterChainTest, ASteadyClipWithBeautifyKeepsItsLinksFrameAfterFrame)
{
    CountingCombineClass counting;
    QVFiltersManager manager;
    manager.setSource(withFilters(*clipOf(QVSource::kSourceTypeVideo),
                                  {QVFilterSource::filterWithType(21), QVFilterSource::filterWithType(26)}));
    manager.setRenderSize(QSizeF(kW, kH));
    const QImage picture = filtertest::testPicture(kW, kH);
    auto input = CountingNode::create();
    filtertest::render(input, picture);
    manager.appendRenderPipelForTime(0, input);
    ASSERT_EQ(manager.filters().size(), 2u);
    auto combine = std::dynamic_pointer_cast<CountingCombine>(manager.filters()[0]);
    ASSERT_TRUE(combine);
    const int firstLinks = combine->relinks, inputLinks = input->relinks;
    const QVMetalImageNode output = manager.output();
    for (int frame = 1; frame <= 10; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(manager.appendRenderPipelForTime(frame / 30.0, input), output);
        filtertest::render(input, picture);
    }
    EXPECT_EQ(combine->relinks, firstLinks) << "the group's link to the next filter stood";
    EXPECT_EQ(input->relinks, inputLinks);
    EXPECT_EQ(combine->outputNode()->targets().size(), 1u);
}

// The glitch follows the frame's place on the timeline (1/30 s frames, repeating every nine): a clip at a
// frame whose entry slips the picture draws it slipped, and at an entry with no slip draws it as it is.
TEST(QVFilterChainTest, TheGlitchIsDrivenByTheFrameTime)
{
    QVFiltersManager manager;
    auto clip = clipOf(QVSource::kSourceTypeFilter);
    clip->filterSource = QVFilterSource::filterWithType(36);
    manager.setSource(clip);
    manager.setRenderSize(QSizeF(kW, kH));
    const QImage picture = filtertest::testPicture(kW, kH);
    auto input = QVMetalImageOutput::create();
    filtertest::render(input, picture);

    const auto frameAt = [&](double time) {
        const auto last = asOutput(manager.appendRenderPipelForTime(time, input));
        EXPECT_TRUE(last);
        filtertest::render(input, picture);
        return last ? last->image().convertToFormat(QImage::Format_ARGB32_Premultiplied) : QImage();
    };
    const QImage still = frameAt(0.0);    // frame 0: no slip, no colour separation
    const QImage slipped = frameAt(5 / 30.0); // frame 5: slips 0.4 of the height, colours 0.055 apart
    ASSERT_EQ(still.size(), picture.size());
    ASSERT_EQ(slipped.size(), picture.size());
    EXPECT_LE(filtertest::maxDifference(still, picture), 1);
    // Row y of the slipped picture shows row y + 0.4 H of the input (wrapping), in green.
    int rowsChanged = 0;
    for (int y = 0; y < kH; ++y) {
        bool differs = false;
        for (int x = 0; x < kW && !differs; ++x) differs = std::abs(qGreen(slipped.pixel(x, y)) - qGreen(picture.pixel(x, y))) > 8;
        rowsChanged += differs;
    }
    EXPECT_GT(rowsChanged, kH / 2) << "the rows slipped";
    const int source = (10 + int(0.4 * kH)) % kH;
    EXPECT_LE(std::abs(qGreen(slipped.pixel(kW / 2, 10)) - qGreen(picture.pixel(kW / 2, source))), 12);
}

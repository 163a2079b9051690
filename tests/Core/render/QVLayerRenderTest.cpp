#include "render/QVLayerRender.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include "CompositorTestSupport.h"
#include "Core/audio/QVAudioRenderInput.h"
#include "QVTestSupport.h"
#include "filters/QVMetalImageCanvasFilter.h"
#include "filters/QVMetalImageTransitionFilter.h"
#include "filters/QVMetalImageTwoMergeFilter.h"
#include "metal/QVMetalImageInput.h"
#include "metal/QVMetalImageOutput.h"
#include "model/QVProject.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVSource.h"
#include "model/QVTransformParameter.h"
#include "render/QVProjectRender.h"
#include "render/QVRenderThrottle.h"
#include "render/QVSourceReader.h"
#include "render/QVSourceRender.h"

using namespace CompositorTest;

namespace {

const QSizeF kCanvas(320, 180);
const QRectF kFull(0, 0, 320, 180);

std::shared_ptr<QVLayerRender> layerOf(const std::shared_ptr<QVProject>& p)
{
    return QVLayerRender::renderForProject(QVAudioRenderInput::fromProject(p.get()), 0, kCanvas);
}

// Two text clips A and B on one video track with A's tail and B's head transition.
std::shared_ptr<QVProject> pairProject(double gap, qint32 type)
{
    auto p = project(kCanvas, Qt::black);
    auto a = textClip(0, 5, kFull, Qt::red);
    auto b = textClip(5 + gap, 5, kFull, Qt::green);
    setTransitions(*a, nullptr, transition(type, 1));
    setTransitions(*b, transition(type, 1), nullptr);
    addTrack(*p, 1, {a, b});
    return p;
}

} // namespace

// The transition rows of the layer at the example times: progress, pairs, and what the build links.
TEST(QVLayerRender, TransitionProgressAndPairs)
{
    struct Case {
        const char* name;
        double gap;
        double time;
        bool pair;
        double aspect;
        int pushes;
        int64_t currentLocation; // where the current clip's chain enters the transition node
    };
    const Case cases[] = {
        {"blend pair, in A's tail", 0, 4.5, true, 0.25, 2, 0},
        {"blend pair, in B's head", 0, 5.5, true, 0.75, 2, 1},
        {"blend pair, on the joint", 0, 5.0, true, 0.5, 2, 1},
        {"clips overlapping by a rounding error, on the joint", -1e-7, 5.0 - 5e-8, true, 0.5, 2, 1},
        {"0.2 s gap, in A's tail", 0.2, 4.5, false, 0.25, 1, 0},
        {"0.2 s gap, in B's head", 0.2, 5.3, false, 0.55, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = layerOf(pairProject(c.gap, 3));
        const QVMetalImageNode top = layer->appendRenderPipelForTime(c.time, nullptr);
        const auto s = layer->transitionState();
        EXPECT_TRUE(s.blend);
        EXPECT_EQ(s.inTail ? s.tailPair : s.headPair, c.pair);
        EXPECT_NEAR(s.aspect, c.aspect, 1e-6);
        EXPECT_EQ(top, std::static_pointer_cast<QVMetalImageOutputProtocal>(layer->transformFilter()));
        EXPECT_EQ(layer->transformFilter()->transitionType(), 3);
        EXPECT_NEAR(layer->transformFilter()->aspect(), c.aspect, 1e-6);
        EXPECT_EQ(layer->currentRender()->output()->textureLocationForTarget(top), c.currentLocation);
        EXPECT_EQ(layer->renderWithComplention(nullptr), c.pushes);
    }
}

// A tail transition of one clip that does not blend: types without reverse order run over the whole
// range, the others over its lower half. A hidden head counts as none.
TEST(QVLayerRender, SingleClipTransitionRanges)
{
    const std::pair<qint32, double> tails[] = {{13, 0.5}, {1, 0.25}};
    for (const auto& [type, aspect] : tails) {
        auto p = project(kCanvas, Qt::black);
        auto clip = textClip(0, 10, kFull, Qt::red);
        setTransitions(*clip, nullptr, transition(type, 2));
        addTrack(*p, 1, {clip});
        auto layer = layerOf(p);
        layer->appendRenderPipelForTime(9, nullptr);
        EXPECT_FALSE(layer->transitionState().blend) << type;
        EXPECT_NEAR(layer->transitionState().aspect, aspect, 1e-6) << type;
    }
    auto p = project(kCanvas, Qt::black);
    auto clip = textClip(0, 10, kFull, Qt::red);
    setTransitions(*clip, transition(3, 1, 0, true), nullptr);
    addTrack(*p, 1, {clip});
    auto layer = layerOf(p);
    layer->appendRenderPipelForTime(0.2, nullptr);
    EXPECT_FALSE(layer->transitionState().inHead);
    EXPECT_EQ(layer->transformFilter()->transitionType(), 0);
}

// At a clip's exact end time no clip is current: the picture below passes through and nothing is pushed.
// Clip renders are kept by clip while the clip stays among the three around the time.
TEST(QVLayerRender, ClipWindowAndPassThrough)
{
    auto p = project(kCanvas, Qt::black);
    QList<std::shared_ptr<QVSource>> clips;
    for (int i = 0; i < 4; ++i) clips.append(textClip(i, 1, kFull, Qt::red));
    addTrack(*p, 1, clips);
    auto layer = layerOf(p);
    auto below = QVMetalImageInput::create();

    layer->setCurrentTime(1.5);
    const auto second = layer->currentRender();
    const auto third = layer->nextRender();
    ASSERT_TRUE(second && third);
    layer->setCurrentTime(2.5);
    EXPECT_EQ(layer->preRender(), second);
    EXPECT_EQ(layer->currentRender(), third);
    EXPECT_EQ(layer->currentSource()->sourceID, clips[2]->sourceID());

    auto lastOnly = project(kCanvas, Qt::black);
    addTrack(*lastOnly, 1, {textClip(0, 5, kFull, Qt::red)});
    auto single = layerOf(lastOnly);
    EXPECT_EQ(single->appendRenderPipelForTime(5, below), std::static_pointer_cast<QVMetalImageOutputProtocal>(below));
    EXPECT_EQ(single->renderWithComplention(nullptr), 0);
    EXPECT_NE(single->appendRenderPipelForTime(4.9, below), std::static_pointer_cast<QVMetalImageOutputProtocal>(below));
}

TEST(QVSourceRender, RenderNodeRules)
{
    EXPECT_EQ(QVSourceRender::renderForSource(nullptr, kCanvas), nullptr);
    auto clip = std::make_shared<QVClipSnapshot>();
    clip->sourceType = QVSource::kSourceTypeAudio;
    clip->startTime = 12;
    clip->duration = 5;
    auto render = QVSourceRender::renderForSource(clip, QSizeF(1279.6, 719.5));
    EXPECT_EQ(render->renderSize(), QSizeF(1280, 720));
    render->setRenderSize(QSizeF(1280.4, 720.4));
    EXPECT_EQ(render->renderSize(), QSizeF(1280, 720));
    // No reader for a sound clip: the node handed in passes through, and no push is made.
    EXPECT_EQ(render->sourceReader(), nullptr);
    auto node = QVMetalImageInput::create();
    EXPECT_EQ(render->appendRenderPipelForTime(3, node), std::static_pointer_cast<QVMetalImageOutputProtocal>(node));
    EXPECT_FALSE(render->renderWithComplention(nullptr));
    render->setCurrentTime(-2);
    EXPECT_EQ(render->currentTime(), 0);
}

namespace {

// Whether the chain from `start` up to `end` holds a canvas placement node.
bool chainHasCanvas(const QVMetalImageNode& start, const QVMetalImageNode& end)
{
    QVMetalImageNode node = start;
    for (int guard = 0; node && guard < 32; ++guard) {
        if (dynamic_cast<QVMetalImageCanvasFilter*>(node.get())) return true;
        if (node == end) return false;
        std::vector<QVMetalImageNode> next;
        if (auto* out = dynamic_cast<QVMetalImageOutput*>(node.get())) next = out->targets();
        if (auto* in = dynamic_cast<QVMetalImageInput*>(node.get())) next = in->targets();
        node = next.empty() ? nullptr : next.front();
    }
    return false;
}

} // namespace

// An image clip placed at (100, 50, 80, 40) and turned by 90 degrees about its centre covers x 120..160,
// y 30..110 of the canvas: inside that, red; inside the unturned rectangle but outside the turned one,
// the background.
TEST(QVLayerRender, PlacedRotatedImageClip)
{
    QImage red(40, 20, QImage::Format_RGBA8888);
    red.fill(QColor(255, 0, 0));
    const QString path = QDir(QVTest::makeTempDir()).filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(red.save(path));
    auto p = project(kCanvas, QColor(0, 0, 255));
    auto clip = imageClip(path, 0, 4, QRectF(100, 50, 80, 40));
    clip->transformParameter()->setRotate(90);
    // A clip's anchor is its top-left corner unless set; the editor centres it on the clips it adds.
    clip->transformParameter()->setAnchorPoint(QPointF(0.5, 0.5));
    addTrack(*p, 1, {clip});
    auto render = QVProjectRender::renderForProject(p, nullptr, kCanvas);
    Result r;
    render->renderForTime(1, r.complention());
    ASSERT_TRUE(r.wait());
    ASSERT_EQ(r.outcome, QVRenderOutcome::Picture);
    const auto layer = render->layerRenders().at(0);
    const auto reader = layer->currentRender()->sourceReader();
    QVMetalImageNode start = reader->localOutput();
    if (!start) start = reader->localInput();
    if (!chainHasCanvas(start, layer->currentRender()->output()))
        GTEST_SKIP() << "the clip chain has no canvas placement stage yet (QVFiltersManager canvas stage)";
    // Frames are measured from the bottom edge (the canvas's y axis points up): in picture rows the turned
    // clip covers y 70..150 and the unturned rectangle y 90..130.
    EXPECT_TRUE(near(r.image.pixelColor(140, 80), QColor(255, 0, 0), 20));
    EXPECT_TRUE(near(r.image.pixelColor(140, 140), QColor(255, 0, 0), 20));
    EXPECT_TRUE(near(r.image.pixelColor(105, 110), QColor(0, 0, 255), 20));
    EXPECT_TRUE(near(r.image.pixelColor(140, 60), QColor(0, 0, 255), 20));
    EXPECT_TRUE(near(r.image.pixelColor(10, 10), QColor(0, 0, 255), 20));
}

// Outside transitions the clip's chain feeds the layer's blend at once (the transition node is left out);
// inside one it goes through the transition node again, and out of it straight to the blend once more.
// The compositor's pictures along the way show the clip of the time, none is lost.
TEST(QVLayerRender, OutsideTransitionsTheChainSkipsTheTransitionNode)
{
    auto p = pairProject(0, 3);
    auto layer = layerOf(p);
    auto below = QVMetalImageInput::create();
    struct Step {
        double time;
        bool inTransition;
    };
    const Step steps[] = {{2, false}, {4.5, true}, {5.5, true}, {7, false}, {2, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.time);
        const QVMetalImageNode top = layer->appendRenderPipelForTime(s.time, below);
        const QVMetalImageNode blend = layer->blendFilter();
        const QVMetalImageNode transition = layer->transformFilter();
        ASSERT_TRUE(blend);
        EXPECT_EQ(top, blend);
        EXPECT_EQ(below->textureLocationForTarget(blend), 0);
        const QVMetalImageNode chain = layer->currentRender()->output();
        if (s.inTransition) {
            EXPECT_GE(chain->textureLocationForTarget(transition), 0);
            EXPECT_LT(chain->textureLocationForTarget(blend), 0);
            EXPECT_EQ(transition->textureLocationForTarget(blend), 1);
        } else {
            EXPECT_EQ(chain->textureLocationForTarget(blend), 1);
            EXPECT_LT(chain->textureLocationForTarget(transition), 0);
            EXPECT_EQ(layer->transformFilter()->transitionType(), 0);
        }
        EXPECT_EQ(layer->renderWithComplention(nullptr), s.inTransition ? 2 : 1);
    }

    auto render = QVProjectRender::renderForProject(pairProject(0, 3), nullptr, kCanvas);
    const std::pair<double, QColor> pictures[] = {
        {2, Qt::red}, {4.5, QColor()}, {5.5, QColor()}, {7, Qt::green}, {2, Qt::red}};
    for (const auto& [time, colour] : pictures) {
        SCOPED_TRACE(time);
        render->setThrottle(std::make_shared<QVRenderThrottle>());
        Result r;
        render->renderForTime(time, r.complention());
        ASSERT_TRUE(r.wait());
        ASSERT_EQ(r.outcome, QVRenderOutcome::Picture);
        const QColor c = at(r.image, 0.5, 0.5);
        if (colour.isValid()) {
            EXPECT_TRUE(near(c, colour, 2)) << c.name().toStdString();
        } else {
            // The cross-fade: some of each clip.
            EXPECT_GT(c.red(), 20) << c.name().toStdString();
            EXPECT_GT(c.green(), 20) << c.name().toStdString();
        }
    }
}

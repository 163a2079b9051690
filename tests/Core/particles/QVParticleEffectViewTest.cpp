/*
 * Checks the particle views through the numbers they put into their emitter layers and cells. A
 * view comes from the type factory, gets a frame and is started; start builds the emitter from the
 * size of the view, so the expected values follow from the frame chosen in each test. Later tests
 * cover stopping and rebuilding, resizing while running or paused, and drawing into an image to
 * see particles being born. The last one drives an emitter layer directly, without a view.
 */
#include "particles/QVParticleEffectView.h"

#include <cmath>
#include <functional>

#include <QPainter>

#include <gtest/gtest.h>

#include "foundation/MathConstants.h"
#include "particles/QVEmitterCell.h"
#include "particles/QVEmitterLayer.h"
#include "particles/QVParticleEffectViews.h"

namespace {

// Returns null when the factory gives nothing or a view of another class, so callers assert the
// result first. The frame is set before start because the emitter values are worked out from the
// view's size at that moment.
template <class T>
std::shared_ptr<T> started(int32_t type, double w, double h)
{
    auto view = std::dynamic_pointer_cast<T>(QVParticleEffectView::particleEffectViewWithType(type));
    if (!view) return nullptr;
    view->setFrame(QRectF(0, 0, w, h));
    view->start();
    return view;
}

QString text(const char* s)
{
    return QString::fromLatin1(s);
}

} // namespace

TEST(QVParticleEffectView, FactoryMakesTheViewOfEachType)
{
    for (int32_t type : {0, 9, -1}) EXPECT_FALSE(QVParticleEffectView::particleEffectViewWithType(type)) << type;
    // Kept in type order, since the loop below looks up entry type − 1.
    const std::function<bool(QVParticleEffectView*)> isClass[] = {
        [](QVParticleEffectView* v) { return dynamic_cast<QVSnowEffectView*>(v) != nullptr; },
        [](QVParticleEffectView* v) { return dynamic_cast<QVRainEffectView*>(v) != nullptr; },
        [](QVParticleEffectView* v) { return dynamic_cast<QVSmallRainEffectView*>(v) != nullptr; },
        [](QVParticleEffectView* v) { return dynamic_cast<QVFireworksEffectView*>(v) != nullptr; },
        [](QVParticleEffectView* v) { return dynamic_cast<QVColorBallEffectView*>(v) != nullptr; },
        [](QVParticleEffectView* v) { return dynamic_cast<QVRibbonEffectView*>(v) != nullptr; },
        [](QVParticleEffectView* v) { return dynamic_cast<QVBubbleEffectView*>(v) != nullptr; },
        [](QVParticleEffectView* v) { return dynamic_cast<QVFlushEffectView*>(v) != nullptr; },
    };
    for (int32_t type = 1; type <= 8; ++type) {
        auto view = QVParticleEffectView::particleEffectViewWithType(type);
        ASSERT_TRUE(view) << type;
        EXPECT_TRUE(isClass[type - 1](view.get())) << type;
        EXPECT_EQ(view->autoresizingMask(), 18) << type;
        // The emitter is made by start, not by the factory.
        EXPECT_FALSE(view->mitterLayer()) << "no emitter before start";
        EXPECT_FALSE(view->isReverseDirection());
    }
}

TEST(QVParticleEffectView, SnowValuesScaleWithTheHeight)
{
    struct Case {
        double height;
        float lifetime, velocity, scale;
    };
    // The scale factor is height / 400. At 200 it is 0.5, so lifetime 60 becomes 30, velocity 10
    // becomes 5 and scale 0.02 becomes 0.01.
    for (const Case& c : {Case{400, 60, 10, 0.02f}, Case{200, 30, 5, 0.01f}}) {
        auto view = started<QVSnowEffectView>(1, 300, c.height);
        ASSERT_TRUE(view);
        const auto& cell = *view->snowflake;
        EXPECT_FLOAT_EQ(cell.lifetime, c.lifetime);
        EXPECT_FLOAT_EQ(float(cell.velocity), c.velocity);
        EXPECT_FLOAT_EQ(float(cell.scale), c.scale);
        // Velocity / 10 gives the scale factor back: at height 200 the range is 50 × 0.5 = 25 and
        // the acceleration −6 × 0.5 = −3.
        EXPECT_FLOAT_EQ(float(cell.velocityRange), 50 * c.velocity / 10);
        EXPECT_FLOAT_EQ(float(cell.yAcceleration), -6 * c.velocity / 10);
        EXPECT_EQ(cell.name, QStringLiteral("snow"));
        // The birth rate and the emission angle are the same at both heights; they do not scale.
        EXPECT_FLOAT_EQ(cell.birthRate, 50);
        EXPECT_DOUBLE_EQ(cell.emissionRange, kPi / 2);
        EXPECT_FALSE(cell.contents.isNull()) << "snow.png from the engine bundle";
        const auto& layer = *view->mitterLayer();
        // The emitter sits at half the width and at y equal to the height, and the negative y
        // acceleration pulls flakes from there back towards 0.
        EXPECT_EQ(layer.emitterPosition, QPointF(150, c.height));
        EXPECT_EQ(layer.emitterSize, QSizeF(300, c.height));
        EXPECT_EQ(layer.emitterShape, text(kQVEmitterLayerLine));
        EXPECT_EQ(layer.emitterMode, text(kQVEmitterLayerSurface));
        EXPECT_EQ(layer.shadowColor, QColor(Qt::white));
        EXPECT_EQ(layer.shadowOpacity, 1.0f);
    }
}

// Every view at its reference height (k = 1) and at a different one, against the listed values.
TEST(QVParticleEffectView, EachViewSetsItsEmitterValues)
{
    {
        auto v = started<QVRainEffectView>(2, 300, 300); // k = 0.5
        ASSERT_TRUE(v);
        // Half the width, and 20 past the height of 300, so drops are born outside the view.
        EXPECT_EQ(v->mitterLayer()->emitterPosition, QPointF(150, 320));
        EXPECT_FLOAT_EQ(v->rainCell->speed, 0.5f);
        EXPECT_FLOAT_EQ(float(v->rainCell->yAcceleration), -1000);
        EXPECT_FLOAT_EQ(v->rainCell->lifetime, 20);
        EXPECT_FLOAT_EQ(v->rainCell->birthRate, 90);
        EXPECT_FLOAT_EQ(float(v->rainCell->scale), 0.04f);
    }
    {
        // The reference height for this view, so the cell values appear unscaled. The emitter is
        // 600 wide although the view is only 500.
        auto v = started<QVSmallRainEffectView>(3, 500, 600);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->mitterLayer()->emitterSize, QSizeF(600, 600));
        EXPECT_FLOAT_EQ(v->rainCell->speed, 5);
        EXPECT_FLOAT_EQ(float(v->rainCell->xAcceleration), 80);
        EXPECT_FLOAT_EQ(float(v->rainCell->yAcceleration), -600);
        EXPECT_FLOAT_EQ(float(v->rainCell->scale), 0.5f);
    }
    {
        auto v = started<QVFireworksEffectView>(4, 1000, 700);
        ASSERT_TRUE(v);
        const auto& layer = *v->mitterLayer();
        EXPECT_EQ(layer.emitterSize, QSizeF(100, 0));
        EXPECT_EQ(layer.emitterPosition, QPointF(500, 0));
        EXPECT_EQ(layer.renderMode, text(kQVEmitterLayerAdditive));
        // The cells form a chain: the layer emits the shoot cell, which emits the explode cell,
        // which emits the spark cell. Comparing pointers proves that the view's members are the
        // very cells in that chain, so changing a member changes what is emitted.
        ASSERT_EQ(layer.emitterCells.size(), 1u);
        EXPECT_EQ(layer.emitterCells[0], v->shootCell) << "the layer emits only the shoot cell";
        ASSERT_EQ(v->shootCell->emitterCells.size(), 1u);
        EXPECT_EQ(v->shootCell->emitterCells[0], v->explodeCell);
        EXPECT_EQ(v->explodeCell->emitterCells[0], v->sparkCell);
        EXPECT_FLOAT_EQ(float(v->shootCell->velocity), -400);
        EXPECT_FLOAT_EQ(v->shootCell->color[3], 0.75f);
        EXPECT_FLOAT_EQ(v->shootCell->lifetime, 1.02f);
        EXPECT_FLOAT_EQ(v->explodeCell->redSpeed, -1.5f);
        EXPECT_FLOAT_EQ(v->sparkCell->birthRate, 200);
        EXPECT_FLOAT_EQ(float(v->sparkCell->velocity), 125);
        EXPECT_FLOAT_EQ(float(v->sparkCell->yAcceleration), -75);
        // The explode cell has no image of its own; it is the link that carries the sparks.
        EXPECT_TRUE(v->explodeCell->contents.isNull());
    }
    {
        auto v = started<QVColorBallEffectView>(5, 400, 200); // k = 0.5
        ASSERT_TRUE(v);
        const auto& layer = *v->mitterLayer();
        // Outside the 400 by 200 view, 100 past its height.
        EXPECT_EQ(layer.emitterPosition, QPointF(360, 300));
        EXPECT_EQ(layer.emitterShape, text(kQVEmitterLayerPoint));
        EXPECT_EQ(layer.emitterMode, text(kQVEmitterLayerPoints));
        EXPECT_EQ(v->emitterCell->name, QStringLiteral("colorBallCell"));
        EXPECT_DOUBLE_EQ(v->emitterCell->emissionLongitude, kPi);
        EXPECT_FLOAT_EQ(v->emitterCell->lifetime, 10);
        EXPECT_FLOAT_EQ(float(v->emitterCell->scaleSpeed), 0.01f);
        EXPECT_FLOAT_EQ(v->emitterCell->redRange, 5);
    }
    {
        auto v = started<QVRibbonEffectView>(6, 400, 400);
        ASSERT_TRUE(v);
        const auto& cells = v->mitterLayer()->emitterCells;
        // Must stop the test on a mismatch, as the loop indexes three cells and three colours in
        // step.
        ASSERT_EQ(cells.size(), 3u);
        const QColor colours[] = {QColor(255, 0, 139), QColor(251, 197, 13), QColor(50, 170, 207)};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(cells[i]->name, QStringLiteral("ribbon"));
            EXPECT_EQ(cells[i]->contents.size(), QSize(13, 20));
            // The middle of the 13 by 20 image, well away from its edges.
            EXPECT_EQ(cells[i]->contents.pixelColor(6, 10), colours[i]);
            EXPECT_FLOAT_EQ(cells[i]->lifetime, 50);
            EXPECT_FLOAT_EQ(float(cells[i]->yAcceleration), -9.8f);
        }
    }
    {
        auto v = started<QVBubbleEffectView>(7, 400, 800); // k = 2
        ASSERT_TRUE(v);
        // Half the width, and 100 below y = 0: bubbles start outside the view and the positive y
        // acceleration carries them in.
        EXPECT_EQ(v->mitterLayer()->emitterPosition, QPointF(200, -100));
        EXPECT_FLOAT_EQ(v->leftCell->lifetime, 40);
        EXPECT_FLOAT_EQ(v->rightCell->lifetime, 0) << "the right cell keeps the default lifetime";
        // With a base lifetime of 0, the right cell's particles live only by what this range adds.
        EXPECT_FLOAT_EQ(v->rightCell->lifetimeRange, 120);
        // The two cells mirror each other in x, with equal and opposite accelerations.
        EXPECT_FLOAT_EQ(float(v->leftCell->xAcceleration), -1);
        EXPECT_FLOAT_EQ(float(v->rightCell->xAcceleration), 1);
        EXPECT_FLOAT_EQ(float(v->rightCell->yAcceleration), 6);
    }
    {
        auto v = started<QVFlushEffectView>(8, 100, 500);
        ASSERT_TRUE(v);
        ASSERT_TRUE(v->emitterLayer2());
        // The flush view runs two emitters, one at y = 0 and one at the full height. Both stand at
        // 1.2 × the width, here 120, just outside the view.
        EXPECT_EQ(v->mitterLayer()->emitterPosition, QPointF(120, 0));
        EXPECT_EQ(v->emitterLayer2()->emitterPosition, QPointF(120, 500));
        EXPECT_FLOAT_EQ(v->flushCell->birthRate, 0.8f);
        EXPECT_FLOAT_EQ(v->flushCell->lifetime, 40);
        EXPECT_FLOAT_EQ(float(v->flushCell2->velocity), 400);
        EXPECT_FLOAT_EQ(float(v->flushCell2->xAcceleration), -500);
        EXPECT_EQ(v->sublayers().size(), 2u);
    }
}

TEST(QVParticleEffectView, RadiationEmitterKeepsTheViewsProportions)
{
    // Built directly, as no type number in the factory's table leads to this class.
    QVRadiationEffectView view;
    view.setFrame(QRectF(0, 0, 1920, 1080));
    view.start();
    const auto& layer = *view.mitterLayer();
    // The emitter is 70 high and takes the view's proportions: 70 × 1920 / 1080 = 124.44.
    EXPECT_NEAR(layer.emitterSize.width(), 124.44, 0.01);
    EXPECT_NEAR(layer.emitterSize.height(), 70, 1e-4);
    EXPECT_EQ(layer.emitterPosition, QPointF(960, 540));
    EXPECT_EQ(layer.emitterShape, text(kQVEmitterLayerCircle));
    EXPECT_EQ(layer.emitterMode, text(kQVEmitterLayerOutline));
    ASSERT_EQ(layer.emitterCells.size(), 1u);
    const QImage bars = layer.emitterCells[0]->contents;
    ASSERT_EQ(bars.size(), QSize(90, 6));
    // The x values 15, 45 and 75 are the centres of the three 30-pixel thirds of the image: red,
    // green, blue.
    EXPECT_EQ(bars.pixelColor(15, 3).red(), 255);
    EXPECT_EQ(bars.pixelColor(45, 3).green(), 255);
    EXPECT_EQ(bars.pixelColor(75, 3).blue(), 255);
    // The tolerance leaves room for alpha being rounded to an 8-bit step.
    EXPECT_NEAR(bars.pixelColor(75, 3).alphaF(), 0.6, 0.01);
}

TEST(QVParticleEffectView, StartStopAndRebuild)
{
    auto snow = started<QVSnowEffectView>(1, 200, 200);
    ASSERT_TRUE(snow);
    const auto first = snow->mitterLayer();
    snow->start();
    EXPECT_EQ(snow->mitterLayer(), first) << "start twice builds one emitter";
    EXPECT_EQ(snow->sublayers().size(), 1u);
    snow->stop();
    EXPECT_FALSE(snow->mitterLayer());
    EXPECT_TRUE(snow->sublayers().empty());
    snow->start();
    ASSERT_TRUE(snow->mitterLayer());
    EXPECT_NE(snow->mitterLayer(), first);

    auto flush = started<QVFlushEffectView>(8, 200, 200);
    ASSERT_TRUE(flush);
    // Resized while running, then stopped and started, so that the rebuilt emitters must use the
    // new width: 1.2 × 300 = 360.
    flush->setFrame(QRectF(0, 0, 300, 200));
    flush->stop();
    EXPECT_FALSE(flush->mitterLayer());
    EXPECT_FALSE(flush->emitterLayer2());
    flush->start();
    ASSERT_TRUE(flush->mitterLayer() && flush->emitterLayer2());
    EXPECT_EQ(flush->mitterLayer()->emitterPosition, QPointF(360, 0));
    EXPECT_EQ(flush->sublayers().size(), 2u);
    // Removal ends the effect as stop does, even for a view that was never put into a parent.
    flush->removeFromSuperview();
    EXPECT_FALSE(flush->mitterLayer());
}

TEST(QVParticleEffectView, ResizeRulesAndPauseState)
{
    auto snow = started<QVSnowEffectView>(1, 400, 400);
    ASSERT_TRUE(snow);
    // This reference is used through every resize and pause below. That works because those change
    // the existing emitter in place; only stop drops it, and this test never calls stop on the
    // snow view.
    auto& layer = *snow->mitterLayer();
    // Two points wider and two points lower, both within the limit. The layer's frame follows the
    // view, but the emitter keeps its place.
    snow->setFrame(QRectF(0, 0, 402, 398));
    EXPECT_EQ(layer.emitterPosition, QPointF(200, 400)) << "2 points or less: left alone";
    EXPECT_EQ(layer.emitterSize, QSizeF(400, 400));
    EXPECT_EQ(layer.frame, QRectF(0, 0, 402, 398));
    // Only one point wider than the previous frame, yet it counts as three: the width is compared
    // with the emitter's own 400, which the small resize left unchanged. Small steps therefore add
    // up until the emitter is re-placed, here at 403 / 2 = 201.5.
    snow->setFrame(QRectF(0, 0, 403, 400));
    EXPECT_EQ(layer.emitterPosition, QPointF(201.5, 400)) << "3 points: re-placed";
    EXPECT_EQ(layer.emitterSize, QSizeF(403, 400));

    // An emitter narrower than its view is re-placed on any change and then spans the bounds.
    auto rain = started<QVSmallRainEffectView>(3, 500, 600);
    ASSERT_TRUE(rain);
    // A change of one point, too small to move the snow emitter, does re-place this one: its width
    // goes from 600 to 501 and its x to 501 / 2 = 250.5.
    rain->setFrame(QRectF(0, 0, 501, 600));
    EXPECT_EQ(rain->mitterLayer()->emitterSize, QSizeF(501, 600));
    EXPECT_EQ(rain->mitterLayer()->emitterPosition, QPointF(250.5, 600));

    snow->pause();
    EXPECT_EQ(layer.speed, 0.0f);
    const double frozen = layer.timeOffset;
    // Nothing has been drawn yet, so the frozen time does not come from drawing calls.
    EXPECT_GT(frozen, 0.0);
    // A resize during a pause recomputes the cell (height 200 gives lifetime 30) but must not set
    // the layer running again.
    snow->setFrame(QRectF(0, 0, 300, 200));
    EXPECT_EQ(layer.speed, 0.0f) << "still paused after the re-placement";
    EXPECT_FLOAT_EQ(snow->snowflake->lifetime, 30);
    snow->play();
    EXPECT_EQ(layer.speed, 1.0f);
    EXPECT_EQ(layer.timeOffset, 0.0);
    EXPECT_EQ(layer.beginTime, 0.0);
}

TEST(QVParticleEffectView, ParticlesAreBornMoveAndFreezeWhilePaused)
{
    auto snow = started<QVSnowEffectView>(1, 200, 200);
    ASSERT_TRUE(snow);
    // A new QImage has undefined pixels, so the opaque black background is what the flakes are
    // later told apart from.
    snow->setLayerBackgroundColor({0, 0, 0, 1});
    auto& layer = *snow->mitterLayer();
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    auto draw = [&](double t) {
        // The painter lives for one call only, so it has let go of the image before the pixels are
        // read.
        QPainter painter(&image);
        snow->renderAtTime(painter, t);
    };
    draw(0);
    EXPECT_EQ(layer.particleCount(), 0u) << "the first drawing starts the clock";
    draw(2);
    // 50 per second for 2 seconds, less those whose drawn lifetime was 0.
    EXPECT_GT(layer.particleCount(), 50u);
    // 50 × 2 = 100 births, with one more allowed for rounding.
    EXPECT_LE(layer.particleCount(), 101u);
    // Black has a red value of 0, so a value above 40 marks a flake, even a faint or partly
    // covered pixel.
    int lit = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) lit += qRed(image.pixel(x, y)) > 40 ? 1 : 0;
    EXPECT_GT(lit, 0) << "white flakes on black";

    // Paused: the local time stands still and nothing is born.
    layer.speed = 0;
    layer.timeOffset = layer.localTime();
    const size_t count = layer.particleCount();
    // Jumps 8 seconds ahead, in which a running emitter would bear about 50 × 8 = 400 flakes.
    draw(10);
    EXPECT_EQ(layer.particleCount(), count);
    EXPECT_EQ(layer.localTime(), layer.timeOffset);
}

TEST(QVParticleEffectView, ParticleCountIsCapped)
{
    // A bare layer with one cell, which needs no view: advancing the time is enough to make
    // particles.
    auto layer = QVEmitterLayer::layer();
    auto cell = QVEmitterCell::emitterCell();
    cell->birthRate = 1e6f;
    // Far longer than the one second simulated, so no particle dies and the count reaches the
    // limit exactly.
    cell->lifetime = 100;
    layer->emitterCells = {cell};
    // Sets the starting time; births are counted from here, so the next call asks for a million.
    layer->advanceToParentTime(0);
    layer->advanceToParentTime(1);
    EXPECT_EQ(layer->particleCount(), QVEmitterLayer::kMaxParticles);
}

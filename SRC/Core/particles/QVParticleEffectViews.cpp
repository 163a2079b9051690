/*
 * Builds the concrete particle effects as emitter layers and cells. A typical start() calls the
 * base, stops there if a layer exists, then creates the layer and its cells and calls
 * changeEmitterPosition(). That puts the emitter at its edge of the view and goes on to a
 * configure step, which multiplies reference values by the view's height over a reference height;
 * the base calls it again after a large enough resize. Birth rates, angles and colours set in
 * start() do not change with size. As y grows upwards, a negative yAcceleration pulls particles
 * down.
 */
#include "particles/QVParticleEffectViews.h"

#include <algorithm>

#include <QPainter>

#include "decode/QVVideoGeneral.h"
#include "foundation/MathConstants.h"
#include "particles/QVEmitterCell.h"
#include "particles/QVEmitterLayer.h"

namespace {

// The setup most effects share: a line emitter in surface mode. The caller still has to set the
// layer's frame and position and add it to the sublayers.
std::shared_ptr<QVEmitterLayer> lineSurfaceLayer(QSizeF size)
{
    auto layer = QVEmitterLayer::layer();
    layer->emitterSize = size;
    layer->emitterMode = QString::fromLatin1(kQVEmitterLayerSurface);
    layer->emitterShape = QString::fromLatin1(kQVEmitterLayerLine);
    return layer;
}

void setColor(QVEmitterCell& cell, float red, float green, float blue, float alpha)
{
    cell.color[0] = red, cell.color[1] = green, cell.color[2] = blue, cell.color[3] = alpha;
}

} // namespace

// ---- snow (reference height 400)

void QVSnowEffectView::start()
{
    QVParticleEffectView::start();
    // A second start() ends here, so the running particles are kept; stop() clears the pointer and
    // lets the layer be built again.
    if (mitterLayer_) return;
    mitterLayer_ = lineSurfaceLayer(bounds().size());
    mitterLayer_->frame = bounds();
    setFlatShadow(*mitterLayer_, true);
    snowflake = QVEmitterCell::emitterCell();
    snowflake->name = QStringLiteral("snow");
    snowflake->contents = bundlePicture("snow.png");
    snowflake->birthRate = 50;
    snowflake->emissionRange = kPi / 2;
    snowflake->spinRange = kPi / 4;
    // Must follow the creation of both layer and cell: this call and configure() return without
    // effect while their pointer is null, and the snowflake would keep its default lifetime and
    // velocity.
    changeEmitterPosition();
    mitterLayer_->emitterCells = {snowflake};
    addSublayer(mitterLayer_);
}

void QVSnowEffectView::changeEmitterPosition()
{
    if (!mitterLayer_) return;
    // The middle of the top edge: (400, 600) for a view of 800 x 600.
    mitterLayer_->emitterPosition = QPointF(frame().width() / 2, frame().height());
    configure();
}

void QVSnowEffectView::configure()
{
    if (!snowflake) return;
    // At height 400 k is 1 and the numbers stand as written; at 800 it is 2, giving a lifetime of
    // 120 and a yAcceleration of -12. A height of 0 makes all of them 0.
    const float k = sizeFactor(400);
    snowflake->lifetime = 60 * k;
    snowflake->velocity = 10 * k;
    snowflake->velocityRange = 50 * k;
    snowflake->yAcceleration = -6 * k;
    snowflake->scale = 0.02f * k;
    snowflake->scaleRange = 0.15f * k;
}

// ---- rain (reference height 600)

void QVRainEffectView::start()
{
    QVParticleEffectView::start();
    if (mitterLayer_) return;
    mitterLayer_ = lineSurfaceLayer(frame().size());
    mitterLayer_->frame = bounds();
    rainCell = QVEmitterCell::emitterCell();
    rainCell->contents = bundlePicture("rain.png");
    rainCell->birthRate = 90;
    changeEmitterPosition();
    mitterLayer_->emitterCells = {rainCell};
    addSublayer(mitterLayer_);
}

void QVRainEffectView::changeEmitterPosition()
{
    if (!mitterLayer_) return;
    // The line lies 20 points above the top edge, and that distance is not scaled with the view.
    mitterLayer_->emitterPosition = QPointF(frame().width() / 2, frame().height() + 20);
    configure();
}

void QVRainEffectView::configure()
{
    if (!rainCell) return;
    // The factor drives speed as well as velocity and acceleration: a view 300 high halves them to
    // 0.5, 10 and -1000.
    const float k = sizeFactor(600);
    rainCell->lifetime = 40 * k;
    rainCell->speed = k;
    rainCell->velocity = 20 * k;
    rainCell->velocityRange = 100 * k;
    rainCell->yAcceleration = -2000 * k;
    rainCell->scale = 0.08f * k;
}

// ---- small rain (reference height 600)

void QVSmallRainEffectView::start()
{
    QVParticleEffectView::start();
    if (mitterLayer_) return;
    // The default size is an invalid one; changeEmitterPosition() gives the real size below,
    // before anything is drawn.
    mitterLayer_ = lineSurfaceLayer(QSizeF());
    addSublayer(mitterLayer_);
    mitterLayer_->frame = bounds();
    rainCell = QVEmitterCell::emitterCell();
    rainCell->contents = bundlePicture("rain2.png");
    rainCell->birthRate = 40;
    changeEmitterPosition();
    mitterLayer_->emitterCells = {rainCell};
}

void QVSmallRainEffectView::changeEmitterPosition()
{
    if (!mitterLayer_) return;
    mitterLayer_->emitterPosition = QPointF(frame().width() / 2, frame().height());
    // A fifth wider than the view, 1200 for a width of 1000; xAcceleration pushes the drops
    // sideways as they fall.
    mitterLayer_->emitterSize = QSizeF(1.2 * frame().width(), frame().height());
    congiure();
}

void QVSmallRainEffectView::congiure()
{
    if (!rainCell) return;
    const float k = sizeFactor(600);
    rainCell->lifetime = 40 * k;
    rainCell->speed = 5 * k;
    rainCell->velocity = 15 * k;
    rainCell->velocityRange = 60 * k;
    rainCell->yAcceleration = -600 * k;
    rainCell->xAcceleration = 80 * k;
    rainCell->scale = 0.5f * k;
}

// ---- fireworks (reference height 700)

void QVFireworksEffectView::start()
{
    QVParticleEffectView::start();
    if (mitterLayer_) return;
    // The base start() has just set wantsLayer(), so the width is a tenth of the view's: 100 x 0
    // for a view 1000 wide.
    mitterLayer_ = lineSurfaceLayer(QSizeF(wantsLayer() ? 0.1 * bounds().width() : 0, 0));
    addSublayer(mitterLayer_);
    mitterLayer_->frame = bounds();
    mitterLayer_->renderMode = QString::fromLatin1(kQVEmitterLayerAdditive);

    shootCell = QVEmitterCell::emitterCell();
    shootCell->name = QStringLiteral("shootCell");
    shootCell->contents = bundlePicture("shoot_white.png");
    shootCell->birthRate = 2;
    shootCell->emissionRange = kPi / 4;
    // This colour reaches further than the shot itself, because particles born of particles are
    // tinted by their parent's colour.
    setColor(*shootCell, 1, 0, 0, 0.75f);
    shootCell->redRange = shootCell->greenRange = shootCell->blueRange = 1;
    shootCell->spinRange = kPi;
    shootCell->lifetime = 1.02f;

    // No picture is set for this cell; its part is to be the parent that bears the sparks. Its
    // scale and velocity are fixed, so configure() leaves it out.
    explodeCell = QVEmitterCell::emitterCell();
    explodeCell->name = QStringLiteral("explodeCell");
    explodeCell->birthRate = 1;
    explodeCell->redSpeed = -1.5f;
    explodeCell->blueRange = 1.5f;
    explodeCell->greenRange = 1;
    explodeCell->lifetime = 0.5f;
    explodeCell->velocity = 0;
    explodeCell->scale = 2.5;

    sparkCell = QVEmitterCell::emitterCell();
    sparkCell->name = QStringLiteral("sparkCell");
    sparkCell->contents = bundlePicture("circle_white.png");
    sparkCell->birthRate = 200;
    sparkCell->emissionRange = 2 * kPi;
    sparkCell->redRange = sparkCell->greenRange = sparkCell->blueRange = 0.5f;
    sparkCell->alphaRange = 0.3f;
    sparkCell->spin = 2 * kPi;
    sparkCell->lifetime = 1.5f;
    sparkCell->scale = 1.5;

    // The nesting makes the sequence: shots bear explosions and explosions bear sparks. Only
    // shootCell goes to the layer; listing the others there too would make the emitter bear them
    // directly.
    shootCell->emitterCells = {explodeCell};
    explodeCell->emitterCells = {sparkCell};
    changeEmitterPosition();
    mitterLayer_->emitterCells = {shootCell};
}

void QVFireworksEffectView::changeEmitterPosition()
{
    if (!mitterLayer_) return;
    mitterLayer_->emitterPosition = QPointF(bounds().width() / 2, 0);
    configure();
}

void QVFireworksEffectView::configure()
{
    if (!shootCell || !sparkCell) return;
    // Lifetimes are not scaled here, so the firework keeps its timing at every height while its
    // speeds grow: at 1400 a shot's velocity is -800 and a spark's 250.
    const float k = sizeFactor(700);
    shootCell->velocity = -400 * k;
    shootCell->velocityRange = 200 * k;
    shootCell->yAcceleration = 120 * k;
    shootCell->scale = 0.05f * k;
    sparkCell->velocity = 125 * k;
    sparkCell->yAcceleration = -75 * k;
}

// ---- colour balls (reference height 400)

void QVColorBallEffectView::start()
{
    QVParticleEffectView::start();
    if (mitterLayer_) return;
    mitterLayer_ = QVEmitterLayer::layer();
    addSublayer(mitterLayer_);
    mitterLayer_->frame = bounds();
    // The shape is a point, yet followFrame() compares this size with the frame: starting equal to
    // it, the emitter is placed anew only by a resize beyond the slack.
    mitterLayer_->emitterSize = frame().size();
    mitterLayer_->emitterShape = QString::fromLatin1(kQVEmitterLayerPoint);
    mitterLayer_->emitterMode = QString::fromLatin1(kQVEmitterLayerPoints);
    emitterCell = QVEmitterCell::emitterCell();
    emitterCell->name = QStringLiteral("colorBallCell");
    emitterCell->contents = bundlePicture("circle_white.png");
    emitterCell->birthRate = 20;
    emitterCell->emissionLongitude = kPi;
    emitterCell->emissionRange = kPi / 4;
    setColor(*emitterCell, 0.5f, 0, 0.5f, 0.5f);
    emitterCell->redRange = emitterCell->greenRange = emitterCell->blueRange = 5;
    changeEmitterPosition();
    mitterLayer_->emitterCells = {emitterCell};
}

void QVColorBallEffectView::changeEmitterPosition()
{
    if (!mitterLayer_) return;
    // Near the right end and 100 points above the top edge: (900, 500) in a view of 1000 x 400.
    // The 100 stays the same at every size.
    mitterLayer_->emitterPosition = QPointF(0.9 * frame().width(), frame().height() + 100);
    configure();
}

void QVColorBallEffectView::configure()
{
    if (!emitterCell) return;
    const float k = sizeFactor(400);
    emitterCell->lifetime = 20 * k;
    emitterCell->velocity = 40 * k;
    emitterCell->velocityRange = 100 * k;
    emitterCell->yAcceleration = -15 * k;
    emitterCell->scale = 0.1f * k;
    emitterCell->scaleRange = 0.05f * k;
    emitterCell->scaleSpeed = 0.02f * k;
}

// ---- ribbons (reference height 400)

void QVRibbonEffectView::start()
{
    QVParticleEffectView::start();
    if (mitterLayer_) return;
    mitterLayer_ = lineSurfaceLayer(bounds().size());
    mitterLayer_->frame = bounds();
    setFlatShadow(*mitterLayer_, false);
    // One cell for each colour, as each picture has a single fill. changeEmitterPosition() reaches
    // the cells through the layer's list, so they are put there before it runs.
    mitterLayer_->emitterCells = {emitterCellWithColor(255, 0, 139, 255), emitterCellWithColor(251, 197, 13, 255),
                                  emitterCellWithColor(50, 170, 207, 255)};
    changeEmitterPosition();
    addSublayer(mitterLayer_);
}

void QVRibbonEffectView::changeEmitterPosition()
{
    if (!mitterLayer_) return;
    mitterLayer_->emitterPosition = QPointF(frame().width() / 2, frame().height());
    for (const auto& cell : mitterLayer_->emitterCells)
        if (cell) congiureWithCAEmitterCell(*cell);
}

void QVRibbonEffectView::congiureWithCAEmitterCell(QVEmitterCell& cell)
{
    const float k = sizeFactor(400);
    cell.scale = 0.2f * k;
    cell.scaleRange = 0.5f * k;
    cell.lifetime = 50 * k;
    cell.velocity = 30 * k;
    cell.velocityRange = 30 * k;
    cell.yAcceleration = -9.8f * k;
}

std::shared_ptr<QVEmitterCell> QVRibbonEffectView::emitterCellWithColor(int red, int green, int blue, int alpha)
{
    auto cell = QVEmitterCell::emitterCell();
    cell->name = QStringLiteral("ribbon");
    cell->contents = imageWithColor(red, green, blue, alpha);
    cell->birthRate = 4;
    cell->emissionRange = kPi / 2;
    cell->spinRange = kPi;
    // Configured here as well, so a cell is complete before it joins a layer; this needs nothing
    // but the frame's height.
    congiureWithCAEmitterCell(*cell);
    return cell;
}

QImage QVRibbonEffectView::imageWithColor(int red, int green, int blue, int alpha)
{
    // A plain strip of 13 x 20 filled in code, so the ribbons need no picture from the bundle.
    QImage image = QVVideoGeneral::createContextWithSize(QSizeF(13, 20));
    image.fill(QColor(red, green, blue, alpha));
    return image;
}

// ---- bubbles (reference height 400)

void QVBubbleEffectView::start()
{
    QVParticleEffectView::start();
    if (mitterLayer_) return;
    mitterLayer_ = lineSurfaceLayer(bounds().size());
    mitterLayer_->frame = bounds();
    setFlatShadow(*mitterLayer_, false);
    const QImage bubble = bundlePicture("bubble.png");
    // The loop runs over the addresses of the members, so the new cells land in leftCell and
    // rightCell and not in copies.
    for (auto* slot : {&leftCell, &rightCell}) {
        *slot = QVEmitterCell::emitterCell();
        (*slot)->contents = bubble;
        (*slot)->birthRate = 2;
        (*slot)->emissionRange = 0.1 * kPi;
        (*slot)->spin = 0;
    }
    leftCell->xAcceleration = -1;
    rightCell->xAcceleration = 1; // its lifetime stays 0: the range alone gives its particles their lives
    changeEmitterPosition();
    mitterLayer_->emitterCells = {leftCell, rightCell};
    addSublayer(mitterLayer_);
}

void QVBubbleEffectView::changeEmitterPosition()
{
    if (!mitterLayer_) return;
    // The emitter lies 100 points below the bottom edge; the positive yAcceleration lifts the
    // bubbles towards the view.
    mitterLayer_->emitterPosition = QPointF(frame().width() / 2, -100);
    configure();
}

void QVBubbleEffectView::configure()
{
    if (!leftCell || !rightCell) return;
    const float k = sizeFactor(400);
    for (QVEmitterCell* cell : {leftCell.get(), rightCell.get()}) {
        cell->scale = 0.45f * k;
        cell->scaleRange = 0.6f * k;
        cell->lifetimeRange = 60 * k;
        cell->velocity = 2 * k;
        cell->velocityRange = 40 * k;
        cell->yAcceleration = 3 * k;
    }
    // Outside the loop because only the left cell has a base lifetime; a view 800 high gives it
    // 40, with a range of 120 for both cells.
    leftCell->lifetime = 20 * k;
}

// ---- flush (reference height 500)

void QVFlushEffectView::start()
{
    QVParticleEffectView::start();
    // Takes the member by reference, so a missing layer is created in place and an existing one is
    // left alone. In a fresh start mitterLayer_ goes in first and is drawn beneath emitterLayer2_.
    auto make = [this](std::shared_ptr<QVEmitterLayer>& layer) {
        if (layer) return;
        layer = lineSurfaceLayer(bounds().size());
        layer->frame = bounds();
        setFlatShadow(*layer, true);
        addSublayer(layer);
    };
    // Must be read before make() fills both pointers; afterwards it would be true each time and
    // new layers would get no cells.
    const bool built = mitterLayer_ && emitterLayer2_;
    make(mitterLayer_);
    make(emitterLayer2_);
    if (!built) {
        auto cell = [](const char* picture, float birthRate) {
            auto c = QVEmitterCell::emitterCell();
            c->contents = bundlePicture(picture);
            c->birthRate = birthRate;
            c->emissionRange = kPi / 2;
            c->spin = 0.01 * kPi;
            c->redRange = c->greenRange = c->blueRange = 3;
            c->redSpeed = c->greenSpeed = c->blueSpeed = 0.5f;
            // Pulls the sparks to the left, into the view from emitters beyond its right edge.
            c->xAcceleration = -500;
            return c;
        };
        flushCell = cell("spark_red.png", 0.8f);
        flushCell2 = cell("spark_green.png", 1);
        mitterLayer_->emitterCells = {flushCell};
        emitterLayer2_->emitterCells = {flushCell2};
    }
    // Also runs when the layers were there already, so a repeated start() places them again for
    // the current size.
    changeEmitterPosition();
}

void QVFlushEffectView::stop()
{
    QVParticleEffectView::stop();
    // The base handles only mitterLayer_; without this the second layer would go on being drawn
    // after stop().
    if (emitterLayer2_) removeSublayer(emitterLayer2_);
    emitterLayer2_.reset();
}

void QVFlushEffectView::pause()
{
    QVParticleEffectView::pause();
    // Each layer has its own speed and time offset, so the second stream would run on if only the
    // first were frozen.
    if (emitterLayer2_) pauseLayer(*emitterLayer2_);
}

void QVFlushEffectView::play()
{
    QVParticleEffectView::play();
    if (emitterLayer2_) playLayer(*emitterLayer2_);
}

void QVFlushEffectView::setFrame(QRectF frame)
{
    // The base stores the new frame first, which followFrame() below reads. A large resize runs
    // changeEmitterPosition() once for each layer, as each compares its own emitterSize; the
    // second run gives the same positions.
    QVParticleEffectView::setFrame(frame);
    if (emitterLayer2_) followFrame(*emitterLayer2_);
}

void QVFlushEffectView::changeEmitterPosition()
{
    if (mitterLayer_) mitterLayer_->emitterPosition = QPointF(1.2 * frame().width(), 0);
    if (emitterLayer2_) {
        // The two emitters sit level with the bottom and top edges, a fifth of the width beyond
        // the right edge: (1200, 0) and (1200, 500) for a view of 1000 x 500.
        emitterLayer2_->emitterPosition = QPointF(1.2 * frame().width(), frame().height());
        emitterLayer2_->frame = bounds();
    }
    configure();
}

void QVFlushEffectView::configure()
{
    if (!flushCell || !flushCell2) return;
    const float k = sizeFactor(500);
    flushCell->lifetime = 40 * k;
    flushCell->velocity = 200 * k;
    // The stream from the bottom is pulled up and the one from the top down: 900 and -220 at
    // height 500, 450 and -110 at 250.
    flushCell->yAcceleration = 900 * k;
    flushCell->scale = 4.6f * k;
    flushCell2->lifetime = 25 * k;
    flushCell2->velocity = 400 * k;
    flushCell2->yAcceleration = -220 * k;
    flushCell2->scale = 4.6f * k;
}

// ---- radiation

void QVRadiationEffectView::start()
{
    QVParticleEffectView::start();
    if (mitterLayer_) return;
    mitterLayer_ = QVEmitterLayer::layer();
    mitterLayer_->frame = bounds();
    const double w = frame().width(), h = frame().height();
    mitterLayer_->emitterPosition = QPointF(w / 2, h / 2);
    // Scales the shorter side to 70 and keeps the proportions: 1000 x 500 gives a factor of 0.14
    // and an emitter of 140 x 70. A side of 0 gives the factor 0, which avoids dividing by zero.
    const float f = w > 0 && h > 0 ? float(std::max(70 / w, 70 / h)) : 0.0f;
    mitterLayer_->emitterSize = QSizeF(w * f, h * f);
    mitterLayer_->emitterMode = QString::fromLatin1(kQVEmitterLayerOutline);
    mitterLayer_->emitterShape = QString::fromLatin1(kQVEmitterLayerCircle);
    setFlatShadow(*mitterLayer_, false);
    auto cell = QVEmitterCell::emitterCell();
    cell->name = QStringLiteral("explosionCell");
    cell->contents = image();
    // These values are constants without a size factor, so they are the same in a small view as in
    // a large one.
    cell->scale = 0.05;
    cell->scaleRange = 0.4;
    cell->scaleSpeed = 0.1;
    cell->lifetime = 4;
    cell->lifetimeRange = 8;
    cell->velocity = 40;
    cell->velocityRange = 10;
    cell->birthRate = 60;
    cell->spin = kPi / 4;
    cell->spinRange = kPi / 4;
    mitterLayer_->emitterCells = {cell};
    addSublayer(mitterLayer_);
}

// Three equal bands of 30 x 6, red, green and blue at 60 percent opacity, fill the 90 x 6 picture
// from left to right.
QImage QVRadiationEffectView::image()
{
    QImage image = QVVideoGeneral::createContextWithSize(QSizeF(90, 6));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 30, 6), QColor::fromRgbF(1, 0, 0, 0.6));
    painter.fillRect(QRect(30, 0, 30, 6), QColor::fromRgbF(0, 1, 0, 0.6));
    painter.fillRect(QRect(60, 0, 30, 6), QColor::fromRgbF(0, 0, 1, 0.6));
    return image;
}

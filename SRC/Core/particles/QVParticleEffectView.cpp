/*
 * Holds what the effect views share: the type switch that makes them, the clock that drives them
 * on screen, the list of emitter layers and the drawing pass. Subclasses fill `mitterLayer_` and
 * the sublayer list in start(), and stop() drops the layer again. Drawing is also what moves the
 * particles, as renderAtTime() advances each sublayer to the given parent time before painting it.
 * Pausing changes a layer's time mapping; the layer is still drawn.
 */
#include "particles/QVParticleEffectView.h"

#include <algorithm>
#include <cmath>

#include <QElapsedTimer>
#include <QPainter>

#include "filters/QVEngineBundle.h"
#include "metal/QVMetalImageTrackMixFilter.h"
#include "particles/QVEmitterLayer.h"
#include "particles/QVParticleEffectViews.h"

namespace {

// A resize by at most this many points on both sides leaves the emitter where it is.
constexpr double kResizeSlack = 2.0;

} // namespace

std::shared_ptr<QVParticleEffectView> QVParticleEffectView::particleEffectViewWithType(int32_t type)
{
    std::shared_ptr<QVParticleEffectView> view;
    switch (type) {
    case 1: view = std::make_shared<QVSnowEffectView>(); break;
    case 2: view = std::make_shared<QVRainEffectView>(); break;
    case 3: view = std::make_shared<QVSmallRainEffectView>(); break;
    case 4: view = std::make_shared<QVFireworksEffectView>(); break;
    case 5: view = std::make_shared<QVColorBallEffectView>(); break;
    case 6: view = std::make_shared<QVRibbonEffectView>(); break;
    case 7: view = std::make_shared<QVBubbleEffectView>(); break;
    case 8: view = std::make_shared<QVFlushEffectView>(); break;
    default: return nullptr;
    }
    view->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
    return view;
}

double QVParticleEffectView::currentMediaTime()
{
    // The clock starts at the first call, so times begin near 0; the static is initialised once
    // even if several threads ask together.
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(clock.nsecsElapsed()) * 1e-9;
}

QVParticleEffectView::QVParticleEffectView() = default;

QVParticleEffectView::~QVParticleEffectView() = default;

void QVParticleEffectView::start()
{
    wantsLayer_ = true;
}

void QVParticleEffectView::stop()
{
    // The layer must leave the sublayer list before the pointer is reset, or it would go on being
    // drawn.
    if (mitterLayer_) removeSublayer(mitterLayer_);
    mitterLayer_.reset();
}

void QVParticleEffectView::pauseLayer(QVEmitterLayer& layer)
{
    // Read before speed becomes 0, because convertTime() multiplies by it. With speed 0 every
    // parent time maps to timeOffset: a layer paused at 12.5 stays at 12.5, and pausing it again
    // keeps that value.
    const double now = layer.convertTime(currentMediaTime());
    layer.speed = 0;
    layer.timeOffset = now;
}

void QVParticleEffectView::playLayer(QVEmitterLayer& layer)
{
    // Local time equals parent time again, so the pause is not subtracted: paused at 12.5 and
    // resumed at 20, the layer goes on from 20 and the next drawing catches up, within
    // kMaxCatchUp.
    layer.speed = 1;
    layer.timeOffset = 0;
    layer.beginTime = 0;
}

void QVParticleEffectView::pause()
{
    if (mitterLayer_) pauseLayer(*mitterLayer_);
}

void QVParticleEffectView::play()
{
    if (mitterLayer_) playLayer(*mitterLayer_);
}

void QVParticleEffectView::setFrame(QRectF frame)
{
    frame_ = frame;
    if (mitterLayer_) followFrame(*mitterLayer_);
}

void QVParticleEffectView::followFrame(QVEmitterLayer& layer)
{
    layer.frame = bounds();
    // The comparison is with the size the emitter was last given, not with the previous frame, so
    // small steps add up: an emitter of width 400 stays put at 401 and 402 and is placed anew at
    // 403.
    const QSizeF size = layer.emitterSize;
    if (std::abs(size.width() - frame_.width()) > kResizeSlack || std::abs(size.height() - frame_.height()) > kResizeSlack) {
        changeEmitterPosition();
        layer.emitterSize = bounds().size();
        // Playing and pausing again moves a paused layer's frozen time to the present clock
        // reading.
        if (layer.speed == 0) {
            play();
            pause();
        }
    }
    layer.setNeedsDisplay();
    layer.displayIfNeeded();
}

void QVParticleEffectView::setFlatShadow(QVEmitterLayer& layer, bool white)
{
    layer.shadowOpacity = 1;
    layer.shadowRadius = 0;
    layer.shadowOffset = QSizeF(0, 0);
    if (white) layer.shadowColor = Qt::white;
}

QImage QVParticleEffectView::bundlePicture(const char* name)
{
    return QVEngineBundle::imageWithContentsOfFile(
        QVEngineBundle::pathForResource(QStringLiteral("ZuravODADoziri.bundle/") + QLatin1String(name)));
}

void QVParticleEffectView::addSublayer(const std::shared_ptr<QVEmitterLayer>& layer)
{
    if (layer && std::find(sublayers_.begin(), sublayers_.end(), layer) == sublayers_.end()) sublayers_.push_back(layer);
}

void QVParticleEffectView::removeSublayer(const std::shared_ptr<QVEmitterLayer>& layer)
{
    sublayers_.erase(std::remove(sublayers_.begin(), sublayers_.end(), layer), sublayers_.end());
}

void QVParticleEffectView::removeFromSuperview()
{
    stop();
}

QImage QVParticleEffectView::screenshotImage()
{
    // Rounded to whole pixels; a side that rounds to 0 gives a null image. The fill is needed
    // because a new QImage holds undefined pixels.
    const QSize size = bounds().size().toSize();
    if (size.isEmpty()) return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderAtTime(painter, currentMediaTime());
    return image;
}

void QVParticleEffectView::renderAtTime(QPainter& painter, double parentTime)
{
    painter.save();
    const QRectF b = bounds();
    if (rotateAngle_ != 0) {
        painter.translate(b.center());
        painter.rotate(-rotateAngle_); // counter-clockwise on screen
        painter.translate(-b.center());
    }
    if (!layerBackgroundColor_.empty()) {
        const auto c = QVMetalImageTrackMixFilter::colorBufferValues(layerBackgroundColor_);
        painter.fillRect(b, QColor::fromRgbF(c[0], c[1], c[2], c[3]));
    }
    // The layers' own space has y growing upwards from the bottom edge.
    painter.translate(0, b.height());
    painter.scale(1, -1);
    for (const auto& layer : sublayers_) {
        layer->advanceToParentTime(parentTime);
        painter.save();
        painter.translate(layer->frame.topLeft());
        layer->render(painter);
        painter.restore();
    }
    painter.restore();
}

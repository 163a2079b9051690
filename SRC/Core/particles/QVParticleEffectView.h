#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QImage>
#include <QRectF>

class QPainter;
class QVEmitterCell;
class QVEmitterLayer;

// The base of the particle effect views: a view-like object with a frame, a backing layer (background
// colour and sublayers) and an emitter layer that its subclass builds on start(). Our own drawing stands in
// for the window system's: renderAtTime() draws the view's layer and its emitters, simulated up to a parent
// time, and screenshotImage() does so at the current media time.
//
// Made by type number with particleEffectViewWithType(); shared (a clip holds its view in particleView and
// compares it by identity). A view belongs to one thread: the main thread for views on screen, the export's
// queue for the view an export makes; it is not thread-safe.
class QVParticleEffectView : public std::enable_shared_from_this<QVParticleEffectView> {
public:
    // Autoresizing bits.
    static constexpr int kViewWidthSizable = 2;
    static constexpr int kViewHeightSizable = 16;

    // Types 1 to 8 (snow, rain, small rain, fireworks, colour balls, ribbons, bubbles, flush) with flexible
    // width and height; null for any other number.
    static std::shared_ptr<QVParticleEffectView> particleEffectViewWithType(int32_t type);
    // Seconds of a monotonic clock shared by every view (the parent time of views on screen).
    static double currentMediaTime();

    QVParticleEffectView();
    virtual ~QVParticleEffectView();
    QVParticleEffectView(const QVParticleEffectView&) = delete;
    QVParticleEffectView& operator=(const QVParticleEffectView&) = delete;

    // Builds the emitters once (the base only makes the view layer-backed).
    virtual void start();
    // Removes the emitters; a later start() rebuilds them.
    virtual void stop();
    // Freezes the particles at the emitter's current local time.
    virtual void pause();
    // Runs them again from the present: speed 1, time offset 0, begin time 0.
    virtual void play();
    virtual void setFrame(QRectF frame);
    // Places the emitter for the current size and sets the size-dependent values; empty in the base.
    virtual void changeEmitterPosition() {}
    void removeFromSuperview();
    QImage screenshotImage();
    // Draws the view's layer (background, then emitters, turned by rotateAngle about the centre) into
    // `painter`, set up over the view's bounds with y growing downwards, after simulating to `parentTime`.
    void renderAtTime(QPainter& painter, double parentTime);

    QRectF frame() const { return frame_; }
    QRectF bounds() const { return QRectF(QPointF(0, 0), frame_.size()); }
    int autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(int mask) { autoresizingMask_ = mask; }
    bool wantsLayer() const { return wantsLayer_; }
    // The backing layer's background colour: components as for colours elsewhere ((grey, alpha), (r, g, b),
    // (r, g, b, a)); empty means none.
    std::vector<double> layerBackgroundColor() const { return layerBackgroundColor_; }
    void setLayerBackgroundColor(const std::vector<double>& components) { layerBackgroundColor_ = components; }
    // The backing layer's sublayers, bottom first.
    const std::vector<std::shared_ptr<QVEmitterLayer>>& sublayers() const { return sublayers_; }

    std::shared_ptr<QVEmitterLayer> mitterLayer() const { return mitterLayer_; }
    float rotateAngle() const { return rotateAngle_; }
    void setRotateAngle(float degrees) { rotateAngle_ = degrees; }
    bool isExport() const { return isExport_; }
    void setIsExport(bool v) { isExport_ = v; }
    bool isReverseDirection() const { return false; }

protected:
    // The factor of the size-dependent values: the frame's height over the view's reference height.
    float sizeFactor(float referenceHeight) const { return float(frame_.height()) / referenceHeight; }
    void addSublayer(const std::shared_ptr<QVEmitterLayer>& layer);
    void removeSublayer(const std::shared_ptr<QVEmitterLayer>& layer);
    // The resize rule of one emitter (see setFrame).
    void followFrame(QVEmitterLayer& layer);
    static void pauseLayer(QVEmitterLayer& layer);
    static void playLayer(QVEmitterLayer& layer);
    // A started view's emitter shadow: opacity 1, radius 0, offset (0, 0), with `white` or the default colour.
    static void setFlatShadow(QVEmitterLayer& layer, bool white);
    // The picture of a resource of the engine bundle ("snow.png"); null when missing.
    static QImage bundlePicture(const char* name);

    std::shared_ptr<QVEmitterLayer> mitterLayer_;

private:
    QRectF frame_;
    int autoresizingMask_ = 0;
    bool wantsLayer_ = false;
    std::vector<double> layerBackgroundColor_;
    std::vector<std::shared_ptr<QVEmitterLayer>> sublayers_;
    float rotateAngle_ = 0;
    bool isExport_ = false;
};

#pragma once

// The particle effect views by kind. Each builds its emitter once in start() and keeps the cells it
// configures; changeEmitterPosition() places the emitter for the view's size and sets the values that
// scale with the view's height (the factor k: height over the view's reference height). Threads as the base.

#include <memory>
#include <vector>

#include "particles/QVParticleEffectView.h"

class QVSnowEffectView : public QVParticleEffectView {
public:
    void start() override;
    void changeEmitterPosition() override;
    void configure();
    std::shared_ptr<QVEmitterCell> snowflake;
};

class QVRainEffectView : public QVParticleEffectView {
public:
    void start() override;
    void changeEmitterPosition() override;
    void configure();
    std::shared_ptr<QVEmitterCell> rainCell;
};

class QVSmallRainEffectView : public QVParticleEffectView {
public:
    void start() override;
    void changeEmitterPosition() override;
    void congiure();
    std::shared_ptr<QVEmitterCell> rainCell;
};

class QVFireworksEffectView : public QVParticleEffectView {
public:
    void start() override;
    void changeEmitterPosition() override;
    void configure();
    std::shared_ptr<QVEmitterCell> shootCell, explodeCell, sparkCell;
};

class QVColorBallEffectView : public QVParticleEffectView {
public:
    void start() override;
    void changeEmitterPosition() override;
    void configure();
    std::shared_ptr<QVEmitterCell> emitterCell;
};

class QVRibbonEffectView : public QVParticleEffectView {
public:
    void start() override;
    void changeEmitterPosition() override;
    void congiureWithCAEmitterCell(QVEmitterCell& cell);
    // A cell named "ribbon" whose picture is a 13 x 20 block of the colour (components 0 to 255).
    std::shared_ptr<QVEmitterCell> emitterCellWithColor(int red, int green, int blue, int alpha);
    static QImage imageWithColor(int red, int green, int blue, int alpha);
};

class QVBubbleEffectView : public QVParticleEffectView {
public:
    void start() override;
    void changeEmitterPosition() override;
    void configure();
    std::shared_ptr<QVEmitterCell> leftCell, rightCell;
};

// Two emitters beyond the right edge; start() re-places them every time.
class QVFlushEffectView : public QVParticleEffectView {
public:
    void start() override;
    void stop() override;
    void pause() override;
    void play() override;
    void setFrame(QRectF frame) override;
    void changeEmitterPosition() override;
    void configure();
    std::shared_ptr<QVEmitterLayer> emitterLayer2() const { return emitterLayer2_; }
    std::shared_ptr<QVEmitterCell> flushCell, flushCell2;

private:
    std::shared_ptr<QVEmitterLayer> emitterLayer2_;
};

// A burst from a circle 70 points across its shorter side, centred in the view; no size-dependent setup
// and no type number.
class QVRadiationEffectView : public QVParticleEffectView {
public:
    void start() override;
    // Three 30 x 6 bars, red, green and blue at alpha 0.6, side by side.
    static QImage image();
};

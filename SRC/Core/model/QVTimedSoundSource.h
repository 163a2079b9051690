#pragma once

#include "model/QVSource.h"
#include "model/detail/QVGuarded.h"

class QVAudioRenderParameter;

// The common part of video and audio clips: the playback speed (constant, or a curve of speed points in the
// key-frame record), the play-time <-> media-time maps, the sound settings and the head and tail fades, with
// their dictionary keys. Not registered itself; see QVVideoSource and QVAudioSource.
class QVTimedSoundSource : public QVSource {
public:
    double speed() const { return speed_.get(); }
    // The play length follows the speed so the clip covers the same media (the old speed counts as 1 when it
    // was 0). A speed of 0 or below is stored as it is but leaves the duration alone.
    void setSpeed(double speed);
    // Keeps a curve (two or more points); otherwise one point {0, speed}.
    void updateSpeedState();
    double videoTimeForPlayTime(double playTime) const;
    double playTimeForVideoTime(double videoTime) const;
    // The duration: the play time of the whole media after the trim location.
    void resetDuration();

    std::shared_ptr<QVAudioRenderParameter> audioRenderParameter() const;
    void setAudioRenderParameter(std::shared_ptr<QVAudioRenderParameter> v) { audioRenderParameter_.set(std::move(v)); }
    bool audioHeadTransitionEnabled() const { return headEnabled_.get(); }
    void setAudioHeadTransitionEnabled(bool v) { headEnabled_.set(v); }
    float audioHeadTransitionDuration() const { return headDuration_.get(); }
    void setAudioHeadTransitionDuration(float v) { headDuration_.set(v); }
    bool audioTailTransitionEnabled() const { return tailEnabled_.get(); }
    void setAudioTailTransitionEnabled(bool v) { tailEnabled_.set(v); }
    float audioTailTransitionDuration() const { return tailDuration_.get(); }
    void setAudioTailTransitionDuration(float v) { tailDuration_.set(v); }

    std::shared_ptr<QVAudioRenderParameter> soundSettings() const override { return audioRenderParameter(); }
    SoundFades soundFades() const override;
    QVariantMap dictionaryOfParameter() override;

protected:
    void setup() override;
    void readParameterDictionary(const QVariantMap& d, const QString& projectPath, bool fetchData) override;
    void copyFieldsTo(QVSource& copy) const override;
    void setSpeedDirectly(double v) { speed_.set(v); }

private:
    QVGuarded<double> speed_;
    mutable QVGuarded<std::shared_ptr<QVAudioRenderParameter>> audioRenderParameter_;
    QVGuarded<bool> headEnabled_;
    QVGuarded<float> headDuration_;
    QVGuarded<bool> tailEnabled_;
    QVGuarded<float> tailDuration_;
};

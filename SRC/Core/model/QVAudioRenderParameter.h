#pragma once

#include <memory>

#include <QVariantMap>

#include "model/detail/QVGuarded.h"

// The sound settings of one video or audio clip: volume and mute, a ten-band equaliser with its preset number
// (11 = the gains of this record), noise suppression and pitch shift. Shared by a clip and its copies; written
// on the main thread, read by the audio engine on its thread (guarded fields). Nothing is clamped.
class QVAudioRenderParameter {
public:
    static constexpr int kBandCount = 10;
    static constexpr qint32 kOwnGainsPreset = 11;

    QVAudioRenderParameter() = default; // volume 1.0, everything else off or 0
    static std::shared_ptr<QVAudioRenderParameter> create() { return std::make_shared<QVAudioRenderParameter>(); }
    static std::shared_ptr<QVAudioRenderParameter> defaultAudioRenderParameter() { return create(); }
    // Starts from the defaults; a present dictionary sets all eighteen keys, a missing key giving 0 or NO
    // (a dictionary without "volume" gives volume 0).
    static std::shared_ptr<QVAudioRenderParameter> initWithParameterDictionary(const QVariant& dictionary);
    QVariantMap dictionaryOfParameter() const;
    std::shared_ptr<QVAudioRenderParameter> copy() const;

    bool isMute() const { return mute_.get(); }
    void setMute(bool v) { mute_.set(v); }
    float volume() const { return volume_.get(); }
    void setVolume(float v) { volume_.set(v); }
    bool enableEQFilter() const { return enableEQFilter_.get(); }
    void setEnableEQFilter(bool v) { enableEQFilter_.set(v); }
    // Bands 0..9: 31, 62, 125, 250, 500 Hz, 1, 2, 4, 8, 16 kHz; out-of-range bands read 0 and ignore writes.
    float gain(int band) const { return band >= 0 && band < kBandCount ? gains_[band].get() : 0.0f; }
    void setGain(int band, float v)
    {
        if (band >= 0 && band < kBandCount) gains_[band].set(v);
    }
    float s31Gain() const { return gain(0); }
    void setS31Gain(float v) { setGain(0, v); }
    float s62Gain() const { return gain(1); }
    void setS62Gain(float v) { setGain(1, v); }
    float s125Gain() const { return gain(2); }
    void setS125Gain(float v) { setGain(2, v); }
    float s250Gain() const { return gain(3); }
    void setS250Gain(float v) { setGain(3, v); }
    float s500Gain() const { return gain(4); }
    void setS500Gain(float v) { setGain(4, v); }
    float s1KGain() const { return gain(5); }
    void setS1KGain(float v) { setGain(5, v); }
    float s2KGain() const { return gain(6); }
    void setS2KGain(float v) { setGain(6, v); }
    float s4KGain() const { return gain(7); }
    void setS4KGain(float v) { setGain(7, v); }
    float s8KGain() const { return gain(8); }
    void setS8KGain(float v) { setGain(8, v); }
    float s16KGain() const { return gain(9); }
    void setS16KGain(float v) { setGain(9, v); }
    bool enablePitchShift() const { return enablePitchShift_.get(); }
    void setEnablePitchShift(bool v) { enablePitchShift_.set(v); }
    // Semitones; the audio engine shifts by the integer part.
    float shiftDegree() const { return shiftDegree_.get(); }
    void setShiftDegree(float v) { shiftDegree_.set(v); }
    bool enableDenoise() const { return enableDenoise_.get(); }
    void setEnableDenoise(bool v) { enableDenoise_.set(v); }
    qint32 denoiseLevel() const { return denoiseLevel_.get(); }
    void setDenoiseLevel(qint32 v) { denoiseLevel_.set(v); }
    qint32 audioPeakEffectType() const { return audioPeakEffectType_.get(); }
    void setAudioPeakEffectType(qint32 v) { audioPeakEffectType_.set(v); }

    // The dictionary keys of the ten bands, in band order.
    static const char* const kGainKeys[kBandCount];

private:
    QVGuarded<bool> mute_;
    QVGuarded<float> volume_{1.0f};
    QVGuarded<bool> enableEQFilter_;
    QVGuarded<float> gains_[kBandCount];
    QVGuarded<bool> enablePitchShift_;
    QVGuarded<float> shiftDegree_;
    QVGuarded<bool> enableDenoise_;
    QVGuarded<qint32> denoiseLevel_;
    QVGuarded<qint32> audioPeakEffectType_;
};

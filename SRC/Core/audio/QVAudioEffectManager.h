#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/audio/QVAudioDenoiseFilter.h"
#include "Core/audio/QVAudioEQFilter.h"

// The process-wide holder of the audio effects that clip chains run on float reads: a ten-band equaliser,
// noise suppression and a pitch shifter, all set up for sampleRate() (44100 Hz unless changed). Their state
// runs on from one buffer to the next, whatever clip the buffer came from.
//
// Thread-safe: every operation holds the manager's lock, so the player's audio thread and an export can use
// it at the same time. Settings and filtering are separate calls, so a caller that sets gains or a pitch and
// then filters should use the whole-buffer operations (applyEqualiser(), applyVoiceShift()), which do both
// in one locked step. Lives for the whole process (defaultManager()); other instances are independent.
class QVAudioEffectManager {
public:
    // The shared instance, made on first use (once, whatever the number of threads asking) and never released.
    static QVAudioEffectManager& defaultManager();

    // sampleRate 44100, the pitch shifter at -12 semitones, the equaliser bands built.
    QVAudioEffectManager();
    ~QVAudioEffectManager();
    QVAudioEffectManager(const QVAudioEffectManager&) = delete;
    QVAudioEffectManager& operator=(const QVAudioEffectManager&) = delete;

    int sampleRate() const;
    // Given to the pitch shifter and the equaliser bands (w0 only); suppressor instances made afterwards use it.
    void setSampleRate(int sampleRate);
    // The equaliser state slot of doTenBandProcess(float), 1.
    int channels() const;
    int peakEffectType() const;
    QVAudioEQGains gains() const;
    int tones() const;

    // Preset 0 (all gains 0), slot 1, fresh bands at sampleRate().
    void initTenEqFilter();
    bool shouldInitEqFilter() const;
    void selectCoefientsWithS31Gain(float s31, float s62, float s125, float s250, float s500, float s1k, float s2k,
                                    float s4k, float s8k, float s16k);
    void setPeakEffectType(int type);
    // One sample through the ten bands on state slot channels().
    float doTenBandProcess(float sample);

    // Sets the pitch shift in whole semitones.
    void setTones(int semitones);
    // The shifted copy of `count` samples of one channel; samples not produced yet are 0. Allocates.
    std::vector<int16_t> applyVoiceShiftWithData(const int16_t* samples, int64_t count);

    // As QVAudioDenoiseFilter, on the manager's own instances.
    bool webrtcDenoiseProcessWithAudioBuffer(int16_t* buffer, int64_t bufferSize, int strength, int channels);
    bool webrtcDenoiseProcessWithAudioBuffer(int16_t* buffer, int64_t bufferSize, int strength);
    bool webrtcDenoiseProcessWithAudioBuffer(int16_t* buffer, int64_t bufferSize, int strength,
                                             QVAudioDenoiseFilter::ChannelIndex channel);

    // In one locked step: builds the bands when missing, takes `customGains` for preset kEQCustomPreset or the
    // preset's gains otherwise, and filters `frames` interleaved frames of `channels` channels in place, each
    // channel on its own state. False (unchanged) for a null buffer or channels outside 1 ... 64.
    bool applyEqualiser(float* samples, int64_t frames, int channels, int peakEffectType,
                        const QVAudioEQGains& customGains);
    // In one locked step: sets `tones` and shifts `frames` interleaved frames of `channels` channels in place,
    // all channels through one processor for that channel count. False (unchanged) for a null buffer or
    // channels outside 1 ... 16.
    bool applyVoiceShift(int16_t* samples, int64_t frames, int channels, int tones);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

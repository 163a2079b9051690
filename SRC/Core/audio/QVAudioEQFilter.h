#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Core/audio/QVAudioGraphicFilter.h"

inline constexpr int kEQBandCount = 10;
// Centre frequencies in Hz of the ten bands, in band order.
inline constexpr std::array<int32_t, kEQBandCount> kEQBandFrequencies = {31,   62,   125,  250,  500,
                                                                         1000, 2000, 4000, 8000, 16000};
// Preset number whose gains the clip chain takes from the clip itself.
inline constexpr int kEQCustomPreset = 11;

// The ten band gains in dB, 31 Hz first. Plain record.
struct QVAudioEQGains {
    float s31Gain = 0, s62Gain = 0, s125Gain = 0, s250Gain = 0, s500Gain = 0;
    float s1kGain = 0, s2kGain = 0, s4kGain = 0, s8kGain = 0, s16kGain = 0;

    inline float operator[](int band) const;
    inline float& operator[](int band);
};

// The ten band records of one pair of channels, 31 Hz first. Plain record.
struct QVAudioEQBandSet {
    QVAudioGraphicFilter peakS31, peakS62, peakS125, peakS250, peakS500, peakS1K, peakS2K, peakS4K, peakS8K,
        peakS16K;

    inline QVAudioGraphicFilter& operator[](int band);
    inline const QVAudioGraphicFilter& operator[](int band) const;
};

namespace detail {
inline constexpr float QVAudioEQGains::*kEQGainFields[kEQBandCount] = {
    &QVAudioEQGains::s31Gain, &QVAudioEQGains::s62Gain, &QVAudioEQGains::s125Gain, &QVAudioEQGains::s250Gain,
    &QVAudioEQGains::s500Gain, &QVAudioEQGains::s1kGain, &QVAudioEQGains::s2kGain, &QVAudioEQGains::s4kGain,
    &QVAudioEQGains::s8kGain, &QVAudioEQGains::s16kGain};
inline constexpr QVAudioGraphicFilter QVAudioEQBandSet::*kEQBandFields[kEQBandCount] = {
    &QVAudioEQBandSet::peakS31, &QVAudioEQBandSet::peakS62, &QVAudioEQBandSet::peakS125,
    &QVAudioEQBandSet::peakS250, &QVAudioEQBandSet::peakS500, &QVAudioEQBandSet::peakS1K,
    &QVAudioEQBandSet::peakS2K, &QVAudioEQBandSet::peakS4K, &QVAudioEQBandSet::peakS8K,
    &QVAudioEQBandSet::peakS16K};
} // namespace detail

float QVAudioEQGains::operator[](int band) const { return this->*detail::kEQGainFields[band]; }
float& QVAudioEQGains::operator[](int band) { return this->*detail::kEQGainFields[band]; }
QVAudioGraphicFilter& QVAudioEQBandSet::operator[](int band) { return this->*detail::kEQBandFields[band]; }
const QVAudioGraphicFilter& QVAudioEQBandSet::operator[](int band) const
{
    return this->*detail::kEQBandFields[band];
}

// A ten-band graphic equaliser: ten peaking biquads (q 1) at fixed centres, a gain in dB per band, and twelve
// preset gain sets. Channel c of an interleaved buffer runs on state slot c % 2 of band set c / 2, so every
// channel keeps its own filter state. Gains change at any time and take effect at the next sample without
// resetting the state; a sample-rate change moves w0 but keeps the bandwidth worked out when the bands were
// built. No clipping, no output gain.
// Owned by one clip's audio chain (or the shared effect manager, under its lock); one thread at a time.
class QVAudioEQFilter {
public:
    static constexpr int kMaxChannels = 64;

    // Builds the bands through initTenEqFilter().
    QVAudioEQFilter();

    // Sample rate 44100, channels 1, then fresh bands (buildBands()).
    void initTenEqFilter();
    // (Re)creates the band records for sampleRate() with cleared state, one set per pair of channels().
    void buildBands();
    // Clears every band's filter state (after a seek); coefficients and gains stay. No delay to report: the
    // bands are recursive filters with no look-ahead.
    void reset();
    // True while the band records are missing.
    bool shouldInitEqFilter() const { return sets_.empty(); }

    int sampleRate() const { return sampleRate_; }
    // Recomputes w0 of every band for the new rate (alpha is kept). A rate of 0 or less is refused.
    void setSampleRate(int sampleRate);
    int channels() const { return channels_; }
    // Stores the count and makes the band sets it needs (at most kMaxChannels channels).
    void setChannels(int channels);

    int peakEffectType() const { return peakEffectType_; }
    // Stores the number; 0 ... 11 then set the ten gains from the preset table, other numbers change no gain.
    void setPeakEffectType(int type);
    const QVAudioEQGains& gains() const { return gains_; }
    // Sets the ten gains in dB, 31 Hz first; no range check.
    void selectCoefientsWithS31Gain(float s31, float s62, float s125, float s250, float s500, float s1k, float s2k,
                                    float s4k, float s8k, float s16k);
    void selectCoefients(const QVAudioEQGains& gains) { gains_ = gains; }

    // One sample through the ten bands on state slot channels() (slots above 1 use slot 1).
    float doTenBandProcess(float sample);
    // One sample of channel `channel` through the ten bands on that channel's own state.
    float doTenBandProcess(float sample, int channel);
    // Filters `frames` interleaved frames of `channels` channels in place, each channel on its own state.
    // False (buffer unchanged) for a null buffer, channels outside 1 ... kMaxChannels, or missing bands.
    bool doTenBandProcess(float* samples, int64_t frames, int channels);

    // The band records used by channel `channel` (nullptr when not built).
    const QVAudioEQBandSet* bands(int channel = 0) const;
    // The gains of preset `type` (0 ... 11); nullptr for other numbers.
    static const QVAudioEQGains* presetGains(int type);

private:
    void ensureSetsFor(int channels);

    int sampleRate_ = 44100;
    int channels_ = 1;
    int peakEffectType_ = 0;
    QVAudioEQGains gains_;
    std::vector<QVAudioEQBandSet> sets_;
};

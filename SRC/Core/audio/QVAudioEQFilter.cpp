/*
 * Sends audio through ten peaking filters in a row, each band fed by the output of the one before.
 * The band records live in sets_, one set per pair of channels, and are added on demand by
 * ensureSetsFor(). The gains are kept apart in gains_ and read at each processing call, so
 * changing them touches no filter state. Two entry points take a single sample; the third takes an
 * interleaved buffer and runs each channel through a cascade of just the bands that have an
 * effect.
 */
#include "Core/audio/QVAudioEQFilter.h"

#include <algorithm>

#include "Core/audio/AudioLogging.h"
#include "Core/audio/EQBandCascadeDetail.h"

namespace {

// Gains in dB per preset number, 31 Hz first.
constexpr QVAudioEQGains kPresets[12] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},                          // EQEffectDefault
    {3.5f, 2, 0, -3, -6, -6, -3, 0, 1, 2.5f},                 // EQEffectPop
    {7, 6, 3, 0, -0.5f, -4, -6.5f, -6, -0.5f, 0},             // EQEffectDance
    {3, 6, 8, 3, -2, 0, 4, 7, 9, 10},                         // EQEffectBlue
    {0, 0, 0, 0, 0, 0, -6, -6, -6, -8},                       // EQEffectClassic
    {0, 0, 1, 4, 4, 4, 0, 1, 3, 3},                           // EQEffectJazz
    {5, 4, 2, 0, -2, 0, 3, 6, 7, 8},                          // EQEffectSlow
    {6, 5, 0, -5, -4, 0, 6, 8, 8, 7},                         // EQEffectElectronic
    {7, 4, -4, 7, -2, 1, 5, 7, 9, 9},                         // EQEffectRock
    {5, 4.5f, 2.5f, -5.5f, 0.5f, 0.5f, -5.5f, 3, 7.5f, 4.5f}, // EQEffectRural
    {-2, -1, -1, 0, 3, 4, 3, 0, 0, 1},                        // EQEffectVocal
    {2, 5, 8, 2, 0, 0, 5, -3, -2, -8},                        // EQEffectCustom
};

void clearState(QVAudioEQBandSet& set)
{
    for (int b = 0; b < kEQBandCount; ++b) {
        graphic_filter_clear(set[b]);
        set[b].y = 0;
    }
}

} // namespace

QVAudioEQFilter::QVAudioEQFilter() { initTenEqFilter(); }

void QVAudioEQFilter::initTenEqFilter()
{
    sampleRate_ = 44100;
    channels_ = 1;
    buildBands();
}

void QVAudioEQFilter::buildBands()
{
    QVAudioEQBandSet set;
    for (int b = 0; b < kEQBandCount; ++b) {
        QVAudioGraphicFilter& f = set[b];
        f = QVAudioGraphicFilter{};
        graphic_filter_clear(f);
        graphic_filter_set_q(f, 1.0f);
        graphic_filter_set_frequency(f, kEQBandFrequencies[b]);
        // Has to come before the bandwidth call below, which takes the w0 worked out here.
        graphic_filter_set_omega(f, kEQBandFrequencies[b], static_cast<float>(sampleRate_));
        graphic_filter_set_bandwidth(f, f.w0, 1.0f);
    }
    sets_.assign(1, set);
    ensureSetsFor(channels_);
}

void QVAudioEQFilter::ensureSetsFor(int channels)
{
    if (sets_.empty()) return;
    // Rounds up to whole pairs: 1 or 2 channels need one set, 5 need (5 + 1) / 2 = 3, and 64 need
    // 32. The clamp turns a count of 0 or less into one set. Sets are only added here, so going
    // back to fewer channels keeps the extra ones and their state.
    const size_t needed = static_cast<size_t>((std::clamp(channels, 1, kMaxChannels) + 1) / 2);
    while (sets_.size() < needed) {
        // Further pairs share the first pair's band parameters, with state of their own.
        QVAudioEQBandSet set = sets_.front();
        // The copy brings along the history of the first pair; without this, a channel added in
        // mid-stream would start with the ringing of another one.
        clearState(set);
        sets_.push_back(set);
    }
}

void QVAudioEQFilter::setSampleRate(int sampleRate)
{
    if (sampleRate <= 0) {
        qCWarning(lcAudio) << "equaliser: refused sample rate" << sampleRate;
        return;
    }
    sampleRate_ = sampleRate;
    for (QVAudioEQBandSet& set : sets_)
        for (int b = 0; b < kEQBandCount; ++b)
            graphic_filter_set_omega(set[b], set[b].frequency, static_cast<float>(sampleRate));
}

void QVAudioEQFilter::reset()
{
    for (QVAudioEQBandSet& set : sets_)
        for (int b = 0; b < kEQBandCount; ++b) {
            QVAudioGraphicFilter& f = set[b];
            f.z1[0] = f.z1[1] = f.z2[0] = f.z2[1] = 0;
            f.y = 0;
        }
}

void QVAudioEQFilter::setChannels(int channels)
{
    channels_ = channels;
    ensureSetsFor(channels);
}

void QVAudioEQFilter::setPeakEffectType(int type)
{
    // A number outside the table is stored too, while the former gains stay in force. Number 11
    // loads the table's own last row; a caller's own gains go in through selectCoefients().
    peakEffectType_ = type;
    if (const QVAudioEQGains* g = presetGains(type)) selectCoefients(*g);
}

void QVAudioEQFilter::selectCoefientsWithS31Gain(float s31, float s62, float s125, float s250, float s500,
                                                 float s1k, float s2k, float s4k, float s8k, float s16k)
{
    gains_ = QVAudioEQGains{s31, s62, s125, s250, s500, s1k, s2k, s4k, s8k, s16k};
}

float QVAudioEQFilter::doTenBandProcess(float sample)
{
    if (sets_.empty()) return sample;
    // A count of 1 or more picks slot 1, so with the default count this call shares its state with
    // channel 1 of the buffer version, not with channel 0.
    const int slot = std::clamp(channels_, 0, 1);
    float v = sample;
    for (int b = 0; b < kEQBandCount; ++b) v = graphic_filter_peaking(sets_[0][b], slot, v, gains_[b]);
    return v;
}

float QVAudioEQFilter::doTenBandProcess(float sample, int channel)
{
    if (sets_.empty() || channel < 0 || channel >= kMaxChannels) return sample;
    // Adding sets can move the vector's contents, so the reference below is taken only afterwards.
    // Channel 5 asks for 6 channels, hence 3 sets, and lands in set 2, slot 1.
    ensureSetsFor(channel + 1);
    QVAudioEQBandSet& set = sets_[static_cast<size_t>(channel / 2)];
    float v = sample;
    for (int b = 0; b < kEQBandCount; ++b) v = graphic_filter_peaking(set[b], channel % 2, v, gains_[b]);
    return v;
}

bool QVAudioEQFilter::doTenBandProcess(float* samples, int64_t frames, int channels)
{
    if (!samples || channels < 1 || channels > kMaxChannels || sets_.empty()) return false;
    if (frames <= 0) return true;
    ensureSetsFor(channels);
    // The bands of one channel step together (band b one sample behind band b - 1), with the same operations
    // per band as the per-sample step, so the output is the same. A band at 0 dB whose state is clear passes
    // its input exactly (its coefficients cancel: y = x, the state stays 0), so it is left out.
    for (int c = 0; c < channels; ++c) {
        QVAudioEQBandSet& set = sets_[static_cast<size_t>(c / 2)];
        const int slot = c % 2;
        detail::EQBandCascade k;
        int used[kEQBandCount];
        k.bands = 0;
        for (int b = 0; b < kEQBandCount; ++b) {
            QVAudioGraphicFilter& f = set[b];
            // The state test keeps a band running after its gain has gone back to 0 dB, so its
            // tail is not cut off. With preset 4 and clear state, only bands 6 to 9 are loaded, as
            // lanes 0 to 3.
            if (gains_[b] == 0.0f && f.z1[slot] == 0.0f && f.z2[slot] == 0.0f) continue;
            graphic_filter_prepare_peaking(f, gains_[b]);
            const int lane = k.bands++;
            used[lane] = b;
            k.nb0[lane] = f.cache.nb0;
            k.nb1[lane] = f.cache.nb1;
            k.nb2[lane] = f.cache.nb2;
            k.na1[lane] = f.cache.na1;
            k.na2[lane] = f.cache.na2;
            k.z1[lane] = f.z1[slot];
            k.z2[lane] = f.z2[slot];
            k.y[lane] = f.y;
        }
        if (k.bands == 0) continue;
        detail::runEQBandCascade(k, samples + c, frames, channels);
        // Lanes are packed, so used[] leads back to the band. Without this write-back the next
        // buffer would start from stale state and break the waveform at the seam. y is held once
        // per band record, not per slot, so the second channel of a pair overwrites the value of
        // the first.
        for (int lane = 0; lane < k.bands; ++lane) {
            QVAudioGraphicFilter& f = set[used[lane]];
            f.z1[slot] = k.z1[lane];
            f.z2[slot] = k.z2[lane];
            f.y = k.y[lane];
        }
    }
    return true;
}

const QVAudioEQBandSet* QVAudioEQFilter::bands(int channel) const
{
    if (channel < 0) return nullptr;
    const size_t index = static_cast<size_t>(channel / 2);
    // Both channels of a pair get the same set. The pointer goes into the vector, so it holds only
    // until sets are added or rebuilt.
    return index < sets_.size() ? &sets_[index] : nullptr;
}

const QVAudioEQGains* QVAudioEQFilter::presetGains(int type)
{
    if (type < 0 || type >= 12) return nullptr;
    return &kPresets[type];
}

/*
 * Keeps one equaliser, one noise suppressor and a group of pitch shifters behind a single mutex,
 * so that several threads can share them. Public operations take the lock and then work on Impl;
 * the helpers ending in Locked take none themselves, because std::mutex must not be locked twice
 * by one thread. Sample rate and pitch are stored in Impl as well as handed to the filters, since
 * pitch shifters are made on demand and have to start with the current settings.
 */
#include "Core/audio/QVAudioEffectManager.h"

#include <array>
#include <mutex>

#include "Core/audio/AudioLogging.h"
#include "Core/audio/PitchShifterDetail.h"

namespace {

constexpr float kInitialPitch = -12.0f;

} // namespace

struct QVAudioEffectManager::Impl {
    mutable std::mutex mutex;
    // Guarded by mutex: everything below.
    int sampleRate = 44100;
    int tones = 0;
    // Until the first setTonesLocked() this disagrees with tones (-12 against 0);
    // applyVoiceShift() compares both for that reason.
    float pitch = kInitialPitch;
    QVAudioEQFilter eq;
    QVAudioDenoiseFilter denoise;
    // One pitch shifter per channel count (index = count - 1), made on first use; [0] exists from the start.
    std::array<std::unique_ptr<detail::PitchShifter>, detail::PitchShifter::kMaxChannels> shifters;

    // The caller holds the mutex and passes 1 to kMaxChannels, as the count becomes an array index
    // unchecked.
    detail::PitchShifter& shifterForLocked(int channels)
    {
        auto& s = shifters[static_cast<size_t>(channels - 1)];
        if (!s) {
            s = std::make_unique<detail::PitchShifter>(sampleRate, pitch);
            s->setChannels(channels);
        }
        return *s;
    }

    void initTenEqFilterLocked()
    {
        // Loads ten gains of 0. The channel count is set before buildBands(), which sizes the sets
        // by it and drops all filter state.
        eq.setPeakEffectType(0);
        eq.setChannels(1);
        eq.buildBands();
    }

    void setTonesLocked(int semitones)
    {
        tones = semitones;
        pitch = static_cast<float>(semitones);
        // Only shifters that exist are told; one made later is given pitch when it is constructed.
        for (auto& s : shifters)
            if (s) s->setPitchSemiTones(pitch);
    }
};

QVAudioEffectManager& QVAudioEffectManager::defaultManager()
{
    // Never destroyed: audio threads may still reach it while the process exits.
    static QVAudioEffectManager* const manager = new QVAudioEffectManager;
    return *manager;
}

QVAudioEffectManager::QVAudioEffectManager() : d_(std::make_unique<Impl>())
{
    d_->denoise.setSampleRate(d_->sampleRate);
    d_->eq.setSampleRate(d_->sampleRate);
    // No lock is needed here, as no other thread can hold the object yet. The rate was handed over
    // first, so the bands built next take both centre and bandwidth from it.
    d_->shifterForLocked(1);
    d_->initTenEqFilterLocked();
}

// Defined here because unique_ptr needs the complete Impl to destroy it.
QVAudioEffectManager::~QVAudioEffectManager() = default;

int QVAudioEffectManager::sampleRate() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->sampleRate;
}

void QVAudioEffectManager::setSampleRate(int sampleRate)
{
    if (sampleRate <= 0) {
        qCWarning(lcAudio) << "effect manager: refused sample rate" << sampleRate;
        return;
    }
    std::scoped_lock lock(d_->mutex);
    d_->sampleRate = sampleRate;
    for (auto& s : d_->shifters)
        if (s) s->setSampleRate(sampleRate);
    d_->eq.setSampleRate(sampleRate);
    d_->denoise.setSampleRate(sampleRate);
}

int QVAudioEffectManager::channels() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->eq.channels();
}

int QVAudioEffectManager::peakEffectType() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->eq.peakEffectType();
}

QVAudioEQGains QVAudioEffectManager::gains() const
{
    // The gains are copied out while locked; a reference would be read after the lock is gone,
    // when another thread may be changing them.
    std::scoped_lock lock(d_->mutex);
    return d_->eq.gains();
}

int QVAudioEffectManager::tones() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->tones;
}

void QVAudioEffectManager::initTenEqFilter()
{
    std::scoped_lock lock(d_->mutex);
    d_->initTenEqFilterLocked();
}

bool QVAudioEffectManager::shouldInitEqFilter() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->eq.shouldInitEqFilter();
}

void QVAudioEffectManager::selectCoefientsWithS31Gain(float s31, float s62, float s125, float s250, float s500,
                                                      float s1k, float s2k, float s4k, float s8k, float s16k)
{
    std::scoped_lock lock(d_->mutex);
    d_->eq.selectCoefientsWithS31Gain(s31, s62, s125, s250, s500, s1k, s2k, s4k, s8k, s16k);
}

void QVAudioEffectManager::setPeakEffectType(int type)
{
    std::scoped_lock lock(d_->mutex);
    d_->eq.setPeakEffectType(type);
}

float QVAudioEffectManager::doTenBandProcess(float sample)
{
    std::scoped_lock lock(d_->mutex);
    return d_->eq.doTenBandProcess(sample);
}

void QVAudioEffectManager::setTones(int semitones)
{
    std::scoped_lock lock(d_->mutex);
    d_->setTonesLocked(semitones);
}

std::vector<int16_t> QVAudioEffectManager::applyVoiceShiftWithData(const int16_t* samples, int64_t count)
{
    if (!samples || count <= 0) return {};
    std::vector<int16_t> out(samples, samples + count);
    // Locked only after the copy, so the allocation does not keep an audio thread waiting. The
    // shifter is the one applyVoiceShift() uses for one channel, so the two calls continue each
    // other's state and pitch.
    std::scoped_lock lock(d_->mutex);
    d_->shifterForLocked(1).process(out.data(), count);
    return out;
}

bool QVAudioEffectManager::webrtcDenoiseProcessWithAudioBuffer(int16_t* buffer, int64_t bufferSize, int strength,
                                                               int channels)
{
    std::scoped_lock lock(d_->mutex);
    return d_->denoise.webrtcDenoiseProcessWithAudioBuffer(buffer, bufferSize, strength, channels);
}

bool QVAudioEffectManager::webrtcDenoiseProcessWithAudioBuffer(int16_t* buffer, int64_t bufferSize, int strength)
{
    std::scoped_lock lock(d_->mutex);
    return d_->denoise.webrtcDenoiseProcessWithAudioBuffer(buffer, bufferSize, strength);
}

bool QVAudioEffectManager::webrtcDenoiseProcessWithAudioBuffer(int16_t* buffer, int64_t bufferSize, int strength,
                                                               QVAudioDenoiseFilter::ChannelIndex channel)
{
    std::scoped_lock lock(d_->mutex);
    return d_->denoise.webrtcDenoiseProcessWithAudioBuffer(buffer, bufferSize, strength, channel);
}

bool QVAudioEffectManager::applyEqualiser(float* samples, int64_t frames, int channels, int peakEffectType,
                                          const QVAudioEQGains& customGains)
{
    if (!samples || channels < 1 || channels > QVAudioEQFilter::kMaxChannels) return false;
    std::scoped_lock lock(d_->mutex);
    // Has to come before the gains are chosen, because it sets them all to 0.
    if (d_->eq.shouldInitEqFilter()) d_->initTenEqFilterLocked();
    // Custom gains bypass setPeakEffectType(), which would load the table's row 11 instead of the
    // caller's values. The stored preset number stays as it was.
    if (peakEffectType == kEQCustomPreset) {
        d_->eq.selectCoefients(customGains);
    } else {
        d_->eq.setPeakEffectType(peakEffectType);
    }
    return d_->eq.doTenBandProcess(samples, frames, channels);
}

bool QVAudioEffectManager::applyVoiceShift(int16_t* samples, int64_t frames, int channels, int tones)
{
    if (!samples || channels < 1 || channels > detail::PitchShifter::kMaxChannels) return false;
    if (frames <= 0) return true;
    std::scoped_lock lock(d_->mutex);
    // Comparing tones alone would miss a first request for 0: a new manager has tones 0 but pitch
    // -12, so the sound would come out an octave low.
    if (tones != d_->tones || d_->pitch != static_cast<float>(tones)) d_->setTonesLocked(tones);
    // The length is given in single samples: 1024 stereo frames are passed as 2048.
    d_->shifterForLocked(channels).process(samples, frames * channels);
    return true;
}

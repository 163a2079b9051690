/*
 * Forwards pitch, tempo and rate settings to one shifter and runs sample buffers through it in
 * place. setChannels() also decides whether the shifter can take the layout; while it cannot, both
 * in-place calls return with the samples untouched.
 */
#include "Core/audio/QVAudioVoiceShiftFilter.h"

#include "Core/audio/AudioLogging.h"
#include "Core/audio/PitchShifterDetail.h"

QVAudioVoiceShiftFilter::QVAudioVoiceShiftFilter() : shifter_(std::make_unique<detail::PitchShifter>(48000, -12.0f))
{
}

QVAudioVoiceShiftFilter::~QVAudioVoiceShiftFilter() = default;

void QVAudioVoiceShiftFilter::setSampleRate(int sampleRate)
{
    sampleRate_ = sampleRate;
    shifter_->setSampleRate(sampleRate);
}

void QVAudioVoiceShiftFilter::setChannels(int channels)
{
    channels_ = channels;
    shifter_->setSampleRate(sampleRate_);
    // Zero or a negative count reaches the shifter as 1, while channels_ keeps the value given.
    unsupportedLayout_ = !shifter_->setChannels(channels <= 0 ? 1 : channels);
    if (unsupportedLayout_) qCWarning(lcAudio) << "pitch: cannot shift" << channels << "channels; passing through";
    shifter_->setPitchSemiTones(pitchSemiTones_);
    shifter_->setTempoChange(tempoChange_);
    shifter_->setRateChange(rateChange_);
}

// Leaves pitchSemiTones_ alone, so a later setChannels() replaces this shift with that value; call
// this after it.
void QVAudioVoiceShiftFilter::setTones(int semitones)
{
    tones_ = semitones;
    shifter_->setPitchSemiTones(static_cast<float>(semitones));
}

void QVAudioVoiceShiftFilter::setTempoChange(float percent)
{
    tempoChange_ = percent;
    shifter_->setTempoChange(percent);
}

void QVAudioVoiceShiftFilter::setRateChange(float percent)
{
    rateChange_ = percent;
    shifter_->setRateChange(percent);
}

void QVAudioVoiceShiftFilter::applyVoiceShift(int16_t* samples, int64_t count)
{
    if (unsupportedLayout_) return;
    shifter_->process(samples, count);
}

// Counts frames, unlike the 16-bit overload: 1024 stereo frames are 1024 here but 2048 there.
void QVAudioVoiceShiftFilter::applyVoiceShift(float* samples, int64_t frames)
{
    if (unsupportedLayout_) return;
    shifter_->process(samples, frames);
}

// Samples passed through unshifted are not delayed, hence 0.
int64_t QVAudioVoiceShiftFilter::latencyFrames() const { return unsupportedLayout_ ? 0 : shifter_->latencyFrames(); }

void QVAudioVoiceShiftFilter::reset() { shifter_->reset(); }

std::vector<int16_t> QVAudioVoiceShiftFilter::applyVoiceShiftWithData(const int16_t* samples, int64_t count)
{
    // Null or empty input gives an empty vector; an unsupported layout gives a plain copy.
    if (!samples || count <= 0) return {};
    std::vector<int16_t> out(samples, samples + count);
    applyVoiceShift(out.data(), count);
    return out;
}

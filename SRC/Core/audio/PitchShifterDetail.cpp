#include "audio/PitchShifterDetail.h"

#include <algorithm>

#include <soundtouch/SoundTouch.h>

#include "audio/AudioMixFunctions.h"

namespace detail {

namespace {

constexpr int kMaxSampleRate = 192000;

} // namespace

PitchShifter::PitchShifter(int sampleRate, float semitones) : st_(std::make_unique<soundtouch::SoundTouch>())
{
    setSampleRate(sampleRate);
    st_->setChannels(1);
    st_->setPitchSemiTones(semitones);
}

PitchShifter::~PitchShifter() = default;

void PitchShifter::setSampleRate(int sampleRate)
{
    if (sampleRate > 0 && sampleRate <= kMaxSampleRate) st_->setSampleRate(static_cast<unsigned>(sampleRate));
}

bool PitchShifter::setChannels(int channels)
{
    if (channels < 1 || channels > kMaxChannels) return false;
    if (channels != channels_) {
        // Samples buffered for another layout are meaningless now.
        st_->clear();
        st_->setChannels(static_cast<unsigned>(channels));
        channels_ = channels;
        primed_ = false;
    }
    return true;
}

void PitchShifter::setPitchSemiTones(float semitones) { st_->setPitchSemiTones(semitones); }

void PitchShifter::setTempoChange(float percent) { st_->setTempoChange(percent); }

void PitchShifter::setRateChange(float percent) { st_->setRateChange(percent); }

void PitchShifter::process(int16_t* samples, int64_t count)
{
    if (!samples || count <= 0) return;
    const int ch = channels_;
    const int64_t frames = count / ch;
    const int64_t whole = frames * ch;
    if (static_cast<int64_t>(scratch_.size()) < whole) scratch_.assign(static_cast<size_t>(whole), 0.0f);

    int64_t produced = 0;
    if (frames > 0) {
        for (int64_t i = 0; i < whole; ++i) scratch_[i] = short_to_processor_sample(samples[i]);
        st_->putSamples(scratch_.data(), static_cast<unsigned>(frames));
        if (!primed_) {
            const int64_t margin = std::max(st_->getSetting(SETTING_NOMINAL_OUTPUT_SEQUENCE), 0);
            primed_ = static_cast<int64_t>(st_->numSamples()) >= frames + margin;
        }
        if (primed_) produced = st_->receiveSamples(scratch_.data(), static_cast<unsigned>(frames));
    }
    const int64_t done = produced * ch;
    for (int64_t i = 0; i < done; ++i) samples[i] = processor_to_short_sample(scratch_[i]);
    std::fill(samples + done, samples + count, int16_t{0});
}

} // namespace detail

/*
 * Shifts pitch in place by feeding SoundTouch, which delivers output in bursts, and reading back
 * through a FIFO that evens them out. The first process() after construction or reset() runs
 * start(), which queues silence and fixes the latency; each call then appends what the processor
 * has ready and takes out up to as many frames as it was given. A new sample rate or channel count
 * resets the stream, while pitch, tempo and rate settings leave it running.
 */
#include "Core/audio/PitchShifterDetail.h"

#include <algorithm>
#include <cstring>

#include <soundtouch/SoundTouch.h>

#include "Core/audio/AudioLogging.h"
#include "Core/audio/AudioMixFunctions.h"

namespace detail {

namespace {

constexpr int kMaxSampleRate = 192000;
constexpr int64_t kSlackFrames = 2;

} // namespace

PitchShifter::PitchShifter(int sampleRate, float semitones) : st_(std::make_unique<soundtouch::SoundTouch>())
{
    setSampleRate(sampleRate);
    st_->setChannels(1);
    st_->setPitchSemiTones(semitones);
}

// Defined here because the header only forward-declares SoundTouch, and unique_ptr needs the
// complete type to delete it.
PitchShifter::~PitchShifter() = default;

void PitchShifter::setSampleRate(int sampleRate)
{
    if (sampleRate <= 0 || sampleRate > kMaxSampleRate) return;
    if (sampleRate != sampleRate_) reset();
    sampleRate_ = sampleRate;
    st_->setSampleRate(static_cast<unsigned>(sampleRate));
}

bool PitchShifter::setChannels(int channels)
{
    if (channels < 1 || channels > kMaxChannels) return false;
    if (channels != channels_) {
        // Samples buffered for another layout are meaningless now.
        reset();
        st_->setChannels(static_cast<unsigned>(channels));
        channels_ = channels;
    }
    return true;
}

void PitchShifter::setPitchSemiTones(float semitones) { st_->setPitchSemiTones(semitones); }

void PitchShifter::setTempoChange(float percent) { st_->setTempoChange(percent); }

void PitchShifter::setRateChange(float percent) { st_->setRateChange(percent); }

int64_t PitchShifter::latencyFrames() const
{
    // Once started, the delay is the number of silent frames really queued, so later setting
    // changes cannot alter the reported value.
    if (started_) return latency_;
    return st_->getSetting(SETTING_INITIAL_LATENCY) + st_->getSetting(SETTING_NOMINAL_OUTPUT_SEQUENCE) +
           kSlackFrames;
}

void PitchShifter::reset()
{
    st_->clear();
    started_ = false;
    fifoStart_ = fifoFrames_ = 0;
}

void PitchShifter::start()
{
    // Must run before started_ is set: latencyFrames() then asks the processor afresh instead of
    // returning the last stream's value.
    latency_ = latencyFrames();
    const size_t n = static_cast<size_t>(latency_ * channels_);
    if (fifo_.size() < n) fifo_.resize(n);
    std::fill(fifo_.begin(), fifo_.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
    fifoStart_ = 0;
    fifoFrames_ = static_cast<size_t>(latency_);
    started_ = true;
}

void PitchShifter::process(float* samples, int64_t frames)
{
    if (!samples || frames <= 0) return;
    if (!started_) start();
    const size_t ch = static_cast<size_t>(channels_);
    st_->putSamples(samples, static_cast<unsigned>(frames));
    const size_t ready = st_->numSamples();
    // Queued frames move to the front only when the new ones would not fit behind them, and the
    // vector grows only if that is still too little. In stereo, 100 frames at start 900 plus 200
    // ready need 2400 floats; a FIFO of 2000 is compacted to 600 and keeps its size.
    if ((fifoStart_ + fifoFrames_ + ready) * ch > fifo_.size()) {
        std::memmove(fifo_.data(), fifo_.data() + fifoStart_ * ch, fifoFrames_ * ch * sizeof(float));
        fifoStart_ = 0;
        if ((fifoFrames_ + ready) * ch > fifo_.size()) fifo_.resize((fifoFrames_ + ready) * ch);
    }
    const size_t got = st_->receiveSamples(fifo_.data() + (fifoStart_ + fifoFrames_) * ch, static_cast<unsigned>(ready));
    fifoFrames_ += got;

    const size_t want = static_cast<size_t>(frames);
    const size_t take = std::min(want, fifoFrames_);
    std::memcpy(samples, fifo_.data() + fifoStart_ * ch, take * ch * sizeof(float));
    if (take < want) {
        std::fill(samples + take * ch, samples + want * ch, 0.0f);
        if (!warned_) qCWarning(lcAudio) << "pitch: output short by" << (want - take) << "frames";
        warned_ = true;
    }
    fifoStart_ += take;
    fifoFrames_ -= take;
    if (fifoFrames_ == 0) fifoStart_ = 0;
}

void PitchShifter::process(int16_t* samples, int64_t count)
{
    if (!samples || count <= 0) return;
    const int64_t frames = count / channels_;
    // A count of 7 over 2 channels gives 3 frames and 6 whole samples; samples[6] is zeroed at the
    // end.
    const int64_t whole = frames * channels_;
    if (static_cast<int64_t>(scratch_.size()) < whole) scratch_.resize(static_cast<size_t>(whole));
    for (int64_t i = 0; i < whole; ++i) scratch_[i] = short_to_processor_sample(samples[i]);
    process(scratch_.data(), frames);
    for (int64_t i = 0; i < whole; ++i) samples[i] = processor_to_short_sample(scratch_[i]);
    std::fill(samples + whole, samples + count, int16_t{0});
}

} // namespace detail

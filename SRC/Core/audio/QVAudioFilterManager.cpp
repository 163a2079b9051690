/*
 * Runs the audio of one clip through noise suppression, equaliser, pitch shift and, on the float
 * and 16-bit paths, a level ramp, then converts it to the wanted frame count, channels and rate.
 * Which of the first three stages run is settled in reset() and kept in running_, because starting
 * or stopping one in mid-stream changes filter state and delay. Swapping the clip therefore
 * switches no stage by itself: stateChanged() tells that the clip asks for something else, and
 * reset() adopts it. Filter state and scratch buffers carry over between calls, so one object
 * serves one stream.
 */
#include "Core/audio/QVAudioFilterManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/audio/AudioMixFunctions.h"
#include "model/KeyValuesModel.h"
#include "model/QVAudioRenderParameter.h"
#include "model/QVKeyFramesPoint.h"
#include "model/QVProjectSnapshot.h"

namespace {

inline float toFloat(int16_t s) { return short_to_float_sample(s); }
inline float toFloat(uint8_t u) { return byte_to_float_sample(u); }

// NaN fails both comparisons and so counts as out of range.
bool volumeInRange(double v) { return v >= 0.0 && v <= 1.0; }

} // namespace

QVAudioFilterManager::QVAudioFilterManager()
{
    // Goes through the setters so that every filter receives the same numbers; the rate setter
    // reads the channel count stored by this call.
    setChannels(2);
    setSampleRate(48000);
}

QVAudioFilterManager::~QVAudioFilterManager() = default;

void QVAudioFilterManager::setSource(std::shared_ptr<const QVClipSnapshot> clip)
{
    clip_ = std::move(clip);
}

void QVAudioFilterManager::setSampleRate(int sampleRate)
{
    if (sampleRate <= 0) return;
    sampleRate_ = sampleRate;
    // Bands built for the rate the samples have, so every centre sits where it is named.
    eq_.setSampleRate(sampleRate);
    // Setting the rate alone would keep the bandwidths of the old one; rebuilding works them out
    // again.
    eq_.buildBands();
    eq_.setChannels(channels_);
    denoise_.setSampleRate(sampleRate);
    pitch_.setSampleRate(sampleRate);
    resample_.setSampleRate(sampleRate);
    reset();
}

void QVAudioFilterManager::setChannels(int channels)
{
    if (channels <= 0 || channels > QVAudioResampleFilter::kMaxChannels) return;
    channels_ = channels;
    eq_.setChannels(channels);
    denoise_.setChannels(channels);
    // The pitch filter gets its own count because inPlace() hands it a single channel while
    // monoSource_ is set.
    pitch_.setChannels(pitchChannels());
    resample_.setChannels(channels);
    volume_.setChannels(channels);
    reset();
}

void QVAudioFilterManager::setMonoSource(bool mono)
{
    denoise_.setMonoSource(mono);
    if (mono == monoSource_) return;
    monoSource_ = mono;
    pitch_.setChannels(pitchChannels());
    // The equaliser and pitch stages now see a different channel layout, so history gathered under
    // the old one no longer fits.
    reset();
}

template <class F>
void QVAudioFilterManager::inPlace(float* samples, int64_t frames, F&& stages)
{
    const int ch = channels_;
    if (!monoSource_ || ch == 1) {
        stages(samples, ch);
        return;
    }
    // With a mono source the first channel stands for all: it is copied out, filtered once and
    // written back to each channel. Stereo frames (1,1) (2,2) become 1, 2 on the way in. This
    // holds only if the channels really are alike, since the input of the others is overwritten.
    grow_scratch_to(mono_, static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i) mono_[i] = samples[i * ch];
    stages(mono_.data(), 1);
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < ch; ++c) samples[i * ch + c] = mono_[i];
}

QVAudioFilterManager::Stages QVAudioFilterManager::wantedStages() const
{
    Stages s;
    if (!clip_ || !clip_->soundSettings) return s;
    const QVAudioRenderParameter& p = *clip_->soundSettings;
    s.denoise = p.enableDenoise() && p.denoiseLevel() >= 0 && p.denoiseLevel() <= 3 &&
                channels_ <= QVAudioDenoiseFilter::kMaxChannels &&
                QVAudioDenoiseFilter::isSupportedSampleRate(sampleRate_);
    s.eq = p.enableEQFilter();
    const float degree = p.shiftDegree();
    // The finite and range tests come before the cast, because converting NaN or a value too large
    // for int is undefined. A shift between -1 and 1 truncates to 0, which means the stage is off.
    if (p.enablePitchShift() && std::isfinite(degree) && std::fabs(degree) < 100.0f &&
        channels_ <= QVAudioResampleFilter::kMaxStretchChannels)
        s.tones = static_cast<int>(degree); // toward zero: 2.7 -> 2, -2.7 -> -2
    return s;
}

void QVAudioFilterManager::reset()
{
    denoise_.reset();
    eq_.reset();
    pitch_.reset();
    resample_.reset();
    // Taken after the filters are cleared, so newly chosen stages start from empty state. This is
    // the one place here where running_ changes.
    running_ = wantedStages();
    if (running_.tones != 0) pitch_.setTones(running_.tones);
}

// Changes that leave the stages alike do not count: a shift going from 2.2 to 2.7 is 2 tones both
// times.
bool QVAudioFilterManager::stateChanged() const { return !(wantedStages() == running_); }

int64_t QVAudioFilterManager::latencySourceFrames(int64_t inFrames, int64_t outFrames, int outChannels, int outRate)
{
    int64_t frames = 0;
    if (running_.denoise) frames += denoise_.latencyFrames();
    if (running_.tones != 0) frames += pitch_.latencyFrames();
    if (outRate <= 0) outRate = sampleRate_;
    if (outChannels <= 0) outChannels = channels_;
    if (inFrames > 0 && outFrames > 0) {
        // Sets the resampler up as resampleFloatSamples() will, on the smaller channel count, so
        // the latency read below belongs to the real conversion. The call thus changes resample_
        // and is no mere query.
        resample_.setChannels(std::min(channels_, outChannels));
        resample_.prepare(inFrames, outFrames, outRate);
        const int64_t out = resample_.latencyFrames();
        // The resampler's delay is in output frames and is turned into source frames, rounded up.
        // A delay of 100 with 441 frames in and 480 out gives (44100 + 479) / 480 = 92.
        frames += (out * inFrames + outFrames - 1) / outFrames;
    }
    return frames;
}

void QVAudioFilterManager::denoiseStage(float* samples, int64_t frames, int channels)
{
    if (!running_.denoise) return;
    // A refusal (rate or strength the suppressor does not take) leaves the buffer as it is.
    denoise_.denoiseFloatSamples(samples, frames, channels, clip_->soundSettings->denoiseLevel());
}

void QVAudioFilterManager::eqStage(float* samples, int64_t frames, int channels)
{
    if (!running_.eq || !clip_ || !clip_->soundSettings) return;
    const QVAudioRenderParameter& p = *clip_->soundSettings;
    const int type = p.audioPeakEffectType();
    // Custom gains are read from the clip for every buffer, so an edit is heard with the next one
    // and needs no reset().
    if (type == kEQCustomPreset) {
        QVAudioEQGains g;
        for (int b = 0; b < kEQBandCount; ++b) g[b] = p.gain(b);
        eq_.selectCoefients(g);
    } else if (type != eq_.peakEffectType()) {
        eq_.setPeakEffectType(type);
    }
    eq_.doTenBandProcess(samples, frames, channels);
}

void QVAudioFilterManager::pitchStage(float* samples, int64_t frames)
{
    if (running_.tones == 0) return;
    pitch_.applyVoiceShift(samples, frames);
}

void QVAudioFilterManager::denoiseFloatSamples(float* samples, int64_t frames)
{
    if (!samples || frames <= 0) return;
    denoiseStage(samples, frames, channels_);
}

void QVAudioFilterManager::eqFilterFloatSamples(float* samples, int64_t frames)
{
    // Checked before inPlace(), which would otherwise copy the first channel over the others of a
    // mono source for nothing.
    if (!running_.eq || !samples || frames <= 0) return;
    inPlace(samples, frames, [&](float* p, int ch) { eqStage(p, frames, ch); });
}

void QVAudioFilterManager::pitchShiftFloatSamples(float* samples, int64_t frames)
{
    if (running_.tones == 0 || !samples || frames <= 0) return;
    inPlace(samples, frames, [&](float* p, int) { pitchStage(p, frames); });
}

void QVAudioFilterManager::adjustFloatVolumeSamples(float* samples, int64_t frames)
{
    if (!clip_ || !samples || frames <= 0) return;
    // End of the buffer in seconds: 480 frames at 48000 Hz add 0.01. currentTime_ is not moved on
    // here, so it has to match the start of each buffer beforehand.
    const double t1 = currentTime_ + static_cast<double>(frames) / sampleRate_;
    rampVolume(samples, frames, currentTime_, levelAt(currentTime_), t1, levelAt(t1));
}

// Needs a clip; callers check for one first.
double QVAudioFilterManager::levelAt(double seconds) const
{
    return KeyValuesModel::fetchKeyValue(*clip_, QVKeyFrameType::kAudioLevel, seconds) * projectVolume_;
}

void QVAudioFilterManager::rampVolume(float* samples, int64_t frames, double t0, double v0, double t1, double v1)
{
    // The level is ramped linearly between its values at both ends of the span. Where the level at the middle
    // is off that line (the corner of a fade or a key frame inside the span), each half is ramped on its own,
    // down to kVolumeRampFrames, so a corner is placed within that many frames whatever the buffer length.
    constexpr int64_t kVolumeRampFrames = 32;
    constexpr double kLinearTolerance = 1e-4; // a gain error of 0.01 %
    if (frames > kVolumeRampFrames) {
        const int64_t half = frames / 2;
        const double tm = t0 + static_cast<double>(half) / sampleRate_;
        const double vm = levelAt(tm);
        const double line = v0 + (v1 - v0) * static_cast<double>(half) / static_cast<double>(frames);
        // Example: a fade from 0 that reaches 1 at the middle and stays there has v0 = 0 and v1 =
        // 1, so the line gives 0.5 while the level is 1, and the span is split. Both halves share
        // tm and vm, so the gain has no jump where they meet. The range test further down then
        // judges each piece by its own ends.
        if (std::fabs(vm - line) > kLinearTolerance) {
            rampVolume(samples, half, t0, v0, tm, vm);
            rampVolume(samples + half * channels_, frames - half, tm, vm, t1, v1);
            return;
        }
    }
    // Levels outside 0 ... 1 leave the samples as they are (a clip at 100 % in a louder project plays at 100 %).
    if (!volumeInRange(v0) || !volumeInRange(v1)) return;
    if (v0 == 1.0 && v1 == 1.0) return;
    if (v0 == v1) {
        volume_.applyFloatSamples(samples, frames, static_cast<float>(v0));
        return;
    }
    const int ch = channels_;
    // Divides by frames, not frames - 1: four frames from 0 to 1 get 0, 0.25, 0.5 and 0.75, and v1
    // itself falls on the first frame of the next span.
    const double step = (v1 - v0) / static_cast<double>(frames);
    for (int64_t i = 0; i < frames; ++i) {
        const float g = static_cast<float>(v0 + step * static_cast<double>(i));
        for (int c = 0; c < ch; ++c) samples[i * ch + c] *= g;
    }
}

void QVAudioFilterManager::processFloatSamples(float* samples, int64_t frames)
{
    if (!clip_ || !samples || frames <= 0) return;
    // The suppressor shares one instance among alike channels itself.
    denoiseStage(samples, frames, channels_);
    // Both stages share one inPlace() call, so a mono source is copied out and back only once. The
    // level ramp follows, so the filters work on the signal before any fade.
    if (running_.eq || running_.tones != 0)
        inPlace(samples, frames, [&](float* p, int ch) {
            eqStage(p, frames, ch);
            pitchStage(p, frames);
        });
    adjustFloatVolumeSamples(samples, frames);
}

void QVAudioFilterManager::resampleFloatSamples(const float* in, int64_t a, float* out, int64_t b, int oc, int orate)
{
    const int ic = channels_;
    const int irate = sampleRate_;
    if (oc <= 0) oc = ic;
    if (orate <= 0) orate = irate;
    if (!in || !out || a <= 0 || b <= 0) return;
    // Equal counts and rates are not enough for a plain copy: while the resampler reports a
    // latency, bypassing it would make the delay jump between two buffers. in may equal out here,
    // and memcpy must not be given overlapping ranges.
    if (oc == ic && a == b && orate == irate && resample_.latencyFrames() == 0) {
        if (in != out) std::memcpy(out, in, static_cast<size_t>(a * ic) * sizeof(float));
        return;
    }
    if (oc == ic) {
        resample_.setChannels(ic);
        resample_.resampleFloatSamples(in, a, out, b, orate);
        return;
    }
    if (a == b && orate == irate && resample_.latencyFrames() == 0) {
        rechannel_.rechannelFloatSamples(in, ic, out, oc, a);
        return;
    }
    // The conversion always runs on the smaller channel count.
    if (ic < oc) {
        // Going up, from 2 to 6 channels for instance, the two channels are converted to b frames
        // first and spread afterwards, so the scratch holds output frames.
        grow_scratch_to(middle_, static_cast<size_t>(b * ic));
        resample_.setChannels(ic);
        resample_.resampleFloatSamples(in, a, middle_.data(), b, orate);
        rechannel_.rechannelFloatSamples(middle_.data(), ic, out, oc, b);
    } else {
        // Going down, the channels are reduced first, so the scratch holds a input frames of oc
        // channels.
        grow_scratch_to(middle_, static_cast<size_t>(a * oc));
        rechannel_.rechannelFloatSamples(in, ic, middle_.data(), oc, a);
        resample_.setChannels(oc);
        resample_.resampleFloatSamples(middle_.data(), a, out, b, orate);
    }
}

void QVAudioFilterManager::processFloatSamples(float* in, int64_t inFrames, float* out, int64_t outFrames, int oc,
                                               int orate)
{
    if (!in || !out || inFrames <= 0 || outFrames <= 0) return;
    // Filters in place, so the caller's input buffer is overwritten before it is converted.
    processFloatSamples(in, inFrames);
    resampleFloatSamples(in, inFrames, out, outFrames, oc, orate);
}

void QVAudioFilterManager::processShortSamples(int16_t* in, int64_t inFrames, int16_t* out, int64_t outFrames,
                                               int oc, int orate)
{
    if (!in || !out || inFrames <= 0 || outFrames <= 0) return;
    // Resolved here already, because the count sizes the output scratch and the final loop; a rate
    // of 0 or less is left for resampleFloatSamples() to replace.
    if (oc <= 0) oc = channels_;
    grow_scratch_to(floatIn_, static_cast<size_t>(inFrames * channels_));
    grow_scratch_to(floatOut_, static_cast<size_t>(outFrames * oc));
    for (int64_t i = 0; i < inFrames * channels_; ++i) floatIn_[i] = toFloat(in[i]);
    processFloatSamples(floatIn_.data(), inFrames, floatOut_.data(), outFrames, oc, orate);
    for (int64_t i = 0; i < outFrames * oc; ++i) sample_from_float(floatOut_[i], out[i]);
}

void QVAudioFilterManager::processByteSamples(uint8_t* in, int64_t inFrames, uint8_t* out, int64_t outFrames,
                                              int oc, int orate)
{
    if (!in || !out || inFrames <= 0 || outFrames <= 0) return;
    if (oc <= 0) oc = channels_;
    grow_scratch_to(floatIn_, static_cast<size_t>(inFrames * channels_));
    grow_scratch_to(floatOut_, static_cast<size_t>(outFrames * oc));
    for (int64_t i = 0; i < inFrames * channels_; ++i) floatIn_[i] = toFloat(in[i]);
    // Without a clip the samples are only converted. With one, the stages are called directly, in
    // the same order as in processFloatSamples(), on the float copy, so the caller's input bytes
    // stay as they are.
    if (clip_) {
        denoiseStage(floatIn_.data(), inFrames, channels_);
        if (running_.eq || running_.tones != 0)
            inPlace(floatIn_.data(), inFrames, [&](float* p, int ch) {
                eqStage(p, inFrames, ch);
                pitchStage(p, inFrames);
            });
    }
    resampleFloatSamples(floatIn_.data(), inFrames, floatOut_.data(), outFrames, oc, orate);
    for (int64_t i = 0; i < outFrames * oc; ++i) sample_from_float(floatOut_[i], out[i]);
}

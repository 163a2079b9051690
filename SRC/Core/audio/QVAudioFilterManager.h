#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/audio/QVAudioDenoiseFilter.h"
#include "Core/audio/QVAudioEQFilter.h"
#include "Core/audio/QVAudioRechannelFilter.h"
#include "Core/audio/QVAudioResampleFilter.h"
#include "Core/audio/QVAudioVoiceShiftFilter.h"
#include "Core/audio/QVAudioVolumeFilter.h"

struct QVClipSnapshot;

// The sound processing of one clip: noise suppression, the ten-band equaliser, the pitch shift and the
// key-framed volume (times the project volume) in place, in this order, then the frame-count, channel-count and
// sample-rate conversion into the caller's format. The settings and the volume (key frames and fades) come from
// the clip's snapshot for each buffer, never from the live clip. Every stage keeps its own
// state in this chain: no clip hears another clip's buffered sound. Samples are float inside; 16-bit and byte
// buffers are converted at the boundary.
//
// The delaying stages report their delay: latencySourceFrames() tells the owner how many input frames to feed
// ahead and throw away (after reset()) so that output frame 0 is input frame 0. stateChanged() says when the
// settings changed the stages that run (or their delay), so the owner resets and pre-rolls again.
// Owned by one clip render and used only by the thread that reads it (one thread at a time); no
// lock of its own. Without a clip every operation leaves its buffers as they are.
class QVAudioFilterManager {
public:
    QVAudioFilterManager();
    ~QVAudioFilterManager();
    QVAudioFilterManager(const QVAudioFilterManager&) = delete;
    QVAudioFilterManager& operator=(const QVAudioFilterManager&) = delete;

    // The clip's snapshot (may be null).
    void setSource(std::shared_ptr<const QVClipSnapshot> clip);
    const std::shared_ptr<const QVClipSnapshot>& clip() const { return clip_; }
    void setProjectVolume(float volume) { projectVolume_ = volume; }

    // Format of the samples handed in (the clip decoder's). A change resets every stage.
    int sampleRate() const { return sampleRate_; }
    void setSampleRate(int sampleRate);
    int channels() const { return channels_; }
    void setChannels(int channels);
    // Whether the samples handed in are one mono source copied to every channel: the suppressor then runs
    // once for all of them, and stages 2 and 3 run on channel 0 alone, their output going to every channel
    // (the channels' own states would give the same).
    void setMonoSource(bool mono);
    // Clip-local seconds of the next buffer's first frame (read by the volume stage).
    void setCurrentTime(double seconds) { currentTime_ = seconds; }

    // Drops the buffered sound of every stage and takes the present settings as the running ones.
    void reset();
    // True when the settings now ask for other stages (or another delay) than at the last reset().
    bool stateChanged() const;
    // Input frames of delay of the whole chain for calls that turn `inFrames` into `outFrames` at `outRate`
    // with `outChannels`: the in-place stages' delay plus the conversion's, rounded up.
    int64_t latencySourceFrames(int64_t inFrames, int64_t outFrames, int outChannels, int outRate);

    // Stages 1 to 4 in place on `frames` frames of channels() channels.
    void processFloatSamples(float* samples, int64_t frames);
    // Stages 1 to 4 in place on `in`, then stage 5 into `out` (`outFrames` frames of `outChannels` at
    // `outRate`; 0 takes the chain's own). `in` and `out` are distinct unless the format is the same.
    void processFloatSamples(float* in, int64_t inFrames, float* out, int64_t outFrames, int outChannels = 0,
                             int outRate = 0);
    void processShortSamples(int16_t* in, int64_t inFrames, int16_t* out, int64_t outFrames, int outChannels = 0,
                             int outRate = 0);
    // Byte buffers get no volume stage.
    void processByteSamples(uint8_t* in, int64_t inFrames, uint8_t* out, int64_t outFrames, int outChannels = 0,
                            int outRate = 0);

    // The single stages, on `frames` frames of channels() channels.
    void denoiseFloatSamples(float* samples, int64_t frames);
    void eqFilterFloatSamples(float* samples, int64_t frames);
    void pitchShiftFloatSamples(float* samples, int64_t frames);
    void adjustFloatVolumeSamples(float* samples, int64_t frames);
    void resampleFloatSamples(const float* in, int64_t inFrames, float* out, int64_t outFrames, int outChannels,
                              int outRate);

    QVAudioDenoiseFilter& denoiseFilter() { return denoise_; }
    QVAudioEQFilter& eqFilter() { return eq_; }
    QVAudioVoiceShiftFilter& voiceShiftFilter() { return pitch_; }
    QVAudioResampleFilter& resampleFilter() { return resample_; }

private:
    struct Stages {
        bool denoise = false;
        bool eq = false;
        int tones = 0; // 0: no pitch stage
        bool operator==(const Stages&) const = default;
    };
    Stages wantedStages() const;
    // Runs `stages(buffer, channels)` on the samples, or on channel 0 alone for a mono source (copied back to
    // every channel).
    template <class F>
    void inPlace(float* samples, int64_t frames, F&& stages);
    void denoiseStage(float* samples, int64_t frames, int channels);
    void eqStage(float* samples, int64_t frames, int channels);
    void pitchStage(float* samples, int64_t frames);
    int pitchChannels() const { return monoSource_ ? 1 : channels_; }
    // The clip's level (key frames, fades) times the project volume at clip-local `seconds`.
    double levelAt(double seconds) const;
    // Applies the level from v0 at t0 to v1 at t1 over `frames` frames of channels_.
    void rampVolume(float* samples, int64_t frames, double t0, double v0, double t1, double v1);

    std::shared_ptr<const QVClipSnapshot> clip_;
    float projectVolume_ = 1.0f;
    int sampleRate_ = 48000;
    int channels_ = 2;
    double currentTime_ = 0;
    bool monoSource_ = false;
    Stages running_;

    QVAudioDenoiseFilter denoise_;
    QVAudioEQFilter eq_;
    QVAudioVoiceShiftFilter pitch_;
    QVAudioVolumeFilter volume_;
    QVAudioResampleFilter resample_;
    QVAudioRechannelFilter rechannel_;
    // Float forms of 16-bit and byte buffers, and the middle step of stage 5.
    std::vector<float> floatIn_;
    std::vector<float> floatOut_;
    std::vector<float> middle_;
    std::vector<float> mono_; // channel 0 of a mono source
};

#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Removes steady background noise from signed 16-bit samples in place, with one suppressor instance per
// channel index (at most 16). The strength 0 ... 3 is the suppressor's policy (higher suppresses more) and is
// set again on every call. Every sample of every call goes through the suppressor, whatever the call's length.
//
// The suppressor works on 10 ms frames at 8000, 16000, 32000, 44100, 48000, 88200, 96000 or 192000 Hz; each
// instance re-blocks the caller's samples into those frames through a FIFO with a head start of one frame
// less one sample, so its output lags its input by a fixed delay (latencyFrames(): that head start plus the
// suppressor's own delay), whatever the lengths of the calls. The first samples of a stream come back as
// silence.
//
// Instances and block buffers are made on first use and reused; the suppressor's noise estimate runs on
// across calls, and its strength reaches it only when it changes.
//
// Float calls of several channels share channel 0's instance while every channel has carried exactly channel
// 0's samples since the last reset (a mono source played as stereo, a stereo file's leading silence): the
// suppressor is deterministic, so those channels' own instances would give the same output, and the work is
// done once.
// The filter keeps channel 0's input since the reset; when the channels first part, each further channel
// gets its instance fed with that input, which gives it exactly the state its own stream would have left.
// The kept input is bounded (kMirrorHistoryMs): at that length the channels part anyway, unless the caller
// vouched that they stay alike (setMonoSource(): a mono file handed out on every channel), which keeps the
// sharing for the whole stream. Channels that do not share run side by side, on the calling thread and the
// global queue.
// Owned by one clip's audio chain (or the shared effect manager, under its lock); one thread at a time, no
// lock.
class QVAudioDenoiseFilter {
public:
    static constexpr int kMaxChannels = 16;
    // Channel 0's input kept while the channels are alike: enough to cover a stereo source's leading silence,
    // and short enough to replay within one buffer of the audio thread (a few ms per channel).
    static constexpr int kMirrorHistoryMs = 1000;
    // Selects the single-channel operation: webrtcDenoiseProcessWithAudioBuffer(buf, n, s, ChannelIndex{c}).
    struct ChannelIndex {
        int value;
    };

    QVAudioDenoiseFilter();
    ~QVAudioDenoiseFilter();
    QVAudioDenoiseFilter(const QVAudioDenoiseFilter&) = delete;
    QVAudioDenoiseFilter& operator=(const QVAudioDenoiseFilter&) = delete;

    int sampleRate() const { return sampleRate_; }
    // Applies to instances made afterwards only.
    void setSampleRate(int sampleRate) { sampleRate_ = sampleRate; }
    int channels() const { return channels_; }
    void setChannels(int channels) { channels_ = channels; }

    // Interleaved buffer of bufferSize samples over `channels` channels. Instances missing for a channel are
    // made with sampleRate() and the block length of bufferSize / channels; existing instances keep theirs,
    // and the block length of channel 0's instance is used for all. True when processed (or nothing to
    // process); false, with the buffer unchanged, for a strength outside 0 ... 3, a sample rate the
    // suppressor does not take, channels outside 1 ... 16 or a null buffer.
    bool webrtcDenoiseProcessWithAudioBuffer(int16_t* buffer, int64_t bufferSize, int strength, int channels);
    bool webrtcDenoiseProcessWithAudioBuffer(int16_t* buffer, int64_t bufferSize, int strength);
    // Interleaved float frames, each channel on its own instance; false as above.
    bool denoiseFloatSamples(float* samples, int64_t frames, int channels, int strength);
    // Frames by which the output lags the input at sampleRate() (at `sampleRate`); 0 for a rate not taken.
    int64_t latencyFrames() const;
    static int64_t latencyFramesAt(int sampleRate);
    // Drops every instance with its buffered samples and noise estimate; the next call starts afresh.
    void reset();

    // One channel's contiguous samples with the instance of index `channel` (made on first use with the block
    // length of that call, then kept for every later length).
    bool webrtcDenoiseProcessWithAudioBuffer(int16_t* buffer, int64_t bufferSize, int strength,
                                             ChannelIndex channel);

    // The largest i in 32 ... 1000 that divides n with n >= i; 80 when there is none (1024 -> 512,
    // 4410 -> 882, 1103 -> 80).
    static int denoiseBlockLength(int64_t n);
    // Block length the instance of `channel` was made for; 0 while it has none.
    int blockLength(int channel) const;
    // Whether the suppressor takes this sample rate.
    static bool isSupportedSampleRate(int sampleRate);
    // True while float calls run every channel on channel 0's instance (see the class comment).
    bool sharesChannelZero() const { return mirrored_; }
    // Whether the stream's channels are copies of one mono source, so that they share channel 0's instance
    // beyond the kept input. Kept across reset().
    void setMonoSource(bool mono) { monoSource_ = mono; }

private:
    class Suppressor;

    bool ensureInstance(int channel, int blockLength);
    int16_t* blockBuffer(int channel, int length);
    // Instances 1 ... channels - 1 made and fed channel 0's kept input, so each stands where its channel's
    // own stream would have left it; float calls stop sharing channel 0's instance.
    bool partChannels(int channels, int blockLength, int strength);
    // Appends channel 0's input to the ring.
    void keepHistory(const float* samples, int64_t frames);

    int sampleRate_ = 48000;
    int channels_ = 1;
    bool warnedSetup_ = false;
    std::array<std::unique_ptr<Suppressor>, kMaxChannels> nsHandle_;
    std::array<std::vector<int16_t>, kMaxChannels> datas_;
    std::array<std::vector<float>, kMaxChannels> floatChannel_;

    // Sharing channel 0's instance: history_ is a ring of channel 0's input since the reset (the latest only
    // for a mono source), written at historyAt_, holding historyFrames_ frames.
    bool mirrored_ = true;
    bool monoSource_ = false;
    int mirrorChannels_ = 0; // channels of the shared calls; 0 before the first
    std::vector<float> history_;
    size_t historyAt_ = 0;
    size_t historyFrames_ = 0;
};

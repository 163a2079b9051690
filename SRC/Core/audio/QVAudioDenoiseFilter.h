#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Removes steady background noise from signed 16-bit samples in place, with one suppressor instance per
// channel index (at most 16). The strength 0 ... 3 is the suppressor's policy (higher suppresses more) and is
// set again on every call. Each channel is cut into blocks whose length follows from the buffer length
// (denoiseBlockLength()); every full block is processed and a final shorter block passes through unchanged.
//
// The suppressor works on 10 ms frames at 8000, 16000, 32000, 44100, 48000, 88200, 96000 or 192000 Hz; each
// instance re-blocks the caller's blocks into those frames, so its output lags its input by a fixed delay of
// (frame - gcd(block, frame)) samples, none when the block is a whole number of frames (441 at 44100 Hz,
// 480 at 48000 Hz). The first samples of a stream, within that delay, come back as silence.
//
// Instances and block buffers are made on first use and reused; the suppressor's noise estimate runs on
// across calls. Owned by one clip's audio chain (or the shared effect manager, under its lock); one thread at
// a time, no lock.
class QVAudioDenoiseFilter {
public:
    static constexpr int kMaxChannels = 16;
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
    // One channel's contiguous samples with the instance of index `channel`; that instance is replaced when it
    // was made for another block length.
    bool webrtcDenoiseProcessWithAudioBuffer(int16_t* buffer, int64_t bufferSize, int strength,
                                             ChannelIndex channel);

    // The largest i in 32 ... 1000 that divides n with n >= i; 80 when there is none (1024 -> 512,
    // 4410 -> 882, 1103 -> 80).
    static int denoiseBlockLength(int64_t n);
    // Block length the instance of `channel` was made for; 0 while it has none.
    int blockLength(int channel) const;
    // Whether the suppressor takes this sample rate.
    static bool isSupportedSampleRate(int sampleRate);

private:
    class Suppressor;

    bool ensureInstance(int channel, int blockLength, bool replaceOnOtherLength);
    int16_t* blockBuffer(int channel, int length);

    int sampleRate_ = 48000;
    int channels_ = 1;
    bool warnedSetup_ = false;
    std::array<std::unique_ptr<Suppressor>, kMaxChannels> nsHandle_;
    std::array<std::vector<int16_t>, kMaxChannels> datas_;
};

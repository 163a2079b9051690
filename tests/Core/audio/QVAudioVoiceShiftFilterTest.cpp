/*
 * Checks the pitch shifter by running steady tones through it in blocks and finding the strongest
 * frequency in the result. Samples are shifted in place, and the count passed is frames times
 * channels. The processor needs some input before it gives output, so the first block comes back
 * silent and pitch is measured only on the end of a long run. Settings are made before the first
 * block, with the channel count ahead of setTones(), because setChannels() applies a pitch of its
 * own.
 */
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Core/audio/QVAudioVoiceShiftFilter.h"
#include "SignalAnalysis.h"

using namespace audiotest;

namespace {

// Runs `blocks` blocks of `frames` frames of the given channel tones through the filter; returns the output.
std::vector<int16_t> shift(QVAudioVoiceShiftFilter& f, const std::vector<double>& tones, int frames, int blocks)
{
    const int ch = static_cast<int>(tones.size());
    std::vector<int16_t> all;
    for (int b = 0; b < blocks; ++b) {
        // The start offset grows by one block each time, so the blocks join into one unbroken
        // tone; a phase jump at every block edge would blur the measured frequency.
        std::vector<int16_t> block = toShort(sines(tones, 48000, frames, 0.5f, int64_t(b) * frames));
        f.applyVoiceShift(block.data(), int64_t(frames) * ch);
        all.insert(all.end(), block.begin(), block.end());
    }
    return all;
}

std::vector<float> tail(const std::vector<int16_t>& x, int channels, int c, size_t frames)
{
    // The input must hold at least the requested number of frames, since the unsigned subtraction
    // below would wrap otherwise. The callers have 60 x 1024 = 61440 frames and take the last
    // 16384.
    const size_t total = x.size() / channels;
    std::vector<float> out = channel(x, channels, c, total - frames, frames);
    for (float& v : out) v /= 32768.0f;
    return out;
}

} // namespace

TEST(QVAudioVoiceShiftFilter, FreshFilterShiftsAnOctaveDown)
{
    QVAudioVoiceShiftFilter f;
    f.setSampleRate(48000);
    // No channel count is set here, and the filter still treats the block as one channel: 440 Hz
    // must come out at 220 Hz.
    const std::vector<int16_t> out = shift(f, {440}, 1024, 60);
    EXPECT_NEAR(dominantFrequency(tail(out, 1, 0, 16384), 48000, 100, 1000), 220.0, 2.0);

    // setChannels() applies pitchSemiTones() (0 unless set), replacing the initial octave down.
    QVAudioVoiceShiftFilter g;
    g.setSampleRate(48000);
    // The pitch is stored before setChannels() so that it is picked up there; five semitones down
    // turn 440 Hz into about 329.6 Hz.
    g.setPitchSemiTones(-5);
    g.setChannels(1);
    const std::vector<int16_t> down = shift(g, {440}, 1024, 60);
    EXPECT_NEAR(dominantFrequency(tail(down, 1, 0, 16384), 48000, 100, 1000), 440 * std::pow(2.0, -5.0 / 12), 2.0);
}

TEST(QVAudioVoiceShiftFilter, ThreeSemitonesUpMovesTheDominantFrequency)
{
    QVAudioVoiceShiftFilter f;
    f.setSampleRate(48000);
    f.setChannels(1);
    f.setTones(3);
    EXPECT_EQ(f.tones(), 3);
    const std::vector<int16_t> out = shift(f, {440}, 1024, 60);
    const double expected = 440.0 * std::pow(2.0, 3.0 / 12.0); // 523.25 Hz
    // The search range also contains 440 Hz, so a filter that shifted nothing would fail.
    EXPECT_NEAR(dominantFrequency(tail(out, 1, 0, 16384), 48000, 300, 1000), expected, expected * 0.005);
}

TEST(QVAudioVoiceShiftFilter, StereoChannelsKeepTheirOwnSignal)
{
    // Left carries a tone, right is silent: shifted per channel, right must stay silent and left must hold
    // the shifted tone (run as one interleaved stream, both would be smeared together).
    QVAudioVoiceShiftFilter f;
    f.setSampleRate(48000);
    f.setChannels(2);
    f.setTones(3);
    const std::vector<int16_t> out = shift(f, {440, 0}, 1024, 60);
    const std::vector<float> left = tail(out, 2, 0, 16384);
    const std::vector<float> right = tail(out, 2, 1, 16384);
    EXPECT_NEAR(dominantFrequency(left, 48000, 300, 1000), 523.25, 2.7);
    EXPECT_GT(toneAmplitude(left, 523.25, 48000), 0.3);
    EXPECT_LT(rms(right), 1e-4);

    QVAudioVoiceShiftFilter g;
    g.setSampleRate(48000);
    g.setChannels(2);
    g.setTones(-2);
    // Different tones on each side reveal swapped or mixed channels: two semitones down give about
    // 392 Hz on the left and 588 Hz on the right.
    const std::vector<int16_t> two = shift(g, {440, 660}, 1024, 60);
    EXPECT_NEAR(dominantFrequency(tail(two, 2, 0, 16384), 48000, 200, 1000), 440 * std::pow(2.0, -2.0 / 12), 2.5);
    EXPECT_NEAR(dominantFrequency(tail(two, 2, 1, 16384), 48000, 200, 1000), 660 * std::pow(2.0, -2.0 / 12), 3.5);
}

TEST(QVAudioVoiceShiftFilter, LatencyIsSilenceThenTheStreamHasNoGaps)
{
    // The block size must not matter, so a common size, a small one and a large one are tried,
    // each with close to 200000 samples.
    for (int frames : {1024, 300, 4096}) {
        QVAudioVoiceShiftFilter f;
        f.setSampleRate(48000);
        f.setChannels(1);
        f.setTones(3);
        std::vector<int16_t> first = toShort(sine(440, 48000, frames, 0.5f));
        const std::vector<int16_t> copy = f.applyVoiceShiftWithData(first.data(), frames);
        ASSERT_EQ(copy.size(), size_t(frames));
        for (int16_t v : copy) ASSERT_EQ(v, 0) << "the processor is still filling";

        // The same filter goes on with the first block already inside it, so the leading zeros
        // counted next are only what remains of the latency.
        const std::vector<int16_t> out = shift(f, {440}, frames, 200000 / frames);
        size_t start = 0;
        while (start < out.size() && out[start] == 0) ++start;
        ASSERT_LT(start, out.size() / 2) << frames;
        int zeros = 0, longest = 0;
        // A sine touches zero briefly at its crossings, so short runs are normal; four zeros in a
        // row would mean padding within the stream.
        for (size_t i = start; i < out.size(); ++i) {
            zeros = out[i] == 0 ? zeros + 1 : 0;
            longest = std::max(longest, zeros);
        }
        EXPECT_LT(longest, 4) << "a gap inside the shifted stream, blocks of " << frames;
    }
}

TEST(QVAudioVoiceShiftFilter, SettingsAndBadInput)
{
    QVAudioVoiceShiftFilter f;
    EXPECT_EQ(f.sampleRate(), 0);
    EXPECT_EQ(f.channels(), 0);
    f.setPitchSemiTones(5);
    f.setTempoChange(10);
    f.setRateChange(-10);
    EXPECT_EQ(f.pitchSemiTones(), 5.0f);
    EXPECT_EQ(f.tempoChange(), 10.0f);
    EXPECT_EQ(f.rateChange(), -10.0f);

    // Null input gives an empty result, not a silent block of the requested length.
    EXPECT_TRUE(f.applyVoiceShiftWithData(nullptr, 100).empty());
    std::vector<int16_t> none;
    f.applyVoiceShift(none.data(), 0);

    // More channels than the processor takes: the samples pass unshifted rather than being garbled.
    f.setChannels(17);
    std::vector<int16_t> block(17 * 64, 1000);
    f.applyVoiceShift(block.data(), int64_t(block.size()));
    for (int16_t v : block) ASSERT_EQ(v, 1000);
}

/*
 * Drives the audio effect manager with synthetic tones and noise and checks its defaults,
 * equaliser, pitch shift and noise suppressor. The first four tests each build their own manager,
 * so filter state carries over only between calls within a test. Signals go in block by block, and
 * the output is judged by dominant frequency, level or exact equality. The last test instead runs
 * two threads through the one shared manager and checks only that the equalised samples stay
 * finite.
 */
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Core/audio/QVAudioEffectManager.h"
#include "SignalAnalysis.h"

using namespace audiotest;

TEST(QVAudioEffectManager, StartsAt44100WithFlatBandsAndAnOctaveDown)
{
    QVAudioEffectManager m;
    EXPECT_EQ(m.sampleRate(), 44100);
    EXPECT_EQ(m.channels(), 1);
    EXPECT_EQ(m.peakEffectType(), 0);
    EXPECT_FALSE(m.shouldInitEqFilter());

    // The first buffer comes back silent while the shifter fills; without setTones() it is an octave down.
    std::vector<float> out;
    for (int b = 0; b < 60; ++b) {
        // The last argument moves the sine's start on by 1024 frames per block, so the phase runs
        // on across blocks; restarting at 0 would put a jump at each border.
        const std::vector<int16_t> in = toShort(sine(440, 44100, 1024, 0.5f, int64_t(b) * 1024));
        const std::vector<int16_t> shifted = m.applyVoiceShiftWithData(in.data(), 1024);
        ASSERT_EQ(shifted.size(), 1024u);
        if (b == 0) {
            for (int16_t v : shifted) ASSERT_EQ(v, 0);
        }
        // Only blocks 40 to 59 are measured, 20 * 1024 = 20480 samples or about 0.46 s, well after
        // the silent start.
        if (b >= 40) {
            for (int16_t v : shifted) out.push_back(v / 32768.0f);
        }
    }
    EXPECT_NEAR(dominantFrequency(out, 44100, 100, 1000), 220.0, 2.0);
}

TEST(QVAudioEffectManager, InitResetsGainsAndRatesReachTheFilters)
{
    QVAudioEffectManager m;
    m.setPeakEffectType(7);
    EXPECT_EQ(m.gains().s4kGain, 8.0f);
    m.initTenEqFilter();
    EXPECT_EQ(m.peakEffectType(), 0);
    EXPECT_EQ(m.gains().s4kGain, 0.0f);
    EXPECT_EQ(m.doTenBandProcess(0.3f), 0.3f);

    // Existing suppressor instances keep their rate; new ones take the manager's.
    std::vector<int16_t> mono = toShort(whiteNoise(1024, 0.1f));
    ASSERT_TRUE(m.webrtcDenoiseProcessWithAudioBuffer(mono.data(), 1024, 1));
    m.setSampleRate(22050); // not a suppressor rate
    EXPECT_EQ(m.sampleRate(), 22050);
    EXPECT_TRUE(m.webrtcDenoiseProcessWithAudioBuffer(mono.data(), 1024, 1));
    std::vector<int16_t> stereo = toShort(whiteNoise(2048, 0.1f));
    EXPECT_FALSE(m.webrtcDenoiseProcessWithAudioBuffer(stereo.data(), 2048, 1, 2)); // channel 1 is new
}

TEST(QVAudioEffectManager, WholeBufferEqualiserMatchesTheClipEqualiser)
{
    QVAudioEffectManager m;
    QVAudioEQFilter clip;
    clip.setChannels(2);
    QVAudioEQGains custom;
    custom.s1kGain = 6;
    custom.s8kGain = -4;
    clip.selectCoefients(custom);

    const std::vector<float> in = whiteNoise(2 * 2048, 0.2f);
    std::vector<float> viaManager = in, viaClip = in;
    ASSERT_TRUE(m.applyEqualiser(viaManager.data(), 2048, 2, kEQCustomPreset, custom));
    ASSERT_TRUE(clip.doTenBandProcess(viaClip.data(), 2048, 2));
    // Exact equality holds only because both filters start fresh and get the same single call; an
    // earlier call on either would leave different filter history.
    EXPECT_EQ(viaManager, viaClip);
    EXPECT_EQ(m.gains().s8kGain, -4.0f);

    ASSERT_TRUE(m.applyEqualiser(viaManager.data(), 2048, 2, 4, custom)); // a preset ignores the custom gains
    EXPECT_EQ(m.gains().s16kGain, -8.0f);
    EXPECT_FALSE(m.applyEqualiser(nullptr, 2048, 2, 0, custom));
}

TEST(QVAudioEffectManager, WholeBufferPitchShiftKeepsStereoApart)
{
    QVAudioEffectManager m;
    std::vector<float> left, right;
    for (int b = 0; b < 60; ++b) {
        std::vector<int16_t> block = toShort(sines({440, 0}, 44100, 1024, 0.5f, int64_t(b) * 1024));
        ASSERT_TRUE(m.applyVoiceShift(block.data(), 1024, 2, 3));
        if (b < 40) continue;
        for (int i = 0; i < 1024; ++i) {
            left.push_back(block[2 * i] / 32768.0f);
            right.push_back(block[2 * i + 1] / 32768.0f);
        }
    }
    EXPECT_EQ(m.tones(), 3);
    // Three semitones up: 440 * 2^(3/12) = 523.25 Hz.
    EXPECT_NEAR(dominantFrequency(left, 44100, 300, 1000), 523.25, 2.7);
    EXPECT_LT(rms(right), 1e-4);
    std::vector<int16_t> bad(32);
    // 16 frames of 17 channels would span 272 samples while the buffer holds 32, so the call must
    // refuse before touching the data.
    EXPECT_FALSE(m.applyVoiceShift(bad.data(), 16, 17, 3));
}

TEST(QVAudioEffectManager, SharedInstanceIsSafeUnderConcurrentUse)
{
    // The player's audio thread and an export filter through the shared manager at the same time.
    QVAudioEffectManager& shared = QVAudioEffectManager::defaultManager();
    EXPECT_EQ(&shared, &QVAudioEffectManager::defaultManager());
    std::atomic<bool> finite{true};
    // Each thread owns its buffers, and the seeds (1 to 40 and 100 to 139) never overlap; only the
    // manager and the atomic flag are shared.
    auto work = [&](int preset, int tones, unsigned seed) {
        for (int b = 0; b < 40; ++b) {
            std::vector<float> x = whiteNoise(2 * 1024, 0.2f, seed + b);
            std::vector<int16_t> s = toShort(x);
            // This count covers both channels, 2 * 1024 samples; the equaliser and shift calls
            // below take frames per channel.
            shared.webrtcDenoiseProcessWithAudioBuffer(s.data(), 2048, 1, 2);
            QVAudioEQGains g;
            g.s2kGain = 3;
            shared.applyEqualiser(x.data(), 1024, 2, preset, g);
            shared.applyVoiceShift(s.data(), 1024, 2, tones);
            shared.setPeakEffectType(preset);
            shared.doTenBandProcess(0.1f);
            // The threads interleave on the same filters and presets, so exact values cannot be
            // predicted.
            for (float v : x)
                if (!std::isfinite(v)) finite = false;
        }
    };
    std::thread player(work, 3, 2, 1u);
    std::thread exporter(work, kEQCustomPreset, -4, 100u);
    player.join();
    exporter.join();
    EXPECT_TRUE(finite);
}

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Core/audio/QVAudioFilterManager.h"
#include "SignalAnalysis.h"
#include "model/QVAudioRenderParameter.h"
#include "model/QVProjectSnapshot.h"

using namespace audiotest;

// A mono source handed in on two channels runs its equaliser and pitch shift once, on channel 0: both
// channels come out as a one-channel chain gives that channel, over calls of changing lengths and across a
// reset; a stereo source keeps each channel's own stages.
TEST(QVAudioFilterManager, MonoSourceRunsItsStagesOnceForEveryChannel)
{
    auto p = std::make_shared<QVAudioRenderParameter>();
    p->setEnableDenoise(true);
    p->setDenoiseLevel(1);
    p->setEnableEQFilter(true);
    p->setAudioPeakEffectType(8);
    p->setEnablePitchShift(true);
    p->setShiftDegree(3);
    auto clip = std::make_shared<QVClipSnapshot>();
    clip->soundSettings = p;

    const int rate = 48000;
    const int64_t frames = rate;
    std::vector<float> mono = sine(440, rate, frames, 0.4f);
    const std::vector<float> noise = whiteNoise(frames, 0.02f);
    for (int64_t i = 0; i < frames; ++i) mono[size_t(i)] += noise[size_t(i)];
    std::vector<float> stereo(size_t(2 * frames));
    for (int64_t i = 0; i < frames; ++i) stereo[size_t(2 * i)] = stereo[size_t(2 * i + 1)] = mono[size_t(i)];

    QVAudioFilterManager one, shared, own;
    one.setChannels(1);
    shared.setMonoSource(true);
    for (QVAudioFilterManager* m : {&one, &shared, &own}) {
        m->setSampleRate(rate);
        m->setSource(clip);
        m->reset();
    }
    std::vector<float> a = mono, b = stereo, c = stereo;
    const int lengths[] = {1024, 1000, 441, 2205};
    int64_t at = 0;
    for (int k = 0; at < frames; ++k) {
        const int64_t n = std::min<int64_t>(lengths[k % 4], frames - at);
        if (k == 20) {
            for (QVAudioFilterManager* m : {&one, &shared, &own}) m->reset();
        }
        one.processFloatSamples(a.data() + at, n);
        shared.processFloatSamples(b.data() + 2 * at, n);
        own.processFloatSamples(c.data() + 2 * at, n);
        at += n;
    }
    ASSERT_NE(a, mono);
    EXPECT_EQ(channel(b, 2, 0, 0, frames), a);
    EXPECT_EQ(channel(b, 2, 1, 0, frames), a);
    // The stereo path shifts both channels together: the same sound, not the same samples.
    const std::vector<float> tail(c.end() - rate / 2 * 2, c.end());
    EXPECT_NEAR(dominantFrequency(channel(tail, 2, 1, 0, rate / 2), rate, 400, 700),
                dominantFrequency(std::vector<float>(a.end() - rate / 2, a.end()), rate, 400, 700), 2.0);
}

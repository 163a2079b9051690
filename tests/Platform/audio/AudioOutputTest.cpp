/*
 * Drives the audio outputs with a source that counts the requests it gets, and reads the counters
 * back to judge when sound is pulled. The counters are atomics shared between the pulls and the
 * test's own thread, so the tests wait on them with a time limit instead of expecting an exact
 * moment. The same lifecycle checks run over the SDL and the null backend; format refusal, the
 * automatic choice of a backend and the pause of QVAudioControl have tests of their own.
 */
#include "Platform/audio/AudioOutput.h"
#include "Platform/audio/QVAudioControl.h"

#include <atomic>
#include <cstring>

#include <gtest/gtest.h>

#include <QtGlobal>

#include "QVTestSupport.h"

namespace {

// Counts what the output asks for; writes a marker in the output's sample format so a caller can see that the
// buffer was handed over.
class CountingSource : public AudioOutputDataSource {
public:
    explicit CountingSource(SampleFormat sampleFormat = SampleFormat::Float32) : sampleFormat_(sampleFormat) {}

    long fillAudioData(void* data, long frames, int channels) override
    {
        calls.fetch_add(1);
        framesAsked.fetch_add(frames);
        lastChannels.store(channels);
        if (sampleFormat_ == SampleFormat::Float32) {
            auto* f = static_cast<float*>(data);
            for (long i = 0; i < frames * channels; ++i) f[i] = 0.25f;
        } else {
            // 8192 of 32768 is a quarter of full scale, the same level as the 0.25 of the float
            // branch.
            auto* s = static_cast<int16_t*>(data);
            for (long i = 0; i < frames * channels; ++i) s[i] = 8192;
        }
        return frames;
    }
    std::atomic<int> calls{0};
    std::atomic<long> framesAsked{0};
    std::atomic<int> lastChannels{0};

private:
    const SampleFormat sampleFormat_;
};

struct BackendCase {
    AudioOutput::Backend backend;
    const char* name;
};

class AudioOutputBackends : public ::testing::TestWithParam<BackendCase> {};

} // namespace

TEST_P(AudioOutputBackends, PullsWhilePlayingAndNeverAfterStop)
{
    auto source = std::make_shared<CountingSource>();
    const AudioOutputFormat format{48000, 2, SampleFormat::Float32};
    auto out = AudioOutput::create(format, source, GetParam().backend);
    ASSERT_NE(out, nullptr) << GetParam().name;
    EXPECT_EQ(out->backend(), GetParam().backend);
    EXPECT_GT(out->latency(), 0.0);
    EXPECT_LE(out->latency(), 0.1);

    QVTest::pumpFor(100);
    EXPECT_EQ(source->calls.load(), 0) << "no pulls before play";

    ASSERT_TRUE(out->play());
    EXPECT_TRUE(out->play()) << "a second play changes nothing";
    EXPECT_TRUE(out->isPlaying());
    ASSERT_TRUE(QVTest::waitUntil([&] { return source->calls.load() >= 3; }, 3000));
    EXPECT_EQ(source->lastChannels.load(), 2);
    // Total over calls is the mean size of a pull: at 48000 Hz it may reach 4800 frames.
    EXPECT_LE(source->framesAsked.load() / source->calls.load(), format.sampleRate / 10) << "pulls of at most 0.1 s";

    out->stop();
    EXPECT_FALSE(out->isPlaying());
    // The two totals are compared only once stopped, since a pull between the two reads would set
    // them apart.
    EXPECT_EQ(out->framesPulled(), source->framesAsked.load()) << "every pull reached the source";
    const int after = source->calls.load();
    QVTest::pumpFor(150);
    EXPECT_EQ(source->calls.load(), after) << "pulled after stop";

    ASSERT_TRUE(out->play()); // playing again after a stop works
    // The counter is not reset, so pulls made since the restart are needed to lift it above the
    // count kept after the stop.
    ASSERT_TRUE(QVTest::waitUntil([&] { return source->calls.load() > after; }, 3000));
}

TEST_P(AudioOutputBackends, PlaysSilenceOnceTheSourceIsGone)
{
    auto source = std::make_shared<CountingSource>(SampleFormat::Int16);
    auto out = AudioOutput::create({44100, 1, SampleFormat::Int16}, source, GetParam().backend);
    ASSERT_NE(out, nullptr);
    out->play();
    source.reset();
    // Read after the source is let go, so frames counted earlier cannot satisfy the wait.
    const int64_t before = out->framesPulled();
    ASSERT_TRUE(QVTest::waitUntil([&] { return out->framesPulled() > before; }, 3000))
        << "the output keeps its pace without a source";
}

// Test names allow no spaces or brackets, so the suffix is built from the backend and the readable
// name serves failure messages.
INSTANTIATE_TEST_SUITE_P(Platform, AudioOutputBackends,
                         ::testing::Values(BackendCase{AudioOutput::Backend::SDL, "SDL (dummy driver)"},
                                           BackendCase{AudioOutput::Backend::Null, "null"}),
                         [](const auto& info) { return info.param.backend == AudioOutput::Backend::SDL ? "SDL" : "Null"; });

// One value at a time departs from a stereo 48000 Hz format: no channels, a rate of 100 Hz, nine
// channels.
TEST(AudioOutput, RefusesUnusableFormats)
{
    auto source = std::make_shared<CountingSource>();
    EXPECT_EQ(AudioOutput::create({48000, 0, SampleFormat::Float32}, source), nullptr);
    EXPECT_EQ(AudioOutput::create({100, 2, SampleFormat::Float32}, source), nullptr);
    EXPECT_EQ(AudioOutput::create({48000, 9, SampleFormat::Float32}, source), nullptr);
}

TEST(AudioOutput, AutomaticFallsBackToNullWithoutADevice)
{
    const QByteArray saved = qgetenv("SDL_AUDIODRIVER");
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    auto source = std::make_shared<CountingSource>();
    auto sdl = AudioOutput::create({48000, 2, SampleFormat::Float32}, source, AudioOutput::Backend::SDL);
    auto automatic = AudioOutput::create({48000, 2, SampleFormat::Float32}, source);
    // Restored before the checks: ASSERT_NE leaves the test when it fails, and the false driver
    // name would then stay set for later tests.
    qputenv("SDL_AUDIODRIVER", saved);
    EXPECT_EQ(sdl, nullptr);
    ASSERT_NE(automatic, nullptr);
    EXPECT_EQ(automatic->backend(), AudioOutput::Backend::Null);
}

TEST(QVAudioControl, PlaysTheBlockAndPauseSilencesAtOnce)
{
    QVAudioControl control;
    std::atomic<int> calls{0};
    control.setOutputBlock([&](float* samples, unsigned frames, unsigned channels) {
        for (unsigned i = 0; i < frames * channels; ++i) samples[i] = (i % 2) ? -1.0f : 1.0f;
        calls.fetch_add(1);
    });
    EXPECT_TRUE(control.activated());
    EXPECT_TRUE(control.play());
    EXPECT_TRUE(control.play()) << "play while playing changes nothing";
    ASSERT_TRUE(QVTest::waitUntil([&] { return calls.load() >= 2; }, 3000));
    control.pause();
    EXPECT_FALSE(control.playing());
    const int after = calls.load();
    QVTest::pumpFor(100); // the delayed stop runs on the main queue
    // A pull that began before the pause may count itself after the counter was read, hence the
    // allowance of one.
    EXPECT_LE(calls.load(), after + 1) << "at most a pull already running when paused";
}

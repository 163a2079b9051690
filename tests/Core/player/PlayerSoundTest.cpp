// What the two players play for a tone file, taken where a sound device would take it: the engine's player
// surface (its sound output) and the system player (its own output). Both must play the tone itself, at its
// level and pitch, not silence.

#include <cmath>

#include <gtest/gtest.h>

#include "Core/player/QVPlayerRenderController.h"
#include "PlayerTestSupport.h"
#include "QVTestSupport.h"
#include "av/MediaPlayer.h"
#include "model/QVProject.h"

namespace {

// tone48.wav: 4 s of 1 kHz, 48 kHz stereo, made from the ffmpeg program's sine source (amplitude 1/8) at half
// volume: an RMS level of -30.1 dBFS, as the program's astats filter measures the file.
constexpr double kToneHz = 1000;
constexpr double kToneRms = 0.0313;
// What is measured: a stretch of the tone well inside the file.
constexpr double kStretchSeconds = 0.5;

// The recording holds the whole stretch after its first audible sample.
bool heardStretch(const PlayerTest::SoundCapture& capture)
{
    const int rate = capture.sampleRate();
    if (rate <= 0) return false;
    const std::vector<float> samples = capture.channelSamples(0);
    const PlayerTest::Tone tone = PlayerTest::measureTone(samples, rate, kStretchSeconds);
    return tone.seconds >= kStretchSeconds - 0.001 && tone.start + size_t(kStretchSeconds * rate) <= samples.size();
}

void expectTone(const PlayerTest::SoundCapture& capture)
{
    ASSERT_GT(capture.sampleRate(), 0);
    for (int channel = 0; channel < 2; ++channel) {
        const PlayerTest::Tone tone =
            PlayerTest::measureTone(capture.channelSamples(channel), capture.sampleRate(), kStretchSeconds);
        EXPECT_NEAR(tone.seconds, kStretchSeconds, 0.01) << "channel " << channel << ": too little sound";
        EXPECT_NEAR(tone.rms, kToneRms, 0.1 * kToneRms) << "channel " << channel;
        EXPECT_NEAR(tone.frequency, kToneHz, 0.02 * kToneHz) << "channel " << channel;
    }
}

} // namespace

TEST(PlayerSound, TheSurfacePlaysTheToneOfTheFile)
{
    QV_REQUIRE_FIXTURE(path, "tone48.wav");
    auto project = PlayerTest::fileProject(path);
    ASSERT_TRUE(project);
    ASSERT_GT(project->duration(), 3.0);
    PlayerTest::SoundCapture capture;
    QVPlayerRenderController::Options options;
    options.audioOutputFactory = capture.factory();
    auto player = QVPlayerRenderController::create(QSizeF(320, 180), options);
    player->setProject(project);
    player->play();
    EXPECT_TRUE(QVTest::waitUntil([&] { return heardStretch(capture); }, 20000));
    player->pause();
    player->teardown();
    expectTone(capture);
}

TEST(PlayerSound, TheSystemPlayerPlaysTheToneOfTheFile)
{
    QV_REQUIRE_FIXTURE(path, "tone48.wav");
    PlayerTest::SoundCapture capture;
    MediaPlayer::Options options;
    options.audioOutputFactory = capture.factory();
    auto player = MediaPlayer::create(path, options);
    ASSERT_TRUE(QVTest::waitUntil([&] { return player->status() == MediaPlayer::Status::ReadyToPlay; }, 20000));
    player->play();
    EXPECT_TRUE(QVTest::waitUntil([&] { return heardStretch(capture); }, 20000));
    player->pause();
    expectTone(capture);
    player.reset();
}

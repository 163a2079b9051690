// Seeks over frame-numbered files in every container and GOP structure users bring, for the engine's
// decoder and for the platform player: accurate seeks show the frame of their time, fast seeks an undamaged
// key frame at or before it (or a frame near it), reverse play falling numbers down to the start.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include <QElapsedTimer>

#include "DecodeTestSupport.h"
#include "QVTestSupport.h"
#include "av/MediaPlayer.h"
#include "av/PixelBuffer.h"
#include "av/PlayerVideoOutput.h"
#include "decode/VideoDecode.h"

namespace {

constexpr double kFrame = 0.04;       // the sweep fixtures run at 25 fps, six seconds
constexpr int kLastFrame = 149;

struct SweepFile {
    const char* name;
    double keyInterval; // seconds between key frames
};

const SweepFile kSweepFiles[] = {
    {"sweep_gop10.ts", 10.0}, {"sweep_open.m2ts", 2.0}, {"sweep_mpeg2.mpg", 2.0}, {"sweep_mpeg2_nopts.mpg", 2.0},
    {"sweep_hevc.mkv", 2.0},  {"sweep_b.mkv", 2.0},     {"sweep_b.mp4", 2.0},  {"sweep_mpeg2_bf1.mpg", 2.0},
};

// Back and forth over the file, most of them inside the first group of pictures.
const double kTimes[] = {5.3,  0.05, 1.97, 0.5, 0.0,  3.99, 1.0, 2.01, 0.33, 4.47, 2.0,  0.81,
                         5.99, 1.5,  3.0,  0.12, 5.0, 2.77, 1.23, 0.2, 4.0,  0.01, 3.53, 0.79};

int frameAt(double t)
{
    return static_cast<int>(std::min<double>(kLastFrame, std::floor(t / kFrame + 1e-9)));
}

// testsrc draws the time in hundredths: 4 x the frame number at 25 fps.
int numberOf(double pictureTime)
{
    return static_cast<int>(std::lround(pictureTime * 100));
}

// A fast seek to t may show a picture within 0.2 s of t, or the key frame at or before t: not an earlier one
// (MPEG-2 groups end a few frames off the nominal interval in display order).
void expectFastSeekRule(double t, double shown, int number, double keyInterval, const char* who)
{
    SCOPED_TRACE(::testing::Message() << who << " fast seek to " << t << ", shown " << shown);
    EXPECT_EQ(number, numberOf(shown)) << "the picture is undamaged and matches its time";
    if (std::fabs(shown - t) < 0.2) return;
    EXPECT_LE(shown, t + 1e-6);
    EXPECT_LT(t - shown, keyInterval + 0.2);
}

void PrintTo(const SweepFile& f, std::ostream* os)
{
    *os << f.name;
}

std::string testName(const ::testing::TestParamInfo<SweepFile>& info)
{
    QString n = QString::fromLatin1(info.param.name);
    return n.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
}

class SeekSweep : public ::testing::TestWithParam<SweepFile> {};

TEST_P(SeekSweep, VideoDecodeForwardPlayShowsEveryFrame)
{
    QV_REQUIRE_FIXTURE(path, QString::fromLatin1(GetParam().name));
    auto d = VideoDecode::create();
    ASSERT_TRUE(d->open(path, 2, 44100));
    for (int i = 0; i <= kLastFrame; ++i) {
        ASSERT_TRUE(d->nextFrame()) << i;
        DecodeFrame f = d->currentFrame();
        EXPECT_EQ(DecodeTest::drawnNumber(f), 4 * i) << "frame " << i;
        d->releaseFrame(f);
    }
    EXPECT_FALSE(d->nextFrame());
}

TEST_P(SeekSweep, VideoDecodeAccurateAndFastSeeks)
{
    QV_REQUIRE_FIXTURE(path, QString::fromLatin1(GetParam().name));
    auto d = VideoDecode::create();
    ASSERT_TRUE(d->open(path, 2, 44100));
    for (double t : kTimes) {
        ASSERT_TRUE(d->seek(t, true)) << t;
        DecodeFrame f = d->currentFrame();
        EXPECT_EQ(DecodeTest::drawnNumber(f), 4 * frameAt(t)) << "accurate seek to " << t;
        EXPECT_NEAR(f.time, frameAt(t) * kFrame, 1e-3) << t;
        d->releaseFrame(f);
    }
    // Forward play goes on frame by frame from a seek in the first group of pictures.
    ASSERT_TRUE(d->seek(0.3, true));
    for (int i = 8; i < 20; ++i) {
        ASSERT_TRUE(d->nextFrame()) << i;
        DecodeFrame f = d->currentFrame();
        EXPECT_EQ(DecodeTest::drawnNumber(f), 4 * i) << "frame " << i;
        d->releaseFrame(f);
    }
    for (double t : kTimes) {
        ASSERT_TRUE(d->seek(t, false)) << t;
        DecodeFrame f = d->currentFrame();
        expectFastSeekRule(t, f.time, DecodeTest::drawnNumber(f), GetParam().keyInterval, "VideoDecode");
        d->releaseFrame(f);
    }
}

TEST_P(SeekSweep, VideoDecodeDecodesOnAcrossKeyFramesAfterASeekBack)
{
    QV_REQUIRE_FIXTURE(path, QString::fromLatin1(GetParam().name));
    auto d = VideoDecode::create();
    ASSERT_TRUE(d->open(path, 2, 44100));
    // A seek back, a few pictures on, then requests that decode on past one or more key frames (open
    // groups: the pictures led by a key frame reference the group before it), then steps.
    struct Leg {
        double seekTo;
        std::vector<double> then;
    };
    const Leg legs[] = {{3.3, {3.34, 5.1, 5.14}},
                        {1.22, {1.26, 1.3, 1.34, 4.04, 4.08, 4.12}},
                        {0.5, {0.54, 2.02, 2.06, 5.9, 5.94}},
                        {0.1, {3.98, 4.0, 4.02, 4.06}}};
    for (const Leg& leg : legs) {
        ASSERT_TRUE(d->seek(leg.seekTo, true)) << leg.seekTo;
        for (double t : leg.then) {
            d->frameAtTime(t);
            DecodeFrame f = d->currentFrame();
            EXPECT_EQ(DecodeTest::drawnNumber(f), 4 * frameAt(t)) << "after a seek to " << leg.seekTo << ", at " << t;
            EXPECT_LE(f.time, t + 1e-6);
            EXPECT_GT(f.time + f.duration, t) << "the picture covers its time: " << f.time << " + " << f.duration;
            d->releaseFrame(f);
        }
    }
}

TEST_P(SeekSweep, VideoDecodeSeekPastTheEndShowsTheLastFrame)
{
    QV_REQUIRE_FIXTURE(path, QString::fromLatin1(GetParam().name));
    auto d = VideoDecode::create();
    ASSERT_TRUE(d->open(path, 2, 44100));
    for (double t : {1.0, 11.0, 1e9, 0.5}) {
        ASSERT_TRUE(d->seek(t, true)) << t;
        DecodeFrame f = d->currentFrame();
        EXPECT_EQ(DecodeTest::drawnNumber(f), 4 * frameAt(t)) << t;
        d->releaseFrame(f);
    }
}

// ---- the player

using DecodeTest::drawnNumber;
using DecodeTest::openPlayer;
using DecodeTest::lumaOutput;
using DecodeTest::seekAndWait;

struct PlayerWithOutput {
    std::shared_ptr<MediaPlayer> player;
    std::shared_ptr<PlayerVideoOutput> out;
};

// The player on the file, a 4:2:0 output attached.
PlayerWithOutput openWithOutput(const QString& path)
{
    PlayerWithOutput p{openPlayer(path), lumaOutput()};
    p.player->setVideoOutput(p.out);
    return p;
}

// The picture for item time t once the output has one (bounded wait); null without one.
std::shared_ptr<PixelBuffer> pictureFor(PlayerVideoOutput& out, double t, double* shown)
{
    std::shared_ptr<PixelBuffer> pb;
    QVTest::waitUntil([&] { return (pb = out.copyPixelBufferForItemTime(t, shown)) != nullptr; });
    return pb;
}

TEST_P(SeekSweep, PlayerAccurateAndFastSeeks)
{
    QV_REQUIRE_FIXTURE(path, QString::fromLatin1(GetParam().name));
    auto [player, out] = openWithOutput(path);
    ASSERT_EQ(player->status(), MediaPlayer::Status::ReadyToPlay);
    for (double t : kTimes) {
        ASSERT_TRUE(seekAndWait(*player, t, 0, 0)) << t;
        double shown = -1;
        auto pb = pictureFor(*out, t, &shown);
        ASSERT_TRUE(pb) << t;
        EXPECT_EQ(drawnNumber(*pb), 4 * frameAt(t)) << "accurate seek to " << t << ", shown " << shown;
    }
    const double inf = MediaPlayer::kInfiniteTolerance;
    for (double t : kTimes) {
        ASSERT_TRUE(seekAndWait(*player, t, inf, inf)) << t;
        double shown = -1;
        auto pb = pictureFor(*out, player->currentTime(), &shown);
        ASSERT_TRUE(pb) << t;
        expectFastSeekRule(t, shown, drawnNumber(*pb), GetParam().keyInterval, "player");
    }
}

TEST_P(SeekSweep, PlayerSeekPastTheEndShowsTheLastFrame)
{
    QV_REQUIRE_FIXTURE(path, QString::fromLatin1(GetParam().name));
    auto [player, out] = openWithOutput(path);
    ASSERT_EQ(player->status(), MediaPlayer::Status::ReadyToPlay);
    // Each from a picture in the middle, so that a stale one would show.
    for (double t : {11.0, 1e9}) {
        ASSERT_TRUE(seekAndWait(*player, 2.5, 0, 0));
        // Clamped to the end, as the player's seeks are.
        ASSERT_TRUE(seekAndWait(*player, t, 0, 0)) << t;
        const double landed = player->currentTime();
        EXPECT_LE(landed, player->duration() + 1e-3) << t;
        double shown = -1;
        auto pb = pictureFor(*out, landed, &shown);
        ASSERT_TRUE(pb) << t;
        EXPECT_EQ(drawnNumber(*pb), 4 * kLastFrame) << "seek to " << t << ", landed " << landed << ", shown " << shown;
    }
}

TEST_P(SeekSweep, PlayerReversePlayShowsFallingFramesToTheStart)
{
    QV_REQUIRE_FIXTURE(path, QString::fromLatin1(GetParam().name));
    auto [player, out] = openWithOutput(path);
    ASSERT_EQ(player->status(), MediaPlayer::Status::ReadyToPlay);
    ASSERT_TRUE(seekAndWait(*player, 3.3, 0, 0));
    player->setRate(-2);
    std::vector<std::pair<double, int>> shown;
    QElapsedTimer timer;
    timer.start();
    // Bounded by wall time only as a hang guard; the order checked is the one the clock guarantees.
    while (timer.elapsed() < 30000) {
        double t = -1;
        if (auto pb = out->copyPixelBufferForHostTime(MediaPlayer::hostTimeNow(), &t)) {
            if (shown.empty() || shown.back().first != t) shown.emplace_back(t, drawnNumber(*pb));
        }
        if (player->rate() == 0 && !shown.empty() && shown.back().first == 0.0) break;
        QVTest::pumpFor(5);
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(player->rate(), 0.0f) << "backward play stops at the start";
    EXPECT_EQ(shown.back().first, 0.0) << "and shows the first picture";
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].second, numberOf(shown[i].first)) << "picture at " << shown[i].first;
        if (i > 0) {
            EXPECT_LT(shown[i].first, shown[i - 1].first);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, SeekSweep, ::testing::ValuesIn(kSweepFiles), testName);

// ---- variable frame rate: a frame is shown from its timestamp until the next one starts

// vfr.mp4 holds the frames of a 100 fps count whose number n satisfies n % 10 == 0 or n % 30 == 5.
int vfrFrameAt(double t)
{
    for (int n = std::min(299, static_cast<int>(std::floor(t * 100 + 1e-9))); n >= 0; --n)
        if (n % 10 == 0 || n % 30 == 5) return n;
    return 0;
}

TEST(SeekSweepVariableRate, AccurateSeeksShowTheFrameWhoseTimestampsCoverTheTime)
{
    QV_REQUIRE_FIXTURE(path, "vfr.mp4");
    auto d = VideoDecode::create();
    ASSERT_TRUE(d->open(path, 2, 44100));
    auto [player, out] = openWithOutput(path);
    // Middles of frames (short and long ones), both directions, and a frame's exact start.
    const double times[] = {0.07, 0.02, 0.13, 0.33, 0.36, 0.48, 0.95, 0.91, 1.55, 1.52, 2.06, 2.99, 0.3, 0.35};
    for (double t : times) {
        ASSERT_TRUE(d->seek(t, true)) << t;
        DecodeFrame f = d->currentFrame();
        EXPECT_EQ(DecodeTest::drawnNumber(f), vfrFrameAt(t)) << "VideoDecode at " << t;
        d->releaseFrame(f);

        ASSERT_TRUE(seekAndWait(*player, t, 0, 0)) << t;
        double shown = -1;
        auto pb = pictureFor(*out, t, &shown);
        ASSERT_TRUE(pb) << t;
        EXPECT_EQ(drawnNumber(*pb), vfrFrameAt(t)) << "player at " << t;
    }
    // Forward play from a seek steps through the frames as their timestamps come.
    ASSERT_TRUE(d->seek(0.0, true));
    for (double t = 0.0; t < 1.0; t += 0.01) {
        ASSERT_TRUE(d->frameAtTime(t)) << t;
        DecodeFrame f = d->currentFrame();
        EXPECT_EQ(DecodeTest::drawnNumber(f), vfrFrameAt(t)) << "frameAtTime " << t;
        d->releaseFrame(f);
    }
}

} // namespace

// Which picture covers a time, on a time base of one tick per picture (MPEG-4 in AVI, 1/25) and on
// Matroska's milliseconds (24 fps: most picture starts rounded): accurate seeks of the engine's decoder and
// of the platform player at random times show the last picture that starts at or before the time, frame
// steps show every picture once, and the player's backward play shows falling pictures with its clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include <QElapsedTimer>

#include "DecodeTestSupport.h"
#include "QVTestSupport.h"
#include "av/MediaPlayer.h"
#include "av/PixelBuffer.h"
#include "av/PlayerVideoOutput.h"
#include "decode/VideoDecode.h"

namespace {

using DecodeTest::kProbeTolerance;
constexpr int kRandomSeeks = 200;

struct Fixture {
    const char* name;
    int rate; // frames per second; testsrc draws the time in hundredths, truncated: index x 100 / rate
};

const Fixture kFixtures[] = {{"numbered_mpeg4.avi", 25}, {"step_h264_24.mkv", 24}};

void PrintTo(const Fixture& f, std::ostream* os)
{
    *os << f.name;
}

// The pictures' starts (ffprobe's) and the number drawn into each.
struct Pictures {
    std::vector<double> starts;
    int rate = 0;

    int numberOf(size_t index) const { return static_cast<int>(index) * 100 / rate; }
    double end() const { return starts.back() + 1.0 / rate; }
    // The last picture that starts at or before t.
    size_t covering(double t) const
    {
        const auto after = std::upper_bound(starts.begin(), starts.end(), t + 1e-9);
        return after == starts.begin() ? 0 : static_cast<size_t>(after - starts.begin()) - 1;
    }
};

Pictures picturesOf(const QString& path, const Fixture& f)
{
    return {DecodeTest::probedTimes(path), f.rate};
}

// Times spread over the file, fixed from run to run.
std::vector<double> randomTimes(double end)
{
    std::mt19937 gen(87);
    std::uniform_real_distribution<double> dist(0.0, end);
    std::vector<double> times(kRandomSeeks);
    for (double& t : times) t = dist(gen);
    return times;
}

class CoveringPicture : public ::testing::TestWithParam<Fixture> {};

TEST_P(CoveringPicture, DecoderAccurateSeeksShowThePictureThatStartsAtOrBeforeTheTime)
{
    QV_REQUIRE_FIXTURE(path, QString::fromLatin1(GetParam().name));
    const Pictures pictures = picturesOf(path, GetParam());
    ASSERT_GE(pictures.starts.size(), 20u) << "no .times beside the fixture";
    auto d = VideoDecode::create();
    ASSERT_TRUE(d->open(path, 2, 44100));
    for (double t : randomTimes(pictures.end())) {
        ASSERT_TRUE(d->seek(t, true)) << t;
        const size_t k = pictures.covering(t);
        DecodeFrame f = d->currentFrame();
        EXPECT_NEAR(f.time, pictures.starts[k], kProbeTolerance) << "accurate seek to " << t;
        EXPECT_EQ(DecodeTest::drawnNumber(f), pictures.numberOf(k)) << "accurate seek to " << t;
        d->releaseFrame(f);
    }
    // Steps from the start: every picture once.
    ASSERT_TRUE(d->seek(0, true));
    for (size_t k = 1; k < pictures.starts.size(); ++k) {
        ASSERT_TRUE(d->nextFrame()) << k;
        DecodeFrame f = d->currentFrame();
        EXPECT_EQ(DecodeTest::drawnNumber(f), pictures.numberOf(k)) << "step to " << k;
        d->releaseFrame(f);
    }
}

// ---- the player

using DecodeTest::drawnNumber;
using DecodeTest::openPlayer;
using DecodeTest::lumaOutput;
using DecodeTest::seekAndWait;

TEST_P(CoveringPicture, PlayerAccurateSeeksShowThePictureThatStartsAtOrBeforeTheTime)
{
    QV_REQUIRE_FIXTURE(path, QString::fromLatin1(GetParam().name));
    const Pictures pictures = picturesOf(path, GetParam());
    ASSERT_GE(pictures.starts.size(), 20u);
    auto player = openPlayer(path);
    ASSERT_EQ(player->status(), MediaPlayer::Status::ReadyToPlay);
    auto out = lumaOutput();
    player->setVideoOutput(out);
    for (double t : randomTimes(pictures.end())) {
        ASSERT_TRUE(seekAndWait(*player, t)) << t;
        double shown = -1;
        std::shared_ptr<PixelBuffer> pb;
        ASSERT_TRUE(QVTest::waitUntil([&] { return (pb = out->copyPixelBufferForItemTime(t, &shown)) != nullptr; }))
            << t;
        const size_t k = pictures.covering(t);
        EXPECT_NEAR(shown, pictures.starts[k], kProbeTolerance) << "accurate seek to " << t;
        EXPECT_EQ(drawnNumber(*pb), pictures.numberOf(k)) << "accurate seek to " << t << ", shown " << shown;
    }
}

TEST_P(CoveringPicture, PlayerBackwardPlayShowsFallingPicturesAsTheClockPassesThem)
{
    QV_REQUIRE_FIXTURE(path, QString::fromLatin1(GetParam().name));
    const Pictures pictures = picturesOf(path, GetParam());
    ASSERT_GE(pictures.starts.size(), 20u);
    for (float rate : {-1.0f, -2.0f}) {
        SCOPED_TRACE(::testing::Message() << "rate " << rate);
        auto player = openPlayer(path);
        ASSERT_EQ(player->status(), MediaPlayer::Status::ReadyToPlay);
        auto out = lumaOutput();
        player->setVideoOutput(out);
        // From the end, as a user who played the file through and then plays it backwards.
        ASSERT_TRUE(seekAndWait(*player, pictures.end()));
        player->setRate(rate);
        struct Sample {
            double clock, shown;
            int number;
        };
        std::vector<Sample> samples;
        QElapsedTimer timer;
        timer.start();
        // Until backward play stops at the start (the wall-time bound only guards against a hang).
        while (timer.elapsed() < 20000 * QVTest::timeScale() / QVTest::kDefaultTimeScale) {
            const double now = MediaPlayer::hostTimeNow();
            double shown = -1;
            if (auto pb = out->copyPixelBufferForHostTime(now, &shown)) {
                if (samples.empty() || samples.back().shown != shown)
                    samples.push_back({player->itemTimeForHostTime(now), shown, drawnNumber(*pb)});
            }
            if (player->rate() == 0 && !samples.empty() && samples.back().shown == 0.0) break;
            QVTest::pumpFor(5);
        }
        ASSERT_FALSE(samples.empty());
        EXPECT_EQ(player->rate(), 0.0f) << "backward play stops at the start";
        EXPECT_EQ(samples.back().shown, 0.0) << "and shows the first picture";
        for (size_t i = 0; i < samples.size(); ++i) {
            const Sample& s = samples[i];
            const size_t k = pictures.covering(s.shown);
            EXPECT_NEAR(s.shown, pictures.starts[k], kProbeTolerance);
            EXPECT_EQ(s.number, pictures.numberOf(k)) << "picture at " << s.shown;
            if (i > 0) {
                EXPECT_LT(s.shown, samples[i - 1].shown) << "falling order";
            }
            // The picture is the clock's, or one a little behind it (decoding lag), never one the clock left
            // far behind.
            EXPECT_GT(s.clock, s.shown - 0.5) << "picture " << s.shown << " shown at clock " << s.clock;
        }
        player->pause();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CoveringPicture, ::testing::ValuesIn(kFixtures), [](const auto& info) {
    QString n = QString::fromLatin1(info.param.name);
    return n.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
});

} // namespace

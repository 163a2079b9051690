#include "av/MediaPlayer.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "QVTestSupport.h"
#include "av/AssetReader.h"
#include "av/MediaAsset.h"
#include "av/PlayerVideoOutput.h"
#include "foundation/Dispatch.h"
#include "foundation/NotificationCenter.h"

namespace {

constexpr double kFrame = 0.04; // the pattern fixtures run at 25 fps

std::shared_ptr<MediaPlayer> openPlayer(const QString& path, MediaPlayer::Options options = {})
{
    if (!options.audioOutputFactory) options.muted = true;
    auto player = MediaPlayer::create(path, options);
    QVTest::waitUntil([&] { return player->status() != MediaPlayer::Status::Unknown; }, 5000);
    return player;
}

// Seeks and waits for the completion; returns its flag.
bool seekAndWait(MediaPlayer& player, double t, double before = 0, double after = 0)
{
    std::optional<bool> done;
    player.seekToTime(t, before, after, [&](bool finished) { done = finished; });
    EXPECT_TRUE(QVTest::waitUntil([&] { return done.has_value(); }, 5000));
    return done.value_or(false);
}

// Counts one notification name for one sender.
class NotificationCount {
public:
    NotificationCount(const char* name, const void* sender)
    {
        token_ = NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name), sender,
                                                                 DispatchQueue::main(),
                                                                 [this](const Notification&) { ++count_; });
    }
    ~NotificationCount() { NotificationCenter::defaultCenter().removeObserver(token_); }
    int count() const { return count_; }

private:
    NotificationToken token_;
    int count_ = 0;
};

// Samples the picture an output shows at "now" for a while (or until `until` holds for the last shown time);
// returns the shown item times.
std::vector<double> sampleShownTimes(MediaPlayer& player, PlayerVideoOutput& out, int ms,
                                     std::vector<std::shared_ptr<PixelBuffer>>* buffers = nullptr,
                                     const std::function<bool(double)>& until = {})
{
    std::vector<double> shown;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms && !(until && !shown.empty() && until(shown.back()))) {
        double t = -1;
        const double now = MediaPlayer::hostTimeNow();
        auto pb = out.copyPixelBufferForHostTime(now, &t);
        if (pb) {
            // Once started, the picture follows the clock within some decoding lag (generous for slow
            // sanitizer builds on a busy machine).
            if (timer.elapsed() > 300) {
                EXPECT_NEAR(t, player.itemTimeForHostTime(now), 0.5);
            }
            if (shown.empty() || shown.back() != t) {
                shown.push_back(t);
                if (buffers) buffers->push_back(pb);
            }
        }
        QVTest::pumpFor(30);
    }
    return shown;
}

// The BGRA bytes of every frame of a file at a size, by item time, decoded forwards by the asset reader.
std::map<long, QByteArray> forwardFrames(const QString& path, int w, int h)
{
    std::map<long, QByteArray> frames;
    auto reader = AssetReader::create(path).value();
    auto out = reader->addVideoOutput({kPixelFormat32BGRA, w, h});
    reader->startReading();
    while (auto sb = out->copyNextSampleBuffer()) {
        const auto& pb = sb->imageBuffer();
        QByteArray bytes;
        for (int y = 0; y < pb->height(); ++y)
            bytes.append(reinterpret_cast<const char*>(pb->baseAddressOfPlane(0) + y * pb->bytesPerRowOfPlane(0)),
                         pb->width() * 4);
        frames[std::lround(sb->presentationTime() / kFrame)] = bytes;
    }
    return frames;
}

QByteArray bytesOf(const PixelBuffer& pb)
{
    QByteArray bytes;
    for (int y = 0; y < pb.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(pb.baseAddressOfPlane(0) + y * pb.bytesPerRowOfPlane(0)),
                     pb.width() * 4);
    return bytes;
}

// A sound output the test pulls itself, standing in for the audio thread.
struct SoundSink {
    std::mutex mutex;
    std::weak_ptr<AudioOutputDataSource> source; // guarded by mutex
    AudioOutputFormat format;                    // guarded by mutex
    std::atomic<int> made{0};
    std::atomic<int> alive{0};

    long pull(std::vector<float>& buffer, long frames)
    {
        std::shared_ptr<AudioOutputDataSource> s;
        int channels = 0;
        {
            std::scoped_lock lock(mutex);
            s = source.lock();
            channels = format.channels;
        }
        buffer.assign(static_cast<size_t>(frames) * std::max(channels, 1), 0.0f);
        return s ? s->fillAudioData(buffer.data(), frames, channels) : 0;
    }
};

class SinkOutput : public AudioOutput {
public:
    SinkOutput(std::shared_ptr<SoundSink> sink, const AudioOutputFormat& f) : sink_(std::move(sink)), format_(f)
    {
        sink_->made.fetch_add(1);
        sink_->alive.fetch_add(1);
    }
    ~SinkOutput() override { sink_->alive.fetch_sub(1); }
    bool play() override { return true; }
    void stop() override {}
    bool isPlaying() const override { return true; }
    Backend backend() const override { return Backend::Null; }
    AudioOutputFormat format() const override { return format_; }
    int64_t framesPulled() const override { return 0; }
    double latency() const override { return 0; }

private:
    std::shared_ptr<SoundSink> sink_;
    AudioOutputFormat format_;
};

MediaPlayer::Options sinkOptions(const std::shared_ptr<SoundSink>& sink, float volume)
{
    MediaPlayer::Options o;
    o.volume = volume;
    o.audioOutputFactory = [sink](const AudioOutputFormat& f, std::weak_ptr<AudioOutputDataSource> source) {
        {
            std::scoped_lock lock(sink->mutex);
            sink->source = std::move(source);
            sink->format = f;
        }
        return std::make_unique<SinkOutput>(sink, f);
    };
    return o;
}

} // namespace

TEST(MediaPlayer, OpensAndDescribesTheFile)
{
    struct Case {
        const char* fixture;
        double duration;
        QSizeF size;
    };
    for (const Case& c : {Case{"pattern.mp4", 4.0, {320, 240}}, Case{"rotated90.mp4", 4.0, {240, 320}},
                          Case{"tone.m4a", 3.0, {0, 0}}}) {
        QV_REQUIRE_FIXTURE(path, QString::fromLatin1(c.fixture));
        auto player = MediaPlayer::create(path, {true, 1.0f, {}});
        NotificationCount statusChanges(kMediaPlayerStatusDidChangeNotification, player.get());
        // The file opens on the player's own thread: it may be open already, so nothing is asserted before.
        ASSERT_TRUE(QVTest::waitUntil([&] { return statusChanges.count() == 1; })) << c.fixture;
        EXPECT_EQ(player->status(), MediaPlayer::Status::ReadyToPlay);
        EXPECT_TRUE(player->isDurationKnown());
        EXPECT_NEAR(player->duration(), c.duration, 0.06);
        EXPECT_EQ(player->presentationSize(), c.size);
        EXPECT_TRUE(player->canPlayFastForward());
        EXPECT_TRUE(player->canPlayReverse());
        EXPECT_EQ(player->currentTime(), 0.0);
    }
}

TEST(MediaPlayer, UnopenableFilesFailWithAnError)
{
    const QString dir = QVTest::makeTempDir();
    QFile f(dir + QStringLiteral("/broken.mp4"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2048, '\x11'));
    f.close();
    for (const QString& path : {f.fileName(), dir + QStringLiteral("/missing.mov")}) {
        auto player = MediaPlayer::create(path);
        NotificationCount statusChanges(kMediaPlayerStatusDidChangeNotification, player.get());
        auto out = PlayerVideoOutput::create();
        player->setVideoOutput(out);
        player->play();
        ASSERT_TRUE(QVTest::waitUntil([&] { return statusChanges.count() == 1; }));
        EXPECT_EQ(player->status(), MediaPlayer::Status::Failed);
        EXPECT_FALSE(player->error().localizedDescription().isEmpty());
        EXPECT_FALSE(player->isDurationKnown());
        EXPECT_FALSE(seekAndWait(*player, 1.0)) << "a failed player's seek does not land";
        EXPECT_EQ(player->currentTime(), 0.0);
        EXPECT_EQ(out->copyPixelBufferForItemTime(0), nullptr);
    }
}

TEST(MediaPlayer, RateOneShowsFramesThatAdvanceWithTheClock)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    auto player = openPlayer(path);
    auto out = PlayerVideoOutput::create({kPixelFormat32BGRA, 80, 60});
    player->setVideoOutput(out);
    ASSERT_TRUE(QVTest::waitUntil([&] { return out->hasNewPixelBufferForItemTime(0); })) << "the first picture";
    player->play();
    std::vector<std::shared_ptr<PixelBuffer>> buffers;
    const auto shown = sampleShownTimes(*player, *out, 1200, &buffers);
    ASSERT_GE(shown.size(), 5u);
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i], shown[i - 1]);
    EXPECT_GT(shown.back() - shown.front(), 0.7);
    EXPECT_EQ(buffers.front()->width(), 80);
    EXPECT_EQ(buffers.front()->pixelFormat(), kPixelFormat32BGRA);
}

TEST(MediaPlayer, RateMinusOneShowsEarlierFramesAndTheRightPictures)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    auto player = openPlayer(path);
    auto out = PlayerVideoOutput::create({kPixelFormat32BGRA, 64, 48});
    player->setVideoOutput(out);
    ASSERT_TRUE(seekAndWait(*player, 3.0));
    player->setRate(-1);
    // Play on until the pictures cross the key frame at 2 s backwards.
    std::vector<std::shared_ptr<PixelBuffer>> buffers;
    const auto shown = sampleShownTimes(*player, *out, 8000, &buffers, [](double t) { return t < 1.8; });
    ASSERT_GE(shown.size(), 5u);
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_LT(shown[i], shown[i - 1]);
    EXPECT_LT(shown.back(), 1.8);
    // Each picture is the one decoded forwards at its time.
    const auto reference = forwardFrames(path, 64, 48);
    for (size_t i = 0; i < shown.size(); ++i) {
        const long n = std::lround(shown[i] / kFrame);
        ASSERT_TRUE(reference.count(n)) << shown[i];
        EXPECT_EQ(bytesOf(*buffers[i]), reference.at(n)) << "frame " << n;
    }
}

TEST(MediaPlayer, BackwardPlayStopsAtTheStartWithoutAnEndSignal)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    auto player = openPlayer(path);
    NotificationCount ends(kMediaPlayerDidPlayToEndTimeNotification, player.get());
    player->setVideoOutput(PlayerVideoOutput::create({kPixelFormat32BGRA, 32, 24}));
    ASSERT_TRUE(seekAndWait(*player, 0.5));
    player->setRate(-4);
    ASSERT_TRUE(QVTest::waitUntil([&] { return player->rate() == 0; }, 3000));
    EXPECT_EQ(player->currentTime(), 0.0);
    double shown = -1;
    EXPECT_TRUE(QVTest::waitUntil([&] {
        return player->videoOutput()->copyPixelBufferForItemTime(0, &shown) && shown == 0.0;
    })) << "the first picture is shown at the start; last shown " << shown;
    QVTest::pumpFor(100);
    EXPECT_EQ(ends.count(), 0);
}

TEST(MediaPlayer, BackwardPlayOnMillisecondTimestampsKeepsTheClockWithThePictures)
{
    // 3 s of 1280x720 HEVC 10-bit at 24 fps in Matroska: frame starts rounded to milliseconds.
    QV_REQUIRE_FIXTURE(path, "step_hevc_24.mkv");
    for (float rate : {-1.0f, -2.0f}) {
        SCOPED_TRACE(::testing::Message() << "rate " << rate);
        auto player = openPlayer(path);
        auto out = PlayerVideoOutput::create({kPixelFormat32BGRA, 64, 36});
        player->setVideoOutput(out);
        ASSERT_TRUE(seekAndWait(*player, 2.3));
        player->setRate(rate);
        struct Sample {
            double clock, shown;
        };
        std::vector<Sample> samples;
        QElapsedTimer timer;
        timer.start();
        // Until the pictures are well down (the wall-time bound only guards against a hang).
        while (timer.elapsed() < 10000 && (samples.empty() || samples.back().shown > 1.2)) {
            const double now = MediaPlayer::hostTimeNow();
            double shown = -1;
            if (out->copyPixelBufferForHostTime(now, &shown) && shown <= 2.3)
                samples.push_back({player->itemTimeForHostTime(now), shown});
            QVTest::pumpFor(10);
        }
        ASSERT_GE(samples.size(), 2u);
        EXPECT_LE(samples.back().shown, 1.2) << "backward play reached earlier pictures";
        // Every picture shown is the one of the clock or one a little behind it (decoding lag): the clock
        // neither stands while pictures go by nor runs away from them.
        for (const Sample& s : samples) {
            EXPECT_LT(s.clock, s.shown + 0.05) << "picture " << s.shown << " shown at clock " << s.clock;
            EXPECT_GT(s.clock, s.shown - 0.5) << "picture " << s.shown << " shown at clock " << s.clock;
        }
        EXPECT_LT(samples.back().clock, samples.front().clock - 0.5) << "the clock moved back";
        player->pause();
    }
}

TEST(MediaPlayer, FastRatesMoveTheClockAndThePictures)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    auto player = openPlayer(path);
    auto out = PlayerVideoOutput::create({kPixelFormat32BGRA, 32, 24});
    player->setVideoOutput(out);
    for (float rate : {2.0f, 4.0f, -2.0f, -4.0f}) {
        ASSERT_TRUE(seekAndWait(*player, 2.0));
        player->setRate(rate);
        // A change of direction holds the clock until its first picture: measure once it runs.
        ASSERT_TRUE(QVTest::waitUntil([&] { return player->currentTime() != 2.0; }, 3000)) << rate;
        const double host0 = MediaPlayer::hostTimeNow();
        const double t0 = player->itemTimeForHostTime(host0);
        QVTest::pumpFor(300);
        const double host1 = MediaPlayer::hostTimeNow();
        const double t = player->itemTimeForHostTime(host1);
        player->pause();
        const double pace = (t - t0) / (host1 - host0);
        if (rate > 0) {
            EXPECT_NEAR(pace, rate, rate * 0.05) << rate;
        } else {
            // Backwards the clock waits for the pictures of each group decoded before it: never faster than
            // asked, and slower only where the decoding falls short (a machine slowed by the thread checker).
            EXPECT_GE(pace, rate * 1.05) << rate;
            EXPECT_LE(pace, rate * 0.25) << rate;
        }
        // Paused, the output comes to the picture of the play head.
        const double held = player->currentTime();
        double shown = -1;
        ASSERT_TRUE(QVTest::waitUntil([&] {
            return out->copyPixelBufferForItemTime(held, &shown) && held >= shown - 1e-6 && held < shown + kFrame;
        }, 3000)) << "rate " << rate << ": clock " << held << ", picture " << shown;
    }
}

TEST(MediaPlayer, SeeksLandWithinTheirTolerance)
{
    struct Case {
        const char* fixture;
        double target, before, after;
        double time;  // where the play head lands
        double shown; // the picture shown there; NaN: the one that covers the time
    };
    const double inf = MediaPlayer::kInfiniteTolerance;
    const double covering = std::nan("");
    const Case cases[] = {
        {"pattern.mp4", 1.5, 0, 0, 1.5, 1.48},         // exact: the frame that covers the time
        {"pattern.mp4", 1.5, 0, 0.1, 1.5, 1.48},       // the covering frame is as good as any after it
        {"pattern.mp4", 1.5, inf, inf, 1.0, 1.0},      // the key frame before it
        {"pattern.mp4", 1.5, 0.1, 0, 1.4, 1.4},        // the first frame inside the window
        {"pattern.mp4", 2.3, 0.5, 0.5, 2.0, 2.0},
        {"pattern.mp4", 2.01, 0.005, 0.005, 2.01, 2.0}, // no frame starts in the window: exact
        {"pattern.mp4", -3, 0, 0, 0, 0},
        {"pattern.mp4", 99, 0, 0, 4.0, 3.96}, // clamped to the end: the last picture
        {"pattern.ts", 2.5, 0, 0, 2.5, covering},
        {"pattern.mkv", 3.3, 0, 0, 3.3, covering},
    };
    for (const Case& c : cases) {
        QV_REQUIRE_FIXTURE(path, QString::fromLatin1(c.fixture));
        auto player = openPlayer(path);
        auto out = PlayerVideoOutput::create({kPixelFormat32BGRA, 32, 24});
        player->setVideoOutput(out);
        NotificationCount jumps(kMediaPlayerTimeJumpedNotification, player.get());
        ASSERT_TRUE(seekAndWait(*player, c.target, c.before, c.after)) << c.fixture << " " << c.target;
        const double t = player->currentTime();
        EXPECT_NEAR(t, c.time, 1e-3) << c.fixture << " " << c.target;
        double shown = -1;
        ASSERT_NE(out->copyPixelBufferForItemTime(t, &shown), nullptr);
        if (std::isnan(c.shown)) {
            EXPECT_LE(shown, t + 1e-6) << c.fixture << " " << c.target;
            EXPECT_GT(shown + kFrame, t) << c.fixture << " " << c.target;
        } else {
            EXPECT_NEAR(shown, c.shown, 1e-3) << c.fixture << " " << c.target;
        }
        ASSERT_TRUE(QVTest::waitUntil([&] { return jumps.count() == 1; }));
    }
}

TEST(MediaPlayer, ReplacedAndCancelledSeeksCompleteWithFalseOnce)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    auto player = openPlayer(path);
    auto out = PlayerVideoOutput::create({kPixelFormat32BGRA, 32, 24});
    player->setVideoOutput(out);
    std::vector<std::pair<char, bool>> calls;
    // A seek that lands before the next call is made completes with true: on a loaded machine the decode thread
    // can win that race, so each case is tried until the replacement is seen; every try must complete each seek
    // exactly once, in order, and the later seek always lands.
    bool replaced = false;
    for (int attempt = 0; attempt < 10 && !replaced; ++attempt) {
        calls.clear();
        const double to = attempt % 2 ? 3.0 : 2.0; // frame starts at 25 fps
        player->seekToTime(1.0, 0, 0, [&](bool f) { calls.push_back({'a', f}); });
        player->seekToTime(to, 0, 0, [&](bool f) { calls.push_back({'b', f}); });
        ASSERT_TRUE(QVTest::waitUntil([&] { return calls.size() == 2; }));
        EXPECT_EQ(calls[0].first, 'a');
        EXPECT_EQ(calls[1], std::make_pair('b', true));
        EXPECT_NEAR(player->currentTime(), to, 1e-6);
        replaced = !calls[0].second;
    }
    EXPECT_TRUE(replaced) << "a seek replaced before it landed reports false";

    bool cancelled = false;
    for (int attempt = 0; attempt < 10 && !cancelled; ++attempt) {
        calls.clear();
        const double to = attempt % 2 ? 1.0 : 3.0;
        player->seekToTime(to, 0, 0, [&](bool f) { calls.push_back({'c', f}); });
        player->cancelPendingSeeks();
        ASSERT_TRUE(QVTest::waitUntil([&] { return !calls.empty(); }));
        EXPECT_EQ(calls[0].first, 'c');
        cancelled = !calls[0].second;
        // The play head still goes where it was sent.
        double shown = -1;
        ASSERT_TRUE(QVTest::waitUntil([&] { return out->copyPixelBufferForItemTime(to, &shown) && shown == to; }));
        QVTest::pumpFor(100);
        EXPECT_EQ(calls.size(), 1u) << "a cancelled seek reports once, never again when it lands";
    }
    EXPECT_TRUE(cancelled) << "a cancelled seek reports false";
}

TEST(MediaPlayer, TheEndIsSignalledOnceAndForThatPlayerOnly)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    auto ending = openPlayer(path);
    auto other = openPlayer(path);
    NotificationCount endsA(kMediaPlayerDidPlayToEndTimeNotification, ending.get());
    NotificationCount endsB(kMediaPlayerDidPlayToEndTimeNotification, other.get());
    ASSERT_TRUE(seekAndWait(*ending, 3.7));
    other->play();
    ending->play();
    ASSERT_TRUE(QVTest::waitUntil([&] { return endsA.count() == 1; }, 3000));
    EXPECT_EQ(ending->rate(), 0.0f);
    EXPECT_NEAR(ending->currentTime(), ending->duration(), 1e-9);
    QVTest::pumpFor(200);
    EXPECT_EQ(endsA.count(), 1);
    EXPECT_EQ(endsB.count(), 0);
    EXPECT_GT(other->rate(), 0.0f);
}

TEST(MediaPlayer, TheTimeObserverTicksOnItsQueueWhilePlaying)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    auto player = openPlayer(path);
    std::vector<double> times;
    bool offMain = false;
    auto token = player->addPeriodicTimeObserver(1.0 / 30, [&](double t) {
        if (!DispatchQueue::isMainThread()) offMain = true;
        times.push_back(t);
    });
    QVTest::pumpFor(150);
    EXPECT_TRUE(times.empty()) << "no ticks while paused";
    player->play();
    EXPECT_TRUE(QVTest::waitUntil([&] { return times.size() >= 6; }));
    EXPECT_FALSE(offMain);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i], times[i - 1]);
    player->pause();
    QVTest::pumpFor(100);
    const size_t paused = times.size();
    QVTest::pumpFor(200);
    EXPECT_EQ(times.size(), paused) << "ticks stop with the rate";
    player->play();
    QVTest::pumpFor(100);
    player->removeTimeObserver(token);
    const size_t removed = times.size();
    QVTest::pumpFor(200);
    EXPECT_EQ(times.size(), removed);
}

TEST(MediaPlayer, SoundPlaysAtRateOneWithItsVolumeAndStopsWhenMuted)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    auto sink = std::make_shared<SoundSink>();
    auto player = openPlayer(path, sinkOptions(sink, 0.5f));
    ASSERT_TRUE(QVTest::waitUntil([&] { return sink->alive.load() == 1; }));
    std::vector<float> buffer;
    EXPECT_EQ(sink->pull(buffer, 1024), 0) << "silent while paused";

    // Pulls as an audio thread would for a while and returns the peak of the left channel.
    // Like an audio thread, it asks for as many frames as the time gone by owes, so a slow loop on a busy
    // machine asks for more at once rather than less in all.
    auto listen = [&](int ms) {
        float peak = 0;
        long frames = 0;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            for (long owed = 48 * timer.elapsed() - frames; owed > 0;) {
                const long n = sink->pull(buffer, std::min(owed, 960L));
                if (n <= 0) break;
                frames += n;
                owed -= n;
                for (long i = 0; i < n; ++i) peak = std::max(peak, std::fabs(buffer[static_cast<size_t>(i) * 2]));
            }
            QVTest::pumpFor(20);
        }
        EXPECT_GT(frames, 48000 * ms / 1000 / 2) << "sound keeps up with the clock";
        return peak;
    };
    // Past the coder's onset the fixture's tone peaks at 0.0443 (-27.1 dBFS, as the ffmpeg program reads it).
    ASSERT_TRUE(seekAndWait(*player, 1.0));
    player->play();
    const float half = listen(500);
    player->setVolume(1.0f);
    const float full = listen(500);
    EXPECT_NEAR(full, 0.0443, 0.004);
    EXPECT_NEAR(full / half, 2.0, 0.1);

    player->setRate(2);
    QVTest::pumpFor(50);
    EXPECT_EQ(sink->pull(buffer, 1024), 0) << "silent off rate 1";
    player->setRate(1);
    player->setMuted(true);
    ASSERT_TRUE(QVTest::waitUntil([&] { return sink->alive.load() == 0; })) << "muting closes the output";
    EXPECT_EQ(sink->made.load(), 1);
}

TEST(MediaPlayer, AMutedPlayerOpensNoSoundOutput)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    auto sink = std::make_shared<SoundSink>();
    auto options = sinkOptions(sink, 1.0f);
    options.muted = true;
    auto player = openPlayer(path, options);
    player->play();
    QVTest::pumpFor(200);
    EXPECT_EQ(sink->made.load(), 0);
}

// A file cut short (its header states 6 s, its pictures stop near 2.7 s): played to its end, the clock stops at
// its last picture instead of running on to the stated length over a frozen picture, and a seek past that
// picture lands on it.
TEST(MediaPlayer, TruncatedFileEndsAtItsLastPicture)
{
    // The fixture is six seconds of pictures made at full size whose second half of bytes is zeros; its first
    // half alone is the file cut short (made here without a child process, which the thread checker refuses).
    QV_REQUIRE_FIXTURE(whole, "zero_tail.mp4");
    const QString dir = QVTest::makeTempDir();
    QFile source(whole);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    const QString cut = dir + QStringLiteral("/cut.mp4");
    QFile target(cut);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write(bytes.left(bytes.size() / 2));
    target.close();

    auto player = openPlayer(cut);
    ASSERT_EQ(player->status(), MediaPlayer::Status::ReadyToPlay);
    EXPECT_NEAR(player->duration(), 6.0, 0.1); // the stated length
    auto out = PlayerVideoOutput::create({kPixelFormat32BGRA, 80, 60});
    player->setVideoOutput(out);
    ASSERT_TRUE(QVTest::waitUntil([&] { return out->hasNewPixelBufferForItemTime(0); })) << "the first picture";
    NotificationCount ends(kMediaPlayerDidPlayToEndTimeNotification, player.get());
    player->setRate(2.0f);
    ASSERT_TRUE(QVTest::waitUntil([&] { return ends.count() == 1; }, 10000));
    const double end = player->currentTime();
    EXPECT_GT(end, 1.5);
    EXPECT_LT(end, 4.0) << "the clock ran on past the last picture";
    // A seek past the last picture lands on it.
    seekAndWait(*player, 5.5);
    EXPECT_LE(player->currentTime(), end + 1e-6);
}

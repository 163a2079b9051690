#include "Platform/audio/QVAudioOutput.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include <QtGlobal>

#include "Core/audio/QVAudioProjectRender.h"
#include "Core/audio/QVAudioProjectRenderSource.h"
#include "Core/audio/QVAudioRenderInput.h"
#include "QVTestSupport.h"
#include "foundation/Dispatch.h"
#include "foundation/NotificationCenter.h"
#include "model/QVAudioRenderParameter.h"
#include "model/QVAudioSource.h"
#include "model/QVProjectSnapshot.h"

namespace {

// One clip of the +0.25 level file at [0, 10) on one audio track.
std::shared_ptr<QVAudioProjectRender> levelRender(int rate)
{
    auto s = QVSource::create<QVAudioSource>();
    s->setSourceID(QStringLiteral("level"));
    s->setFilePath(QVTest::fixture(QStringLiteral("level_plus.wav")));
    s->setStartTime(0);
    s->setDuration(4);
    s->setAudioRenderParameter(std::make_shared<QVAudioRenderParameter>());
    auto clip = std::make_shared<QVClipSnapshot>();
    clip->sourceID = s->sourceID();
    clip->sourceType = QVSource::kSourceTypeAudio;
    clip->filePath = s->filePath();
    clip->duration = 4;
    clip->soundSettings = s->audioRenderParameter();
    auto snap = std::make_shared<QVProjectSnapshot>();
    QVTrackSnapshot track;
    track.trackType = 2;
    track.clips.append(clip);
    snap->tracks.append(track);
    return QVAudioProjectRender::renderForInput(QVAudioRenderInput::make(snap), rate, 2, false);
}

// Levels posted on the audio thread, kept for the test thread.
struct Levels {
    std::mutex m;
    QList<QVariantMap> posts;
    NotificationToken token = NotificationCenter::defaultCenter().addObserver(
        kDBDataNotification, nullptr, nullptr, [this](const auto& n) {
            std::scoped_lock lock(m);
            posts.append(n.userInfo);
        });
    ~Levels() { NotificationCenter::defaultCenter().removeObserver(token); }
    int count()
    {
        std::scoped_lock lock(m);
        return static_cast<int>(posts.size());
    }
    QVariantMap at(int i)
    {
        std::scoped_lock lock(m);
        return posts.value(i);
    }
};

} // namespace

// The output pulls a project render through either backend and posts its levels: the +0.25 level is
// -12.04 dBFS, "left" then "right".
TEST(QVAudioOutput, PullsAProjectRenderAndPostsLevels)
{
    for (auto backend : {AudioOutput::Backend::Null, AudioOutput::Backend::SDL}) {
        auto render = levelRender(48000);
        auto source = std::make_shared<QVAudioProjectRenderSource>(render);
        Levels levels;
        QVAudioOutput out(2, 48000, source, 4, backend);
        ASSERT_TRUE(out.play());
        EXPECT_EQ(out.backend(), backend);
        EXPECT_TRUE(out.lastError().isEmpty());
        ASSERT_TRUE(QVTest::waitUntil([&] { return levels.count() >= 6; }, 5000));
        out.stop();
        EXPECT_GT(render->currentTime().seconds(), 0.0);
        // A pull in steady play (the decoder's first block may land inside the first pull).
        const int last = (levels.count() / 2) * 2 - 2;
        const QVariantMap first = levels.at(last), second = levels.at(last + 1);
        EXPECT_EQ(first.value(kDBChannelKey).toString(), QStringLiteral("left"));
        EXPECT_EQ(second.value(kDBChannelKey).toString(), QStringLiteral("right"));
        EXPECT_NEAR(first.value(kDBValueKey).toDouble(), 20 * std::log10(0.25), 0.05);
        EXPECT_EQ(first.value(kDBValueKey), second.value(kDBValueKey));
    }
}

// A sound device that cannot be opened leaves silence at the device's pace and a report; the process goes on.
TEST(QVAudioOutput, DeviceErrorGivesSilenceAndAReport)
{
    const QByteArray saved = qgetenv("SDL_AUDIODRIVER");
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    auto render = levelRender(48000);
    auto source = std::make_shared<QVAudioProjectRenderSource>(render);
    QVAudioOutput out(2, 48000, source, 4, AudioOutput::Backend::SDL);
    EXPECT_TRUE(out.play());
    qputenv("SDL_AUDIODRIVER", saved);
    EXPECT_FALSE(out.lastError().isEmpty());
    EXPECT_EQ(out.backend(), AudioOutput::Backend::Null);
    ASSERT_TRUE(QVTest::waitUntil([&] { return out.framesPulled() > 0; }, 3000));
    out.stop();
}

// The channel mask silences the right samples before they are measured; 16-bit mode measures the left ones.
TEST(QVAudioOutput, MaskAndShortLevels)
{
    class Constant : public QVAudioOutputDataSource {
    public:
        long fillFloatAudioData(float* d, long frames, int channels) override
        {
            for (long i = 0; i < frames * channels; ++i) d[i] = (i % 2) ? 0.5f : 1.0f;
            return frames;
        }
        long fillAudioData(int16_t* d, long frames, int channels) override
        {
            for (long i = 0; i < frames * channels; ++i) d[i] = (i % 2) ? 5 : 1000;
            return frames;
        }
    };
    auto source = std::make_shared<Constant>();
    {
        Levels levels;
        QVAudioOutput out(2, 48000, source, 4, AudioOutput::Backend::Null);
        out.setAudioChannel(1); // left only
        out.play();
        ASSERT_TRUE(QVTest::waitUntil([&] { return levels.count() >= 2; }, 3000));
        out.stop();
        // RMS of (1, 0) pairs: sqrt(1/2).
        EXPECT_NEAR(levels.at(0).value(kDBValueKey).toDouble(), 20 * std::log10(std::sqrt(0.5)), 0.01);
    }
    {
        Levels levels;
        QVAudioOutput out(2, 48000, source, 2, AudioOutput::Backend::Null);
        out.play();
        ASSERT_TRUE(QVTest::waitUntil([&] { return levels.count() >= 1; }, 3000));
        out.stop();
        EXPECT_EQ(levels.at(0).value(kDBValueKey).toInt(), 60);
        EXPECT_EQ(levels.at(0).value(kDBChannelKey).toString(), QStringLiteral("left"));
    }
}

namespace {

// A constant level; one block, once the ring is full, takes `stallSeconds` to come (a clip's slow start).
class StallingSource : public QVAudioOutputDataSource {
public:
    StallingSource(float value, int stallAtBlock, double stallSeconds)
        : value_(value), stallAt_(stallAtBlock), stall_(stallSeconds)
    {
    }
    long fillFloatAudioData(float* d, long frames, int channels) override
    {
        if (blocks.fetch_add(1) == stallAt_) {
            DispatchSemaphore never(0);
            never.wait(stall_); // the source is slow this once
            stalled.store(true);
        }
        const float v = value_.load();
        for (long i = 0; i < frames * channels; ++i) d[i] = v;
        return frames;
    }
    void setValue(float v) { value_.store(v); }
    std::atomic<int> blocks{0};
    std::atomic<bool> stalled{false};

private:
    std::atomic<float> value_;
    const int stallAt_;
    const double stall_;
};

} // namespace

// The device is fed from the ring while the source takes far longer than a pull for one block.
TEST(QVAudioOutput, ASlowBlockOfTheSourceIsNotHeard)
{
    constexpr int kRate = 48000;
    // The ring is full after this many blocks; the stall comes a few blocks later.
    const int full = static_cast<int>(std::ceil(QVAudioOutput::kAheadSeconds * kRate / QVAudioOutput::kMixBlockFrames));
    auto source = std::make_shared<StallingSource>(0.25f, full + 4, 0.12);
    QVAudioOutput out(2, kRate, source, 4, AudioOutput::Backend::Null);
    out.play();
    ASSERT_TRUE(QVTest::waitUntil([&] { return source->stalled.load() && out.framesPulled() > kRate * 3 / 2; }, 10000));
    out.stop();
    EXPECT_EQ(out.underruns(), 0);
    EXPECT_GT(out.bufferedSeconds(), 0.0) << "stop keeps what was mixed ahead for the next play";
    EXPECT_FALSE(out.pullDurations().empty());
}

// A starved device counts its underruns once per stretch; the first pulls after play do not count.
TEST(QVAudioOutput, UnderrunsCountEachStarvationOnce)
{
    auto source = std::make_shared<StallingSource>(
        0.25f, static_cast<int>(QVAudioOutput::kAheadSeconds * 48000 / QVAudioOutput::kMixBlockFrames) + 2, 0.6);
    QVAudioOutput out(2, 48000, source, 4, AudioOutput::Backend::Null);
    out.play();
    ASSERT_TRUE(QVTest::waitUntil([&] { return source->stalled.load() && out.framesPulled() > 48000 * 3 / 2; }, 10000));
    out.stop();
    EXPECT_EQ(out.underruns(), 1);
}

// After a flush the sound mixed for the old place is not heard: the levels change over at once.
TEST(QVAudioOutput, FlushDropsWhatWasMixedAhead)
{
    auto source = std::make_shared<StallingSource>(0.5f, -1, 0);
    QVAudioOutput out(2, 48000, source, 4, AudioOutput::Backend::Null);
    std::atomic<bool> flushed{false};
    std::mutex m;
    std::vector<double> afterFlush;
    const NotificationToken token = NotificationCenter::defaultCenter().addObserver(
        kDBDataNotification, nullptr, nullptr, [&](const Notification& n) {
            if (!flushed.load() || n.userInfo.value(kDBChannelKey).toString() != QStringLiteral("left")) return;
            std::scoped_lock lock(m);
            afterFlush.push_back(n.userInfo.value(kDBValueKey).toDouble());
        });
    out.play();
    ASSERT_TRUE(QVTest::waitUntil([&] { return out.bufferedSeconds() > 0.2 && out.framesPulled() > 0; }, 5000));
    source->setValue(0.25f);
    flushed.store(true);
    out.flush();
    ASSERT_TRUE(QVTest::waitUntil([&] {
        std::scoped_lock lock(m);
        return afterFlush.size() >= 4;
    }, 5000));
    out.stop();
    NotificationCenter::defaultCenter().removeObserver(token);
    std::scoped_lock lock(m);
    // One post may have been on its way when flush() was called; without the flush about six would follow.
    int old = 0;
    bool changed = false;
    for (double level : afterFlush) {
        const bool isOld = std::fabs(level - 20 * std::log10(0.5)) < 0.05;
        if (isOld) {
            EXPECT_FALSE(changed) << "old sound after the new";
            ++old;
        } else {
            EXPECT_NEAR(level, 20 * std::log10(0.25), 0.05);
            changed = true;
        }
    }
    EXPECT_LE(old, 1);
}

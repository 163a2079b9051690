#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "QVTestSupport.h"
#include "foundation/Dispatch.h"
#include "model/QVAudioRenderParameter.h"
#include "model/QVAudioSource.h"
#include "model/QVFrameReader.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVSourceClasses.h"
#include "model/QVSourceProbe.h"
#include "model/QVSpeedCurve.h"
#include "model/QVVideoSource.h"

namespace {

// Builds speed points from pairs of play time and speed, in the order given and without sorting;
// the lists in these tests are already in ascending time order.
QVKeyFramesPointList points(std::initializer_list<std::pair<double, double>> list)
{
    QVKeyFramesPointList result;
    for (const auto& [t, v] : list) {
        auto p = QVKeyFramesPoint::create();
        p->setTime(t);
        p->setValue(v);
        result.append(p);
    }
    return result;
}

class QVVideoSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before a test makes clips from a path or a dictionary and casts the result to
        // QVVideoSource.
        registerBuiltInSourceClasses();
        // The lambda ignores the path, so a made-up one such as /m/a.mp4 works. The setter hands
        // back the function it replaces, which TearDown puts back so that other tests do not see
        // this one.
        previousProbe = QVSourceProbe::setProbeFunction([](const QString&) {
            return QVariantMap{{"BaseInfoVideoSize", QStringLiteral("{320.000,240.000}")}, {"BaseInfoDuration", 10.0}};
        });
    }
    void TearDown() override
    {
        QVSourceProbe::setProbeFunction(std::move(previousProbe));
    }
    QVSourceProbe::ProbeFunction previousProbe;
};

} // namespace

TEST_F(QVVideoSourceTest, SpeedCurveMapsBothWaysWithTheWorkedExample)
{
    const auto curve = points({{0, 1.0}, {4, 2.0}});
    // A speed holds from its point until the next one, with no blending. From trim 1, the first 4
    // s of play cover 4 s of media and the last 2 s at speed 2 cover 4 more: 1 + 4 + 4 = 9.
    // Backwards, 9 - 1 = 8 media seconds take 4 + 4 / 2 = 6.
    EXPECT_DOUBLE_EQ(QVSpeedCurve::videoTimeForPlayTime(curve, 1.0, 6), 9.0);
    EXPECT_DOUBLE_EQ(QVSpeedCurve::playTimeForVideoTime(curve, 1.0, 9), 6.0);
    // No points: a plain offset by the trim location.
    EXPECT_DOUBLE_EQ(QVSpeedCurve::videoTimeForPlayTime({}, 2.0, 3), 5.0);
    EXPECT_DOUBLE_EQ(QVSpeedCurve::playTimeForVideoTime({}, 2.0, 5), 3.0);
    // Before the first point the clip runs at speed 1.
    const auto late = points({{2, 4.0}});
    // Two seconds at speed 1 and one at speed 4 give 2 + 4 = 6.
    EXPECT_DOUBLE_EQ(QVSpeedCurve::videoTimeForPlayTime(late, 0, 3), 6.0);
    EXPECT_DOUBLE_EQ(QVSpeedCurve::playTimeForVideoTime(late, 0, 6), 3.0);
}

TEST_F(QVVideoSourceTest, SortedCurvesInvertAndZeroOrNegativeSpeedsStayFinite)
{
    const QVKeyFramesPointList curves[] = {
        points({{0, 1.0}}),
        points({{0, 0.5}, {1, 3.0}, {2.5, 1.25}}),
        points({{0.5, 2.0}, {3, 0.25}}),
        points({{0, 1.0}, {1, 1.0}, {1, 4.0}}), // two points at the same time
    };
    for (const auto& curve : curves) {
        for (double play : {0.0, 0.3, 1.0, 2.7, 7.5}) {
            // Going to media time and back must return the play time. On the second curve, play
            // 2.7 gives 0.5 + 1 x 0.5 + 1.5 x 3 + 0.2 x 1.25 = 5.75, where the leading 0.5 is the
            // trim.
            const double media = QVSpeedCurve::videoTimeForPlayTime(curve, 0.5, play);
            EXPECT_NEAR(QVSpeedCurve::playTimeForVideoTime(curve, 0.5, media), play, 1e-6) << play;
        }
    }
    // Zero and negative speeds count as 0.01: defined, finite and still inverse.
    for (const auto& curve : {points({{0, 0.0}}), points({{0, -3.0}, {1, 2.0}})}) {
        const double media = QVSpeedCurve::videoTimeForPlayTime(curve, 0, 10);
        // The lower limit on speed keeps this division defined. At 0.01 the media time 0.05 takes
        // 5 s of play; on the second curve the first second covers 0.01 and the other 0.04 at
        // speed 2 takes 0.02, which makes 1.02.
        const double play = QVSpeedCurve::playTimeForVideoTime(curve, 0, 0.05);
        EXPECT_TRUE(std::isfinite(media));
        EXPECT_TRUE(std::isfinite(play));
        EXPECT_NEAR(QVSpeedCurve::videoTimeForPlayTime(curve, 0, play), 0.05, 1e-6);
    }
    EXPECT_NEAR(QVSpeedCurve::videoTimeForPlayTime(points({{0, 0.0}}), 0, 10), 0.1, 1e-9);
}

TEST_F(QVVideoSourceTest, SetSpeedScalesTheDurationAndKeepsOnePoint)
{
    // The new duration is the old one times from / to, for example 5 x 2 / 0.5 = 20.
    const struct {
        double from, to, duration, expected;
    } cases[] = {
        {1, 1, 10, 10}, // the same speed changes nothing
        {1, 2, 10, 5},
        {0, 2, 10, 5},  // a stored speed of 0 counts as 1
        {2, 0.5, 5, 20},
        {1, 0, 10, 10}, // a zero speed leaves the duration alone
        {1, -2, 10, 10},
    };
    for (const auto& c : cases) {
        auto clip = QVSource::create<QVVideoSource>();
        clip->setDuration(c.duration);
        auto state = clip->dictionaryOfParameter();
        // The starting speed goes in through the dictionary because setSpeed would already scale
        // the duration, and because reading keeps a stored 0 as it is.
        state["speed"] = c.from;
        auto read = std::static_pointer_cast<QVVideoSource>(QVSource::sourceWithParameterDictionary(state, QString()));
        ASSERT_TRUE(read);
        // Set again after reading, so the case starts from exactly this duration.
        read->setDuration(c.duration);
        read->setSpeed(c.to);
        EXPECT_DOUBLE_EQ(read->duration(), c.expected) << c.from << " -> " << c.to;
        const auto speeds = read->keyFramesParameter()->speedArray();
        ASSERT_EQ(speeds.size(), 1);
        EXPECT_EQ(speeds.first()->value(), read->speed());
    }
    // A curve is left as it is; the speed and duration still change.
    auto clip = QVSource::create<QVVideoSource>();
    clip->setDuration(10);
    clip->keyFramesParameter()->setSpeedArray(points({{0, 1.0}, {4, 2.0}}));
    clip->setSpeed(2);
    EXPECT_EQ(clip->keyFramesParameter()->speedArray().size(), 2);
    EXPECT_DOUBLE_EQ(clip->duration(), 5);
}

TEST_F(QVVideoSourceTest, DurationsFollowTheSpeed)
{
    auto clip = std::static_pointer_cast<QVVideoSource>(QVSource::sourceWithFilePath(QStringLiteral("/m/a.mp4")));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->sourceType(), 1);
    clip->setTrimLocation(1.0);
    clip->keyFramesParameter()->setSpeedArray(points({{0, 1.0}, {4, 2.0}}));
    clip->resetDuration(); // media 10 s: 4 s at speed 1 and 5 s at speed 2 after the trim
    EXPECT_NEAR(clip->duration(), 4 + 2.5, 1e-6);
    // The reverse mapping: 4 s at speed 1 and 2.5 s at speed 2 cover 4 + 5 = 9 s of media, which
    // is the 10 s file less the trim.
    EXPECT_NEAR(clip->durationWithoutPlaybackSpeed(), 9.0, 1e-5);

    // The audio clip does not apply a constant speed to its media length; the video clip does.
    auto audio = QVSource::create<QVAudioSource>();
    auto video = QVSource::create<QVVideoSource>();
    for (const auto& s : {std::static_pointer_cast<QVTimedSoundSource>(audio),
                          std::static_pointer_cast<QVTimedSoundSource>(video)}) {
        // The duration must come before the speed, because setSpeed then halves it to 2 s.
        s->setDuration(4);
        s->setSpeed(2);
        // With no points left, the constant speed alone could turn the 2 s back into 4, which is
        // where the two classes differ.
        s->keyFramesParameter()->setSpeedArray({});
    }
    EXPECT_FLOAT_EQ(video->durationWithoutPlaybackSpeed(), 4.0f);
    EXPECT_FLOAT_EQ(audio->durationWithoutPlaybackSpeed(), 2.0f);
}

TEST_F(QVVideoSourceTest, DictionaryRoundTripAndCopy)
{
    auto clip = QVSource::create<QVVideoSource>();
    clip->setDuration(8);
    clip->setSpeed(2);
    clip->setIsSeparateAudio(true);
    clip->setAudioHeadTransitionEnabled(true);
    clip->setAudioHeadTransitionDuration(1.5f);
    clip->setAudioTailTransitionDuration(0.25f);
    clip->audioRenderParameter()->setVolume(0.5f);
    auto d = clip->dictionaryOfParameter();
    EXPECT_EQ(d.value("audioHeadTransitionEnabled"), QVariant(QStringLiteral("1")));
    EXPECT_EQ(d.value("audioTailTransitionEnabled"), QVariant(QStringLiteral("0")));
    EXPECT_FALSE(d.contains("subtitleTrack"));

    auto read = std::dynamic_pointer_cast<QVVideoSource>(QVSource::sourceWithParameterDictionary(d, QString()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->speed(), 2);
    // The 8 s were already halved by setSpeed before storing; reading must not apply the speed a
    // second time.
    EXPECT_DOUBLE_EQ(read->duration(), 4);
    EXPECT_TRUE(read->isSeparateAudio());
    EXPECT_TRUE(read->audioHeadTransitionEnabled());
    EXPECT_FALSE(read->audioTailTransitionEnabled());
    EXPECT_FLOAT_EQ(read->audioHeadTransitionDuration(), 1.5f);
    // The tail fade keeps its length even while its transition is switched off.
    EXPECT_FLOAT_EQ(read->soundFades().tailDuration, 0.25f);
    EXPECT_FLOAT_EQ(read->audioRenderParameter()->volume(), 0.5f);

    // Missing speed gives 0, negative is raised to 0; rewind makes the speed 1 but the point keeps the stored one.
    d.remove("speed");
    EXPECT_EQ(std::static_pointer_cast<QVVideoSource>(QVSource::sourceWithParameterDictionary(d, QString()))->speed(), 0);
    d["speed"] = -3.0;
    EXPECT_EQ(std::static_pointer_cast<QVVideoSource>(QVSource::sourceWithParameterDictionary(d, QString()))->speed(), 0);
    d["speed"] = 3.0;
    d["isRewind"] = true;
    d["subtitleTrack"] = QStringLiteral("track 2");
    auto rewound = std::static_pointer_cast<QVVideoSource>(QVSource::sourceWithParameterDictionary(d, QString()));
    EXPECT_EQ(rewound->speed(), 1.0);
    EXPECT_EQ(rewound->keyFramesParameter()->speedArray().first()->value(), 3.0);
    EXPECT_EQ(rewound->subtitleTrack(), QStringLiteral("track 2"));
    EXPECT_EQ(rewound->dictionaryOfParameter().value("subtitleTrack"), QVariant(QStringLiteral("track 2")));

    auto copy = std::dynamic_pointer_cast<QVVideoSource>(clip->copy());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->sourceID(), clip->sourceID());
    EXPECT_EQ(copy->speed(), 2);
    EXPECT_DOUBLE_EQ(copy->duration(), 4);
    EXPECT_FLOAT_EQ(copy->audioHeadTransitionDuration(), 1.5f);
    // The copy has its own ID but points to the same render parameter, so a volume set through one
    // clip shows in the other.
    EXPECT_EQ(copy->audioRenderParameter(), clip->audioRenderParameter());
}

namespace {
// Stands in for the render pipeline's reader: remembers its request and answers with a picture of its size
// (or nothing) from another thread.
struct FakeFrameReader : QVFrameReader {
    explicit FakeFrameReader(QSize size, bool answer) : size(size), answer(answer) {}
    void generatePicture(double playTime, int timeoutMs, PictureCompletion complete) override
    {
        askedTime = playTime;
        askedTimeout = timeoutMs;
        // The thread is detached and reads this object, so the reader must live until it has
        // answered. The test holds it in a shared pointer and waits for each answer before the
        // next request replaces it.
        std::thread([this, complete] {
            if (answer) {
                QImage picture(size, QImage::Format_ARGB32);
                picture.fill(Qt::red);
                complete(picture);
            } else {
                complete(std::nullopt);
            }
        }).detach();
    }
    QSize size;
    bool answer;
    std::atomic<double> askedTime{-1};
    std::atomic<int> askedTimeout{0};
};
} // namespace

TEST_F(QVVideoSourceTest, PicturesComeThroughTheFrameReader)
{
    std::shared_ptr<FakeFrameReader> reader;
    bool answer = true;
    // Captures by reference: the test can inspect the latest reader and change the answer between
    // requests.
    const QVFrameReaderProvider readers([&](const std::shared_ptr<QVSource>&, const QSize& size) {
        reader = std::make_shared<FakeFrameReader>(size, answer);
        return reader;
    });
    auto clip = std::static_pointer_cast<QVVideoSource>(QVSource::sourceWithFilePath(QStringLiteral("/m/a.mp4")));
    ASSERT_EQ(clip->originalSize(), QSizeF(320, 240));

    std::atomic<bool> done{false};
    std::optional<QImage> got;
    clip->fetchVideoImageWithTime(readers, 2.5, QSizeF(160, 160), [&](std::optional<QImage> image) {
        got = image;
        // Set last, since this atomic store is what makes the picture visible to the waiting
        // thread.
        done = true;
    });
    ASSERT_TRUE(QVTest::waitUntil([&] { return done.load(); }, 5000));
    // The 320 x 240 picture is fitted into the 160 x 160 box with its shape kept: a factor of 0.5
    // gives 160 x 120.
    EXPECT_EQ(reader->size, QSize(160, 120));
    EXPECT_EQ(reader->askedTime, 2.5);
    EXPECT_EQ(reader->askedTimeout, 10000);
    ASSERT_TRUE(got);

    done = false;
    bool onMain = false;
    clip->fetchVideoThumbnailComplete(readers, [&](std::optional<QImage> image) {
        onMain = DispatchQueue::isMainThread();
        got = image;
        done = true;
    });
    // The block arrives on the main thread, the same one that waits here, so the wait has to let
    // main queue work run or it would time out.
    ASSERT_TRUE(QVTest::waitUntil([&] { return done.load(); }, 5000));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(reader->size, QSize(240, 180));
    ASSERT_TRUE(clip->thumbnail());
    EXPECT_EQ(clip->thumbnail()->size(), QSize(240, 180));

    // No picture: the block gets nothing and the thumbnail stays.
    answer = false;
    done = false;
    clip->fetchVideoThumbnailComplete(readers, [&](std::optional<QImage> image) {
        got = image;
        done = true;
    });
    ASSERT_TRUE(QVTest::waitUntil([&] { return done.load(); }, 5000));
    // The earlier picture was still in this variable, so an empty value proves that the block ran
    // again.
    EXPECT_FALSE(got);
    EXPECT_TRUE(clip->thumbnail());

    // Without a reader, or without a picture size, nothing is made.
    const QVFrameReaderProvider none({});
    bool called = false;
    clip->fetchVideoImageWithTime(none, 0, QSizeF(100, 100), [&](std::optional<QImage> image) {
        called = true;
        EXPECT_FALSE(image);
    });
    // Checked without waiting: with no reader the block is called before the fetch returns.
    EXPECT_TRUE(called);
}

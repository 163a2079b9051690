#include "av/BackwardPictureCache.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <QProcess>

#include "QVTestSupport.h"

namespace {

struct Probed {
    std::vector<double> times; // every picture's start in item seconds, increasing
    int keyFrames = 0;
};

// The pictures as ffprobe decodes them forwards.
Probed probe(const QString& path)
{
    Probed out;
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
             QStringLiteral("-show_entries"), QStringLiteral("format=start_time:frame=best_effort_timestamp_time,key_frame"),
             QStringLiteral("-of"), QStringLiteral("default=nw=1"), path});
    if (!p.waitForFinished(30000)) return out;
    double start = 0;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith("start_time=")) start = line.mid(11).toDouble();
        if (line.startsWith("best_effort_timestamp_time=")) out.times.push_back(line.mid(27).toDouble());
        if (line == "key_frame=1") ++out.keyFrames;
    }
    for (double& t : out.times) t -= start;
    std::sort(out.times.begin(), out.times.end());
    return out;
}

} // namespace

// Walking backwards from the end, picture by picture, gives every picture of the file once, in falling time
// order, down to the first one; each group of pictures is decoded once.
TEST(BackwardPictureCache, WalksEveryPictureBackwardsDecodingEachGroupOnce)
{
    struct Case {
        const char* fixture;
        int groups; // groups of pictures in the file
    };
    // 25-frame groups without B-frames; B-frames in MP4; open groups in M2TS (leading pictures); one group of
    // 1200 pictures.
    for (const Case& c : {Case{"pattern.mp4", 4}, Case{"numberedB.mp4", 4}, Case{"sweep_open.m2ts", 3},
                          Case{"longgop.mp4", 1}}) {
        SCOPED_TRACE(c.fixture);
        QV_REQUIRE_FIXTURE(path, QString::fromLatin1(c.fixture));
        const Probed probed = probe(path);
        ASSERT_GT(probed.times.size(), 10u);
        ASSERT_EQ(probed.keyFrames, c.groups) << "the fixture's groups";
        auto opened = BackwardPictureCache::open(path);
        ASSERT_TRUE(opened);
        auto cache = std::move(opened).value();
        std::vector<double> shown;
        double t = probed.times.back() + 0.001;
        bool first = false;
        while (!first && shown.size() <= probed.times.size()) {
            const auto picture = cache->pictureAt(t, 10.0);
            ASSERT_TRUE(picture) << "no picture for " << t;
            EXPECT_LE(picture->width, BackwardPictureCache::kMaxWidth);
            shown.push_back(picture->time);
            first = picture->first;
            t = cache->ticks().timeOfTick(picture->tick - 1);
        }
        std::vector<double> expected(probed.times.rbegin(), probed.times.rend());
        ASSERT_EQ(shown.size(), expected.size());
        for (size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(shown[i], expected[i], 1e-3) << "picture " << i;
        EXPECT_EQ(cache->groupDecodes(), uint64_t(c.groups));
        EXPECT_LE(cache->heldBytes(), BackwardPictureCache::kMaxBytes);
    }
}

// A time after what is held (a jump forwards) starts again there; before the first picture gives the first.
TEST(BackwardPictureCache, AJumpForwardStartsAgainAndTheStartGivesTheFirstPicture)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    auto opened = BackwardPictureCache::open(path);
    ASSERT_TRUE(opened);
    auto cache = std::move(opened).value();
    const auto early = cache->pictureAt(1.5, 10.0);
    ASSERT_TRUE(early);
    EXPECT_NEAR(early->time, 1.48, 1e-3);
    const auto late = cache->pictureAt(3.3, 10.0);
    ASSERT_TRUE(late);
    EXPECT_NEAR(late->time, 3.28, 1e-3);
    EXPECT_FALSE(late->first);
    const auto start = cache->pictureAt(-1.0, 10.0);
    ASSERT_TRUE(start);
    EXPECT_NEAR(start->time, 0.0, 1e-3);
    EXPECT_TRUE(start->first);
}

/*
 * Tests the recently opened files list, the playback timeline arithmetic, and the rules for
 * playback rate, window size and size titles. The list tests work on the real property list at
 * OpenInfoList::filePath(), so each one first puts that file into a known state; the two helpers
 * below create files to add and read the stored value back. The other tests need no window or
 * player: they pass numbers to static rule functions and compare the results, mostly from tables
 * whose rows sit on limits and rounding edges.
 */
#include "app/player/OpenInfoList.h"
#include "app/player/PlayWindowProRules.h"
#include "app/player/PlayerTimeLineRules.h"

#include <cmath>
#include <limits>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "QVTestSupport.h"
#include "foundation/PropertyList.h"

namespace {

using TL = PlayerTimeLineRules;

// Creates a one-byte file and returns its path. The list keeps only paths that exist on disk, so a
// made-up name would not do.
QString touch(const QString& name)
{
    // Being static, the directory is made on the first call and shared by later ones, so names
    // must differ between tests that need separate files.
    static const QString dir = QVTest::makeTempDir(QStringLiteral("open"));
    const QString path = QDir(dir).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
    return path;
}

// Reads the file directly instead of through cacheFiles(), so a test can see what was written and
// with which type. An unreadable file gives an invalid QVariant.
QVariant storedList()
{
    const auto read = PropertyList::readFile(OpenInfoList::filePath());
    return read.ok() ? read.value() : QVariant();
}

TEST(OpenInfoList, MovesToHeadPrunesAndEmpties)
{
    // Removes whatever an earlier run or test stored. With no file, cacheFiles() has no value,
    // which is distinct from an empty list.
    QFile::remove(OpenInfoList::filePath());
    EXPECT_FALSE(OpenInfoList::cacheFiles().has_value());

    const QString a = touch("a.mp4"), b = touch("b.mp4"), c = touch("c.mp4");
    OpenInfoList::saveCacheFile(a);
    EXPECT_EQ(storedList().toStringList(), QStringList({a}));
    OpenInfoList::saveCacheFile(b);
    OpenInfoList::saveCacheFile(c);
    // The list is c, b, a here. Adding a again moves it to the head without a duplicate, giving a,
    // c, b.
    OpenInfoList::saveCacheFile(a);
    EXPECT_EQ(OpenInfoList::cacheFiles().value(), QStringList({a, c, b}));

    // A deleted file goes at the next addition, even when the new path is missing itself; a missing path is
    // not added but the list is written.
    QFile::remove(c);
    OpenInfoList::saveCacheFile(QStringLiteral("/nowhere/x.mp4"));
    EXPECT_EQ(storedList().toStringList(), QStringList({a, b}));
    OpenInfoList::saveCacheFile(QStringLiteral("file:///nowhere/y.mp4"));
    EXPECT_EQ(storedList().toStringList(), QStringList({a, b}));

    // Emptying keeps the file and stores an empty array, so cacheFiles() then returns an empty
    // list rather than no value.
    OpenInfoList::removeOpenRecentedList();
    ASSERT_TRUE(QFile::exists(OpenInfoList::filePath()));
    EXPECT_EQ(storedList().typeId(), QMetaType::QVariantList);
    EXPECT_TRUE(storedList().toList().isEmpty());
    EXPECT_EQ(OpenInfoList::cacheFiles().value(), QStringList());
}

TEST(OpenInfoList, DamagedOrNonArrayFileStartsAnew)
{
    // A valid property list whose root is a dictionary counts as no list, just like the truncated
    // XML written next.
    ASSERT_TRUE(PropertyList::writeFile(OpenInfoList::filePath(), QVariantMap{{"k", 1}}).ok());
    EXPECT_FALSE(OpenInfoList::cacheFiles().has_value());
    QFile file(OpenInfoList::filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<plist><arr");
    // Closing flushes the buffered text, so the read below meets the damaged content.
    file.close();
    EXPECT_FALSE(OpenInfoList::cacheFiles().has_value());
    const QString a = touch("d.mp4");
    OpenInfoList::saveCacheFile(a);
    EXPECT_EQ(OpenInfoList::cacheFiles().value(), QStringList({a}));
}

// The expected knob position is 10 + fraction * width, rounded: 50 of 100 s in 600 points gives 10
// + 300 = 310. The corner radius is 3 except at exactly the full duration, where it is 0.
TEST(PlayerTimeLineRules, RefreshTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double duration, current, width;
        double knob, radius;
        float p;
    } cases[] = {
        {100, 0, 600, 10, 3, 0},      // p = 0: 10 points played
        {100, 50, 600, 310, 3, 0.5f}, // p = 0.5 in 600 points
        {100, 99.9, 1000, 1009, 3, 0.999f},
        {100, 100, 600, 610, 0, 1},
        {100, 100.5, 600, 10, 3, 0},  // past the end draws the bar empty
        {0, 0, 600, 10, 3, 0},        // 0 / 0
        {nan, 5, 600, 10, 3, 0},
        {64, 0.125, 1280, 12, 3, 0.001953125f}, // 12.5 rounds to 12 (halves to even)
    };
    for (const Case& c : cases) {
        TL::Input in;
        in.duration = c.duration;
        in.currentTime = c.current;
        in.windowWidth = c.width;
        in.boxWidth = 60;
        const auto r = TL::refresh(in);
        EXPECT_EQ(r.knobX, c.knob) << c.duration << " " << c.current;
        EXPECT_EQ(r.progressCornerRadius, c.radius) << c.current;
        EXPECT_NEAR(r.fraction, c.p, 1e-6) << c.current;
    }
}

TEST(PlayerTimeLineRules, TextsBoxAndButtons)
{
    TL::Input in;
    // 3725 s is 1 h 2 min 5 s. Fractions of a second are cut, not rounded: 61.9 shows as 00:01:01.
    in.duration = 3725;
    in.currentTime = 61.9;
    in.windowWidth = 600;
    in.boxWidth = 60;
    auto r = TL::refresh(in);
    EXPECT_EQ(r.timeText, "00:01:01/01:02:05");
    EXPECT_EQ(r.boxText, "00:01:01");

    // While dragging, the drag time is shown.
    in.isDraging = true;
    in.dragDuration = 3724.6f;
    r = TL::refresh(in);
    EXPECT_EQ(r.boxText, "01:02:04");
    // The drag time lies at about 599.9 of 600 points, so the 60-point box is held at 540 to stay
    // inside the window.
    EXPECT_EQ(r.boxLeft, 600 - 60); // at W - box width near the end
    in.dragDuration = 1;
    EXPECT_EQ(TL::refresh(in).boxLeft, 0); // at 0 near the start

    // Totals: engine raises a negative duration to 0; the system player drops one above 3,600,000 s.
    in = {};
    in.duration = -5;
    EXPECT_EQ(TL::refresh(in).timeText, "00:00:00/00:00:00");
    in.duration = 3600001;
    EXPECT_EQ(TL::refresh(in).total, 3600001);
    in.systemPlayer = true;
    EXPECT_EQ(TL::refresh(in).total, 0);

    // Forward is off at 99 of 100 s and on at 98.5; reverse is off at 1 s and on at 1.5. A GIF in
    // process turns both off, even in the middle.
    struct Buttons {
        double current;
        bool gif, forward, reverse;
    } table[] = {{0, false, true, false}, {1, false, true, false}, {1.5, false, true, true},
                 {99, false, false, true}, {98.5, false, true, true}, {50, true, false, false}};
    for (const Buttons& b : table) {
        TL::Input bin;
        bin.duration = 100;
        bin.currentTime = b.current;
        bin.windowWidth = 600;
        bin.isProcessGif = b.gif;
        const auto br = TL::refresh(bin);
        EXPECT_EQ(br.forwardEnabled, b.forward) << b.current;
        EXPECT_EQ(br.reverseEnabled, b.reverse) << b.current;
    }
}

TEST(PlayerTimeLineRules, PointerSeekValuesAndTolerances)
{
    // The pointer is held to the range 0 to width before scaling, so -40 gives 0 and 900 gives the
    // full 30 s. A zero width gives 0 instead of a division by zero.
    EXPECT_EQ(TL::timeAtPointer(-40, 600, 30), 0);
    EXPECT_EQ(TL::timeAtPointer(300, 600, 30), 15);
    EXPECT_EQ(TL::timeAtPointer(900, 600, 30), 30);
    EXPECT_EQ(TL::timeAtPointer(10, 0, 30), 0);
    // Seconds become units of 1/300 s, cut toward zero: 1.999 * 300 = 599.7 gives 599. Negative
    // times are not raised to 0 here.
    EXPECT_EQ(TL::mediaValue(1.999), 599);
    EXPECT_EQ(TL::mediaValue(-0.5), -150);

    // The gate needs a difference of about 0.2 s in either direction: 0.19 stays closed, 0.21
    // opens it, and so does 0.3 backwards.
    EXPECT_FALSE(TL::dragGateOpen(100.19, 100));
    EXPECT_FALSE(TL::dragGateOpen(100, 100));
    EXPECT_TRUE(TL::dragGateOpen(100.21, 100));
    EXPECT_TRUE(TL::dragGateOpen(99.7, 100));

    // Each tolerance is at most 3 units and shrinks to the room left on its side. At 0.005 s only
    // 1 whole unit precedes the target; at the end nothing follows it.
    const auto at = TL::systemSeekTolerances(0.005f, 10);
    EXPECT_EQ(at.before, 1);
    EXPECT_EQ(at.after, 3);
    const auto end = TL::systemSeekTolerances(10, 10);
    EXPECT_EQ(end.before, 3);
    EXPECT_EQ(end.after, 0);
    EXPECT_EQ(TL::systemSeekTolerances(-1, 10).before, 0);
}

TEST(PlayWindowProRules, SpeedsAndBadge)
{
    const float forward[] = {1, 2, 4, 1};
    // Each entry is the input and its successor the expected result, so four entries check three
    // steps, including the wrap from 4 to 1.
    for (int i = 0; i + 1 < 4; ++i)
        EXPECT_EQ(PlayWindowProRules::nextForwardRate(forward[i], true), forward[i + 1]);
    const float reverse[] = {-1, -2, -4, -1};
    for (int i = 0; i + 1 < 4; ++i)
        EXPECT_EQ(PlayWindowProRules::nextReverseRate(reverse[i], true), reverse[i + 1]);
    // A rate of the opposite direction is not carried over: the new direction starts at 1 or -1.
    EXPECT_EQ(PlayWindowProRules::nextForwardRate(-4, true), 1);
    EXPECT_EQ(PlayWindowProRules::nextReverseRate(4, true), -1);
    // With false as second argument, forward from 4 gives 2 instead of wrapping to 1; reverse from
    // -4 gives -1 either way.
    EXPECT_EQ(PlayWindowProRules::nextForwardRate(4, false), 2);
    EXPECT_EQ(PlayWindowProRules::nextReverseRate(-4, false), -1);

    EXPECT_EQ(PlayWindowProRules::badgeText(1), "");
    EXPECT_EQ(PlayWindowProRules::badgeText(-1), "");
    EXPECT_EQ(PlayWindowProRules::badgeText(2), "2x");
    EXPECT_EQ(PlayWindowProRules::badgeText(4), "4x");
    EXPECT_EQ(PlayWindowProRules::badgeText(-4), "4x");
}

// The height follows from the final width and the picture's shape plus the origin, not from the
// wanted height: 800 * 1080 / 1920 + 40 = 490. Screen limits are cut to whole points, so 1920.7 by
// 1050.9 allows 1920 by 1050. Without a picture size the wanted height stays.
TEST(PlayWindowProRules, FixSizeTable)
{
    struct Case {
        QSizeF wanted, video, screen;
        double origin;
        QSizeF result;
    } cases[] = {
        {{1000, 300}, {1920, 1080}, {1920, 1050}, 0, {1000, 562}}, // 562.5 rounds to even
        {{500, 300}, {1920, 1080}, {1920, 1050}, 0, {660, 371}},   // raised to 660; 371.25
        {{1000, 300}, {1920, 1080}, {600, 400}, 0, {660, 371}},    // 660 wins over a narrower screen
        {{3000, 300}, {1080, 1920}, {1920.7, 1050.9}, 0, {1920, 1050}},
        {{700, 300}, {1920, 200}, {1920, 1050}, 0, {700, 220}},   // at least 220
        {{800, 300}, {1920, 1080}, {1920, 1050}, 40, {800, 490}},
        {{800, 300}, {0, 0}, {1920, 1050}, 0, {800, 300}},         // no picture size
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayWindowProRules::fixSizeWithSize(c.wanted, c.video, c.screen, c.origin), c.result)
            << c.wanted.width() << " " << c.video.width();
}

TEST(PlayWindowProRules, QualityTitles)
{
    const QString x(QChar(0x00D7));
    // For a wide picture the preset is the height, and the width is scaled, rounded and increased
    // by 1: 720 * 1920 / 1080 = 1280 gives 1281, and 640 gives 1137.8, then 1138, then 1139.
    QStringList hd{"Origin Size"};
    for (const char* s : {"1281", "1139", "854", "570", "428", "285", "143"})
        hd.append(QString(s));
    const char* heights[] = {"720", "640", "480", "320", "240", "160", "80"};
    for (int i = 1; i < hd.size(); ++i)
        hd[i] += x + heights[i - 1];
    hd.append("Custom");
    EXPECT_EQ(PlayWindowProRules::itemsForVideoSize({1920, 1080}), hd);

    // For a square picture the preset is the width and the height gets the extra 1. Presets above
    // 500 are left out, so the list starts at 480.
    EXPECT_EQ(PlayWindowProRules::itemsForVideoSize({500, 500}),
              QStringList({"Origin Size", "480" + x + "481", "320" + x + "321", "240" + x + "241",
                           "160" + x + "161", "80" + x + "81", "Custom"}));
    EXPECT_EQ(PlayWindowProRules::itemsForVideoSize({0, 0}), QStringList({"Origin Size", "Custom"}));
}

} // namespace

/*
 * Exports short projects of drawn colours to animated GIFs and reads the files back. Each run
 * gives a job a project and a colour source, starts the export and waits on a reports object that
 * gathers progress and the outcome. The source records what was asked of it, so the tests can
 * compare requests, reports and the finished file. It can also withhold a frame or stop at a gate,
 * which is how the timeout and cancel paths are reached.
 */
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include "TechVideoExportTestSupport.h"

using namespace exporttest;

namespace {

constexpr int kPaletteTolerance = 24; // a dithered 256-colour palette of a flat picture

// A maxTime of 0 sets no limit: 10 s at 10 fps gives 100 frames. With a maxTime of 3 the same
// project gives 3 x 10 = 30.
struct GifCase {
    double projectSeconds;
    float maxTime;
    float fps;
    int frames;
};

// Each channel is judged alone, bounds included: at a tolerance of 24, a red of 200 matches 176 to
// 224.
bool nearColour(QColor a, Rgb b, int tolerance)
{
    return std::abs(a.red() - b.r) <= tolerance && std::abs(a.green() - b.g) <= tolerance &&
           std::abs(a.blue() - b.b) <= tolerance;
}

} // namespace

// trunc(duration x fps) frames of 1 / fps each, the maximum time honoured without rendering past it; the
// file opens in Qt's reader and in ffprobe with the drawn colours.
TEST(TechVideoExportGifTest, FrameCountsDelaysAndColours)
{
    const GifCase cases[] = {
        {10.0, 0, 10, 100},
        {10.0, 3, 10, 30},
    };
    for (const GifCase& c : cases) {
        SCOPED_TRACE(c.frames);
        auto project = makeProject(c.projectSeconds, QSizeF(160, 120), false);
        auto source = std::make_shared<ColourSource>(QSizeF(160, 120));
        auto job = makeJob(project, source);
        job->setExportMaxTime(c.maxTime);
        Reports reports;
        const QString out = QVTest::makeTempDir() + "/anim.gif";
        job->exportGifWithPath(out, QSizeF(160, 120), c.fps, reports.progressBlock(), reports.completedBlock());
        ASSERT_TRUE(reports.waitDone());
        ASSERT_TRUE(reports.success) << qPrintable(reports.message());
        EXPECT_EQ(reports.completions, 1);
        EXPECT_TRUE(reports.onMainThread);
        EXPECT_EQ(job->gifFrameCount(), c.frames);
        // One request per frame: the limited row must ask for 30 pictures, not the 100 its project
        // could supply.
        EXPECT_EQ(int(source->requests().size()), c.frames);
        EXPECT_EQ(source->yuvRequests(), 0);
        EXPECT_FLOAT_EQ(reports.progress.back(), 1.0f);

        QImageReader reader(out);
        ASSERT_TRUE(reader.canRead()) << qPrintable(reader.errorString());
        EXPECT_EQ(reader.imageCount(), c.frames);
        EXPECT_EQ(reader.loopCount(), -1); // forever
        for (int i = 0; i < c.frames; ++i) {
            const QImage frame = reader.read();
            ASSERT_FALSE(frame.isNull()) << i;
            // Qt gives the delay in milliseconds, so 100 fits the 10 fps of both rows; a row with
            // another rate would need its own value.
            EXPECT_EQ(reader.nextImageDelay(), 100) << i;
            // Colours are sampled at frames 5, 15, 25 and so on, but only after the read, because
            // the reader moves on one frame at a time.
            if (i % 10 != 5) continue;
            const double t = i / double(c.fps);
            EXPECT_TRUE(nearColour(frame.pixelColor(30, 60), leftColourAt(t), kPaletteTolerance)) << i;
            EXPECT_TRUE(nearColour(frame.pixelColor(130, 60), kRight, kPaletteTolerance)) << i;
        }
        const Probed p = probe(out);
        EXPECT_EQ(p.videoCodec, QStringLiteral("gif"));
        EXPECT_EQ(p.frames, c.frames);
        EXPECT_EQ(p.width, 160);
        EXPECT_NEAR(p.duration, c.frames / double(c.fps), 0.02);
    }
}

// Frames that never come are filled with blank frames so the count holds; cancel reports once (no second
// report) and removes the file.
TEST(TechVideoExportGifTest, MissingFramesAreFilledAndCancelRemovesTheFile)
{
    {
        auto source = std::make_shared<ColourSource>(QSizeF(160, 120));
        // The second of 1.0 x 5 = 5 frames after the first gets no answer, and the short timeout
        // below keeps the wait for it to 0.3 s.
        source->neverComplete = {2};
        auto job = makeJob(makeProject(1.0, QSizeF(160, 120), false), source);
        job->setFrameTimeout(0.3);
        Reports reports;
        const QString out = QVTest::makeTempDir() + "/gap.gif";
        job->exportGifWithPath(out, QSizeF(160, 120), 5, reports.progressBlock(), reports.completedBlock());
        ASSERT_TRUE(reports.waitDone());
        ASSERT_TRUE(reports.success) << qPrintable(reports.message());
        QImageReader reader(out);
        EXPECT_EQ(reader.imageCount(), 5);
    }
    {
        auto source = std::make_shared<ColourSource>(QSizeF(160, 120));
        source->gateIndex = 3;
        auto job = makeJob(makeProject(2.0, QSizeF(160, 120), false), source);
        Reports reports;
        const QString out = QVTest::makeTempDir() + "/cancelled.gif";
        job->exportGifWithPath(out, QSizeF(160, 120), 10, reports.progressBlock(), reports.completedBlock());
        // Cancelling only once the source is held at index 3 of 20 frames ensures the export is
        // truly under way.
        ASSERT_TRUE(QVTest::waitUntil([&] { return source->reachedGate.load(); }, 30000));
        job->cancel();
        // No events are run between the cancel and this check, so the report must arrive within
        // the cancel call itself.
        EXPECT_EQ(reports.completions, 1);
        EXPECT_EQ(reports.message(), QStringLiteral("stop export"));
        // The held picture is let go only now, so it reaches a job already cancelled; the pumping
        // then leaves time for a wrong second report to appear.
        source->gate.open();
        QVTest::pumpFor(800);
        EXPECT_EQ(reports.completions, 1);
        EXPECT_FALSE(QFile::exists(out));
    }
}

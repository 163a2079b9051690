// The convert facade's convert: the single-file way through the quick convert, the early refusals, and a
// merge of projects through the export job, each output read back with ffprobe.

#include "export/QVConvert.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "../FFmpegCodec/Command/CommandTestSupport.h"
#include "ConvertRequestSupport.h"
#include "QVTestSupport.h"
#include "export/QVQuickSingleFileConvert.h"
#include "export/TechVideoExport.h"
#include "model/QVProject.h"
#include "model/QVSource.h"
#include "model/QVSourceClasses.h"

namespace {

// What one convert reported, in main-queue order.
struct ConvertReports {
    std::vector<float> progress;
    // A count rather than a flag, so that a second completion shows up in expectOrderly.
    int completions = 0;
    bool success = false;
    std::optional<QVError> error;
    // Once set, this and the next flag stay set, so a single stray report among many is enough to
    // fail the test.
    bool offMainQueue = false;
    bool progressAfterCompletion = false;

    // Both handlers capture this object by address, so it has to stay in place and outlive every
    // report of the convert. The second progress value is ignored.
    QVConvert::ProgressHandler progressHandler()
    {
        return [this](float p, float) {
            if (!DispatchQueue::isMainThread()) offMainQueue = true;
            if (completions > 0) progressAfterCompletion = true;
            progress.push_back(p);
        };
    }
    QVConvert::CompletionHandler completionHandler()
    {
        return [this](bool ok, const std::optional<QVError>& e) {
            if (!DispatchQueue::isMainThread()) offMainQueue = true;
            ++completions;
            success = ok;
            error = e;
        };
    }
    // Returns at the first completion, or false at the timeout. A second completion would come
    // later, which is why expectOrderly keeps pumping.
    bool waitDone(int timeoutMs = 120000) { return QVTest::waitUntil([this] { return completions > 0; }, timeoutMs); }
    QString message() const
    {
        // Joins the "message" entry and the localized description, so a search finds the text in
        // whichever of the two carries it. Without an error the result is empty.
        return error ? error->userInfo.value(QStringLiteral("message")).toString() + error->localizedDescription()
                     : QString();
    }
    // One completion, every report on the main queue and none after the completion.
    void expectOrderly() const
    {
        // Gives late reports time to arrive before the counts are checked; without it a second
        // completion still queued would go unseen.
        QVTest::pumpFor(50);
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(offMainQueue);
        EXPECT_FALSE(progressAfterCompletion);
        // Progress may repeat a value but not fall back. An empty list passes, as refused converts
        // may report none.
        for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
        for (float p : progress) EXPECT_LE(p, 1.0f);
    }
};

using converttest::Request;

// Returns as soon as the convert is under way; the outcome reaches `reports` only while the caller
// pumps the main queue, through waitDone.
void start(QVConvert& convert, const QString& output, const Request& r, ConvertReports& reports)
{
    convert.convertFileWithOutputPath(output, r.videoCodec, r.size, r.fps, r.videoKbps, r.audioCodec, r.sampleRate,
                                      r.channel, r.audioKbps, reports.progressHandler(), reports.completionHandler());
}

TEST(QVConvertExportTest, SingleFileWayRemuxesAMatchingFileAndReEncodesAnother)
{
    QV_REQUIRE_FIXTURE(numbered, "numbered.mp4");
    QV_REQUIRE_FIXTURE(pcm, "quick_pcm.mov");
    const QString dir = QVTest::makeTempDir();
    struct Row {
        const char* name;
        QString input;
        QString output;
        bool remux;            // else re-encoded at a new size
        const char* failure;   // part of the error text when the convert must fail
    };
    const Row rows[] = {
        {"matching picture", numbered, dir + "/copy.mov", true, nullptr},
        {"smaller picture", numbered, dir + "/small.mp4", false, nullptr},
        // Its 16-bit PCM sound cannot go into MP4: the remux fails and says why.
        {"sound the container refuses", pcm, dir + "/pcm.mp4", true, "header"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QVError openError;
        auto convert = QVConvert::initWithInputPath(row.input, &openError);
        ASSERT_TRUE(convert->source());
        // Allows the single-file way, which the tests below that merge projects leave unset.
        convert->setIsOnlyConvertFile(true);
        // The request repeats the input's own properties, so the picture can be copied. Changing
        // the size alone, as the next line does for the re-encode row, is enough to force a new
        // encode.
        Request r = converttest::matching(convert->inputSourceInfo());
        if (!row.remux) r.size = QSizeF(160, 120);
        ConvertReports reports;
        start(*convert, row.output, r, reports);
        // The quick way took it: no export job.
        EXPECT_TRUE(convert->quickConvert());
        EXPECT_FALSE(convert->videoExport());
        ASSERT_TRUE(reports.waitDone());
        reports.expectOrderly();
        if (row.failure) {
            EXPECT_FALSE(reports.success);
            ASSERT_TRUE(reports.error.has_value());
            EXPECT_TRUE(reports.message().contains(QLatin1String(row.failure))) << qPrintable(reports.message());
            // A failed convert must not leave a partly written output behind.
            EXPECT_FALSE(QFileInfo::exists(row.output));
            continue;
        }
        ASSERT_TRUE(reports.success) << qPrintable(reports.message());
        ASSERT_FALSE(reports.progress.empty());
        const QJsonObject info = commandtest::probe(row.output);
        const QByteArray in = commandtest::streamHash(row.input, "v");
        const QByteArray out = commandtest::streamHash(row.output, "v");
        // Without this check, two hashes that could not be read would both be empty and compare
        // equal in the remux row.
        ASSERT_FALSE(in.isEmpty());
        if (row.remux) {
            EXPECT_EQ(out, in);  // the packets copied bit for bit
        } else {
            EXPECT_NE(out, in);
            EXPECT_EQ(commandtest::probedStreamValue(info, "video", "width"), QStringLiteral("160"));
            EXPECT_EQ(commandtest::probedStreamValue(info, "video", "height"), QStringLiteral("120"));
        }
        // The input runs 4 s, and neither copying nor re-encoding may change that.
        EXPECT_NEAR(commandtest::probedDuration(info), 4.0, 0.1);
    }
}

TEST(QVConvertExportTest, RefusedConvertsEndOnTheMainQueueAndStartNothing)
{
    QV_REQUIRE_FIXTURE(tone, "tone.m4a");
    QV_REQUIRE_FIXTURE(numbered, "numbered.mp4");
    const QString dir = QVTest::makeTempDir();
    struct Row {
        const char* name;
        QString input;
        QSizeF size;
        const char* message;
    };
    const Row rows[] = {
        {"no usable size", numbered, QSizeF(0, 720), "Output size error"},
        // The quick way declines a file without picture, and a facade opened on a file has no project.
        {"declined by the quick way", tone, QSizeF(320, 240), "input source error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString output = dir + "/out.mp4";
        {
            // An output from before is planted, so that a refusal which deletes or truncates the
            // destination too early is noticed.
            QFile stale(output);
            ASSERT_TRUE(stale.open(QIODevice::WriteOnly | QIODevice::Truncate));
            stale.write("an earlier output");
        }
        auto convert = QVConvert::initWithInputPath(row.input, nullptr);
        convert->setIsOnlyConvertFile(true);
        Request r;
        r.size = row.size;
        ConvertReports reports;
        start(*convert, output, r, reports);
        // The refusal is queued, not delivered from inside the call, so a caller can finish its
        // own setup before the completion runs.
        EXPECT_EQ(reports.completions, 0);  // never at once
        ASSERT_TRUE(reports.waitDone(10000));
        reports.expectOrderly();
        EXPECT_FALSE(reports.success);
        ASSERT_TRUE(reports.error.has_value());
        EXPECT_EQ(reports.error->domain, QStringLiteral("DodovEDE"));
        // Reads the entry directly, because message() would append the localized description and
        // break an exact comparison.
        EXPECT_EQ(reports.error->userInfo.value(QStringLiteral("message")).toString(), QString::fromLatin1(row.message));
        // Neither way may be left set up after a refusal.
        EXPECT_FALSE(convert->videoExport());
        EXPECT_FALSE(convert->quickConvert());
        // A refused convert changes nothing on disk: the earlier output is as it was.
        QFile earlier(output);
        ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
        EXPECT_EQ(earlier.readAll(), QByteArray("an earlier output"));
    }

    // The output is the file the convert reads: refused, the file whole.
    const QString song = dir + "/song.mp4";
    // Works on a copy, since this file is both the input and the requested output and the fixture
    // is needed by other tests.
    ASSERT_TRUE(QFile::copy(numbered, song));
    const qint64 length = QFileInfo(song).size();
    auto convert = QVConvert::initWithInputPath(song, nullptr);
    convert->setIsOnlyConvertFile(true);
    Request r;
    r.size = QSizeF(320, 240);
    ConvertReports reports;
    start(*convert, song, r, reports);
    ASSERT_TRUE(reports.waitDone(10000));
    EXPECT_FALSE(reports.success);
    ASSERT_TRUE(reports.error.has_value());
    EXPECT_EQ(reports.error->userInfo.value(QStringLiteral("message")).toString(), QStringLiteral("output is an input file"));
    // Opening the output for writing would have cut the file short, so an unchanged length shows
    // the refusal came first.
    EXPECT_EQ(QFileInfo(song).size(), length);
}

// A project holding one clip of the green clip (3 s, with a tone).
std::shared_ptr<QVProject> projectWithClip(const QString& path)
{
    auto project = QVProject::create();
    std::shared_ptr<QVSource> clip = QVSource::sourceWithFilePath(path);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function that returns one. If the clip cannot be opened the project comes back
    // empty, and the clip count in the merge test fails as well.
    EXPECT_TRUE(clip);
    if (clip) project->setAssetClips({clip});
    return project;
}

TEST(QVConvertExportTest, MergeOfTwoProjectsExportsBothInTurn)
{
    // Comes before projectWithClip, which builds its sources from file paths.
    registerBuiltInSourceClasses();
    QV_REQUIRE_FIXTURE(green, "export_green.mp4");
    const QString dir = QVTest::makeTempDir();
    struct Row {
        const char* output;
        Request request;
        const char* audioBitRate;  // the sound's bit rate as written (the request clamped to 64..256 kbit/s)
    };
    Request video;
    video.size = QSizeF(160, 90);
    video.fps = 30;
    video.videoKbps = 500;
    Request lowSound;
    // An empty video codec asks for a file with sound only.
    lowSound.videoCodec.clear();
    lowSound.audioCodec = QStringLiteral("MP3");
    // 32 lies below the lower limit and is raised to 64, read back as 64000; the 320 of the other
    // request is lowered to 256, read back as 256000.
    lowSound.audioKbps = 32;
    Request highSound = lowSound;
    highSound.audioKbps = 320;
    Request gif = video;
    gif.videoCodec = QStringLiteral("GIF");
    gif.fps = 5;
    const Row rows[] = {
        {"merged.mp4", video, nullptr},
        {"merged.gif", gif, nullptr},
        {"low.mp3", lowSound, "64000"},
        {"high.mp3", highSound, "256000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.output);
        auto convert = QVConvert::create();
        // Each project brings one 3 s clip, so the merged project holds two clips and the output
        // lasts 3 + 3 = 6 s.
        convert->mergeItems({projectWithClip(green), projectWithClip(green)});
        ConvertReports reports;
        const QString output = dir + "/" + row.output;
        start(*convert, output, row.request, reports);
        ASSERT_TRUE(reports.waitDone());
        reports.expectOrderly();
        ASSERT_TRUE(reports.success) << qPrintable(reports.message());
        // Unlike the single-file way, a merge goes through an export job, which can still be
        // reached after the completion.
        EXPECT_TRUE(convert->videoExport());
        ASSERT_TRUE(convert->project());
        EXPECT_EQ(convert->project()->assetClips().size(), 2);
        const QJsonObject info = commandtest::probe(output);
        EXPECT_NEAR(commandtest::probedDuration(info), 6.0, 0.15);
        // A bit rate in the row marks it as sound only. Of the others, the GIF must hold a lone
        // video stream, the clips' tone being dropped, while the MP4 carries both picture and
        // sound.
        if (row.audioBitRate) {
            EXPECT_EQ(commandtest::probedStreamValue(info, "audio", "bit_rate"), QString::fromLatin1(row.audioBitRate));
        } else if (row.request.videoCodec == QLatin1String("GIF")) {
            EXPECT_EQ(commandtest::probedStreams(info), QStringList{"video:gif"});
        } else {
            EXPECT_EQ(commandtest::probedStreams(info), (QStringList{"video:h264", "audio:aac"}));
        }
    }
}

TEST(QVConvertExportTest, CancelStopsTheExportAndReportsOnce)
{
    registerBuiltInSourceClasses();
    QV_REQUIRE_FIXTURE(green, "export_green.mp4");
    const QString output = QVTest::makeTempDir() + "/cancelled.mp4";
    auto convert = QVConvert::create();
    convert->mergeItems({projectWithClip(green), projectWithClip(green)});
    Request r;
    r.size = QSizeF(160, 90);
    r.fps = 30;
    ConvertReports reports;
    start(*convert, output, r, reports);
    // Cancelled before the main queue has run again, so the cancel meets the export at its very
    // beginning, when no report has been delivered.
    convert->cancel();
    // A cancelled convert still completes, once and without success, so callers can rely on the
    // completion to clean up.
    ASSERT_TRUE(reports.waitDone(30000));
    reports.expectOrderly();
    EXPECT_FALSE(reports.success);
    // Leaves time for work still in flight to end, so that a file written or moved into place late
    // would be seen by the next check.
    QVTest::pumpFor(200);
    EXPECT_FALSE(QFileInfo::exists(output));
}

} // namespace

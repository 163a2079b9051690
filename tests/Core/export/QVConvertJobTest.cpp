#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "QVTestSupport.h"
#include "TechVideoExportTestSupport.h"
#include "foundation/Dispatch.h"
#include "av/MediaInputGuard.h"
#include "export/QVConvertJob.h"

namespace {

// What a job reported, in order, on the thread it was reported on.
struct JobReports {
    QList<float> progress;
    QStringList finished;
    QList<QVError> failed;
    bool offMain = false;
    int ends() const { return int(finished.size() + failed.size()); }
};

QVConvertJobObserver reportsInto(JobReports& r)
{
    QVConvertJobObserver o;
    o.progress = [&r](float fraction, float) {
        r.offMain |= !DispatchQueue::isMainThread();
        r.progress.append(fraction);
    };
    o.finished = [&r](const QString& path) {
        r.offMain |= !DispatchQueue::isMainThread();
        r.finished.append(path);
    };
    o.failed = [&r](const QVError& error) {
        r.offMain |= !DispatchQueue::isMainThread();
        r.failed.append(error);
    };
    return o;
}

QVConvertJobSettings jobMp4Settings()
{
    return {QSizeF(320, 240), 25, QStringLiteral("H264"), 800, QStringLiteral("AAC"), 128, 44100, QStringLiteral("Stereo")};
}

// "codec_type=codec_name" of each stream, as ffprobe reads the file (spawned: a fork beside the job's threads is
// what ThreadSanitizer cannot follow).
QString probeStreams(const QString& path)
{
    return QString::fromUtf8(runProgram(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "stream=codec_type,codec_name",
                                                                    "-of", "csv=p=0", path}))
        .trimmed();
}

// Y-PSNR (dB) of `b` against `a` over their common frames, as the ffmpeg program reads them; NaN when it cannot tell.
double psnr(const QString& a, const QString& b)
{
    QByteArray err;
    runProgram(QStringLiteral("ffmpeg"), {"-nostdin", "-i", b, "-i", a, "-lavfi", "[0:v][1:v]psnr", "-f", "null", "-"}, &err);
    const auto m = QRegularExpression(QStringLiteral("PSNR y:([0-9.]+|inf)")).match(QString::fromUtf8(err));
    if (!m.hasMatch()) return std::nan("");
    return m.captured(1) == QLatin1String("inf") ? INFINITY : m.captured(1).toDouble();
}

class QVConvertJobTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(out.isValid()); }
    void TearDown() override { MediaInputGuard::armMainThreadCheck(false); }
    QStringList filesInOut() const { return QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot); }

    QTemporaryDir out;
};

} // namespace

// The whole road (open, probe, project, export, move) runs off the main thread; a file that appeared at the
// destination is kept and the output takes the next free name; each report comes on the main thread, the end once.
TEST_F(QVConvertJobTest, ConvertsOffTheMainThreadBesideAFileThatIsThere)
{
    QV_REQUIRE_FIXTURE(input, "pattern.mp4");
    const QString wanted = out.filePath(QStringLiteral("pattern.mp4"));
    {
        QFile taken(wanted);
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("someone else's");
    }
    MediaInputGuard::armMainThreadCheck(true);
    JobReports r;
    QVConvertJobRecord record;
    record.inputPath = input;
    record.output = jobMp4Settings();
    record.outputPath = wanted;
    const auto job = QVConvertJob::create(record, reportsInto(r));
    job->start();
    ASSERT_TRUE(QVTest::waitUntil([&] { return r.ends() > 0; }, 120000));
    QVTest::pumpFor(100);
    EXPECT_EQ(MediaInputGuard::mainThreadOpens(), 0) << "a file was opened on the main thread";
    ASSERT_EQ(r.failed.size(), 0) << qPrintable(r.failed.value(0).localizedDescription());
    ASSERT_EQ(r.finished.size(), 1);
    EXPECT_FALSE(r.offMain);
    EXPECT_EQ(r.finished[0], out.filePath(QStringLiteral("pattern-1.mp4")));
    EXPECT_EQ(probeStreams(r.finished[0]), QStringLiteral("h264,video\naac,audio"));
    QFile kept(wanted);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("someone else's"));
    EXPECT_EQ(filesInOut(), (QStringList{QStringLiteral("pattern-1.mp4"), QStringLiteral("pattern.mp4")}))
        << "no partial file is left";
    ASSERT_FALSE(r.progress.isEmpty());
    EXPECT_TRUE(std::is_sorted(r.progress.begin(), r.progress.end()));
}

// A file that is no media, or gone, fails once with a reason and leaves nothing behind.
TEST_F(QVConvertJobTest, AnInputThatCannotBeOpenedFailsOnce)
{
    const QString notMedia = out.filePath(QStringLiteral("notes.mp4"));
    {
        QFile f(notMedia);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a movie at all");
    }
    for (const QString& input : {notMedia, out.filePath(QStringLiteral("gone.mp4"))}) {
        JobReports r;
        QVConvertJobRecord record;
        record.inputPath = input;
        record.output = jobMp4Settings();
        record.outputPath = out.filePath(QStringLiteral("result.mp4"));
        QVConvertJob::create(record, reportsInto(r))->start();
        ASSERT_TRUE(QVTest::waitUntil([&] { return r.ends() > 0; }, 30000)) << qPrintable(input);
        QVTest::pumpFor(50);
        EXPECT_EQ(r.ends(), 1) << qPrintable(input);
        ASSERT_EQ(r.failed.size(), 1) << qPrintable(input);
        EXPECT_FALSE(r.failed[0].localizedDescription().isEmpty());
        EXPECT_EQ(filesInOut(), QStringList{QStringLiteral("notes.mp4")}) << qPrintable(input);
    }
}

// A cancel during the export ends the job with one cancelled failure and removes what was written.
TEST_F(QVConvertJobTest, CancelEndsOnceAndLeavesNoFile)
{
    QV_REQUIRE_FIXTURE(input, "pattern.mp4");
    JobReports r;
    QVConvertJobRecord record;
    record.inputPath = input;
    record.output = jobMp4Settings();
    record.outputPath = out.filePath(QStringLiteral("cancelled.mp4"));
    auto job = QVConvertJob::create(record, reportsInto(r));
    job->start();
    ASSERT_TRUE(QVTest::waitUntil([&] { return !r.progress.isEmpty() || r.ends() > 0; }, 60000));
    const std::weak_ptr<TechVideoExport> running = job->exportJob();
    job->cancel();
    ASSERT_TRUE(QVTest::waitUntil([&] { return r.ends() > 0; }, 30000));
    // Whatever was still in flight has come and gone.
    ASSERT_TRUE(QVTest::waitUntil([&] { return filesInOut().isEmpty(); }, 30000)) << qPrintable(filesInOut().join(' '));
    QVTest::pumpFor(200);
    ASSERT_EQ(r.ends(), 1);
    ASSERT_EQ(r.failed.size(), 1);
    EXPECT_EQ(r.failed[0].code, QVConvertJob::kErrorCancelled);
    EXPECT_TRUE(filesInOut().isEmpty());
    // Let go, the cancelled job ends its export too: its encoder closes and its threads end.
    job.reset();
    EXPECT_TRUE(QVTest::waitUntil([&] { return running.expired(); }, 30000)) << "the cancelled export is kept alive";
}

// A merge is one job too: the projects' clips, one after the other, become one file of the output's size with
// the length of both, and nothing of it opens a media file on the main thread.
TEST_F(QVConvertJobTest, AMergeJoinsTheProjectsIntoOneFileOffTheMainThread)
{
    QV_REQUIRE_FIXTURE(first, "pattern.mp4");
    QV_REQUIRE_FIXTURE(second, "pattern.mkv");
    QVConvertJobRecord record;
    record.merge = true;
    for (const QString& path : {first, second}) {
        QVError why;
        const std::shared_ptr<QVSource> clip = QVConvertJob::openMediaFile(path, &why);
        ASSERT_TRUE(clip) << qPrintable(why.localizedDescription());
        record.mergeProjects.append(QVConvertJob::projectForSource(clip));
    }
    record.output = jobMp4Settings();
    record.output.size = QSizeF(640, 360);
    record.outputPath = out.filePath(QStringLiteral("combine.mp4"));
    MediaInputGuard::armMainThreadCheck(true);
    JobReports r;
    QVConvertJob::create(record, reportsInto(r))->start();
    ASSERT_TRUE(QVTest::waitUntil([&] { return r.ends() > 0; }, 120000));
    QVTest::pumpFor(100);
    EXPECT_EQ(MediaInputGuard::mainThreadOpens(), 0) << "a file was opened on the main thread";
    ASSERT_EQ(r.failed.size(), 0) << qPrintable(r.failed.value(0).localizedDescription());
    ASSERT_EQ(r.finished, QStringList{record.outputPath});
    EXPECT_FALSE(r.offMain);
    EXPECT_FALSE(r.progress.isEmpty());
    const exporttest::Probed p = exporttest::probe(record.outputPath);
    EXPECT_EQ(p.videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(p.audioCodec, QStringLiteral("aac"));
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 360);
    EXPECT_NEAR(p.videoDuration > 0 ? p.videoDuration : p.duration, 8.0, 2.0 / 25 + 1e-3);
    EXPECT_EQ(filesInOut(), QStringList{QStringLiteral("combine.mp4")}) << "no partial file is left";
}

// A merge refused at its start (an unusable picture size, nothing to join) fails once and writes nothing.
TEST_F(QVConvertJobTest, AMergeRefusedAtItsStartFailsOnce)
{
    QV_REQUIRE_FIXTURE(input, "pattern.mp4");
    QVError why;
    const std::shared_ptr<QVSource> clip = QVConvertJob::openMediaFile(input, &why);
    ASSERT_TRUE(clip);
    struct Case {
        const char* name;
        QSizeF size;
        bool items;
        const char* message;
    };
    for (const Case& c : {Case{"odd size", QSizeF(0, 0), true, "Output size error"},
                          Case{"no items", QSizeF(640, 360), false, "input source error"}}) {
        QVConvertJobRecord record;
        record.merge = true;
        if (c.items) record.mergeProjects = {QVConvertJob::projectForSource(clip)};
        record.output = jobMp4Settings();
        record.output.size = c.size;
        record.outputPath = out.filePath(QStringLiteral("combine.mp4"));
        JobReports r;
        QVConvertJob::create(record, reportsInto(r))->start();
        ASSERT_TRUE(QVTest::waitUntil([&] { return r.ends() > 0; }, 30000)) << c.name;
        QVTest::pumpFor(50);
        ASSERT_EQ(r.failed.size(), 1) << c.name;
        EXPECT_EQ(r.ends(), 1) << c.name;
        EXPECT_EQ(r.failed[0].localizedDescription(), QString::fromLatin1(c.message)) << c.name;
        EXPECT_TRUE(filesInOut().isEmpty()) << c.name;
    }
}

// The edit settings make the job's project: the kept range is what the file holds there, the crop the part of
// the picture the ffmpeg program's crop keeps, at its own size; edits that keep nothing fail once.
TEST_F(QVConvertJobTest, TheEditsOfTheRecordTrimAndCropTheFile)
{
    QV_REQUIRE_FIXTURE(input, "pattern.mp4");
    QVConvertJobRecord record;
    record.inputPath = input;
    record.edits.trimStart = 1;
    record.edits.trimDuration = 2;
    record.edits.crop = QRectF(0.5, 0, 0.5, 1);
    record.output = jobMp4Settings();
    record.output.size = QSizeF();
    record.output.videoBitRate = 4000;
    record.outputPath = out.filePath(QStringLiteral("edited.mp4"));
    MediaInputGuard::armMainThreadCheck(true);
    JobReports r;
    QVConvertJob::create(record, reportsInto(r))->start();
    ASSERT_TRUE(QVTest::waitUntil([&] { return r.ends() > 0; }, 120000));
    EXPECT_EQ(MediaInputGuard::mainThreadOpens(), 0) << "a file was opened on the main thread";
    ASSERT_EQ(r.failed.size(), 0) << qPrintable(r.failed.value(0).localizedDescription());
    ASSERT_EQ(r.finished, QStringList{record.outputPath});
    const exporttest::Probed p = exporttest::probe(record.outputPath);
    EXPECT_EQ(p.width, 160);
    EXPECT_EQ(p.height, 240);
    EXPECT_NEAR(p.videoDuration > 0 ? p.videoDuration : p.duration, 2.0, 1.0 / 25 + 1e-3);
    const QString reference = out.filePath(QStringLiteral("reference.mkv"));
    runProgram(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-ss", "1", "-t", "2", "-i", input, "-vf",
                                          "crop=160:240:160:0", "-an", "-c:v", "ffv1", reference});
    // The left half or a shifted range reads below 20 dB against it.
    EXPECT_GT(psnr(reference, record.outputPath), 30.0);

    for (const QVConvertJobEdits& edits : {QVConvertJobEdits{9, 0, {}, {}}, QVConvertJobEdits{0, 0, {0.5, 0, 1, 1}, {}}}) {
        QVConvertJobRecord refused = record;
        refused.edits = edits;
        refused.outputPath = out.filePath(QStringLiteral("refused.mp4"));
        JobReports e;
        QVConvertJob::create(refused, reportsInto(e))->start();
        ASSERT_TRUE(QVTest::waitUntil([&] { return e.ends() > 0; }, 30000));
        QVTest::pumpFor(50);
        ASSERT_EQ(e.failed.size(), 1) << edits.trimStart;
        EXPECT_EQ(e.ends(), 1);
        EXPECT_EQ(e.failed[0].code, QVConvertJob::kErrorEdits);
        EXPECT_FALSE(QFileInfo::exists(refused.outputPath));
    }
}

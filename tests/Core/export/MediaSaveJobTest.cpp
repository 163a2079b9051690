#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "QVTestSupport.h"
#include "TechVideoExportTestSupport.h"
#include "export/MediaSaveJob.h"

namespace {

struct SaveOutcome {
    bool called = false;
    std::optional<QVError> error;
    float lastProgress = -1;
};

// Starts `job`, recording into `outcome` (which must outlive the job's end).
void startRecording(const std::shared_ptr<MediaSaveJob>& job, SaveOutcome& outcome)
{
    job->start([&outcome](float p) { outcome.lastProgress = p; },
               [&outcome](const std::optional<QVError>& error) {
                   outcome.called = true;
                   outcome.error = error;
               });
}

QString formatOf(const QString& path)
{
    // Spawned, not forked: a forked child of this threaded process may not start threads under ThreadSanitizer.
    return QString::fromUtf8(runProgram(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=format_name",
                                                                    "-of", "default=nw=1:nk=1", path}))
        .trimmed();
}

QStringList namesIn(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// The three kinds of save without any window: each file comes out as what was asked and replaces the
// destination only at its end.
TEST(MediaSaveJob, SavesMp4Mp3AndGifIntoPlace)
{
    QV_REQUIRE_FIXTURE(mkv, "pattern.mkv");
    QTemporaryDir dir;
    struct Case {
        MediaSaveJob::Kind kind;
        const char* name;
        const char* format;
    } cases[] = {
        {MediaSaveJob::Kind::MP4, "out.mp4", "mov,mp4,m4a,3gp,3g2,mj2"},
        {MediaSaveJob::Kind::MP3, "out.mp3", "mp3"},
        {MediaSaveJob::Kind::GIF, "out.gif", "gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString destination = dir.filePath(QString::fromLatin1(c.name));
        {
            QFile old(destination);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old contents");
        }
        MediaSaveJob::Request request;
        request.kind = c.kind;
        request.source = mkv;
        request.destination = destination;
        request.frameTimes = {0.0, 0.25, 0.5};
        request.frameDelay = 0.25;
        request.duration = 1;
        request.size = QSizeF(64, 48);
        auto job = MediaSaveJob::create(request);
        SaveOutcome outcome;
        startRecording(job, outcome);
        ASSERT_TRUE(QVTest::waitUntil([&] { return outcome.called; }, 120000));
        EXPECT_FALSE(outcome.error) << qPrintable(outcome.error->localizedDescription());
        EXPECT_EQ(formatOf(destination), QString::fromLatin1(c.format));
        EXPECT_FALSE(QFile::exists(job->partialPath()));
        if (c.kind != MediaSaveJob::Kind::MP3) // the MP3's progress comes from ffmpeg's status lines
            EXPECT_GT(outcome.lastProgress, 0.0f);
    }
    EXPECT_EQ(namesIn(dir), QStringList({"out.gif", "out.mp3", "out.mp4"}));
}

// A GIF whose source fails, and one cancelled while it waits: the destination stays as it was, the partial
// file goes, and the cancelled save reports nothing afterwards.
TEST(MediaSaveJob, FailedOrCancelledGifLeavesTheDestinationWhole)
{
    QV_REQUIRE_FIXTURE(mkv, "pattern.mkv");
    QTemporaryDir dir;
    const QString destination = dir.filePath("kept.gif");
    {
        QFile old(destination);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    MediaSaveJob::Request request;
    request.kind = MediaSaveJob::Kind::GIF;
    request.source = mkv;
    request.destination = destination;
    request.frameTimes = {0.0, 0.5};
    request.size = QSizeF(32, 24);
    request.sources = {[](const QString&, const QList<double>&, QSizeF, MediaSaveJob::FrameDelivery deliver) {
        QImage picture(32, 24, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        deliver(0, picture, false, std::nullopt);
        deliver(1, QImage(), false, QVError::make(QStringLiteral("test"), -1, QStringLiteral("no picture")));
        return std::make_shared<int>(0);
    }};
    SaveOutcome failed;
    startRecording(MediaSaveJob::create(request), failed);
    ASSERT_TRUE(QVTest::waitUntil([&] { return failed.called; }, 20000));
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->localizedDescription(), QStringLiteral("no picture"));

    // A source that never answers: the save runs until it is cancelled.
    request.sources = {[](const QString&, const QList<double>&, QSizeF, MediaSaveJob::FrameDelivery) {
        return std::make_shared<int>(0);
    }};
    request.stallMs = 200;
    auto job = MediaSaveJob::create(request);
    auto cancelled = std::make_shared<SaveOutcome>();
    job->start(nullptr, [cancelled](const std::optional<QVError>&) { cancelled->called = true; });
    ASSERT_TRUE(QFile::exists(job->partialPath()));
    job->cancel();
    EXPECT_FALSE(QFile::exists(job->partialPath()));
    QVTest::pumpFor(600); // past the stall limit: the save ends quietly
    EXPECT_FALSE(cancelled->called);
    EXPECT_EQ(namesIn(dir), QStringList({"kept.gif"}));
    QFile kept(destination);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old contents"));
}

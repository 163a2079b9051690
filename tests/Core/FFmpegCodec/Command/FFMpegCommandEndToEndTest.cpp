// The command lines run by the real ffmpeg program; outputs checked with ffprobe.

#include "FFmpegCodec/Command/FFMpegCommand.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <set>

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include "CommandTestSupport.h"
#include "foundation/Dispatch.h"

namespace {

using commandtest::Outcome;

// The manager is one object for the whole process, so a scripted driver set by another test would
// stay in place. Clearing it before each test lets the real program run.
class FFMpegCommandEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override { FFMpegCommandManager::defaultManager().setDriver(nullptr); }
};

// The progress of a finished run rose to 1, never fell, and all of it came before the completion.
void expectRisingProgress(const Outcome& o)
{
    // This stops the helper before front() and back() are called on an empty vector, which would
    // be undefined behaviour.
    ASSERT_FALSE(o.progress.empty());
    EXPECT_FALSE(o.progressAfterCompletion);
    EXPECT_FALSE(o.offMainQueue);
    EXPECT_GE(o.progress.front(), 0.0f);
    for (size_t i = 1; i < o.progress.size(); ++i) EXPECT_GE(o.progress[i], o.progress[i - 1]);
    EXPECT_FLOAT_EQ(o.progress.back(), 1.0f);
}

// Runs a job to its end and expects it to succeed with its progress rising to 1.
void runToSuccess(const std::function<void(FFMpegCommand&, Outcome&)>& start)
{
    auto command = FFMpegCommand::create();
    Outcome o;
    start(*command, o);
    command.reset();  // the registry keeps it while it runs
    // A failed ASSERT leaves this helper and not the test that called it, so the caller goes on to
    // probe an output that may not exist.
    ASSERT_TRUE(o.waitDone());
    ASSERT_FALSE(o.error.has_value()) << qPrintable(o.message());
    expectRisingProgress(o);
}

// The rate comes back as text, so callers compare it with strings such as "44100".
QString audioSampleRate(const QJsonObject& info)
{
    return commandtest::probedStreamValue(info, "audio", "sample_rate");
}

// The ffmpeg programs this process started and that still run.
std::set<int> ffmpegChildren()
{
    std::set<int> pids;
    // Linux lists children per thread: each children file names those started by that one thread.
    // The program may be started from a worker thread, so all threads are read.
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(QStringLiteral("/proc/self/task/%1/children").arg(task));
        // A thread can end between the listing and this open; its entry is then skipped.
        if (!children.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& pid : children.readAll().split(' ')) {
            // The kernel writes a blank after each number, so the split leaves an empty last
            // piece.
            if (pid.trimmed().isEmpty()) continue;
            QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid.trimmed())));
            // The comm file ends in a newline, hence the trim. A child that has ended since the
            // list was read fails to open and is left out.
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "ffmpeg") pids.insert(pid.toInt());
        }
    }
    return pids;
}

// A run that goes on for minutes unless it is stopped.
QString endlessCommandLine()
{
    // With -re the input is read at its own speed, so the 600 seconds of test picture take about
    // ten minutes, and the null format throws the output away. The words are joined by the
    // separator that runCmd splits on.
    return QStringList{"ffmpeg", "-re", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=600", "-f", "null",
                       "-"}
        .join(QStringLiteral("!#$"));
}

TEST_F(FFMpegCommandEndToEndTest, ConcatenatesTwoTransportStreams)
{
    QV_REQUIRE_FIXTURE(a, "pattern.ts");
    QV_REQUIRE_FIXTURE(b, "numbered.ts");
    // The folder does not exist yet and has a blank in its name, so the merge must create it and
    // keep the path one word.
    const QString out = QVTest::makeTempDir() + QStringLiteral("/new folder/joined.ts");
    runToSuccess([&](FFMpegCommand& c, Outcome& o) { c.mergeVideos({a, b}, out, o.processBlock(), o.completionBlock()); });
    const QJsonObject info = commandtest::probe(out);
    // About 8 seconds is the length of both parts together; a join that kept just one of them
    // would miss the tolerance.
    EXPECT_NEAR(commandtest::probedDuration(info), 8.0, 0.5);
    EXPECT_EQ(commandtest::probedStreams(info), (QStringList{"video:h264", "audio:aac"}));
}

// MP4 parts are joined through a list file and not through a concat: address as transport streams
// are, so the full length is checked for that route too.
TEST_F(FFMpegCommandEndToEndTest, ConcatenatesTwoMp4PartsWhole)
{
    QV_REQUIRE_FIXTURE(a, "pattern.mp4");
    QV_REQUIRE_FIXTURE(b, "numbered.mp4");
    const QString out = QVTest::makeTempDir() + QStringLiteral("/joined.mp4");
    runToSuccess([&](FFMpegCommand& c, Outcome& o) { c.mergeVideos({a, b}, out, o.processBlock(), o.completionBlock()); });
    EXPECT_NEAR(commandtest::probedDuration(commandtest::probe(out)), 8.0, 0.5);
}

TEST_F(FFMpegCommandEndToEndTest, MuxKeepsTheSeparateSound)
{
    // The separate sound is 44.1 kHz; pattern.mp4 has sound of its own (48 kHz), numberedB.mp4 none.
    QV_REQUIRE_FIXTURE(audio, "tone.m4a");
    for (const char* fixture : {"numberedB.mp4", "pattern.mp4"}) {
        SCOPED_TRACE(fixture);
        QV_REQUIRE_FIXTURE(video, fixture);
        const QString out = QVTest::makeTempDir() + QStringLiteral("/muxed.mp4");
        runToSuccess([&](FFMpegCommand& c, Outcome& o) {
            c.mergeVideoWithVideoPath(video, audio, out, o.processBlock(), o.completionBlock());
        });
        const QJsonObject info = commandtest::probe(out);
        EXPECT_EQ(commandtest::probedStreams(info), (QStringList{"video:h264", "audio:aac"}));
        EXPECT_EQ(audioSampleRate(info), QStringLiteral("44100"));
        // The sample rate tells which file the sound came from; equal hashes show that it was
        // copied and not encoded again.
        EXPECT_EQ(commandtest::streamHash(out, "a"), commandtest::streamHash(audio, "a"));
    }
}

TEST_F(FFMpegCommandEndToEndTest, TrimKeepsFractionsOfSeconds)
{
    QV_REQUIRE_FIXTURE(input, "pattern.mp4");
    const QString out = QVTest::makeTempDir() + QStringLiteral("/trimmed.mp4");
    runToSuccess([&](FFMpegCommand& c, Outcome& o) {
        // The range starts at 500/1000 = 0.5 s and lasts 1500/1000 = 1.5 s. Rounding the length to
        // whole seconds would give 1 or 2, both outside the 0.1 tolerance below.
        c.trimVideoWithPath(input, CMTimeRange::make(CMTime::make(500, 1000), CMTime::make(1500, 1000)), 0, 4.0f, out,
                            o.processBlock(), o.completionBlock());
    });
    EXPECT_NEAR(commandtest::probedDuration(commandtest::probe(out)), 1.5, 0.1);
}

TEST_F(FFMpegCommandEndToEndTest, SpeedConvertTakesTheRangeAndNewSound)
{
    QV_REQUIRE_FIXTURE(input, "pattern.mp4");
    const QString out = QVTest::makeTempDir() + QStringLiteral("/speed.mkv");
    runToSuccess([&](FFMpegCommand& c, Outcome& o) {
        c.speedConvertVideoWithInputPath(input, out, QStringLiteral("MP3"), 22050, 64, QStringLiteral("Mono"),
                                         CMTimeRange::make(CMTime::make(1, 1), CMTime::make(2, 1)), o.processBlock(),
                                         o.completionBlock());
    });
    const QJsonObject info = commandtest::probe(out);
    // The range is 2 seconds long, starting at second 1. The video is copied while the sound is
    // encoded anew, so the length is checked more loosely than for a trim.
    EXPECT_NEAR(commandtest::probedDuration(info), 2.0, 0.2);
    EXPECT_EQ(commandtest::probedStreams(info), (QStringList{"video:h264", "audio:mp3"}));
    EXPECT_EQ(audioSampleRate(info), QStringLiteral("22050"));
}

TEST_F(FFMpegCommandEndToEndTest, FailedRunsReportTheProgramsError)
{
    QV_REQUIRE_FIXTURE(input, "pattern.mp4");
    const QString dir = QVTest::makeTempDir();
    struct Row {
        const char* name;
        QString input;
        QString output;
    };
    const Row rows[] = {
        {"missing input", dir + "/missing.mp4", dir + "/a.m4a"},
        {"output in a folder that does not exist", input, dir + "/no/such/folder/a.m4a"},
        {"sound that the container cannot hold", input, dir + "/a.gif"},
    };
    for (const Row& row : rows) {
        auto command = FFMpegCommand::create();
        Outcome o;
        command->separateWithVideoPath(row.input, row.output, o.processBlock(), o.completionBlock());
        command.reset();  // the registry keeps it while it runs
        ASSERT_TRUE(o.waitDone()) << row.name;
        ASSERT_TRUE(o.error.has_value()) << row.name;
        EXPECT_EQ(o.error->domain, QStringLiteral("DodovEDE"));
        EXPECT_FALSE(o.message().isEmpty()) << row.name;
        // "unknown error." is the fallback for a run that logged no error line, so getting it here
        // would mean the program's own text was lost.
        EXPECT_NE(o.message(), QStringLiteral("unknown error.")) << row.name;
    }
    // The next command runs normally.
    runToSuccess([&](FFMpegCommand& c, Outcome& o) {
        c.separateWithVideoPath(input, dir + "/ok.m4a", o.processBlock(), o.completionBlock());
    });
    // Separation drops the video, so the sound must be the one stream left.
    EXPECT_EQ(commandtest::probedStreams(commandtest::probe(dir + "/ok.m4a")), QStringList{"audio:aac"});
}

TEST_F(FFMpegCommandEndToEndTest, KilledProgramIsAFailure)
{
    auto command = FFMpegCommand::create();
    Outcome o;
    command->prepareRun(o.processBlock(), o.completionBlock());
    // The endless run goes on a queue of its own, which leaves this thread free to wait for its
    // progress.
    DispatchQueue::createSerial(QStringLiteral("endless"))->async([command] { command->runCmd(endlessCommandLine()); });
    command.reset();  // the queued run and the registry keep it
    // The first progress proves that the program is up; looking for the child earlier could find
    // none.
    ASSERT_TRUE(QVTest::waitUntil([&] { return !o.progress.empty(); }, 60000));
    const std::set<int> children = ffmpegChildren();
    // Exactly one child must be found before begin() is dereferenced, and the signal then goes to
    // the program this test started.
    ASSERT_EQ(children.size(), 1u);
    ::kill(*children.begin(), SIGKILL);
    ASSERT_TRUE(o.waitDone());
    ASSERT_TRUE(o.error.has_value());
    EXPECT_EQ(o.message(), QStringLiteral("the ffmpeg program was ended by a signal"));
}

TEST_F(FFMpegCommandEndToEndTest, CancelEndsTheProgramAndReportsOnce)
{
    auto command = FFMpegCommand::create();
    Outcome o;
    command->prepareRun(o.processBlock(), o.completionBlock());
    DispatchQueue::createSerial(QStringLiteral("endless"))->async([command] { command->runCmd(endlessCommandLine()); });
    // The weak pointer lets the test reach the running command later without being what keeps it
    // alive.
    std::weak_ptr<FFMpegCommand> weak = command;
    command.reset();  // the queued run and the registry keep it
    ASSERT_TRUE(QVTest::waitUntil([&] { return !o.progress.empty(); }, 60000));
    ASSERT_EQ(ffmpegChildren().size(), 1u);
    if (auto running = weak.lock()) running->stopRuning();
    ASSERT_TRUE(o.waitDone());
    // The extra time lets a wrong second completion arrive before the count is checked.
    QVTest::pumpFor(100);
    EXPECT_EQ(o.completions, 1);
    EXPECT_EQ(o.message(), QStringLiteral("command cancelled."));
    // Reporting the cancel is not enough: the program itself must have ended by then.
    EXPECT_TRUE(ffmpegChildren().empty());
}

} // namespace

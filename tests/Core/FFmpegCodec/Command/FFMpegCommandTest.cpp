/*
 * Runs FFMpegCommand against a scripted driver that plays back log text and an exit code, so that
 * progress, errors, cancelling and exact command words can be checked without starting ffmpeg. A
 * test fills the driver, binds an Outcome's two blocks through prepareRun or a job method, and
 * lets the words go to the driver; it then waits for the completion and compares the Outcome with
 * the recorded runs. The driver sits in the process-wide manager, so the fixture installs and
 * clears it. The log reader and the text helpers are tested directly, without the fixture.
 */
#include "FFmpegCodec/Command/FFMpegCommand.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "CommandTestSupport.h"
#include "FFmpegCodec/Command/FFMpegInputCheck.h"
#include "foundation/Dispatch.h"
#include "subtitle/QVASSGenerater.h"

namespace {

using commandtest::Outcome;
using commandtest::ScriptedDriver;

// Words are joined with this text and not with blanks, so a path may hold blanks, quotes or
// semicolons without any quoting.
const QString kSep = QStringLiteral("!#$");

// Each test gets a fresh driver, so recorded runs, log text and exit codes never carry over.
// Clearing it afterwards keeps it from serving later tests in the same process.
class FFMpegCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        driver = std::make_shared<ScriptedDriver>();
        FFMpegCommandManager::defaultManager().setDriver(driver);
    }
    void TearDown() override { FFMpegCommandManager::defaultManager().setDriver(nullptr); }

    // Shared with the manager; the test keeps its own pointer to set the script and to read the
    // recorded runs.
    std::shared_ptr<ScriptedDriver> driver;
};

// Builds a log in ffmpeg's form: a header with the input's duration, then one status line per
// time, then the tail as the last text. Status lines end in a carriage return and not a newline,
// because ffmpeg rewrites that line in place; the reader has to split on both. For example,
// script("00:00:04.00", {"00:00:01.00"}) is a 4-second input with one report at second 1.
QByteArray script(const char* duration, std::initializer_list<const char*> times, const char* tail = "")
{
    QByteArray text = "[info] Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/x.mp4':\n[info]   Duration: ";
    text += duration;
    text += ", start: 0.000000, bitrate: 100 kb/s\n[info] Stream mapping:\n";
    for (const char* t : times) text += QByteArray("[info] frame=   10 fps=0.0 q=-1.0 size=   1kB time=") + t +
                                         " bitrate= 10.0kbits/s speed=1x    \r";
    text += tail;
    return text;
}

TEST(FFMpegLogReaderTest, LinesAndTimes)
{
    using namespace ffcmd_detail;
    // A component tag may stand before the level, so the level here is in the second pair of
    // brackets and the message is what follows it.
    const LogLine tagged = splitLogLine(QStringLiteral("[mp4 @ 0x55] [error] Could not find tag"));
    EXPECT_EQ(tagged.level, QStringLiteral("error"));
    EXPECT_EQ(tagged.message, QStringLiteral("Could not find tag"));
    // A line without brackets is kept whole as the message.
    EXPECT_EQ(splitLogLine(QStringLiteral("plain")).message, QStringLiteral("plain"));
    // Durations are in microseconds: 2 minutes and 0.5 s are 120.5 s, or 120500000.
    EXPECT_EQ(durationOfMessage(QStringLiteral("  Duration: 00:02:00.50, start: 0")), 120500000);
    // INT64_MIN means a duration line whose value is unknown; an empty result, as on the next
    // line, means that the line states no duration at all.
    EXPECT_EQ(durationOfMessage(QStringLiteral("  Duration: N/A, start: 0")), INT64_MIN);
    EXPECT_FALSE(durationOfMessage(QStringLiteral("Stream #0:0")).has_value());
    // Fractions are cut and one second is added: 00:01:05.50 is 65.5 s, cut to 65, giving 66.
    EXPECT_EQ(elapsedSecondsOfStatus("size= 1kB time=00:01:05.50 bitrate=1"), 66);
    // The added second also applies to whole values, so this is not rounding up. Hours may have
    // more than two digits.
    EXPECT_EQ(elapsedSecondsOfStatus("time=101:00:00.00 x"), 101 * 3600 + 1);
    // A slightly negative time, cut to 0, still gives 1 and not a negative count.
    EXPECT_EQ(elapsedSecondsOfStatus("time=-00:00:00.04 x"), 1);
    EXPECT_FALSE(elapsedSecondsOfStatus("time=N/A bitrate").has_value());
    EXPECT_FALSE(elapsedSecondsOfStatus(nullptr).has_value());
    // Only the first 1024 characters are looked at.
    const std::string late = std::string(1100, 'x') + " time=00:00:01.00 ";
    // The 1100 filler characters put the time past the limit, so it must not be found.
    EXPECT_FALSE(elapsedSecondsOfStatus(late.c_str()).has_value());
}

TEST(FFMpegCommandRunnerTest, TagAndCommandLineSplitting)
{
    const QRegularExpression form(QStringLiteral("^\\d+_\\d{1,4}$"));
    EXPECT_TRUE(form.match(FFMpegCommand::randomString()).hasMatch());
    EXPECT_EQ(FFMpegCommand::timeWord(3.9), QStringLiteral("00:00:03.900"));
    // 3725.0004 s is 1 h, 2 min and 5 s; the remaining 0.4 ms is less than half a millisecond and
    // vanishes.
    EXPECT_EQ(FFMpegCommand::timeWord(3725.0004), QStringLiteral("01:02:05.000"));
}

// Progress is elapsed time over duration, each cut to whole seconds plus one. An input of 2
// minutes counts as 121 and a status at 65.5 s as 66, so the first value is 66/121. With 10.5 s
// the count is 11, so the last status gives 11/11 = 1 and no further 1 is added. A 1-second input
// counts as 2; output at 5 s gives 6/2 = 3, which is held to 1.
TEST_F(FFMpegCommandTest, ProgressFollowsTheInputDuration)
{
    struct Row {
        const char* duration;
        std::vector<const char*> times;
        std::vector<float> expected;
    };
    // A successful run that ends short of 1 gets a last 1.
    const Row rows[] = {
        {"00:02:00.00", {"00:01:05.50"}, {66.0f / 121.0f, 1.0f}},
        {"00:00:10.50", {"00:00:00.50", "00:00:10.50"}, {1.0f / 11.0f, 1.0f}},
        // Unknown duration: 0, never negative. Output past the input: at most 1.
        {"N/A", {"00:00:03.00"}, {0.0f, 1.0f}},
        {"00:00:01.00", {"00:00:05.00"}, {1.0f}},
    };
    for (const Row& row : rows) {
        // The header comes from script() without times, because its list parameter cannot take the
        // row's vector; the status lines are added below in the same form.
        QByteArray text = script(row.duration, {});
        for (const char* t : row.times)
            text += QByteArray("[info] size=   1kB time=") + t + " bitrate= 10.0kbits/s speed=1x    \r";
        driver->stderrText = text;
        auto command = FFMpegCommand::create();
        Outcome out;
        command->prepareRun(out.processBlock(), out.completionBlock());
        command->runCmd(QStringLiteral("ffmpeg") + kSep + QStringLiteral("-i") + kSep + QStringLiteral("/a b;'\".mp4"));
        ASSERT_TRUE(out.waitDone());
        EXPECT_FALSE(out.error.has_value()) << row.duration;
        // The sizes must match before the loop indexes both vectors.
        ASSERT_EQ(out.progress.size(), row.expected.size()) << row.duration;
        for (size_t i = 0; i < row.expected.size(); ++i) EXPECT_FLOAT_EQ(out.progress[i], row.expected[i]) << row.duration;
        EXPECT_FALSE(out.progressAfterCompletion);
        EXPECT_FALSE(out.offMainQueue);
    }
    // A path with blanks, quotes and a semicolon reaches the driver as one unchanged word.
    EXPECT_EQ(driver->runs().back(), (QStringList{"ffmpeg", "-i", "/a b;'\".mp4"}));
}

// The exit code decides between success and failure, and the last error line gives the message
// without its tag and level. The second row has made progress (2/5 after one of four seconds) and
// must still fail; the empty log falls back to "unknown error.".
TEST_F(FFMpegCommandTest, FailureCarriesTheLastErrorLine)
{
    struct Row {
        QByteArray text;
        int exitCode;
        const char* message;  // nullptr: success
    };
    const Row rows[] = {
        {script("00:00:04.00", {"00:00:04.00"}), 0, nullptr},
        // A run that reported progress and then failed is a failure all the same.
        {script("00:00:04.00", {"00:00:01.00"}, "[mp4 @ 0x1] [error] Error writing trailer: No space left\n"), 1,
         "Error writing trailer: No space left"},
        {"[error] /x/missing.ts: No such file or directory\n", 1, "/x/missing.ts: No such file or directory"},
        {"", 1, "unknown error."},
    };
    for (const Row& row : rows) {
        driver->stderrText = row.text;
        driver->exitCode = row.exitCode;
        auto command = FFMpegCommand::create();
        Outcome out;
        command->prepareRun(out.processBlock(), out.completionBlock());
        command->runCmd(QStringLiteral("ffmpeg"));
        ASSERT_TRUE(out.waitDone());
        EXPECT_EQ(out.completions, 1);
        if (!row.message) {
            EXPECT_FALSE(out.error.has_value());
            continue;
        }
        ASSERT_TRUE(out.error.has_value());
        EXPECT_EQ(out.error->domain, QStringLiteral("DodovEDE"));
        // The error code stays 0 although the program ended with 1: the exit code is not passed
        // on.
        EXPECT_EQ(out.error->code, 0);
        EXPECT_EQ(out.message(), QString::fromLatin1(row.message));
    }
    // Every ended run leaves the registry.
    EXPECT_TRUE(FFMpegCommandManager::defaultManager().processAry().isEmpty());
}

TEST_F(FFMpegCommandTest, TwoThreadsTakeTurnsAndSeeOnlyTheirOwnProgress)
{
    // Yielding inside a run gives the other thread a chance to enter the driver, so that an
    // overlap would show up in maxInside().
    driver->duringRun = [] { std::this_thread::yield(); };
    driver->stderrText = script("00:00:09.00", {"00:00:04.00", "00:00:09.00"});
    auto first = FFMpegCommand::create();
    auto second = FFMpegCommand::create();
    Outcome a, b;
    first->prepareRun(a.processBlock(), a.completionBlock());
    second->prepareRun(b.processBlock(), b.completionBlock());
    // Both commands are registered at the same time, so their tags must differ.
    ASSERT_NE(first->processTag(), second->processTag());
    std::thread t1([&] { first->runCmd(QStringLiteral("ffmpeg") + kSep + QStringLiteral("one")); });
    std::thread t2([&] { second->runCmd(QStringLiteral("ffmpeg") + kSep + QStringLiteral("two")); });
    t1.join();
    t2.join();
    // The threads have ended by now, but the blocks are delivered on the main queue, so the
    // results still have to be waited for.
    ASSERT_TRUE(a.waitDone());
    ASSERT_TRUE(b.waitDone());
    EXPECT_EQ(driver->maxInside(), 1);
    for (const Outcome* o : {&a, &b}) {
        EXPECT_EQ(o->completions, 1);
        // The 9-second input counts as 10; the statuses at 4 s and 9 s give 5/10 and 10/10. Values
        // from the other command would make the list longer.
        EXPECT_EQ(o->progress, (std::vector<float>{0.5f, 1.0f}));
        EXPECT_FALSE(o->progressAfterCompletion);
        EXPECT_FALSE(o->offMainQueue);
    }
}

// The stop comes between prepareRun and runCmd, so the command has to remember it: runCmd must
// then neither call the driver nor report a second time.
TEST_F(FFMpegCommandTest, StoppedCommandReportsCancelOnceAndNeverRuns)
{
    auto command = FFMpegCommand::create();
    Outcome out;
    command->prepareRun(out.processBlock(), out.completionBlock());
    command->stopRuning();
    command->runCmd(QStringLiteral("ffmpeg"));
    ASSERT_TRUE(out.waitDone());
    QVTest::pumpFor(50);
    EXPECT_EQ(out.completions, 1);
    EXPECT_EQ(out.message(), QStringLiteral("command cancelled."));
    EXPECT_TRUE(driver->runs().empty());
}

// The words each job hands to the driver.
TEST_F(FFMpegCommandTest, CommandLinesWordForWord)
{
    QV_REQUIRE_FIXTURE(ts, "pattern.ts");
    QV_REQUIRE_FIXTURE(ts2, "numbered.ts");
    QV_REQUIRE_FIXTURE(mp4, "pattern.mp4");
    QV_REQUIRE_FIXTURE(m4a, "tone.m4a");
    const QString dir = QVTest::makeTempDir();
    const QString out = dir + QStringLiteral("/sub folder/out put.mp4");
    // ffmpeg applies these options to the next input only, so they are repeated before each -i.
    // They restrict that input to local files.
    const QStringList wl = {"-protocol_whitelist", "file", "-i"};
    // 39/10 is a start of 3.9 s and 127/10 a length of 12.7 s, which must appear as 00:00:03.900
    // and 00:00:12.700; whole seconds would lose the fractions.
    CMTimeRange range = CMTimeRange::make(CMTime::make(39, 10), CMTime::make(127, 10));

    // A job starts one public method and lists the exact words expected, order included, since
    // ffmpeg ties options to the file that follows them.
    struct Job {
        const char* name;
        std::function<void(FFMpegCommand&, Outcome&)> start;
        QStringList words;
    };
    const std::vector<Job> jobs = {
        {"concat of transport streams",
         [&](FFMpegCommand& c, Outcome& o) { c.mergeVideos({ts, ts2}, out, o.processBlock(), o.completionBlock()); },
         QStringList{"ffmpeg", "-protocol_whitelist", "concat,file", "-i", "concat:" + ts + "|" + ts2, "-c", "copy", out}},
        {"mux",
         [&](FFMpegCommand& c, Outcome& o) {
             // The maps take the first video stream of input 0 and the first sound stream of input
             // 1, so sound inside the video file is ignored.
             c.mergeVideoWithVideoPath(mp4, m4a, out, o.processBlock(), o.completionBlock());
         },
         QStringList{"ffmpeg"} + wl + QStringList{mp4} + wl +
             QStringList{m4a, "-map", "0:v:0", "-map", "1:a:0", "-vcodec", "copy", "-acodec", "copy", out}},
        {"trim keeping milliseconds",
         [&](FFMpegCommand& c, Outcome& o) {
             // The start stands before the input and the length after it. The streams are encoded
             // anew, so the cut need not fall on a key frame.
             c.trimVideoWithPath(mp4, range, 0, 0, out, o.processBlock(), o.completionBlock());
         },
         QStringList{"ffmpeg", "-ss", "00:00:03.900"} + wl +
             QStringList{mp4, "-t", "00:00:12.700", "-c:v", "libx264", "-c:a", "aac", "-strict", "experimental", out}},
        {"stream conversion",
         [&](FFMpegCommand& c, Outcome& o) {
             // The bit stream filter turns H.264 from its MP4 form into the start-code form that
             // transport streams use.
             c.convertVideoStreamWithFilePath(mp4, out, o.processBlock(), o.completionBlock());
         },
         QStringList{"ffmpeg"} + wl +
             QStringList{mp4, "-vcodec", "copy", "-acodec", "copy", "-vbsf", "h264_mp4toannexb", out, "-y"}},
        {"separation",
         [&](FFMpegCommand& c, Outcome& o) { c.separateWithVideoPath(mp4, out, o.processBlock(), o.completionBlock()); },
         QStringList{"ffmpeg"} + wl + QStringList{mp4, "-vn", "-y", "-acodec", "copy", out}},
        {"speed convert with a range and a codec",
         [&](FFMpegCommand& c, Outcome& o) {
             // Here the range is written as plain seconds with six decimals, unlike the clock form
             // of a trim, and the bit rate 192 becomes "192k".
             c.speedConvertVideoWithInputPath(mp4, out, "AC-3", 44100, 192, "5.1 Surround",
                                              CMTimeRange::make(CMTime::make(2, 1), CMTime::make(5, 1)),
                                              o.processBlock(), o.completionBlock());
         },
         QStringList{"ffmpeg"} + wl +
             QStringList{mp4, "-vcodec", "copy", "-ss", "2.000000", "-t", "5.000000", "-acodec", "ac3", "-ar", "44100",
                         "-ab", "192k", "-ac", "2", "-y", out}},
        {"speed convert without range or codec",
         [&](FFMpegCommand& c, Outcome& o) {
             // An empty codec name means that the sound is copied, so rate, bit rate and channels
             // are left out, "Mono" included. The default range leaves out -ss and -t.
             c.speedConvertVideoWithInputPath(mp4, out, QString(), 0, 0, "Mono", CMTimeRange{}, o.processBlock(),
                                              o.completionBlock());
         },
         QStringList{"ffmpeg"} + wl + QStringList{mp4, "-vcodec", "copy", "-acodec", "copy", "-y", out}},
        {"audio convert",
         [&](FFMpegCommand& c, Outcome& o) {
             c.convertAudioWithInputPath(m4a, out, "OGG", 48000, 128, "Mono", CMTimeRange{}, o.processBlock(),
                                         o.completionBlock());
         },
         QStringList{"ffmpeg"} + wl +
             QStringList{m4a, "-acodec", "flac", "-ar", "48000", "-ab", "128k", "-ac", "1", "-y", out}},
    };
    for (const Job& job : jobs) {
        // The count taken before the job proves that it made exactly one run, so the last recorded
        // run is its own.
        const size_t before = driver->runs().size();
        auto command = FFMpegCommand::create();
        Outcome o;
        job.start(*command, o);
        ASSERT_TRUE(o.waitDone()) << job.name;
        EXPECT_FALSE(o.error.has_value()) << job.name << " " << qPrintable(o.message());
        ASSERT_EQ(driver->runs().size(), before + 1) << job.name;
        EXPECT_EQ(driver->runs().back(), job.words) << job.name;
    }
    // Concatenation made the output's folder.
    EXPECT_TRUE(QFileInfo(QFileInfo(out).absolutePath()).isDir());

    // A word far longer than 1024 bytes reaches the driver whole (a cut path would name another file).
    const QString longOut = dir + QLatin1Char('/') + QString(200, QLatin1Char('d')) + QLatin1Char('/') +
                            QString(200, QLatin1Char('e')) + QLatin1Char('/') + QString(200, QLatin1Char('f')) +
                            QLatin1Char('/') + QString(200, QLatin1Char('g')) + QLatin1Char('/') +
                            QString(200, QLatin1Char('h')) + QStringLiteral("/long.ts");
    ASSERT_GT(longOut.toUtf8().size(), 1024);
    {
        auto command = FFMpegCommand::create();
        Outcome o;
        command->mergeVideos({ts, ts2}, longOut, o.processBlock(), o.completionBlock());
        ASSERT_TRUE(o.waitDone());
        EXPECT_EQ(driver->runs().back().last(), longOut);
    }

    // Subtitle embedding: one input, map and language per generator.
    QVASSGenerater en, fr;
    // The other generator sets no language, and the expected words show that it then counts as
    // "en".
    fr.setLanguage(QStringLiteral("fr"));
    en.addSubtitle(QStringLiteral("Dialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,hi"));
    fr.addSubtitle(QStringLiteral("Dialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,salut"));
    // Both generators are ended before their output paths are used as inputs of the command.
    ASSERT_TRUE(en.end());
    ASSERT_TRUE(fr.end());
    auto command = FFMpegCommand::create();
    Outcome o;
    command->addSubtitlesWithInputPath(mp4, {en, fr}, out, o.processBlock(), o.completionBlock());
    ASSERT_TRUE(o.waitDone());
    // Input 0 is the video, input 1 the first subtitle file and input 2 the second, hence the maps
    // 1 and 2. The metadata counts the output's subtitle streams from 0, so its numbers are one
    // lower.
    const QStringList expected =
        QStringList{"ffmpeg"} + wl + QStringList{mp4} + wl + QStringList{en.outputPath()} + wl +
        QStringList{fr.outputPath(), "-map", "0:0", "-map", "0:1", "-map", "1", "-map", "2", "-c:a", "copy",
                    "-c:v", "copy", "-c:s", "copy", "-metadata:s:s:0", "language=en", "-metadata:s:s:1",
                    "language=fr", out};
    EXPECT_EQ(driver->runs().back(), expected);
}

TEST_F(FFMpegCommandTest, ConcatOfMp4PartsGoesThroughAListOfParts)
{
    QV_REQUIRE_FIXTURE(mp4, "pattern.mp4");
    const QString dir = QVTest::makeTempDir();
    // The apostrophe is there to test the quoting inside the list file.
    const QString quoted = dir + QStringLiteral("/it's.mp4");
    ASSERT_TRUE(QFile::copy(mp4, quoted));
    QByteArray list;
    // The list exists just for the length of the run, so it has to be read while the driver is at
    // work. The driver has already recorded the current words by then.
    driver->duringRun = [&] {
        const QStringList words = driver->runs().back();
        QFile f(words.at(words.indexOf(QStringLiteral("-i")) + 1));
        if (f.open(QIODevice::ReadOnly)) list = f.readAll();
    };
    auto command = FFMpegCommand::create();
    Outcome o;
    command->mergeVideos({mp4, quoted}, dir + QStringLiteral("/joined.mp4"), o.processBlock(), o.completionBlock());
    ASSERT_TRUE(o.waitDone());
    const QStringList words = driver->runs().back();
    // The fixed positions below rely on this count: seven leading words, -i at 7, the list's path
    // at 8 and three words from 9 on.
    ASSERT_EQ(words.size(), 12);
    // The concat reader accepts absolute paths in a list only with -safe 0.
    EXPECT_EQ(words.mid(0, 7), (QStringList{"ffmpeg", "-f", "concat", "-safe", "0", "-protocol_whitelist", "file"}));
    EXPECT_EQ(words.mid(9), (QStringList{"-c", "copy", dir + "/joined.mp4"}));
    // Each part's line is followed by its length; the digits after the point are left open.
    EXPECT_TRUE(list.startsWith("ffconcat version 1.0\nfile '" + mp4.toUtf8() + "'\nduration 4."));
    // A quoted name cannot hold an apostrophe directly, so the quotes are closed, an escaped
    // apostrophe is written and the quotes are opened again.
    EXPECT_TRUE(list.contains("file '" + dir.toUtf8() + "/it'\\''s.mp4'\n"));
    // The list is removed once the run has ended.
    EXPECT_FALSE(QFileInfo::exists(words.at(8)));
}

TEST_F(FFMpegCommandTest, RefusedWordsAndEarlyErrorsRunNothing)
{
    QV_REQUIRE_FIXTURE(mp4, "pattern.mp4");
    QV_REQUIRE_FIXTURE(m4a, "tone.m4a");
    const QString dir = QVTest::makeTempDir();
    // A playlist that would make the library read another file.
    const QString playlist = dir + QStringLiteral("/list.m3u8");
    {
        // The inner block closes the file, so its text is on disk before a command reads it.
        QFile f(playlist);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4.0,\n" + QVTest::fixture("pattern.ts").toUtf8() +
                "\n#EXT-X-ENDLIST\n");
    }
    const QString concatList = dir + QStringLiteral("/parts.ffconcat");
    {
        QFile f(concatList);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The list names a real, readable video, so a refusal can come only from what kind of file
        // it is.
        f.write("ffconcat version 1.0\nfile '" + mp4.toUtf8() + "'\n");
    }
    const QString junk = dir + QStringLiteral("/junk.mp4");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file exists and has a valid path, so it gets past those checks and fails when it is
        // opened as media.
        f.write("hello, this is no media file");
    }
    const QString out = dir + QStringLiteral("/out.mp4");
    const QString missing = dir + QStringLiteral("/missing.ts");
    struct Job {
        const char* name;
        std::function<void(FFMpegCommand&, Outcome&)> start;
        const char* message;  // a prefix of the expected message
    };
    // The returned function holds copies of both arguments, because they are gone by the time the
    // job is started.
    auto merge = [&](QStringList in, QString o) {
        return [in, o](FFMpegCommand& c, Outcome& r) { c.mergeVideos(in, o, r.processBlock(), r.completionBlock()); };
    };
    const std::vector<Job> jobs = {
        {"separator in a path", merge({mp4 + "!#$-y"}, out), "invalid path for a command line"},
        {"relative input", merge({QStringLiteral("pattern.mp4")}, out), "invalid path for a command line"},
        {"option as output",
         [&](FFMpegCommand& c, Outcome& r) { c.separateWithVideoPath(mp4, "-y", r.processBlock(), r.completionBlock()); },
         "invalid path for a command line"},
        {"bar in a concatenated path", merge({mp4 + "|/etc/passwd"}, out), "invalid path for a command line"},
        {"option as a concatenation output", merge({mp4}, "-f"), "invalid path for a command line"},
        {"relative mux output",
         [&](FFMpegCommand& c, Outcome& r) {
             c.mergeVideoWithVideoPath(mp4, m4a, "out.mp4", r.processBlock(), r.completionBlock());
         },
         "invalid path for a command line"},
        {"separator in a trim output",
         [&](FFMpegCommand& c, Outcome& r) {
             // The default range plays no part here: the output path must be refused first.
             c.trimVideoWithPath(mp4, CMTimeRange{}, 0, 0, out + "!#$-y", r.processBlock(), r.completionBlock());
         },
         "invalid path for a command line"},
        {"channel name that is an option",
         [&](FFMpegCommand& c, Outcome& r) {
             // A channel name that is not known must be refused, not handed on, since ffmpeg would
             // read this one as an option.
             c.speedConvertVideoWithInputPath(mp4, out, "AAC", 44100, 128, "-map", CMTimeRange{}, r.processBlock(),
                                              r.completionBlock());
         },
         "invalid name for a command line"},
        {"missing part", merge({mp4, missing}, out), "is not exist!"},
        {"unopenable part", merge({junk}, out), "stream can not be opened"},
        {"playlist part", merge({playlist}, out), "input refers to other files"},
        {"concat list as a separation input",
         [&](FFMpegCommand& c, Outcome& r) {
             c.separateWithVideoPath(concatList, out, r.processBlock(), r.completionBlock());
         },
         "input refers to other files"},
        {"mux with a missing file",
         [&](FFMpegCommand& c, Outcome& r) {
             c.mergeVideoWithVideoPath(mp4, missing, out, r.processBlock(), r.completionBlock());
         },
         "videoPath or audioPath not exist"},
        {"trim of a missing file",
         [&](FFMpegCommand& c, Outcome& r) {
             c.trimVideoWithPath(missing, CMTimeRange{}, 0, 0, out, r.processBlock(), r.completionBlock());
         },
         "videoPath not exist"},
        {"codec word that is an option",
         [&](FFMpegCommand& c, Outcome& r) {
             c.convertAudioWithInputPath(m4a, out, "-f", 44100, 128, "Stereo", CMTimeRange{}, r.processBlock(),
                                         r.completionBlock());
         },
         "invalid name for a command line"},
        {"speed convert of a missing file",
         [&](FFMpegCommand& c, Outcome& r) {
             c.speedConvertVideoWithInputPath(missing, out, QString(), 0, 0, "Stereo", CMTimeRange{},
                                              r.processBlock(), r.completionBlock());
         },
         "input file not exist"},
    };
    for (const Job& job : jobs) {
        auto command = FFMpegCommand::create();
        Outcome o;
        job.start(*command, o);
        // Reported at once, on the calling thread.
        EXPECT_EQ(o.completions, 1) << job.name;
        // The expected text may stand anywhere in the reported message, so a message may add
        // details such as the path.
        EXPECT_TRUE(o.message().contains(QString::fromLatin1(job.message))) << job.name << ": " << qPrintable(o.message());
    }
    // One check after the loop covers all jobs: a single run by one of them would leave an entry
    // here.
    EXPECT_TRUE(driver->runs().empty());
    // Asks the check directly: both files that refer to others are refused, while a plain MP4
    // opens.
    EXPECT_TRUE(FFMpegInputCheck::open(playlist).refused);
    EXPECT_TRUE(FFMpegInputCheck::open(concatList).refused);
    EXPECT_TRUE(FFMpegInputCheck::open(mp4).opened);
}

TEST_F(FFMpegCommandTest, TrimDeletingARangeChainsItsSteps)
{
    QV_REQUIRE_FIXTURE(mp4, "pattern.mp4");
    QV_REQUIRE_FIXTURE(ts, "pattern.ts");
    const QString dir = QVTest::makeTempDir();
    // The input counts as 5 and the status at 4 s also gives 5, so each scripted run reports 5/5 =
    // 1.
    driver->stderrText = script("00:00:04.00", {"00:00:04.00"});
    // Each scripted run "writes" its output as a copy of a transport stream, so that the join finds its parts.
    driver->duringRun = [&] {
        // The output is usually the last word, but a conversion puts -y after it.
        QStringList words = driver->runs().back();
        if (words.last() == QStringLiteral("-y")) words.removeLast();
        // QFile::copy does not overwrite, so a file already at that path has to go first.
        QFile::remove(words.last());
        QFile::copy(ts, words.last());
    };
    auto command = FFMpegCommand::create();
    Outcome o;
    // The 1 before the length asks for the range to be deleted: it runs from second 1 to second 2
    // of 4, which leaves 0 to 1 and 2 to 4.
    command->trimVideoWithPath(mp4, CMTimeRange::make(CMTime::make(1, 1), CMTime::make(1, 1)), 1, 4.0f,
                               dir + "/cut.ts", o.processBlock(), o.completionBlock());
    command.reset();  // the registry and the chain keep it
    ASSERT_TRUE(o.waitDone());
    EXPECT_FALSE(o.error.has_value()) << qPrintable(o.message());
    const std::vector<QStringList> runs = driver->runs();
    // Two parts, each trimmed into an MP4 and converted into a transport stream, then joined.
    ASSERT_EQ(runs.size(), 5u);
    // Runs 0 and 2 are the trims. The first starts at 0 and lasts 1 s; the second starts at 1 + 1
    // = 2 s and lasts 4 - 2 = 2 s. Word 8 is the one after -t.
    EXPECT_EQ(runs[0].mid(1, 2), (QStringList{"-ss", "00:00:00.000"}));
    EXPECT_EQ(runs[0].at(8), QStringLiteral("00:00:01.000"));
    EXPECT_EQ(runs[2].mid(1, 2), (QStringList{"-ss", "00:00:02.000"}));
    EXPECT_EQ(runs[2].at(8), QStringLiteral("00:00:02.000"));
    // The join must name the outputs of runs 1 and 3 in that order; each is the last word but one,
    // before -y.
    EXPECT_EQ(runs[4].at(4), QStringLiteral("concat:") + runs[1].at(runs[1].size() - 2) + QLatin1Char('|') +
                                 runs[3].at(runs[3].size() - 2));
    EXPECT_TRUE(QFileInfo::exists(dir + "/cut.ts"));
    // The intermediate files are gone.
    for (size_t i : {0u, 2u}) EXPECT_FALSE(QFileInfo::exists(runs[i].last()));
    for (size_t i : {1u, 3u}) EXPECT_FALSE(QFileInfo::exists(runs[i].at(runs[i].size() - 2)));
    ASSERT_FALSE(o.progress.empty());
    EXPECT_FLOAT_EQ(o.progress.back(), 1.0f);
    // Five runs report through one block, and the value the caller sees must still never fall when
    // the next run begins.
    for (size_t i = 1; i < o.progress.size(); ++i) EXPECT_GE(o.progress[i], o.progress[i - 1]);
}

} // namespace

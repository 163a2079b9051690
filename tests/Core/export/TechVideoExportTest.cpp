#include <csignal>
#include <sys/resource.h>

#include <mutex>

#include <QFile>

#include <gtest/gtest.h>

#include "TechVideoExportTestSupport.h"
#include "foundation/Paths.h"

using namespace exporttest;

namespace {

constexpr int kFrameTolerance = 14; // colour error of a 4:2:0 round trip through a lossy encoder

struct SizeCase {
    QSizeF project;
    QSizeF requested;
    bool keep;
    QSizeF expected; // empty: the size error
};

// A writer that keeps what the job hands it and ends as told.
struct RecordingWriter : TechExportWriter {
    struct Record {
        std::mutex lock;
        QList<TechExportWriterKind> kinds;
        TechExportWriterSettings settings;
        int pictures = 0;
        int64_t audioFrames = 0;
        int finishes = 0;
        std::optional<QString> finishFailure;
    };
    RecordingWriter(std::shared_ptr<Record> record) : record(std::move(record)) {}
    bool open(const TechExportWriterSettings& s, Events) override
    {
        std::scoped_lock guard(record->lock);
        record->settings = s;
        return true;
    }
    bool takesPlanes() const override { return false; }
    bool writePicture(const std::shared_ptr<PixelBuffer>& picture, double) override
    {
        std::scoped_lock guard(record->lock);
        if (picture && picture->pixelFormat() == kPixelFormat32BGRA) ++record->pictures;
        return true;
    }
    void writeAudio(const float*, int64_t frames, int, int, double) override
    {
        std::scoped_lock guard(record->lock);
        record->audioFrames += frames;
    }
    void finish(Done done, Progress) override
    {
        std::optional<QString> failure;
        {
            std::scoped_lock guard(record->lock);
            ++record->finishes;
            failure = record->finishFailure;
        }
        done(failure);
    }
    void cancel() override {}
    std::shared_ptr<Record> record;
};

} // namespace

// The job chooses its writer once, by the file it writes, and hands that writer every picture (in the layout
// the writer takes) and every sound sample, then ends it; the writer's failure to end is the export's.
TEST(TechVideoExportTest, TheWriterIsChosenOnceAndGetsEverything)
{
    QV_REQUIRE_FIXTURE(tone, "tone48.wav");
    struct Case {
        const char* extension;
        const char* videoCodec; // null: the GIF mode
        TechExportWriterKind kind;
        bool fails;
    };
    const Case cases[] = {
        {"gif", nullptr, TechExportWriterKind::Gif, false},
        {"mp4", "H264", TechExportWriterKind::AssetWriter, false},
        {"mkv", "H264", TechExportWriterKind::MediaLibrary, false},
        {"avi", "MPEG-4", TechExportWriterKind::MediaLibrary, true},
    };
    const double seconds = 1.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        auto record = std::make_shared<RecordingWriter::Record>();
        if (c.fails) record->finishFailure = QStringLiteral("the trailer did not go");
        auto source = std::make_shared<ColourSource>(QSizeF(320, 240));
        auto job = TechVideoExport::initWithProject(
            makeProject(seconds), [source](const std::shared_ptr<QVProject>&, QSizeF, float) { return source; },
            [record](TechExportWriterKind kind) {
                std::scoped_lock guard(record->lock);
                record->kinds.append(kind);
                return std::make_unique<RecordingWriter>(record);
            });
        Reports reports;
        const QString out = QVTest::makeTempDir() + "/chosen." + c.extension;
        if (c.videoCodec)
            job->exportWithPath(out, QSizeF(320, 240), 25, QString::fromLatin1(c.videoCodec), 2000,
                                QStringLiteral("AAC"), 128, 48000, QStringLiteral("Stereo"), reports.progressBlock(),
                                reports.completedBlock());
        else
            job->exportGifWithPath(out, QSizeF(320, 240), 25, reports.progressBlock(), reports.completedBlock());
        ASSERT_TRUE(reports.waitDone());
        EXPECT_EQ(reports.success, !c.fails);
        if (c.fails) {
            EXPECT_EQ(reports.message(), QStringLiteral("the trailer did not go"));
        }
        std::scoped_lock guard(record->lock);
        EXPECT_EQ(record->kinds, QList<TechExportWriterKind>{c.kind});
        EXPECT_EQ(record->settings.path, out);
        EXPECT_EQ(record->settings.size, QSizeF(320, 240));
        EXPECT_EQ(record->pictures, 25);
        EXPECT_EQ(source->yuvRequests(), 0); // the writer takes BGRA
        EXPECT_EQ(record->audioFrames, c.videoCodec ? 48000 : 0);
        EXPECT_EQ(record->finishes, 1);
    }
}

TEST(TechVideoExportTest, ExportSizeFitsWithEvenSidesAndKeepsTheSourceSize)
{
    const SizeCase cases[] = {
        {{1920, 1080}, {1280, 720}, false, {1280, 720}},
        {{1000, 1000}, {1280, 720}, false, {720, 720}},
        {{1080, 1920}, {1080, 1920}, false, {1080, 1920}}, // a phone picture keeps its size: never padded
        {{1079, 1919}, {1079, 1919}, false, {1080, 1920}}, // odd sides rounded to even
        {{1080, 1920}, {1280, 720}, false, {404, 720}},    // 202.5 rounds to even
        {{1920, 1080}, {352, 288}, true, {352, 288}},      // H.263: the request as it is
        {{1920, 1080}, {1, 720}, false, {}},
        {{0, 0}, {1280, 720}, false, {}},
    };
    for (const SizeCase& c : cases) {
        const auto size = TechVideoExport::fitExportSize(c.project, c.requested, c.keep);
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(size) << c.project.width() << "x" << c.project.height();
        } else {
            ASSERT_TRUE(size);
            EXPECT_EQ(*size, c.expected) << c.project.width() << "x" << c.project.height() << " into "
                                         << c.requested.width() << "x" << c.requested.height();
        }
    }
    const float in[] = {-2.0f, -1.0f, 0.0f, 1.0f, 3.0f};
    int16_t out[5];
    TechVideoExport::shortSamplesFromFloat(in, out, 5);
    EXPECT_EQ(out[0], -32768);
    EXPECT_EQ(out[1], -32768);
    EXPECT_EQ(out[2], -1);
    EXPECT_EQ(out[3], 32766);
    EXPECT_EQ(out[4], 32766);
}

namespace {

struct RoadCase {
    const char* extension;
    const char* videoCodec;
    const char* audioCodec;
    float fps;
    bool systemWriter;
    bool interleaved;
    bool planes; // pictures asked for as 4:2:0 planes rather than BGRA
    const char* probedVideo;
};

} // namespace

// The whole road with a drawing source: the right encoder per file, the size and rate, every frame once,
// sound of the whole length, the pictures where they belong, and the reports in order on the main queue.
TEST(TechVideoExportTest, ExportsPicturesAndSoundThroughEitherEncoder)
{
    QV_REQUIRE_FIXTURE(tone, "tone48.wav");
    const RoadCase cases[] = {
        {"mp4", "H264", "AAC", 30, true, true, true, "h264"},
        {"mov", "Apple ProRes 422", "AAC", 25, true, true, false, "prores"},
        {"mkv", "H264", "AAC", 30, false, true, true, "h264"},
        {"avi", "MPEG-4", "MPEG Audio", 24, false, true, true, "mpeg4"},
    };
    const double seconds = 2.0;
    for (const RoadCase& c : cases) {
        SCOPED_TRACE(c.extension);
        auto project = makeProject(seconds);
        auto source = std::make_shared<ColourSource>(QSizeF(320, 240));
        auto job = makeJob(project, source);
        QVWaterMark mark;
        job->setWaterMark(mark);
        double fakeNow = 0;
        job->setClock([&fakeNow] { return fakeNow += 1.0; });
        Reports reports;
        const QString out = QVTest::makeTempDir() + "/road." + c.extension;
        job->exportWithPath(out, QSizeF(320, 240), c.fps, c.videoCodec, 2000, c.audioCodec, 128, 48000,
                            QStringLiteral("Stereo"), reports.progressBlock(), reports.completedBlock());
        ASSERT_TRUE(reports.waitDone());
        QVTest::pumpFor(200);
        ASSERT_TRUE(reports.success) << qPrintable(reports.message());
        EXPECT_EQ(reports.completions, 1);
        EXPECT_TRUE(reports.onMainThread);
        EXPECT_EQ(job->isSystemSupport(), c.systemWriter);
        EXPECT_EQ(job->isWriteMediaSync(), c.interleaved);
        EXPECT_TRUE(source->sawWaterMark());

        // One request per output frame, as planes for every encoder but ProRes (4:2:2 from BGRA).
        const int frames = int(std::lround(seconds * c.fps));
        const auto requests = source->requests();
        ASSERT_EQ(int(requests.size()), frames);
        EXPECT_DOUBLE_EQ(requests[1], 1.0 / c.fps);
        EXPECT_EQ(source->yuvRequests(), c.planes ? frames : 0);

        // Progress rises to exactly 1; over the frames (one tick of the clock each) the time left is positive
        // and falls.
        ASSERT_GE(reports.progress.size(), 3u);
        EXPECT_TRUE(std::is_sorted(reports.progress.begin(), reports.progress.end()));
        EXPECT_FLOAT_EQ(reports.progress.back(), 1.0f);
        EXPECT_FLOAT_EQ(reports.remaining.back(), 0.0f);
        for (size_t i = 2; i + 1 < reports.progress.size(); ++i) {
            if (reports.progress[i] <= reports.progress[i - 1] || reports.progress[i] >= 0.85f) continue;
            EXPECT_GT(reports.remaining[i], 0.0f) << i;
            EXPECT_LE(reports.remaining[i], reports.remaining[i - 1]) << i;
        }

        const Probed p = probe(out);
        EXPECT_EQ(p.videoCodec, c.probedVideo);
        EXPECT_EQ(p.width, 320);
        EXPECT_EQ(p.height, 240);
        EXPECT_EQ(p.frameRate, QStringLiteral("%1/1").arg(int(c.fps)));
        EXPECT_EQ(p.frames, frames);
        EXPECT_NEAR(p.duration, seconds, 1.0 / c.fps + 0.03);
        EXPECT_NEAR(p.audioDuration > 0 ? p.audioDuration : p.duration, seconds, 0.06);
        EXPECT_EQ(p.channels, 2);
        EXPECT_NEAR(meanVolume(out), meanVolume(tone), 3.0); // the tone, not silence

        for (double t : {0.5, 1.5}) {
            const QByteArray rgb = decodedPicture(out, t, 320, 240);
            ASSERT_FALSE(rgb.isEmpty()) << t;
            EXPECT_TRUE(near(pixelAt(rgb, 320, 60, 120), leftColourAt(t), kFrameTolerance)) << t;
            EXPECT_TRUE(near(pixelAt(rgb, 320, 260, 120), kRight, kFrameTolerance)) << t;
        }
    }
}

// Frames that never come are skipped after the time-out, failed frames are skipped, a second completion
// of one request changes nothing, and a dropped warm-up preview does not hold the export back.
TEST(TechVideoExportTest, MissingFailedAndRepeatedFramesStillEndTheExport)
{
    auto project = makeProject(1.0, QSizeF(320, 240), false); // no overlay: the warm-up preview is asked for
    auto source = std::make_shared<ColourSource>(QSizeF(320, 240));
    source->neverComplete = {3};
    source->failing = {5};
    source->duplicates = true;
    source->dropPreview = true;
    auto job = makeJob(project, source);
    job->setFrameTimeout(0.5);
    Reports reports;
    const QString out = QVTest::makeTempDir() + "/gaps.mkv";
    job->exportWithPath(out, QSizeF(320, 240), 30, "H264", 2000, "AAC", 128, 48000, "Stereo", reports.progressBlock(),
                        reports.completedBlock());
    ASSERT_TRUE(reports.waitDone());
    ASSERT_TRUE(reports.success) << qPrintable(reports.message());
    EXPECT_EQ(source->previews.load(), 1);
    EXPECT_EQ(source->requests().size(), 30u);
    const Probed p = probe(out);
    EXPECT_EQ(p.frames, 28);
    const QByteArray rgb = decodedPicture(out, 0.5, 320, 240);
    ASSERT_FALSE(rgb.isEmpty());
    EXPECT_TRUE(near(pixelAt(rgb, 320, 60, 120), leftColourAt(0.5), kFrameTolerance));
    QVTest::pumpFor(300);
    EXPECT_EQ(reports.completions, 1);
}

// A picture reported as not decoded in time is asked for again, never skipped nor replaced by another: asked
// twice more, and the export has every frame in place; still not decoded, and the export fails with a clear
// error and leaves no file.
TEST(TechVideoExportTest, TimedOutPicturesAreAskedForAgainOrFailTheExport)
{
    auto project = makeProject(1.0, QSizeF(320, 240), false);
    {
        auto source = std::make_shared<ColourSource>(QSizeF(320, 240));
        source->timingOut = {4, 5}; // the first two requests for picture 4
        auto job = makeJob(project, source);
        Reports reports;
        const QString out = QVTest::makeTempDir() + "/retried.mkv";
        job->exportWithPath(out, QSizeF(320, 240), 30, "H264", 2000, "AAC", 128, 48000, "Stereo",
                            reports.progressBlock(), reports.completedBlock());
        ASSERT_TRUE(reports.waitDone());
        ASSERT_TRUE(reports.success) << qPrintable(reports.message());
        const auto requests = source->requests();
        ASSERT_EQ(requests.size(), 32u);
        for (int k : {4, 5, 6}) EXPECT_DOUBLE_EQ(requests[size_t(k)], 4.0 / 30);
        EXPECT_EQ(probe(out).frames, 30);
    }
    {
        auto source = std::make_shared<ColourSource>(QSizeF(320, 240));
        source->timingOutFrom = 10;
        auto job = makeJob(project, source);
        Reports reports;
        const QString out = QVTest::makeTempDir() + "/stalled.mkv";
        job->exportWithPath(out, QSizeF(320, 240), 30, "H264", 2000, "AAC", 128, 48000, "Stereo",
                            reports.progressBlock(), reports.completedBlock());
        ASSERT_TRUE(reports.waitDone());
        EXPECT_FALSE(reports.success);
        EXPECT_TRUE(reports.message().contains(QStringLiteral("could not be decoded in time"))) << qPrintable(reports.message());
        EXPECT_EQ(source->requests().size(), size_t(10 + 1 + TechExportFrameSource::kTimedOutRetries));
        EXPECT_TRUE(QVTest::waitUntil([&] { return !QFile::exists(out); }));
        QVTest::pumpFor(300);
        EXPECT_EQ(reports.completions, 1);
    }
}

// Cancel while a frame is in flight: one "stop export" report at once, no output, nothing after it.
TEST(TechVideoExportTest, CancelReportsOnceAndLeavesNoFile)
{
    QV_REQUIRE_FIXTURE(tone, "tone48.wav");
    for (const char* extension : {"mp4", "mkv"}) {
        SCOPED_TRACE(extension);
        auto project = makeProject(2.0);
        auto source = std::make_shared<ColourSource>(QSizeF(320, 240));
        source->gateIndex = 10;
        auto job = makeJob(project, source);
        Reports reports;
        const QString out = QVTest::makeTempDir() + "/cancelled." + extension;
        job->exportWithPath(out, QSizeF(320, 240), 30, "H264", 2000, "AAC", 128, 48000, "Stereo",
                            reports.progressBlock(), reports.completedBlock());
        ASSERT_TRUE(QVTest::waitUntil([&] { return source->reachedGate.load(); }, 30000));
        QVTest::pumpFor(100);
        const size_t progressBefore = reports.progress.size();
        job->cancel();
        EXPECT_EQ(reports.completions, 1); // at once, on the caller's thread
        EXPECT_FALSE(reports.success);
        ASSERT_TRUE(reports.error);
        EXPECT_EQ(reports.error->domain, QStringLiteral("com.errordomain.DodovEde"));
        EXPECT_EQ(reports.message(), QStringLiteral("stop export"));
        EXPECT_TRUE(job->isCancel());
        source->gate.open();
        QVTest::pumpFor(1000);
        EXPECT_EQ(reports.completions, 1);
        EXPECT_EQ(reports.progress.size(), progressBefore);
        EXPECT_FALSE(QFile::exists(out));
        EXPECT_LE(source->requests().size(), 13u); // the loop stopped
        job->cancel();
        EXPECT_EQ(reports.completions, 1);
    }
}

// A size that is not normal fails at once with the old output gone and nothing started; a codec named
// by an audio extension gives a sound-only export at the project's size without a picture request.
TEST(TechVideoExportTest, SizeErrorAndSoundOnlyExports)
{
    QV_REQUIRE_FIXTURE(tone, "tone48.wav");
    const QString dir = QVTest::makeTempDir();
    {
        auto source = std::make_shared<ColourSource>(QSizeF(320, 240));
        auto job = makeJob(makeProject(1.0), source);
        const QString out = dir + "/old.mp4";
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        Reports reports;
        job->exportWithPath(out, QSizeF(1, 720), 30, "H264", 2000, "AAC", 128, 48000, "Stereo", reports.progressBlock(),
                            reports.completedBlock());
        EXPECT_EQ(reports.completions, 1);
        EXPECT_FALSE(reports.success);
        ASSERT_TRUE(reports.error);
        EXPECT_EQ(reports.error->domain, QStringLiteral("dodovede"));
        EXPECT_EQ(reports.message(), QStringLiteral("Export size error"));
        EXPECT_FALSE(QFile::exists(out));
        QVTest::pumpFor(300);
        EXPECT_EQ(reports.completions, 1);
        EXPECT_TRUE(source->requests().empty());
    }
    {
        auto source = std::make_shared<ColourSource>(QSizeF(320, 240));
        auto job = makeJob(makeProject(2.0, QSizeF(640, 360)), source);
        Reports reports;
        const QString out = dir + "/sound.mp3";
        job->exportWithPath(out, QSizeF(1280, 720), 30, "mp3", 0, "MP3", 128, 44100, "Mono", reports.progressBlock(),
                            reports.completedBlock());
        ASSERT_TRUE(reports.waitDone());
        ASSERT_TRUE(reports.success) << qPrintable(reports.message());
        EXPECT_TRUE(job->isOnlyAudio());
        EXPECT_FLOAT_EQ(job->export_fps(), 25.0f);
        EXPECT_EQ(job->exportSize(), QSizeF(640, 360));
        EXPECT_EQ(job->channels(), 1);
        EXPECT_TRUE(source->requests().empty());
        EXPECT_FLOAT_EQ(reports.progress.back(), 1.0f);
        const Probed p = probe(out);
        EXPECT_TRUE(p.videoCodec.isEmpty());
        EXPECT_EQ(p.audioCodec, QStringLiteral("mp3"));
        EXPECT_EQ(p.sampleRate, 44100);
        EXPECT_NEAR(p.duration, 2.0, 0.08);
        EXPECT_GT(meanVolume(out), meanVolume(tone) - 3.0); // sound, not silence (the mono fold adds both sides)
    }
    {
        // MPEG audio at 24 kbit/s is written at 64 (the extension's case does not matter).
        auto job = makeJob(makeProject(1.0), std::make_shared<ColourSource>(QSizeF(320, 240)));
        Reports reports;
        const QString out = dir + "/sound.MP2";
        job->exportWithPath(out, QSizeF(320, 240), 30, "", 0, "MPEG Audio", 24, 48000, "Stereo", reports.progressBlock(),
                            reports.completedBlock());
        ASSERT_TRUE(reports.waitDone());
        ASSERT_TRUE(reports.success) << qPrintable(reports.message());
        EXPECT_EQ(probe(out).audioBitRate, 64000);
    }
}

// A writer that fails part-way (the file cannot grow) ends the export with one failure and no output.
TEST(TechVideoExportTest, EncoderFailureMidExportIsReportedOnce)
{
    QV_REQUIRE_FIXTURE(tone, "tone48.wav");
    for (const char* extension : {"mkv", "mov"}) {
        SCOPED_TRACE(extension);
        auto source = std::make_shared<ColourSource>(QSizeF(320, 240));
        auto job = makeJob(makeProject(3.0), source);
        Reports reports;
        const QString out = QVTest::makeTempDir() + "/full." + extension;
        {
            FileSizeLimit limit(100 * 1024); // the uncompressed sound alone needs 576 kB
            job->exportWithPath(out, QSizeF(320, 240), 30, "H264", 2000, "Linear PCM", 0, 48000, "Stereo",
                                reports.progressBlock(), reports.completedBlock());
            ASSERT_TRUE(reports.waitDone());
        }
        QVTest::pumpFor(300);
        EXPECT_EQ(reports.completions, 1);
        EXPECT_FALSE(reports.success);
        ASSERT_TRUE(reports.error);
        EXPECT_EQ(reports.error->domain, QStringLiteral("dodovEDE"));
        EXPECT_FALSE(reports.message().isEmpty());
        EXPECT_FALSE(QFile::exists(out));
    }
}

// The asset writer's first error ends the export there: the rest of a long project is never asked for, and
// the partial and temporary files go.
TEST(TechVideoExportTest, AnAssetWriterFailureInTheFirstFramesEndsTheExportThere)
{
    const double seconds = 120;
    auto source = std::make_shared<ColourSource>(QSizeF(320, 240));
    source->noise = true; // pictures that fill the file fast
    auto job = makeJob(makeProject(seconds, QSizeF(320, 240), false), source);
    Reports reports;
    const QString out = QVTest::makeTempDir() + "/early.mp4";
    const QString temporary = Paths::temporarySubfolder(QStringLiteral("ExportTempFile"));
    {
        FileSizeLimit limit(256 * 1024); // a few pictures' worth
        job->exportWithPath(out, QSizeF(320, 240), 30, "H264", 8000, "Linear PCM", 0, 48000, "Stereo",
                            reports.progressBlock(), reports.completedBlock());
        ASSERT_TRUE(reports.waitDone(120000));
    }
    const size_t askedAtTheEnd = source->requests().size();
    QVTest::pumpFor(300);
    EXPECT_EQ(reports.completions, 1);
    EXPECT_FALSE(reports.success);
    EXPECT_TRUE(reports.message().contains(QLatin1String("File too large"))) << qPrintable(reports.message());
    // 3600 pictures in the project; the failure comes within the first second or so of them.
    EXPECT_LT(askedAtTheEnd, size_t(seconds * 30 / 10)) << "the loop went on after the writer failed";
    ASSERT_TRUE(QVTest::waitUntil([&] { return QDir(temporary).isEmpty(); }, 10000))
        << qPrintable(QDir(temporary).entryList(QDir::Files).join(' '));
    EXPECT_FALSE(QFile::exists(out));
}

// An encoder that cannot open reports its own reason once, on the main queue, and nothing is started.
TEST(TechVideoExportTest, EncoderThatCannotOpenIsReportedOnce)
{
    auto source = std::make_shared<ColourSource>(QSizeF(320, 240));
    auto job = makeJob(makeProject(1.0, QSizeF(320, 240), false), source);
    Reports reports;
    const QString out = QVTest::makeTempDir() + "/refused.mkv";
    job->exportWithPath(out, QSizeF(320, 240), 30, "NOT A CODEC", 2000, "AAC", 128, 48000, "Stereo",
                        reports.progressBlock(), reports.completedBlock());
    EXPECT_EQ(reports.completions, 0); // not on the caller's thread
    ASSERT_TRUE(reports.waitDone());
    QVTest::pumpFor(300);
    EXPECT_EQ(reports.completions, 1);
    EXPECT_TRUE(reports.onMainThread);
    EXPECT_FALSE(reports.success);
    ASSERT_TRUE(reports.error);
    EXPECT_EQ(reports.error->domain, QStringLiteral("dodovEDE"));
    EXPECT_TRUE(reports.message().startsWith(QStringLiteral("FFmpeg findn't video encoder"))) << qPrintable(reports.message());
    EXPECT_TRUE(source->requests().empty());
    EXPECT_FALSE(QFile::exists(out));
}

// The time left follows the recent pace: pictures that turn three times as costly half way through (a busier
// stretch of the film) are counted at their new cost, where a straight line from the start promises about
// two thirds of the time that is really left.
TEST(TechVideoExportTest, TheTimeLeftFollowsTheRecentPace)
{
    const double seconds = 10.0;
    const int fps = 30;
    const int frames = int(seconds * fps);
    auto project = makeProject(seconds, QSizeF(64, 48));
    auto source = std::make_shared<ColourSource>(QSizeF(64, 48));
    auto job = makeJob(project, source);
    // The clock of the run: one second per picture asked for in the first half, three in the second.
    auto clockAt = [frames](double asked) { return asked <= frames / 2 ? asked : frames / 2 + 3 * (asked - frames / 2); };
    job->setClock([&] { return clockAt(double(source->requests().size())); });
    Reports reports;
    const QString out = QVTest::makeTempDir() + "/pace.mkv";
    job->exportWithPath(out, QSizeF(64, 48), fps, "H264", 200, "AAC", 64, 48000, "Stereo", reports.progressBlock(),
                        reports.completedBlock());
    ASSERT_TRUE(reports.waitDone());
    ASSERT_TRUE(reports.success) << qPrintable(reports.message());
    const double end = clockAt(frames);
    int checked = 0;
    for (size_t i = 0; i < reports.progress.size(); ++i) {
        const float p = reports.progress[i];
        if (p < 0.7f || p > 0.85f) continue;
        // The pictures' share of the progress is 0.99; what is left after the pictures reported so far.
        const double left = end - clockAt(p / 0.99 * frames);
        // Within the pictures in flight between the source's requests (which drive this clock) and the reports:
        // up to about fifteen, three seconds each. A straight line from the start is 90 to 120 s short between
        // 0.7 and 0.78, below this bound. Above it, a loaded machine may let the requests run further ahead for
        // a while (the queue ahead and the encoder's frame threads fill up), which only adds to the clock's
        // recent pace: up to about forty pictures more.
        EXPECT_GE(reports.remaining[i], left - (0.1 * left + 45.0)) << "at " << p;
        EXPECT_LE(reports.remaining[i], left + 0.1 * left + 45.0 + 40 * 3.0) << "at " << p;
        ++checked;
    }
    EXPECT_GT(checked, 5);
}

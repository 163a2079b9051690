// Conversions end to end: fixture files imported into tasks, converted one at a time through the queue with
// the real export, and the outputs read back with ffprobe; files that break before their turn; the merge of
// two tasks into one file.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include "../../Core/export/TechVideoExportTestSupport.h"
#include "BrokenMedia.h"
#include "QVTestSupport.h"
#include "av/MediaInputGuard.h"
#include "foundation/LatestFileWriter.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Paths.h"
#include "model/QVProject.h"
#include "model/QVSource.h"
#include "presets/VideoParamsManager.h"
#include "render/QVSourceFrameReader.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/ConvertTask.h"
#include "tasks/ConvertTaskImport.h"
#include "tasks/TechConvertExport.h"
#include "tasks/TechConvertMerge.h"
#include "tasks/VideoParams.h"

namespace {

// One picture at 25 per second, 0.04 s: the tolerance when the length of an output is compared
// with its source.
constexpr double kFrame = 1.0 / 25;
// One AAC or MP3 block of sound beyond the last picture is allowed besides the frame.
constexpr double kSoundBlock = 1152.0 / 44100;

// Every file below `root`, as paths.
QSet<QString> filesBelow(const QString& root)
{
    QSet<QString> files;
    // Links to folders are not followed, since FollowSymlinks is not given, so the walk stays
    // below `root`.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) files.insert(it.next());
    return files;
}

// Joins a manager to the real export and merge, an importer that collects its refusals, and an
// observer that records each task's states. A test imports with importFiles(), gives each task a
// setting, starts the tasks and waits with waitAllEnded(). Before a conversion the setting's
// filePath is a folder; after a success it is the finished file.
class ConvertEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(out.isValid());
        manager.goableOutputParams->filePath = out.path();
        manager.setExportFactory(TechConvertExport::factory());
        manager.setMergeFactory(TechConvertMerge::factory());
        import = ConvertTaskImport::create(manager, QVSourceFrameReader::provider());
        import->importFailedHandle = [this](const QString& message, const QStringList&) { failures.append(message); };
        // Registered without a name and filtered inside, so one token covers the three
        // notifications. The status is read at the moment of the notification, which gives the
        // order of a task's states; an object that is not a task in the list is ignored.
        token = NotificationCenter::defaultCenter().addObserver(QString(), nullptr, nullptr, [this](const Notification& n) {
            if (n.name != QLatin1String(kConvertStatusChangeNoti) && n.name != QLatin1String(kConvertFinishNotification) &&
                n.name != QLatin1String(kConvertFailedNotification))
                return;
            for (const auto& task : manager.convertTasks)
                if (task.get() == n.object) states[task.get()].append(task->status);
        });
    }
    // The observer captures the fixture, so it has to go before the members are destroyed.
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(token); }

    // Imports the files (in this order, so the last is the newest task) and answers their tasks in that order.
    QList<std::shared_ptr<ConvertTask>> importFiles(const QStringList& paths)
    {
        QList<QUrl> urls;
        for (const QString& p : paths) urls.append(QUrl::fromLocalFile(p));
        import->addTaskWithFileURLs(urls);
        // Loading is asynchronous. An idle importer with URLs still waiting is not done, so both
        // conditions are needed.
        EXPECT_TRUE(QVTest::waitUntil([this] { return !import->isLoadingFiles() && import->waitingAddURLs().isEmpty(); },
                                      30000));
        // The manager lists the newest task first, so tasks are matched by path and not by
        // position. A file that gave no task makes the answer shorter, which is why callers check
        // its size before indexing.
        QList<std::shared_ptr<ConvertTask>> tasks;
        for (const QString& p : paths)
            for (const auto& t : manager.convertTasks)
                if (t->filePath == p && !tasks.contains(t)) tasks.append(t);
        // The projects' documents are written off the main thread after the import.
        EXPECT_TRUE(QVTest::waitUntil([&] {
            // Flushed at every poll, because a document may be queued only after an earlier flush.
            // A task without a project has no document to wait for.
            LatestFileWriter::shared().flush();
            return std::all_of(tasks.begin(), tasks.end(), [](const auto& t) {
                return !t->project || QFileInfo::exists(QDir(t->project->projectPath()).filePath(QVProject::kDocumentName));
            });
        }));
        return tasks;
    }
    // Waits until each task has finished or failed and the manager itself reports the end, for up
    // to two minutes. It answers false at the time limit, and a failed conversion still counts as
    // ended, so callers check the status as well.
    bool waitAllEnded(const QList<std::shared_ptr<ConvertTask>>& tasks)
    {
        return QVTest::waitUntil(
            [&] {
                for (const auto& t : tasks)
                    if (t->status != ConvertTask::kFinished && t->status != ConvertTask::kFailed) return false;
                return manager.convertFinish();
            },
            120000);
    }
    // Takes the stock setting for a format, from the sound or the movie presets, and points it at
    // `folder`. The conversion later replaces that folder with the path of its output.
    static std::shared_ptr<VideoParams> preset(const QString& format, bool audio, const QString& folder)
    {
        VideoParamsManager& presets = VideoParamsManager::defaultManager();
        auto p = audio ? presets.defaultAudioParamsWithFormatType(format) : presets.defaultVideoParamsWithFormatType(format);
        p->filePath = folder;
        return p;
    }

    // Members are destroyed in reverse order: the importer goes before the manager it was made
    // with, and the output folder goes last.
    QTemporaryDir out;
    ConvertDataManager manager;
    std::shared_ptr<ConvertTaskImport> import;
    QStringList failures;
    // Keyed by address, as notifications carry the bare object; the pointer serves as an identity
    // only.
    QMap<const ConvertTask*, QList<qint32>> states;
    NotificationToken token;
};

} // namespace

TEST_F(ConvertEndToEndTest, FixturesConvertOneAtATimeToEveryContainer)
{
    QV_REQUIRE_FIXTURE(av, "tasks_av.mp4");
    QV_REQUIRE_FIXTURE(video, "tasks_video.mp4");
    QV_REQUIRE_FIXTURE(rotated, "tasks_rotated.mp4");
    QV_REQUIRE_FIXTURE(sound, "tasks_sound.mp3");
    struct Case {
        QString input;
        const char* format;
        bool audioPreset;
        const char* extension;
        const char* videoCodec; // ffprobe's name; empty: no picture
        const char* audioCodec; // empty: no sound; null: not looked at (a silent track may be written)
        int width, height;       // as shown
    };
    // The rotated file is expected as 180 x 320, the size a viewer sees after the rotation is
    // applied. Tasks are paired with these rows by index, so the inputs must keep this order.
    const Case cases[] = {
        {av, "AVI", false, "avi", "h264", "mp2", 320, 180},
        {video, "MKV", false, "mkv", "h264", nullptr, 320, 180},
        {rotated, "MP4", false, "mp4", "h264", "aac", 180, 320},
        {sound, "MP3", true, "mp3", "", "mp3", 0, 0},
    };
    QStringList inputs;
    for (const Case& c : cases) inputs.append(c.input);
    const QList<std::shared_ptr<ConvertTask>> tasks = importFiles(inputs);
    ASSERT_EQ(tasks.size(), 4);
    ASSERT_TRUE(failures.isEmpty()) << qPrintable(failures.join(' '));
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        ASSERT_TRUE(tasks[i]->project) << cases[i].format;
        // Each task needs a setting of its own, since the path of the finished file is written
        // into it; a shared one would end up naming a single output.
        tasks[i]->outputParams = preset(cases[i].format, cases[i].audioPreset, out.path());
    }

    // What the conversions may touch: the output folder and the private temporary folder.
    const QSet<QString> before = filesBelow(QVTest::testRoot()) + filesBelow(QFileInfo(av).path());
    // Convert all, in list order (newest first): one runs, the others wait.
    for (auto it = tasks.rbegin(); it != tasks.rend(); ++it) manager.startConvertWithTask(*it);
    // Checked before the event loop runs again: the first start takes effect within the call, and
    // the later ones only queue.
    EXPECT_EQ(tasks.last()->status, ConvertTask::kConverting);
    for (qsizetype i = 0; i + 1 < tasks.size(); ++i) EXPECT_EQ(tasks[i]->status, ConvertTask::kWaiting);
    ASSERT_TRUE(waitAllEnded(tasks));
    // Listed before the outputs are probed, so only files present at the end of the conversions
    // are judged.
    const QSet<QString> after = filesBelow(QVTest::testRoot()) + filesBelow(QFileInfo(av).path());

    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const Case& c = cases[i];
        const ConvertTask& task = *tasks[i];
        SCOPED_TRACE(c.format);
        // States 1, 2 and 3 are waiting, converting and finished. The last of the four tasks (i =
        // 3) was started first and never waited, so it has 2, 3; the other three have 1, 2, 3.
        const QList<qint32> expected = i + 1 == tasks.size() ? QList<qint32>{2, 3} : QList<qint32>{1, 2, 3};
        EXPECT_EQ(states.value(&task), expected);
        ASSERT_EQ(task.status, ConvertTask::kFinished);
        const QString output = task.outputParams->filePath.value_or(QString());
        EXPECT_EQ(QFileInfo(output).path(), out.path());
        EXPECT_EQ(QFileInfo(output).fileName(), task.fileName + QLatin1Char('.') + c.extension);
        EXPECT_EQ(task.progress, 1.0f);

        const exporttest::Probed source = exporttest::probe(c.input);
        const exporttest::Probed p = exporttest::probe(output);
        EXPECT_EQ(p.videoCodec, QString(c.videoCodec));
        if (c.audioCodec) {
            EXPECT_EQ(p.audioCodec, QString(c.audioCodec));
        }
        // An empty codec name marks a row without a picture, where size and picture length mean
        // nothing.
        if (*c.videoCodec) {
            EXPECT_EQ(p.width, c.width);
            EXPECT_EQ(p.height, c.height);
            // When ffprobe gives no length for the picture track, the length of the whole file
            // stands in. The tolerance is 0.04 + 0.001 = 0.041 s.
            EXPECT_NEAR(p.videoDuration > 0 ? p.videoDuration : p.duration, source.videoDuration, kFrame + 1e-3);
        }
        // The sound may run past the last picture by one block: 0.04 + 0.026 gives about 0.066 s.
        EXPECT_NEAR(p.duration, source.duration, kFrame + kSoundBlock);
        // The pointer may be null (sound not looked at) or point to an empty name (no sound), so
        // it is tested before it is read.
        if (c.audioCodec && *c.audioCodec) {
            EXPECT_EQ(p.channels, 2);
            EXPECT_NEAR(exporttest::meanVolume(output), exporttest::meanVolume(c.input), 3.0); // the tone, not silence
        }
    }

    // Each successful setting is recorded, the latest first.
    const auto recent = VideoParamsManager::defaultManager().recentRecords();
    ASSERT_GE(recent.size(), 1u);
    // The first task in this list was the last to be converted, so its setting must be at the
    // front.
    EXPECT_EQ(recent.front()->ID, tasks.first()->outputParams->ID);
    EXPECT_EQ(recent.front()->filePath, tasks.first()->outputParams->filePath);

    const QString temporary = Paths::temporaryFolder();
    for (const QString& file : after) {
        if (before.contains(file)) continue;
        EXPECT_TRUE(file.startsWith(out.path() + '/') || file.startsWith(temporary + '/')) << qPrintable(file);
    }
}

// A movie container that holds only sound is imported as a sound file (no refusal, the music picture) and
// converts to a sound format and to a movie format with the sound's length and level.
TEST_F(ConvertEndToEndTest, SoundOnlyMovieFilesConvertLikeSoundFiles)
{
    QV_REQUIRE_FIXTURE(mp4, "tasks_sound.mp4");
    QV_REQUIRE_FIXTURE(mov, "tasks_sound.mov");
    struct Case {
        QString input;
        const char* format;
        bool audioPreset;
        const char* audioCodec;
    };
    const Case cases[] = {
        {mp4, "MP3", true, "mp3"},
        {mp4, "MP4", false, "aac"},
        {mov, "MP3", true, "mp3"},
    };
    // One task per case: the same file twice is one task, so the second case of a file gets a copy.
    QTemporaryDir in;
    ASSERT_TRUE(in.isValid());
    QStringList inputs;
    for (qsizetype i = 0; i < std::size(cases); ++i) {
        // Gives case0.mp4, case1.mp4 and case2.mov. The suffix is kept so that the files still
        // arrive as movie files.
        inputs.append(QDir(in.path()).filePath(QStringLiteral("case%1.%2").arg(i).arg(QFileInfo(cases[i].input).suffix())));
        ASSERT_TRUE(QFile::copy(cases[i].input, inputs.last()));
    }
    const QList<std::shared_ptr<ConvertTask>> tasks = importFiles(inputs);
    ASSERT_TRUE(failures.isEmpty()) << qPrintable(failures.join(' '));
    ASSERT_EQ(tasks.size(), std::size(cases));
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        SCOPED_TRACE(cases[i].format);
        ASSERT_TRUE(tasks[i]->project);
        // The sound-only nature must be seen at import: no picture support, a single clip of the
        // sound type, and the shared music image as thumbnail.
        EXPECT_FALSE(tasks[i]->inputParams->supportVideo);
        EXPECT_TRUE(tasks[i]->inputParams->supportAudio);
        EXPECT_NEAR(tasks[i]->inputParams->duration, 1.8, 0.05);
        const auto clips = tasks[i]->project->allSources();
        ASSERT_EQ(clips.size(), 1);
        EXPECT_EQ(clips.first()->sourceType(), QVSource::kSourceTypeAudio);
        EXPECT_EQ(tasks[i]->thumbImg, ConvertTaskImport::musicImage());
        tasks[i]->outputParams = preset(cases[i].format, cases[i].audioPreset, out.path());
    }
    for (const auto& t : tasks) manager.startConvertWithTask(t);
    ASSERT_TRUE(waitAllEnded(tasks));
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(QFileInfo(c.input).suffix(), c.format).toStdString());
        ASSERT_EQ(tasks[i]->status, ConvertTask::kFinished);
        const QString output = tasks[i]->outputParams->filePath.value_or(QString());
        const exporttest::Probed source = exporttest::probe(c.input);
        const exporttest::Probed p = exporttest::probe(output);
        EXPECT_EQ(p.audioCodec, QString(c.audioCodec));
        // Only the sound format is required to have no picture track; for the movie format this is
        // left open.
        if (c.audioPreset) EXPECT_TRUE(p.videoCodec.isEmpty());
        // Two sound blocks and 0.03 s, about 0.082 s in all. The whole file is allowed a frame and
        // two blocks, about 0.092 s.
        EXPECT_NEAR(p.audioDuration > 0 ? p.audioDuration : p.duration, source.audioDuration, 2 * kSoundBlock + 0.03);
        EXPECT_NEAR(p.duration, source.duration, kFrame + 2 * kSoundBlock);
        EXPECT_NEAR(exporttest::meanVolume(output), exporttest::meanVolume(c.input), 3.0); // the tone, not silence
    }
}

TEST_F(ConvertEndToEndTest, AFileThatBreaksBeforeItsTurnFailsAndTheNextTaskStillConverts)
{
    QV_REQUIRE_FIXTURE(av, "tasks_av.mp4");
    // These are only the contents for later. Good copies are imported first under the broken
    // names, because the failure has to come at conversion and not at import.
    const QList<taskstest::BrokenMedia> cases = taskstest::brokenMediaFrom(av);
    ASSERT_EQ(cases.size(), 3);
    QTemporaryDir in;
    ASSERT_TRUE(in.isValid());
    QStringList paths;
    for (const taskstest::BrokenMedia& c : cases) {
        paths.append(QDir(in.path()).filePath(c.name));
        ASSERT_TRUE(QFile::copy(av, paths.last()));
    }
    const QString good = QDir(in.path()).filePath("good.mp4");
    ASSERT_TRUE(QFile::copy(av, good));
    // Goes last, so it is also started last and its turn comes after the three failures.
    paths.append(good);
    const QList<std::shared_ptr<ConvertTask>> tasks = importFiles(paths);
    ASSERT_EQ(tasks.size(), 4);

    // The sources break after the import, as a file replaced or cut short on its disk would.
    for (qsizetype i = 0; i < 3; ++i) {
        QFile f(paths[i]);
        // The content is replaced under the same path, which the task still holds. For the empty
        // case the truncation alone does the work.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(cases[i].bytes);
    }
    QMap<const ConvertTask*, QString> errors;
    manager.convertComplentionHander = [&](const std::shared_ptr<ConvertTask>& task, const QString&, bool,
                                           const std::optional<QVError>& error) {
        // Stored only when there is an error, so a task missing from the map ended without one or
        // did not report.
        if (error) errors.insert(task.get(), error->localizedDescription());
    };
    for (const auto& t : tasks) t->outputParams->filePath = out.path();
    for (const auto& t : tasks) manager.startConvertWithTask(t);
    ASSERT_TRUE(waitAllEnded(tasks));
    for (qsizetype i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(tasks[i]->status, ConvertTask::kFailed);
        EXPECT_EQ(states.value(tasks[i].get()).last(), ConvertTask::kFailed);
        // The message names the file with its extension, so a user can tell which source broke.
        EXPECT_EQ(errors.value(tasks[i].get()), QStringLiteral("The source file %1 cannot be read.").arg(cases[i].name));
        // The folder is the task's location again, and no partial file is left.
        EXPECT_EQ(tasks[i]->outputParams->filePath, out.path());
    }
    EXPECT_EQ(tasks[3]->status, ConvertTask::kFinished);
    EXPECT_FALSE(errors.contains(tasks[3].get()));
    const QStringList left = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);
    // An exact comparison, hidden files included: the good output must be there and nothing from
    // the three failures may remain.
    EXPECT_EQ(left, QStringList{QFileInfo(*tasks[3]->outputParams->filePath).fileName()});
    EXPECT_EQ(exporttest::probe(*tasks[3]->outputParams->filePath).videoCodec, QStringLiteral("h264"));
}

TEST_F(ConvertEndToEndTest, TwoTasksMergeIntoOneFileOfBothLengths)
{
    QV_REQUIRE_FIXTURE(av, "tasks_av.mp4");
    QV_REQUIRE_FIXTURE(video, "tasks_video.mp4");
    const QList<std::shared_ptr<ConvertTask>> tasks = importFiles({av, video});
    ASSERT_EQ(tasks.size(), 2);
    auto settings = preset(QStringLiteral("MP4"), false, out.path());
    // "0" stands for no chosen rate. The merge call must replace it in this very object before it
    // returns, which the check for "7500" right after the call relies on.
    settings->video_bitrates = QStringLiteral("0");
    QString outputPath;
    std::optional<QVError> error;
    bool done = false;
    float lastProgress = 0;
    manager.convertMergeProgressHander = [&](float fraction, float) { lastProgress = fraction; };
    // `done` is set last, so the path and the error are in place when the wait sees it.
    manager.convertMergeComplentionHander = [&](const QString& path, const std::optional<QVError>& e) {
        outputPath = path;
        error = e;
        done = true;
    };
    // The merge runs on the conversion job: the copies, the joined project's checks, the writer, the sound mix
    // and the decoders open nothing on the main thread.
    MediaInputGuard::armMainThreadCheck(true);
    manager.CombineToOneProjWithParams(settings);
    EXPECT_EQ(settings->video_bitrates, QStringLiteral("7500"));
    // Kept in a variable and not asserted here: an ASSERT would leave the test at once with the
    // main-thread check still armed for the tests that follow.
    const bool ended = QVTest::waitUntil([&] { return done; }, 120000);
    const int opens = MediaInputGuard::mainThreadOpens();
    MediaInputGuard::armMainThreadCheck(false);
    ASSERT_TRUE(ended);
    ASSERT_FALSE(error) << qPrintable(error->localizedDescription());
    EXPECT_EQ(opens, 0) << "media were opened on the main thread";
    EXPECT_GT(lastProgress, 0.5f);
    EXPECT_TRUE(QFileInfo(outputPath).fileName().startsWith(QLatin1String("combine_")));
    EXPECT_EQ(QFileInfo(outputPath).path(), out.path());

    const exporttest::Probed p = exporttest::probe(outputPath);
    EXPECT_EQ(p.videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(p.audioCodec, QStringLiteral("aac"));
    // "Original" names no size for the merge: 1280 x 720.
    EXPECT_EQ(p.width, 1280);
    EXPECT_EQ(p.height, 720);
    // The joined length of both fixtures is 3.2 s, within one picture at 30 per second plus a
    // millisecond, about 0.034 s.
    EXPECT_NEAR(p.videoDuration > 0 ? p.videoDuration : p.duration, 3.2, 1.0 / 30 + 1e-3);
    // The tasks themselves are untouched.
    for (const auto& t : tasks) EXPECT_EQ(t->status, ConvertTask::kReady);
}

namespace {

// Every message logged while it lives (any thread).
class LogCapture {
public:
    // Sets the receiver before installing the handler, so the first message already finds it.
    // Messages are not passed on to the previous handler while this object lives. There is one
    // slot for the receiver, so keep only one capture alive at a time.
    LogCapture()
    {
        std::scoped_lock lock(mutex());
        current() = this;
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        // The old handler comes back first, then the slot is cleared under the lock. A message
        // already inside handle() is either stored before that or finds null and is dropped, so
        // none reaches a destroyed object.
        qInstallMessageHandler(previous_);
        std::scoped_lock lock(mutex());
        current() = nullptr;
    }
    // Locked because conversions log from other threads while a test may be reading; the joined
    // text is a copy.
    QString text() const
    {
        std::scoped_lock lock(mutex());
        return lines_.join('\n');
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    // Qt takes a plain function as handler, with no object attached, so handle() finds its
    // receiver through this static slot.
    static LogCapture*& current()
    {
        static LogCapture* c = nullptr;
        return c;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        std::scoped_lock lock(mutex());
        if (current()) current()->lines_.append(message);
    }
    QStringList lines_; // guarded by mutex()
    QtMessageHandler previous_ = nullptr;
};

// `count` copies of the fixture under distinct names in `folder` (one task each).
QStringList copiesOf(const QString& fixture, const QString& folder, const QStringList& names)
{
    QStringList paths;
    for (const QString& name : names) {
        paths.append(QDir(folder).filePath(name));
        // QFile::copy does not overwrite, so each name must be new in the folder.
        QFile::copy(fixture, paths.last());
    }
    return paths;
}

} // namespace

TEST_F(ConvertEndToEndTest, AFullDiskShowsItsReasonInTheTaskAndTheLog)
{
    QV_REQUIRE_FIXTURE(av, "tasks_av.mp4");
    QTemporaryDir in;
    const QList<std::shared_ptr<ConvertTask>> tasks =
        importFiles(copiesOf(av, in.path(), {QStringLiteral("writer.mp4"), QStringLiteral("library.mp4")}));
    ASSERT_EQ(tasks.size(), 2);
    // The two formats take different writing paths, and each has to bring the system's reason up
    // to the task.
    tasks[0]->outputParams = preset(QStringLiteral("MP4"), false, out.path()); // the asset writer
    tasks[1]->outputParams = preset(QStringLiteral("MKV"), false, out.path()); // the media-library encoder
    LogCapture log;
    {
        // A limit of 32768 bytes per file makes writing fail as a full disk would. The braces end
        // it before the checks, so it covers the conversions only.
        exporttest::FileSizeLimit limit(32 * 1024);
        for (const auto& t : tasks) manager.startConvertWithTask(t);
        ASSERT_TRUE(waitAllEnded(tasks));
    }
    for (const auto& t : tasks) {
        SCOPED_TRACE(t->fileName.toStdString());
        EXPECT_EQ(t->status, ConvertTask::kFailed);
        ASSERT_TRUE(t->lastError.has_value());
        const QString reason = t->lastError->localizedDescription();
        EXPECT_TRUE(reason.contains(QLatin1String("File too large"))) << qPrintable(reason);
        // The log must hold the same text as the task, so the capture has to exist before the
        // first conversion starts.
        EXPECT_TRUE(log.text().contains(reason)) << qPrintable(log.text());
    }
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no partial file is left";
}

TEST_F(ConvertEndToEndTest, FiveOneSoundComesDownToStereoAtTheStandardLevel)
{
    QV_REQUIRE_FIXTURE(surround, "tasks_surround.mkv");
    QTemporaryDir in;
    // The ffmpeg program's down-mix of the same sound: the standard matrix, kept from clipping.
    const QString reference = QDir(in.path()).filePath("reference.wav");
    // "-vn" drops the picture and "-ac 2" mixes down to two channels. Uncompressed samples keep a
    // lossy encoder from shifting the level that serves as reference.
    exporttest::runProgram(QStringLiteral("ffmpeg"), {"-v", "error", "-nostdin", "-i", surround, "-vn", "-ac", "2",
                                                      "-c:a", "pcm_s16le", reference});
    const double expected = exporttest::meanVolume(reference);
    // A silent reference would make the comparisons below meaningless, so the test stops here.
    ASSERT_GT(expected, -60.0);
    const QList<std::shared_ptr<ConvertTask>> tasks =
        importFiles(copiesOf(surround, in.path(), {QStringLiteral("to_mp3.mkv"), QStringLiteral("to_mp4.mkv"),
                                                   QStringLiteral("to_mkv.mkv")}));
    ASSERT_EQ(tasks.size(), 3);
    tasks[0]->outputParams = preset(QStringLiteral("MP3"), true, out.path());
    tasks[1]->outputParams = preset(QStringLiteral("MP4"), false, out.path());
    tasks[2]->outputParams = preset(QStringLiteral("MKV"), false, out.path());
    for (const auto& t : tasks) manager.startConvertWithTask(t);
    ASSERT_TRUE(waitAllEnded(tasks));
    for (const auto& t : tasks) {
        SCOPED_TRACE(t->fileName.toStdString());
        ASSERT_EQ(t->status, ConvertTask::kFinished);
        const QString output = t->outputParams->filePath.value_or(QString());
        EXPECT_EQ(exporttest::probe(output).channels, 2);
        // One reference serves all three outputs: the mix must not depend on the format or its
        // encoder.
        EXPECT_NEAR(exporttest::meanVolume(output), expected, 1.0);
        // A peak close to 0 would mean that the summed channels had reached full scale.
        EXPECT_LT(exporttest::maxVolume(output), -0.5) << "clipped";
    }
}

TEST_F(ConvertEndToEndTest, AnUprightPhonePictureKeepsItsSizeInEveryContainer)
{
    QV_REQUIRE_FIXTURE(portrait, "tasks_portrait.mp4");
    QTemporaryDir in;
    const QStringList formats{QStringLiteral("MP4"), QStringLiteral("MKV"), QStringLiteral("AVI"), QStringLiteral("MOV")};
    QStringList names;
    for (const QString& f : formats) names.append(QStringLiteral("phone_%1.mp4").arg(f));
    const QList<std::shared_ptr<ConvertTask>> tasks = importFiles(copiesOf(portrait, in.path(), names));
    ASSERT_EQ(tasks.size(), formats.size());
    // Pairing by index holds because importFiles() answers in the order of the paths and the size
    // was checked just before.
    for (qsizetype i = 0; i < tasks.size(); ++i) tasks[i]->outputParams = preset(formats[i], false, out.path());
    for (const auto& t : tasks) manager.startConvertWithTask(t);
    ASSERT_TRUE(waitAllEnded(tasks));
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        SCOPED_TRACE(formats[i].toStdString());
        ASSERT_EQ(tasks[i]->status, ConvertTask::kFinished);
        const exporttest::Probed p = exporttest::probe(tasks[i]->outputParams->filePath.value_or(QString()));
        EXPECT_EQ(p.width, 1080);
        EXPECT_EQ(p.height, 1920);
    }
}

TEST_F(ConvertEndToEndTest, MpegTwoInTransportStreamAtTwelveMegabitsConverts)
{
    QV_REQUIRE_FIXTURE(av, "tasks_av.mp4");
    const QList<std::shared_ptr<ConvertTask>> tasks = importFiles({av});
    ASSERT_EQ(tasks.size(), 1);
    auto settings = preset(QStringLiteral("TS"), false, out.path());
    settings->video_codes = QStringLiteral("MPEG2");
    // The rate is text in kilobits per second, so 12000 is twelve megabits. It is set along with
    // the codec, before the task starts, in place of the preset's values.
    settings->video_bitrates = QStringLiteral("12000");
    tasks[0]->outputParams = settings;
    manager.startConvertWithTask(tasks[0]);
    ASSERT_TRUE(waitAllEnded(tasks));
    ASSERT_EQ(tasks[0]->status, ConvertTask::kFinished)
        << qPrintable(tasks[0]->lastError ? tasks[0]->lastError->localizedDescription() : QString());
    EXPECT_EQ(exporttest::probe(*tasks[0]->outputParams->filePath).videoCodec, QStringLiteral("mpeg2video"));
}

TEST_F(ConvertEndToEndTest, AFilePlacedAtTheOutputNameDuringTheConversionSurvives)
{
    QV_REQUIRE_FIXTURE(av, "tasks_av.mp4");
    const QList<std::shared_ptr<ConvertTask>> tasks = importFiles({av});
    ASSERT_EQ(tasks.size(), 1);
    tasks[0]->outputParams = preset(QStringLiteral("MP4"), false, out.path());
    // The start must come before the other file is created. Were the file there first, the test
    // would only show that a taken name is avoided at the start.
    manager.startConvertWithTask(tasks[0]);
    // The conversion is running (its end reaches the queue only through the main queue, not pumped yet).
    const QString name = out.filePath(tasks[0]->fileName + QStringLiteral(".mp4"));
    QFile theirs(name);
    ASSERT_TRUE(theirs.open(QIODevice::WriteOnly));
    theirs.write("someone else's file");
    theirs.close();
    ASSERT_TRUE(waitAllEnded(tasks));
    ASSERT_EQ(tasks[0]->status, ConvertTask::kFinished);
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    // The conversion succeeds and leaves these bytes alone, so its output has to end up under
    // another name in the same folder.
    EXPECT_EQ(theirs.readAll(), QByteArray("someone else's file"));
    const QString output = tasks[0]->outputParams->filePath.value_or(QString());
    EXPECT_NE(output, name);
    EXPECT_EQ(QFileInfo(output).path(), out.path());
    EXPECT_EQ(exporttest::probe(output).videoCodec, QStringLiteral("h264"));
}

// The queue's conversion opens its media on the conversion job's queue: the export's checks, its writer, its
// sound mix and its decoders, nothing on the main thread.
TEST_F(ConvertEndToEndTest, NoMediaIsOpenedOnTheMainThreadDuringAConversion)
{
    QV_REQUIRE_FIXTURE(av, "tasks_av.mp4");
    const QList<std::shared_ptr<ConvertTask>> tasks = importFiles({av});
    ASSERT_EQ(tasks.size(), 1);
    ASSERT_TRUE(tasks[0]->project);
    tasks[0]->outputParams = preset(QStringLiteral("MP4"), false, out.path());
    // Armed after the import, so that only opens made during the conversion are counted.
    MediaInputGuard::armMainThreadCheck(true);
    manager.startConvertWithTask(tasks[0]);
    const bool ended = waitAllEnded(tasks);
    const int opens = MediaInputGuard::mainThreadOpens();
    // Switched off before the first ASSERT, so that a timeout here does not leave the check armed
    // for later tests.
    MediaInputGuard::armMainThreadCheck(false);
    ASSERT_TRUE(ended);
    EXPECT_EQ(tasks[0]->status, ConvertTask::kFinished);
    EXPECT_EQ(opens, 0) << "media were opened on the main thread";
    EXPECT_TRUE(QFileInfo(tasks[0]->outputParams->filePath.value_or(QString())).isFile());
}

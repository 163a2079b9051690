// The import of added files into tasks: one file at a time, the waiting list without duplicates, missing and
// damaged files, output base names, the input settings from the encode information, and the project with
// its one clip and thumbnail.

#include "tasks/ConvertTaskImport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include "BrokenMedia.h"
#include "QVTestSupport.h"
#include "decode/QVMediaInfoSave.h"
#include "decode/QVMediaProbe.h"
#include "export/QVConvert.h"
#include "foundation/LocalFileNames.h"
#include "foundation/NotificationCenter.h"
#include "model/QVAudioSource.h"
#include "model/QVFrameReader.h"
#include "model/QVProject.h"
#include "model/QVProjectManager.h"
#include "model/QVSourceInfo.h"
#include "model/QVSourceProbe.h"
#include "model/QVTransformParameter.h"
#include "model/QVVideoSource.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/ConvertTask.h"
#include "tasks/VideoParams.h"

namespace {

// A frame reader that answers every request with a grey picture of its render size and records the sizes.
class SizeRecordingReader : public QVFrameReader {
public:
    explicit SizeRecordingReader(QSize size) : size_(size) {}
    void generatePicture(double, int, PictureCompletion complete) override
    {
        QImage image(size_, QImage::Format_ARGB32);
        image.fill(Qt::gray);
        complete(image);
    }

private:
    QSize size_;
};

// A frame reader that keeps every request unanswered until the test answers it.
class HeldReader : public QVFrameReader {
public:
    HeldReader(QSize size, std::mutex& lock, QList<std::function<void()>>& held) : size_(size), lock_(lock), held_(held) {}
    void generatePicture(double, int, PictureCompletion complete) override
    {
        QImage image(size_, QImage::Format_ARGB32);
        image.fill(Qt::gray);
        std::scoped_lock guard(lock_);
        held_.append([complete = std::move(complete), image] { complete(image); });
    }

private:
    QSize size_;
    std::mutex& lock_;
    QList<std::function<void()>>& held_;
};

class ConvertTaskImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(out.isValid());
        ASSERT_TRUE(storeDir.isValid());
        manager.goableOutputParams->filePath = out.path();
        store = std::make_shared<QVProjectManager>(storeDir.path());
        readers = std::make_shared<const QVFrameReaderProvider>([this](const std::shared_ptr<QVSource>&, const QSize& size) {
            std::scoped_lock lock(sizesLock);
            readerSizes.append(size);
            if (holdPictures) return std::shared_ptr<QVFrameReader>(std::make_shared<HeldReader>(size, sizesLock, heldPictures));
            return std::shared_ptr<QVFrameReader>(std::make_shared<SizeRecordingReader>(size));
        });
        import = ConvertTaskImport::create(manager, readers, store);
        import->importFailedHandle = [this](const QString& message, const QStringList&) { failures.append(message); };
        thumbToken = NotificationCenter::defaultCenter().addObserver(
            QLatin1String(kFetchTaskThumbFinishNoti), nullptr, nullptr,
            [this](const Notification& n) { thumbPaths.append(n.userInfo.value(kFetchTaskThumbFilePathKey).toString()); });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(thumbToken);
    }

    bool idle() const { return !import->isLoadingFiles() && import->waitingAddURLs().isEmpty(); }
    bool waitIdle() { return QVTest::waitUntil([this] { return idle(); }, 20000); }
    // A copy of a fixture under another name in a folder of the test.
    QString copyAs(const QString& fixture, const QString& name)
    {
        const QString path = QDir(files.path()).filePath(name);
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(fixture, path)) << qPrintable(name);
        return path;
    }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(files.path()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QList<QUrl> urls(const QStringList& paths)
    {
        QList<QUrl> list;
        for (const QString& p : paths) list.append(QUrl::fromLocalFile(p));
        return list;
    }

    QTemporaryDir out, storeDir, files;
    ConvertDataManager manager;
    std::shared_ptr<QVProjectManager> store;
    std::shared_ptr<ConvertTaskImport> import;
    QStringList failures;
    QStringList thumbPaths;
    std::mutex sizesLock;
    QList<QSize> readerSizes;
    // With holdPictures, thumbnail requests wait in heldPictures (guarded by sizesLock) until answered.
    bool holdPictures = false;
    QList<std::function<void()>> heldPictures;
    qsizetype heldCount()
    {
        std::scoped_lock lock(sizesLock);
        return heldPictures.size();
    }
    // Answers the oldest held request.
    void answerOne()
    {
        std::function<void()> answer;
        {
            std::scoped_lock lock(sizesLock);
            if (heldPictures.isEmpty()) return;
            answer = heldPictures.takeFirst();
        }
        answer();
    }
    std::shared_ptr<const QVFrameReaderProvider> readers;
    NotificationToken thumbToken;
};

} // namespace

TEST_F(ConvertTaskImportTest, FilesOpenOneAtATimeWithoutDuplicatesAndMissingOnesAreReported)
{
    QV_REQUIRE_FIXTURE(av, "tasks_av.mp4");
    QV_REQUIRE_FIXTURE(sound, "tasks_sound.mp3");
    const QString missing = QDir(files.path()).filePath("gone.mp4");
    import->addTaskWithFileURLs(urls({av, av, missing, sound}));
    // The first file is being opened; the duplicate was not queued.
    EXPECT_TRUE(import->isLoadingFiles());
    EXPECT_EQ(import->waitingAddURLs(), urls({av, missing, sound}));
    import->addTaskWithFileURLs(urls({sound}));
    EXPECT_EQ(import->waitingAddURLs().size(), 3);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(manager.convertTasks.size(), 2);
    EXPECT_EQ(manager.convertTasks[0]->filePath, sound); // newest first
    EXPECT_EQ(manager.convertTasks[1]->filePath, av);
    ASSERT_TRUE(QVTest::waitUntil([&] { return !failures.isEmpty(); }));
    EXPECT_EQ(failures, QStringList{QStringLiteral("gone.mp4: It cannot be opened: No such file or directory.")});
    failures.clear();

    // A file that is already a task makes a second task once it is added again.
    import->addTaskWithFileURLs(urls({av}));
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(manager.convertTasks.size(), 3);
    EXPECT_EQ(manager.convertTasks[0]->filePath, av);
    EXPECT_EQ(manager.convertTasks[0]->fileName, QStringLiteral("tasks_av-custom-2"));
    EXPECT_NE(manager.convertTasks[0]->project, manager.convertTasks[2]->project);
}

// A file opened ahead waits for its turn with what its open found. The first file's open ends after the second's,
// so the second's turn comes while the first one's arrival is still being handled: it is not opened again (a
// late second open would also read the file after the import, when it may have changed).
TEST_F(ConvertTaskImportTest, AFileOpenedAheadIsOpenedOnce)
{
    if (ConvertTaskImport::opensAhead() < 2) GTEST_SKIP() << "files are opened one at a time here";
    QV_REQUIRE_FIXTURE(av, "tasks_av.mp4");
    const QString first = copyAs(av, QStringLiteral("first.mp4"));
    const QString second = copyAs(av, QStringLiteral("second.mp4"));
    struct Opens {
        std::mutex lock;
        std::condition_variable changed;
        QHash<QString, int> count;
        int done = 0;
    };
    const auto opens = std::make_shared<Opens>();
    import->openFile = [opens, first](const QString& path, QVError* error) {
        {
            std::unique_lock lock(opens->lock);
            ++opens->count[path];
            // Bounded: were the files opened one at a time, the first would still go on.
            if (path == first) opens->changed.wait_for(lock, std::chrono::seconds(10), [&] { return opens->done > 0; });
        }
        QVOpenedMedia opened = QVConvertJob::openForTask(path, error);
        std::scoped_lock lock(opens->lock);
        ++opens->done;
        opens->changed.notify_all();
        return opened;
    };
    import->addTaskWithFileURLs(urls({first, second}));
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(manager.convertTasks.size(), 2);
    // A second open, had one been started, counts as it begins on a worker.
    const auto twice = [&] {
        std::scoped_lock lock(opens->lock);
        return opens->count.value(second) > 1;
    };
    EXPECT_FALSE(QVTest::waitUntil(twice, 1000));
    std::scoped_lock lock(opens->lock);
    EXPECT_EQ(opens->count.value(first), 1);
    EXPECT_EQ(opens->count.value(second), 1);
}

TEST_F(ConvertTaskImportTest, AVideoFileBecomesAPreparedTaskWithOneClipAndAThumbnail)
{
    QV_REQUIRE_FIXTURE(av, "tasks_av.mp4");
    const QString path = copyAs(av, "holiday.clip.mp4");
    import->addTaskWithFileURLs(urls({path}));
    ASSERT_TRUE(QVTest::waitUntil([&] { return !manager.convertTasks.isEmpty(); }, 20000));
    const std::shared_ptr<ConvertTask> task = manager.convertTasks.first();
    // Between the open and the encode information: preparing, on the global settings object, no project.
    if (import->isLoadingFiles()) {
        EXPECT_TRUE(task->isConfigData);
        EXPECT_FALSE(task->project);
    }
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(QVTest::waitUntil([&] { return !thumbPaths.isEmpty(); }, 20000));

    EXPECT_EQ(task->status, ConvertTask::kReady);
    EXPECT_FALSE(task->isConfigData);
    EXPECT_EQ(task->fileName, QStringLiteral("holiday-custom-1")); // the text before the first dot
    const VideoParams& in = *task->inputParams;
    EXPECT_EQ(in.filePath, path);
    EXPECT_EQ(in.formatType, QStringLiteral("MP4"));
    EXPECT_EQ(in.videoSize, QSizeF(320, 180));
    EXPECT_EQ(in.frame_rates, QStringLiteral("25"));
    EXPECT_TRUE(in.supportVideo);
    EXPECT_TRUE(in.supportAudio);
    EXPECT_EQ(in.channels, QStringLiteral("Stereo"));
    EXPECT_EQ(in.sample_rates, QStringLiteral("48000"));
    EXPECT_EQ(in.fileSize, static_cast<quint64>(QFileInfo(path).size()));
    EXPECT_GT(in.duration, 0);

    // Its own copy of the global setting, with the source's flags.
    ASSERT_TRUE(task->outputParams);
    EXPECT_NE(task->outputParams, manager.goableOutputParams);
    EXPECT_EQ(task->outputParams->formatType, manager.goableOutputParams->formatType);
    EXPECT_TRUE(task->outputParams->supportAudio);

    ASSERT_TRUE(task->project);
    EXPECT_TRUE(task->project->projectPath().startsWith(storeDir.path()));
    EXPECT_EQ(task->project->videoSize(), QSizeF(320, 180));
    EXPECT_GT(task->project->duration(), 1.0);
    const QVSourceList clips = task->project->assetClips();
    ASSERT_EQ(clips.size(), 1);
    const auto clip = std::dynamic_pointer_cast<QVVideoSource>(clips.first());
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->filePath(), path);
    EXPECT_EQ(clip->startTime(), 0);
    EXPECT_EQ(clip->trackIndex(), 0);
    EXPECT_EQ(clip->transformParameter()->anchorPoint(), QPointF(0.5, 0.5));
    EXPECT_TRUE(task->canConvert());

    EXPECT_EQ(thumbPaths, QStringList{path});
    EXPECT_FALSE(task->thumbImg.isNull());
    std::scoped_lock lock(sizesLock);
    EXPECT_EQ(readerSizes, QList<QSize>{QSize(320, 180)});
}

// Files are opened ahead of their turn, yet become tasks in the order they came; their thumbnails are made at
// most thumbnailsAtOnce() at a time, each one that ends starting the next, until every task has its picture.
TEST_F(ConvertTaskImportTest, ThumbnailsAreMadeAFewAtATimeInTheOrderTheFilesCame)
{
    QV_REQUIRE_FIXTURE(video, "tasks_video.mp4");
    const int bound = ConvertTaskImport::thumbnailsAtOnce();
    holdPictures = true;
    QStringList paths;
    for (int i = 0; i < bound + 3; ++i) paths << copyAs(video, QStringLiteral("clip%1.mp4").arg(i));
    import->addTaskWithFileURLs(urls(paths));
    ASSERT_TRUE(QVTest::waitUntil([&] { return idle(); }, 60000));
    ASSERT_EQ(manager.convertTasks.size(), paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i)
        EXPECT_EQ(manager.convertTasks[paths.size() - 1 - i]->filePath, paths[i]); // newest first
    EXPECT_EQ(heldCount(), bound);
    EXPECT_TRUE(thumbPaths.isEmpty());

    for (qsizetype answered = 1; answered <= paths.size(); ++answered) {
        answerOne();
        ASSERT_TRUE(QVTest::waitUntil([&] { return thumbPaths.size() == answered; }));
        EXPECT_EQ(heldCount(), std::min<qsizetype>(bound, paths.size() - answered));
    }
    EXPECT_EQ(thumbPaths, paths);
    for (const auto& task : manager.convertTasks) EXPECT_FALSE(task->thumbImg.isNull());
}

TEST_F(ConvertTaskImportTest, SoundFilesFollowTheirExtension)
{
    QV_REQUIRE_FIXTURE(sound, "tasks_sound.mp3");
    QV_REQUIRE_FIXTURE(video, "tasks_video.mp4");
    import->addTaskWithFileURLs(urls({sound, video}));
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(manager.convertTasks.size(), 2);

    // An MP3 becomes a sound clip with the music image at once, and no thumbnail is asked for.
    const auto mp3 = manager.convertTasks[1];
    ASSERT_TRUE(mp3->project);
    ASSERT_EQ(mp3->project->allSources().size(), 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<QVAudioSource>(mp3->project->allSources().first()));
    EXPECT_EQ(mp3->thumbImg, ConvertTaskImport::musicImage());
    EXPECT_FALSE(mp3->inputParams->supportVideo);
    EXPECT_TRUE(mp3->inputParams->supportAudio);
    EXPECT_FALSE(mp3->outputParams->supportVideo);
    EXPECT_GT(mp3->project->duration(), 1.0);

    // Without sound: no audio codec, "0" and "", and the output setting follows.
    const auto silent = manager.convertTasks[0];
    EXPECT_FALSE(silent->inputParams->supportAudio);
    EXPECT_EQ(silent->inputParams->sample_rates, QStringLiteral("0"));
    EXPECT_EQ(silent->inputParams->audio_bitrates, QString(""));
    EXPECT_FALSE(silent->inputParams->channels);
    EXPECT_FALSE(silent->outputParams->supportAudio);

    QVTest::waitUntil([&] { return thumbPaths.size() >= 1; }, 20000);
    EXPECT_EQ(thumbPaths, QStringList{video});
}

// One probe of each file serves the whole import: the clip of the task's project gets its facts from the probe
// that gave the task its input settings (the clips' own probe is never called), they are the facts a clip
// probed on its own gets, of the same kind (a movie container of sound alone gives a sound clip), and the
// media-information cache keeps them for the file.
TEST_F(ConvertTaskImportTest, TheClipCarriesTheImportsOneProbeOfItsFile)
{
    std::atomic<int> clipProbes{0};
    QVSourceProbe::ScopedProbe counting([&](const QString& path) {
        clipProbes.fetch_add(1);
        return QVSourceProbe::decoderProbe(path);
    });
    QStringList paths, references;
    for (const char* name : {"tasks_av.mp4", "tasks_video.mp4", "tasks_rotated.mp4", "tasks_sound.mp3", "tasks_sound.mp4"}) {
        QV_REQUIRE_FIXTURE(fixture, name);
        // Fresh names: no cache entry from another test, and the reference is probed apart from the import.
        const QString id = QUuid::createUuid().toString(QUuid::Id128);
        const QString ext = QFileInfo(fixture).suffix();
        paths << copyAs(fixture, QStringLiteral("once-%1.%2").arg(id, ext));
        references << copyAs(fixture, QStringLiteral("ref-%1.%2").arg(id, ext));
    }
    import->addTaskWithFileURLs(urls(paths));
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(manager.convertTasks.size(), paths.size());
    EXPECT_EQ(clipProbes.load(), 0);

    for (qsizetype i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(qPrintable(QFileInfo(paths[i]).fileName()));
        const std::shared_ptr<ConvertTask> task = manager.convertTasks[paths.size() - 1 - i]; // newest first
        ASSERT_EQ(task->filePath, paths[i]);
        ASSERT_TRUE(task->project);
        ASSERT_EQ(task->project->allSources().size(), 1);
        const auto clip = task->project->allSources().first();
        const auto reference = QVSource::sourceWithFilePath(references[i]);
        ASSERT_TRUE(reference);
        EXPECT_EQ(clip->sourceType(), reference->sourceType());
        EXPECT_EQ(clip->info()->originalSize(), reference->info()->originalSize());
        EXPECT_EQ(clip->info()->originalSize(), task->inputParams->videoSize);
        EXPECT_FLOAT_EQ(clip->info()->originalDuration(), reference->info()->originalDuration());
        EXPECT_GT(clip->info()->originalDuration(), 1.0);
        EXPECT_FLOAT_EQ(clip->info()->fps(), reference->info()->fps());
        EXPECT_EQ(clip->info()->isContainAudio(), reference->info()->isContainAudio());
        EXPECT_EQ(clip->info()->audioSampleRate(), reference->info()->audioSampleRate());
        EXPECT_EQ(clip->info()->videoBitRate(), reference->info()->videoBitRate());
        const QVariantMap kept = QVMediaInfoSave::defaultInfoSave().readPlistWithIdentifier(QVMediaProbe::fileKey(paths[i]));
        EXPECT_FALSE(kept.isEmpty());
        EXPECT_EQ(kept.value(QString::fromLatin1(kBaseInfoContainAudio)).toBool(), clip->info()->isContainAudio());
    }
}

TEST_F(ConvertTaskImportTest, AnAnimatedGifIsRefusedAsAFormatNotSupportedNotAsDamaged)
{
    QV_REQUIRE_FIXTURE(gif, "three.gif");
    import->addTaskWithFileURLs(urls({gif}));
    ASSERT_TRUE(QVTest::waitUntil([&] { return !failures.isEmpty(); }, 20000));
    EXPECT_EQ(failures, QStringList{QStringLiteral("three.gif: It is not a media file of a supported format.")});
    EXPECT_TRUE(manager.convertTasks.isEmpty());
}

TEST_F(ConvertTaskImportTest, DamagedFilesAreRefusedWithTheirNamesInOneReportAfterTheGoodOnesAreIn)
{
    QV_REQUIRE_FIXTURE(av, "tasks_av.mp4");
    const QList<taskstest::BrokenMedia> cases = taskstest::brokenMediaFrom(av);
    ASSERT_EQ(cases.size(), 3);
    QStringList paths;
    QStringList expected;
    for (const taskstest::BrokenMedia& c : cases) {
        paths << writeFile(c.name, c.bytes) << av;
        expected << QStringLiteral("%1: The file is damaged: it holds no picture or sound that can be decoded.").arg(c.name);
    }
    import->addTaskWithFileURLs(urls(paths));
    ASSERT_TRUE(QVTest::waitUntil([&] { return !failures.isEmpty(); }, 20000));
    EXPECT_TRUE(idle());
    EXPECT_EQ(failures, QStringList{expected.join(QLatin1Char('\n'))})
        << "one report for the batch: " << qPrintable(failures.join(QLatin1Char('|')));
    ASSERT_EQ(manager.convertTasks.size(), 1) << "the good file is added once";
    EXPECT_EQ(manager.convertTasks.first()->filePath, av);

    // Without a report block the import goes on the same way.
    failures.clear();
    import->importFailedHandle = nullptr;
    QV_REQUIRE_FIXTURE(video, "tasks_video.mp4");
    import->addTaskWithFileURLs(urls({QDir(files.path()).filePath("noise.mp4"), video}));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(manager.convertTasks.size(), 2);
}

TEST_F(ConvertTaskImportTest, ANameThatIsNotUtf8IsOpenedByItsBytesAndShownWithAReplacementCharacter)
{
    QV_REQUIRE_FIXTURE(av, "tasks_av.mp4");
    const QByteArray bytes = QFile::encodeName(files.path()) + "/caf\xe9 \xff.mp4";
    {
        QFile in(av);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray data = in.readAll();
        const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, data.constData(), data.size()), data.size());
        ::close(fd);
    }
    const QUrl url = LocalFileNames::urlOfBytes(bytes);
    EXPECT_EQ(LocalFileNames::bytesOfUrl(url), bytes);
    EXPECT_EQ(LocalFileNames::bytesOfUrl(QUrl::fromEncoded(url.toEncoded())), bytes) << "the hand-over's own form";
    import->addTaskWithFileURLs({url});
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(failures.isEmpty()) << qPrintable(failures.join(' '));
    ASSERT_EQ(manager.convertTasks.size(), 1);
    const auto task = manager.convertTasks.first();
    ASSERT_TRUE(task->project);
    EXPECT_GT(task->inputParams->duration, 0.5f);
    EXPECT_TRUE(task->fileName.startsWith(QStringLiteral("caf\uFFFD \uFFFD")));
    // The path it is opened by leads to the same bytes.
    struct stat a{}, b{};
    ASSERT_EQ(::stat(QFile::encodeName(task->filePath).constData(), &a), 0);
    ASSERT_EQ(::stat(bytes.constData(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    ::unlink(bytes.constData());
}

// A FIFO or a folder named as a movie is refused with its reason before any open (an open of the FIFO would hold
// a worker for good), and the next file waits for the sheet as after a damaged one.
TEST_F(ConvertTaskImportTest, PipesAndFoldersAreRefusedWithTheirReasonBeforeAnyOpen)
{
    QV_REQUIRE_FIXTURE(av, "tasks_av.mp4");
    const QString pipe = QDir(files.path()).filePath("pipe.mp4");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = QDir(files.path()).filePath("folder.mp4");
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        QString path;
        const char* reason;
    };
    for (const Case& c : {Case{pipe, "It is a pipe, a socket or a device, not a file."}, Case{folder, "It is a folder."}}) {
        SCOPED_TRACE(qPrintable(c.path));
        failures.clear();
        const qsizetype before = manager.convertTasks.size();
        import->addTaskWithFileURLs(urls({c.path, av}));
        ASSERT_TRUE(QVTest::waitUntil([&] { return !failures.isEmpty(); }, 20000));
        ASSERT_EQ(failures.size(), 1);
        EXPECT_EQ(failures.first(), QFileInfo(c.path).fileName() + QStringLiteral(": ") + QLatin1String(c.reason));
        // The next file does not wait for the message.
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(manager.convertTasks.size(), before + 1);
    }

    // An address of another computer that the desktop has not mounted here says so.
    failures.clear();
    import->addTaskWithFileURLs({QUrl(QStringLiteral("sftp://media.example/films/trip.mp4"))});
    ASSERT_TRUE(QVTest::waitUntil([&] { return !failures.isEmpty(); }, 20000));
    EXPECT_EQ(failures.first(), QStringLiteral("trip.mp4: It is on another computer (sftp): copy it to this computer first."));
}

TEST(ConvertTaskImportRulesTest, BaseNamesSizesAndProbedValues)
{
    QTemporaryDir out;
    ConvertDataManager manager;
    manager.goableOutputParams->filePath = out.path();
    struct NameCase {
        const char* path;
        const char* name;
    };
    for (const NameCase& c : {NameCase{"/in/a.b.c.mp4", "a-custom-1"}, NameCase{"/in/noext", "noext"},
                              NameCase{"/in/.hidden.mp4", "Untitled-custom-1"}, NameCase{"/in/clip.MP4", "clip-custom-1"}})
        EXPECT_EQ(ConvertTaskImport::outputBaseName(manager, c.path), QString(c.name)) << c.path;

    struct SizeCase {
        QSizeF picture, thumb;
    };
    for (const SizeCase& c : {SizeCase{{0, 0}, {170, 100}}, SizeCase{{4000, 3000}, {500, 375}},
                              SizeCase{{320, 240}, {320, 240}}, SizeCase{{1080, 1920}, {281.25, 500}}})
        EXPECT_EQ(ConvertTaskImport::thumbnailSize(c.picture), c.thumb) << c.picture.width();

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct ProbeCase {
        QSizeF probed, kept;
    };
    for (const ProbeCase& c : {ProbeCase{{12000, 720}, {0, 720}}, ProbeCase{{nan, 480}, {0, 480}},
                               ProbeCase{{0.5, 9999}, {0, 9999}}, ProbeCase{{1, 10000}, {1, 0}}}) {
        VideoParams in;
        ConvertTaskImport::applyEncodeInfo(in, {{kEncodeInfoVideoSize, c.probed}, {kEncodeInfoFrameRate, 29.97f},
                                                {kEncodeInfoAudioCodec, "AAC"}, {kEncodeInfoNumberChannels, 1},
                                                {kEncodeInfoSample, 44100}, {kEncodeInfoAudioBitRate, qint64(96)}},
                                           "/in/x.mov");
        EXPECT_EQ(in.videoSize, c.kept) << c.probed.width() << "x" << c.probed.height();
        // Shown turned a quarter: the sides as shown.
        VideoParams turned;
        ConvertTaskImport::applyEncodeInfo(turned, {{kEncodeInfoVideoSize, c.probed}, {kEncodeInfoVideoAngle, 90}}, "/in/x.mp4");
        EXPECT_EQ(turned.videoSize, c.kept.transposed());
        EXPECT_EQ(in.formatType, QStringLiteral("MOV"));
        EXPECT_EQ(in.frame_rates, QStringLiteral("29.97"));
        EXPECT_EQ(in.channels, QStringLiteral("Mono"));
        EXPECT_EQ(in.sample_rates, QStringLiteral("44100"));
        EXPECT_EQ(in.audio_bitrates, QStringLiteral("96"));
        EXPECT_EQ(in.audio_codes(), QStringLiteral("AAC"));
    }
}

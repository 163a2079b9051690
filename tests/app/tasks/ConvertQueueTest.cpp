// The conversion queue on the main queue with a fake export: one task at a time, the notifications in order,
// success, failure, cancel of running and waiting tasks, cancel all, restart, late reports of a cancelled
// export, and the merge into one file.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "QVTestSupport.h"
#include "foundation/InstanceLock.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Paths.h"
#include "foundation/UserDefaults.h"
#include "model/QVProject.h"
#include "model/QVProjectManager.h"
#include "model/QVSource.h"
#include "subtitle/QVProjectSubtitle.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/ConvertTask.h"
#include "tasks/EditParams.h"
#include "tasks/TaskWatermarkModel.h"
#include "tasks/VideoParams.h"

namespace {

// An export that writes a file at its path when started and ends when the test says so. Its cancel reports
// the failure at once, unless `lateCancel` keeps the report for the test to deliver later.
class FakeExport : public ConvertExport {
public:
    // Stores both blocks and returns without ending, so a started task stays converting until
    // finish or cancel is called. The bytes written at once give the tests a partial file to look
    // for.
    void exportWithPath(const QString& p, const QSizeF& size, float fps, const QString& videoCodec, qint32 videoBitRate,
                        const QString& audioCodec, qint32 audioBitRate, qint32 sampleRate, const QString& channel,
                        ProgressBlock progressBlock, CompleteBlock completeBlock) override
    {
        path = p;
        outputSize = size;
        // The tests read these by position: frame rate 0, video codec 1, video bit rate 2, audio
        // codec 3, audio bit rate 4, sample rate 5, channel 6.
        args = QStringList{QString::number(fps), videoCodec, QString::number(videoBitRate), audioCodec,
                           QString::number(audioBitRate), QString::number(sampleRate), channel};
        progress = std::move(progressBlock);
        complete = std::move(completeBlock);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write("partial");
    }
    void cancel() override
    {
        ++cancels;
        if (!lateCancel) finish(false);
    }
    void setWaterMark(std::optional<QVWaterMark> mark) override { waterMark = std::move(mark); }
    // Ends the export once; later calls find no block and do nothing. A success rewrites the file
    // with other bytes, so that a test can tell a finished output from a partial one.
    void finish(bool success)
    {
        if (!complete) return;
        if (success) {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly)) f.write("finished output");
        }
        // The block is taken out and the member cleared before the call, so a cancel or a second
        // finish from inside the block cannot report twice. It also drops whatever the block holds
        // once this function returns.
        const CompleteBlock block = std::move(complete);
        complete = nullptr;
        block(success, success ? std::nullopt : std::optional<QVError>(QVError::make("test", 1, "failed")));
    }

    // Read when cancel is called. With it set, the completion stays stored and the test delivers
    // it with finish.
    bool lateCancel = false;
    QString path;
    QSizeF outputSize;
    QStringList args;
    std::optional<QVWaterMark> waterMark;
    ProgressBlock progress;
    CompleteBlock complete;
    int cancels = 0;
};

// Every notification of the queue, as "<name>:<task tag>" ("-" for no task).
class Recorder {
public:
    // The observer is registered without a name and the prefix check does the selecting. The
    // lambda keeps a pointer to this object, hence the removal in the destructor.
    Recorder()
    {
        token_ = NotificationCenter::defaultCenter().addObserver(QString(), nullptr, nullptr, [this](const Notification& n) {
            if (!n.name.startsWith(QLatin1String("kConvert"))) return;
            QString tag = QStringLiteral("-");
            for (auto it = tags.begin(); it != tags.end(); ++it)
                if (it.key() == n.object) tag = it.value();
            // A notification without an object, or with one whose tag was not registered, is
            // recorded with "-".
            events.append(QStringLiteral("%1:%2").arg(shortName(n.name), tag));
        });
    }
    ~Recorder() { NotificationCenter::defaultCenter().removeObserver(token_); }
    // A name that is not in the table comes back in full, so an unexpected notification of the
    // queue shows up in the exact lists the tests compare.
    static QString shortName(const QString& name)
    {
        if (name == QLatin1String(kConvertingFilesChangedNotification)) return QStringLiteral("files");
        if (name == QLatin1String(kConvertStatusChangeNoti)) return QStringLiteral("status");
        if (name == QLatin1String(kConvertProgressChangeNotification)) return QStringLiteral("progress");
        if (name == QLatin1String(kConvertFinishNotification)) return QStringLiteral("finish");
        if (name == QLatin1String(kConvertFailedNotification)) return QStringLiteral("failed");
        return name;
    }
    // Keyed by the task's address and not an owner of it. A task has to be entered before its
    // first notification to be recorded under its tag.
    QMap<const void*, QString> tags;
    QStringList events;

private:
    NotificationToken token_;
};

// Replaces the real export by fakes and keeps each one made, so exports[n] is the export of the
// n-th start, counted from 0. Tests start tasks through the manager, end them through that list
// and wait for the main queue to bring the result to the task.
class ConvertQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(out.isValid());
        manager.goableOutputParams->filePath = out.path();
        manager.setExportFactory([this](const std::shared_ptr<QVProject>& project) {
            auto e = std::make_shared<FakeExport>();
            // The flag is copied when the export is made, so a test has to set it before it starts
            // the task.
            e->lateCancel = lateCancel;
            exports.append(e);
            projects.append(project);
            return e;
        });
        // The next task starts this long after a cancel. The 200 ms the running-task cancel test
        // waits must stay longer than this delay, or that test would look too early.
        manager.setRestartDelay(0.05);
    }

    // Each task gets its own copy of the settings, since a run writes its output path into them.
    // The tag doubles as the file name, so task t1 ends up as t1.mp4, and it is registered before
    // addTask can post anything.
    std::shared_ptr<ConvertTask> makeTask(const QString& tag)
    {
        auto settings = manager.goableOutputParams->copy();
        auto task = ConvertTask::taskWithProject(QVProject::create(), settings);
        task->fileName = tag;
        recorder.tags.insert(task.get(), tag);
        manager.addTask(task);
        return task;
    }
    // Lets the main queue deliver what the fake export reported.
    void settle() { QVTest::pumpFor(20); }

    QTemporaryDir out;
    ConvertDataManager manager;
    Recorder recorder;
    bool lateCancel = false;
    QList<std::shared_ptr<FakeExport>> exports;
    QList<std::shared_ptr<QVProject>> projects;
};

TEST_F(ConvertQueueTest, ConvertAllRunsOneAtATimeInCallOrder)
{
    auto t1 = makeTask("t1"), t2 = makeTask("t2"), t3 = makeTask("t3");
    for (const auto& t : {t1, t2, t3}) manager.startConvertWithTask(t);
    EXPECT_EQ(t1->status, ConvertTask::kConverting);
    EXPECT_EQ(t2->status, ConvertTask::kWaiting);
    EXPECT_EQ(t3->status, ConvertTask::kWaiting);
    ASSERT_EQ(exports.size(), 1);
    // Checked without pumping the main queue: starting posts its notifications within the call. A
    // task that only joins the queue posts the same pair as the one that runs.
    EXPECT_EQ(recorder.events, (QStringList{"files:-", "status:t1", "files:-", "status:t2", "files:-", "status:t3"}));
    // The export writes beside the output and the settings' numbers arrive as numbers.
    EXPECT_EQ(QFileInfo(exports[0]->path).path(), out.path());
    EXPECT_EQ(QFileInfo(exports[0]->path).suffix(), QStringLiteral("mp4"));
    // The export gets a name of its own in the output folder. The final name appears only after
    // success.
    EXPECT_NE(exports[0]->path, out.filePath("t1.mp4"));

    recorder.events.clear();
    exports[0]->progress(0.25f, 9.0f);
    // Progress reaches the task by way of the main queue, hence the wait. Comparing with == works
    // because 0.25 is exact as a float.
    ASSERT_TRUE(QVTest::waitUntil([&] { return t1->progress == 0.25f; }));
    EXPECT_FLOAT_EQ(t1->remainingTime, 9.0f);
    exports[0]->finish(true);
    ASSERT_TRUE(QVTest::waitUntil([&] { return t1->status == ConvertTask::kFinished; }));
    // The end of t1 is announced before t2 starts. t2 posts a second pair now, for its change from
    // waiting to converting.
    EXPECT_EQ(recorder.events, (QStringList{"progress:t1", "finish:t1", "files:-", "status:t2"}));
    EXPECT_TRUE(QFileInfo::exists(out.filePath("t1.mp4")));
    EXPECT_FALSE(QFileInfo::exists(exports[0]->path)) << "the partial file became the output";
    // The setting held the folder before the run and holds the finished file after it.
    EXPECT_EQ(t1->outputParams->filePath, out.filePath("t1.mp4"));
    EXPECT_FLOAT_EQ(t1->progress, 1.0f);
    ASSERT_EQ(exports.size(), 2);
    EXPECT_EQ(t2->status, ConvertTask::kConverting);

    exports[1]->finish(true);
    ASSERT_TRUE(QVTest::waitUntil([&] { return exports.size() == 3; }));
    exports[2]->finish(true);
    ASSERT_TRUE(QVTest::waitUntil([&] { return manager.convertFinish(); }));
    EXPECT_FALSE(manager.isConverting);
    for (const auto& t : {t1, t2, t3}) EXPECT_EQ(t->status, ConvertTask::kFinished);
    // A finished task lets go of its export and all it held: the test's list is its last owner.
    for (const auto& t : {t1, t2, t3}) EXPECT_FALSE(t->videoExport);
    // The loop takes the pointers by reference; a copy would add an owner and make the count 2.
    for (const auto& e : exports) EXPECT_EQ(e.use_count(), 1);
}

TEST_F(ConvertQueueTest, FailureRemovesThePartialFileAndTheNextTaskStillRuns)
{
    auto t1 = makeTask("t1"), t2 = makeTask("t2");
    manager.startConvertWithTask(t1);
    manager.startConvertWithTask(t2);
    const QString partial = exports[0]->path;
    ASSERT_TRUE(QFileInfo::exists(partial));
    recorder.events.clear();
    exports[0]->finish(false);
    ASSERT_TRUE(QVTest::waitUntil([&] { return t1->status == ConvertTask::kFailed; }));
    // The failure is posted first and the next start follows it, the same order as after a
    // success.
    EXPECT_EQ(recorder.events, (QStringList{"failed:t1", "files:-", "status:t2"}));
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_FALSE(QFileInfo::exists(out.filePath("t1.mp4")));
    // The location is the folder, not a file that was never finished, so another run can choose
    // its name again.
    EXPECT_EQ(t1->outputParams->filePath, out.path());
    EXPECT_FALSE(t1->videoExport) << "a failed export is let go as well";
    EXPECT_EQ(t2->status, ConvertTask::kConverting);
}

TEST_F(ConvertQueueTest, CancelOfTheRunningTaskStartsTheNextOnce)
{
    auto t1 = makeTask("t1"), t2 = makeTask("t2"), t3 = makeTask("t3");
    for (const auto& t : {t1, t2, t3}) manager.startConvertWithTask(t);
    recorder.events.clear();
    // The fake reports its failure from inside this call. The task must still end as ready, and no
    // failure may be posted for it.
    manager.cancelConvertWithTask(t1);
    EXPECT_EQ(t1->status, ConvertTask::kReady);
    EXPECT_EQ(exports[0]->cancels, 1);
    // Only the cancelled task is announced here. The next one starts after the restart delay,
    // which is why t2 is waited for below.
    EXPECT_EQ(recorder.events, (QStringList{"files:-", "status:t1"}));
    ASSERT_TRUE(QVTest::waitUntil([&] { return t2->status == ConvertTask::kConverting; }));
    // The delayed start finds t2 running and starts nothing more.
    QVTest::pumpFor(200);
    // One export for t1 and one for t2. A third would mean that both the reported end and the
    // delayed start had each begun a task.
    EXPECT_EQ(exports.size(), 2);
    EXPECT_EQ(t3->status, ConvertTask::kWaiting);
    EXPECT_EQ(t1->status, ConvertTask::kReady) << "a cancel is no failure";
    EXPECT_FALSE(recorder.events.contains("failed:t1"));
    EXPECT_FALSE(QFileInfo::exists(exports[0]->path));
}

TEST_F(ConvertQueueTest, CancelOfAWaitingTaskLeavesTheRunningExport)
{
    auto t1 = makeTask("t1"), t2 = makeTask("t2");
    manager.startConvertWithTask(t1);
    manager.startConvertWithTask(t2);
    recorder.events.clear();
    manager.cancelConvertWithTask(t2);
    EXPECT_EQ(recorder.events, (QStringList{"files:-", "status:t2"}));
    EXPECT_EQ(t2->status, ConvertTask::kReady);
    EXPECT_EQ(exports[0]->cancels, 0);
    // The list includes the task that is running, so it holds t1 and not nothing.
    EXPECT_EQ(manager.waitingConvertTasks, (QList<std::shared_ptr<ConvertTask>>{t1}));
    EXPECT_TRUE(manager.isConverting);
}

TEST_F(ConvertQueueTest, CancelAllPostsOneChangePerTaskAndNoStatus)
{
    auto t1 = makeTask("t1"), t2 = makeTask("t2"), t3 = makeTask("t3");
    for (const auto& t : {t1, t2, t3}) manager.startConvertWithTask(t);
    recorder.events.clear();
    manager.cancelAllConvertTasks();
    // One change for each of the three tasks, posted within the call. Unlike the cancel of a
    // single task, no status follows.
    EXPECT_EQ(recorder.events, (QStringList{"files:-", "files:-", "files:-"}));
    // A fourth change arrives later through the main queue. After it the test pumps a little
    // longer, to show that nothing else comes and no task is started.
    ASSERT_TRUE(QVTest::waitUntil([&] { return recorder.events.size() >= 4; }));
    settle();
    EXPECT_EQ(recorder.events, (QStringList{"files:-", "files:-", "files:-", "files:-"}));
    for (const auto& t : {t1, t2, t3}) EXPECT_EQ(t->status, ConvertTask::kReady);
    EXPECT_TRUE(manager.convertFinish());
    EXPECT_EQ(exports.size(), 1);
}

TEST_F(ConvertQueueTest, ALateReportOfACancelledExportDoesNotHurtTheRestartedTask)
{
    // Has to come before the start, because the flag is copied into the export as it is made.
    lateCancel = true;
    auto t1 = makeTask("t1");
    manager.startConvertWithTask(t1);
    auto first = exports[0];
    manager.cancelConvertWithTask(t1);
    // A start asked for by the caller does not wait for the restart delay: the second export
    // exists as soon as this returns.
    manager.startConvertWithTask(t1);
    ASSERT_EQ(exports.size(), 2);
    EXPECT_EQ(t1->status, ConvertTask::kConverting);
    // The old export reports progress and its failure only now.
    first->progress(0.9f, 1.0f);
    first->finish(false);
    // The checks below expect nothing to change, so there is no condition to wait for. The main
    // queue gets time to deliver the stale reports first.
    settle();
    EXPECT_EQ(t1->status, ConvertTask::kConverting);
    EXPECT_FLOAT_EQ(t1->progress, 0.0f);
    EXPECT_TRUE(manager.isConverting);
    EXPECT_EQ(manager.waitingConvertTasks, (QList<std::shared_ptr<ConvertTask>>{t1}));
    // Cleaning up after the first export must touch only its own file. The second run writes under
    // another name.
    EXPECT_TRUE(QFileInfo::exists(exports[1]->path)) << "the running export's file stays";
    exports[1]->finish(true);
    ASSERT_TRUE(QVTest::waitUntil([&] { return t1->status == ConvertTask::kFinished; }));
}

TEST_F(ConvertQueueTest, RestartOfAFinishedTaskReplacesItsOutputOnlyOnSuccess)
{
    auto t1 = makeTask("t1");
    manager.startConvertWithTask(t1);
    exports[0]->finish(true);
    ASSERT_TRUE(QVTest::waitUntil([&] { return t1->status == ConvertTask::kFinished; }));
    const QString output = out.filePath("t1.mp4");

    manager.startConvertWithTask(t1);
    ASSERT_EQ(exports.size(), 2);
    // The second run started while the finished t1.mp4 was in place. Its failure may remove its
    // own partial file but not that output.
    exports[1]->finish(false);
    ASSERT_TRUE(QVTest::waitUntil([&] { return t1->status == ConvertTask::kFailed; }));
    QFile kept(output);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << "a failed run keeps the earlier output";
    EXPECT_EQ(kept.readAll(), QByteArray("finished output"));
    // Its location went back to the folder: the next run names the output anew beside the kept one.
    manager.startConvertWithTask(t1);
    exports[2]->finish(true);
    ASSERT_TRUE(QVTest::waitUntil([&] { return t1->status == ConvertTask::kFinished; }));
    // The kept t1.mp4 occupies the name, so the run that follows the failure gets the next free
    // one. Comparing std::string makes a mismatch readable in the test's output.
    EXPECT_EQ(t1->outputParams->filePath.value_or(QString()).toStdString(), out.filePath("t1-1.mp4").toStdString());
}

TEST_F(ConvertQueueTest, AFileThatAppearsAtTheOutputNameIsNeverReplaced)
{
    auto t1 = makeTask("t1");
    QString placed;
    manager.convertComplentionHander = [&](const std::shared_ptr<ConvertTask>&, const QString& path, bool, const std::optional<QVError>&) {
        placed = path;
    };
    manager.startConvertWithTask(t1);
    // Someone else's file lands at the output name while the export runs.
    QFile theirs(out.filePath("t1.mp4"));
    // The file is created after the start, so a name that was free when the run began is taken
    // when it ends. Only a check at the final rename can notice that.
    ASSERT_TRUE(theirs.open(QIODevice::WriteOnly));
    theirs.write("not ours");
    theirs.close();
    exports[0]->finish(true);
    ASSERT_TRUE(QVTest::waitUntil([&] { return t1->status == ConvertTask::kFinished; }));
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(theirs.readAll(), QByteArray("not ours"));
    const QString fresh = out.filePath("t1-1.mp4");
    // The handler and the task's setting must both name the file actually written, not the one
    // first planned.
    EXPECT_EQ(placed.toStdString(), fresh.toStdString());
    EXPECT_EQ(t1->outputParams->filePath.value_or(QString()).toStdString(), fresh.toStdString());
    QFile ours(fresh);
    ASSERT_TRUE(ours.open(QIODevice::ReadOnly));
    EXPECT_EQ(ours.readAll(), QByteArray("finished output"));
    EXPECT_FALSE(QFileInfo::exists(exports[0]->path));
}

TEST_F(ConvertQueueTest, AFailureKeepsTheExportsReasonForTheTaskAndTheList)
{
    auto t1 = makeTask("t1");
    std::optional<QVError> listed;
    // The handler stores what it is given, including no error. That is how the successful run at
    // the end resets this variable and how the last check can see it.
    manager.convertComplentionHander = [&](const std::shared_ptr<ConvertTask>&, const QString&, bool, const std::optional<QVError>& e) {
        listed = e;
    };
    manager.startConvertWithTask(t1);
    exports[0]->finish(false);
    ASSERT_TRUE(QVTest::waitUntil([&] { return t1->status == ConvertTask::kFailed; }));
    ASSERT_TRUE(t1->lastError.has_value());
    EXPECT_EQ(t1->lastError->localizedDescription(), QStringLiteral("failed"));
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->localizedDescription(), QStringLiteral("failed"));
    // A new run clears it; a success leaves none.
    manager.startConvertWithTask(t1);
    // Cleared within the start itself, before the new export has reported anything.
    EXPECT_FALSE(t1->lastError.has_value());
    exports[1]->finish(true);
    ASSERT_TRUE(QVTest::waitUntil([&] { return t1->status == ConvertTask::kFinished; }));
    EXPECT_FALSE(t1->lastError.has_value());
    EXPECT_FALSE(listed.has_value());
}

TEST_F(ConvertQueueTest, TheTasksWatermarkGoesToItsExport)
{
    auto plain = makeTask("plain");
    auto marked = makeTask("marked");
    // The canvas size decides the size of the watermark picture, and the frame set below is in the
    // same coordinates.
    marked->project->setVideoSize(QSizeF(320, 240));
    marked->watermarkModel = std::make_shared<TaskWatermarkModel>();
    marked->watermarkModel->textWatermarkString = QStringLiteral("mine");
    marked->editParams = EditParams::defaultParams();
    marked->editParams->waterBaseFrame = QRectF(20, 30, 100, 40);
    manager.startConvertWithTask(plain);
    manager.startConvertWithTask(marked);
    // The plain task runs first, so exports[0] is its export and exports[1] that of the marked
    // task.
    EXPECT_FALSE(exports[0]->waterMark.has_value()) << "a task without a watermark gets none";
    exports[0]->finish(true);
    ASSERT_TRUE(QVTest::waitUntil([&] { return exports.size() == 2; }));
    ASSERT_TRUE(exports[1]->waterMark.has_value());
    const QImage image = exports[1]->waterMark->image();
    ASSERT_EQ(image.size(), QSize(320, 240)) << "drawn where the user put it, on a picture of the canvas";
    // The picture covers the whole canvas, with the text already at its place in it; the export
    // needs no offset of its own.
    EXPECT_EQ(exports[1]->waterMark->fetchFrameWithSize(QSizeF(320, 240)), QRectF(0, 0, 320, 240));
    // Counts pixels that are not fully transparent. The frame covers x from 20 to 119 and y from
    // 30 to 69. The low bound of 20 pixels asks only for some visible text, so the result does not
    // hang on the font.
    int inside = 0, outside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) (QRect(20, 30, 100, 40).contains(x, y) ? inside : outside)++;
    EXPECT_GT(inside, 20) << "the text is drawn in its frame";
    EXPECT_EQ(outside, 0);
    exports[1]->finish(true);
}

TEST_F(ConvertQueueTest, StalePartialFilesOfOursAreRemovedAtStartUp)
{
    // What is removed has a leading dot, the word partial and eight hex digits before the
    // extension. Each name in the second list misses something: the dot, four of the digits, or
    // the whole marker.
    const QStringList ours{QStringLiteral(".clip.partial-0123abcd.mp4"), QStringLiteral(".a b.partial-ffffffff.mkv")};
    const QStringList theirs{QStringLiteral("clip.partial-0123abcd.mp4"), QStringLiteral(".clip.partial-0123.mp4"),
                             QStringLiteral(".notes.txt"), QStringLiteral("clip.mp4")};
    for (const QString& name : ours + theirs) {
        QFile f(out.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A folder whose name fits the pattern exactly: the clean-up may take files only.
    QDir().mkpath(out.filePath(QStringLiteral(".dir.partial-0123abcd.mp4")));
    // The output folder has to be saved first, because the managers created below learn from the
    // saved data where to look.
    ASSERT_TRUE(manager.saveData());
    // Without the instance lock (another instance owns the data and may be writing them) nothing goes.
    InstanceLock::release();
    // The clean-up is part of the construction, so creating the manager is the whole experiment.
    ConvertDataManager notOwner;
    for (const QString& name : ours + theirs) EXPECT_TRUE(QFileInfo::exists(out.filePath(name))) << name.toStdString();
    // With the lock held, the same construction must clear the folder.
    ASSERT_TRUE(InstanceLock::acquire());
    ConvertDataManager restarted; // reads the saved output folder and clears what a crash left there
    InstanceLock::release();
    for (const QString& name : ours) EXPECT_FALSE(QFileInfo::exists(out.filePath(name))) << name.toStdString();
    for (const QString& name : theirs) EXPECT_TRUE(QFileInfo::exists(out.filePath(name))) << name.toStdString();
    EXPECT_TRUE(QFileInfo(out.filePath(QStringLiteral(".dir.partial-0123abcd.mp4"))).isDir());
}

TEST_F(ConvertQueueTest, AVanishedOutputFolderIsMadeAgain)
{
    auto t1 = makeTask("t1");
    // Neither of the two folder levels exists. The fake ignores a failed open, so the file found
    // at the end shows that the folder was made before the export's last write.
    t1->outputParams->filePath = out.filePath("gone/away");
    manager.startConvertWithTask(t1);
    exports[0]->finish(true);
    ASSERT_TRUE(QVTest::waitUntil([&] { return t1->status == ConvertTask::kFinished; }));
    EXPECT_TRUE(QFileInfo::exists(out.filePath("gone/away/t1.mp4")));
}

TEST_F(ConvertQueueTest, TasksWithoutAProjectNeitherStartNorHoldUpTheQueue)
{
    // A null project stands for a file whose import is not complete. Starting it must leave it
    // ready and must not mark the manager as converting.
    auto waitingForImport = ConvertTask::taskWithProject(nullptr, manager.goableOutputParams->copy());
    manager.startConvertWithTask(waitingForImport);
    EXPECT_FALSE(manager.isConverting);
    EXPECT_EQ(waitingForImport->status, ConvertTask::kReady);
    auto t1 = makeTask("t1");
    manager.startConvertWithTask(t1);
    ASSERT_EQ(exports.size(), 1);
    auto t2 = makeTask("t2");
    // Queued behind t1. When t1 ends, the search for the next task has to reach t2 although an
    // entry without a project was started before both.
    manager.startConvertWithTask(t2);
    exports[0]->finish(true);
    ASSERT_TRUE(QVTest::waitUntil([&] { return t2->status == ConvertTask::kConverting; }));
    // Removing a queued task takes it out of the queue too.
    manager.removeTask(waitingForImport);
    EXPECT_FALSE(manager.waitingConvertTasks.contains(waitingForImport));
}

TEST_F(ConvertQueueTest, WithoutAnExportTheStartFailsWithAReport)
{
    // Without a factory there is nothing to run the task. It has to fail through the usual report,
    // and the queue must come to rest and not wait for an end that cannot arrive.
    manager.setExportFactory(nullptr);
    auto t1 = makeTask("t1");
    manager.startConvertWithTask(t1);
    ASSERT_TRUE(QVTest::waitUntil([&] { return t1->status == ConvertTask::kFailed; }));
    EXPECT_FALSE(manager.isConverting);
    EXPECT_TRUE(manager.convertFinish());
}

TEST_F(ConvertQueueTest, ExportArgumentsComeFromTheOutputSetting)
{
    auto t1 = makeTask("t1");
    // The settings are texts and the number at their start is what counts: "29.97 fps" gives
    // 29.97, while "x" has none and gives 0.
    t1->outputParams->frame_rates = QStringLiteral("29.97 fps");
    t1->outputParams->video_bitrates = QStringLiteral("5000");
    t1->outputParams->video_codes = QStringLiteral("H264");
    t1->outputParams->sample_rates = QStringLiteral("44100");
    t1->outputParams->audio_bitrates = QStringLiteral("x");
    t1->outputParams->channels = QStringLiteral("Mono");
    manager.startConvertWithTask(t1);
    ASSERT_EQ(exports.size(), 1);
    EXPECT_EQ(exports[0]->args.at(0).left(5), QStringLiteral("29.97"));
    EXPECT_EQ(exports[0]->args.at(1), QStringLiteral("H264"));
    EXPECT_EQ(exports[0]->args.at(2), QStringLiteral("5000"));
    EXPECT_EQ(exports[0]->args.at(4), QStringLiteral("0")) << "no leading number reads as 0";
    EXPECT_EQ(exports[0]->args.at(5), QStringLiteral("44100"));
    EXPECT_EQ(exports[0]->args.at(6), QStringLiteral("Mono"));
}

TEST_F(ConvertQueueTest, ATaskSharingTheGlobalSettingGetsItsOwnCopyAtStart)
{
    // The task holds the manager's own settings object. A finished run writes the output file into
    // its settings, so without a copy the global folder would become the path of this one file.
    auto task = ConvertTask::taskWithProject(QVProject::create(), manager.goableOutputParams);
    task->fileName = QStringLiteral("shared");
    manager.startConvertWithTask(task);
    exports[0]->finish(true);
    ASSERT_TRUE(QVTest::waitUntil([&] { return task->status == ConvertTask::kFinished; }));
    // Compares the two pointers, not the contents.
    EXPECT_NE(task->outputParams, manager.goableOutputParams);
    EXPECT_EQ(manager.goableOutputParams->filePath, out.path()) << "the global output folder stays a folder";
}

TEST(ConvertQueueOrderTest, ExchangeAndMove)
{
    ConvertDataManager manager;
    auto a = std::make_shared<ConvertTask>(), b = std::make_shared<ConvertTask>(), c = std::make_shared<ConvertTask>();
    using L = QList<std::shared_ptr<ConvertTask>>;
    struct Row {
        qsizetype from, to;
        L want;
    };
    // The target index is counted after the task is taken out: moving 0 to 2 in a, b, c leaves b,
    // c and puts a at the end. Equal indexes change nothing. The list is rebuilt for each row, so
    // the rows do not build on one another.
    for (const Row& row : {Row{0, 2, L{b, c, a}}, Row{2, 0, L{c, a, b}}, Row{1, 1, L{a, b, c}}}) {
        manager.convertTasks = L{a, b, c};
        manager.moveTaskWithIndex(row.from, row.to);
        EXPECT_EQ(manager.convertTasks, row.want) << row.from << "->" << row.to;
    }
    manager.convertTasks = L{a, b, c};
    // With three tasks, index 3 is one past the end. Such an exchange is ignored and the list
    // stays as it was.
    manager.exchangeTaskAtIndex(0, 3);
    EXPECT_EQ(manager.convertTasks, (L{a, b, c}));
    // An exchange swaps the two ends and leaves b in the middle, where a move would have shifted
    // it.
    manager.exchangeTaskAtIndex(0, 2);
    EXPECT_EQ(manager.convertTasks, (L{c, b, a}));
}

// ---- merge into one file ----

class FakeMerge : public ConvertMergeJob {
public:
    void mergeItems(const QList<std::shared_ptr<QVProject>>& projects) override { items += projects; }
    void setProjectSubtitle(const std::shared_ptr<QVProjectSubtitle>& s) override { subtitle = s; }
    // Reports progress and success before it returns, so the tests can check the results right
    // after the combine call. With fail set, the completion is kept back for cancel.
    void convertFileWithOutputPath(const QString& p, const QString&, const QSizeF& size, float, qint64 videoBitRate,
                                   const QString&, qint64, const QString&, qint64, ProgressBlock progress,
                                   CompleteBlock complete) override
    {
        path = p;
        outputSize = size;
        bitRate = videoBitRate;
        progress(0.5f, 2.0f);
        if (fail) {
            pending = std::move(complete);
            return;
        }
        complete(true, std::nullopt);
    }
    void cancel() override
    {
        ++cancels;
        // The exchange empties the member before the block runs, so a second cancel reports
        // nothing. The failure comes without an error, which is the case the manager has to fill
        // in.
        if (pending) std::exchange(pending, nullptr)(false, std::nullopt);
    }
    // Without a value the merge used the path it was given, and that is the one the manager
    // reports.
    std::optional<QString> placedPath() const override { return placed; }
    bool fail = false; // hold the completion until cancel, which then reports a failure without an error
    std::optional<QString> placed; // where the merge says it put its output
    CompleteBlock pending;
    int cancels = 0;
    QList<std::shared_ptr<QVProject>> items;
    std::shared_ptr<QVProjectSubtitle> subtitle;
    QString path;
    QSizeF outputSize;
    // Starts below any rate the tests expect, so a merge that was not started is not mistaken for
    // one with rate 0.
    qint64 bitRate = -1;
};

TEST(ConvertMergeTest, RefitExamples)
{
    struct Row {
        QRectF frame;
        QSizeF oldSize;
        QRectF want;
    };
    const QSizeF target(1280, 720);
    // The old canvas is fitted into the new one and centred. For 1080x1920 the smaller factor is
    // 720 / 1920 = 0.375, which gives 405x720 and a left edge at (1280 - 405) / 2 = 437.5. The
    // landscape row scales by 2/3. An empty frame comes out as 1x1 at the origin.
    for (const Row& row : {Row{{0, 0, 1920, 1080}, {1920, 1080}, {0, 0, 1280, 720}},
                           Row{{0, 0, 1080, 1920}, {1080, 1920}, {437.5, 0, 405, 720}},
                           Row{{0, 0, 0, 0}, {1920, 1080}, {0, 0, 1, 1}}}) {
        auto project = QVProject::create();
        auto clip = std::make_shared<QVSource>();
        clip->setBaseFrame(row.frame);
        project->setAssetClips({clip});
        ConvertDataManager::updateProject(*project, target, row.oldSize);
        const QRectF got = clip->baseFrame();
        EXPECT_NEAR(got.x(), row.want.x(), 1e-9) << row.frame.width();
        EXPECT_NEAR(got.y(), row.want.y(), 1e-9);
        EXPECT_NEAR(got.width(), row.want.width(), 1e-9);
        EXPECT_NEAR(got.height(), row.want.height(), 1e-9);
    }
}

TEST(ConvertMergeTest, BitRateRulesSizeAndOutputName)
{
    QTemporaryDir out;
    ConvertDataManager manager;
    manager.goableOutputParams->filePath = out.path();
    std::shared_ptr<FakeMerge> merge;
    // Stores the newest merge for the test while handing it to the manager, so each combine call
    // below has its own fake.
    manager.setMergeFactory([&] { return merge = std::make_shared<FakeMerge>(); });
    QString endedPath;
    float reported = 0;
    manager.convertMergeComplentionHander = [&](const QString& p, const std::optional<QVError>&) { endedPath = p; };
    manager.convertMergeProgressHander = [&](float f, float) { reported = f; };

    struct Row {
        const char* format;
        const char* bitRate;
        qint64 want;
        const char* extension;
    };
    // A rate of 0 or an empty text becomes 7500 for MP4. MTS asked for 20000 and MPG asked for 128
    // both get 5000. MKV and ProRes keep their 3000. The ProRes row also shows that the extension
    // is not taken from the format's name.
    for (const Row& row : {Row{"MP4", "0", 7500, "mp4"}, Row{"MP4", "", 7500, "mp4"}, Row{"MTS", "20000", 5000, "mts"},
                           Row{"MPG", "128", 5000, "mpg"}, Row{"MKV", "3000", 3000, "mkv"},
                           Row{"Apple ProRes", "3000", 3000, "mov"}}) {
        auto settings = VideoParams::defaultParams();
        settings->formatType = QString::fromLatin1(row.format);
        settings->video_bitrates = QString::fromLatin1(row.bitRate);
        manager.CombineToOneProjWithParams(settings);
        ASSERT_TRUE(merge) << row.format;
        EXPECT_EQ(merge->bitRate, row.want) << row.format;
        EXPECT_EQ(settings->video_bitrates, QString::number(row.want)) << "the caller's setting is changed";
        EXPECT_EQ(QFileInfo(merge->path).suffix(), QString::fromLatin1(row.extension)) << row.format;
        EXPECT_TRUE(QFileInfo(merge->path).fileName().startsWith(QLatin1String("combine_")));
        // The fake has already completed when the call returns, and since it names no other place,
        // the path handed to it is the one reported.
        EXPECT_EQ(endedPath, merge->path);
        EXPECT_FLOAT_EQ(reported, 0.5f);
    }
}

TEST(ConvertMergeTest, ACancelledMergeEndsWithAnError)
{
    QTemporaryDir out;
    ConvertDataManager manager;
    manager.goableOutputParams->filePath = out.path();
    std::shared_ptr<FakeMerge> merge;
    manager.setMergeFactory([&] {
        merge = std::make_shared<FakeMerge>();
        // Set inside the factory because the manager starts the merge within the combine call,
        // before the test could reach it.
        merge->fail = true;
        return merge;
    });
    int ends = 0;
    std::optional<QVError> error;
    manager.convertMergeComplentionHander = [&](const QString&, const std::optional<QVError>& e) {
        ++ends;
        error = e;
    };
    manager.CombineToOneProjWithParams(VideoParams::defaultParams());
    ASSERT_TRUE(merge);
    EXPECT_EQ(ends, 0);
    manager.cancelCombine();
    EXPECT_EQ(merge->cancels, 1);
    // Exactly one end, and it comes during the cancel. Up to then the held completion had reported
    // nothing.
    EXPECT_EQ(ends, 1);
    ASSERT_TRUE(error.has_value()) << "a failure without an error of its own would read as a success";
    EXPECT_FALSE(error->localizedDescription().isEmpty());
}

// A merge that put its output beside a file that appeared at the name meanwhile is reported where it went.
TEST(ConvertMergeTest, TheEndTellsWhereTheMergePlacedItsOutput)
{
    QTemporaryDir out;
    ConvertDataManager manager;
    manager.goableOutputParams->filePath = out.path();
    manager.setMergeFactory([&] {
        auto merge = std::make_shared<FakeMerge>();
        // The fake writes no file. It only claims another place than the path it was given, and
        // that claim is what must reach the handler.
        merge->placed = out.filePath(QStringLiteral("combine_1-1.mp4"));
        return merge;
    });
    QString endedPath;
    manager.convertMergeComplentionHander = [&](const QString& p, const std::optional<QVError>&) { endedPath = p; };
    manager.CombineToOneProjWithParams(VideoParams::defaultParams());
    EXPECT_EQ(endedPath, out.filePath(QStringLiteral("combine_1-1.mp4")));
}

TEST(ConvertMergeTest, CopiesEveryProjectAndTakesTheOldestSubtitle)
{
    QTemporaryDir out;
    ConvertDataManager manager;
    manager.goableOutputParams->filePath = out.path();
    std::shared_ptr<FakeMerge> merge;
    manager.setMergeFactory([&] { return merge = std::make_shared<FakeMerge>(); });
    auto newest = ConvertTask::taskWithProject(QVProject::create(), manager.goableOutputParams->copy());
    auto oldest = ConvertTask::taskWithProject(QVProject::create(), manager.goableOutputParams->copy());
    auto subtitle = std::make_shared<QVProjectSubtitle>();
    newest->project->setSubtitle(nullptr);
    oldest->project->setSubtitle(subtitle);
    // The list runs from newest to oldest, so the oldest task is the last entry.
    manager.convertTasks = {newest, oldest};
    manager.CombineToOneProjWithParams(VideoParams::defaultParams());
    ASSERT_TRUE(merge);
    ASSERT_EQ(merge->items.size(), 2);
    EXPECT_NE(merge->items[0], newest->project) << "copies, not the tasks' own projects";
    // The projects are copied but the subtitle is passed on as the same object.
    EXPECT_EQ(merge->subtitle, subtitle);

    // The newest alone with a subtitle: the merged file gets none.
    newest->project->setSubtitle(std::make_shared<QVProjectSubtitle>());
    oldest->project->setSubtitle(nullptr);
    // The factory makes a new fake here, so the subtitle checked next cannot be left over from the
    // first merge.
    manager.CombineToOneProjWithParams(VideoParams::defaultParams());
    EXPECT_FALSE(merge->subtitle);
    EXPECT_EQ(merge->outputSize, QSizeF(1280, 720));
}

// ---- the task record ----

TEST(ConvertTaskTest, DictionaryFormKeepsWhatComesBack)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("clip.MP4");
    QFile f(file);
    // The file has to exist on disk: support is denied at the end of this test once it is removed,
    // although its extension is unchanged.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    auto task = ConvertTask::taskWithFilePath(file, VideoParams::defaultParams());
    EXPECT_EQ(task->fileName, QStringLiteral("clip.MP4"));
    EXPECT_TRUE(task->supportFile()) << "the extension is compared in lower case";
    task->status = ConvertTask::kConverting;
    task->inputParams = VideoParams::defaultParams();

    const QVariantMap info = task->info();
    EXPECT_TRUE(info.value(kConvertTaskEnableKey).toBool());
    // Rebuilds a task from the dictionary alone. A run cannot go on in a new process, so the
    // converting status is not restored, while the paths and settings are.
    auto back = ConvertTask::taskWithInfo(info);
    EXPECT_EQ(back->filePath, file);
    EXPECT_EQ(back->fileName, task->fileName);
    EXPECT_EQ(back->status, ConvertTask::kReady) << "a running task comes back ready";
    ASSERT_TRUE(back->outputParams);
    EXPECT_EQ(back->outputParams->info(), task->outputParams->info());

    QVariantMap finished = info;
    // 3 is the stored number of the finished status, which, unlike the converting one, is kept.
    finished.insert(kConvertTaskStatusKey, 3);
    finished.remove(kConvertTaskFileNameKey);
    auto again = ConvertTask::taskWithInfo(finished);
    EXPECT_EQ(again->status, ConvertTask::kFinished);
    EXPECT_EQ(again->fileName.size(), 14) << "the date text names a task without a name";

    QFile::remove(file);
    EXPECT_FALSE(task->supportFile());
}

TEST(ConvertTaskTest, RemovingCacheSourcesStaysInsideTheProjectStore)
{
    auto store = QVProjectManager::defaultManager();
    ASSERT_TRUE(store);
    QDir().mkpath(store->projectDirectory() + QStringLiteral("/keep"));
    QDir().mkpath(store->projectDirectory() + QStringLiteral("/mine"));
    // Joined to the store's folder, the empty name and the dot mean the store itself, and the
    // other two mean its parent. Removing any of them would take the folder "keep" along.
    for (const QString& name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/../..")}) {
        ConvertTask task;
        task.fileName = name;
        task.removeCacheSources();
        EXPECT_TRUE(QFileInfo::exists(store->projectDirectory() + QStringLiteral("/keep"))) << name.toStdString();
    }
    // The counterpart: an ordinary name does remove its folder, and nothing beside it.
    ConvertTask mine;
    mine.fileName = QStringLiteral("mine");
    mine.removeCacheSources();
    EXPECT_FALSE(QFileInfo::exists(store->projectDirectory() + QStringLiteral("/mine")));
    EXPECT_TRUE(QFileInfo::exists(store->projectDirectory() + QStringLiteral("/keep")));
}

} // namespace

// The estimate (bit rates over the length) against the room of the output and the temporary folders: too
// little fails at once with how much is needed, and no export is made.
TEST_F(ConvertQueueTest, TooLittleFreeSpaceFailsAtOnceWithTheRoomNeeded)
{
    constexpr qint64 kMegabyte = 1024 * 1024;
    QMap<QString, qint64> free;
    QStringList asked;
    // The answers are read from the map at each call, so refilling the map changes them without
    // setting the query again. A folder that is not in the map has no known room.
    manager.setFreeSpaceQuery([&](const QString& folder) -> std::optional<qint64> {
        asked.append(folder);
        return free.contains(folder) ? std::optional<qint64>(free.value(folder)) : std::nullopt;
    });
    auto task = makeTask("big");
    task->project->setDuration(600);
    task->outputParams->video_bitrates = QStringLiteral("4000");
    task->outputParams->audio_bitrates = QStringLiteral("128");
    // (4000 + 128) kbit/s over 600 s: 309.6 MB.
    const qint64 needed = ConvertDataManager::estimatedOutputBytes(*task);
    // 4128 kbit/s is 516000 bytes a second, and 600 s of that make 309600000 bytes. Divided by
    // 1048576 this is 295.3, which the message below shows rounded up as 296 MB.
    EXPECT_EQ(needed, qint64(4128) * 1000 / 8 * 600);
    std::optional<QVError> reported;
    manager.convertComplentionHander = [&](const std::shared_ptr<ConvertTask>&, const QString&, bool,
                                           const std::optional<QVError>& error) { reported = error; };

    struct Case {
        const char* folder; // the one that is short of room
        qint64 outputFree, temporaryFree;
    };
    const QString temporary = Paths::temporaryFolder();
    // One folder at a time is short while the other has plenty, so the message has to name the
    // right one. The second round also restarts a task that has failed.
    for (const Case& c : {Case{"output", 20 * kMegabyte, 1000 * kMegabyte}, Case{"temporary", 1000 * kMegabyte, 7 * kMegabyte}}) {
        SCOPED_TRACE(c.folder);
        free = {{out.path(), c.outputFree}, {temporary, c.temporaryFree}};
        reported.reset();
        const qsizetype exportsBefore = exports.size();
        manager.startConvertWithTask(task);
        ASSERT_TRUE(QVTest::waitUntil([&] { return task->status == ConvertTask::kFailed; }));
        EXPECT_EQ(exports.size(), exportsBefore) << "an export was started";
        ASSERT_TRUE(task->lastError.has_value());
        const QString folder = QDir::toNativeSeparators(QLatin1String(c.folder) == QLatin1String("output") ? out.path() : temporary);
        const qint64 shortOf = QLatin1String(c.folder) == QLatin1String("output") ? 20 : 7;
        EXPECT_EQ(task->lastError->localizedDescription(),
                  QStringLiteral("Not enough free space in %1: about 296 MB needed, %2 MB free.").arg(folder).arg(shortOf));
        ASSERT_TRUE(reported.has_value());
        EXPECT_EQ(reported->localizedDescription(), task->lastError->localizedDescription());
        // The refusal comes before an export could write, so not even a hidden partial file may be
        // left in the output folder.
        EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    EXPECT_TRUE(asked.contains(out.path()));
    EXPECT_TRUE(asked.contains(temporary));

    // Room enough in both: the export starts.
    free = {{out.path(), needed + kMegabyte}, {temporary, needed + kMegabyte}};
    const qsizetype exportsBefore = exports.size();
    manager.startConvertWithTask(task);
    EXPECT_EQ(task->status, ConvertTask::kConverting);
    EXPECT_EQ(exports.size(), exportsBefore + 1);
}

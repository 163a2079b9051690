// The Convert tab over a queue with a fake export and a fake merge: the bar's states after list changes,
// Convert All and Cancel All, a task still being prepared, "* Multi", "Convert As" with its apply prompt,
// "Where", the bar while the queue is busy, the missing-folder alert, the merge tip window and the merge
// with its notifications and sheet; screenshots.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "QVTestSupport.h"
#include "ShellTestSupport.h"
#include "WidgetGrab.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/ApplicationModalRun.h"
#include "controls/widgets/CustomAlertWindow.h"
#include "foundation/NotificationCenter.h"
#include "presets/VideoParamsManager.h"
#include "services/AnalyticsClient.h"
#include "shell/ConvertTabView.h"
#include "shell/ConvertlistView.h"
#include "shell/ShellPrompts.h"
#include "tasks/ConvertDataManager.h"

namespace {

// Stands in for the merge without encoding anything. It keeps the projects, the output path and
// both callbacks it is given, so a test reports progress and ends the merge itself, at the moment
// it chooses. Cancelling and subtitles have no effect here.
class FakeMerge : public ConvertMergeJob {
public:
    void mergeItems(const QList<std::shared_ptr<QVProject>>& p) override { projects = p; }
    void setProjectSubtitle(const std::shared_ptr<QVProjectSubtitle>&) override {}
    void convertFileWithOutputPath(const QString& p, const QString&, const QSizeF&, float, qint64, const QString&,
                                   qint64, const QString&, qint64, ProgressBlock pr, CompleteBlock c) override
    {
        path = p;
        progress = std::move(pr);
        complete = std::move(c);
    }
    void cancel() override {}
    QList<std::shared_ptr<QVProject>> projects;
    QString path;
    ProgressBlock progress;
    CompleteBlock complete;
};

// The order matters because the tests refer to these by index: 0 and 1 are posted when a merge
// starts, 2 joins them once progress is reported, and 3 to 5 follow in this order when it ends,
// with or without success.
const QStringList kMergeNotes = {"kDisEnableImprotUpdateNotificationKey", "kCellHighLightedNoUpdateNotificationKey",
                                 "kCombiningNotificationKey",             "kNotCombiningNotificationKey",
                                 "kEnableImprotUpdateNotificationKey",    "kCellHighLightedUpdateNotificationKey"};

// Builds the tab over a queue and a settings store of its own, and replaces whatever would leave
// the test: exports, merges, questions, the folder chooser, the reveal and the settings window.
// Each replacement records its call in a member, and the test plays the user's or the engine's
// part through answerIndex, chosenFolder, configDone, exports and merge.
class ConvertTabViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DarkTheme::install(*qApp);
        ASSERT_TRUE(dir.isValid());
        outputFolder = QDir(dir.path()).filePath(QStringLiteral("Convert"));
        ASSERT_TRUE(QDir().mkpath(outputFolder));
        queue = std::make_unique<ConvertDataManager>();
        queue->convertTasks.clear();
        // Whatever an earlier test saved: the global setting is MP4 into the test's folder.
        queue->goableOutputParams = VideoParams::defaultParams();
        queue->goableOutputParams->formatType = QStringLiteral("MP4");
        queue->goableOutputParams->filePath = outputFolder;
        // Every export gets a fake of its own, appended in the order of starting, so exports[0] is
        // the first one that ran and an empty list means none was started.
        queue->setExportFactory([this](const std::shared_ptr<QVProject>&) {
            auto e = std::make_shared<ShellTest::FakeExport>();
            exports.append(e);
            return e;
        });
        // The pointer stays null until the tab asks for a merge, so the tests use it as the sign
        // of whether one was started.
        queue->setMergeFactory([this] {
            merge = std::make_shared<FakeMerge>();
            return merge;
        });
        store = std::make_unique<VideoParamsManager>();
        // Records the question as "title|text|buttons" and answers it on the spot with
        // answerIndex, counted from 0 in the order of the buttons. For "Yes,No", 0 is Yes and 1 is
        // No.
        ShellPrompts::setQuestion([this](QWidget*, const QString& m, const QString& i, const QStringList& b,
                                         std::function<void(int)> answer) {
            questions.append(m + QLatin1Char('|') + i + QLatin1Char('|') + b.join(QLatin1Char(',')));
            answer(answerIndex);
        });
        ShellPrompts::setReveal([this](const QString& p) { revealed.append(p); });
        ShellPrompts::setFolderChooser([this](QWidget*, const QString&) { return chosenFolder; });
        // Keeps the callback without calling it, as if the settings window were still open. The
        // test later calls configDone with the chosen settings, or with null for a dismissal.
        ConvertTabView::setConfigOpener([this](QWidget*, const std::shared_ptr<VideoParams>& p, quint64 page,
                                               std::function<void(const std::shared_ptr<VideoParams>&)> done) {
            opened.append({p, page});
            configDone = std::move(done);
        });
        AnalyticsClient::shared().clearRecord();
        host = std::make_unique<QWidget>();
        host->resize(1000, 700);
        tab = new ConvertTabView(*queue, *store, host.get());
        tab->setGeometry(host->rect());
        host->show();
        settle();
        // Added only after the tab has settled, so the list starts with what the test itself
        // causes. The filter keeps other notifications from disturbing the comparisons of order.
        notes = NotificationCenter::defaultCenter().addObserver(QString(), nullptr, nullptr, [this](const Notification& n) {
            if (kMergeNotes.contains(n.name)) posted.append(n.name);
        });
    }
    void TearDown() override
    {
        // The observer's block uses this fixture, so it is removed before anything else is taken
        // down.
        NotificationCenter::defaultCenter().removeObserver(notes);
        // Destroys the tab with its host while the queue and the store, which the tab was given by
        // reference, still exist.
        host.reset();
        ShellPrompts::setQuestion({});
        ShellPrompts::setReveal({});
        ShellPrompts::setFolderChooser({});
        ConvertTabView::setConfigOpener({});
    }

    // Runs what the tab queued on the main queue.
    void settle() { QVTest::pumpFor(20); }

    // Makes a task with a source file on disk and puts it into the queue. The file holds a single
    // byte, enough for it to exist but not to be decoded; tests that need an unusable task remove
    // it again. The settings are a copy of the global ones, so giving one task another format
    // leaves the rest alone.
    std::shared_ptr<ConvertTask> add(const QString& name, qint32 status = ConvertTask::kReady, const QString& format = "MP4")
    {
        const QString source = QDir(dir.path()).filePath(name + QStringLiteral(".mp4"));
        QFile f(source);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        auto task = ShellTest::videoTask(source, outputFolder, 10);
        task->fileName = name;
        task->status = status;
        task->outputParams = queue->goableOutputParams->copy();
        task->outputParams->formatType = format;
        queue->addTask(task);
        return task;
    }
    // Gives one string for each event of that name, its properties written as "key=value" and
    // joined by commas. An event without properties gives an empty string and not a missing entry,
    // so it is still counted.
    QStringList events(const QString& name)
    {
        QStringList out;
        for (const auto& e : AnalyticsClient::shared().recordedEvents())
            if (e.name == name) {
                QStringList parts;
                for (auto it = e.properties.cbegin(); it != e.properties.cend(); ++it)
                    parts.append(it.key() + QLatin1Char('=') + it.value().toString());
                out.append(parts.join(QLatin1Char(',')));
            }
        return out;
    }

    QTemporaryDir dir;
    QString outputFolder;
    std::unique_ptr<ConvertDataManager> queue;
    std::unique_ptr<VideoParamsManager> store;
    QList<std::shared_ptr<ShellTest::FakeExport>> exports;
    std::shared_ptr<FakeMerge> merge;
    QStringList questions, revealed, posted;
    QString chosenFolder;
    int answerIndex = 0;
    QList<std::pair<std::shared_ptr<VideoParams>, quint64>> opened;
    std::function<void(const std::shared_ptr<VideoParams>&)> configDone;
    std::unique_ptr<QWidget> host;
    ConvertTabView* tab = nullptr;
    NotificationToken notes;
};

TEST_F(ConvertTabViewTest, UpdateListDataTable)
{
    struct Case {
        int tasks;
        bool switchOn;
        qint32 status;
        bool switchEnabled, convertEnabled, combine;
        double alpha, labelAlpha;
    };
    // The third case shows the two uses of the switch apart: with one task it stays enabled and
    // enables Convert because it is on, yet nothing is combined. The last case has two tasks in a
    // status that does not enable Convert by itself; there the switch does.
    const Case cases[] = {
        {1, false, 0, false, true, false, 1.0, 1.0}, {1, false, 4, false, false, false, 0.5, 0.6},
        {1, true, 4, true, true, false, 1.0, 1.0},   {2, false, 0, true, true, false, 1.0, 1.0},
        {2, false, 3, true, false, false, 0.5, 0.6}, {2, true, 3, true, true, true, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tasks << c.switchOn << c.status);
        queue->convertTasks.clear();
        for (int i = 0; i < c.tasks; ++i) add(QStringLiteral("t%1").arg(i), c.status);
        tab->combineBtn()->setChecked(c.switchOn);
        // Called directly, so the states can be checked at once without waiting for a change in
        // the list to reach the tab.
        tab->updateListData();
        EXPECT_EQ(tab->combineBtn()->isEnabled(), c.switchEnabled);
        EXPECT_EQ(tab->allConvertBtn()->isEnabled(), c.convertEnabled);
        EXPECT_EQ(tab->isCombine(), c.combine);
        EXPECT_DOUBLE_EQ(tab->allConvertAlpha(), c.alpha);
        EXPECT_DOUBLE_EQ(tab->combineLabelAlpha(), c.labelAlpha);
    }
}

// The tasks are added as failed, finished, ready and start in the opposite order. Only the first
// one runs and the next waits its turn; the running task stays in the waiting list meanwhile.
TEST_F(ConvertTabViewTest, ConvertAllStartsReadyAndFailedNewestFirstThenCancelsAll)
{
    auto failed = add(QStringLiteral("failed"), ConvertTask::kFailed);
    auto finished = add(QStringLiteral("finished"), ConvertTask::kFinished);
    auto ready = add(QStringLiteral("ready"));
    tab->reloadConvertTasks();
    settle();
    EXPECT_EQ(tab->allConvertBtn()->text(), QStringLiteral("Convert All"));
    tab->convertAction();
    EXPECT_EQ(queue->waitingConvertTasks, (QList<std::shared_ptr<ConvertTask>>{ready, failed}));
    EXPECT_EQ(ready->status, ConvertTask::kConverting);
    EXPECT_EQ(failed->status, ConvertTask::kWaiting);
    EXPECT_EQ(finished->status, ConvertTask::kFinished);
    EXPECT_TRUE(tab->isConvertingAll());
    settle();
    EXPECT_EQ(tab->allConvertBtn()->text(), QStringLiteral("Cancel All"));
    EXPECT_FALSE(tab->combineBtn()->isEnabled());
    // The count takes in the finished task too, although only two of the three are started.
    EXPECT_EQ(events("Converter"), QStringList{"Count=3,Type=All,UseMerge=NO"});
    // The fields do nothing while the queue is busy.
    EXPECT_FALSE(tab->enabledConvert());
    tab->settingAction();
    tab->exportToAction();
    EXPECT_TRUE(opened.isEmpty());

    // The same action serves both labels: while everything is converting it empties the waiting
    // list and puts the running task back to ready.
    tab->convertAction();
    EXPECT_TRUE(queue->waitingConvertTasks.isEmpty());
    EXPECT_EQ(ready->status, ConvertTask::kReady);
    settle();
    EXPECT_EQ(tab->allConvertBtn()->text(), QStringLiteral("Convert All"));
    EXPECT_TRUE(tab->enabledConvert());
    EXPECT_EQ(events("Converter").size(), 1); // the second press sends none
}

TEST_F(ConvertTabViewTest, ConvertAllLeavesCancelAllOnlyWhileSomethingRunsOrWaits)
{
    auto unusable = add(QStringLiteral("unusable"));
    // With neither a file nor a project this task cannot start, so nothing runs or waits and the
    // button must not stay on "Cancel All".
    QFile::remove(unusable->filePath);
    unusable->project = nullptr;
    tab->convertAction();
    settle();
    EXPECT_FALSE(tab->isConvertingAll());
    EXPECT_EQ(tab->allConvertBtn()->text(), QStringLiteral("Convert All"));

    // A task still being prepared waits for its project, then starts.
    queue->convertTasks.clear();
    auto preparing = add(QStringLiteral("preparing"));
    auto project = preparing->project;
    preparing->project = nullptr;
    // The flag tells a task whose project is still being made from one that has none to come.
    // Without it, the missing project would mean an unusable task, as above.
    preparing->isConfigData = true;
    tab->convertAction();
    settle();
    EXPECT_TRUE(tab->isConvertingAll());
    EXPECT_TRUE(exports.isEmpty());
    preparing->project = project;
    preparing->isConfigData = false;
    // The reload is what starts the waiting task, now that it has its project; no second press of
    // the button is needed.
    tab->reloadConvertTasks();
    ASSERT_EQ(exports.size(), 1);
    EXPECT_EQ(preparing->status, ConvertTask::kConverting);
    exports[0]->finish(true);
    // The tab leaves its converting state some time after the export has ended, so both the state
    // and the label are waited for.
    EXPECT_TRUE(QVTest::waitUntil([&] { return !tab->isConvertingAll(); }));
    EXPECT_TRUE(QVTest::waitUntil([&] { return tab->allConvertBtn()->text() == QStringLiteral("Convert All"); }));
}

TEST_F(ConvertTabViewTest, FormatFieldShowsMultiForTwoDifferingTasksAndTheBarHidesWhenEmpty)
{
    EXPECT_TRUE(tab->bottomView()->isHidden());
    add(QStringLiteral("a"), ConvertTask::kReady, QStringLiteral("AVI"));
    tab->updateGobleSettings();
    // The bar's showing is deferred to the main queue: waited for, not given a fixed time.
    EXPECT_TRUE(QVTest::waitUntil([&] { return !tab->bottomView()->isHidden(); }));
    EXPECT_EQ(tab->convertFormatBtn()->text(), queue->goableOutputParams->description());
    // The second task differs in format from the first, so no single description fits both and the
    // field changes to the fixed text.
    add(QStringLiteral("b"), ConvertTask::kReady, QStringLiteral("MOV"));
    tab->updateGobleSettings();
    settle();
    EXPECT_EQ(tab->convertFormatBtn()->text(), QStringLiteral("* Multi"));
    EXPECT_EQ(tab->exportPathBtn()->toolTip(), outputFolder);
    EXPECT_EQ(tab->combineL()->text(), QStringLiteral(" Merge All Videos/Audios"));
}

TEST_F(ConvertTabViewTest, ConvertAsSavesTheSettingAndAsksToApplyIt)
{
    auto finished = add(QStringLiteral("finished"), ConvertTask::kFinished);
    auto ready = add(QStringLiteral("ready"));
    // With the switch on, the later "Yes" also covers finished tasks. It is set before the
    // settings are opened because the prompt's effect depends on it.
    tab->combineBtn()->setChecked(true);
    tab->updateListData();
    tab->settingAction();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].second, 1u); // the Video page for MP4
    auto chosen = VideoParams::defaultParams();
    chosen->formatType = QStringLiteral("MKV");
    // A folder that comes with the chosen settings must not be taken over. The checks below find
    // the old folder in the global setting and in the finished task.
    chosen->filePath = QStringLiteral("/elsewhere");
    QElapsedTimer sinceChoice;
    sinceChoice.start();
    configDone(chosen);
    EXPECT_TRUE(questions.isEmpty()); // the prompt comes 0.35 s later
    EXPECT_EQ(queue->goableOutputParams->formatType, QStringLiteral("MKV"));
    EXPECT_EQ(queue->goableOutputParams->filePath, outputFolder);
    // A second manager made on the spot reads the stored setting, which proves that the choice was
    // written and not only held by this queue.
    EXPECT_EQ(ConvertDataManager().goableOutputParams->formatType, QStringLiteral("MKV")); // saved at once
    EXPECT_EQ(events("ChangeType"), (QStringList{"Type=MKV", "Type=MKV"}));
    ASSERT_TRUE(QVTest::waitUntil([&] { return !questions.isEmpty(); }));
    // The prompt is due after 350 ms; 10 ms less is accepted because timers are not exact.
    EXPECT_GE(sinceChoice.elapsed(), 340);
    EXPECT_EQ(questions[0], QStringLiteral("Note|Do you want to apply the change to all converting tasks?|Yes,No"));
    // "Yes" with the merge switch in force reaches the finished task too.
    EXPECT_EQ(ready->outputParams->formatType, QStringLiteral("MKV"));
    EXPECT_EQ(finished->outputParams->formatType, QStringLiteral("MKV"));
    EXPECT_EQ(finished->outputParams->filePath, outputFolder);

    // One task: the other text; "No" changes nothing; a dismissal sends ChangeType without properties.
    queue->convertTasks.removeOne(finished);
    answerIndex = 1;
    tab->settingAction();
    auto other = VideoParams::defaultParams();
    other->formatType = QStringLiteral("AVI");
    configDone(other);
    ASSERT_TRUE(QVTest::waitUntil([&] { return questions.size() == 2; }));
    EXPECT_EQ(questions[1], QStringLiteral("Note|Do you want to apply the change to current converting tasks?|Yes,No"));
    EXPECT_EQ(ready->outputParams->formatType, QStringLiteral("MKV"));
    // The record is emptied first, so the one event found below belongs to the dismissal alone.
    AnalyticsClient::shared().clearRecord();
    tab->settingAction();
    configDone(nullptr);
    EXPECT_EQ(events("ChangeType"), QStringList{QString()});
}

TEST_F(ConvertTabViewTest, WhereMovesAllButConvertingAndFinishedTasks)
{
    auto finished = add(QStringLiteral("finished"), ConvertTask::kFinished);
    auto failed = add(QStringLiteral("failed"), ConvertTask::kFailed);
    auto ready = add(QStringLiteral("ready"));
    // A path that differs from both the old and the new folder, so any overwriting of the finished
    // task's path would show.
    finished->outputParams->filePath = QStringLiteral("/old/finished.mp4");
    // An empty answer from the chooser means the user cancelled, and the folder must stay as it
    // was.
    chosenFolder = QString();
    tab->exportToAction();
    EXPECT_EQ(queue->goableOutputParams->filePath, outputFolder); // cancelled
    chosenFolder = QDir(dir.path()).filePath(QStringLiteral("new"));
    tab->exportToAction();
    EXPECT_EQ(queue->goableOutputParams->filePath, chosenFolder);
    EXPECT_EQ(ready->outputParams->filePath, chosenFolder);
    EXPECT_EQ(failed->outputParams->filePath, chosenFolder);
    EXPECT_EQ(finished->outputParams->filePath, QStringLiteral("/old/finished.mp4"));
}

TEST_F(ConvertTabViewTest, MissingFolderStopsConvertAllBeforeAnythingChanges)
{
    add(QStringLiteral("ready"));
    // This folder is never created. It has to be noticed before the queue is touched, which is why
    // the waiting list is still empty afterwards.
    queue->goableOutputParams->filePath = QDir(dir.path()).filePath(QStringLiteral("gone"));
    tab->convertAction();
    EXPECT_FALSE(tab->isAllConvert());
    EXPECT_TRUE(queue->waitingConvertTasks.isEmpty());
    ASSERT_TRUE(tab->missingFolderAlert().window());
    // The alert does not hold up the caller: the action has already returned while the window is
    // still on screen.
    EXPECT_TRUE(tab->missingFolderAlert().window()->isVisible());
    auto grab = QVTest::grabWidget(*tab->missingFolderAlert().window(), QStringLiteral("ConvertTabView"), QStringLiteral("missingFolderAlert"));
    EXPECT_TRUE(grab.ok());
    tab->missingFolderAlert().window()->close();
}

TEST_F(ConvertTabViewTest, AnUnusableRowShowsTheDamagedFileAlert)
{
    auto task = add(QStringLiteral("gone"));
    tab->reloadConvertTasks();
    ASSERT_TRUE(QVTest::waitUntil([&] { return tab->convertlistView()->rows().size() == 1; }));
    // The file is removed only after the row exists, so the damage has to be noticed when the row
    // is edited and not when the list is built.
    QFile::remove(task->filePath);
    tab->convertlistView()->convertItemDidEdit(tab->convertlistView()->rows()[0]);
    EXPECT_EQ(questions, QStringList{"Note|The file is damaged. Please reimport.|OK,Cancel"});
}

TEST_F(ConvertTabViewTest, EqualSettingsMergeAtOnceWithTheNotificationsInOrder)
{
    auto a = add(QStringLiteral("a"));
    auto b = add(QStringLiteral("b"));
    auto c = add(QStringLiteral("c"));
    // The three lengths serve only as marks: they tell which project is which when the order
    // handed to the merge is checked.
    a->project->setDuration(1);
    b->project->setDuration(2);
    c->project->setDuration(3);
    tab->combineBtn()->setChecked(true);
    tab->combineSwitchAction();
    ASSERT_TRUE(tab->isCombine());
    tab->convertAction();
    ASSERT_TRUE(merge);
    EXPECT_EQ(events("Converter"), QStringList{"Count=3,Type=All,UseMerge=YES"});
    EXPECT_FALSE(tab->combineWindow());
    ASSERT_EQ(merge->projects.size(), 3);
    // Newest first.
    EXPECT_EQ(merge->projects[0]->duration(), 3);
    EXPECT_EQ(merge->projects[2]->duration(), 1);
    EXPECT_EQ(QFileInfo(merge->path).path(), outputFolder);
    EXPECT_TRUE(QFileInfo(merge->path).fileName().startsWith(QStringLiteral("combine_")));
    EXPECT_TRUE(merge->path.endsWith(QStringLiteral(".mp4")));
    ASSERT_TRUE(tab->progressPanel());
    // The first two notifications come with the start of the merge, before the engine has reported
    // anything.
    EXPECT_EQ(posted, (QStringList{kMergeNotes[0], kMergeNotes[1]}));
    merge->progress(0.25f, 3);
    merge->progress(0.5f, 2);
    EXPECT_TRUE(queue->iscombining);
    // The two progress reports together add three notifications, not three each, so reports that
    // follow do not keep repeating them.
    EXPECT_EQ(posted, (QStringList{kMergeNotes[0], kMergeNotes[1], kMergeNotes[2], kMergeNotes[0], kMergeNotes[1]}));
    // The title is updated later from the event loop and shows the latest report, 0.5 as 50%.
    ASSERT_TRUE(QVTest::waitUntil([&] { return tab->progressPanel()->titleLbl()->text() == "Converting files...(50%)"; }));
    auto grab = QVTest::grabWidget(*tab->progressPanel(), QStringLiteral("ConvertTabView"), QStringLiteral("mergeSheet"));
    EXPECT_TRUE(grab.ok());
    // The fake writes nothing, so the output file is created by hand and exists when the merge
    // reports success.
    QFile(merge->path).open(QIODevice::WriteOnly);
    merge->complete(true, std::nullopt);
    ASSERT_TRUE(QVTest::waitUntil([&] { return !queue->iscombining; }));
    EXPECT_EQ(revealed, QStringList{merge->path});
    // Skips the five notifications checked above; what remains has to be the three of the ending,
    // in order.
    EXPECT_EQ(posted.mid(5), (QStringList{kMergeNotes[3], kMergeNotes[4], kMergeNotes[5]}));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(QVTest::waitUntil([&] { return !tab->progressPanel(); }));
}

TEST_F(ConvertTabViewTest, AFailedMergeSaysSoAndRevealsNothing)
{
    add(QStringLiteral("a"));
    add(QStringLiteral("b"));
    tab->combineBtn()->setChecked(true);
    tab->combineSwitchAction();
    tab->convertAction();
    ASSERT_TRUE(merge);
    merge->complete(false, QVError::make(QStringLiteral("test"), 3, QStringLiteral("the encoder stopped")));
    ASSERT_TRUE(QVTest::waitUntil([&] { return !questions.isEmpty(); }));
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_TRUE(questions[0].contains(QStringLiteral("the encoder stopped")));
    // A failure ends with the same three notifications as a success, so importing and the rows'
    // highlighting are not left switched off.
    EXPECT_EQ(posted.mid(posted.size() - 3), (QStringList{kMergeNotes[3], kMergeNotes[4], kMergeNotes[5]}));
}

TEST_F(ConvertTabViewTest, DifferingSettingsShowTheTipWindowWhoseFormatGivesEveryTaskTheChoice)
{
    auto finished = add(QStringLiteral("finished"), ConvertTask::kFinished, QStringLiteral("AVI"));
    auto ready = add(QStringLiteral("ready"));
    tab->combineBtn()->setChecked(true);
    tab->combineSwitchAction();
    CombineTipWindow* seen = nullptr;
    bool stillRunningAfterOtherClose = false;
    // The action below does not return while the tip window is open, because that window runs its
    // own event loop. The steps are therefore queued beforehand and run from inside that loop.
    QTimer::singleShot(0, [&] {
        seen = tab->combineWindow();
        // Another window closing leaves the tip's loop running.
        auto* other = new QWidget;
        other->setAttribute(Qt::WA_DeleteOnClose);
        other->show();
        other->close();
        // Another turn of the loop passes before the check, so the closing of the other window has
        // been dealt with by then.
        QTimer::singleShot(0, [&] {
            stillRunningAfterOtherClose = ApplicationModalRun::isRunning();
            auto grab = QVTest::grabWidget(*tab->combineWindow(), QStringLiteral("ConvertTabView"), QStringLiteral("combineTip"));
            EXPECT_TRUE(grab.ok());
            // Ends the tip's loop, which lets convertAction() return. The settings window opens
            // only after that, so it is waited for below.
            tab->combineWindow()->changeFormatAction();
        });
    });
    tab->convertAction();
    EXPECT_FALSE(merge);
    ASSERT_TRUE(seen);
    EXPECT_EQ(tab->combineWindow(), seen);
    EXPECT_TRUE(stillRunningAfterOtherClose);
    EXPECT_EQ(seen->size(), QSize(512, 163));
    ASSERT_TRUE(QVTest::waitUntil([&] { return !opened.isEmpty(); }));
    auto chosen = VideoParams::defaultParams();
    chosen->formatType = QStringLiteral("MOV");
    configDone(chosen);
    EXPECT_EQ(queue->goableOutputParams->formatType, QStringLiteral("MOV"));
    // The choice goes to the finished task as well, since the merge takes in every task and needs
    // their settings to agree.
    EXPECT_EQ(finished->outputParams->formatType, QStringLiteral("MOV"));
    EXPECT_EQ(ready->outputParams->formatType, QStringLiteral("MOV"));
    EXPECT_EQ(ready->outputParams->filePath, outputFolder);
    EXPECT_FALSE(merge);
    // Now the settings agree: the next Convert All merges.
    tab->convertAction();
    ASSERT_TRUE(merge);
    EXPECT_TRUE(merge->path.endsWith(QStringLiteral(".mov")));
    // The merge is ended by an error so that the queue is idle again before the next attempt.
    merge->complete(false, QVError::make(QStringLiteral("test"), 1, QStringLiteral("stop")));
    ASSERT_TRUE(QVTest::waitUntil([&] { return !queue->iscombining && !questions.isEmpty(); }));

    // The same tip window the second time; Cancel starts nothing.
    ready->outputParams->formatType = QStringLiteral("AVI");
    // Lets go of the earlier fake, so a null pointer at the end proves that Cancel started no new
    // merge.
    merge.reset();
    QTimer::singleShot(0, [&] { tab->combineWindow()->cancelAction(); });
    tab->convertAction();
    EXPECT_EQ(tab->combineWindow(), seen);
    EXPECT_FALSE(merge);
}

TEST_F(ConvertTabViewTest, TheTabWithFiveRowsLooksRight)
{
    // One task for each status from 0 to 4, so a single screenshot shows a row in each of these
    // states.
    const qint32 statuses[] = {0, 1, 2, 3, 4};
    for (qint32 s : statuses) add(QStringLiteral("clip %1").arg(s), s);
    tab->reloadConvertTasks();
    ASSERT_TRUE(QVTest::waitUntil([&] { return tab->convertlistView()->rows().size() == 5; }));
    settle();
    auto grab = QVTest::grabWidget(*host, QStringLiteral("ConvertTabView"), QStringLiteral("fiveRows"));
    EXPECT_TRUE(grab.ok());
    EXPECT_FALSE(tab->bottomView()->isHidden());
}

} // namespace

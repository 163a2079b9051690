// The conversion list over a queue with a fake export: the row requests by status, the missing-folder alert
// and its chooser, Clear All, the context menu, file drops and row reordering sent as drag events, and the
// empty and filled views.
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>

#include "QVTestSupport.h"
#include "ShellTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/CustomAlertWindow.h"
#include "foundation/NotificationCenter.h"
#include "shell/ConvertItemCellView.h"
#include "shell/ConvertlistView.h"
#include "shell/ShellPrompts.h"
#include "tasks/ConvertDataManager.h"

namespace {

// Exercises ConvertlistView over a ConvertDataManager of its own, whose export factory hands out
// fakes, so a task can reach the converting state without a real conversion. The prompts for
// questions, reveals and folders are replaced by recorders that reply at once from fixture fields,
// which a test sets beforehand. Tests change the queue and then ask the list to reload; the rows
// follow later from the event loop, so the tests wait for them before looking. Drags are built as
// Qt events and sent straight to the list, and some tests check drawn pixels in a grab at 1x and
// 2x.
class ConvertlistViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DarkTheme::install(*qApp);
        // A failed ASSERT in SetUp keeps the test body from running, so no test works with a
        // folder that does not exist.
        ASSERT_TRUE(dir.isValid());
        outputFolder = QDir(dir.path()).filePath(QStringLiteral("Convert"));
        ASSERT_TRUE(QDir().mkpath(outputFolder));
        queue = std::make_unique<ConvertDataManager>();
        // Each test starts from an empty list, whatever the manager holds once constructed.
        queue->convertTasks.clear();
        // The queue-wide output folder has to exist, or a start request ends in the missing-folder
        // alert instead of a conversion.
        queue->goableOutputParams->filePath = outputFolder;
        // Each fake is kept in exports as well as handed to the queue, so the length of that list
        // tells how many exports were made.
        queue->setExportFactory([this](const std::shared_ptr<QVProject>&) {
            auto e = std::make_shared<ShellTest::FakeExport>();
            exports.append(e);
            return e;
        });
        ShellPrompts::setQuestion([this](QWidget*, const QString& m, const QString& i, const QStringList& b,
                                         std::function<void(int)> answer) {
            // One string holds the whole question as message, informative text and buttons, for
            // example "Note|Do you want to remove all converting tasks?|Clear All,Cancel".
            questions.append(m + QLatin1Char('|') + i + QLatin1Char('|') + b.join(QLatin1Char(',')));
            // Answered inside the call, so answerIndex must be set before the action that asks.
            answer(answerIndex);
        });
        ShellPrompts::setReveal([this](const QString& p) { revealed.append(p); });
        ShellPrompts::setFolderChooser([this](QWidget*, const QString& start) {
            // Records where the chooser would open. chosenFolder is an empty string unless the
            // test has set it.
            chooserStarts.append(start);
            return chosenFolder;
        });
        // The list is built on a reference to the queue, so the queue must live at least as long
        // as the list.
        list = std::make_unique<ConvertlistView>(*queue);
        list->resize(900, 600);
        list->show();
    }
    void TearDown() override
    {
        // The list goes first, while its queue and the prompt hooks are still in place; the hooks
        // capture this fixture and are cleared next.
        list.reset();
        ShellPrompts::setQuestion({});
        ShellPrompts::setReveal({});
        ShellPrompts::setFolderChooser({});
    }

    // Newest first, as the queue keeps them: the last one added is row 0.
    std::shared_ptr<ConvertTask> add(const QString& name, qint32 status = ConvertTask::kReady)
    {
        const QString source = QDir(dir.path()).filePath(name + QStringLiteral(".mp4"));
        QFile f(source);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte will do: the file has to exist, while the task's facts are made up by
        // videoTask.
        f.write("x");
        auto task = ShellTest::videoTask(source, outputFolder, 10);
        task->fileName = name;
        // The status is written straight into the task, so a failed or finished row needs no
        // export to get there.
        task->status = status;
        queue->addTask(task);
        return task;
    }
    // Waits until there are as many rows as tasks. A test that adds a task must call this, or wait
    // in some other way, before it uses that task's row.
    void reload()
    {
        list->reloadData();
        ASSERT_TRUE(QVTest::waitUntil([&] { return list->rows().size() == queue->convertTasks.size(); }));
        // When the count already matched before the reload, the wait ends at once, as it does
        // after a change to a task's facts alone. This short pump then gives the deferred update
        // its chance to run.
        QVTest::pumpFor(10);
    }
    // Finds a row by its task, wherever the row stands. The result is null when the task has no
    // row yet, so a new task needs a reload first.
    ConvertItemCellView* rowOf(const std::shared_ptr<ConvertTask>& t)
    {
        for (auto* r : list->rows())
            if (r->convertTask() == t) return r;
        return nullptr;
    }

    QTemporaryDir dir;
    QString outputFolder;
    std::unique_ptr<ConvertDataManager> queue;
    QList<std::shared_ptr<ShellTest::FakeExport>> exports;
    QStringList questions, revealed, chooserStarts;
    QString chosenFolder;
    // The index of the button the recorder presses. For the Clear All question, 0 confirms and 1
    // cancels.
    int answerIndex = 0;
    // Declared last and so destroyed first, before the queue it refers to.
    std::unique_ptr<ConvertlistView> list;
};

// convertItem picks its action from the status handed in: ready and failed start, waiting and
// converting cancel, finished reveals. One task converts at a time here, so a second start while
// the first runs leaves that task waiting.
TEST_F(ConvertlistViewTest, RowRequestsStartCancelRevealOrRefuse)
{
    auto ready = add(QStringLiteral("ready"));
    auto failed = add(QStringLiteral("failed"), ConvertTask::kFailed);
    reload();
    list->convertItem(rowOf(ready), ConvertTask::kReady);
    EXPECT_EQ(ready->status, ConvertTask::kConverting);
    ASSERT_EQ(exports.size(), 1);
    list->convertItem(rowOf(failed), ConvertTask::kFailed);
    EXPECT_EQ(failed->status, ConvertTask::kWaiting);

    // 1 and 2 cancel.
    list->convertItem(rowOf(failed), ConvertTask::kWaiting);
    EXPECT_EQ(failed->status, ConvertTask::kReady);
    // The waiting task has already been withdrawn, so nothing is next in line when the running one
    // is cancelled.
    list->convertItem(rowOf(ready), ConvertTask::kConverting);
    EXPECT_EQ(ready->status, ConvertTask::kReady);
    EXPECT_TRUE(queue->waitingConvertTasks.isEmpty());

    // 3 reveals the file, or its folder when the file is gone.
    const QString out = QDir(outputFolder).filePath(QStringLiteral("done.mp4"));
    ready->status = ConvertTask::kFinished;
    // For a finished task this path names the output file. For a task not yet started it is the
    // folder to write to.
    ready->outputParams->filePath = out;
    list->convertItem(rowOf(ready), ConvertTask::kFinished);
    // The output file does not exist yet, so the folder that would hold it is revealed.
    EXPECT_EQ(revealed, QStringList{outputFolder});
    EXPECT_TRUE(list->didConvert());
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(out).open(QIODevice::WriteOnly);
    list->convertItem(rowOf(ready), ConvertTask::kFinished);
    EXPECT_EQ(revealed.last(), out);
}

// Two things can stand in for each other when a task starts, its source file and its project. The
// test takes them away one after the other and counts the calls to the error block.
TEST_F(ConvertlistViewTest, AnUnusableTaskIsRefusedThroughTheErrorBlock)
{
    auto task = add(QStringLiteral("gone"));
    reload();
    int errors = 0, edits = 0;
    list->errorAlertHandle = [&] { ++errors; };
    list->editParamsHandle = [&](ConvertlistView*, const std::shared_ptr<ConvertTask>&) { ++edits; };
    QFile::remove(task->filePath);
    // The project makes up for the missing file when converting, not when editing.
    list->convertItem(rowOf(task), ConvertTask::kReady);
    EXPECT_EQ(task->status, ConvertTask::kConverting);
    // Cancelled first, so that the edit request meets a task that is ready again.
    list->convertItem(rowOf(task), ConvertTask::kConverting);
    // With the source file gone, the edit request ends in the error block and the edit handler is
    // not called.
    list->convertItemDidEdit(rowOf(task));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(edits, 0);
    task->project = nullptr;
    // With neither file nor project there is nothing to convert from, so the start is refused and
    // the status stays as it was.
    list->convertItem(rowOf(task), ConvertTask::kReady);
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(task->status, ConvertTask::kReady);
}

TEST_F(ConvertlistViewTest, MissingFolderShowsTheAlertAndItsChoiceMovesTheUnstartedTasks)
{
    auto finished = add(QStringLiteral("finished"), ConvertTask::kFinished);
    // A path outside the test's folders, which has to come through the folder change untouched
    // because this task is already finished.
    finished->outputParams->filePath = QStringLiteral("/kept/there.mp4");
    auto task = add(QStringLiteral("ready"));
    reload();
    const QString gone = QDir(outputFolder).filePath(QStringLiteral("sub/deeper"));
    // Changed after the reload, so the missing folder is met when the row is pressed.
    queue->goableOutputParams->filePath = gone;
    list->convertItem(rowOf(task), ConvertTask::kReady);
    EXPECT_EQ(task->status, ConvertTask::kReady);
    // The pointer is kept to show at the end that a second missing folder brings back this same
    // window.
    CustomAlertWindow* alert = list->missingFolderAlert().window();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->size(), QSize(371, 154));
    EXPECT_EQ(alert->infoLbl1()->text(), QString::fromLatin1(MissingFolderAlert::kText));
    int posted = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(QStringLiteral("videoParamsSettingChangeNoti"), nullptr,
                                                                 nullptr, [&](const Notification&) { ++posted; });
    const QString chosen = QDir(dir.path()).filePath(QStringLiteral("picked"));
    QDir().mkpath(chosen);
    // Set before the click, because the chooser replies while the click is still being handled.
    chosenFolder = chosen;
    QVTest::clickLikeUser(alert->button1());
    NotificationCenter::defaultCenter().removeObserver(token);
    // Neither "deeper" nor its parent "sub" exists, so the chooser opens at the nearest folder
    // above them that does, outputFolder.
    EXPECT_EQ(chooserStarts, QStringList{outputFolder});
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(queue->goableOutputParams->filePath, chosen);
    // The choice reaches the queue's own setting and also the task that was already in the list,
    // whose path still named the old folder.
    EXPECT_EQ(task->outputParams->filePath, chosen);
    EXPECT_EQ(finished->outputParams->filePath, QStringLiteral("/kept/there.mp4"));
    EXPECT_EQ(task->status, ConvertTask::kReady); // pressed again to start
    EXPECT_FALSE(alert->isVisible());
    // The same alert next time.
    queue->goableOutputParams->filePath = gone;
    // The queue's folder is missing once more while the task's own folder exists, so it is the
    // queue-wide path that brings up the alert.
    list->convertItem(rowOf(task), ConvertTask::kReady);
    EXPECT_EQ(list->missingFolderAlert().window(), alert);
    alert->close();
}

// The queue keeps the newest first, so the four tasks stand as waiting, converting, r2, r1.
// Clearing takes out r2 and r1 and keeps the order of the other two.
TEST_F(ConvertlistViewTest, ClearAllKeepsTheConvertingAndTheFormerlyWaitingTask)
{
    add(QStringLiteral("r1"));
    add(QStringLiteral("r2"));
    auto converting = add(QStringLiteral("converting"));
    auto waiting = add(QStringLiteral("waiting"));
    // Started first so that it takes the one running place; the next start then has to wait.
    queue->startConvertWithTask(converting);
    queue->startConvertWithTask(waiting);
    ASSERT_EQ(waiting->status, ConvertTask::kWaiting);
    reload();
    int removed = 0;
    list->removeTaskHandle = [&] { ++removed; };
    // The first call is cancelled and must leave the four tasks alone; the second one confirms.
    answerIndex = 1; // Cancel
    list->removeAll();
    EXPECT_EQ(queue->convertTasks.size(), 4);
    answerIndex = 0;
    list->removeAll();
    EXPECT_EQ(questions.last(), QStringLiteral("Note|Do you want to remove all converting tasks?|Clear All,Cancel"));
    EXPECT_EQ(queue->convertTasks, (QList<std::shared_ptr<ConvertTask>>{waiting, converting}));
    // The task survives the clearing but loses its place in line: it goes from waiting back to
    // ready.
    EXPECT_EQ(waiting->status, ConvertTask::kReady);
    EXPECT_EQ(converting->status, ConvertTask::kConverting);
    // Two calls were made but one was confirmed, so the handler runs once, and once for the whole
    // clearing, not once per task.
    EXPECT_EQ(removed, 1);
    ASSERT_TRUE(QVTest::waitUntil([&] { return list->rows().size() == 2; }));
}

// loadMenu works out what is enabled from the queue as it stands at that moment, so it is called
// again after each change to the queue.
TEST_F(ConvertlistViewTest, ContextMenuEnablingAndDisabling)
{
    list->loadMenu();
    ASSERT_TRUE(list->clearAllAction());
    // With an empty queue there is nothing to clear, but files can still be added.
    EXPECT_FALSE(list->clearAllAction()->isEnabled());
    EXPECT_TRUE(list->addFilesAction()->isEnabled());
    int imports = 0;
    list->importClickHandle = [&] { ++imports; };
    // A right click on the list opens the menu, where the user picks "Add Files".
    QVTest::clickLikeUser(list->emptyInfoView(), QPoint(4, 4), Qt::RightButton);
    ASSERT_TRUE(QVTest::waitUntil([&] { return list->menu()->isVisible(); }));
    // actionGeometry is in the menu's own coordinates, which are the ones the click on the menu
    // takes.
    QVTest::clickLikeUser(list->menu(), list->menu()->actionGeometry(list->addFilesAction()).center());
    EXPECT_EQ(imports, 1);
    EXPECT_TRUE(QVTest::waitUntil([&] { return !list->menu()->isVisible(); }));
    auto only = add(QStringLiteral("only"));
    queue->startConvertWithTask(only);
    list->loadMenu();
    // The single task is converting and would survive Clear All, so there is nothing to clear; the
    // running conversion also turns Add Files off.
    EXPECT_FALSE(list->clearAllAction()->isEnabled());
    EXPECT_FALSE(list->addFilesAction()->isEnabled());
    add(QStringLiteral("second"));
    list->loadMenu();
    // The second task is ready and could be removed, which is enough to turn Clear All on again.
    EXPECT_TRUE(list->clearAllAction()->isEnabled());

    reload();
    list->setDisableMenu(true);
    // Switching the menu off empties it rather than greying its entries, and each row is told as
    // well.
    EXPECT_TRUE(list->menu()->actions().isEmpty());
    for (auto* r : list->rows()) EXPECT_TRUE(r->disableMenu());
    list->setDisableMenu(false);
    EXPECT_EQ(list->menu()->actions().size(), 2);
    // The flag is set before the notification, so a handler that looks at the queue finds it
    // already changed; the way back keeps the same order.
    queue->iscombining = true;
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("kCombiningNotificationKey"));
    EXPECT_TRUE(list->menu()->actions().isEmpty());
    for (auto* r : list->rows()) EXPECT_TRUE(r->disableMenu());
    queue->iscombining = false;
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("kNotCombiningNotificationKey"));
    EXPECT_EQ(list->menu()->actions().size(), 2);
    for (auto* r : list->rows()) EXPECT_FALSE(r->disableMenu());
}

// Sends a drag of `mime` over the list at `at`, then drops it when asked; answers whether the hover was taken.
bool drag(QWidget* target, QMimeData* mime, QPoint at, bool drop)
{
    // The events go out in the order of a real drag: enter, move, then drop. sendEvent delivers
    // each one before it returns, and the mime data stays with the caller.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    // Read from the move event, before the drop, so the result tells about the hover alone.
    const bool taken = move.isAccepted();
    // The drop is sent whatever the hover answered, so a caller that asks for one should expect
    // the list to take the drag.
    if (drop) {
        QDropEvent dropEvent(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropEvent);
    }
    return taken;
}

TEST_F(ConvertlistViewTest, FileDragsFollowTheHoverAndDropRules)
{
    // Called before the first drag, as in the row-drag test below, so that the list takes drops.
    list->registerConvertVideoForDraggedTypes();
    QList<QList<QUrl>> added;
    list->addFilesHandle = [&](const QList<QUrl>& urls) { added.append(urls); };
    // Turns bare names into file URLs under /in/. The test does not create these files, so the
    // hover has only their names to go by.
    const auto urls = [](QStringList names) {
        auto* m = new QMimeData;
        QList<QUrl> u;
        for (const QString& n : names) u.append(QUrl::fromLocalFile(QStringLiteral("/in/") + n));
        m->setUrls(u);
        return std::unique_ptr<QMimeData>(m);
    };
    struct Case {
        QStringList names;
        // taken is whether the move event was accepted; highlighted is whether the drop overlay
        // shows afterwards.
        bool taken, highlighted;
    };
    // Sound files such as FLAC are taken, and local files of no supported type too (the import says why it
    // refuses them); an M4V or VOB is refused.
    const Case cases[] = {{{"a.flac"}, true, true},   {{"a.m4v"}, false, false},    {{"a.vob"}, false, false},
                          {{"a.MP4"}, true, true},    {{"a.Mp4"}, true, true},      {{"notes.txt"}, true, true},
                          {{"b.flac", "a.mp4"}, true, true}};
    for (const Case& c : cases) {
        auto m = urls(c.names);
        EXPECT_EQ(drag(list.get(), m.get(), QPoint(50, 50), false), c.taken) << c.names.join(',').toStdString();
        // No leave event is sent between the cases, so a refused hover must also take down the
        // highlight left by the one before it, as a.m4v does after a.flac.
        EXPECT_EQ(list->dragPopView()->isVisible(), c.highlighted);
    }
    // a.mp4 is named twice. The handler must get it once, at its first place, so three URLs become
    // two in the order a.mp4, b.flac.
    auto m = urls({"a.mp4", "b.flac", "a.mp4"});
    drag(list.get(), m.get(), QPoint(50, 50), true);
    EXPECT_FALSE(list->dragPopView()->isVisible());
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0], (QList<QUrl>{QUrl::fromLocalFile("/in/a.mp4"), QUrl::fromLocalFile("/in/b.flac")}));

    // No drop cursor while importing is off.
    auto busy = add(QStringLiteral("busy"));
    queue->startConvertWithTask(busy);
    // With a conversion running, the notification makes the list close itself to imports, and the
    // mp4 that was taken above is now refused.
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("kDisEnableImprotUpdateNotificationKey"));
    EXPECT_FALSE(list->isOpenImportFile());
    auto mp4 = urls({"a.mp4"});
    EXPECT_FALSE(drag(list.get(), mp4.get(), QPoint(50, 50), false));
}

// A drop position counts the gaps between rows in the old order. Taking the row out from above the
// gap moves that gap up by one, so row 0 dropped at gap 3 ends at index 3 - 1 = 2.
TEST_F(ConvertlistViewTest, DroppingRowZeroAtThreeOfFiveMovesItToTwo)
{
    list->registerConvertVideoForDraggedTypes();
    // Added from t4 down to t0, because a new task goes on top: t0 ends up as row 0 and t4 as row
    // 4.
    for (int i = 4; i >= 0; --i) add(QStringLiteral("t%1").arg(i));
    reload();
    const auto before = queue->convertTasks;
    // The caller owns the mime data that mimeDataForRow returns, so it is put into a unique_ptr.
    std::unique_ptr<QMimeData> mime(list->mimeDataForRow(0));
    EXPECT_TRUE(mime->hasFormat(QString::fromLatin1(ConvertlistView::kRowDragType)));
    EXPECT_TRUE(drag(list.get(), mime.get(), QPoint(100, int(3 * ConvertlistView::kRowHeight)), true));
    EXPECT_EQ(queue->convertTasks, (QList<std::shared_ptr<ConvertTask>>{before[1], before[2], before[0], before[3], before[4]}));
    // value(2) yields null while the list has fewer than three rows, which keeps the test from
    // reading rows()[2] too early.
    ASSERT_TRUE(QVTest::waitUntil([&] { return list->rows().value(2) && list->rows()[2]->convertTask() == before[0]; }));
    // At its own place or the next one nothing moves.
    const auto now = queue->convertTasks;
    mime.reset(list->mimeDataForRow(1));
    // Row 1 dropped at gap 2 would go to 2 - 1 = 1, the place it already has.
    drag(list.get(), mime.get(), QPoint(100, int(2 * ConvertlistView::kRowHeight)), true);
    EXPECT_EQ(queue->convertTasks, now);
}

TEST_F(ConvertlistViewTest, EmptyAndFilledViewsSwapAfterTheReloadRan)
{
    // isHidden reads the view's own flag, whether or not its parents are on screen.
    ASSERT_TRUE(QVTest::waitUntil([&] { return !list->emptyInfoView()->isHidden(); }));
    EXPECT_TRUE(list->filelistView()->isHidden());
    auto grab = QVTest::grabWidget(*list, QStringLiteral("ConvertlistView"), QStringLiteral("empty"));
    EXPECT_TRUE(grab.ok());
    add(QStringLiteral("first"));
    list->reloadData();
    // Checked straight after the call, before the event loop has run, so the old view must still
    // be there.
    EXPECT_FALSE(list->emptyInfoView()->isHidden()); // deferred to the main queue
    ASSERT_TRUE(QVTest::waitUntil([&] { return list->emptyInfoView()->isHidden(); }));
    EXPECT_FALSE(list->filelistView()->isHidden());
    EXPECT_EQ(list->rows().value(0)->height(), 186);
}

// A grab of a five-row list shows the five rows at their places, each with its name and its thumbnail, at 1x
// and 2x (rows inside the scroll area once came out at twice their offsets: two rows and a blank band).
TEST_F(ConvertlistViewTest, AGrabOfFiveRowsShowsEachRowAtItsPlace)
{
    // Any two of these colours lie far apart in at least one channel, so a row drawn in another's
    // place fails the check at its thumbnail.
    const QColor thumbs[5] = {QColor(230, 40, 40), QColor(40, 200, 60), QColor(50, 90, 240), QColor(240, 200, 30),
                              QColor(200, 60, 220)};
    for (int i = 4; i >= 0; --i) {
        auto task = add(QStringLiteral("row%1").arg(i));
        QImage thumb(256, 150, QImage::Format_RGB32);
        thumb.fill(thumbs[i]);
        // Set before the reload, so the rows are built with their pictures.
        task->thumbImg = thumb;
    }
    // Tall enough for the five rows without scrolling, so each of them can appear in the grab.
    list->resize(1000, int(5 * ConvertlistView::kRowHeight));
    reload();
    ASSERT_EQ(list->rows().size(), 5);
    const QVTest::WidgetGrab grab = QVTest::grabWidget(*list, QStringLiteral("ConvertlistView"), QStringLiteral("five_rows"));
    ASSERT_TRUE(grab.ok());
    for (const QImage* image : {&grab.at1x, &grab.at2x}) {
        const qreal ratio = image->devicePixelRatio();
        SCOPED_TRACE(ratio);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            ConvertItemCellView* row = list->rows()[i];
            ASSERT_EQ(row->convertTask()->fileName, QStringLiteral("row%1").arg(i));
            EXPECT_EQ(row->y(), int(i * ConvertlistView::kRowHeight));
            const QColor name = QVTest::brightestPixel(*image, QVTest::rectIn(*row->videoNameField(), *list));
            EXPECT_GT(name.red(), 150) << "no name drawn in row " << i;
            const QRect thumb = QVTest::rectIn(*row->thumbImgBtn(), *list);
            // The centre is in logical units and is scaled to the image: a centre at (100, 80) is
            // read at pixel (200, 160) at 2x.
            const QColor drawn = image->pixelColor((QPointF(thumb.center()) * ratio).toPoint());
            // A tolerance of 6 per channel allows for small changes when the picture is scaled and
            // drawn, and stays well below the gaps between the five colours.
            EXPECT_NEAR(drawn.red(), thumbs[i].red(), 6) << qPrintable(drawn.name());
            EXPECT_NEAR(drawn.green(), thumbs[i].green(), 6) << qPrintable(drawn.name());
            EXPECT_NEAR(drawn.blue(), thumbs[i].blue(), 6) << qPrintable(drawn.name());
        }
    }
}

// A row is made while its file is still being opened (no facts yet); the import's reload after the facts came
// shows them, and a task added later on top does not cost the rows below their views.
TEST_F(ConvertlistViewTest, AReloadShowsFactsThatArrivedAndKeepsEachTasksRow)
{
    auto first = add(QStringLiteral("first"));
    first->inputParams->videoSize = QSizeF(0, 0);
    first->inputParams->duration = 0;
    // Marks the task as still being set up, which keeps the row's edit button off until the flag
    // is cleared below.
    first->isConfigData = true;
    reload();
    ConvertItemCellView* row = rowOf(first);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->inputSizeField()->text(), QStringLiteral("0x0"));
    EXPECT_EQ(row->inputLengthField()->text(), QStringLiteral("00:00:00"));
    EXPECT_FALSE(row->editBtn()->isEnabled());

    first->inputParams->videoSize = QSizeF(640, 360);
    first->inputParams->duration = 2;
    first->isConfigData = false;
    // Goes on top, so the first task's row has to move from index 0 to 1 in the same reload that
    // shows its new facts.
    auto second = add(QStringLiteral("second"));
    reload();
    ASSERT_EQ(list->rows().size(), 2);
    EXPECT_EQ(list->rows()[0]->convertTask(), second);
    EXPECT_EQ(list->rows()[1], row); // kept, moved down one place
    EXPECT_EQ(row->rowIndex(), 1);
    EXPECT_EQ(row->y(), 186);
    EXPECT_EQ(row->inputSizeField()->text(), QStringLiteral("640x360"));
    EXPECT_EQ(row->inputLengthField()->text(), QStringLiteral("00:02"));
    EXPECT_TRUE(row->editBtn()->isEnabled());
    auto grab = QVTest::grabWidget(*list, QStringLiteral("ConvertlistView"), QStringLiteral("facts_arrived"));
    EXPECT_TRUE(grab.ok());

    // Several reloads before the table work runs leave one row per task.
    queue->removeTask(second);
    // Two requests are made before the event loop runs, so their deferred work overlaps; a row
    // built twice for the one task would make the count 2.
    list->reloadData();
    list->reloadData();
    ASSERT_TRUE(QVTest::waitUntil([&] { return list->rows().size() == 1; }));
    // The count may reach 1 before the second reload has run, so its work gets time too before the
    // count is read again.
    QVTest::pumpFor(10);
    EXPECT_EQ(list->rows().size(), 1);
    EXPECT_EQ(list->rows()[0], row);
    EXPECT_EQ(row->rowIndex(), 0);
}

// Starting one task changes its row only: every row keeps its widgets, and the rows of the other tasks are not
// shown again (their thumbnails keep the very icon they had), while the started one shows its new state.
TEST_F(ConvertlistViewTest, StartingOneTaskShowsOnlyItsRowAgain)
{
    QList<std::shared_ptr<ConvertTask>> tasks;
    for (const char* name : {"one", "two", "three"}) {
        auto task = add(QString::fromLatin1(name));
        QImage picture(170, 100, QImage::Format_ARGB32);
        // The red part grows with the number of tasks made so far, 0, 40 and 80, so the three
        // pictures differ.
        picture.fill(QColor(40 * tasks.size(), 80, 120));
        task->thumbImg = picture;
        tasks.append(task);
    }
    reload();
    // What a row looked like before the click. A QIcon's cacheKey stays the same as long as the
    // same icon is kept, so a changed key shows that the thumbnail was set again. The main
    // button's accessible name stands for the state shown.
    struct Shown {
        ConvertItemCellView* row;
        QWidget* thumbnail;
        QWidget* inputSize;
        qint64 icon;
        QString title;
    };
    QList<Shown> before;
    for (const auto& t : tasks) {
        ConvertItemCellView* row = rowOf(t);
        ASSERT_NE(row, nullptr);
        before.append({row, row->thumbImgBtn(), row->inputSizeField(), row->thumbImgBtn()->icon().cacheKey(),
                       row->mainButton()->accessibleName()});
    }

    // The middle task is started, so there is an untouched row on either side of it.
    QVTest::clickLikeUser(rowOf(tasks[1])->mainButton());
    ASSERT_EQ(tasks[1]->status, ConvertTask::kConverting);
    ASSERT_TRUE(QVTest::waitUntil([&] { return rowOf(tasks[1])->mainButton()->accessibleName() != before[1].title; }));
    QVTest::pumpFor(50); // the list's reload has run

    for (int i = 0; i < tasks.size(); ++i) {
        SCOPED_TRACE(i);
        ConvertItemCellView* row = rowOf(tasks[i]);
        EXPECT_EQ(row, before[i].row);
        EXPECT_EQ(row->thumbImgBtn(), before[i].thumbnail);
        EXPECT_EQ(row->inputSizeField(), before[i].inputSize);
        // The started row may get a new icon and title, so just its widgets are compared; the
        // other two must match in everything recorded.
        if (i == 1) continue;
        EXPECT_EQ(row->thumbImgBtn()->icon().cacheKey(), before[i].icon) << "shown again without a change";
        EXPECT_EQ(row->mainButton()->accessibleName(), before[i].title);
    }

    // A change made to a task meanwhile still reaches its row with the next reload.
    tasks[2]->inputParams->videoSize = QSizeF(640, 360);
    reload();
    EXPECT_EQ(rowOf(tasks[2])->inputSizeField()->text(), QStringLiteral("640x360"));
    // The reload that brought the new size to the third row must still leave the first row's icon
    // alone.
    EXPECT_EQ(rowOf(tasks[0])->thumbImgBtn()->icon().cacheKey(), before[0].icon);
}

// A long list: the rows in sight take their places with the reload, every other row within a few turns after
// it; a task that comes in at the top moves them all down a place.
TEST_F(ConvertlistViewTest, EveryRowOfALongListTakesItsPlace)
{
    constexpr int kTasks = 40; // far more than three screens of rows
    for (int i = 0; i < kTasks; ++i) add(QStringLiteral("clip%1").arg(i));
    // True when each row is shown, stands at its index times the row height and knows that index.
    // It takes a fresh list of rows each time it is called, so it can be polled.
    const auto allPlaced = [&] {
        const auto rows = list->rows();
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (rows[i]->isHidden() || rows[i]->y() != int(i * ConvertlistView::kRowHeight) || rows[i]->rowIndex() != i)
                return false;
        // The count matters as well: a list that is short of rows, or has none, could have each of
        // its rows in the right place.
        return rows.size() == queue->convertTasks.size();
    };
    reload();
    ASSERT_TRUE(QVTest::waitUntil(allPlaced));

    ConvertItemCellView* formerTop = list->rows().first();
    add(QStringLiteral("newest"));
    list->reloadRows();
    // Waits for the count alone, so the checks that follow see the rows in sight before the rest
    // are required to be in place.
    ASSERT_TRUE(QVTest::waitUntil([&] { return list->rows().size() == kTasks + 1; }));
    EXPECT_EQ(list->rows()[1], formerTop);
    EXPECT_EQ(formerTop->y(), int(ConvertlistView::kRowHeight)) << "in sight: placed with the reload";
    EXPECT_FALSE(list->rows()[0]->isHidden());
    // The rows out of sight are placed over later turns of the event loop, so they get a wait of
    // their own.
    ASSERT_TRUE(QVTest::waitUntil(allPlaced));
}

} // namespace

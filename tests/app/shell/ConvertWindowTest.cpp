// The main window: its tabs (captions, icons, the Add button's caption), closing that only hides it, and the
// files coming in: the one sheet that says which files were refused and why (missing, a folder, a pipe, a
// damaged file), the open panel's types, and the Add button while a task waits.

#include "shell/ConvertWindow.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>

#include "QVTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/QXCustomButton.h"
#include "download/DownloadTabView.h"
#include "download/ToolBoxDownloadWindow.h"
#include "download/ToolBoxView.h"
#include "foundation/NotificationCenter.h"
#include "shell/ConvertlistView.h"
#include "shell/ShellPrompts.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/ConvertTask.h"
#include "tasks/ConvertTaskImport.h"
#include "tasks/VideoParams.h"

namespace {

// Runs a live ConvertWindow through simulated clicks, notifications and direct calls, then checks
// what it shows and what reaches the task queue. The fixture replaces the question prompt with a
// recorder, so a sheet becomes a Question entry whose answer callback the test calls itself. The
// window works on the process-wide default ConvertDataManager, so both of its task lists are
// emptied before and after each test. Hooks set as statics on ConvertWindow and ShellPrompts
// outlive the window and are put back to null by the fixture or by the test that set them. Results
// that come from the event loop are awaited with waitUntil before they are checked.
struct Question {
    QString message;
    std::function<void(int)> answer;
    QString informative;
};

// GoogleTest builds a new fixture object for each test, so the recorded questions and the window
// do not carry over from one test to the next, while the shared queue would.
class ConvertWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The theme goes in before the window is built, since the tests compare caption colours
        // read from palettes and from drawn pixels.
        DarkTheme::install(*qApp);
        queue().convertTasks.clear();
        queue().waitingConvertTasks.clear();
        ShellPrompts::setQuestion([this](QWidget*, const QString& message, const QString& informative,
                                         const QStringList&, std::function<void(int)> answer) {
            // The answer is stored, not called, so the sheet stays unanswered until a test answers
            // it. Question declares its answer between the two texts, hence an order unlike the
            // callback's parameters.
            questions.append({message, std::move(answer), informative});
        });
        window = std::make_unique<ConvertWindow>();
        window->resize(1006, 698);
    }
    void TearDown() override
    {
        // The window goes before the hooks, so a question asked during its destruction would still
        // reach the recorder. The hooks capture the fixture or a test's locals and must not stay
        // installed after them.
        window.reset();
        ShellPrompts::setQuestion(nullptr);
        ConvertWindow::setOpenPanel(nullptr);
        queue().convertTasks.clear();
        queue().waitingConvertTasks.clear();
    }
    static ConvertDataManager& queue() { return ConvertDataManager::defaultManager(); }
    // Idle takes both conditions: no file being loaded and no URL still waiting for its turn.
    bool importIdle() const
    {
        return !window->taskImport().isLoadingFiles() && window->taskImport().waitingAddURLs().isEmpty();
    }
    // Puts a fixture file into the test's folder under a chosen name, because the tests compare
    // names and paths. QFile::copy refuses to overwrite, so a file of that name is removed first.
    // A failed copy marks the test as failed but still returns the path.
    QString copyAs(const QString& source, const QString& name)
    {
        const QString path = QDir(folder).filePath(name);
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(source, path)) << qPrintable(name);
        return path;
    }

    QString folder = QVTest::makeTempDir(QStringLiteral("window"));
    // Declared before the window, so it is destroyed after it: the recorder writes here while the
    // window lives.
    QList<Question> questions;
    std::unique_ptr<ConvertWindow> window;
};

TEST_F(ConvertWindowTest, TabsShowTheirCaptionsIconsAndAddButtonTitle)
{
    struct Case {
        quint64 tab;
        const char* addTitle;
        bool addVisible;
    };
    // Download comes up twice, so the second visit can show that its view was kept. On tab 2 the
    // button is hidden and still carries the caption of the tab before it, which is why that case
    // expects Download Video.
    const Case cases[] = {{1, "  Download Video", true}, {2, "  Download Video", false}, {0, "  Add Files", true},
                          {1, "  Download Video", true}};
    window->show();
    EXPECT_EQ(window->addBtn()->text(), QStringLiteral("  Add Files"));
    DownloadTabView* firstDownload = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        QVTest::clickLikeUser(window->tabLabel(c.tab)->parentWidget()); // the tab under its caption
        EXPECT_EQ(window->tabType(), c.tab);
        EXPECT_EQ(window->addBtn()->text(), QString::fromLatin1(c.addTitle));
        EXPECT_EQ(window->addBtn()->isVisible(), c.addVisible);
        // The chosen tab's icon name ends in _select. With tab 1 open the three names are
        // home_ic_convert, home_ic_download_select and home_ic_toolbox.
        const char* icons[] = {"home_ic_convert", "home_ic_download", "home_ic_toolbox"};
        for (quint64 i = 0; i < 3; ++i) {
            const QString icon = QString::fromLatin1(icons[i]) + (i == c.tab ? QStringLiteral("_select") : QString());
            EXPECT_EQ(window->tabImageName(i), icon);
            const QColor caption = window->tabLabel(i)->palette().color(QPalette::WindowText);
            EXPECT_EQ(caption, i == c.tab ? QColor(0x0D, 0xD4, 0xC3) : QColor(Qt::white));
        }
        EXPECT_EQ(window->convertTabView()->isVisible(), c.tab == 0);
        // The Download and Toolbox views may still be null when their tab has not been opened yet,
        // so each is checked only once it exists.
        if (window->downloadTabView()) EXPECT_EQ(window->downloadTabView()->isVisible(), c.tab == 1);
        if (window->toolBoxView()) EXPECT_EQ(window->toolBoxView()->isVisible(), c.tab == 2);
        if (c.tab == 1) {
            // The pointer from the first visit is kept, and the last case compares the view with
            // it.
            if (!firstDownload) firstDownload = window->downloadTabView();
            EXPECT_EQ(window->downloadTabView(), firstDownload) << "the Download tab is made once";
        }
    }
    EXPECT_EQ(window->tabLabel(0)->text(), QStringLiteral("Convert"));
    EXPECT_EQ(window->tabLabel(1)->text(), QStringLiteral("Download"));
    EXPECT_EQ(window->tabLabel(2)->text(), QStringLiteral("Toolbox"));
    QVTest::clickLikeUser(window->tabLabel(0)->parentWidget());

    // A player window handing its file over brings the Convert tab back.
    QVTest::clickLikeUser(window->tabLabel(2)->parentWidget());
    // Posted while the Toolbox tab is open, where the Add button is hidden, so the tab type and
    // the button both have to change for the next checks to pass.
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kDownload2TranferNotification));
    EXPECT_EQ(window->tabType(), 0u);
    EXPECT_TRUE(window->addBtn()->isVisible());
    EXPECT_TRUE(QVTest::grabWidget(*window, QStringLiteral("shell"), QStringLiteral("ConvertWindow_empty")).ok());
    QVTest::clickLikeUser(window->tabLabel(2)->parentWidget());
    EXPECT_TRUE(QVTest::grabWidget(*window, QStringLiteral("shell"), QStringLiteral("ConvertWindow_toolbox")).ok());
}

// The columns of a grab, inside `rect`, that hold a pixel of the caption: red well above the teal ground's.
std::pair<int, int> captionColumns(const QImage& grab, const QRect& rect)
{
    // The rect is in logical units and the image in device pixels: at 2x, a rect 100 wide from 0
    // covers columns 0 to 199. The loops end at left plus width because QRect::right() is one less
    // than that.
    const qreal ratio = grab.devicePixelRatio();
    // Both stay at -1 when no pixel is red enough, and the caller checks for that before it
    // measures.
    int first = -1, last = -1;
    for (int x = qRound(rect.left() * ratio); x < qRound((rect.left() + rect.width()) * ratio); ++x)
        for (int y = qRound(rect.top() * ratio); y < qRound((rect.top() + rect.height()) * ratio); ++y)
            if (grab.pixelColor(x, y).red() > 120) {
                // Columns run from left to right, so first is set once and last moves on with each
                // hit. One such pixel settles a column, hence the break.
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

// The top bar at 1x and 2x: the Add button shows its whole caption on each tab (it was cut to "Download Vi"),
// and the Edit Video caption is drawn in its teal, not in the theme's white.
TEST_F(ConvertWindowTest, TheTopBarCaptionsShowWholeAndInTheirColours)
{
    window->show();
    for (quint64 tab : {1u, 0u}) {
        SCOPED_TRACE(tab);
        window->setTabType(tab);
        QPushButton& add = *window->addBtn();
        const QVTest::WidgetGrab grab =
            QVTest::grabWidget(add, QStringLiteral("shell"), QStringLiteral("ConvertWindow_add_%1").arg(tab));
        ASSERT_TRUE(grab.ok());
        // The caption's leading spaces draw nothing, so they are trimmed before the expected width
        // is measured.
        const QString caption = add.text().trimmed();
        const double width = QFontMetricsF(add.font()).horizontalAdvance(caption);
        for (const QImage* image : {&grab.at1x, &grab.at2x}) {
            const qreal ratio = image->devicePixelRatio();
            SCOPED_TRACE(ratio);
            // The columns come back in device pixels and are divided by the ratio before
            // comparing: at 2x, columns 60 to 259 are 200 pixels, or 100 logical units.
            const auto [first, last] = captionColumns(*image, add.rect());
            // Without this stop, -1 and -1 would be measured as a caption one pixel wide.
            ASSERT_GE(first, 0) << "no caption drawn";
            // The whole caption is drawn (not clipped at the edge) with room to spare on the right.
            EXPECT_NEAR((last - first + 1) / ratio, width, 4) << qPrintable(caption);
            EXPECT_LT(last / ratio, add.width() - 12) << qPrintable(caption);
        }
    }

    // Edit Video acts only with a handler that can run: otherwise it is disabled (dimmed) and says why.
    QXCustomButton& edit = *window->editVideoView();
    // The handler is static, so this start depends on no earlier test having left one set; this
    // test clears its own below.
    EXPECT_FALSE(edit.isEnabled()) << "no handler is set in this test";
    bool available = false;
    ConvertWindow::setEditVideoHandler([] {});
    ConvertWindow::setEditVideoAvailability([&] { return available; }, QStringLiteral("no page is set"));
    window->updateEditVideoAvailability();
    EXPECT_FALSE(edit.isEnabled());
    EXPECT_EQ(edit.toolTip(), QStringLiteral("no page is set"));
    // Changing the local flag tells the window nothing; the call that follows makes it ask the
    // availability function again.
    available = true;
    window->updateEditVideoAvailability();
    EXPECT_TRUE(edit.isEnabled());
    EXPECT_TRUE(edit.toolTip().isEmpty());

    // Grabbed while the handler and the availability still hold, because a disabled button is
    // dimmed and its colour would say nothing about the teal.
    const QVTest::WidgetGrab grab = QVTest::grabWidget(*window, QStringLiteral("shell"), QStringLiteral("ConvertWindow_top"));
    // Cleared before the ASSERTs, which leave the test at once on failure: the availability
    // function refers to a local variable.
    ConvertWindow::setEditVideoHandler(nullptr);
    ConvertWindow::setEditVideoAvailability(nullptr, QString());
    ASSERT_TRUE(grab.ok());
    ASSERT_EQ(edit.titleLabel()->text(), QStringLiteral("Edit Video"));
    // The brightest pixel in the label's area stands for the caption's strokes. White has a red of
    // 255, so a red below 90 beside strong green and blue tells the teal from the theme's white.
    const QColor teal = QVTest::brightestPixel(grab.at1x, QVTest::rectIn(*edit.titleLabel(), *window));
    EXPECT_LT(teal.red(), 90) << qPrintable(teal.name());
    EXPECT_GT(teal.green(), 150) << qPrintable(teal.name());
    EXPECT_GT(teal.blue(), 140) << qPrintable(teal.name());
}

// The two ways of hiding the window are compared by counting posts: close() has to bring the count
// to 1, and closeAction() has to leave it there.
TEST_F(ConvertWindowTest, ClosingHidesAndTellsTheMenusButCloseActionDoesNot)
{
    QList<QVariantMap> posted;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kChangeMenuTitleNoti), nullptr, nullptr,
        [&](const Notification& n) { posted.append(n.userInfo); });
    window->show();
    ASSERT_TRUE(QVTest::waitUntil([&] { return window->isVisible(); }));
    EXPECT_FALSE(window->close()) << "closing is refused: the window only hides";
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.first().value(QStringLiteral("key")).toInt(), 1);

    window->show();
    window->closeAction();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(posted.size(), 1);
    // The observer writes to a local list by reference, so it is removed before that list goes out
    // of scope.
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(ConvertWindowTest, RefusedFilesAreListedWithTheirReasonsInOneSheetAndTheRestAreAdded)
{
    const QString good = QVTest::fixture(QStringLiteral("short.mp4"));
    if (good.isEmpty()) GTEST_SKIP() << "fixtures missing (scripts/fixtures)";
    QByteArray noise(64 * 1024, '\0');
    // A fixed formula gives the same bytes on each run: index 0 yields 13, and index 1 yields 7932
    // % 251 = 151.
    for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    const QString damaged = QDir(folder).filePath(QStringLiteral("noise.mp4"));
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(noise);
    file.close();
    const QString goodCopy = copyAs(good, QStringLiteral("clip.mp4"));
    // The folder and the pipe both carry the .mp4 ending, so the name cannot be what gets them
    // refused.
    const QString sub = QDir(folder).filePath(QStringLiteral("clips.mp4"));
    ASSERT_TRUE(QDir().mkpath(sub));
    const QString pipe = QDir(folder).filePath(QStringLiteral("pipe.mp4"));
    // A blocking open of a pipe for reading waits for a writer, and none comes here, so the import
    // must recognise the pipe without such an open.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    // The good file stands last, so it is added only if the four refusals before it do not stop
    // the import. The lines of the sheet are expected in this same order.
    window->addTaskWithFileURLs({QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("gone.mp4"))),
                                 QUrl::fromLocalFile(sub), QUrl::fromLocalFile(pipe), QUrl::fromLocalFile(damaged),
                                 QUrl::fromLocalFile(goodCopy)});
    ASSERT_TRUE(QVTest::waitUntil([&] { return !questions.isEmpty(); }, 20000));
    EXPECT_TRUE(importIdle()) << "the sheet comes once every file had its turn";
    ASSERT_EQ(queue().convertTasks.size(), 1) << "the good file is added without waiting for the sheet";
    EXPECT_EQ(queue().convertTasks.first()->inputParams->filePath, goodCopy);
    EXPECT_EQ(questions.first().message, QStringLiteral("These files were not added:"));
    EXPECT_EQ(questions.first().informative,
              QStringLiteral("gone.mp4: It cannot be opened: No such file or directory.\n"
                             "clips.mp4: It is a folder.\n"
                             "pipe.mp4: It is a pipe, a socket or a device, not a file.\n"
                             "noise.mp4: The file is damaged: it holds no picture or sound that can be decoded."));
    questions.first().answer(0);
    // Leaves time for a second sheet to turn up, which the count after it would show.
    QVTest::pumpFor(200);
    EXPECT_EQ(questions.size(), 1);
    window->show();
    EXPECT_TRUE(QVTest::grabWidget(*window, QStringLiteral("shell"), QStringLiteral("ConvertWindow_rows")).ok());
}

TEST_F(ConvertWindowTest, OpenPanelOffersEverySoundTypeAndAddIsOffWhileATaskWaitsButDropsStillAdd)
{
    const QStringList extensions = ConvertWindow::openPanelExtensions();
    EXPECT_TRUE(extensions.contains(QStringLiteral("mp4")));
    for (const char* sound : {"mp3", "flac", "wav", "m4a", "ogg", "aac"})
        EXPECT_TRUE(extensions.contains(QLatin1String(sound))) << sound;
    // indexOf gives -1 for a missing entry, which would pass as smaller; the contains checks above
    // rule that out for both types.
    EXPECT_LT(extensions.indexOf(QStringLiteral("mp3")), extensions.indexOf(QStringLiteral("mp4")))
        << "audio types come first";

    window->show();
    int panels = 0;
    QStringList offered;
    ConvertWindow::setOpenPanel([&](QWidget*, const QString&, const QStringList& types,
                                    std::function<void(const QList<QUrl>&)> done) {
        ++panels;
        offered = types;
        done({});
    });
    QVTest::clickLikeUser(window->addBtn());
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(offered, extensions);

    auto waiting = std::make_shared<ConvertTask>();
    // The task goes straight into the waiting list, and the notification below is what makes the
    // window look at its state again.
    queue().waitingConvertTasks.append(waiting);
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kDisEnableImprotUpdateNotificationKey));
    ASSERT_TRUE(QVTest::waitUntil([&] { return !window->enableImportFiles(); }));
    EXPECT_FALSE(window->addBtn()->isEnabled());
    EXPECT_EQ(window->addBtn()->text(), QStringLiteral("  Add Files"));
    QVTest::clickLikeUser(window->addBtn());
    EXPECT_EQ(panels, 1) << "Add does nothing while a task waits";

    const QString good = QVTest::fixture(QStringLiteral("short.mp4"));
    if (!good.isEmpty()) {
        const QString copy = copyAs(good, QStringLiteral("dropped.mp4"));
        // Calls what the list view calls on its window when files are dropped, so the disabled Add
        // button is not involved.
        window->convertTabViewDidImportURLs(window->convertTabView(), {QUrl::fromLocalFile(copy)});
        // An import that has not begun is idle too, so the wait also asks for a task in the queue.
        EXPECT_TRUE(QVTest::waitUntil([&] { return importIdle() && !queue().convertTasks.isEmpty(); }, 20000))
            << "a drop still adds";
    }

    // The list is emptied before the notification, so the window finds no waiting task when it
    // reacts.
    queue().waitingConvertTasks.clear();
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kEnableImprotUpdateNotificationKey));
    ASSERT_TRUE(QVTest::waitUntil([&] { return window->enableImportFiles(); }));
    EXPECT_TRUE(window->addBtn()->isEnabled());
    QVTest::clickLikeUser(window->addBtn());
    EXPECT_EQ(panels, 2);
}

} // namespace

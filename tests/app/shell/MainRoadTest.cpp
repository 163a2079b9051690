// The application's main road, in process on a private session bus: start-up through the delegate, two fixture
// files dropped onto the list, an MP4 preset of another size chosen in the output settings pop-over, Convert
// All with the real export (rows showing progress and a falling time left), both outputs read back with
// ffprobe at the chosen size, a banner each at the notification server, then the merge switch and Convert All
// again into one file of both lengths.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "../../Core/export/TechVideoExportTestSupport.h"
#include "FakeDesktopServices.h"
#include "PrivateSessionBus.h"
#include "QVTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "controls/services/QUserNotificationCenter.h"
#include "controls/theme/DarkTheme.h"
#include "foundation/NotificationCenter.h"
#include "presets/AudioConfigView.h"
#include "presets/ConfigContendView.h"
#include "presets/ConfigRowList.h"
#include "presets/DeviceConfigView.h"
#include "presets/OtherConfigView.h"
#include "presets/RecentConfigView.h"
#include "presets/VideoConfigView.h"
#include "shell/AppDelegate.h"
#include "shell/ConvertItemCellView.h"
#include "shell/ConvertTabView.h"
#include "shell/ConvertWindow.h"
#include "shell/ConvertlistView.h"
#include "shell/ShellPrompts.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/ConvertTask.h"
#include "tasks/ConvertTaskImport.h"
#include "tasks/TechConvertExport.h"
#include "tasks/TechConvertMerge.h"
#include "tasks/VideoParams.h"

namespace {

QString text(const VideoParams::Text& t)
{
    return t.value_or(QString());
}

class MainRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        queue().waitingConvertTasks.clear();
        queue().convertTasks.clear();
    }
    void TearDown() override
    {
        queue().cancelAllConvertTasks();
        queue().waitingConvertTasks.clear();
        queue().convertTasks.clear();
        if (token) NotificationCenter::defaultCenter().removeObserver(*token);
        ShellPrompts::setQuestion(nullptr);
        ShellPrompts::setReveal({});
        QUserNotificationCenter::sharedUserNotificationCenter().setConnection(QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/quellix-bus"), QStringLiteral("quellix-banners-off")));
        if (ConvertWindow::window()) ConvertWindow::window()->hide();
    }
    static ConvertDataManager& queue() { return ConvertDataManager::defaultManager(); }

    std::optional<NotificationToken> token;
};

TEST_F(MainRoadTest, DropChooseMp4ConvertAllThenMergeAll)
{
    QV_REQUIRE_FIXTURE(pattern, "pattern.mp4");
    QV_REQUIRE_FIXTURE(numbered, "numbered.mp4");
    QVTest::PrivateSessionBus bus;
    ASSERT_TRUE(bus.running()) << qPrintable(bus.error());
    QDBusConnection serverSide = bus.connect(QStringLiteral("server"));
    QVTest::FakeNotificationServer notifications;
    ASSERT_TRUE(notifications.registerOn(serverSide));
    QUserNotificationCenter& banners = QUserNotificationCenter::sharedUserNotificationCenter();
    banners.setConnection(bus.connect(QStringLiteral("banners")));
    banners.setScheduler([](double, std::function<void()>) {});

    // What the program's start-up installs before the delegate launches.
    DarkTheme::install(*qApp);
    queue().setExportFactory(TechConvertExport::factory());
    queue().setMergeFactory(TechConvertMerge::factory());
    QStringList questions;
    ShellPrompts::setQuestion([&](QWidget*, const QString& message, const QString& info, const QStringList&,
                                  std::function<void(int)> answer) {
        questions.append(message + QLatin1Char('|') + info);
        answer(0);
    });
    QStringList revealed;
    ShellPrompts::setReveal([&](const QString& path) { revealed.append(path); });

    QTemporaryDir in, out;
    ASSERT_TRUE(in.isValid() && out.isValid());
    const QString first = QDir(in.path()).filePath(QStringLiteral("pattern.mp4"));
    const QString second = QDir(in.path()).filePath(QStringLiteral("numbered.mp4"));
    ASSERT_TRUE(QFile::copy(pattern, first));
    ASSERT_TRUE(QFile::copy(numbered, second));

    AppDelegate delegate(bus.connect(QStringLiteral("app")));
    delegate.applicationDidFinishLaunching();
    ConvertWindow* window = ConvertWindow::window();
    ASSERT_TRUE(window && window->isVisible());
    QVTest::clickLikeUser(window->tabLabel(ConvertWindow::kConvertTab)->parentWidget());
    ConvertTabView* tab = window->convertTabView();
    ASSERT_TRUE(tab);
    ConvertlistView* list = tab->convertlistView();
    queue().goableOutputParams->filePath = out.path();
    tab->updateGobleSettings();

    // The drop.
    {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
        const QPoint at(list->width() / 2, list->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &move);
        ASSERT_TRUE(move.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &drop);
    }
    ConvertTaskImport& import = window->taskImport();
    ASSERT_TRUE(QVTest::waitUntil(
        [&] { return queue().convertTasks.size() == 2 && !import.isLoadingFiles() && import.waitingAddURLs().isEmpty(); },
        30000));
    ASSERT_TRUE(QVTest::waitUntil([&] { return list->rows().size() == 2; }));
    EXPECT_TRUE(questions.isEmpty()) << qPrintable(questions.join('\n'));

    // MP4 in the pop-over: its group on the Video page, then its "HD 480P" preset, whose size differs from
    // the default setting's (the source's own), so an ignored choice shows in the outputs.
    // The bottom bar shows once the list has rows (a turn of the main queue later).
    ASSERT_TRUE(QVTest::waitUntil([&] { return tab->convertFormatBtn()->isVisible(); }));
    QVTest::clickLikeUser(tab->convertFormatBtn());
    // The pop-over has no meta-object of its own: it is found by its name and type.
    QPointer<ConfigContendView> pop;
    for (QWidget* child : window->findChildren<QWidget*>(QStringLiteral("ConfigContendView")))
        if (auto* p = dynamic_cast<ConfigContendView*>(child)) pop = p;
    ASSERT_TRUE(pop && pop->isVisible());
    QVTest::clickLikeUser(pop->titleField(ConfigContendController::kVideo));
    ASSERT_TRUE(pop->videoConfigView());
    VideoConfigView& video = *pop->videoConfigView();
    int mp4Group = -1;
    for (int i = 0; i < video.typeTableView()->rowCount(); ++i)
        if (video.groupRow(i)->videoType() == QLatin1String("MP4")) mp4Group = i;
    ASSERT_GE(mp4Group, 0);
    QVTest::clickLikeUser(video.groupRow(mp4Group), QPoint(20, 10));
    ASSERT_EQ(video.controller()->selectType(), QStringLiteral("MP4"));
    int hd480 = -1;
    const auto& presets = video.controller()->presets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (text(presets[i]->name) == QLatin1String("HD 480P")) hd480 = int(i);
    ASSERT_GE(hd480, 0);
    ASSERT_NE(text(presets[size_t(hd480)]->resolutions), text(queue().goableOutputParams->resolutions));
    QVTest::clickLikeUser(video.presetRow(hd480), QPoint(200, 10));
    EXPECT_TRUE(QVTest::waitUntil([&] { return !pop || !pop->isVisible(); }));
    EXPECT_EQ(text(queue().goableOutputParams->formatType), QStringLiteral("MP4"));
    EXPECT_EQ(text(queue().goableOutputParams->name), QStringLiteral("HD 480P"));
    EXPECT_EQ(text(queue().goableOutputParams->filePath), out.path());
    // The tasks had the default setting: the offer to give them the new one comes, and is taken.
    ASSERT_TRUE(QVTest::waitUntil([&] {
        for (const auto& t : queue().convertTasks)
            if (!t->outputParams || text(t->outputParams->name) != QLatin1String("HD 480P")) return false;
        return true;
    }));
    EXPECT_EQ(questions.size(), 1) << qPrintable(questions.join('\n'));
    questions.clear();
    const QList<std::shared_ptr<ConvertTask>> tasks = queue().convertTasks;

    // Convert All. Each progress report's time left is kept per task; the rows' texts are looked at as the main
    // queue runs.
    QMap<const ConvertTask*, QList<float>> timeLeft;
    token = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kConvertProgressChangeNotification), nullptr, nullptr, [&](const Notification& n) {
            for (const auto& t : tasks)
                if (t.get() == n.object && t->remainingTime > 0) timeLeft[t.get()].append(t->remainingTime);
        });
    QSet<QString> progressTexts, timeTexts;
    auto lookAtRows = [&] {
        for (ConvertItemCellView* row : list->rows()) {
            if (!row->convertTask() || row->convertTask()->status != ConvertTask::kConverting) continue;
            progressTexts.insert(row->progressField()->text());
            timeTexts.insert(row->convertTimeLabel()->text());
        }
    };
    ASSERT_TRUE(tab->allConvertBtn()->isEnabled());
    QVTest::clickLikeUser(tab->allConvertBtn());
    ASSERT_TRUE(QVTest::waitUntil(
        [&] {
            lookAtRows();
            for (const auto& t : tasks)
                if (t->status != ConvertTask::kFinished && t->status != ConvertTask::kFailed) return false;
            return queue().convertFinish();
        },
        120000));
    NotificationCenter::defaultCenter().removeObserver(*token);
    token.reset();

    for (const auto& t : tasks) {
        SCOPED_TRACE(t->fileName.toStdString());
        ASSERT_EQ(t->status, ConvertTask::kFinished)
            << qPrintable(t->lastError ? t->lastError->localizedDescription() : QString());
        const QList<float>& left = timeLeft.value(t.get());
        ASSERT_GE(left.size(), 2);
        EXPECT_LT(left.last(), left.first());
        const QString output = text(t->outputParams->filePath);
        EXPECT_EQ(QFileInfo(output).path(), out.path());
        EXPECT_EQ(QFileInfo(output).fileName(), t->fileName + QStringLiteral(".mp4"));
        EXPECT_TRUE(t->fileName.startsWith(QFileInfo(t->filePath).completeBaseName()));
        const exporttest::Probed p = exporttest::probe(output);
        EXPECT_EQ(p.videoCodec, QStringLiteral("h264"));
        EXPECT_EQ(p.audioCodec, QStringLiteral("aac"));
        EXPECT_NEAR(p.duration, exporttest::probe(t->filePath).duration, 0.1);
        // 480 lines from the 320 x 240 source, its shape kept: the chosen preset, not the source's size.
        EXPECT_EQ(p.width, 640);
        EXPECT_EQ(p.height, 480);
    }
    // A row in the middle of its conversion: a percentage short of 100 and a time left.
    bool midway = false;
    for (const QString& s : progressTexts) {
        const int percent = QString(s).remove(QLatin1Char('%')).trimmed().toInt(&midway);
        if (midway && percent > 0 && percent < 100) break;
        midway = false;
    }
    EXPECT_TRUE(midway) << qPrintable(QStringList(progressTexts.values()).join(','));
    bool shownLeft = false;
    for (const QString& s : timeTexts) shownLeft = shownLeft || s.endsWith(QLatin1String(" left"));
    EXPECT_TRUE(shownLeft) << qPrintable(QStringList(timeTexts.values()).join(','));
    EXPECT_FALSE(tab->isConvertingAll());

    // One banner per file, in whichever order they finished.
    ASSERT_TRUE(QVTest::waitUntil([&] { return notifications.notifies.size() == 2; }));
    QStringList bodies;
    for (const auto& n : notifications.notifies) bodies.append(n.body);
    bodies.sort();
    QStringList expected;
    for (const auto& t : tasks) expected.append(t->fileName + QStringLiteral(".mp4 conversion finished"));
    expected.sort();
    EXPECT_EQ(bodies, expected);

    // Merge all: the switch, then Convert All. The tasks share one setting, so the merge starts at once.
    QVTest::clickLikeUser(tab->combineBtn());
    ASSERT_TRUE(tab->isCombine());
    ASSERT_TRUE(tab->allConvertBtn()->isEnabled());
    QVTest::clickLikeUser(tab->allConvertBtn());
    ASSERT_TRUE(tab->progressPanel());
    ASSERT_TRUE(QVTest::waitUntil([&] { return !revealed.isEmpty() && !queue().iscombining; }, 120000))
        << qPrintable(questions.join('\n'));
    EXPECT_TRUE(questions.isEmpty()) << qPrintable(questions.join('\n'));
    const QString merged = revealed.first();
    EXPECT_EQ(QFileInfo(merged).path(), out.path());
    EXPECT_TRUE(QFileInfo(merged).fileName().startsWith(QLatin1String("combine_")));
    const exporttest::Probed m = exporttest::probe(merged);
    EXPECT_EQ(m.videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(m.audioCodec, QStringLiteral("aac"));
    EXPECT_EQ(m.height, 480);
    EXPECT_NEAR(m.duration, exporttest::probe(first).duration + exporttest::probe(second).duration, 0.2);

    QVTest::clickLikeUser(tab->combineBtn());
    EXPECT_FALSE(tab->isCombine());
    EXPECT_EQ(list->rows().size(), 2);
    const QVTest::WidgetGrab grab = QVTest::grabWidget(*window, QStringLiteral("MainRoad"), QStringLiteral("converted"));
    EXPECT_TRUE(grab.ok());
    delegate.applicationWillTerminate();
}

} // namespace

/*
 * Tests the export side of the engine player window: the Save As pop-over and its format codes,
 * the MP4, GIF and Others choices, and two GIF settings views. The fixture starts a private
 * session bus with a fake file manager on it, so a finished export shows up as a reveal call that
 * a test can wait for and read. Window tests open their file through open(), which records the
 * window so that TearDown can unlock it, close it and wait until its player is freed. The row
 * lists and the settings views are also tested on their own, without a player window.
 */
#include "app/player/PlayWindowProExport.h"

#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include <gtest/gtest.h>

#include "FakeDesktopServices.h"
#include "PrivateSessionBus.h"
#include "QVTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "app/player/GifConversion.h"
#include "app/player/GifExportAccesorView.h"
#include "app/player/PlayWindowExport.h"
#include "app/player/PlayWindowGifSettingsView.h"
#include "app/player/PlayWindowProRules.h"
#include "app/player/PlayWindowRules.h"
#include "app/player/PlayWindow_Pro.h"
#include "app/player/PlayerHandOver.h"
#include "app/player/QVPlayerRenderView.h"
#include "app/player/SaveAsPopOverController.h"
#include "app/player/SaveAsPopover.h"
#include "controls/widgets/ExportProgressPanel.h"
#include "controls/widgets/INPopItem.h"
#include "foundation/Dispatch.h"
#include "foundation/NotificationCenter.h"
#include "system/FileManagerReveal.h"

namespace {

// Gives each row's title, with a star added to a selected one, so that a single list comparison
// checks titles, order and mark together. A video list set to code 2 reads MP4, GIF*, Others.
QStringList rowTexts(SaveAsPopOverController& controller)
{
    QStringList texts;
    for (INPopItem* row : controller.rows())
        texts << row->title() + (row->isSelected() ? QStringLiteral("*") : QString());
    return texts;
}

// Puts "Andere" in place of "Others", as a German translation would.
class OthersTranslator : public QTranslator {
public:
    QString translate(const char*, const char* source, const char* = nullptr, int = -1) const override
    {
        // A null string tells Qt that this translator has no entry, so other texts fall through to
        // the next translator or to the source text.
        return QLatin1String(source) == QLatin1String("Others") ? QStringLiteral("Andere") : QString();
    }
    // The base class counts as empty while no translation data is loaded, and installTranslator()
    // would then return false and send no LanguageChange event.
    bool isEmpty() const override { return false; }
};

// A code is not a row index: the audio list has two rows whose codes are 0 and 3, while in the
// video list 2 belongs to GIF and 0 marks nothing.
TEST(SaveAsPopOverController, RowsMarksAndCodes)
{
    SaveAsPopOverController video;
    video.setType(0);
    EXPECT_EQ(rowTexts(video), QStringList({"MP4", "GIF", "Others"})) << "type 0 marks no row of a video list";
    video.setType(2);
    EXPECT_EQ(rowTexts(video), QStringList({"MP4", "GIF*", "Others"}));
    video.setType(9);
    EXPECT_EQ(rowTexts(video), QStringList({"MP4", "GIF*", "Others"})) << "an unknown code keeps the mark";

    SaveAsPopOverController audio;
    audio.setIsAudio(true);
    audio.setType(0);
    EXPECT_EQ(rowTexts(audio), QStringList({"MP3*", "Others"}));
    QList<uint64_t> codes;
    audio.setSelectedBlock([&](uint64_t code) { codes << code; });
    // Selecting a row does two things: it reports the row's code to the block and moves the mark.
    // After both calls the type is therefore the second row's code, 3.
    audio.itemDidSelected(audio.rows()[0]);
    audio.itemDidSelected(audio.rows()[1]);
    EXPECT_EQ(codes, QList<uint64_t>({0, 3}));
    EXPECT_EQ(audio.type(), 3u);
    EXPECT_EQ(rowTexts(audio), QStringList({"MP3", "Others*"}));
}

// The code must not be derived from the title on screen: with the third row reading "Andere", a
// click on it still has to report 3. The translator goes in before the controller is built, so its
// rows take the translated text from the start.
TEST(SaveAsPopOverController, LocalisedOthersGivesCodeThree)
{
    OthersTranslator translator;
    QCoreApplication::installTranslator(&translator);
    SaveAsPopOverController controller;
    QList<uint64_t> codes;
    controller.setSelectedBlock([&](uint64_t code) { codes << code; });
    EXPECT_EQ(rowTexts(controller), QStringList({"MP4", "GIF", "Andere"}));
    controller.resize(110, 115);
    controller.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller));
    QVTest::clickLikeUser(controller.rows()[2]);
    controller.setType(3);
    EXPECT_EQ(rowTexts(controller), QStringList({"MP4", "GIF", "Andere*"}));
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(codes, QList<uint64_t>({3}));
}

QString probe(const QString& path, const QString& entries)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", entries, "-of", "csv=p=0", path});
    ffprobe.waitForFinished(60000);
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed();
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The class has no meta-object of its own: findChild would take any dialog.
ExportProgressPanel* progressPanel(QWidget* window)
{
    for (auto* dialog : window->findChildren<QDialog*>())
        if (auto* panel = dynamic_cast<ExportProgressPanel*>(dialog))
            return panel;
    return nullptr;
}

// Visibility is part of the test because a closed alert may still exist as a child of the window,
// and saveMP4() takes a non-null result as the end of an export.
QMessageBox* failureAlert(QWidget* window)
{
    for (auto* box : window->findChildren<QMessageBox*>())
        if (box->objectName() == QLatin1String("exportFailedAlert") && box->isVisible())
            return box;
    return nullptr;
}

// The tests change process-wide state: the shared reveal service, the hand-over receiver and the
// frame sources. TearDown has to put each of these back, also when SetUp or the test stopped at a
// failed ASSERT, since gtest runs it in those cases too.
class PlayWindowProExportTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the bus has to run before anything connects to it, and the fake file
        // manager is registered before the reveal service gets its own connection.
        ASSERT_TRUE(bus.running()) << qPrintable(bus.error());
        server = bus.connect(QStringLiteral("server"));
        ASSERT_TRUE(fileManager.registerOn(server));
        FileManagerReveal::shared().setConnection(bus.connect(QStringLiteral("reveal")));
        // Records the folder in place of opening it, so that a test can check that none was asked
        // for. The lambda holds `this`, which is why TearDown clears it before the fixture goes
        // away.
        FileManagerReveal::shared().setFolderOpener([this](const QUrl& url) {
            openedFolders << url.toLocalFile();
            return true;
        });
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        // Cleared before the windows close: the receivers set by tests refer to locals of a test
        // body that has already returned, and a closing window may still hand over an empty list.
        PlayWindowExport::setFrameSources({});
        PlayerHandOver::setReceiver({});
        for (QPointer<PlayWindow_Pro>& w : windows) {
            // The pointer is null when the test closed the window itself and it has been deleted.
            if (!w)
                continue;
            // Taken before close(), because the way to the controller goes through the window. It
            // must stay weak: a shared pointer held here would keep the controller alive and the
            // wait below could not end.
            std::weak_ptr<QVPlayerRenderController> weak;
            if (w->playView())
                weak = w->playView()->playerRenderView()->controller();
            // A window refuses to close while a GIF export locks it or while its pop-over shows,
            // so both states are ended before close().
            if (w->isProcessGif())
                w->setIsProcessGif(false);
            if (w->exporter()->saveAsOver()->isShown())
                w->exporter()->saveAsOver()->dismiss();
            w->close();
            // Waits for the window's deletion and for its controller's release, so that playback
            // of one test does not run on into the next.
            EXPECT_TRUE(QVTest::waitUntil([&] { return w.isNull() && weak.expired(); }, 20000));
        }
        FileManagerReveal::shared().setFolderOpener({});
        // Moves the shared service off the private bus, which ends with this fixture, to an
        // address where no bus listens. A later reveal in this process then reaches neither the
        // fake nor the real desktop.
        FileManagerReveal::shared().setConnection(QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/quellix-bus"), QStringLiteral("quellix-reveal-off")));
    }

    // Returns null when the file gives no window, so callers assert on the result. Only a real
    // window is shown and recorded for TearDown.
    PlayWindow_Pro* open(const QString& path)
    {
        PlayWindow_Pro* w = PlayWindow_Pro::windowWithFile(QUrl::fromLocalFile(path));
        if (w) {
            w->show();
            windows << w;
        }
        return w;
    }

    // Flattens the recorded calls: each call carries a list of URIs, so the size here counts
    // files, whereas fileManager.shown.size() counts calls.
    QStringList revealed() const
    {
        QStringList uris;
        for (const QStringList& call : fileManager.shown)
            uris << call;
        return uris;
    }

    // Waits for the panel a choice opens.
    QFileDialog* panelOf(PlayWindow_Pro* w)
    {
        // The panel does not exist yet when choose() returns for a playing file. After a timeout
        // this records a failure and goes on, so the result can be null and callers have to check
        // it.
        EXPECT_TRUE(QVTest::waitUntil([&] { return w->exporter()->savePanel() && w->exporter()->savePanel()->isVisible(); }));
        return w->exporter()->savePanel();
    }

    // Saves the window's file as MP4 at `target` through the panel; true once the export has ended.
    bool saveMP4(PlayWindow_Pro* w, const QString& target)
    {
        w->exporter()->choose(SaveAsPopOverController::kMP4);
        QFileDialog* panel = panelOf(w);
        if (!panel)
            return false;
        // Counted before the signal, so that the reveal of an earlier export is not taken for this
        // one. The wait ends on a new reveal or on a failure alert; true therefore does not mean
        // success, and callers look at failureAlert() as well.
        const int shown = int(fileManager.shown.size());
        // Emitting the signal directly skips the dialog's own accept step with its question about
        // replacing an existing file, as if the user had already confirmed it.
        Q_EMIT panel->fileSelected(target);
        panel->close();
        return QVTest::waitUntil([&] { return int(fileManager.shown.size()) > shown || failureAlert(w); }, 60000);
    }

    // Declared first and so destroyed last, after the connection and the fake file manager that
    // use it.
    QVTest::PrivateSessionBus bus;
    // QDBusConnection has no default constructor; this one only holds the place until SetUp
    // connects.
    QDBusConnection server{QString()};
    QVTest::FakeFileManager fileManager;
    QStringList openedFolders;
    QTemporaryDir dir;
    // Guarded pointers, because a window deletes itself after closing and a test may close one
    // before TearDown does.
    QList<QPointer<PlayWindow_Pro>> windows;
};

TEST_F(PlayWindowProExportTest, PopoverByMouseKeepsTheLastChoiceAndTheWindow)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    PlayWindow_Pro* w = open(path);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->exportBtn()->text(), "Save As");
    // The test picks Others further down; this receiver takes the files and does nothing with
    // them.
    PlayerHandOver::setReceiver([](const QList<QUrl>&) {});
    SaveAsPopover* over = w->exporter()->saveAsOver();
    QVTest::clickLikeUser(w->exportBtn());
    ASSERT_TRUE(over->isShown());
    EXPECT_TRUE(over->opensAbove());
    EXPECT_EQ(over->contentSize(), QSize(110, 115));
    EXPECT_EQ(rowTexts(*w->exporter()->vc1()), QStringList({"MP4", "GIF", "Others"}));
    const QPoint buttonCentre = w->exportBtn()->mapTo(w, w->exportBtn()->rect().center());
    // Centred on the button as far as the window allows.
    const QRect box(over->mapTo(w, QPoint(0, 0)), over->size());
    EXPECT_TRUE(box.left() <= buttonCentre.x() && buttonCentre.x() <= box.right());
    EXPECT_LE(box.right(), w->contentView()->mapTo(w, QPoint(w->contentView()->width(), 0)).x());
    // The point just below the pop-over may be level with the button's top edge but not lower, so
    // the two do not overlap.
    EXPECT_LT(over->mapTo(w, QPoint(0, over->height())).y(), w->exportBtn()->mapTo(w, QPoint(0, 1)).y());
    QVTest::grabWidget(*w, "player", "pro_save_as_popover");
    QVTest::grabWidget(*over, "player", "pro_save_as_popover_alone");

    // One close() has two effects here: it is refused, and it dismisses the pop-over. The next
    // press therefore opens it again.
    EXPECT_FALSE(w->close()) << "the window stays open while the pop-over shows";
    EXPECT_FALSE(over->isShown());
    QVTest::clickLikeUser(w->exportBtn());
    ASSERT_TRUE(over->isShown());
    QVTest::clickLikeUser(w->exportBtn());
    EXPECT_FALSE(over->isShown()) << "the button closes a shown pop-over";

    QVTest::clickLikeUser(w->exportBtn());
    // The row at index 2 is Others, and its code is 3.
    QVTest::clickLikeUser(w->exporter()->vc1()->rows()[2]);
    EXPECT_FALSE(over->isShown());
    EXPECT_EQ(w->exporter()->type(), 3u);
    QVTest::clickLikeUser(w->exportBtn());
    EXPECT_EQ(rowTexts(*w->exporter()->vc1()), QStringList({"MP4", "GIF", "Others*"}));

    // Closed through its QWidget base as through dismiss(): hidden, and shown again by the next press.
    QWidget* asWidget = over;
    EXPECT_TRUE(asWidget->close());
    EXPECT_FALSE(over->isShown());
    QVTest::clickLikeUser(w->exportBtn());
    ASSERT_TRUE(over->isShown());
    over->dismiss();
    EXPECT_FALSE(over->isShown());
    QVTest::clickLikeUser(w->exportBtn());
    EXPECT_TRUE(over->isShown());
}

// Others works in two steps: a notification goes out during choose() with the window as its
// object, and the file reaches the receiver about 0.3 s later. The second half closes the window
// between the two steps.
TEST_F(PlayWindowProExportTest, OthersPostsAtOnceAndAddsTheFileLaterUnlessTheWindowClosed)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    PlayWindow_Pro* w = open(path);
    ASSERT_TRUE(w);
    QList<const void*> posted;
    auto token = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(PlayerHandOver::kNotification), nullptr, nullptr,
        [&](const Notification& n) { posted << n.object; });
    QList<QList<QUrl>> received;
    // A window of an earlier test in this process, closed by now, may still hand over its empty list: until
    // this window's own file has come, empty lists are not this window's.
    bool ownFileCame = false;
    PlayerHandOver::setReceiver([&](const QList<QUrl>& files) {
        if (!ownFileCame && files.isEmpty()) return;
        received << files;
    });
    QElapsedTimer clock;
    clock.start();
    w->exporter()->choose(SaveAsPopOverController::kOthers);
    EXPECT_EQ(posted, QList<const void*>({w}));
    EXPECT_TRUE(received.isEmpty());
    ASSERT_TRUE(QVTest::waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_GE(clock.elapsed(), 290);
    EXPECT_EQ(received.first(), QList<QUrl>({QUrl::fromLocalFile(path)}));
    // From here on empty lists count, which the second half depends on: an empty list is exactly
    // the result it waits for.
    ownFileCame = true;

    received.clear();
    w->exporter()->choose(SaveAsPopOverController::kOthers);
    // The window deletes itself, so only a guarded pointer can show that it was already gone when
    // the delayed hand-over came.
    QPointer<PlayWindow_Pro> held(w);
    w->close();
    ASSERT_TRUE(QVTest::waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_TRUE(held.isNull());
    EXPECT_TRUE(received.first().isEmpty()) << "a window closed within 0.3 s hands nothing over";
    // The observer's block refers to `posted`, a local of this test, so it must not stay
    // registered after the return.
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(PlayWindowProExportTest, Mp4WhilePlayingPausesThenOpensThePanelAndCancelWritesNothing)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    PlayWindow_Pro* w = open(path);
    ASSERT_TRUE(w);
    w->playAction();
    ASSERT_EQ(w->playView()->playState(), 1);
    w->exporter()->choose(SaveAsPopOverController::kMP4);
    EXPECT_NE(w->playView()->playState(), 1);
    EXPECT_FALSE(w->exporter()->savePanel()) << "the panel comes 1/30 s after the pause";
    QFileDialog* panel = panelOf(w);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowTitle(), "Export to MP4");
    // Only Qt's own dialog is made of widgets that the test can read and grab; a native one would
    // be out of its reach.
    EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->selectedFiles().value(0).section(QLatin1Char('/'), -1), "pattern.mp4");
    QVTest::grabWidget(*panel, "player", "pro_mp4_save_panel");
    panel->reject();
    // Nothing can be waited for when nothing should happen, so the event loop is turned a number
    // of times to give a wrongly started export the chance to show itself.
    QTest::qWait(0);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(revealed().isEmpty());
    EXPECT_TRUE(openedFolders.isEmpty());
}

TEST_F(PlayWindowProExportTest, Mp4SavesAnMp4ByteForByteAndAConfirmedReplaceReplaces)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    PlayWindow_Pro* w = open(path);
    ASSERT_TRUE(w);
    const QString target = dir.filePath("copy.mp4");
    {
        // The old content differs from the fixture, so equal bytes afterwards prove the
        // replacement. The inner block closes the file, and so flushes it, before the export
        // starts.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older file of that name");
    }
    ASSERT_TRUE(saveMP4(w, target));
    EXPECT_FALSE(failureAlert(w));
    EXPECT_EQ(bytes(target), bytes(path));
    EXPECT_EQ(revealed(), QStringList({QUrl::fromLocalFile(target).toString(QUrl::FullyEncoded)}));
    // Hidden files are listed too, so that a temporary file with a leading dot would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"copy.mp4"})) << "no partial file left";
}

// The source has another container, so a plain copy will not do. Equal stream types and codec
// names show that the streams kept their formats, and the differing first 64 bytes rule out an MKV
// merely renamed to .mp4.
TEST_F(PlayWindowProExportTest, Mp4OfAnMkvIsAnMp4WithTheSameStreamsAndDuration)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mkv");
    PlayWindow_Pro* w = open(path);
    ASSERT_TRUE(w);
    const QString target = dir.filePath("pattern.mp4");
    ASSERT_TRUE(saveMP4(w, target));
    ASSERT_FALSE(failureAlert(w));
    EXPECT_EQ(revealed().size(), 1);
    EXPECT_TRUE(probe(target, "format=format_name").contains("mp4"));
    EXPECT_EQ(probe(target, "stream=codec_type,codec_name"), probe(path, "stream=codec_type,codec_name"));
    EXPECT_NEAR(probe(target, "format=duration").toDouble(), probe(path, "format=duration").toDouble(), 0.1);
    EXPECT_NE(bytes(target).left(64), bytes(path).left(64));
}

// Both targets lie in a folder that does not exist, so writing fails on either path: copying an
// MP4 and making a new one from an MKV. The export then ends with the alert, which is what lets
// saveMP4() return true.
TEST_F(PlayWindowProExportTest, FailedOrRefusedMp4ShowsAnAlertAndRevealsNothing)
{
    struct Case {
        const char* fixture;
        const char* target;
    } cases[] = {
        {"pattern.mp4", "missing/folder/x.mp4"}, // the copy cannot be written
        {"pattern.mkv", "missing/folder/x.mp4"}, // nor can the new MP4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        QV_REQUIRE_FIXTURE(path, c.fixture);
        PlayWindow_Pro* w = open(path);
        ASSERT_TRUE(w);
        const QString target = dir.filePath(QString::fromLatin1(c.target));
        ASSERT_TRUE(saveMP4(w, target));
        QMessageBox* alert = failureAlert(w);
        ASSERT_TRUE(alert);
        EXPECT_FALSE(alert->informativeText().isEmpty());
        EXPECT_TRUE(revealed().isEmpty());
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        alert->close();
    }
}

TEST_F(PlayWindowProExportTest, GifSettingsTables)
{
    const QSizeF video(1920, 1080);
    PlayWindowGifSettingsView view(video, 10, PlayWindowProRules::itemsForVideoSize(video));
    view.resize(view.minimumSize());
    view.show();
    EXPECT_EQ(view.fps(), 11);
    // 10 s at 11 frames a second give 10 x 11 = 110 frames, plus one: 111.
    EXPECT_EQ(PlayWindowRules::gifFrameCount(10, 11), 111);
    EXPECT_EQ(view.sizeAlertLbl()->text(), "About 17MB");
    EXPECT_EQ(view.sizeAlertLbl()->x(), 381);
    QVTest::grabWidget(view, "player", "pro_gif_settings");

    view.qualityPop()->setCurrentIndex(view.qualityPop()->count() - 1);
    EXPECT_TRUE(view.customCV()->isVisible());
    EXPECT_EQ(view.sizeAlertLbl()->x(), 504);
    QLineEdit* width = view.qualityWidthLbl();
    QLineEdit* height = view.qualityHeightLbl();
    // Each entry types into one field and gives what both must then show. The other field follows
    // the video's proportions plus one: 960 x 1080 / 1920 = 540 shows as 541, and a height of 540
    // gives 960 + 1 = 961. For a width of 12 the exact height is 6.75 and the field shows 8.
    struct Typed {
        QLineEdit* field;
        const char* keys;
        const char* width;
        const char* height;
    } typed[] = {
        {width, "960", "960", "541"},
        {width, "5000", "1920", "1081"}, // capped at the video's width at once; "+1" stays
        {height, "540", "961", "540"},
        {width, "-12x", "12", "8"}, // digits only
    };
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.keys);
        t.field->setFocus();
        t.field->selectAll();
        QTest::keyClick(t.field, Qt::Key_Delete);
        // Typed key by key, so the digit filter and the cap act on each key, as they would for a
        // user.
        QTest::keyClicks(t.field, QString::fromLatin1(t.keys));
        EXPECT_EQ(width->text(), t.width);
        EXPECT_EQ(height->text(), t.height);
    }
    width->selectAll();
    QTest::keyClicks(width, "5000");
    // The extra one is not just display: the chosen size carries it, although 1081 is above the
    // video's height of 1080.
    EXPECT_EQ(view.chosenSize(), QSizeF(1920, 1081));
    QVTest::grabWidget(view, "player", "pro_gif_settings_custom");
    width->setFocus();
    width->selectAll();
    QTest::keyClick(width, Qt::Key_Delete);
    // A width of 0 is no usable size: Return puts both fields back to the video's own size, this
    // time without the extra one.
    QTest::keyClick(width, Qt::Key_0);
    QTest::keyClick(width, Qt::Key_Return);
    EXPECT_EQ(width->text(), "1920");
    EXPECT_EQ(height->text(), "1080");
    view.qualityPop()->setCurrentIndex(0);
    EXPECT_EQ(view.sizeAlertLbl()->x(), 381);
}

TEST_F(PlayWindowProExportTest, GifOfThePatternWritesFortyFiveFramesLocksAndReveals)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    PlayWindow_Pro* w = open(path);
    ASSERT_TRUE(w);
    w->exporter()->choose(SaveAsPopOverController::kGIF);
    QFileDialog* panel = panelOf(w);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowTitle(), "Export to GIF");
    EXPECT_EQ(panel->selectedFiles().value(0).section(QLatin1Char('/'), -1), "pattern.gif");
    PlayWindowGifSettingsView* settings = w->exporter()->qualityCV();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->fpsPop()->currentText(), "11");
    QVTest::grabWidget(*panel, "player", "pro_gif_save_panel");
    // Moves the first panel off the default; without this, the 11 in the second panel could not be
    // told from a remembered choice.
    settings->fpsPop()->setCurrentIndex(3);
    panel->reject();
    // Each new panel starts at 11 frames a second.
    w->exporter()->choose(SaveAsPopOverController::kGIF);
    // Compared with the old pointer, because the rejected panel may still be the current one for a
    // moment.
    ASSERT_TRUE(QVTest::waitUntil([&] { return w->exporter()->savePanel() && w->exporter()->savePanel() != panel; }));
    panel = w->exporter()->savePanel();
    settings = w->exporter()->qualityCV();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->fpsPop()->currentText(), "11");
    const int item = settings->qualityPop()->findText(QStringLiteral("214\u00D7160"));
    ASSERT_GE(item, 0) << qPrintable(PlayWindowProRules::itemsForVideoSize(w->videoSize()).join(", "));
    settings->qualityPop()->setCurrentIndex(item);

    const QString gif = dir.filePath("pattern.gif");
    Q_EMIT panel->fileSelected(gif);
    panel->close();
    // The lock is in place as soon as the signal has been handled, before the event loop runs
    // again, so no click can get in between.
    EXPECT_TRUE(w->isProcessGif());
    EXPECT_FALSE(w->exportBtn()->isEnabled());
    EXPECT_FALSE(w->playBtn()->isEnabled());
    EXPECT_FALSE(w->close()) << "locked while the export runs";
    QList<float> progress;
    // The wait's condition also samples the progress panel on each poll and drops repeats, so the
    // list holds successive different values. The reveal call ends the wait.
    ASSERT_TRUE(QVTest::waitUntil(
        [&] {
            if (auto* p = progressPanel(w); p && (progress.isEmpty() || progress.last() != p->progress()))
                progress << p->progress();
            return !revealed().isEmpty();
        },
        120000));
    EXPECT_FALSE(w->isProcessGif());
    EXPECT_TRUE(w->exportBtn()->isEnabled());
    EXPECT_TRUE(w->playBtn()->isEnabled());
    EXPECT_FALSE(failureAlert(w));
    EXPECT_EQ(revealed(), QStringList({QUrl::fromLocalFile(gif).toString(QUrl::FullyEncoded)}));
    ASSERT_GE(progress.size(), 2);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << "progress only rises";
    EXPECT_GT(progress.last(), progress.first());

    QList<QImage> frames;
    QList<double> delays;
    readGifFrames(QUrl::fromLocalFile(gif), frames, delays);
    // The pattern lasts 4 s: 4 x 11 + 1 = 45 frames.
    ASSERT_EQ(frames.size(), 45);
    for (const QImage& frame : frames)
        EXPECT_EQ(frame.size(), QSize(214, 160));
}

// A reader can fail in two ways: it falls silent without a last picture or an error, or it
// delivers an error. In both cases the completion has to get an error, the window has to be
// unlocked, and no file may be left or revealed.
TEST_F(PlayWindowProExportTest, AReaderThatStopsOrFailsEndsTheExportUnlocked)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    using Delivery = PlayWindowExport::FrameDelivery;
    struct Case {
        const char* name;
        std::function<void(Delivery)> feed; // run on a worker
    } cases[] = {
        {"stops after three pictures",
         [](Delivery deliver) {
             QImage picture(32, 24, QImage::Format_RGB32);
             picture.fill(Qt::red);
             for (int i = 0; i < 3; ++i)
                 deliver(i, picture, false, std::nullopt);
         }},
        {"reports an error",
         [](Delivery deliver) {
             deliver(0, QImage(), false, QVError::make(QStringLiteral("test"), -1, QStringLiteral("Failed to fetch image,time too long.")));
         }},
    };
    PlayWindow_Pro* w = open(path);
    ASSERT_TRUE(w);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto feed = c.feed;
        // Replaces the real reader. The source returns at once and the pictures come from a worker
        // of the global queue; the lambdas hold the feed by value, so they do not depend on this
        // turn of the loop.
        PlayWindowExport::setFrameSources(
            {[feed](const QString&, const QList<double>&, QSizeF, Delivery deliver) {
                DispatchQueue::global()->async([feed, deliver] { feed(deliver); });
                return std::make_shared<int>(0);
            }},
            300);
        const QString gif = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".gif"));
        bool ended = false;
        std::optional<QVError> error;
        w->exporter()->processWithGIFUrl(gif, 11, QSizeF(32, 24), [&](const std::optional<QVError>& e) {
            ended = true;
            error = e;
        });
        EXPECT_TRUE(w->isProcessGif());
        // `ended` and `error` are written through references by the completion, so the test must
        // not leave this turn of the loop before it has run.
        ASSERT_TRUE(QVTest::waitUntil([&] { return ended; }, 20000));
        EXPECT_TRUE(error);
        EXPECT_FALSE(w->isProcessGif());
        EXPECT_TRUE(w->exportBtn()->isEnabled());
        EXPECT_FALSE(QFile::exists(gif));
        EXPECT_FALSE(progressPanel(w) && progressPanel(w)->isVisible());
    }
    EXPECT_TRUE(revealed().isEmpty());
}

TEST(GifExportAccesorView, SizeListsEstimateAndCustomFieldsByKeys)
{
    // Presets have fixed heights, and those taller than the source are left out: a height of 360
    // starts at 320, a height of 70 gets none. Widths are rounded to the nearest whole number: 640
    // x 1920 / 1080 = 1137.8 shows as 1138. valueArray() holds the presets alone, hence two fewer
    // than the titles.
    struct Sizes {
        QSizeF size;
        QStringList titles;
    } sizes[] = {
        {{1920, 1080},
         {"Same As Origional", "1138\u00D7640", "996\u00D7560", "853\u00D7480", "569\u00D7320", "427\u00D7240",
          "284\u00D7160", "142\u00D780", "Cutom Size"}},
        {{640, 360}, {"Same As Origional", "569\u00D7320", "427\u00D7240", "284\u00D7160", "142\u00D780", "Cutom Size"}},
        {{120, 70}, {"Same As Origional", "Cutom Size"}},
        {{800, 450}, {"Same As Origional", "569\u00D7320", "427\u00D7240", "284\u00D7160", "142\u00D780", "Cutom Size"}},
    };
    for (const Sizes& s : sizes) {
        std::unique_ptr<GifExportAccesorView> view(GifExportAccesorView::view());
        view->setOrigionSize(s.size);
        QStringList shown;
        for (int i = 0; i < view->qualityPopItem()->count(); ++i)
            shown << view->qualityPopItem()->itemText(i);
        EXPECT_EQ(shown, s.titles) << s.size.width() << "x" << s.size.height();
        EXPECT_EQ(view->valueArray().size(), s.titles.size() - 2);
    }

    std::unique_ptr<GifExportAccesorView> view(GifExportAccesorView::view());
    EXPECT_EQ(view->sizeLbl()->text(), "About 1024M ");
    EXPECT_EQ(view->selectedFrame(), 0);
    // The view has not been shown yet, so isVisible() would be false whatever the field's state;
    // isVisibleTo() asks whether it would appear with its parent.
    EXPECT_FALSE(view->widthTextField()->isVisibleTo(view.get()));
    view->setDuration(10);
    view->setOrigionSize({1920, 1080});
    QList<std::pair<int64_t, QSizeF>> told;
    view->setCompleteHandle([&](int64_t frames, QSizeF size) { told.append({frames, size}); });
    view->resize(view->minimumSize());
    view->show();
    QVTest::grabWidget(*view, "player", "gif_export_accessory");

    // Setting the index alone does not report a choice; the action called after it does. Two
    // actions therefore give two entries in `told`. Index 11 stands for 12 frames, one more than
    // the index.
    view->framePopItem()->setCurrentIndex(11);
    view->frameSelectAction(view->framePopItem());
    view->qualityPopItem()->setCurrentIndex(1);
    view->qualitySelectAction(view->qualityPopItem());
    EXPECT_EQ(view->selectedFrame(), 12);
    // The selected size keeps the exact width of 1137.8, not the rounded 1138 of the title.
    EXPECT_EQ(view->selectedSize(), QSizeF(1920.0 * 640 / 1080, 640));
    EXPECT_EQ(view->sizeLbl()->text(), "About 333MB");
    EXPECT_EQ(told.size(), 2);

    view->qualityPopItem()->setCurrentIndex(view->qualityPopItem()->count() - 1);
    view->qualitySelectAction(view->qualityPopItem());
    EXPECT_TRUE(view->widthTextField()->isVisible());
    EXPECT_EQ(view->ledingConstant(), GifExportAccesorView::kLeadingCustom);
    const QSizeF before = view->selectedSize();
    QLineEdit* width = view->widthTextField();
    width->setFocus();
    width->selectAll();
    QTest::keyClick(width, Qt::Key_Delete);
    EXPECT_EQ(view->heightTextField()->text(), "1080") << "clearing restores both fields";
    width->selectAll();
    // The letter and the dash are dropped, which leaves 960. The height is the plain proportion,
    // 960 x 1080 / 1920 = 540, without the extra one that PlayWindowGifSettingsView adds.
    QTest::keyClicks(width, "9a6-0");
    EXPECT_EQ(width->text(), "960");
    EXPECT_EQ(view->heightTextField()->text(), "540");
    EXPECT_EQ(view->selectedSize(), QSizeF(1920, 1080)) << "the choice changes when editing ends";
    (void)before;
    // Return ends the editing, and only then does the typed size become the selected one.
    QTest::keyClick(width, Qt::Key_Return);
    EXPECT_EQ(view->selectedSize().width(), 960);
    EXPECT_NEAR(view->selectedSize().height(), 540, 0.01);
    QVTest::grabWidget(*view, "player", "gif_export_accessory_custom");
}

} // namespace

#include "app/player/PlayWindow.h"

#include <cmath>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "QVTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "app/player/OpenInfoList.h"
#include "app/player/PlayView.h"
#include "app/player/PlayWindow_Pro.h"
#include "app/player/PlayerOpening.h"
#include "app/player/PlayerTimeLine.h"
#include "app/player/SaveAsPopOverController.h"
#include "app/player/SaveAsPopover.h"
#include "app/player/VolumeBtn.h"
#include "av/MediaPlayer.h"
#include "controls/widgets/INPopItem.h"

namespace {

QMessageBox* damagedAlert()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("damagedFileAlert") && w->isVisible())
            return static_cast<QMessageBox*>(w);
    return nullptr;
}

// A user's press on a transport button. The speed buttons follow the position (disabled within 1 % of the
// end they lead to): the press waits until the time line has caught up with the player and enabled it.
void pressTransport(QWidget* button)
{
    ASSERT_TRUE(QVTest::waitUntil([&] { return button->isEnabled(); }, 20000))
        << qPrintable(button->toolTip()) << " stays disabled";
    QVTest::clickLikeUser(button);
}

class PlayWindowTest : public testing::Test {
protected:
    void TearDown() override
    {
        for (PlayWindow* w : QList<PlayWindow*>(PlayWindow::openWindows()))
            w->close();
        if (QMessageBox* alert = damagedAlert())
            alert->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PlayWindow::setHandOver({});
    }

    // An opened, shown window whose player is ready.
    PlayWindow* open(const QString& path)
    {
        PlayWindow* w = PlayWindow::windowWithFile(path);
        if (!w)
            return nullptr;
        w->show();
        EXPECT_TRUE(QVTest::waitUntil(
            [&] { return w->player()->status() == MediaPlayer::Status::ReadyToPlay; }, 20000));
        return w;
    }

    static bool waitRate(PlayWindow* w, float rate)
    {
        return QVTest::waitUntil([&] { return std::fabs(w->player()->rate() - rate) < 0.01f; }, 20000);
    }
};

TEST_F(PlayWindowTest, ShortFileGivesNoWindowAndTheAlertLater)
{
    QV_REQUIRE_FIXTURE(path, "short.mp4"); // 0.4 s
    EXPECT_TRUE(PlayerOpening::systemPlayerCanPlay(QUrl::fromLocalFile(path)));
    const auto before = PlayWindow::openWindows().size();
    EXPECT_EQ(PlayWindow::windowWithFile(path), nullptr);
    EXPECT_EQ(PlayWindow::openWindows().size(), before);
    EXPECT_EQ(damagedAlert(), nullptr);
    ASSERT_TRUE(QVTest::waitUntil([] { return damagedAlert() != nullptr; }, 10000));
    EXPECT_EQ(damagedAlert()->informativeText(), "The video file is damaged.");
    EXPECT_FALSE(PlayerOpening::systemPlayerCanPlay(QUrl::fromLocalFile(QStringLiteral("/nonexistent.mp4"))));
}

TEST_F(PlayWindowTest, SameFileTwiceGivesTwoWindowsAndClosingOneLeavesTheOther)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    QPointer<PlayWindow> a = open(path);
    QPointer<PlayWindow> b = open(path);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.data(), b.data());
    EXPECT_EQ(PlayWindow::openWindows().size(), 2);
    EXPECT_EQ(a->saveName(), "numbered.mp4");
    EXPECT_FLOAT_EQ(a->rate(), 1);
    EXPECT_FALSE(a->isPlaying());
    a->autoPlay();
    b->autoPlay();
    ASSERT_TRUE(waitRate(a, 1) && waitRate(b, 1));
    a->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a.isNull());
    ASSERT_TRUE(b);
    EXPECT_EQ(PlayWindow::openWindows(), QList<PlayWindow*>({b.data()}));
    const double t = b->player()->currentTime();
    ASSERT_TRUE(QVTest::waitUntil([&] { return b->player()->currentTime() > t + 0.1; }, 20000));
    EXPECT_TRUE(b->isPlaying());
}

TEST_F(PlayWindowTest, FastForwardCyclesWithItsBadge)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    PlayWindow* w = open(path);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->player()->canPlayFastForward());
    w->autoPlay();
    ASSERT_TRUE(waitRate(w, 1));
    const char* badges[] = {"2x", "4x", ""};
    const float rates[] = {2, 4, 1};
    for (int i = 0; i < 3; ++i) {
        pressTransport(w->prePlayBtn());
        EXPECT_FLOAT_EQ(w->rate(), rates[i]);
        EXPECT_TRUE(w->prePlayLbl()->isVisible());
        EXPECT_FALSE(w->reseveLbl()->isVisible());
        EXPECT_EQ(w->prePlayLbl()->text(), badges[i]);
        ASSERT_TRUE(waitRate(w, rates[i]));
    }
    pressTransport(w->reseveBtn());
    EXPECT_FLOAT_EQ(w->rate(), -1);
    EXPECT_TRUE(w->reseveLbl()->isVisible());
    EXPECT_EQ(w->reseveLbl()->text(), "");
    ASSERT_TRUE(waitRate(w, -1));
    pressTransport(w->playBtn());
    EXPECT_FLOAT_EQ(w->rate(), 0);
    EXPECT_FALSE(w->reseveLbl()->isVisible());
}

TEST_F(PlayWindowTest, PlayNearTheEndRestartsAndReverseAtTheStartJumpsToTheEnd)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    PlayWindow* w = open(path);
    ASSERT_TRUE(w);
    const double d = w->player()->duration();
    w->seekTime(d - 0.05);
    ASSERT_TRUE(QVTest::waitUntil([&] { return w->player()->currentTime() > d - 0.1; }, 20000));
    pressTransport(w->playBtn());
    EXPECT_FLOAT_EQ(w->rate(), 1);
    ASSERT_TRUE(QVTest::waitUntil([&] { return w->player()->currentTime() < 1.0; }, 20000));
    pressTransport(w->playBtn());
    ASSERT_TRUE(waitRate(w, 0));

    // 0.08 s: a frame start (25 fps) within the first 0.1 s where the reverse button is enabled (above 1 % of
    // the 4 s file; the seek may land on the frame at 0.04 s otherwise, exactly 1 %).
    w->seekTime(0.08);
    ASSERT_TRUE(QVTest::waitUntil([&] { return std::fabs(w->player()->currentTime() - 0.08) < 0.015; }, 20000));
    pressTransport(w->reseveBtn());
    EXPECT_FLOAT_EQ(w->rate(), -1);
    ASSERT_TRUE(QVTest::waitUntil([&] { return w->player()->currentTime() > d - 1.0; }, 20000));
    ASSERT_TRUE(waitRate(w, -1));
}

TEST_F(PlayWindowTest, UpperCaseM4vHidesExport)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("clip.M4V"));
    ASSERT_TRUE(QFile::copy(path, copy));
    PlayWindow* w = open(copy);
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->exportBtn()->isVisible());
    PlayWindow* v = open(path);
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->exportBtn()->isVisible());
}

TEST_F(PlayWindowTest, SoundFileOffersMp3AndMarksTheLastChoice)
{
    QV_REQUIRE_FIXTURE(path, "tone.mp3");
    PlayWindow* w = open(path);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isAudio());
    EXPECT_TRUE(w->videoSize().isEmpty());
    QVTest::clickLikeUser(w->exportBtn());
    ASSERT_TRUE(w->popoverShown());
    QStringList rows;
    for (INPopItem* row : w->popoverController()->rows())
        rows << row->title() + (row->isSelected() ? QStringLiteral("*") : QString());
    EXPECT_EQ(rows, QStringList({"MP3*", "Others"})); // type 0 marks MP3
    EXPECT_EQ(w->popover()->contentSize(), QSize(110, 80));
    QVTest::clickLikeUser(w->exportBtn());
    EXPECT_FALSE(w->popoverShown()) << "the button closes a shown pop-over";
}

TEST_F(PlayWindowTest, ChromeHidesOnLeaveExceptInFullScreenOrAGifExport)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    PlayWindow* w = open(path);
    ASSERT_TRUE(w);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
    EXPECT_FALSE(w->chromeVisible());
    EXPECT_FALSE(w->timeLineCV()->isVisible());
    w->pointerMoved(true);
    EXPECT_TRUE(w->timeLineCV()->isVisible());
    // The pointer over the controls grows the bar; over the picture it shrinks again.
    // (The enter and leave events behind it come through the event queue.)
    // On a loaded machine the leave of the chrome hidden above can come after the first entry; a pointer that
    // comes back over the controls grows the bar again, as a user's next move would.
    const auto hover = [&](QWidget* from, QWidget* to, int height) {
        return QVTest::waitUntil([&] {
            if (w->timeLineView()->height() == height) return true;
            QVTest::moveLikeUser(from, from->rect().center());
            QVTest::moveLikeUser(to, to->rect().center());
            return w->timeLineView()->height() == height;
        });
    };
    QVTest::moveLikeUser(w->timeLineLbl(), w->timeLineLbl()->rect().center());
    EXPECT_TRUE(hover(w->playView(), w->timeLineLbl(), 10)) << w->timeLineView()->height();
    QVTest::moveLikeUser(w->playView(), w->playView()->rect().center());
    EXPECT_TRUE(hover(w->timeLineLbl(), w->playView(), 6)) << w->timeLineView()->height();
    w->setIsProcessGif(true);
    QApplication::sendEvent(w, &leave);
    EXPECT_TRUE(w->chromeVisible());
    EXPECT_FALSE(w->playBtn()->isEnabled());
    EXPECT_FALSE(w->exportBtn()->isEnabled());
    EXPECT_FALSE(w->close()); // locked during a GIF export
    w->setIsProcessGif(false);
    EXPECT_TRUE(w->playBtn()->isEnabled());
    w->setIsFullScreen(true);
    QApplication::sendEvent(w, &leave);
    EXPECT_TRUE(w->chromeVisible());
    w->setIsFullScreen(false);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(w->chromeVisible());
}

TEST_F(PlayWindowTest, CloseIsRefusedWhileThePopoverShows)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    QPointer<PlayWindow> w = open(path);
    ASSERT_TRUE(w);
    w->autoPlay();
    ASSERT_TRUE(waitRate(w, 1));
    ASSERT_TRUE(QVTest::waitUntil([&] { return !w->playView()->picture().isNull(); }, 20000));
    QVTest::grabWidget(*w, "player", "play_window_playing");
    QVTest::clickLikeUser(w->exportBtn());
    ASSERT_TRUE(w->popoverShown());
    QVTest::grabWidget(*w, "player", "play_window_popover");
    EXPECT_FALSE(w->close());
    EXPECT_FALSE(w->popoverShown());
    EXPECT_TRUE(w);
    EXPECT_EQ(PlayWindow::openWindows().size(), 1);
    EXPECT_TRUE(w->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_FALSE(PlayWindow::hasPlayWindow());
}

TEST_F(PlayWindowTest, OthersPostsAtOnceAndHandsOverLater)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    PlayWindow* w = open(path);
    ASSERT_TRUE(w);
    int posted = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("download2TranferNotification"), w, nullptr, [&](const Notification&) { ++posted; });
    QStringList handed;
    PlayWindow::setHandOver([&](const QString& file) { handed << file; });
    QVTest::clickLikeUser(w->exportBtn());
    ASSERT_TRUE(w->popoverShown());
    const QList<INPopItem*> rows = w->popoverController()->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2]->title(), "Others");
    QVTest::clickLikeUser(rows[2]);
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(handed.isEmpty());
    EXPECT_FALSE(w->popoverShown());
    EXPECT_EQ(w->type(), 3u);
    ASSERT_TRUE(QVTest::waitUntil([&] { return !handed.isEmpty(); }, 10000));
    EXPECT_EQ(handed, QStringList({path}));
    NotificationCenter::defaultCenter().removeObserver(token);
}

// The opening steps, waited for: the window they showed (null when refused).
AbstractPlayWindow* openAndWait(const QString& path)
{
    QPointer<AbstractPlayWindow> window;
    bool answered = false;
    PlayerOpening::openFile(QUrl::fromLocalFile(path), [&](AbstractPlayWindow* w) {
        window = w;
        answered = true;
    });
    EXPECT_TRUE(QVTest::waitUntil([&] { return answered; }, 10000));
    return window;
}

TEST_F(PlayWindowTest, OpeningStepsChooseThisWindowOnlyWithADuration)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    QV_REQUIRE_FIXTURE(picture, "picture.png");
    OpenInfoList::removeOpenRecentedList();
    EXPECT_FALSE(PlayerOpening::systemPlayerCanPlay(QUrl::fromLocalFile(picture)));
    QPointer<AbstractPlayWindow> engine = openAndWait(picture);
    ASSERT_TRUE(dynamic_cast<PlayWindow_Pro*>(engine.data()));
    EXPECT_TRUE(PlayWindow::openWindows().isEmpty());
    EXPECT_EQ(OpenInfoList::cacheFiles().value_or(QStringList()), QStringList());

    auto* w = dynamic_cast<PlayWindow*>(openAndWait(path));
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(static_cast<bool>(w->complention()));
    EXPECT_EQ(w->fileURL(), QUrl::fromLocalFile(path));
    EXPECT_EQ(OpenInfoList::cacheFiles().value(), QStringList({path}));
    EXPECT_EQ(PlayWindow::openWindows(), QList<PlayWindow*>({w}));
    EXPECT_FALSE(w->isPlaying());
    ASSERT_TRUE(QVTest::waitUntil([&] { return w->isPlaying(); }, 20000)); // autoPlay 1 s later
    engine->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A pipe named as a movie is refused before any open: the check answers "no" off the caller's stack, with no
// writer needed to let a worker go. A readable file answers "yes".
TEST_F(PlayWindowTest, OpeningCheckRunsOffTheMainThreadAndRefusesPipes)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("stalled.mp4"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    std::optional<bool> stalled;
    PlayerOpening::checkSystemPlayer(QUrl::fromLocalFile(pipe), [&](bool canPlay) { stalled = canPlay; }, 60000);
    EXPECT_FALSE(stalled.has_value()); // never answered on the caller's stack
    ASSERT_TRUE(QVTest::waitUntil([&] { return stalled.has_value(); }, 10000)); // long before the time limit
    EXPECT_FALSE(*stalled);
    EXPECT_FALSE(PlayerOpening::systemPlayerCanPlay(QUrl::fromLocalFile(pipe)));

    std::optional<bool> readable;
    PlayerOpening::checkSystemPlayer(QUrl::fromLocalFile(path), [&](bool canPlay) { readable = canPlay; });
    ASSERT_TRUE(QVTest::waitUntil([&] { return readable.has_value(); }, 10000));
    EXPECT_TRUE(*readable);
}

// The opening road refuses, with its reason and without any window, what is not one plain media file: a
// concatenation list and a playlist named .mp4 (which would play the files they name), a pipe, a folder.
TEST_F(PlayWindowTest, OpeningRoadRefusesListsPipesAndFoldersWithAReason)
{
    QV_REQUIRE_FIXTURE(mp4, "numbered.mp4");
    QV_REQUIRE_FIXTURE(ts, "numbered.ts");
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    const QString concatList = write(QStringLiteral("concat.mp4"), "ffconcat version 1.0\nfile '" + mp4.toUtf8() + "'\n");
    const QString playlist = write(QStringLiteral("playlist.mp4"), "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\n" +
                                                                       ts.toUtf8() + "\n#EXT-X-ENDLIST\n");
    const QString pipe = dir.filePath(QStringLiteral("pipe.mp4"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.mp4"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto refusedAlert = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("openRefusedAlert") && w->isVisible())
                return static_cast<QMessageBox*>(w);
        return static_cast<QMessageBox*>(nullptr);
    };
    struct Case {
        QString path;
        const char* reason;
    };
    for (const Case& c : {Case{concatList, "list of other files"}, Case{playlist, "list of other files"},
                          Case{pipe, "not a regular file"}, Case{folder, "folder"}}) {
        bool answered = false;
        QPointer<AbstractPlayWindow> window;
        PlayerOpening::openFile(QUrl::fromLocalFile(c.path), [&](AbstractPlayWindow* w) {
            window = w;
            answered = true;
        });
        ASSERT_TRUE(QVTest::waitUntil([&] { return answered; }, 10000)) << qPrintable(c.path);
        EXPECT_TRUE(window.isNull()) << qPrintable(c.path);
        EXPECT_TRUE(PlayWindow::openWindows().isEmpty()) << qPrintable(c.path);
        // The reason shows in the loading window when it came up, else in an alert.
        QString shown;
        ASSERT_TRUE(QVTest::waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* pro = dynamic_cast<PlayWindow_Pro*>(w); pro && pro->isVisible() && !pro->loadingText().isEmpty())
                    shown = pro->loadingText();
            if (QMessageBox* alert = refusedAlert())
                shown = alert->informativeText();
            return !shown.isEmpty();
        }, 10000)) << qPrintable(c.path);
        EXPECT_TRUE(shown.contains(QLatin1String(c.reason))) << qPrintable(c.path) << ": " << qPrintable(shown);
        EXPECT_EQ(damagedAlert(), nullptr) << qPrintable(c.path);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<PlayWindow_Pro*>(w) || w->objectName() == QLatin1String("openRefusedAlert"))
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(PlayWindowTest, ClosingRunsTheOpenersBlock)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    PlayWindow* w = open(path);
    ASSERT_TRUE(w);
    int closed = 0;
    w->setComplention([&] { ++closed; });
    QVTest::clickLikeUser(w->exportBtn());
    ASSERT_TRUE(w->popoverShown());
    EXPECT_FALSE(w->close());
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(w->close());
    EXPECT_EQ(closed, 1);
}

// Scrubbing through the shared time line: a press seeks at once, every drag event seeks, the release seeks
// and resumes at the window's rate only when the player was running at the press. The pointer's events go to
// the window, where the bar lies on the controls' top edge.
TEST_F(PlayWindowTest, TimeLineScrubsAndResumesAtTheWindowsRate)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    PlayWindow* w = open(path);
    ASSERT_TRUE(w);
    PlayerTimeLine* line = w->timeLine();
    const double d = w->player()->duration();
    const auto barPoint = [&](double fraction) {
        // x / W in window coordinates; the bar's centre line.
        const QPoint inWindow(int(std::lround(fraction * w->width())), 0);
        const QPoint local = line->mapFrom(w, inWindow);
        return QPoint(local.x(), int(line->barFrame().center().y()));
    };
    // Paused: the press and the drag seek, the release leaves it paused.
    QVTest::pressLikeUser(line, barPoint(0.5));
    EXPECT_TRUE(line->isDraging());
    EXPECT_TRUE(line->tlTimeBoxView()->isVisibleTo(w));
    EXPECT_TRUE(QVTest::waitUntil([&] { return line->isBarActive(); }, 5000)) << "the bar grows while dragging";
    ASSERT_TRUE(QVTest::waitUntil([&] { return std::fabs(w->player()->currentTime() - d * 0.5) < 0.1; }, 20000));
    QVTest::moveLikeUser(line, barPoint(0.25));
    ASSERT_TRUE(QVTest::waitUntil([&] { return std::fabs(w->player()->currentTime() - d * 0.25) < 0.1; }, 20000));
    EXPECT_EQ(w->timeLineLbl()->text().left(8), PlayerTimeLineRules::clockText(int64_t(line->dragDuration())));
    EXPECT_NEAR(line->dragDuration(), d * 0.25, 0.05);
    ASSERT_TRUE(QVTest::waitUntil([&] { return !w->playView()->picture().isNull(); }, 20000));
    QVTest::grabWidget(*w, "player", "play_window_scrubbing");
    QVTest::moveLikeUser(line, barPoint(0.75));
    QVTest::releaseLikeUser(line, barPoint(0.75));
    EXPECT_FALSE(line->isDraging());
    EXPECT_FALSE(line->tlTimeBoxView()->isVisibleTo(w));
    ASSERT_TRUE(QVTest::waitUntil([&] { return std::fabs(w->player()->currentTime() - d * 0.75) < 0.1; }, 20000));
    EXPECT_FALSE(w->isPlaying());
    // Out of the controls' area the bar goes back to its resting height.
    QVTest::moveLikeUser(w->playView(), w->playView()->rect().center());
    EXPECT_TRUE(QVTest::waitUntil([&] { return !line->isBarActive(); }, 5000));

    // Playing backwards at -2: the press pauses, the release plays at -2 again.
    w->autoPlay();
    ASSERT_TRUE(waitRate(w, 1));
    pressTransport(w->reseveBtn());
    ASSERT_TRUE(waitRate(w, -1));
    pressTransport(w->reseveBtn());
    ASSERT_FLOAT_EQ(w->rate(), -2);
    ASSERT_TRUE(waitRate(w, -2));
    QVTest::pressLikeUser(line, barPoint(0.6));
    EXPECT_FALSE(w->isPlaying());
    EXPECT_TRUE(line->needRecoverPlayStatus());
    QVTest::releaseLikeUser(line, barPoint(0.6));
    EXPECT_TRUE(waitRate(w, -2));

    // A press beside the bar does nothing; during a GIF export presses are ignored.
    const QPoint above(barPoint(0.3).x(), 1);
    QVTest::pressLikeUser(line, above);
    EXPECT_FALSE(line->isDraging());
    QVTest::releaseLikeUser(line, above);
    w->setIsProcessGif(true);
    QVTest::pressLikeUser(line, barPoint(0.3));
    EXPECT_FALSE(line->isDraging());
    QVTest::releaseLikeUser(line, barPoint(0.3));
    EXPECT_FALSE(w->prePlayBtn()->isEnabled());
    EXPECT_FALSE(w->reseveBtn()->isEnabled());
    w->setIsProcessGif(false);
    EXPECT_TRUE(w->prePlayBtn()->isEnabled());
}

TEST_F(PlayWindowTest, StandsOnThePlayerWindowBase)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    PlayWindow* w = open(path);
    ASSERT_TRUE(w);
    AbstractPlayWindow* base = w;
    EXPECT_EQ(base->fileURL(), QUrl::fromLocalFile(path));
    EXPECT_EQ(w->titleLbl()->text(), "numbered.mp4");
    EXPECT_FALSE(base->hasKeyBoardMonitor()) << "only the engine window answers the space key";
    EXPECT_EQ(w->volumeBtn()->toolTip(), "Volume");
    // The time line's bar lies on the controls' top edge, across the window.
    const QRect bar(w->timeLineView()->mapTo(w, QPoint(0, 0)), w->timeLineView()->size());
    EXPECT_EQ(bar.y() + bar.height() / 2, w->height() - int(PlayWindow::kControlsHeight));
    EXPECT_GE(bar.width(), w->width());
    EXPECT_EQ(bar.height(), 6);
}

} // namespace

namespace {

// A paused window looks for no picture and paints nothing (it costs nothing); playing, it takes a picture only
// when a new one is due (never more than the file's frames); hidden, it takes none.
TEST_F(PlayWindowTest, PicturesAreTakenOnlyWhenANewOneIsDue)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4"); // 25 fps
    PlayWindow* w = open(path);
    ASSERT_TRUE(w);
    PlayView* view = w->playView();
    // The opening's first picture, then the view stops looking.
    ASSERT_TRUE(QVTest::waitUntil([&] { return view->picturesTaken() >= 1 && !view->isPolling(); }, 10000));
    int taken = view->picturesTaken();
    int paints = view->paints();
    QVTest::waitUntil([] { return false; }, 300);
    EXPECT_EQ(view->picturesTaken(), taken);
    EXPECT_EQ(view->paints(), paints);

    w->autoPlay();
    ASSERT_TRUE(waitRate(w, 1));
    QElapsedTimer playing;
    playing.start();
    taken = view->picturesTaken();
    ASSERT_TRUE(QVTest::waitUntil([&] { return view->picturesTaken() >= taken + 10; }, 20000));
    EXPECT_LE(view->picturesTaken() - taken, 25 * (playing.elapsed() / 1000.0) + 2);

    w->hide();
    taken = view->picturesTaken();
    QVTest::waitUntil([] { return false; }, 300);
    EXPECT_EQ(view->picturesTaken(), taken) << "hidden";
    w->show();
    ASSERT_TRUE(QVTest::waitUntil([&] { return view->picturesTaken() > taken; }, 10000)) << "shown again";

    pressTransport(w->playBtn()); // pause
    ASSERT_TRUE(waitRate(w, 0));
    ASSERT_TRUE(QVTest::waitUntil([&] { return !view->isPolling(); }, 10000));
    taken = view->picturesTaken();
    paints = view->paints();
    QVTest::waitUntil([] { return false; }, 300);
    EXPECT_EQ(view->picturesTaken(), taken) << "paused";
    EXPECT_EQ(view->paints(), paints) << "paused";
}

} // namespace

// A file whose pictures stop at the middle (the rest of its bytes zeros): a click past its last picture
// shows that picture's time, and play from there, or from before it, ends at it with the time shown never
// past it.
TEST_F(PlayWindowTest, ACutShortFileShowsAndEndsAtItsLastPicture)
{
    QV_REQUIRE_FIXTURE(path, "zero_tail.mp4");
    // Where the last picture that the ffprobe program decodes ends (25 fps).
    QProcess probe;
    probe.setStandardErrorFile(QProcess::nullDevice());
    probe.start(QStringLiteral("ffprobe"), {"-v", "quiet", "-select_streams", "v:0", "-show_entries", "frame=pts_time",
                                            "-of", "csv=p=0", path});
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QList<QByteArray> times = probe.readAllStandardOutput().trimmed().split('\n');
    ASSERT_GT(times.size(), 25);
    const double lastEnd = times.last().trimmed().toDouble() + 1.0 / 25;
    ASSERT_LT(lastEnd, 4.0);
    struct Case {
        double click;
    } cases[] = {{4.0}, {1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click);
        PlayWindow* w = open(path);
        ASSERT_TRUE(w);
        PlayerTimeLine* line = w->timeLine();
        const double d = w->player()->duration();
        EXPECT_NEAR(d, 6.0, 0.05) << "the stated length";
        const QPoint local = line->mapFrom(w, QPoint(int(std::lround(c.click / d * w->width())), 0));
        QVTest::clickLikeUser(line, QPoint(local.x(), int(line->barFrame().center().y())));
        const double landing = std::min(c.click, lastEnd);
        EXPECT_TRUE(QVTest::waitUntil([&] { return std::fabs(w->player()->currentTime() - landing) < 0.05; }, 20000))
            << "at " << w->player()->currentTime() << " s";
        EXPECT_TRUE(QVTest::waitUntil([&] { return w->timeLineLbl()->text().startsWith(
                                                 PlayerTimeLineRules::clockText(int64_t(landing))); }, 5000));
        int64_t mostShown = 0;
        const auto noteShown = [&] {
            const QString shown = w->timeLineLbl()->text().left(8);
            for (int64_t s = 0; s <= 6; ++s)
                if (shown == PlayerTimeLineRules::clockText(s))
                    mostShown = std::max(mostShown, s);
        };
        w->autoPlay();
        EXPECT_TRUE(QVTest::waitUntil(
            [&] {
                noteShown();
                return !w->isPlaying();
            },
            15000));
        noteShown();
        EXPECT_LE(w->player()->currentTime(), lastEnd + 0.01) << "the clock ran on past the last picture";
        EXPECT_LE(mostShown, int64_t(lastEnd)) << "the label ran past the last picture";
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

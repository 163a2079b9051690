#include "app/player/PlayWindow_Pro.h"

#include <chrono>
#include <memory>
#include <optional>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include "QVTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "app/player/LyricView.h"
#include "app/player/MediaDocumentServer.h"
#include "app/player/OpenInfoList.h"
#include "app/player/PlayWindow.h"
#include "app/player/PlayerOpening.h"
#include "app/player/PlayerTimeLine.h"
#include "app/player/PlayerTimeLineClient.h"
#include "app/player/QVPlayerRenderView.h"
#include "app/player/VideoDocument.h"
#include "app/player/VolumeBtn.h"
#include "controls/services/ControlClock.h"
#include "controls/widgets/ProgressView.h"
#include "controls/widgets/QTitleBarView.h"
#include "foundation/Dispatch.h"
#include "model/QVProject.h"
#include "model/QVSourceProbe.h"
#include "render/QVVideoSourceReader.h"

namespace {

// Closes a window and waits until its player's controller has been freed.
void closeAndSettle(PlayWindow_Pro* window)
{
    if (!window)
        return;
    std::weak_ptr<QVPlayerRenderController> weak;
    if (window->playView())
        weak = window->playView()->playerRenderView()->controller();
    QPointer<PlayWindow_Pro> held(window);
    window->close();
    EXPECT_TRUE(QVTest::waitUntil([&] { return held.isNull() && weak.expired(); }, 20000));
}

QMessageBox* damagedAlert()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("damagedFileAlert") && w->isVisible())
            return static_cast<QMessageBox*>(w);
    return nullptr;
}

// A user's press on a transport button. The speed buttons follow the position (disabled within 1 % of the
// end they lead to): the press waits until the time line has caught up with a seek and enabled the button.
void pressTransport(QWidget* button)
{
    ASSERT_TRUE(QVTest::waitUntil([&] { return button->isEnabled(); }, 10000))
        << qPrintable(button->toolTip()) << " stays disabled";
    QVTest::clickLikeUser(button);
}

// A user's click on the time line's bar at `seconds` (x / W of the window's width, to the nearest point): the
// engine seeks on the release, and the time line shows the time and sets the speed buttons at once.
void clickTimeLine(PlayWindow_Pro* window, double seconds)
{
    PlayerTimeLine* line = window->timeLine();
    const double duration = window->playView()->duration();
    ASSERT_GT(duration, 0);
    const int x = int(std::lround(seconds / duration * window->width()));
    const QPoint at(line->mapFrom(window, QPoint(x, 0)).x(), int(line->barFrame().center().y()));
    QVTest::clickLikeUser(line, at);
    EXPECT_NEAR(line->dragDuration(), seconds, duration / window->width());
}

TEST(PlayWindowPro, TransportSpeedsBadgeAndRestarts)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    PlayWindow_Pro* window = PlayWindow_Pro::windowWithFile(QUrl::fromLocalFile(path));
    ASSERT_TRUE(window);
    window->show();
    QVPlayerView* view = window->playView();
    EXPECT_EQ(window->saveName(), "pattern.mp4");
    EXPECT_EQ(window->titleLbl()->text(), "pattern.mp4");
    EXPECT_FALSE(window->isAudio());
    EXPECT_FALSE(window->audioTypeIcon()->isVisibleTo(window));
    EXPECT_TRUE(window->exportBtn()->isEnabled());
    EXPECT_EQ(window->exportButtonAlpha(), 1.0);

    // From the middle, where either speed button can be pressed.
    clickTimeLine(window, view->duration() / 2);
    pressTransport(window->playBtn());
    EXPECT_EQ(view->playState(), 1);
    EXPECT_EQ(window->rate(), 1);

    // Fast-forward while playing: 2, 4, 1; the badge reads 2x, 4x, then empty.
    struct Step {
        bool forward;
        float rate;
        const char* badge;
    } steps[] = {{true, 2, "2x"}, {true, 4, "4x"}, {true, 1, ""},    {false, -1, ""},
                 {false, -2, "2x"}, {false, -4, "4x"}, {false, -1, ""}, {true, 1, ""}};
    for (const Step& s : steps) {
        pressTransport(s.forward ? window->prePlayBtn() : window->reseveBtn());
        SCOPED_TRACE(s.rate);
        EXPECT_EQ(window->rate(), s.rate);
        EXPECT_EQ(view->playState(), 1);
        EXPECT_DOUBLE_EQ(view->rate(), std::fabs(s.rate));
        EXPECT_EQ(view->isRewind(), s.rate < 0);
        QLabel* shown = s.rate > 0 ? window->prePlayLbl() : window->reseveLbl();
        QLabel* other = s.rate > 0 ? window->reseveLbl() : window->prePlayLbl();
        EXPECT_TRUE(shown->isVisibleTo(window));
        EXPECT_FALSE(other->isVisibleTo(window));
        EXPECT_EQ(shown->text(), s.badge);
    }
    pressTransport(window->prePlayBtn()); // 2x, and the badge goes 2 s later
    EXPECT_TRUE(window->prePlayLbl()->isVisibleTo(window));
    EXPECT_TRUE(QVTest::waitUntil([&] { return !window->prePlayLbl()->isVisibleTo(window); }, 5000));

    // Play pressed near the end starts from 0; reverse near the start jumps to the end (both buttons still
    // enabled there: 0.06 s is 1.5 % of the 4 s file).
    if (view->playState() == 1) // it may have reached the end at 2x meanwhile
        view->pause();
    clickTimeLine(window, view->duration() - 0.06);
    pressTransport(window->playBtn());
    EXPECT_EQ(window->rate(), 1);
    EXPECT_LT(view->currentTime(), 0.5);
    pressTransport(window->playBtn());
    clickTimeLine(window, 0.06);
    pressTransport(window->reseveBtn());
    EXPECT_EQ(window->rate(), -1);
    EXPECT_TRUE(view->isRewind());
    EXPECT_GT(view->currentTime(), view->duration() - 0.5);
    pressTransport(window->playBtn());
    EXPECT_EQ(view->playState(), 2);

    // Not playing, fast-forward starts at 2.
    clickTimeLine(window, view->duration() / 2);
    pressTransport(window->prePlayBtn());
    EXPECT_EQ(window->rate(), 2);
    EXPECT_FALSE(view->isRewind());
    pressTransport(window->playBtn());
    closeAndSettle(window);
}

TEST(PlayWindowPro, SpaceKeyUpTogglesOnlyItsOwnWindow)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    PlayWindow_Pro* a = PlayWindow_Pro::windowWithFile(QUrl::fromLocalFile(path));
    PlayWindow_Pro* b = PlayWindow_Pro::windowWithFile(QUrl::fromLocalFile(path));
    ASSERT_TRUE(a && b);
    a->show();
    b->show();
    QLineEdit other;
    other.show();
    other.activateWindow();
    other.setFocus();
    ASSERT_TRUE(QVTest::waitUntil([&] { return other.hasFocus(); }, 5000));

    // A space typed in another window is that window's alone.
    QTest::keyPress(other.windowHandle(), Qt::Key_Space);
    QTest::keyRelease(other.windowHandle(), Qt::Key_Space);
    EXPECT_EQ(other.text(), " ");
    EXPECT_NE(a->playView()->playState(), 1);
    EXPECT_NE(b->playView()->playState(), 1);

    QTest::keyPress(a->windowHandle(), Qt::Key_Space);
    EXPECT_NE(a->playView()->playState(), 1); // key-down does nothing
    QTest::keyRelease(a->windowHandle(), Qt::Key_Space);
    EXPECT_EQ(a->playView()->playState(), 1);
    EXPECT_NE(b->playView()->playState(), 1);
    QTest::keyRelease(a->windowHandle(), Qt::Key_A);
    EXPECT_EQ(a->playView()->playState(), 1);

    QTest::keyRelease(b->windowHandle(), Qt::Key_Space);
    EXPECT_EQ(b->playView()->playState(), 1);
    EXPECT_EQ(a->playView()->playState(), 1);
    closeAndSettle(b);
    QTest::keyRelease(a->windowHandle(), Qt::Key_Space);
    EXPECT_EQ(a->playView()->playState(), 2);
    closeAndSettle(a);
}

TEST(PlayWindowPro, AudioFileShowsItsIconAndDimsExport)
{
    QV_REQUIRE_FIXTURE(path, "tone.m4a");
    PlayWindow_Pro* window = PlayWindow_Pro::windowWithFile(QUrl::fromLocalFile(path));
    ASSERT_TRUE(window);
    window->show();
    EXPECT_TRUE(window->isAudio());
    EXPECT_TRUE(window->audioTypeIcon()->isVisibleTo(window));
    EXPECT_FALSE(window->exportBtn()->isEnabled());
    EXPECT_EQ(window->exportButtonAlpha(), 0.5);
    window->hoverAt(QPointF(50, 50));
    EXPECT_TRUE(QVTest::grabWidget(*window, "player_window", "audio").ok());
    pressTransport(window->playBtn());
    EXPECT_EQ(window->playView()->playState(), 1);
    ASSERT_TRUE(window->playView()->playerRenderView()->controller()->audioOutput());
    EXPECT_TRUE(QVTest::waitUntil(
        [&] { return window->playView()->playerRenderView()->controller()->audioOutput()->framesPulled() > 0; },
        10000));
    pressTransport(window->playBtn());
    closeAndSettle(window);
}

TEST(PlayWindowPro, DamagedFileGivesNoWindowAndTheAlertLater)
{
    QByteArray noise(32 * 1024, '\0');
    for (char& c : noise)
        c = char(QRandomGenerator::global()->generate());
    const QString path = QVTest::makeTempDir() + QStringLiteral("/noise.mp4");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(noise);
    file.close();

    const double start = ControlClock::now();
    EXPECT_EQ(PlayWindow_Pro::windowWithFile(QUrl::fromLocalFile(path)), nullptr);
    EXPECT_EQ(damagedAlert(), nullptr);
    ASSERT_TRUE(QVTest::waitUntil([] { return damagedAlert() != nullptr; }, 5000));
    EXPECT_GE(ControlClock::now() - start, 0.29);
    QMessageBox* alert = damagedAlert();
    EXPECT_EQ(alert->text(), "Note");
    EXPECT_EQ(alert->informativeText(), "The video file is damaged.");
    alert->close();
    QVTest::waitUntil([] { return false; }, 50);
}

TEST(PlayWindowPro, HoverHidesControlsOutsideAndGrowsTheBar)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    PlayWindow_Pro* window = PlayWindow_Pro::windowWithFile(QUrl::fromLocalFile(path));
    ASSERT_TRUE(window);
    window->show();
    PlayerTimeLine* line = window->timeLine();

    window->hoverAt(QPointF(50, 50));
    EXPECT_TRUE(window->titleBar()->isVisible());
    EXPECT_EQ(line->barHeight(), 6);
    EXPECT_FALSE(line->timeLineSlider()->isVisible());

    const QPointF overBar = line->geometry().center();
    window->hoverAt(overBar);
    EXPECT_EQ(line->barHeight(), 10);
    EXPECT_TRUE(line->timeLineSlider()->isVisible());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(window, &leave);
    EXPECT_FALSE(window->titleBar()->isVisible());
    EXPECT_FALSE(line->isVisible());
    EXPECT_EQ(line->barHeight(), 6);

    window->hoverAt(QPointF(50, 50));
    EXPECT_TRUE(window->titleBar()->isVisible());
    EXPECT_TRUE(line->isVisible());

    // A pointer move seen by another window of the application reaches the monitor too.
    QWidget other;
    other.setGeometry(window->geometry().right() + 40, window->geometry().top(), 100, 100);
    other.show();
    ASSERT_TRUE(QVTest::waitUntil([&] { return other.windowHandle() && other.windowHandle()->isExposed(); }, 5000));
    QTest::mouseMove(other.windowHandle(), QPoint(50, 50));
    EXPECT_TRUE(QVTest::waitUntil([&] { return !window->titleBar()->isVisible(); }, 5000));
    QTest::mouseMove(window->windowHandle(), QPoint(60, 60));
    EXPECT_TRUE(QVTest::waitUntil([&] { return window->titleBar()->isVisible(); }, 5000));

    // In full screen the controls stay.
    window->setWindowState(Qt::WindowFullScreen);
    EXPECT_TRUE(window->isFullScreenMode());
    window->hoverAt(QPointF(-5, -5));
    EXPECT_TRUE(window->titleBar()->isVisible());
    closeAndSettle(window);
}

// A drag on the bar may leave the window: the time line stays shown and keeps the drag, the release outside
// seeks there and the player that was playing at the press plays again; then the controls hide.
TEST(PlayWindowPro, TimeLineDragOutsideTheWindowEndsWithItsRelease)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    PlayWindow_Pro* window = PlayWindow_Pro::windowWithFile(QUrl::fromLocalFile(path));
    ASSERT_TRUE(window);
    window->show();
    QVPlayerView* view = window->playView();
    PlayerTimeLine* line = window->timeLine();
    const double d = view->duration();
    pressTransport(window->playBtn());
    ASSERT_EQ(view->playState(), 1);

    const int barY = int(line->barFrame().center().y());
    QVTest::pressLikeUser(line, QPoint(line->width() / 4, barY));
    ASSERT_TRUE(line->isDraging());
    EXPECT_NE(view->playState(), 1) << "the press pauses";
    // Below the window, half way across.
    const QPoint below = line->mapFrom(window, QPoint(window->width() / 2, window->height() + 40));
    QVTest::moveLikeUser(line, below);
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(window->titleBar()->isVisible());
    EXPECT_TRUE(line->isDraging());
    EXPECT_NEAR(line->dragDuration(), d / 2, 0.05);
    QVTest::releaseLikeUser(line, below);
    EXPECT_FALSE(line->isDraging());
    EXPECT_GE(view->currentTime(), d / 2 - 0.05) << "the release seeks";
    EXPECT_TRUE(QVTest::waitUntil([&] { return view->playState() == 1; }, 5000)) << "and plays again";
    QVTest::moveLikeUser(line, below + QPoint(5, 0));
    EXPECT_TRUE(QVTest::waitUntil([&] { return !window->titleBar()->isVisible(); }, 5000));
    EXPECT_FALSE(line->isVisible());
    view->pause();
    closeAndSettle(window);
}

TEST(PlayWindowPro, ScreenshotsPlayingControlsAndBadge)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    PlayWindow_Pro* window = PlayWindow_Pro::windowWithFile(QUrl::fromLocalFile(path));
    ASSERT_TRUE(window);
    window->show();
    window->hoverAt(QPointF(50, 50));
    pressTransport(window->playBtn());
    ASSERT_TRUE(QVTest::waitUntil([&] { return window->playView()->currentTime() > 0.8; }, 20000));
    pressTransport(window->prePlayBtn());
    window->hoverAt(window->timeLine()->geometry().center());
    EXPECT_TRUE(QVTest::grabWidget(*window, "player_window", "playing_badge").ok());
    pressTransport(window->playBtn());
    window->hiddenAlert();
    window->hoverAt(QPointF(50, 50));
    EXPECT_TRUE(QVTest::grabWidget(*window, "player_window", "controls_shown").ok());
    window->hoverAt(QPointF(-5, -5));
    EXPECT_TRUE(QVTest::grabWidget(*window, "player_window", "controls_hidden").ok());
    closeAndSettle(window);
}

// A player that the time line drives, with a clock of the test's own.
class FakePlayer : public PlayerTimeLineClient {
public:
    double duration = 100;
    double current = 0;
    bool playing = false;
    int seeks = 0;
    double lastSeek = -1;
    int resumes = 0;
    std::chrono::steady_clock::time_point resumedAt;
    int pauses = 0;
    double width = 600;
    double timeLineDuration() const override { return duration; }
    double timeLineCurrentTime() const override { return current; }
    bool timeLineIsPlaying() const override { return playing; }
    void timeLinePause() override
    {
        ++pauses;
        playing = false;
    }
    void timeLineSeek(double seconds) override
    {
        ++seeks;
        lastSeek = seconds;
        current = seconds;
    }
    void timeLineResume() override
    {
        ++resumes;
        resumedAt = std::chrono::steady_clock::now();
        playing = true;
    }
    // Milliseconds from `since` to the last resume.
    qint64 resumedAfterMs(std::chrono::steady_clock::time_point since) const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(resumedAt - since).count();
    }
    void updatePlayStatus() override {}
    double timeLineWindowWidth() const override { return width; }
    void timeLineDidRefresh(const PlayerTimeLineRules::Refresh&) override {}
};

struct TimeLineHost {
    FakePlayer player;
    QWidget window;
    PlayerTimeLine* line;
    explicit TimeLineHost(PlayerTimeLine::Mode mode = PlayerTimeLine::Mode::Engine)
    {
        window.resize(600, 200);
        line = new PlayerTimeLine(&player, mode, &window);
        line->setGeometry(0, 100, 600, PlayerTimeLine::kHeight);
        window.show();
    }
    QPoint barPoint(int x) const { return QPoint(x, int(line->barFrame().center().y())); }
};

struct FakeClock {
    double now = 1000;
    FakeClock()
    {
        ControlClock::setNowForTesting([this] { return now; });
    }
    ~FakeClock() { ControlClock::setNowForTesting(nullptr); }
};

void alignSeekCounter()
{
    while (PlayerTimeLineRules::seekRequestCount() % 8 != 0)
        PlayerTimeLineRules::countSeekRequest();
}

TEST(PlayerTimeLine, EngineDragThrottleCountsAcrossWindows)
{
    FakeClock clock;
    alignSeekCounter();
    TimeLineHost first, second;

    QVTest::pressLikeUser(first.line, first.barPoint(60));
    EXPECT_EQ(first.player.seeks, 0); // the press sends no seek
    EXPECT_TRUE(first.line->isDraging());
    EXPECT_TRUE(first.line->tlTimeBoxView()->isVisible());
    // The first seven requests seek nothing, the eighth seeks.
    for (int i = 1; i <= 7; ++i) {
        clock.now += 0.01;
        QVTest::moveLikeUser(first.line, first.barPoint(60 + 10 * i));
        EXPECT_EQ(first.player.seeks, 0) << i;
    }
    // The release seeks at once without counting a request. The pointer comes to rest before it lets go, so
    // no move is left for the window system to report with the release.
    QVTest::releaseLikeUser(first.line, first.barPoint(130));
    EXPECT_EQ(first.player.seeks, 1);
    EXPECT_NEAR(first.player.lastSeek, 130.0 / 600 * 100, 1e-9);
    // The other window continues the count.
    QVTest::pressLikeUser(second.line, second.barPoint(300));
    QVTest::moveLikeUser(second.line, second.barPoint(310));
    EXPECT_EQ(second.player.seeks, 1);
    EXPECT_NEAR(second.player.lastSeek, 310.0 / 600 * 100, 1e-9);
    // Within 0.2 s of that seek nothing is asked; then requests count again.
    clock.now += 0.1;
    for (int i = 0; i < 20; ++i)
        QVTest::moveLikeUser(second.line, second.barPoint(320 + i));
    EXPECT_EQ(second.player.seeks, 1);
    EXPECT_EQ(second.line->dragDuration(), float(339.0 / 600 * 100)); // the texts follow every event
    QVTest::moveLikeUser(second.line, second.barPoint(400));
    QVTest::releaseLikeUser(second.line, second.barPoint(400));
    EXPECT_EQ(second.player.seeks, 2); // the release seeks at once
    EXPECT_FALSE(second.line->isDraging());
    EXPECT_FALSE(second.line->tlTimeBoxView()->isVisible());
    // A drag past the window's right edge ends at D, whether or not its last move was let through.
    QVTest::pressLikeUser(first.line, first.barPoint(500));
    QVTest::moveLikeUser(first.line, first.barPoint(900));
    QVTest::releaseLikeUser(first.line, first.barPoint(900));
    EXPECT_EQ(first.player.lastSeek, 100); // beyond W seeks to D
}

TEST(PlayerTimeLine, ClickSeeksOnceAndOnlyAPlayingPlayerResumes)
{
    FakeClock clock;
    struct Case {
        bool playingAtPress;
        bool restartedMeanwhile;
        int resumes;
    } cases[] = {{true, false, 1}, {false, false, 0}, {true, true, 0}};
    for (const Case& c : cases) {
        TimeLineHost host;
        host.player.playing = c.playingAtPress;
        // The bar reaches 10 points past the window's left edge: a user presses at the edge and lets go
        // beyond it.
        QVTest::pressLikeUser(host.line, host.barPoint(0));
        EXPECT_FALSE(host.player.playing);
        EXPECT_EQ(host.line->needRecoverPlayStatus(), c.playingAtPress);
        QVTest::moveLikeUser(host.line, host.barPoint(-5));
        const auto released = std::chrono::steady_clock::now();
        QVTest::releaseLikeUser(host.line, host.barPoint(-5));
        EXPECT_EQ(host.player.seeks, 1);
        EXPECT_EQ(host.player.lastSeek, 0); // left of the window seeks to 0
        if (c.restartedMeanwhile)
            host.player.playing = true;
        QVTest::pumpFor(PlayerTimeLine::kResumeDelayMs + 200);
        EXPECT_EQ(host.player.resumes, c.resumes);
        EXPECT_EQ(host.player.playing, c.playingAtPress);
        if (host.player.resumes > 0) {
            EXPECT_GE(host.player.resumedAfterMs(released), PlayerTimeLine::kResumeDelayMs - 10)
                << "not before 0.3 s";
        }
    }
}

TEST(PlayerTimeLine, PressOffTheBarOrDuringGifOrShortDuration)
{
    TimeLineHost host;
    QVTest::pressLikeUser(host.line, QPoint(100, 2)); // above the bar
    EXPECT_FALSE(host.line->isDraging());
    QVTest::releaseLikeUser(host.line, QPoint(100, 2));

    host.player.duration = 0.1;
    host.player.playing = true;
    QVTest::pressLikeUser(host.line, host.barPoint(100));
    EXPECT_TRUE(host.line->isDraging());
    EXPECT_FALSE(host.player.playing);
    EXPECT_EQ(host.line->dragDuration(), 0);
    QVTest::releaseLikeUser(host.line, host.barPoint(100));
    EXPECT_EQ(host.player.seeks, 0);
    EXPECT_TRUE(QVTest::waitUntil([&] { return host.player.playing; }, 5000)); // still resumes
}

TEST(PlayerTimeLine, SystemPlayerSeeksEveryEventAndResumesAtOnce)
{
    TimeLineHost host(PlayerTimeLine::Mode::SystemPlayer);
    host.player.playing = true;
    QVTest::pressLikeUser(host.line, host.barPoint(60));
    EXPECT_EQ(host.player.seeks, 1);
    QVTest::moveLikeUser(host.line, host.barPoint(70));
    QVTest::moveLikeUser(host.line, host.barPoint(80));
    EXPECT_EQ(host.player.seeks, 3);
    QVTest::moveLikeUser(host.line, host.barPoint(90));
    QVTest::releaseLikeUser(host.line, host.barPoint(90));
    EXPECT_EQ(host.player.seeks, 5);
    EXPECT_EQ(host.player.lastSeek, 15);
    EXPECT_EQ(host.player.resumes, 1);
    EXPECT_EQ(PlayerTimeLineRules::systemSeekTolerances(0.005f, 100).before, 1);
    EXPECT_EQ(PlayerTimeLineRules::systemSeekTolerances(0.005f, 100).after, 3);
}

TEST(PlayWindowPro, VolumeButtonDrivesTheProjectsVolume)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    PlayWindow_Pro* window = PlayWindow_Pro::windowWithFile(QUrl::fromLocalFile(path));
    ASSERT_TRUE(window);
    window->show();
    VolumeBtn* volume = window->volumeBtn();
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->toolTip(), "Volume");
    EXPECT_FLOAT_EQ(volume->volume(), 1.0f);
    EXPECT_TRUE(volume->isVisibleTo(window));
    // Beside the export button, inside the control bar.
    const QRect button(volume->mapTo(window, QPoint(0, 0)), volume->size());
    const QRect exportButton(window->exportBtn()->mapTo(window, QPoint(0, 0)), window->exportBtn()->size());
    EXPECT_LT(button.right(), exportButton.left());
    EXPECT_TRUE(QRect(window->settingCV()->mapTo(window, QPoint(0, 0)), window->settingCV()->size()).contains(button));

    // The slider pulled to the bottom mutes the project; to the top sounds it again.
    QVTest::clickLikeUser(volume);
    ASSERT_TRUE(volume->isExpend());
    QVTest::grabWidget(*window, "player", "play_window_pro_volume");
    ProgressView* slider = volume->sliderView();
    const QPoint bottom(slider->width() / 2, slider->height() - 1);
    QVTest::clickLikeUser(slider, bottom);
    EXPECT_FLOAT_EQ(window->playView()->project()->volume(), 0.0f);
    const QPoint top(slider->width() / 2, 0);
    QVTest::clickLikeUser(slider, top);
    EXPECT_GT(window->playView()->project()->volume(), 0.9f);

    // Every transport press closes the pop-out.
    clickTimeLine(window, window->playView()->duration() / 2);
    pressTransport(window->playBtn());
    EXPECT_FALSE(volume->isExpend());
    EXPECT_EQ(window->playView()->playState(), 1);
    QVTest::clickLikeUser(volume);
    ASSERT_TRUE(volume->isExpend());
    pressTransport(window->prePlayBtn());
    EXPECT_FALSE(volume->isExpend());
    EXPECT_EQ(window->rate(), 2);
    QVTest::clickLikeUser(volume);
    ASSERT_TRUE(volume->isExpend());
    pressTransport(window->reseveBtn());
    EXPECT_FALSE(volume->isExpend());
    EXPECT_EQ(window->rate(), -1);
    if (window->playView()->playState() == 1)
        pressTransport(window->playBtn());
    closeAndSettle(window);
}

TEST(PlayerOpening, TimedFilesGoToTheSystemPlayerOthersToTheEngine)
{
    QV_REQUIRE_FIXTURE(video, "pattern.mp4");
    QV_REQUIRE_FIXTURE(picture, "picture.png");
    OpenInfoList::removeOpenRecentedList();

    QPointer<VideoDocument> first = VideoDocument::openDocument(QUrl::fromLocalFile(video));
    ASSERT_TRUE(QVTest::waitUntil([&] { return first && first->opened(); }, 10000));
    QPointer<PlayWindow> system = dynamic_cast<PlayWindow*>(first->window());
    ASSERT_TRUE(system);
    EXPECT_TRUE(system->isVisible());
    EXPECT_TRUE(QVTest::waitUntil([&] { return QApplication::activeWindow() == system; }, 5000));
    EXPECT_EQ(OpenInfoList::cacheFiles().value(), QStringList({video}));
    EXPECT_TRUE(static_cast<bool>(system->complention()));
    EXPECT_TRUE(QVTest::waitUntil([&] { return first.isNull(); }, 5000)); // the document closes after 1 s
    EXPECT_TRUE(QVTest::waitUntil([&] { return system->isPlaying(); }, 20000)); // autoPlay
    EXPECT_TRUE(system->isVisible());

    // The same file again: a second window, one list entry.
    QPointer<VideoDocument> again = VideoDocument::openDocument(QUrl::fromLocalFile(video));
    ASSERT_TRUE(QVTest::waitUntil([&] { return again && again->opened(); }, 10000));
    QPointer<PlayWindow> second = dynamic_cast<PlayWindow*>(again->window());
    ASSERT_TRUE(second);
    EXPECT_NE(second, system);
    EXPECT_EQ(PlayWindow::openWindows().size(), 2);
    EXPECT_EQ(OpenInfoList::cacheFiles().value(), QStringList({video}));

    // A file the av layer cannot time: the engine window, not key, the list untouched.
    QPointer<AbstractPlayWindow> opened;
    bool answered = false;
    PlayerOpening::openFile(QUrl::fromLocalFile(picture), [&](AbstractPlayWindow* w) {
        opened = w;
        answered = true;
    });
    ASSERT_TRUE(QVTest::waitUntil([&] { return answered; }, 10000));
    auto* engine = dynamic_cast<PlayWindow_Pro*>(opened.data());
    ASSERT_TRUE(engine);
    EXPECT_TRUE(engine->isVisible());
    // Shown without being made key (the offscreen platform activates every shown window, so the request is
    // what can be seen here).
    EXPECT_TRUE(engine->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(system->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(OpenInfoList::cacheFiles().value(), QStringList({video}));
    EXPECT_TRUE(QVTest::waitUntil([&] { return engine->playView()->playState() == 1; }, 5000)); // autoPlay
    pressTransport(engine->playBtn());

    VideoDocument probe(QUrl::fromLocalFile(video));
    const auto saved = probe.dataOfType(QStringLiteral("public.movie"));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().domain, "NSOSStatusErrorDomain");
    EXPECT_EQ(saved.error().code, -4);
    EXPECT_TRUE(VideoDocument::autosavesInPlace());

    system->close();
    second->close();
    closeAndSettle(engine);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(system.isNull() && second.isNull());
    EXPECT_FALSE(PlayWindow::hasPlayWindow());
}

// Files shorter than the system player's one second play in the engine window at their own size, not called
// damaged: a 0.4 s clip, a JPEG (whose demuxer gives one frame of length).
TEST(PlayerOpening, ShortFilesAndPicturesPlayInTheEngineWindow)
{
    QV_REQUIRE_FIXTURE(shortClip, "short.mp4"); // 0.4 s, 320 x 240
    QImage tall(180, 300, QImage::Format_RGB32);
    tall.fill(QColor(40, 200, 40));
    const QString jpeg = QVTest::makeTempDir() + QStringLiteral("/tall.jpg");
    ASSERT_TRUE(tall.save(jpeg, "JPEG", 95));
    struct Case {
        QString path;
        QSizeF size;
        double duration; // at least
    };
    for (const Case& c : {Case{shortClip, QSizeF(320, 240), 0.3}, Case{jpeg, QSizeF(180, 300), 1.0}}) {
        SCOPED_TRACE(qPrintable(c.path));
        QPointer<AbstractPlayWindow> opened;
        bool answered = false;
        PlayerOpening::openFile(QUrl::fromLocalFile(c.path), [&](AbstractPlayWindow* w) {
            opened = w;
            answered = true;
        });
        ASSERT_TRUE(QVTest::waitUntil([&] { return answered; }, 10000));
        auto* engine = dynamic_cast<PlayWindow_Pro*>(opened.data());
        ASSERT_TRUE(engine);
        EXPECT_FALSE(engine->isLoading());
        EXPECT_EQ(engine->videoSize(), c.size);
        EXPECT_GE(engine->playView()->duration(), c.duration);
        EXPECT_EQ(damagedAlert(), nullptr);
        closeAndSettle(engine);
    }
    EXPECT_EQ(damagedAlert(), nullptr);
    EXPECT_FALSE(PlayWindow::hasPlayWindow());
}

// An open that does not answer (a probe held as on a stalled mount) never holds the main thread: the engine
// window shows its loading state, closing it cancels the opening (no window comes when the probe answers), and
// an opening left alone fails with its reason when its time is up.
TEST(PlayerOpening, AStalledOpenShowsALoadingWindowThatCancelsOrTimesOut)
{
    QV_REQUIRE_FIXTURE(picture, "picture.png");
    auto gate = std::make_shared<DispatchSemaphore>(0);
    QVSourceProbe::ScopedProbe held([gate](const QString&) {
        gate->wait(30.0);
        return QVariantMap();
    });
    const auto loadingWindow = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* pro = dynamic_cast<PlayWindow_Pro*>(w); pro && pro->isVisible() && pro->isLoading())
                return pro;
        return static_cast<PlayWindow_Pro*>(nullptr);
    };

    // Closed while loading: cancelled.
    std::optional<AbstractPlayWindow*> cancelled;
    PlayerOpening::openFile(QUrl::fromLocalFile(picture), [&](AbstractPlayWindow* w) { cancelled = w; });
    ASSERT_TRUE(QVTest::waitUntil([&] { return loadingWindow() != nullptr; }, 5000));
    QPointer<PlayWindow_Pro> loading = loadingWindow();
    EXPECT_EQ(loading->loadingText(), QStringLiteral("Opening..."));
    EXPECT_FALSE(cancelled.has_value());
    loading->close();
    ASSERT_TRUE(QVTest::waitUntil([&] { return cancelled.has_value(); }, 5000));
    EXPECT_EQ(*cancelled, nullptr);
    gate->signal(); // the probe answers late
    QVTest::pumpFor(300);
    EXPECT_EQ(loadingWindow(), nullptr);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(dynamic_cast<PlayWindow_Pro*>(w) && w->isVisible()) << "a window came after the cancel";

    // Left alone: the reason once the time is up.
    std::optional<AbstractPlayWindow*> timedOut;
    PlayerOpening::openFile(QUrl::fromLocalFile(picture), [&](AbstractPlayWindow* w) { timedOut = w; });
    ASSERT_TRUE(QVTest::waitUntil([&] { return loadingWindow() != nullptr; }, 5000));
    loading = loadingWindow();
    ASSERT_TRUE(QVTest::waitUntil([&] { return timedOut.has_value(); }, PlayerOpening::kOpenWaitMs + 5000));
    EXPECT_EQ(*timedOut, nullptr);
    ASSERT_TRUE(loading);
    EXPECT_FALSE(loading->isLoading());
    EXPECT_TRUE(loading->loadingText().contains(QLatin1String("did not open"))) << qPrintable(loading->loadingText());
    gate->signal();
    closeAndSettle(loading);
}

TEST(PlayerOpening, DamagedFileOpensNothingButTheDocumentStillCloses)
{
    const QString path = QVTest::makeTempDir() + QStringLiteral("/junk.mp4");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'j'));
    file.close();
    QPointer<VideoDocument> document = VideoDocument::openDocument(QUrl::fromLocalFile(path));
    EXPECT_EQ(document->window(), nullptr);
    EXPECT_TRUE(QVTest::waitUntil([&] { return document.isNull(); }, 5000));
    ASSERT_TRUE(QVTest::waitUntil([] { return damagedAlert() != nullptr; }, 5000));
    damagedAlert()->close();
}

TEST(MediaDocumentServer, ArgumentsAndALaterLaunchsFiles)
{
    const QList<QUrl> files = MediaDocumentServer::filesFromArguments(
        {"quellix-converter", "/a/b.mp4", "--edit", "/project", "-v", "file:///c/d%20e.m4a", "rel.mkv"});
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0], QUrl::fromLocalFile("/a/b.mp4"));
    EXPECT_EQ(files[1].toLocalFile(), "/c/d e.m4a");
    EXPECT_TRUE(files[2].isLocalFile());
    EXPECT_TRUE(files[2].toLocalFile().endsWith("/rel.mkv"));

    QV_REQUIRE_FIXTURE(video, "pattern.mp4");
    const QString name = QStringLiteral("quellix-test-%1").arg(QCoreApplication::applicationPid());
    EXPECT_FALSE(MediaDocumentServer::forwardToRunningInstance({QUrl::fromLocalFile(video)}, name, 200));
    MediaDocumentServer server;
    ASSERT_TRUE(server.listen(name));
    const qsizetype before = PlayWindow::openWindows().size();
    EXPECT_TRUE(MediaDocumentServer::forwardToRunningInstance({QUrl::fromLocalFile(video)}, name, 2000));
    ASSERT_TRUE(QVTest::waitUntil([&] { return PlayWindow::openWindows().size() == before + 1; }, 10000));
    EXPECT_EQ(PlayWindow::openWindows().last()->filePath(), video);
    PlayWindow::openWindows().last()->close();
    QVTest::pumpFor(VideoDocument::kCloseDelayMs + 200); // lets the document close itself
}

// The picture times of a file as the ffprobe program decodes them (pictures that do not decode are left out).
std::vector<double> decodedPictureTimes(const QString& path)
{
    QProcess probe;
    probe.setStandardErrorFile(QProcess::nullDevice());
    probe.start(QStringLiteral("ffprobe"), {"-v", "quiet", "-select_streams", "v:0", "-show_entries", "frame=pts_time",
                                            "-of", "csv=p=0", path});
    std::vector<double> times;
    if (!probe.waitForFinished(30000))
        return times;
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n'))
        if (bool ok = false; !line.trimmed().isEmpty()) {
            const double t = line.trimmed().toDouble(&ok);
            if (ok)
                times.push_back(t);
        }
    return times;
}

// The whole seconds the time label shows ("00:00:02/00:00:06" gives 2).
int shownSeconds(PlayWindow_Pro* window)
{
    const QString text = window->timeLineLbl()->text().section(QLatin1Char('/'), 0, 0);
    const QStringList parts = text.split(QLatin1Char(':'));
    return parts.size() == 3 ? parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toInt() : -1;
}

// The played part of the bar reaches 10 + W x t / D.
void expectBarAt(PlayWindow_Pro* window, double seconds)
{
    const double duration = window->playView()->duration();
    const double expected = 10 + window->width() * seconds / duration;
    EXPECT_NEAR(window->timeLine()->timeLineProgressView()->width(), expected, 3) << "the bar at " << seconds << " s";
}

// Clicks on the bar of a Flash video, whose demuxer cannot seek, land: forward by decoding on, backward by
// reading again from the start. On a file whose pictures stop at the middle (the rest of its bytes zeros), a
// click past its last picture cannot land: the bar and the label go back to the time of the picture shown.
TEST(PlayWindowPro, ASeekThatCannotLandShowsThePicturesTime)
{
    QV_REQUIRE_FIXTURE(swf, "numbered6.swf");
    PlayWindow_Pro* window = PlayWindow_Pro::windowWithFile(QUrl::fromLocalFile(swf));
    ASSERT_TRUE(window);
    window->show();
    QVPlayerView* view = window->playView();
    ASSERT_TRUE(QVTest::waitUntil([&] { return view->videoReader() != nullptr; }, 10000));
    const auto reader = view->videoReader();
    for (const double t : {4.0, 1.2, 5.0, 2.5}) {
        SCOPED_TRACE(t);
        clickTimeLine(window, t);
        const double clicked = view->currentTime();
        EXPECT_TRUE(QVTest::waitUntil(
            [&] { return std::fabs(reader->answeredVideoTime() - reader->videoTimeForPlayTime(clicked)) < 0.01; },
            10000));
        EXPECT_NEAR(reader->pictureTime(), clicked, 0.041) << "the picture of the time clicked";
        QVTest::pumpFor(2 * PlayWindow_Pro::kLandingPollMs + 50);
        EXPECT_DOUBLE_EQ(view->currentTime(), clicked) << "a seek that landed keeps its time";
        EXPECT_EQ(shownSeconds(window), int(clicked));
    }
    closeAndSettle(window);

    QV_REQUIRE_FIXTURE(cut, "zero_tail.mp4");
    const std::vector<double> pictures = decodedPictureTimes(cut);
    ASSERT_GT(pictures.size(), 25u);
    const double last = pictures.back();
    ASSERT_LT(last, 4.0);
    window = PlayWindow_Pro::windowWithFile(QUrl::fromLocalFile(cut));
    ASSERT_TRUE(window);
    window->show();
    view = window->playView();
    EXPECT_NEAR(view->duration(), 6.0, 0.05) << "the stated length";
    clickTimeLine(window, 1.0);
    QVTest::pumpFor(300);
    EXPECT_NEAR(view->currentTime(), 1.0, 0.05);
    clickTimeLine(window, 5.0);
    EXPECT_TRUE(QVTest::waitUntil([&] { return std::fabs(view->currentTime() - last) < 0.001; }, 10000))
        << "still at " << view->currentTime() << " s; the last picture is at " << last << " s";
    EXPECT_EQ(shownSeconds(window), int(last));
    expectBarAt(window, last);
    closeAndSettle(window);
}

// A file whose pictures stop at the middle: played to its end, the time shown never passes its last picture,
// play ends there, and play pressed there starts again from the start.
TEST(PlayWindowPro, ACutShortFileEndsAtItsLastPicture)
{
    QV_REQUIRE_FIXTURE(cut, "zero_tail.mp4");
    const std::vector<double> pictures = decodedPictureTimes(cut);
    ASSERT_GT(pictures.size(), 25u);
    const double last = pictures.back();
    const double lastEnd = last + 1.0 / 25;
    ASSERT_LT(lastEnd, 4.0);
    PlayWindow_Pro* window = PlayWindow_Pro::windowWithFile(QUrl::fromLocalFile(cut));
    ASSERT_TRUE(window);
    window->show();
    QVPlayerView* view = window->playView();
    clickTimeLine(window, last - 1.0);
    pressTransport(window->playBtn());
    ASSERT_EQ(view->playState(), 1);
    int mostShown = 0;
    EXPECT_TRUE(QVTest::waitUntil(
        [&] {
            mostShown = std::max(mostShown, shownSeconds(window));
            return view->playState() != 1;
        },
        15000))
        << "still playing at " << view->currentTime() << " s";
    EXPECT_LE(mostShown, int(lastEnd)) << "the label ran past the last picture";
    EXPECT_GE(view->currentTime(), last);
    EXPECT_LE(view->currentTime(), lastEnd + 0.001);
    EXPECT_EQ(shownSeconds(window), int(lastEnd));
    EXPECT_FALSE(window->playBtn()->property("playing").toBool());
    expectBarAt(window, view->currentTime());

    pressTransport(window->playBtn());
    EXPECT_EQ(view->playState(), 1);
    EXPECT_LT(view->currentTime(), 0.5) << "play at the end starts from the start";
    pressTransport(window->playBtn());
    closeAndSettle(window);
}

} // namespace


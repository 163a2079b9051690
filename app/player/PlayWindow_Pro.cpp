/*
 * Hosts one QVPlayerView at a time and turns button clicks, the Space key, pointer moves and time
 * line requests into play, rate and seek calls on it. A file comes in through setFileURL, which
 * replaces the player, checks its duration and then either sizes the window to the picture or
 * refuses the file. Playback reports back through playerView, which refreshes the time line and
 * stops at playEnd, and a seek is followed by a short poll that corrects the time shown. The
 * signed rate_, the current playView_ and contentEnd_ are shared by these paths. Closing runs
 * cleanUp, and the destructor runs it again for whatever is left.
 */
#include "app/player/PlayWindow_Pro.h"

#include <cmath>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include "app/player/LyricView.h"
#include "app/player/PlayRateBadge.h"
#include "app/player/PlaybackAwake.h"
#include "app/player/PlayWindowProExport.h"
#include "app/player/QVPlayerRenderView.h"
#include "app/player/QVPlayerView.h"
#include "Core/player/QVPlayerRenderController.h"
#include "app/player/PlayerOpening.h"
#include "app/player/PlayerTimeLine.h"
#include "app/player/SaveAsPopover.h"
#include "app/player/VolumeBtn.h"
#include "av/PlayedContent.h"
#include "controls/theme/ControlImages.h"
#include "controls/widgets/QTitleBarView.h"
#include "export/QVConvertManager.h"
#include "model/QVProject.h"
#include "model/QVSource.h"
#include "render/QVVideoSourceReader.h"

namespace {

QToolButton* transportButton(QWidget* parent, const QString& image, const QString& tip = QString())
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(ControlImages::icon(image));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(32, 32);
    button->setToolTip(tip);
    // A focused tool button takes Space as a click, which would act alongside the window's own
    // Space handler.
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return button;
}

// Starts hidden at a fixed 28 by 16; showAlert fills and shows it, and layoutViews uses its width
// to place it left of the reverse button.
QLabel* badge(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent; font-size: 11px;"));
    label->setAlignment(Qt::AlignCenter);
    label->resize(28, 16);
    label->hide();
    return label;
}

} // namespace

PlayWindow_Pro* PlayWindow_Pro::windowWithFile(const QUrl& fileURL)
{
    auto* window = new PlayWindow_Pro();
    window->setFileURL(fileURL);
    // setFileURL returns nothing, so a refusal is read from the URL that refuseFile has emptied.
    // The object can still be read here because Qt defers the deletion of a window that deletes
    // itself on close.
    if (window->fileURL().isEmpty())
        return nullptr; // refused: the window has closed and deletes itself
    return window;
}

PlayWindow_Pro* PlayWindow_Pro::windowWithClip(const QUrl& fileURL, std::shared_ptr<QVSource> clip)
{
    auto* window = new PlayWindow_Pro();
    window->setFileURL(fileURL, std::move(clip));
    if (window->fileURL().isEmpty())
        return nullptr;
    return window;
}

// Sets the URL and names directly instead of calling setFileURL, which would open the file. The
// setting bar and time line are hidden because there is no player to drive yet; setFileURL shows
// them again.
PlayWindow_Pro* PlayWindow_Pro::loadingWindow(const QUrl& fileURL)
{
    auto* window = new PlayWindow_Pro();
    window->loading_ = true;
    window->fileURL_ = fileURL;
    window->saveName_ = QFileInfo(fileURL.path()).fileName();
    window->titleLbl()->setText(window->saveName_);
    window->setWindowTitle(window->saveName_);
    window->loadingLbl_->setText(QCoreApplication::translate("Localizable", "Opening..."));
    window->loadingLbl_->show();
    window->settingCV_->hide();
    window->timeLineCV_->hide();
    window->layoutViews();
    return window;
}

// Tests isHidden rather than isVisible, so the text is also returned before the window itself has
// been shown.
QString PlayWindow_Pro::loadingText() const
{
    return loadingLbl_->isHidden() ? QString() : loadingLbl_->text();
}

// Only the label changes: fileURL_ is kept, so setIsVisible can still show the window, and
// controls hidden by loadingWindow stay hidden.
void PlayWindow_Pro::showOpenFailure(const QString& reason)
{
    loading_ = false;
    loadingLbl_->setText(reason);
    loadingLbl_->show();
    loadingLbl_->raise();
    layoutViews();
}

PlayWindow_Pro::PlayWindow_Pro() : AbstractPlayWindow(QStringLiteral("Player"))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    // The window is not shown yet, so Qt holds the resize event back. That matters because
    // resizeEvent uses child widgets that are created further down without null checks.
    resize(660, 420);

    playAreaBox_ = new QWidget(contentView());
    audioTypeIcon_ = new QLabel(contentView());
    audioTypeIcon_->setPixmap(ControlImages::pixmap(QStringLiteral("ic_player_audio"), devicePixelRatioF()));
    audioTypeIcon_->setAlignment(Qt::AlignCenter);
    audioTypeIcon_->resize(64, 64);
    audioTypeIcon_->hide();
    loadingLbl_ = new QLabel(contentView());
    loadingLbl_->setObjectName(QStringLiteral("openingLabel"));
    loadingLbl_->setAlignment(Qt::AlignCenter);
    loadingLbl_->setWordWrap(true);
    loadingLbl_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 222); background: transparent;"));
    loadingLbl_->hide();
    lyricView_ = new LyricView(contentView());

    settingCV_ = new QWidget(contentView());
    settingBG_ = new QWidget(settingCV_);
    settingBG_->setAttribute(Qt::WA_StyledBackground);
    settingBG_->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 128);"));
    reseveBtn_ = transportButton(settingCV_, QStringLiteral("ic_video_reverse"));
    playBtn_ = transportButton(settingCV_, QStringLiteral("ivideo_ic_play_on"));
    prePlayBtn_ = transportButton(settingCV_, QStringLiteral("ic_video_forward"));
    reseveBtn_->setAccessibleName(QStringLiteral("Reverse"));
    playBtn_->setAccessibleName(QStringLiteral("Play"));
    prePlayBtn_->setAccessibleName(QStringLiteral("Fast Forward"));
    exportBtn_ = new QToolButton(settingCV_);
    exportBtn_->setToolTip(QStringLiteral("Save video file as MP4, GIF and other more."));
    exportBtn_->setFocusPolicy(Qt::NoFocus);
    exportBtn_->setText(QCoreApplication::translate("Localizable", "Save As"));
    exportBtn_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    exportBtn_->setFixedSize(70, 24);
    exportBtn_->setStyleSheet(QStringLiteral(
        "QToolButton { color: white; background: #0DCCBC; border: none; border-radius: 4px; font: bold 13px; }"
        "QToolButton:disabled { color: rgba(255, 255, 255, 128); }"));
    volumeBtn_ = new VolumeBtn(settingCV_);
    volumeBtn_->resize(24, 24);
    volumeBtn_->setToolTip(QStringLiteral("Volume"));
    // The effect dims the whole button, background included; setFileURL sets it to 0.5 together
    // with disabling the button.
    exportFade_ = new QGraphicsOpacityEffect(exportBtn_);
    exportFade_->setOpacity(1.0);
    exportBtn_->setGraphicsEffect(exportFade_);
    prePlayLbl_ = badge(settingCV_);
    reseveLbl_ = badge(settingCV_);
    timeLineLbl_ = new QLabel(QStringLiteral("--:--/--:--"), settingCV_);
    timeLineLbl_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 222); background: transparent;"));
    timeLineLbl_->resize(150, 20);
    connect(playBtn_, &QToolButton::clicked, this, [this] { playAction(); });
    connect(prePlayBtn_, &QToolButton::clicked, this, [this] { prePlayAction(); });
    connect(reseveBtn_, &QToolButton::clicked, this, [this] { reservePlayAction(); });
    // The volume is the project's: heard at once.
    volumeBtn_->setValueHander([this](int, float value) {
        if (!playView_ || !playView_->project())
            return;
        playView_->project()->setVolume(value);
        playView_->playerRenderView()->updateProjectVolume(value);
    });
    // No player exists yet, so the handler set above returns early if this call reaches it.
    volumeBtn_->setVolume(1.0f);
    // The exporter gets getters instead of copies, so it sees the current player, URL and sizes
    // after setFileURL has replaced them.
    PlayWindowProExport::Host host;
    host.window = this;
    host.contentView = [this] { return contentView(); };
    host.playView = [this] { return playView_; };
    host.fileURL = [this] { return fileURL_; };
    host.saveName = [this] { return saveName_; };
    host.videoSize = [this] { return videoSize_; };
    host.qualityItems = [this] { return qualityItems_; };
    host.exportBtn = [this]() -> QWidget* { return exportBtn_; };
    host.lockedControls = [this] { return QList<QWidget*>{prePlayBtn_, reseveBtn_, playBtn_, exportBtn_}; };
    host.titleBar = [this] { return titleBar(); };
    host.playAction = [this] { playAction(); };
    host.updatePlayStatus = [this] { updatePlayStatus(); };
    host.setIsProcessGif = [this](bool processing) { setIsProcessGif(processing); };
    host.updateTimeLine = [this] {
        if (timeLineCV_)
            timeLineCV_->updateTimeLine();
    };
    exporter_ = new PlayWindowProExport(std::move(host));
    connect(exportBtn_, &QToolButton::clicked, this, [this] { exporter_->exportMenuAction(); });

    timeLineCV_ = new PlayerTimeLine(this, PlayerTimeLine::Mode::Engine, contentView());

    landingTimer_ = new QTimer(this);
    landingTimer_->setInterval(kLandingPollMs);
    connect(landingTimer_, &QTimer::timeout, this, [this] { checkLanding(); });

    badgeTimer_ = new QTimer(this);
    badgeTimer_->setSingleShot(true);
    // The badge goes; the rate kept is still watched, and a shortfall shows it again.
    connect(badgeTimer_, &QTimer::timeout, this, [this] {
        prePlayLbl_->hide();
        reseveLbl_->hide();
    });
    // The engine's clock runs on without the pictures: the time shown is that of the last picture composed.
    rateBadge_ = new PlayRateBadge(
        this,
        [this] {
            // Both a missing controller and a NaN time, when there is no composed picture to
            // report, are given to the badge as 0.
            const auto controller = playView_ ? playView_->playerRenderView()->controller() : nullptr;
            const double t = controller ? controller->composedTime() : 0.0;
            return std::isnan(t) ? 0.0 : t;
        },
        [this] { return playView_ && playView_->playState() == 1; });

    // The monitors can outlive a callback's target, so each callback checks this watch before it
    // touches the window.
    const DispatchLifetime::Watch alive = lifetime_.watch();
    monitor_ = PlayerEventMonitors::shared().addMoveMonitor([this, alive](QPointF global) {
        if (!alive.expired())
            hoverAt(global - frameGeometry().topLeft());
    });
    // Acts on key release and skips auto-repeat, so holding Space toggles playback once and not
    // repeatedly.
    addKeyBoardObserverEventsWithHandler([this, alive](const PlayerKeyEvent& event) {
        if (!alive.expired() && event.type == PlayerKeyEvent::kKeyUp && event.keyCode == PlayerKeyEvent::kSpaceKeyCode &&
            !event.isRepeat)
            playAction();
    });
    // Space stays with the window's own key monitor above.
    addPlayerKeys(this, volumeBtn_, nullptr);
    // Comes last because layoutViews dereferences the widgets made above, with playView_ the only
    // one it checks for null.
    layoutViews();
}

// After a normal close cleanUp has already run, and this second pass finds playView_ null and
// monitor_ 0. A window destroyed without closing is paused here, and its player is left to be
// deleted with its parent widget.
PlayWindow_Pro::~PlayWindow_Pro()
{
    PlaybackAwake::setPlaying(this, false);
    cleanUp(false);
}

void PlayWindow_Pro::setFileURL(const QUrl& url)
{
    setFileURL(url, QVSource::sourceWithFilePath(PlayerOpening::pathOfURL(url)));
}

void PlayWindow_Pro::setFileURL(const QUrl& url, std::shared_ptr<QVSource> clip)
{
    fileURL_ = url;
    loading_ = false;
    // The known end and any running landing poll belong to the previous file; kept, they would cut
    // the new file short or move its time.
    contentEnd_ = std::numeric_limits<double>::quiet_NaN();
    landingTimer_->stop();
    loadingLbl_->hide();
    settingCV_->show();
    timeLineCV_->show();
    // The delegate is cleared before the deferred deletion, so the old player cannot report into a
    // window that already shows another file.
    if (playView_) {
        playView_->pause();
        playView_->setDelegate(nullptr);
        playView_->deleteLater();
        playView_ = nullptr;
    }
    // Has to be read before the clip is moved into the player on the next line, which leaves this
    // pointer null.
    const bool soundClip = clip && clip->sourceType() == QVSource::kSourceTypeAudio;
    playView_ = QVPlayerView::initWithClip(PlayerOpening::pathOfURL(url), std::move(clip), playAreaBox_);
    playView_->setGeometry(playAreaBox_->rect());
    playView_->setDelegate(this);
    playView_->show();

    const QString extension = QFileInfo(url.toString()).suffix().toLower();
    // Two tests are used: the extension decides isAudio_ and disables Save As, while the clip's
    // own type can only add the audio icon. A sound-only clip with an extension outside the list
    // therefore shows the icon and keeps Save As enabled.
    isAudio_ = QVConvertManager::defaultManager().supportAudioExtensions().contains(extension);
    audioTypeIcon_->setVisible(isAudio_ || soundClip);
    exportBtn_->setEnabled(!isAudio_);
    exportFade_->setOpacity(isAudio_ ? 0.5 : 1.0);

    // A player without a usable clip is caught here by its duration, before titles, sizes or
    // quality items are taken from it.
    if (playView_->duration() < 0.01) {
        refuseFile();
        return;
    }
    const auto project = playView_->project();
    videoSize_ = project ? project->videoSize() : QSizeF();
    rate_ = 1;
    saveName_ = QFileInfo(url.path()).fileName();
    titleLbl()->setText(saveName_);
    setWindowTitle(saveName_);
    timeLineCV_->updateTimeLine();
    updatePlayStatus();
    // The last one raised ends on top, so the title bar lies over the time line, and the time line
    // over the setting bar.
    settingCV_->raise();
    timeLineCV_->raise();
    titleBar()->raise();

    if (!videoSize_.isEmpty()) {
        const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
        // Reads videoSize_, so it must follow the assignment above.
        const QSizeF size = fixSizeWithSize(QSizeF(width(), height()));
        resizing_ = true;
        // Centres the frame in the available area: a fixed size of 800 by 450 on a 1920 by 1080
        // area at the origin goes to x = 560, y = 315. The resizing_ flag keeps resizeEvent from
        // correcting this size a second time.
        setGeometry(int(visible.x() + (visible.width() - size.width()) / 2),
                    int(visible.y() + (visible.height() - size.height()) / 2), int(size.width()),
                    int(size.height()));
        resizing_ = false;
    }
    qualityItems_ = itemsForVideoSize(videoSize_);
}

// The URL is emptied first, as the mark of refusal that windowWithFile and windowWithClip look
// for. close then goes through closeEvent, which takes the new player out.
void PlayWindow_Pro::refuseFile()
{
    fileURL_ = QUrl();
    close();
    // The alert is shown by the application, not by the closed window.
    QTimer::singleShot(kAlertDelayMs, qApp, [] {
        // Shown without blocking, so it lives on the heap and deletes itself when closed.
        auto* alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Note"),
                                      QStringLiteral("Note"), QMessageBox::Ok | QMessageBox::Cancel);
        alert->setObjectName(QStringLiteral("damagedFileAlert"));
        alert->setInformativeText(QStringLiteral("The video file is damaged."));
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::ApplicationModal);
        alert->show();
    });
}

double PlayWindow_Pro::exportButtonAlpha() const
{
    return exportFade_->opacity();
}

// Hiding always works, but a window without a URL, such as a refused one, is not shown.
void PlayWindow_Pro::setIsVisible(bool visible)
{
    if (!visible)
        hide();
    else if (!fileURL_.isEmpty())
        show();
}

QSizeF PlayWindow_Pro::fixSizeWithSize(QSizeF size) const
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QSizeF visible = screen ? QSizeF(screen->availableGeometry().size()) : QSizeF(1920, 1080);
    return PlayWindowProRules::fixSizeWithSize(size, videoSize_, visible, 0);
}

// rate_ holds the direction in its sign, while the player takes a positive rate and a separate
// rewind flag: -2 becomes rate 2 with rewind on. Each setter is called only when its value differs
// from the player's.
void PlayWindow_Pro::applyRate(bool rewind)
{
    const double magnitude = std::fabs(double(rate_));
    if (std::fabs(playView_->rate() - magnitude) >= 0.001)
        playView_->setRate(magnitude);
    if (playView_->isRewind() != rewind)
        playView_->setIsRewind(rewind);
}

// The start from a paused state. It first moves away from an end that would stop play at once:
// with 10 s to play, a forward start at 9.95 s goes back to 0, and a rewind at 0.05 s starts from
// the end. The seek comes before the rate and play calls.
void PlayWindow_Pro::startPlayback(float rate, bool rewind)
{
    rate_ = rate;
    // Uses playEnd and not the stated duration, so a file cut short also restarts from 0 when it
    // stands at its last picture.
    const double duration = playEnd();
    if (!rewind && duration - playView_->currentTime() < 0.1)
        timeLineCV_->seekTimeAccurate(0);
    if (rewind && playView_->currentTime() < 0.1)
        timeLineCV_->seekTimeAccurate(double(PlayerTimeLineRules::mediaValue(duration)) / 300.0);
    applyRate(rewind);
    playView_->play();
}

// Pausing leaves rate_ as it was, but playing again always starts forwards at 1, even after a
// pause at 4 times or in reverse.
void PlayWindow_Pro::playAction()
{
    volumeBtn_->hiddenMenu();
    if (!playView_)
        return;
    if (playView_->playState() == 1)
        playView_->pause();
    else
        startPlayback(1, false);
    updatePlayStatus();
}

// Unlike playAction it never pauses: if the file already plays, only the button and the keep-awake
// state are refreshed.
void PlayWindow_Pro::autoPlay()
{
    if (playView_ && playView_->playState() != 1)
        startPlayback(1, false);
    updatePlayStatus();
}

void PlayWindow_Pro::prePlayAction()
{
    volumeBtn_->hiddenMenu();
    if (!playView_)
        return;
    // While playing, the next rate depends on the current one and is set between a pause and a
    // play. This path does not jump away from the ends as startPlayback does.
    if (playView_->playState() == 1) {
        rate_ = PlayWindowProRules::nextForwardRate(rate_, true);
        playView_->pause();
        applyRate(false);
        playView_->play();
    } else {
        startPlayback(PlayWindowProRules::nextForwardRate(rate_, false), false);
    }
    showAlert();
    updatePlayStatus();
}

void PlayWindow_Pro::reservePlayAction()
{
    volumeBtn_->hiddenMenu();
    if (!playView_)
        return;
    // Mirrors prePlayAction with rewind on; the rate rule also receives a forward rate_ when the
    // direction is being changed.
    if (playView_->playState() == 1) {
        rate_ = PlayWindowProRules::nextReverseRate(rate_, true);
        playView_->pause();
        applyRate(true);
        playView_->play();
    } else {
        startPlayback(PlayWindowProRules::nextReverseRate(rate_, false), true);
    }
    showAlert();
    updatePlayStatus();
}

// Clears both badges first, so a change of direction cannot leave the other one showing. The sign
// of rate_ picks the label: -2 shows the one beside the reverse button.
void PlayWindow_Pro::showAlert()
{
    hiddenAlert();
    QLabel* label = rate_ > 0 ? prePlayLbl_ : reseveLbl_;
    label->setText(PlayWindowProRules::badgeText(rate_));
    label->show();
    badgeTimer_->start(kBadgeMs);
    rateBadge_->start(rate_, label, label->text(), badgeTimer_, kBadgeMs);
}

// isVisible also depends on the window, so the result is empty while the window is hidden, even if
// a badge was shown.
QString PlayWindow_Pro::rateBadgeText() const
{
    for (QLabel* label : {prePlayLbl_, reseveLbl_})
        if (label->isVisible())
            return label->text();
    return QString();
}

void PlayWindow_Pro::hiddenAlert()
{
    badgeTimer_->stop();
    if (rateBadge_)
        rateBadge_->stop();
    prePlayLbl_->hide();
    reseveLbl_->hide();
}

// The button does not follow the player by itself, so code that starts or stops playback calls
// this afterwards. Keep-awake is set from the same state and is released on pause.
void PlayWindow_Pro::updatePlayStatus()
{
    const bool playing = playView_ && playView_->playState() == 1;
    PlaybackAwake::setPlaying(this, playing);
    playBtn_->setIcon(ControlImages::icon(playing ? QStringLiteral("ic_video_play_stop")
                                                  : QStringLiteral("ivideo_ic_play_on")));
    playBtn_->setProperty("playing", playing);
}

void PlayWindow_Pro::playerView(QVPlayerView*, double time, bool isEnd)
{
    // Runs first so that an end learned during this call already counts in the comparison with
    // playEnd below.
    noteContentEnd();
    if (!isEnd && !playView_->isRewind() && playView_->playState() == 1 && time >= playEnd()) {
        // The last picture of a file cut short: play ends there, as at the end of a whole file.
        playView_->pause();
        showTime(playEnd());
        isEnd = true;
    }
    if (isEnd)
        updatePlayStatus();
    timeLineCV_->updateTimeLine();
}

// Stores the end once per file and then returns early. For a stated 60 s whose pictures stop at 42
// s, contentEnd_ becomes 42 if endsShort accepts the gap; otherwise it stays NaN and the stated
// length holds.
void PlayWindow_Pro::noteContentEnd()
{
    if (!std::isnan(contentEnd_) || !playView_)
        return;
    const auto reader = playView_->videoReader();
    // A missing reader gives infinity, so the isfinite test below also protects the later use of
    // reader.
    const double end = reader ? reader->contentEnd() : std::numeric_limits<double>::infinity();
    if (!std::isfinite(end))
        return;
    const double playTime = reader->playTimeForVideoTime(end);
    if (PlayedContent::endsShort(playView_->duration(), playTime))
        contentEnd_ = playTime;
}

double PlayWindow_Pro::playEnd() const
{
    const double duration = playView_ ? playView_->duration() : 0;
    return std::isnan(contentEnd_) ? duration : std::min(duration, contentEnd_);
}

// Seeks the player directly and not through timeLineSeek, so correcting the time does not start
// another landing watch. Callers must have a player.
void PlayWindow_Pro::showTime(double seconds)
{
    playView_->seekToTime(seconds, 0); // the time only: the picture is that of this time already
    timeLineCV_->updateTimeLine();
}

static_assert(PlayWindow_Pro::kLandingWaitMs > QVVideoSourceReader::kDefaultRequestTimeout * 1000,
              "the window waits for the seek's picture longer than the reader waits for its decode");

// A newer seek replaces the one being watched: the count returns to 0 and start restarts a timer
// that is already running.
void PlayWindow_Pro::watchLanding(double seconds)
{
    landingAsked_ = seconds;
    landingPolls_ = 0;
    landingTimer_->start();
}

void PlayWindow_Pro::checkLanding()
{
    // The limit is 12000 / 30 = 400 polls, so the 401st tick gives up. A drag also ends the watch,
    // so the time shown is not moved under the user's hand.
    if (!playView_ || timeLineCV_->isDraging() || ++landingPolls_ > kLandingWaitMs / kLandingPollMs) {
        landingTimer_->stop();
        return;
    }
    const auto reader = playView_->videoReader();
    if (!reader)
        return;
    // The time the reader was asked for (a seek to 0 asks for a millisecond), and not yet answered.
    const double asked = reader->videoTimeForPlayTime(landingAsked_);
    // Written as a negated less-than so that a NaN answer counts as not yet answered and polling
    // goes on.
    if (!(std::fabs(reader->answeredVideoTime() - asked) < 0.01))
        return;
    landingTimer_->stop();
    // Updates the known end before playEnd is used as the upper limit below.
    noteContentEnd();
    const double start = reader->pictureTime();
    // A picture that covers the asked time is a normal landing and needs no correction. If 50 s
    // was asked and the picture begins at 41.9 s and ends at 42 s, the time shown goes back to
    // 41.9 s, given equal play and video times.
    if (start < 0 || PlayedContent::covers(start, reader->decodeVideoEndTime(), asked))
        return;
    showTime(std::min(reader->playTimeForVideoTime(start), playEnd()));
}

void PlayWindow_Pro::hoverAt(QPointF p)
{
    // A drag on the time line keeps the controls while the pointer is outside the window: a hidden time line
    // loses the mouse grab, and with it the drag's moves and its release (no seek, no resume).
    const bool shown = QRectF(0, 0, width(), height()).contains(p) || isFullScreen_ || isProcessGif_ ||
                       timeLineCV_->isDraging();
    // The title bar's hidden state stands for both widgets, so show and hide run only when the
    // state changes and not on every move.
    if (shown && titleBar()->isHidden()) {
        titleBar()->show();
        timeLineCV_->show();
    } else if (!shown && !titleBar()->isHidden()) {
        titleBar()->hide();
        timeLineCV_->hide();
    }
    const QPointF inTimeLine = p - timeLineCV_->geometry().topLeft();
    // During a drag the bar stays expanded even if the pointer slips off it.
    const bool expanded =
        QRectF(QPointF(0, 0), QSizeF(timeLineCV_->size())).contains(inTimeLine) || timeLineCV_->isDraging();
    timeLineCV_->setBarActive(expanded);
}

bool PlayWindow_Pro::event(QEvent* event)
{
    // The pointer leaving the window stands in for the moves seen outside the application.
    if (event->type() == QEvent::Leave)
        hoverAt(QPointF(-1, -1));
    return AbstractPlayWindow::event(event);
}

void PlayWindow_Pro::changeEvent(QEvent* event)
{
    // Updated before the base class runs; resizeEvent reads the flag to leave a full screen window
    // at the screen's own shape.
    if (event->type() == QEvent::WindowStateChange)
        isFullScreen_ = windowState() & Qt::WindowFullScreen;
    AbstractPlayWindow::changeEvent(event);
}

void PlayWindow_Pro::resizeEvent(QResizeEvent* event)
{
    AbstractPlayWindow::resizeEvent(event);
    if (!resizing_ && !videoSize_.isEmpty() && !isFullScreen_) {
        // Edge drags keep the picture's aspect ratio.
        const QSizeF fixed = fixSizeWithSize(QSizeF(size()));
        // Compares whole pixels, since a fractional difference would ask for a correction that
        // cannot change the size. The flag stops the nested resize event from correcting again,
        // and the layout below then uses the final size.
        if (fixed.toSize() != size()) {
            resizing_ = true;
            resize(fixed.toSize());
            resizing_ = false;
        }
    }
    layoutViews();
    timeLineCV_->updateTimeLine();
}

// Everything is placed from the window's size; buttons and badges use coordinates inside the
// setting bar. At 660 by 420 the bar starts at y = 376, the time line at 346, and cy is 8.
// Reverse, play and forward then sit at x = 266, 314 and 362, Save As at 578 and volume at 546.
void PlayWindow_Pro::layoutViews()
{
    const int w = width(), h = height();
    playAreaBox_->setGeometry(0, 0, w, h);
    if (playView_)
        playView_->setGeometry(playAreaBox_->rect());
    lyricView_->setGeometry(0, h - kSettingHeight - 80, w, 40);
    audioTypeIcon_->move((w - audioTypeIcon_->width()) / 2, (h - audioTypeIcon_->height()) / 2);
    // The limit of 0 keeps the width from going negative in a window narrower than the two 24
    // pixel margins.
    loadingLbl_->setGeometry(24, 0, std::max(0, w - 48), h);
    settingCV_->setGeometry(0, h - kSettingHeight, w, kSettingHeight);
    settingBG_->setGeometry(settingCV_->rect());
    const int cy = (kSettingHeight - 32) / 2 + 2;
    playBtn_->move(w / 2 - 16, cy);
    reseveBtn_->move(w / 2 - 16 - 48, cy);
    prePlayBtn_->move(w / 2 - 16 + 48, cy);
    reseveLbl_->move(reseveBtn_->x() - reseveLbl_->width(), cy + 8);
    prePlayLbl_->move(prePlayBtn_->x() + 32, cy + 8);
    exportBtn_->move(w - 12 - exportBtn_->width(), (kSettingHeight - exportBtn_->height()) / 2 + 2);
    volumeBtn_->move(exportBtn_->x() - 8 - volumeBtn_->width(), (kSettingHeight - volumeBtn_->height()) / 2 + 2);
    timeLineLbl_->move(12, cy + 6);
    timeLineCV_->setGeometry(0, h - kSettingHeight - 30, w, PlayerTimeLine::kHeight);
}

void PlayWindow_Pro::closeEvent(QCloseEvent* event)
{
    // A shown Save As pop-over closes first; a running GIF export keeps the window.
    if (exporter_ && exporter_->saveAsOver()->isShown()) {
        exporter_->saveAsOver()->dismiss();
        event->ignore();
        return;
    }
    if (isProcessGif_) {
        event->ignore();
        return;
    }
    // rate_ returns to 1 before the player is taken out. The ignored closes above leave playback
    // and rate untouched.
    if (playView_ && playView_->playState() == 1) {
        rate_ = 1;
        playView_->pause();
    }
    cleanUp(true);
    event->accept();
}

// Can run twice, as closing and destruction both call it: pointers and the monitor id are reset
// once released. With takeOutPlayer the player is detached from delegate and parent before its
// deferred deletion, so it neither calls back nor goes down with the window.
void PlayWindow_Pro::cleanUp(bool takeOutPlayer)
{
    if (badgeTimer_)
        badgeTimer_->stop();
    if (playView_) {
        playView_->pause();
        if (takeOutPlayer) {
            playView_->setDelegate(nullptr);
            playView_->setParent(nullptr);
            playView_->deleteLater();
            playView_ = nullptr;
        }
    }
    if (monitor_) {
        PlayerEventMonitors::shared().removeMonitor(monitor_);
        monitor_ = 0;
    }
    removeBoardObserverEvents();
    if (volumeBtn_) {
        volumeBtn_->hiddenMenu();
        // An empty handler drops the lambda that captured this window.
        volumeBtn_->setValueHander({});
    }
}

double PlayWindow_Pro::timeLineDuration() const
{
    return playView_ ? playView_->duration() : 0;
}

double PlayWindow_Pro::timeLineCurrentTime() const
{
    return playView_ ? playView_->currentTime() : 0;
}

bool PlayWindow_Pro::timeLineIsPlaying() const
{
    return playView_ && playView_->playState() == 1;
}

// Leaves rate_ and the rewind flag alone, so timeLineResume can go on in the same direction and
// speed.
void PlayWindow_Pro::timeLinePause()
{
    if (playView_)
        playView_->pause();
}

void PlayWindow_Pro::timeLineSeek(double seconds)
{
    if (!playView_)
        return;
    playView_->seekToTime(seconds, 3);
    // Starts the watch after the seek, so the time can be corrected if the picture that arrives
    // belongs elsewhere.
    watchLanding(seconds);
}

// Restores only the magnitude of the rate; the direction stays as the player has it. There is no
// jump away from the ends, so play goes on from where the seek left it.
void PlayWindow_Pro::timeLineResume()
{
    if (!playView_)
        return;
    const double magnitude = std::fabs(double(rate_));
    if (std::fabs(playView_->rate() - magnitude) >= 0.001)
        playView_->setRate(magnitude);
    playView_->play();
}

// The time line works out the text and which direction is still possible; the window only applies
// the result to its label, buttons and lyrics.
void PlayWindow_Pro::timeLineDidRefresh(const PlayerTimeLineRules::Refresh& r)
{
    timeLineLbl_->setText(r.timeText);
    prePlayBtn_->setEnabled(r.forwardEnabled);
    reseveBtn_->setEnabled(r.reverseEnabled);
    lyricView_->setCurrentTime(double(r.shown));
}

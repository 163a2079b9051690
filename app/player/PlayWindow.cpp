/*
 * Plays one media file in its own window and exports it. A factory loads the asset, setFileURL()
 * checks it and creates the player, and periodic and end-of-play callbacks then refresh the time
 * line and the play button. Button presses ask PlayWindowRules for a step, whose rate is stored in
 * rate_ and applied to the player, after a seek where one is asked for. A choice in the save menu
 * goes through choose() and runChoice() to a save panel and from there to the export. clearData()
 * undoes the wiring and must run while the player still exists.
 */
#include "app/player/PlayWindow.h"

#include <cmath>

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/player/PlaybackAwake.h"
#include "app/player/PlayView.h"
#include "app/player/PlayWindowExport.h"
#include "app/player/PlayRateBadge.h"
#include "app/player/PlayWindowGifSettingsView.h"
#include "app/player/PlayWindowRules.h"
#include "app/player/PlayerHandOver.h"
#include "app/player/PlayerTimeLine.h"
#include "app/player/SaveAsPopOverController.h"
#include "app/player/SaveAsPopover.h"
#include "app/player/VolumeBtn.h"
#include "av/MediaAsset.h"
#include "av/MediaPlayer.h"
#include "controls/theme/ControlImages.h"
#include "controls/widgets/QTitleBarView.h"
#include "system/FileManagerReveal.h"

namespace {

// The pointers do not own their windows. windowWithAsset() adds a window once its file is accepted
// and clearData() takes it out, before the window is destroyed.
QList<PlayWindow*>& windows()
{
    static QList<PlayWindow*> list;
    return list;
}

// Lower case and without the dot, because setFileURL() lowers the suffix before it looks here.
const QStringList& audioExtensions()
{
    static const QStringList list{"mp3", "m4a", "aac", "wav", "flac", "ogg", "wma", "aiff", "aif", "ac3",
                                  "mka", "opus", "amr", "ape", "wv", "au", "m4r", "mp2"};
    return list;
}

QToolButton* playTransportButton(QWidget* parent, const QString& image, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(ControlImages::icon(image));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tip);
    // A click leaves the keyboard focus where it was; a focused tool button would take the Space
    // key for itself.
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                         "QToolButton:disabled { background: transparent; }"));
    button->resize(32, 32);
    return button;
}

} // namespace

// Returns 0 for a file that does not load and for a duration that is infinite, not a number or not
// above zero, so callers need to test one value.
double PlayWindow::systemDuration(const QString& path)
{
    const auto asset = MediaAsset::load(path);
    if (!asset.ok() || !asset.value())
        return 0;
    const double d = asset.value()->duration();
    return std::isfinite(d) && d > 0 ? d : 0;
}

const QList<PlayWindow*>& PlayWindow::openWindows()
{
    return windows();
}

// An empty function removes the receiver. Otherwise the given function is called once per file,
// with a plain path for local files and the URL's text for others.
void PlayWindow::setHandOver(std::function<void(const QString&)> handOver)
{
    if (!handOver) {
        PlayerHandOver::setReceiver({});
        return;
    }
    PlayerHandOver::setReceiver([handOver](const QList<QUrl>& files) {
        for (const QUrl& file : files)
            handOver(file.isLocalFile() ? file.toLocalFile() : file.toString());
    });
}

PlayWindow* PlayWindow::windowWithFile(const QString& path)
{
    const auto asset = MediaAsset::load(path);
    return windowWithAsset(path, asset.ok() ? asset.value() : nullptr);
}

// Returns null when the file is refused. An accepted window is returned hidden, not yet playing,
// and deletes itself when closed, so the caller must not delete it after that.
PlayWindow* PlayWindow::windowWithAsset(const QString& path, std::shared_ptr<const MediaAsset> asset)
{
    auto* window = new PlayWindow;
    if (!window->setFileURL(path, asset)) {
        // The window was not yet listed, so this posts no status notification, and the
        // destructor's later call finds the work done.
        window->clearData();
        window->deleteLater();
        // Tied to the application and given no parent, because the refused window will be gone by
        // the time the alert appears.
        QTimer::singleShot(kDamagedAlertMs, qApp, [] {
            auto* alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Note"),
                                          QStringLiteral("Note"), QMessageBox::Ok | QMessageBox::Cancel);
            alert->setInformativeText(QStringLiteral("The video file is damaged."));
            alert->setObjectName(QStringLiteral("damagedFileAlert"));
            alert->setAttribute(Qt::WA_DeleteOnClose);
            alert->open();
        });
        return nullptr;
    }
    // Listed before the notification is posted, so a receiver that reads openWindows() finds the
    // new window there.
    windows().append(window);
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kStatusNotification));
    return window;
}

PlayWindow* PlayWindow::windowWithFile(const QUrl& fileURL)
{
    return windowWithFile(fileURL.isLocalFile() ? fileURL.toLocalFile() : fileURL.toString());
}

PlayWindow::PlayWindow() : AbstractPlayWindow(QString())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    resize(800, 520);
    // Must come before the badge timer and the rate badge are set up: their callbacks use the
    // labels and controls made here.
    loadSettingView();
    badgeTimer_.setSingleShot(true);
    badgeTimer_.setInterval(kBadgeMs);
    // The badge goes; the rate kept is still watched, and a shortfall shows it again.
    connect(&badgeTimer_, &QTimer::timeout, this, [this] {
        prePlayLbl_->hide();
        reseveLbl_->hide();
    });
    // Backwards the clock waits for the pictures: its time is the picture's.
    rateBadge_ = new PlayRateBadge(
        this, [this] { return player_ ? player_->currentTime() : 0.0; },
        [this] { return player_ && player_->rate() == rate_; });
    // Losing the active state counts as the pointer leaving, wherever the pointer is. The
    // connection is kept so that clearData() can cut it, since the application outlives the
    // window.
    stateConnection_ = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive)
            pointerMoved(false);
    });
}

PlayWindow::~PlayWindow()
{
    // clearData() pauses the player without calling updatePlayStatus(), so a window destroyed
    // without a close event has to withdraw its playing state here.
    PlaybackAwake::setPlaying(this, false);
    clearData();
}

// Creation order is also stacking order among siblings: the picture lies lowest, then the audio
// icon and the controls' background, and the container with the buttons on top, where its upper 30
// points overlap the picture.
void PlayWindow::loadSettingView()
{
    QWidget* content = contentView();
    content->setObjectName(QStringLiteral("playContent"));
    content->setStyleSheet(QStringLiteral("#playContent { background: #17161A; }"));
    playView_ = new PlayView(content);
    audioTypeIcon_ = new QLabel(content);
    audioTypeIcon_->setObjectName(QStringLiteral("audioTypeIcon"));
    audioTypeIcon_->setPixmap(ControlImages::pixmap(QStringLiteral("ic_player_audio"), devicePixelRatioF()));
    audioTypeIcon_->setAlignment(Qt::AlignCenter);
    // Lets clicks and hovering go through the icon as if only the picture were there.
    audioTypeIcon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    audioTypeIcon_->setStyleSheet(QStringLiteral("background: transparent;"));
    audioTypeIcon_->resize(64, 64);
    audioTypeIcon_->hide();
    controls_ = new QWidget(content);
    controls_->setObjectName(QStringLiteral("playControls"));
    controls_->setStyleSheet(QStringLiteral("#playControls { background: #1E1D22; }"));
    // The container reaches 30 points above the controls, so that the time line's bar lies on their top edge.
    timeLineCV_ = new QWidget(content);
    reseveBtn_ = playTransportButton(timeLineCV_, QStringLiteral("ic_video_reverse"), QStringLiteral("Reverse"));
    playBtn_ = playTransportButton(timeLineCV_, QStringLiteral("ivideo_ic_play_on"), QStringLiteral("Play"));
    prePlayBtn_ = playTransportButton(timeLineCV_, QStringLiteral("ic_video_forward"), QStringLiteral("Fast Forward"));
    const QString badgeStyle = QStringLiteral("color: white; font: bold 11px; background: transparent;");
    reseveLbl_ = new QLabel(timeLineCV_);
    prePlayLbl_ = new QLabel(timeLineCV_);
    for (QLabel* badge : {reseveLbl_, prePlayLbl_}) {
        badge->setStyleSheet(badgeStyle);
        badge->setAlignment(Qt::AlignCenter);
        badge->resize(28, 14);
        badge->hide();
    }
    timeLineLbl_ = new QLabel(QStringLiteral("--:--/--:--"), timeLineCV_);
    timeLineLbl_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,200); font: 12px; background: transparent;"));
    volumeBtn_ = new VolumeBtn(timeLineCV_);
    volumeBtn_->resize(24, 24);
    volumeBtn_->setToolTip(QStringLiteral("Volume"));
    exportBtn_ = new QPushButton(QStringLiteral("Save As"), timeLineCV_);
    exportBtn_->setToolTip(QStringLiteral("Save video file as MP4, GIF and other more."));
    exportBtn_->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; font: bold 14px 'Helvetica'; background: #0DCCBC; border-radius: 4px; }"
        "QPushButton:disabled { background: rgba(13,204,188,110); }"));
    exportBtn_->resize(90, 26);
    // Made last: its refreshes set the texts and buttons above.
    timeLine_ = new PlayerTimeLine(this, PlayerTimeLine::Mode::SystemPlayer, timeLineCV_);

    // Two objects are watched for different reasons: the container for the pointer entering and
    // leaving, the time line for the press and release of a drag.
    timeLineCV_->installEventFilter(this);
    timeLine_->installEventFilter(this);
    connect(playBtn_, &QToolButton::clicked, this, [this] { playAction(); });
    connect(prePlayBtn_, &QToolButton::clicked, this, [this] { prePlayAction(); });
    connect(reseveBtn_, &QToolButton::clicked, this, [this] { reservePlayAction(); });
    connect(exportBtn_, &QPushButton::clicked, this, [this] { exportMenuAction(); });
    // The handler refers to this window, so clearData() replaces it with an empty one. During
    // construction there is no player yet and a call does nothing.
    volumeBtn_->setValueHander([this](int, float value) {
        if (player_)
            player_->setVolume(value);
    });
    volumeBtn_->setVolume(1.0f);
    addPlayerKeys(this, volumeBtn_, [this] { playAction(); });
    layoutControls();
}

// Returns false before a player is created when the asset is missing or its duration is too short
// or not finite. The player is created paused from the window's point of view: play starts with
// autoPlay() or a button.
bool PlayWindow::setFileURL(const QString& path, const std::shared_ptr<const MediaAsset>& asset)
{
    filePath_ = path;
    fileURL_ = QUrl::fromLocalFile(path);
    const double d = asset ? asset->duration() : 0;
    const QString extension = QFileInfo(path).suffix().toLower();
    const bool noExport = extension.contains(QLatin1String("m4v")) || extension.contains(QLatin1String("vob"));
    // Decided before the layout runs, as layoutControls() moves the volume button into the place
    // the hidden button leaves.
    exportBtn_->setVisible(!noExport);
    if (!(std::isfinite(d) && d >= PlayWindowRules::kMinimumDuration)) {
        // Emptying both again makes longEnoughToSave() refuse an export for a file that was not
        // accepted.
        fileURL_.clear();
        filePath_.clear();
        return false;
    }
    fileDuration_ = d;
    videoSize_ = asset->presentationSize();
    // Goes by the suffix alone. An mp4 that holds only sound shows the audio icon but leaves this
    // false, so its save menu is the one for video.
    isAudio_ = audioExtensions().contains(extension);
    // A sound file, or a movie container holding only sound: the audio icon in place of a picture.
    audioTypeIcon_->setVisible(isAudio_ || !asset->hasVideo());
    player_ = MediaPlayer::create(path);
    playView_->setPlayer(player_);
    std::weak_ptr<MediaPlayer> weakPlayer = player_;
    const DispatchLifetime::Watch alive = lifetime_.watch();
    // The callback holds a bare pointer to the window, so it tests the watch before touching a
    // member.
    observer_ = player_->addPeriodicTimeObserver(1.0 / 30, [this, alive](double) {
        if (alive.expired())
            return;
        updateTimeLine();
        updatePlayStatus();
    });
    // Only this window's player: another window's end leaves this one playing.
    endToken_ = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kMediaPlayerDidPlayToEndTimeNotification), player_.get(), nullptr,
        [this, alive](const Notification&) {
            if (alive.expired())
                return;
            updateTimeLine();
            updatePlayStatus();
        });
    rate_ = 1;
    saveName_ = QFileInfo(path).fileName();
    setWindowTitle(saveName_);
    if (titleLbl())
        titleLbl()->setText(saveName_);
    // Without a picture size, as for a sound file, the window keeps the size and place it has.
    if (!videoSize_.isEmpty()) {
        QRect visible(0, 0, 1920, 1080);
        if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
            visible = screen->availableGeometry();
        // The control strip and title bar are passed along because the window needs that height on
        // top of the picture's.
        const QSizeF size = PlayWindowRules::fixSize(QSizeF(width(), height()), videoSize_, QSizeF(visible.size()),
                                                     kControlsHeight + kTitleBarHeight);
        resize(size.toSize());
        // Uses the width set just above: an 800-wide window on a 1920-wide area starting at 0 goes
        // to x = 560, at the top edge.
        move(visible.x() + (visible.width() - width()) / 2, visible.y());
    }
    updateTimeLine();
    updatePlayStatus();
    return true;
}

// Gives 0 both without a player and while the duration is not finite, so the rules and the seek
// get a usable number.
double PlayWindow::duration() const
{
    if (!player_)
        return 0;
    const double d = player_->duration();
    return std::isfinite(d) ? d : 0;
}

bool PlayWindow::isPlaying() const
{
    return player_ && PlayWindowRules::isPlaying(player_->rate());
}

void PlayWindow::seekTime(double seconds)
{
    if (!player_)
        return;
    const double d = duration();
    // A seek to 12 in a 10-second file lands at 10, one to -1 at 0. The inner max keeps the upper
    // bound from falling below the lower one, which clamp requires.
    const double t = std::clamp(seconds, 0.0, std::max(d, 0.0));
    const auto tolerances = PlayerTimeLineRules::systemSeekTolerances(float(t), float(d));
    const double scale = double(PlayerTimeLineRules::kTimescale);
    // The time goes to whole units of the timescale and back to seconds, so the target lies on
    // that grid. The tolerances are already in such units and are only divided.
    player_->seekToTime(double(PlayerTimeLineRules::mediaValue(t)) / scale, double(tolerances.before) / scale,
                        double(tolerances.after) / scale);
}

double PlayWindow::timeLineCurrentTime() const
{
    const double t = player_ ? player_->currentTime() : 0;
    return std::isfinite(t) ? t : 0;
}

bool PlayWindow::timeLineIsPlaying() const
{
    // The absolute value makes reverse play count as playing too.
    return player_ && std::fabs(player_->rate()) > 0.1f;
}

void PlayWindow::timeLinePause()
{
    if (player_)
        player_->pause();
}

void PlayWindow::timeLineResume()
{
    // timeLinePause() leaves rate_ alone, so a pause and resume around a drag at double speed
    // returns to double speed.
    if (player_)
        player_->playImmediatelyAtRate(rate_);
}

void PlayWindow::timeLineDidRefresh(const PlayerTimeLineRules::Refresh& refresh)
{
    // The first refreshes come while the time line is being constructed, before a player exists;
    // the placeholder text stays until then, but the speed buttons are set either way.
    if (player_)
        timeLineLbl_->setText(refresh.timeText);
    prePlayBtn_->setEnabled(refresh.forwardEnabled);
    reseveBtn_->setEnabled(refresh.reverseEnabled);
}

QWidget* PlayWindow::timeLineView() const
{
    return timeLine_->timeLineView();
}

// Unlike playAction() this does not toggle: a window that already plays keeps its rate, and only
// its badge is hidden.
void PlayWindow::autoPlay()
{
    if (player_ && !isPlaying()) {
        const auto step = PlayWindowRules::playPressed(false, player_->currentTime(), duration());
        rate_ = step.rate;
        if (step.seekToStart)
            seekTime(0);
        player_->playImmediatelyAtRate(rate_);
    }
    hiddenAlert();
    updatePlayStatus();
}

void PlayWindow::playAction()
{
    volumeBtn_->hiddenMenu();
    if (!player_)
        return;
    const bool playing = isPlaying();
    const auto step = PlayWindowRules::playPressed(playing, player_->currentTime(), duration());
    rate_ = step.rate;
    // The seek comes before the rate, so play starts from the new place and not from the old one.
    if (step.seekToStart)
        seekTime(0);
    player_->setRate(rate_);
    hiddenAlert();
    updatePlayStatus();
}

// The rate is read when the timer fires, not when the button is pressed. If rate_ goes to 2 and
// then to 4 within the delay, both timers apply 4. The weak pointer and the comparison with
// player_ make a pending timer do nothing once the window has let go of its player.
void PlayWindow::applyRateLater()
{
    std::weak_ptr<MediaPlayer> weak = player_;
    QTimer::singleShot(kSpeedDelayMs, this, [this, weak] {
        const auto player = weak.lock();
        if (player && player == player_)
            player->playImmediatelyAtRate(rate_);
    });
    showAlert();
    updatePlayStatus();
}

void PlayWindow::prePlayAction()
{
    volumeBtn_->hiddenMenu();
    if (!player_)
        return;
    // Read before the pause below, since the rules need to know whether the press came during
    // play.
    const bool playing = isPlaying();
    const auto step = PlayWindowRules::fastForwardPressed(playing, rate_, player_->canPlayFastForward(),
                                                          player_->currentTime(), duration());
    // Play stands still during the delay, and a seek is made on a paused player; applyRateLater()
    // starts it again.
    if (playing)
        player_->pause();
    rate_ = step.rate;
    if (step.seekToStart)
        seekTime(0);
    applyRateLater();
}

void PlayWindow::reservePlayAction()
{
    volumeBtn_->hiddenMenu();
    if (!player_)
        return;
    const bool playing = isPlaying();
    const auto step = PlayWindowRules::reversePressed(playing, rate_, player_->canPlayFastForward(),
                                                      player_->currentTime(), duration());
    if (playing)
        player_->pause();
    rate_ = step.rate;
    // Reverse play that cannot go on from the current place starts from the end of the file.
    if (step.seekToEnd)
        seekTime(duration());
    applyRateLater();
}

void PlayWindow::showAlert()
{
    // Takes away the label of the other direction and ends the previous measurement, so at most
    // one badge is up. It has to precede the timer and the measurement started below.
    hiddenAlert();
    const auto badge = PlayWindowRules::badgeForRate(rate_);
    QLabel* label = badge.forward ? prePlayLbl_ : reseveLbl_;
    label->setText(badge.text);
    label->show();
    badgeTimer_.start();
    rateBadge_->start(rate_, label, badge.text, &badgeTimer_, kBadgeMs);
}

QString PlayWindow::rateBadgeText() const
{
    // A label counts as visible only if its container is too, so the result is empty while the
    // controls are hidden.
    for (QLabel* label : {prePlayLbl_, reseveLbl_})
        if (label->isVisible())
            return label->text();
    return QString();
}

void PlayWindow::hiddenAlert()
{
    badgeTimer_.stop();
    if (rateBadge_)
        rateBadge_->stop();
    prePlayLbl_->hide();
    reseveLbl_->hide();
}

// Keep-awake state and button icon both come from the player's actual rate, not from rate_. During
// the delay of a speed change they therefore show a paused player.
void PlayWindow::updatePlayStatus()
{
    PlaybackAwake::setPlaying(this, isPlaying());
    playBtn_->setIcon(ControlImages::icon(isPlaying() ? QStringLiteral("ic_video_play_stop")
                                                      : QStringLiteral("ivideo_ic_play_on")));
}

void PlayWindow::updateTimeLine()
{
    timeLine_->updateTimeLine();
}

void PlayWindow::setIsFullScreen(bool fullScreen)
{
    isFullScreen_ = fullScreen;
    // Leaving full screen changes nothing at once; the next pointer event decides whether the
    // controls stay.
    if (fullScreen)
        setChromeVisible(true);
}

// While this is set closeEvent() refuses to close the window. The end of the processing leaves the
// controls showing until the pointer next enters or leaves.
void PlayWindow::setIsProcessGif(bool processing)
{
    isProcessGif_ = processing;
    for (QWidget* control : std::initializer_list<QWidget*>{playBtn_, volumeBtn_, exportBtn_})
        control->setEnabled(!processing);
    // The speed buttons follow the position as well: the refresh sets them.
    updateTimeLine();
    if (processing)
        setChromeVisible(true);
}

void PlayWindow::pointerMoved(bool inside)
{
    setChromeVisible(PlayWindowRules::chromeVisible(inside, isFullScreen_, isProcessGif_));
}

// The strip behind the buttons and the picture keep their places, so hiding the controls causes no
// new layout.
void PlayWindow::setChromeVisible(bool visible)
{
    chromeVisible_ = visible;
    if (titleBar())
        titleBar()->setVisible(visible);
    timeLineCV_->setVisible(visible);
}

void PlayWindow::enterEvent(QEnterEvent* event)
{
    pointerMoved(true);
    AbstractPlayWindow::enterEvent(event);
}

void PlayWindow::leaveEvent(QEvent* event)
{
    pointerMoved(false);
    AbstractPlayWindow::leaveEvent(event);
}

// Only observes: each event still goes on to the base class and the watched widget.
bool PlayWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == timeLineCV_ && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        barExpanded_ = event->type() == QEvent::Enter;
        updateBarActive();
    } else if (watched == timeLine_ && event->type() == QEvent::MouseButtonRelease) {
        // After the time line has handled the release: the bar shrinks when the pointer left during the drag.
        QTimer::singleShot(0, this, [this] { updateBarActive(); });
    } else if (watched == timeLine_ && event->type() == QEvent::MouseButtonPress) {
        // A filter runs before its target gets the event, so isDraging() asked right here would
        // still give the state before the press.
        QTimer::singleShot(0, this, [this] { updateBarActive(); });
    }
    return AbstractPlayWindow::eventFilter(watched, event);
}

void PlayWindow::updateBarActive()
{
    // Either reason is enough, which keeps the bar large when a drag carries the pointer outside
    // the container.
    timeLine_->setBarActive(barExpanded_ || timeLine_->isDraging());
}

void PlayWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange)
        setIsFullScreen(windowState().testFlag(Qt::WindowFullScreen));
    AbstractPlayWindow::changeEvent(event);
}

void PlayWindow::resizeEvent(QResizeEvent* event)
{
    AbstractPlayWindow::resizeEvent(event);
    layoutControls();
    updateTimeLine();
}

// Positions inside the container count from 30 points above the strip, so row 60 lies 30 below the
// strip's top. At a width of 800 the buttons start at x = 330, 384 and 438; the middle one is 32
// wide and so centred on 400. A badge starts 2 further right than its button, which centres its 28
// points over the button's 32.
void PlayWindow::layoutControls()
{
    if (!controls_)
        return;
    QWidget* content = contentView();
    const int w = content->width();
    const int h = content->height();
    const int controlsHeight = int(kControlsHeight);
    // The picture lies between the title bar and the controls.
    const int top = kTitleBarHeight;
    // In a window too low for both, the strip starts right under the title bar and the picture
    // gets height 0.
    const int controlsTop = std::max(h - controlsHeight, top);
    constexpr int kAbove = 30; // the time line's bar centre
    playView_->setGeometry(0, top, w, controlsTop - top);
    audioTypeIcon_->move((w - audioTypeIcon_->width()) / 2, top + (controlsTop - top - audioTypeIcon_->height()) / 2);
    audioTypeIcon_->raise();
    controls_->setGeometry(0, controlsTop, w, controlsHeight);
    timeLineCV_->setGeometry(0, controlsTop - kAbove, w, controlsHeight + kAbove);
    timeLine_->setGeometry(0, 0, w, PlayerTimeLine::kHeight);
    const int row = 30 + kAbove;
    const int mid = w / 2;
    reseveBtn_->move(mid - 70, row);
    playBtn_->move(mid - 16, row);
    prePlayBtn_->move(mid + 38, row);
    reseveLbl_->move(mid - 68, row - 14);
    prePlayLbl_->move(mid + 40, row - 14);
    timeLineLbl_->setGeometry(16, row + 6, 160, 20);
    // Asks whether the button would show if its container did. Plain visibility would be false
    // whenever the controls are hidden and would put the volume button in the wrong place.
    if (exportBtn_->isVisibleTo(timeLineCV_)) {
        exportBtn_->move(w - 106, row + 3);
        // At a width of 800 the volume button takes 660 to 684 and the save button 694 to 784;
        // without the save button the volume button moves to 755.
        volumeBtn_->move(w - 140, row + 4);
    } else {
        volumeBtn_->move(w - 45, row + 4);
    }
}

void PlayWindow::exportMenuAction()
{
    volumeBtn_->hiddenMenu();
    // A second press closes the open menu.
    if (popoverShown()) {
        popover_->dismiss();
        controller_->setType(type_);
        return;
    }
    // Built at the first use and kept. By then setFileURL() has set isAudio_, which fixes the
    // menu's contents and height for this window's life.
    if (!popover_) {
        controller_ = new SaveAsPopOverController();
        controller_->setIsAudio(isAudio_);
        const DispatchLifetime::Watch alive = lifetime_.watch();
        controller_->setSelectedBlock([this, alive](uint64_t code) {
            if (!alive.expired())
                choose(int(code));
        });
        controller_->rows();
        popover_ = new SaveAsPopover(contentView(), controller_, QSize(110, isAudio_ ? 80 : 115));
    }
    popover_->showRelativeTo(exportBtn_);
    controller_->setType(type_);
}

bool PlayWindow::popoverShown() const
{
    return popover_ && popover_->isVisible();
}

// Codes 0, 1 and 2 save as MP3, MP4 and GIF; 3 hands the file over to a receiver. An installed
// exportHandler_ takes over for each code, and the built-in actions are then skipped.
void PlayWindow::choose(int code)
{
    if (popover_)
        popover_->hide();
    type_ = uint64_t(code);
    if (exportHandler_) {
        exportHandler_(this, code);
        return;
    }
    if (code != 3) {
        volumeBtn_->hiddenMenu();
        runChoice(code);
        return;
    }
    volumeBtn_->hiddenMenu();
    PlayerHandOver::handOver(this, fileURL_);
}

// With the save menu open, a close request just closes the menu, and during GIF processing it is
// ignored. Otherwise the window is deleted after the accepted close.
void PlayWindow::closeEvent(QCloseEvent* event)
{
    if (popoverShown()) {
        popover_->hide();
        event->ignore();
        return;
    }
    if (isProcessGif_) {
        event->ignore();
        return;
    }
    if (isPlaying()) {
        rate_ = 0;
        player_->pause();
    }
    hiddenAlert();
    updatePlayStatus();
    // Called before clearData(), so the block still finds the window listed and its player in
    // place.
    if (const Complention block = complention())
        block();
    clearData();
    event->accept();
}

void PlayWindow::clearData()
{
    // A close followed by destruction gets here twice; the second call must not touch the released
    // parts again.
    if (cleared_)
        return;
    cleared_ = true;
    badgeTimer_.stop();
    rateBadge_->stop();
    disconnect(stateConnection_);
    if (endToken_)
        NotificationCenter::defaultCenter().removeObserver(endToken_);
    endToken_.reset();
    // Observers come off before the pause and the reset: removing one needs the player, and a
    // pause reported now would reach a window half taken down.
    if (player_ && observer_)
        player_->removeTimeObserver(observer_);
    observer_.reset();
    if (player_)
        player_->pause();
    // The view holds its own reference and observer, so it has to let go as well before the player
    // can be freed.
    if (playView_)
        playView_->setPlayer(nullptr);
    player_.reset();
    if (volumeBtn_)
        volumeBtn_->setValueHander({});
    // A status notification goes out only if the window was listed, so once per window.
    if (windows().removeAll(this) > 0)
        NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kStatusNotification));
}

bool PlayWindow::longEnoughToSave() const
{
    if (filePath_.isEmpty())
        return false;
    const double d = fileDuration_;
    // Counts whole seconds, so 2.9 is taken as 2. The duration is the one stored at opening and
    // does not depend on the player still being there.
    return std::isfinite(d) && std::trunc(d) >= PlayWindowRules::kMinimumDuration;
}

// True means that the export was handed on, not that it succeeded; the outcome comes through done,
// which is not called when this returns false.
bool PlayWindow::exportCopy(bool mp3, const QString& destination, SaveDone done)
{
    if (!longEnoughToSave())
        return false;
    if (mp3)
        PlayWindowExport::saveMP3(this, filePath_, destination, std::move(done));
    else
        PlayWindowExport::saveMP4(this, filePath_, destination, std::move(done));
    return true;
}

bool PlayWindow::exportGif(const QString& destination, int fps, QSizeF size, SaveDone done)
{
    if (!longEnoughToSave() || fps <= 0)
        return false;
    PlayWindowExport::GifRequest request;
    request.path = filePath_;
    request.duration = fileDuration_;
    request.destination = destination;
    request.fps = fps;
    request.size = size;
    const DispatchLifetime::Watch alive = lifetime_.watch();
    // The export switches the window's lock on and off through this callback, which may come after
    // the window has gone.
    return PlayWindowExport::exportGifFile(this, request, [this, alive](bool locked) {
        if (!alive.expired())
            setIsProcessGif(locked);
    }, std::move(done));
}

QFileDialog* PlayWindow::savePanel(int code)
{
    return PlayWindowExport::savePanelFor(this, saveName_, code, videoSize_, code == 2 ? fileDuration_ : 0, {},
                                          filePath_);
}

void PlayWindow::runChoice(int code)
{
    if (!longEnoughToSave() || code < 0 || code > 2)
        return;
    // An export starts from a paused player. playAction() also brings the button and badge up to
    // date; the same choice is then tried again after the delay and goes on once play has stopped.
    if (isPlaying()) {
        playAction();
        const DispatchLifetime::Watch alive = lifetime_.watch();
        QTimer::singleShot(kSpeedDelayMs, this, [this, alive, code] {
            if (!alive.expired())
                runChoice(code);
        });
        return;
    }
    QFileDialog* panel = savePanel(code);
    const DispatchLifetime::Watch alive = lifetime_.watch();
    QObject::connect(panel, &QFileDialog::fileSelected, this, [this, alive, panel, code](const QString& file) {
        if (alive.expired())
            return;
        // A finished file is revealed even if the window has closed meanwhile. The failure alert
        // needs the window as its parent, so it is dropped in that case.
        const SaveDone report = [this, alive, file](const std::optional<QVError>& error) {
            if (!error) {
                FileManagerReveal::shared().showItem(file);
                return;
            }
            if (alive.expired())
                return;
            auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Note"), QStringLiteral("The export failed."),
                                          QMessageBox::Ok, this);
            alert->setInformativeText(error->localizedDescription());
            alert->setAttribute(Qt::WA_DeleteOnClose);
            alert->open();
        };
        if (code == 2) {
            auto* settings = PlayWindowExport::gifSettingsOf(panel);
            // Read when the file is chosen, so the latest settings in the panel count. Without a
            // settings view the picture's own size and 11 frames a second are used.
            const QSizeF size = settings ? settings->chosenSize() : videoSize();
            exportGif(file, settings ? settings->fps() : 11, size, report);
        } else {
            exportCopy(code == 0, file, report);
        }
    });
    // Returns at once; the export starts from the fileSelected handler, and a cancelled panel
    // starts none.
    panel->open();
}

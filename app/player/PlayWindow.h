#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QTimer>

#include "app/player/AbstractPlayWindow.h"
#include "app/player/PlayerTimeLineClient.h"
#include "foundation/DispatchLifetime.h"
#include "foundation/NotificationCenter.h"
#include "foundation/QVError.h"

class MediaAsset;
class MediaPlayer;
class PlayView;
class PlayerTimeLine;
class QLabel;
class QPushButton;
class QToolButton;
class SaveAsPopOverController;
class PlayRateBadge;
class SaveAsPopover;
class VolumeBtn;

// The system-player window: one media file in a window of its own, played by the platform's MediaPlayer at
// 1x, 2x, 4x and backwards at the same speeds, with a time line, a speed badge, a volume button and an export
// button whose popover offers MP4/GIF (MP3 for sound files) and "Others" (the hand-over to the conversion
// list). The chrome (title strip and controls) hides when the pointer leaves the window or the application
// goes inactive, except in full screen and during a GIF export. A press on the time line scrubs (the shared
// PlayerTimeLine in its system-player mode). Every accepted window stays in a process-wide list until it
// closes; a closed window deletes itself. The openers reach it through PlayerOpening. Main thread.
class PlayWindow : public AbstractPlayWindow, public PlayerTimeLineClient {
public:
    static constexpr double kControlsHeight = 80;
    static constexpr int kSpeedDelayMs = 33; // a new speed applies 1/30 s after the press
    static constexpr int kBadgeMs = 2000;
    static constexpr int kDamagedAlertMs = 300;
    static constexpr const char* kStatusNotification = "kPlayWindowStatueUpdateNotificationKey";

    // The file's duration as the media layer reports it (0 when it cannot open the file).
    static double systemDuration(const QString& path);

    // A new window for the file, not yet shown; null when the file was refused (no media, or under 1 s:
    // the damaged-file alert follows 0.3 s later).
    static PlayWindow* windowWithFile(const QString& path);
    static PlayWindow* windowWithFile(const QUrl& fileURL);
    // The same for a file already probed off the main thread (PlayerOpening): nothing is opened here.
    static PlayWindow* windowWithAsset(const QString& path, std::shared_ptr<const MediaAsset> asset);
    static bool hasPlayWindow() { return !openWindows().isEmpty(); }
    static const QList<PlayWindow*>& openWindows();

    ~PlayWindow() override;

    // Empty after a refusal.
    const QUrl& fileURL() const override { return fileURL_; }
    const QString& filePath() const { return filePath_; }
    const QString& saveName() const { return saveName_; }
    QSizeF videoSize() const { return videoSize_; }
    float rate() const { return rate_; }
    const std::shared_ptr<MediaPlayer>& player() const { return player_; }
    bool isAudio() const { return isAudio_; }
    bool isPlaying() const;

    // Starts at rate 1 when not playing.
    void autoPlay() override;
    void playAction();
    void prePlayAction();
    void reservePlayAction();
    void seekTime(double seconds);

    bool isFullScreen() const { return isFullScreen_; }
    void setIsFullScreen(bool fullScreen);
    bool isProcessGif() const { return isProcessGif_; }
    // Locks the window around a GIF export: no close, transport, volume or export controls.
    void setIsProcessGif(bool processing);
    bool chromeVisible() const { return chromeVisible_; }
    // Where the pointer is, in the window's own coordinates (outside the window when it left).
    void pointerMoved(bool inside);

    // The export popover.
    void exportMenuAction();
    bool popoverShown() const;
    SaveAsPopover* popover() const { return popover_; }
    SaveAsPopOverController* popoverController() const { return controller_; }
    // The choice of a popover row: 0 MP3, 1 MP4, 2 GIF, 3 Others.
    void choose(int code);
    uint64_t type() const { return type_; }

    // The saves of the played file (PlayWindowExport): as MP3 (`mp3`) or MP4, and as a GIF of `fps` frames
    // a second at `size`, the window locked meanwhile. Files shorter than 1 s save nothing (false, and `done`
    // is not called); otherwise `done` is called once on the main thread.
    using SaveDone = std::function<void(const std::optional<QVError>& error)>;
    bool exportCopy(bool mp3, const QString& destination, SaveDone done);
    bool exportGif(const QString& destination, int fps, QSizeF size, SaveDone done);
    // The save panel of a choice (0 MP3, 1 MP4, 2 GIF), proposing saveName with the choice's extension.
    class QFileDialog* savePanel(int code);
    // What a choice runs, set by the exports' owner (the hand-over by default is PlayerHandOver's).
    void setExportHandler(std::function<void(PlayWindow*, int code)> handler) { exportHandler_ = std::move(handler); }
    // Sets PlayerHandOver's receiver to one told each handed-over file's path.
    static void setHandOver(std::function<void(const QString& path)> handOver);

    QToolButton* playBtn() const { return playBtn_; }
    QToolButton* prePlayBtn() const { return prePlayBtn_; }
    QToolButton* reseveBtn() const { return reseveBtn_; }
    QLabel* prePlayLbl() const { return prePlayLbl_; }
    QLabel* reseveLbl() const { return reseveLbl_; }
    // The text of the rate badge on show; empty when none shows.
    QString rateBadgeText() const;
    PlayRateBadge* rateBadge() const { return rateBadge_; }
    QLabel* timeLineLbl() const { return timeLineLbl_; }
    // The container of the time line and the transport controls.
    QWidget* timeLineCV() const { return timeLineCV_; }
    PlayerTimeLine* timeLine() const { return timeLine_; }
    // The bar.
    QWidget* timeLineView() const;
    QPushButton* exportBtn() const { return exportBtn_; }
    VolumeBtn* volumeBtn() const { return volumeBtn_; }
    PlayView* playView() const { return playView_; }

    void updateTimeLine();
    void updatePlayStatus() override;
    void showAlert();
    void hiddenAlert();

    // PlayerTimeLineClient.
    double timeLineDuration() const override { return duration(); }
    double timeLineCurrentTime() const override;
    bool timeLineIsPlaying() const override;
    void timeLinePause() override;
    void timeLineSeek(double seconds) override { seekTime(seconds); }
    void timeLineResume() override;
    bool timeLineIsProcessGif() const override { return isProcessGif_; }
    double timeLineWindowWidth() const override { return width(); }
    void timeLineDidRefresh(const PlayerTimeLineRules::Refresh& refresh) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The controls area: the time bar grows from 6 to 10 points while the pointer is over it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PlayWindow();
    bool setFileURL(const QString& path, const std::shared_ptr<const MediaAsset>& asset);
    void loadSettingView();
    void layoutControls();
    void setChromeVisible(bool visible);
    void applyRateLater();
    void clearData();
    double duration() const;
    void updateBarActive();

    QUrl fileURL_;
    QString filePath_;
    QString saveName_;
    QSizeF videoSize_;
    double fileDuration_ = 0; // as the probe found it
    float rate_ = 0;
    bool isAudio_ = false;
    bool isFullScreen_ = false;
    bool isProcessGif_ = false;
    bool chromeVisible_ = true;
    bool cleared_ = false;
    bool barExpanded_ = false;
    uint64_t type_ = 0;
    std::shared_ptr<MediaPlayer> player_;
    std::shared_ptr<void> observer_;
    NotificationToken endToken_;
    std::function<void(PlayWindow*, int)> exportHandler_;
    // A choice of the popover: pauses a playing file and comes back 1/30 s later; otherwise opens the save
    // panel and saves to the chosen file, reporting a failure in an alert.
    void runChoice(int code);
    bool longEnoughToSave() const;

    PlayView* playView_ = nullptr;
    QWidget* controls_ = nullptr;
    QWidget* timeLineCV_ = nullptr;
    PlayerTimeLine* timeLine_ = nullptr;
    QToolButton* playBtn_ = nullptr;
    QToolButton* prePlayBtn_ = nullptr;
    QToolButton* reseveBtn_ = nullptr;
    QLabel* prePlayLbl_ = nullptr;
    QLabel* reseveLbl_ = nullptr;
    QLabel* timeLineLbl_ = nullptr;
    QLabel* audioTypeIcon_ = nullptr; // over the picture area of a file without pictures
    VolumeBtn* volumeBtn_ = nullptr;
    QPushButton* exportBtn_ = nullptr;
    SaveAsPopover* popover_ = nullptr;
    SaveAsPopOverController* controller_ = nullptr;
    QTimer badgeTimer_;
    PlayRateBadge* rateBadge_ = nullptr;
    QMetaObject::Connection stateConnection_;
    DispatchLifetime lifetime_;
};

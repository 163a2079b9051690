#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QTimer>

#include "controls/CustomWindow.h"
#include "foundation/NotificationCenter.h"

class MediaPlayer;
class PlayView;
class QLabel;
class QPushButton;
class QToolButton;
class SaveAsPopOverController;
class SaveAsPopover;
class VolumeBtn;

// The system-player window: one media file in a window of its own, played by the platform's MediaPlayer at
// 1x, 2x, 4x and backwards at the same speeds, with a time line, a speed badge, a volume button and an export
// button whose popover offers MP4/GIF (MP3 for sound files) and "Others" (the hand-over to the conversion
// list). The chrome (title strip and controls) hides when the pointer leaves the window or the application
// goes inactive, except in full screen and during a GIF export. Every accepted window stays in a
// process-wide list until it closes; a closed window deletes itself. Main thread.
class PlayWindow : public CustomWindow {
public:
    static constexpr double kControlsHeight = 80;
    static constexpr int kSpeedDelayMs = 33; // a new speed applies 1/30 s after the press
    static constexpr int kBadgeMs = 2000;
    static constexpr int kDamagedAlertMs = 300;
    static constexpr const char* kStatusNotification = "kPlayWindowStatueUpdateNotificationKey";

    // The one test every opener uses: the media layer reports a duration above 0 for the file.
    static double systemDuration(const QString& path);
    static bool systemReportsDuration(const QString& path) { return systemDuration(path) > 0; }

    // A new window for the file, not yet shown; null when the file was refused (no media, or under 1 s:
    // the damaged-file alert follows 0.3 s later).
    static PlayWindow* windowWithFile(const QString& path);
    static bool hasPlayWindow() { return !openWindows().isEmpty(); }
    static const QList<PlayWindow*>& openWindows();

    // The openers' steps: a file the media layer gives a duration opens here (shown, `recent` told its path,
    // autoPlay 1 s later); any other goes to `otherwise` (the engine player window). Answers the window
    // opened here, or null.
    static PlayWindow* openFile(const QString& path, const std::function<void(const QString&)>& otherwise,
                                const std::function<void(const QString&)>& recent = {});
    static constexpr int kAutoPlayMs = 1000;

    ~PlayWindow() override;

    const QString& fileURL() const { return fileURL_; }
    const QString& saveName() const { return saveName_; }
    QSizeF videoSize() const { return videoSize_; }
    float rate() const { return rate_; }
    const std::shared_ptr<MediaPlayer>& player() const { return player_; }
    bool isAudio() const { return isAudio_; }
    bool isPlaying() const;

    // Starts at rate 1 when not playing.
    void autoPlay();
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
    // What a choice runs, set by the exports' owner (the hand-over by default is PlayerHandOver's).
    void setExportHandler(std::function<void(PlayWindow*, int code)> handler) { exportHandler_ = std::move(handler); }
    // Sets PlayerHandOver's receiver to one told each handed-over file's path.
    static void setHandOver(std::function<void(const QString& path)> handOver);

    QToolButton* playBtn() const { return playBtn_; }
    QToolButton* prePlayBtn() const { return prePlayBtn_; }
    QToolButton* reseveBtn() const { return reseveBtn_; }
    QLabel* prePlayLbl() const { return prePlayLbl_; }
    QLabel* reseveLbl() const { return reseveLbl_; }
    QLabel* timeLineLbl() const { return timeLineLbl_; }
    QWidget* timeLineCV() const { return timeLineCV_; }
    QWidget* timeLineView() const { return timeLineView_; }
    QPushButton* exportBtn() const { return exportBtn_; }
    VolumeBtn* volumeBtn() const { return volumeBtn_; }
    PlayView* playView() const { return playView_; }

    void updateTimeLine();
    void updatePlayStatus();
    void showAlert();
    void hiddenAlert();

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
    bool setFileURL(const QString& path);
    void loadSettingView();
    void layoutControls();
    void setChromeVisible(bool visible);
    void applyRateLater();
    void clearData();
    double duration() const;

    QString fileURL_;
    QString saveName_;
    QSizeF videoSize_;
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

    PlayView* playView_ = nullptr;
    QWidget* controls_ = nullptr;
    QWidget* timeLineCV_ = nullptr;
    QWidget* timeLineView_ = nullptr;
    QWidget* timeLineProgressView_ = nullptr;
    QToolButton* playBtn_ = nullptr;
    QToolButton* prePlayBtn_ = nullptr;
    QToolButton* reseveBtn_ = nullptr;
    QLabel* prePlayLbl_ = nullptr;
    QLabel* reseveLbl_ = nullptr;
    QLabel* timeLineLbl_ = nullptr;
    VolumeBtn* volumeBtn_ = nullptr;
    QPushButton* exportBtn_ = nullptr;
    SaveAsPopover* popover_ = nullptr;
    SaveAsPopOverController* controller_ = nullptr;
    QTimer badgeTimer_;
    QMetaObject::Connection stateConnection_;
};

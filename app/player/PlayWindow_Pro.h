#pragma once

#include <limits>
#include <memory>

#include <QSizeF>
#include <QString>
#include <QUrl>

#include "app/player/AbstractPlayWindow.h"
#include "app/player/PlayWindowProRules.h"
#include "app/player/PlayerTimeLineClient.h"
#include "app/player/QVPlayerView.h"
#include "foundation/DispatchLifetime.h"

class LyricView;
class PlayWindowProExport;
class PlayerTimeLine;
class QGraphicsOpacityEffect;
class QLabel;
class QToolButton;
class QTimer;
class QVSource;
class VolumeBtn;

// The engine player window: plays one file on a QVPlayerView at 1, 2 and 4 times forwards and backwards (a
// badge beside the button shows 2x or 4x for 2 s) with a volume button over the project's volume, answers the space key of the whole application, keeps its
// frame at the picture's aspect within the screen, and hides its title bar and time line while the pointer
// is outside it (not in full screen, nor during a drag on the time line). Each opened file gets a new window; a refused file gives none and a
// "The video file is damaged." alert 0.3 s later. Owned by the opener (it deletes itself when closed).
// Main thread.
class PlayRateBadge;
class PlayWindow_Pro : public AbstractPlayWindow, public QVPlayerViewDelegate, public PlayerTimeLineClient {
public:
    static constexpr int kSettingHeight = 44;
    static constexpr int kAlertDelayMs = 300;
    static constexpr int kBadgeMs = 2000;
    // After a seek the window looks this often, for at most this long (beyond the reader's own bound on a
    // decode), for the picture the seek brought.
    static constexpr int kLandingPollMs = 30;
    static constexpr int kLandingWaitMs = 12000;

    // A new window for the file, or null when it was refused.
    static PlayWindow_Pro* windowWithFile(const QUrl& fileURL);
    // The same for a clip made off the main thread (PlayerOpening): nothing is opened here.
    static PlayWindow_Pro* windowWithClip(const QUrl& fileURL, std::shared_ptr<QVSource> clip);
    // A window that shows the file's name and "Opening..." while its file is opened elsewhere; then
    // setFileURL with the clip, or showOpenFailure with the reason.
    static PlayWindow_Pro* loadingWindow(const QUrl& fileURL);
    static bool hasPlayWindow() { return true; }

    PlayWindow_Pro();
    ~PlayWindow_Pro() override;

    const QUrl& fileURL() const override { return fileURL_; }
    // Makes the file's clip here, on the calling thread (PlayerOpening makes it on a worker instead).
    void setFileURL(const QUrl& url);
    // The file with its clip made already; a null clip refuses the file (the window closes, the alert follows).
    void setFileURL(const QUrl& url, std::shared_ptr<QVSource> clip);
    // The loading state's text becomes the reason; the window stays until it is closed.
    void showOpenFailure(const QString& reason);
    bool isLoading() const { return loading_; }
    // "Opening..." while loading, then the reason of a failed open; empty once a file shows.
    QString loadingText() const;
    const QString& saveName() const { return saveName_; }
    QVPlayerView* playView() const { return playView_; }
    float rate() const { return rate_; }
    QSizeF videoSize() const { return videoSize_; }
    bool isAudio() const { return isAudio_; }
    bool isFullScreenMode() const { return isFullScreen_; }
    bool isProcessGif() const { return isProcessGif_; }
    void setIsProcessGif(bool processing) { isProcessGif_ = processing; }

    void setIsVisible(bool visible);
    void playAction();
    void prePlayAction();
    void reservePlayAction();
    void autoPlay() override;
    void updatePlayStatus() override;
    void showAlert();
    void hiddenAlert();

    QSizeF fixSizeWithSize(QSizeF size) const;
    static QStringList itemsForVideoSize(QSizeF size) { return PlayWindowProRules::itemsForVideoSize(size); }

    // The hover handling for a pointer at a point in this window (y down).
    void hoverAt(QPointF windowPoint);

    void playerView(QVPlayerView* view, double time, bool isEnd) override;

    PlayerTimeLine* timeLine() const { return timeLineCV_; }
    QWidget* settingCV() const { return settingCV_; }
    QToolButton* playBtn() const { return playBtn_; }
    QToolButton* prePlayBtn() const { return prePlayBtn_; }
    QToolButton* reseveBtn() const { return reseveBtn_; }
    QToolButton* exportBtn() const { return exportBtn_; }
    VolumeBtn* volumeBtn() const { return volumeBtn_; }
    QLabel* prePlayLbl() const { return prePlayLbl_; }
    QLabel* reseveLbl() const { return reseveLbl_; }
    // The text of the rate badge on show; empty when none shows.
    QString rateBadgeText() const;
    PlayRateBadge* rateBadge() const { return rateBadge_; }
    QLabel* timeLineLbl() const { return timeLineLbl_; }
    QLabel* audioTypeIcon() const { return audioTypeIcon_; }
    double exportButtonAlpha() const;
    LyricView* lyricView() const { return lyricView_; }
    QStringList qualityItems() const { return qualityItems_; }
    // The Save As button's pop-over and exports.
    PlayWindowProExport* exporter() const { return exporter_; }

    // PlayerTimeLineClient.
    double timeLineDuration() const override;
    double timeLineCurrentTime() const override;
    bool timeLineIsPlaying() const override;
    void timeLinePause() override;
    void timeLineSeek(double seconds) override;
    void timeLineResume() override;
    bool timeLineIsProcessGif() const override { return isProcessGif_; }
    double timeLineWindowWidth() const override { return width(); }
    void timeLineDidRefresh(const PlayerTimeLineRules::Refresh& refresh) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void layoutViews();
    void cleanUp(bool takeOutPlayer);
    void refuseFile();
    void startPlayback(float rate, bool rewind);
    void applyRate(bool rewind);
    // A seek that cannot land: once the file's reader has answered the seek's time with a picture of
    // another time (the file's pictures end before it, or its demuxer could not go there), that picture's
    // time is the time shown and the place play goes on from.
    void watchLanding(double seconds);
    void checkLanding();
    // A file cut short: once its reader has handed out the last picture, well before the stated length,
    // play ends at that picture's end. NaN while not known.
    void noteContentEnd();
    double playEnd() const;
    void showTime(double seconds);

    QUrl fileURL_;
    QString saveName_;
    QVPlayerView* playView_ = nullptr;
    float rate_ = 1;
    QSizeF videoSize_;
    bool isAudio_ = false;
    bool isFullScreen_ = false;
    bool isProcessGif_ = false;
    bool resizing_ = false;
    int monitor_ = 0;
    QStringList qualityItems_;

    QWidget* playAreaBox_ = nullptr;
    QLabel* audioTypeIcon_ = nullptr;
    QLabel* loadingLbl_ = nullptr; // "Opening..." or why the file did not open
    bool loading_ = false;
    QWidget* settingCV_ = nullptr;
    QWidget* settingBG_ = nullptr;
    QToolButton* playBtn_ = nullptr;
    QToolButton* prePlayBtn_ = nullptr;
    QToolButton* reseveBtn_ = nullptr;
    QToolButton* exportBtn_ = nullptr;
    VolumeBtn* volumeBtn_ = nullptr;
    QGraphicsOpacityEffect* exportFade_ = nullptr;
    QLabel* prePlayLbl_ = nullptr;
    QLabel* reseveLbl_ = nullptr;
    QLabel* timeLineLbl_ = nullptr;
    LyricView* lyricView_ = nullptr;
    PlayerTimeLine* timeLineCV_ = nullptr;
    QTimer* badgeTimer_ = nullptr;
    PlayRateBadge* rateBadge_ = nullptr;
    PlayWindowProExport* exporter_ = nullptr;
    QTimer* landingTimer_ = nullptr;
    double landingAsked_ = 0;
    int landingPolls_ = 0;
    double contentEnd_ = std::numeric_limits<double>::quiet_NaN();
    DispatchLifetime lifetime_;
};

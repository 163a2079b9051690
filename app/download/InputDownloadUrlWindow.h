#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include "download/VideoDownloadTool.h"
#include "foundation/DispatchLifetime.h"
#include "foundation/NotificationCenter.h"

class QLabel;
class QPushButton;
class QBaseTextField;
class DownloadInfoWindow;
class VPVideoInfo;

// The link entry window: takes a web video link from its field (typed, pasted, or put there from the
// clipboard by the paste watcher), tests it, offers to restart an earlier download of the same link, looks it
// up with the downloader program (Cancel, above the busy overlay, stops the look-up and its program) and, when
// the video has streams (or the link's several videos have), closes and opens the stream chooser modally 0.3 s
// later. Return pressed in any window of the application confirms it while it is visible; any
// window's close ends the innermost modal run (that is how the chooser's run ends).
//
// Each owner makes one with window() and keeps it (the main window through showDownloadWindowOn, which the
// shell's showDownloadWindow calls); closing only hides it. Main thread.
class InputDownloadUrlWindow : public QWidget {
public:
    static constexpr int kWidth = 512;
    static constexpr int kHeight = 184;
    static constexpr double kChooserDelaySeconds = 0.3;

    static InputDownloadUrlWindow* window(QWidget* parent = nullptr);
    // The main window's showDownloadWindow: the window kept for `mainWindow` (made and titled the first time),
    // 512 x 184 centred on it, shown above it with the text left in its field.
    static InputDownloadUrlWindow* showDownloadWindowOn(QWidget* mainWindow);
    ~InputDownloadUrlWindow() override;

    void confirmAction();
    void cancelAction();
    static bool isHttpUrl(const QString& text);
    bool checkDownloadFileIsExist() const;
    void redownload();
    void deleteExistFile();
    void phraseAction();
    void setSystemCloseMiniaturiazeAndZoomButtonsHide(bool hide);

    // The chooser most recently opened by a link window.
    static DownloadInfoWindow* lastChooser();

    QBaseTextField* inputField() const { return inputField_; }
    QLabel* tipLabel() const { return tipLabel_; }
    QPushButton* confirmView() const { return confirmView_; }
    QPushButton* cancelView() const { return cancelView_; }
    QWidget* contentView() const { return contentView_; }
    float retryCount() const { return retryCount_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    explicit InputDownloadUrlWindow(QWidget* parent);
    void awakeFromNib();
    void lookUpFinished(const std::optional<QVariantMap>& info, const QString& link, VideoDownloadTool::Program program,
                        const std::optional<QVError>& error);
    // Removes the title's stale download folder unless a task of either list downloads into it.
    static void removeStaleFolder(const QString& title);
    static void openChooser(const QList<std::shared_ptr<VPVideoInfo>>& entries, const QString& link);

    QWidget* contentView_ = nullptr;
    QWidget* inputView_ = nullptr;
    QBaseTextField* inputField_ = nullptr;
    QLabel* tipLabel_ = nullptr;
    QPushButton* confirmView_ = nullptr;
    QPushButton* cancelView_ = nullptr;
    float retryCount_ = 0;
    // The look-up under way, which Cancel stops.
    std::shared_ptr<VideoDownloadTool::LookUp> lookUp_;
    NotificationToken willCloseObserver_;
    // The key event seen last, so a Return passed from the field to its parents confirms once.
    const void* lastKeyEvent_ = nullptr;
    quint64 lastKeyTimestamp_ = 0;
    DispatchLifetime lifetime_;
};

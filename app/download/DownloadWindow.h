#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "foundation/DispatchLifetime.h"
#include "foundation/QVError.h"

class DownloadTask;
class QBaseTextField;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVProject;
class VPStreamInfo;
class VPVideoInfo;
class VideoLoginWindow;

// The project download window: a page link looked up through the link-parsing service (VideoLinkPhrase),
// with the site login window as a fallback when the service needs a member's cookies; the site, the title,
// the video and audio streams in two lists, and Start/Pause of a download task with a progress line. When the
// task ends it shows "Download Finished" or "Download Failed"; a finished download whose parts are on disk
// as video<i>.<ext> and audio<i>.<ext> becomes an editing project handed to the handler.
//
// One shared window (window()), living as long as the application; the shell opens it with
// showDownloadWindow(). Main thread; the task's progress arrives on any thread and is moved to the main queue.
class DownloadWindow : public QWidget {
public:
    using ProjectHandler = std::function<void(const std::shared_ptr<QVProject>& project)>;
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 300;

    static DownloadWindow* window();
    // The shell's showDownloadWindow: the shared window with a handler that ignores the project, shown.
    static DownloadWindow* showDownloadWindow();
    ~DownloadWindow() override;

    void downloadAction();
    void phraseAction();
    void loginAction();
    void setVideoInfo(const std::shared_ptr<VPVideoInfo>& info);
    void startAction();
    static QString projectPathForVideoInfo(const VPVideoInfo& info);
    // The project of a finished download: the chosen video stream's parts <folder>/video<i>.<ext> that have
    // a picture, then the chosen audio stream's parts <folder>/audio<i>.<ext> of 1 s or more one after the
    // other; saved in its project folder. None when no such part exists.
    static std::shared_ptr<QVProject> projectWithParts(const VPVideoInfo& info, const QString& folder);

    // A list item: quality and size in MiB, "%@(%.2fMB)".
    static QString itemText(const VPStreamInfo& stream);
    // The progress line for fraction f, total bytes and rate in bytes per second; a rate of 0 leaves the time
    // left out.
    static QString progressText(float fraction, float total, float rate);

    ProjectHandler hander() const { return hander_; }
    void setHander(ProjectHandler handler) { hander_ = std::move(handler); }
    std::shared_ptr<VPVideoInfo> videoInfo() const { return videoInfo_; }
    std::shared_ptr<DownloadTask> task() const { return task_; }
    QBaseTextField* urlTF() const { return urlTF_; }
    QPushButton* donwloadBtn() const { return donwloadBtn_; }
    QLabel* titleTF() const { return titleTF_; }
    QLabel* platformTF() const { return platformTF_; }
    QComboBox* videosBtn() const { return videosBtn_; }
    QComboBox* audiosBtn() const { return audiosBtn_; }
    QPushButton* startBtn() const { return startBtn_; }
    QLabel* progressLbl() const { return progressLbl_; }
    QProgressBar* progressIndicator() const { return progressIndicator_; }
    // The site login window of the current login fallback, if open.
    VideoLoginWindow* loginWindow() const { return loginWindow_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    DownloadWindow();
    void lookUpFinished(const std::shared_ptr<VPVideoInfo>& info, const std::optional<QVError>& error, bool afterLogin);
    void taskFinished(const std::shared_ptr<DownloadTask>& task, const std::shared_ptr<VPVideoInfo>& info,
                      const QString& folder, const std::optional<QVError>& error);
    void showStartTitle(bool running);

    ProjectHandler hander_;
    std::shared_ptr<VPVideoInfo> videoInfo_;
    std::shared_ptr<DownloadTask> task_;
    QWidget* content_ = nullptr;
    QBaseTextField* urlTF_ = nullptr;
    QPushButton* donwloadBtn_ = nullptr;
    QLabel* titleTF_ = nullptr;
    QLabel* platformTF_ = nullptr;
    QComboBox* videosBtn_ = nullptr;
    QComboBox* audiosBtn_ = nullptr;
    QPushButton* startBtn_ = nullptr;
    QLabel* progressLbl_ = nullptr;
    QProgressBar* progressIndicator_ = nullptr;
    QPointer<VideoLoginWindow> loginWindow_;
    // Only the newest look-up shows its result.
    quint64 lookUpGeneration_ = 0;
    DispatchLifetime lifetime_;
};

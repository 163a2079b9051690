#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "download/VideoDownloadTool.h"
#include "foundation/QVError.h"

class QVSource;
class VPVideoInfo;

inline constexpr char kDownloadProgressChangeNotification[] = "kDownloadProgressChangeNotification";
inline constexpr char kDownloadFinishNotification[] = "kDownloadFinishNotification";
inline constexpr char kDownloadFailedNotification[] = "kDownloadFailedNotification";
// Posted with the task as sender when a run starts, when it is paused and when a paused run has ended: what a
// restart needs of the download has changed (main thread).
inline constexpr char kDownloadStateChangeNotification[] = "kDownloadStateChangeNotification";
// Posted with the task as sender once the picture of its video has been fetched (main thread).
inline constexpr char kDownloadThumbnailChangeNoti[] = "kDownloadThumbnailChangeNoti";
// The user-info key of the finish notification: the task's page link.
inline constexpr char kDownloadUrlKey[] = "url";
// The failure notification's user-info key: why the download failed.
inline constexpr char kDownloadErrorKey[] = "error";
inline constexpr char kDownloadVpVideoInfo[] = "kDownloadVpVideoInfo";
// The saved entry's keys beside the description: what a download needs to go on after a restart.
inline constexpr char kDownloadTaskLinkKey[] = "originalUrlLink";
inline constexpr char kDownloadTaskSelectIndexKey[] = "selectIndex";
inline constexpr char kDownloadTaskStateKey[] = "state";
inline constexpr char kDownloadTaskFileKey[] = "downloadFile";
inline constexpr char kDownloadTaskReasonKey[] = "failureReason";
// Seconds a paused program has to end after its interrupt before it is terminated.
inline constexpr double kDownloadPauseGraceSeconds = 10.0;

// Download states.
inline constexpr quint64 kDownloadStateDownloading = 0;
inline constexpr quint64 kDownloadStateFailed = 1;
inline constexpr quint64 kDownloadStateWaiting = 2;
inline constexpr quint64 kDownloadStatePaused = 3;
inline constexpr quint64 kDownloadStateAdded = 5;

// One download of one chosen stream of an online video: runs a downloader program as a child process (in a
// group of its own), follows the progress by the size of what has landed on disk, pauses by interrupting the
// program and resumes by running it again with the same arguments, stops it on request, merges the second
// program's parts into one file and reports by notifications ("kDownloadProgressChangeNotification" and
// "kDownloadFailedNotification" with the task as sender, "kDownloadFinishNotification" with the task as
// sender and {"url": originalUrlLink}).
//
// Every run has its own identity: output and end reports act for the current run only; a paused or cancelled
// run's end posts nothing, and a cancelled run neither merges nor finishes. A run that ends with a failing
// status or without its file sets state 1 and posts the failure with {"error": why}. Each end calls
// `complention` once. Which program runs and what it is told comes from the description's program
// (DownloaderProgram); a program that prints its progress is followed by its lines, any other by the size on
// disk.
//
// Shared (std::shared_ptr; the download manager keeps it in its lists). Lives on the main thread: start,
// pause and cancel are called there and the program's output and end are handed there. `state` and the
// progress values may be read from any thread.
class DownloadTask : public std::enable_shared_from_this<DownloadTask> {
public:
    using ProgressBlock = std::function<void(float fraction, float total, float rate)>;
    // The description, the run's download folder, and the error of a failed, cancelled or unmerged download.
    using CompletionBlock = std::function<void(const std::shared_ptr<VPVideoInfo>& videoInfo, const QString& folder,
                                               const std::optional<QVError>& error)>;

    static std::shared_ptr<DownloadTask> taskForVideoInfo(std::shared_ptr<VPVideoInfo> videoInfo);
    ~DownloadTask();
    DownloadTask(const DownloadTask&) = delete;
    DownloadTask& operator=(const DownloadTask&) = delete;

    // {"kDownloadVpVideoInfo": the description's saved form (its sizes the task's progress), with the link,
    // the chosen row, the state, the file being written and the last failure's reason}, or an empty
    // dictionary without a description.
    QVariantMap info() const;
    // A task from such an entry: one that was running comes back paused, to resume from what is on disk (its
    // progress that of its partial file).
    static std::shared_ptr<DownloadTask> taskForSavedInfo(const QVariantMap& entry);

    // Starts a run and sets state 0. Does nothing while a run lives, except that a resume of a paused run
    // that has not ended yet starts the new run once the old one has ended.
    void start();
    // State 3, then the interrupt to the running program (terminated after kDownloadPauseGraceSeconds when
    // it has not ended by then).
    void pause();
    // Terminates the running program (killed after kDownloadPauseGraceSeconds); its end then merges and posts
    // nothing, and the partial files go (also those of a download that is not running), even when nothing
    // else holds the task by then. The state is left.
    void cancel();
    // The application ends: the running program is terminated and its partial files stay, the state is left
    // (a saved download that was running comes back paused). Its end posts nothing.
    void endForQuit();
    // Whether a run of the program lives (started and its end not yet handled).
    bool isRunning() const;

    void updateStatusWithProgress(double fraction, qint64 totalSize, double rate);
    // Merges downloaded parts into `outputPath`: a video part with one audio part muxed, parts without audio
    // joined in order, anything else no merge. On success the task's download folder is removed.
    void combineDownloadFiels(const QStringList& paths, const QString& outputPath,
                              std::function<void(const std::optional<QVError>&)> done = nullptr);
    static qint64 fileSize(const QString& path);
    static QString createOutputPath(const QString& title, const QString& ext);
    QString projectPath() const;

    std::shared_ptr<VPVideoInfo> videoInfo() const { return videoInfo_; }
    void setVideoInfo(std::shared_ptr<VPVideoInfo> v) { videoInfo_ = std::move(v); }
    QString originalUrlLink() const { return originalUrlLink_; }
    void setOriginalUrlLink(const QString& link) { originalUrlLink_ = link; }
    quint64 maxDownloadCount() const { return maxDownloadCount_; }
    void setProgress(ProgressBlock block) { progress_ = std::move(block); }
    void setComplention(CompletionBlock block) { complention_ = std::move(block); }
    quint64 state() const { return state_; }
    void setState(quint64 state) { state_ = state; }
    qint64 selectIndex() const { return selectIndex_; }
    void setSelectIndex(qint64 index) { selectIndex_ = index; }
    std::shared_ptr<QVSource> videoSource() const { return videoSource_; }
    void setVideoSource(std::shared_ptr<QVSource> source) { videoSource_ = std::move(source); }
    float currentProgress() const { return currentProgress_; }
    float total() const { return total_; }
    float rate() const { return rate_; }
    bool isConverting() const { return isConverting_; }
    // Why the last run failed (the program's last error line, or what kept it from starting); empty otherwise.
    QString failureReason() const { return failureReason_; }
    // The file the first program writes for this download, kept across runs so that a resume goes on with it.
    QString downloadFile() const { return downloadFile_; }
    // The row's picture of the video, fetched once per task (main thread).
    bool thumbnailRequested() const { return thumbnailRequested_; }
    void setThumbnailRequested(bool requested) { thumbnailRequested_ = requested; }
    QImage thumbnail() const { return thumbnail_; }
    void setThumbnail(const QImage& image) { thumbnail_ = image; }
    // Display state the rows keep on the task (main thread).
    QString stepString() const { return stepString_; }
    void setStepString(const QString& s) { stepString_ = s; }
    QString statusString() const { return statusString_; }
    void setStatusString(const QString& s) { statusString_ = s; }
    float progressConstant() const { return progressConstant_; }
    void setProgressConstant(float v) { progressConstant_ = v; }

    struct Run;

private:
    DownloadTask() = default;
    void fail(const QVError& error, const QString& folder);
    void handleOutput(quint64 generation, const QByteArray& output);
    void readLine(Run& run, const QString& line);
    void removePartialFiles(VideoDownloadTool::Program program, const QString& folder);
    void handleEnd(quint64 generation, bool normalExit, int exitCode);
    void finishRun(const std::shared_ptr<Run>& run, bool normalExit, int exitCode);
    void callComplention(const QString& folder, const std::optional<QVError>& error);
    void postStateChange();

    std::shared_ptr<VPVideoInfo> videoInfo_;
    QString originalUrlLink_;
    quint64 maxDownloadCount_ = 1;
    ProgressBlock progress_;
    CompletionBlock complention_;
    std::atomic<quint64> state_{kDownloadStateDownloading};
    qint64 selectIndex_ = 0;
    std::shared_ptr<QVSource> videoSource_;
    std::atomic<float> currentProgress_{0};
    std::atomic<float> total_{0};
    std::atomic<float> rate_{0};
    std::atomic<bool> isConverting_{false};
    QString stepString_;
    QString statusString_;
    float progressConstant_ = 0;
    QString failureReason_;
    QString downloadFile_;
    bool thumbnailRequested_ = false;
    QImage thumbnail_;

    // Main thread only: the current run and the number of the last one started.
    std::shared_ptr<Run> run_;
    quint64 generation_ = 0;
    bool restartPending_ = false;
    // Holds a cancelled task until its program has ended and its partial files are gone.
    std::shared_ptr<DownloadTask> keepUntilEnd_;
};

#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "foundation/QVError.h"

class QVSource;
class VPVideoInfo;

inline constexpr char kDownloadProgressChangeNotification[] = "kDownloadProgressChangeNotification";
inline constexpr char kDownloadFinishNotification[] = "kDownloadFinishNotification";
inline constexpr char kDownloadFailedNotification[] = "kDownloadFailedNotification";
// The user-info key of the finish notification: the task's page link.
inline constexpr char kDownloadUrlKey[] = "url";
inline constexpr char kDownloadVpVideoInfo[] = "kDownloadVpVideoInfo";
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
// status or without its file sets state 1 and posts the failure. Each end calls `complention` once.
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

    // {"kDownloadVpVideoInfo": the description's saved form}, or an empty dictionary without one.
    QVariantMap info() const;

    // Starts a run and sets state 0. Does nothing while a run lives, except that a resume of a paused run
    // that has not ended yet starts the new run once the old one has ended.
    void start();
    // State 3, then the interrupt to the running program (terminated after kDownloadPauseGraceSeconds when
    // it has not ended by then).
    void pause();
    // Terminates the running program; its end then merges and posts nothing. The state is left.
    void cancel();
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
    void handleOutput(quint64 generation);
    void handleEnd(quint64 generation, bool normalExit, int exitCode);
    void finishRun(const std::shared_ptr<Run>& run, bool normalExit, int exitCode);
    void callComplention(const QString& folder, const std::optional<QVError>& error);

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

    // Main thread only: the current run and the number of the last one started.
    std::shared_ptr<Run> run_;
    quint64 generation_ = 0;
    bool restartPending_ = false;
};

#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "foundation/DispatchLifetime.h"
#include "foundation/QVError.h"
#include "tasks/ConvertExport.h"

class ConvertTask;
class EditParams;
class QVProject;
class VideoParams;

// Notifications of the conversion queue, posted on the default centre from the main thread. The task ones
// carry the task (its raw pointer) as the sender.
inline constexpr char kConvertingFilesChangedNotification[] = "kConvertingFilesChangedNotification";
inline constexpr char kConvertStatusChangeNoti[] = "kConvertStatusChangeNoti";
inline constexpr char kConvertProgressChangeNotification[] = "kConvertProgressChangeNotification";
inline constexpr char kConvertFinishNotification[] = "kConvertFinishNotification";
inline constexpr char kConvertFailedNotification[] = "kConvertFailedNotification";

// Keys of the conversion queue's data file.
inline constexpr char kConvertDataGoableOutputParamsKey[] = "kConvertDataGoableOutputParamsKey";
inline constexpr char kConvertDataAudioGoableOutputParamsKey[] = "kConvertDataAudioGoableOutputParamsKey";
// The data file's own version mark: a file that holds it was written by this version and is kept as it is.
inline constexpr char kConvertDataFileVersionKey[] = "kConvertDataFileVersionKey";
inline constexpr int kConvertDataFileVersion = 1;
// The user-defaults key that older runs of this version set after their first-run reset; read only for a data
// file they wrote before it had a mark of its own.
inline constexpr char kConvertDataVersionKey[] = "Version1.1.2";

// The conversion queue: the task list, the waiting queue that converts one task at a time through the project
// export, cancel, the merge of every task into one file, and the notifications of every change. Also the store
// of the two global output settings (video, whose filePath is the output folder,
// and audio) in "Quellix Converter Converter.data" of the product folder, the first-run reset to the preset
// store's defaults (decided by the data file's own version mark, never by the settings file alone), the start-up purge of the project store and the naming of new tasks' output files.
// One shared instance (defaultManager); tests may make their own. Main thread only.
class ConvertDataManager {
public:
    static ConvertDataManager& defaultManager();

    using ListChangeBlock = std::function<void()>;
    using ProgressBlock = std::function<void(const std::shared_ptr<ConvertTask>& task, float progress)>;
    using CompletionBlock = std::function<void(const std::shared_ptr<ConvertTask>& task, const QString& outputPath,
                                               bool success, const std::optional<QVError>& error)>;
    using MergeProgressBlock = std::function<void(float progress, float secondsLeft)>;
    using MergeCompletionBlock = std::function<void(const QString& outputPath, const std::optional<QVError>& error)>;

    // Runs loadData.
    ConvertDataManager();
    ~ConvertDataManager();
    ConvertDataManager(const ConvertDataManager&) = delete;
    ConvertDataManager& operator=(const ConvertDataManager&) = delete;

    // ---- the task list and the waiting queue ----

    // Inserts the task at the front of the list unless it is there already; saves (the file is written on a
    // later turn off the main thread, saveDataLater).
    void addTask(const std::shared_ptr<ConvertTask>& task);
    // Takes the task out of the list (and out of the waiting queue, cancelling it when it runs), deletes its
    // project; saves as addTask does.
    void removeTask(const std::shared_ptr<ConvertTask>& task);
    void exchangeTaskAtIndex(qsizetype a, qsizetype b);
    void moveTaskWithIndex(qsizetype from, qsizetype to);
    // Queues the task and starts it when nothing runs.
    void startConvertWithTask(const std::shared_ptr<ConvertTask>& task);
    // Starts the export of one task (no project: nothing; already running: nothing).
    void beginConvertWithTask(const std::shared_ptr<ConvertTask>& task);
    void cancelConvertWithTask(const std::shared_ptr<ConvertTask>& task);
    void cancelAllConvertTasks();
    bool convertFinish() const { return waitingConvertTasks.isEmpty(); }

    // A new task for the file at the front of the list; no settings means the global video setting object.
    std::shared_ptr<ConvertTask> createTaskWithFilePath(const QString& path,
                                                        std::shared_ptr<VideoParams> outputParams = nullptr);
    // validTaskFileNameFromOriginalName against the names of the task list.
    QString validTaskFileNameFromOriginalName(const QString& name) const;

    // ---- merge into one file ----

    // Copies every task's project, refits it to the settings' size and hands the copies to a new merge job;
    // the result arrives through the two merge blocks. Changes the settings' video bit rate as the rules say.
    void CombineToOneProjWithParams(const std::shared_ptr<VideoParams>& settings);
    // Stops the running merge: its completion block gets the failure once and the output is removed.
    void cancelCombine();
    // Refits the frames of the project's clips and overlays from a canvas of `oldVideoSize` to `sourcesFrame`;
    // a frame without area is left as it is.
    static void updateProject(QVProject& project, const QSizeF& sourcesFrame, const QSizeF& oldVideoSize);
    // Takes its arguments and does nothing: merges go through CombineToOneProjWithParams.
    void combineToOneProjWithParams(const std::shared_ptr<VideoParams>&, MergeProgressBlock, MergeCompletionBlock) {}

    // How exports and merge jobs are made (the engine's project export and convert facade); tests give fakes.
    // Without a factory a start fails with a reported error.
    void setExportFactory(ConvertExportFactory factory) { exportFactory_ = std::move(factory); }
    void setMergeFactory(ConvertMergeFactory factory) { mergeFactory_ = std::move(factory); }
    // Seconds before the next waiting task starts after a cancel of the running one (0.5).
    void setRestartDelay(double seconds) { restartDelay_ = seconds; }
    // The bytes free in a folder (none when unknown); the volume's own figure unless a test gives another.
    using FreeSpaceQuery = std::function<std::optional<qint64>(const QString& folder)>;
    void setFreeSpaceQuery(FreeSpaceQuery query) { freeSpace_ = std::move(query); }
    static std::optional<qint64> volumeFreeSpace(const QString& folder);
    // The bytes the task's output is expected to take: its bit rates over the project's length; 0 when unknown.
    static qint64 estimatedOutputBytes(const ConvertTask& task);

    // The data file's path; creates its folder.
    static QString convertDataPath();
    // Reads the global settings (or resets them to the "MP4" and "MP3" defaults on this version's first run,
    // or when the file or an entry is missing; a damaged file is kept aside as ".bad"), gives the video setting
    // the default output folder when it has none; while this process holds the InstanceLock, empties the
    // project store's folder and removes what unfinished runs left behind (partial outputs in the output
    // folder, the export's temporary files).
    void loadData();
    // Writes the two global settings atomically; false when the write failed (the old file is kept).
    bool saveData();
    // Removes the hidden unfinished outputs a run that ended without finishing (a crash) left in `folder`:
    // plain files named ".<name>.partial-<8 hex digits>[.<ext>]", as the queue names them. Answers how many.
    static int removeStalePartialFiles(const QString& folder);

    // A new output base name "<name>-custom-<n>" that no task in `taskFileNames` and no file of the global
    // output folder (compared without its extension) holds. The name is first made safe as a single file
    // name: no folder separators, control characters or NUL, no leading "-" or ".", at most 200 bytes.
    QString validTaskFileNameFromOriginalName(const QString& name, const QStringList& taskFileNames) const;
    // The name as a safe single file name (see above); "Untitled" when nothing is left.
    static QString safeFileBaseName(const QString& name);

    std::shared_ptr<VideoParams> goableOutputParams;
    std::shared_ptr<VideoParams> goableAudioOutputParams;

    QList<std::shared_ptr<ConvertTask>> convertTasks;        // index 0 is the newest
    QList<std::shared_ptr<ConvertTask>> waitingConvertTasks; // first in, first out; the running task first
    bool isConverting = false;
    bool iscombining = false;
    bool parmasAreEditing = false;
    std::shared_ptr<EditParams> editParams;
    std::shared_ptr<ConvertMergeJob> combineConvert;
    std::shared_ptr<ConvertMergeJob> strongConvert;
    ListChangeBlock convertListChangeHandle;
    ProgressBlock convertProgressHander;
    CompletionBlock convertComplentionHander;
    MergeProgressBlock convertMergeProgressHander;
    MergeCompletionBlock convertMergeComplentionHander;

private:
    // The data file's contents: the version mark and the two global settings.
    QVariantMap dataFile() const;
    // saveData with the file written off the main thread (LatestFileWriter): the settings are taken now.
    void saveDataLater();
    void post(const char* name, const ConvertTask* task = nullptr);
    void listChanged();
    bool removeFromWaiting(const std::shared_ptr<ConvertTask>& task);
    // Gives the memory a finished export freed back to the system, a moment after the end (the job's last
    // owner may be its own thread) and only while no export runs.
    void scheduleMemoryTrim();
    std::shared_ptr<ConvertTask> nextStartableTask() const;
    QString outputPathForTask(ConvertTask& task) const;
    void exportEnded(const std::weak_ptr<ConvertTask>& weakTask, quint64 generation, const QString& outputPath,
                     const QString& partialPath, bool success, const std::optional<QVError>& error);

    // Why the task cannot start for want of room in the output or the temporary folder.
    std::optional<QVError> lackOfSpace(const ConvertTask& task, const QString& outputPath) const;

    ConvertExportFactory exportFactory_;
    ConvertMergeFactory mergeFactory_;
    FreeSpaceQuery freeSpace_ = &ConvertDataManager::volumeFreeSpace;
    double restartDelay_ = 0.5;
    // Inside a cancel of the running export: an export that reports its end from its cancel is heard on a
    // later turn of the main queue, not inside the cancel.
    bool cancelling_ = false;
    // Blocks that outlive this object (export reports, delayed starts) check this lifetime before they run.
    DispatchLifetime lifetime_;
};

#pragma once

#include <memory>
#include <optional>

#include <QImage>
#include <QString>
#include <QVariantMap>

#include "foundation/QVError.h"

class ConvertExport;
class EditParams;
class QVProject;
class QVSource;
class TaskWatermarkModel;
class VideoParams;

// Keys of a task's dictionary form.
inline constexpr char kConvertTaskFileNameKey[] = "kConvertTaskFileNameKey";
inline constexpr char kConvertTaskProjectPathKey[] = "kConvertTaskProjectPathKey";
inline constexpr char kConvertTaskFilePathKey[] = "kConvertTaskFilePathKey";
inline constexpr char kConvertTaskOutputParamsKey[] = "kConvertTaskOutputParamsKey";
inline constexpr char kConvertTaskEditParamsKey[] = "kConvertTaskEditParamsKey";
inline constexpr char kConvertTaskInputParamsKey[] = "kConvertTaskInputParamsKey";
inline constexpr char kConvertTaskStatusKey[] = "kConvertTaskStatusKey";
inline constexpr char kConvertTaskEnableKey[] = "kConvertTaskEnableKey";

// One conversion job of the conversion list: the source file, the project the export renders, the probed
// input and the chosen output settings, the state with progress, and the export of its latest start.
// Shared by identity (std::shared_ptr); main thread only.
class ConvertTask {
public:
    // States of `status`.
    enum Status : qint32 { kReady = 0, kWaiting = 1, kConverting = 2, kFinished = 3, kFailed = 4 };

    ConvertTask();
    ~ConvertTask();

    // A task for the file; no output settings means the global video setting object of the shared queue.
    static std::shared_ptr<ConvertTask> taskWithFilePath(const QString& path,
                                                         std::shared_ptr<VideoParams> outputParams = nullptr);
    static std::shared_ptr<ConvertTask> taskWithProject(std::shared_ptr<QVProject> project,
                                                        std::shared_ptr<VideoParams> outputParams = nullptr);
    static std::shared_ptr<ConvertTask> taskWithSource(std::shared_ptr<QVSource> source,
                                                       std::shared_ptr<VideoParams> outputParams = nullptr);
    // A task from its dictionary form: a finished task comes back finished, any other ready.
    static std::shared_ptr<ConvertTask> taskWithInfo(const QVariantMap& info);

    // A project with a positive duration, or an existing file with a video or audio extension of the catalogue.
    bool supportFile() const;
    bool canConvert() const { return supportFile(); }
    // Deletes the task's project and the project-store folder named after fileName (a single name only).
    void removeCacheSources();
    // The local date and time as "yyyyMMddHHmmss".
    static QString curDateString();
    QVariantMap info() const;

    bool isConfigData = false;
    bool isConvertCancel = false;
    qint32 status = kReady;
    float progress = 0;
    float remainingTime = 0;
    QString fileName;
    QString filePath;
    std::shared_ptr<VideoParams> inputParams;
    std::shared_ptr<VideoParams> outputParams;
    QImage thumbImg;
    std::shared_ptr<QVProject> project;
    std::shared_ptr<QVSource> trimSource;
    std::shared_ptr<TaskWatermarkModel> watermarkModel;
    std::shared_ptr<EditParams> editParams;
    std::shared_ptr<ConvertExport> videoExport;
    // Why the latest run failed (the export's own reason); none while it runs and after a success or cancel.
    std::optional<QVError> lastError;
    // What the latest successful run converted differently from what the source's header says (a file cut
    // short converts to what it holds); none while it runs and after a failure or cancel.
    std::optional<QString> lastWarning;

    // Counts the queue's starts and cancels of this task, so that the reports of an export that was
    // cancelled or replaced are told apart from the current one's.
    quint64 exportGeneration = 0;
};

#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QSizeF>
#include <QString>

#include "foundation/QVError.h"
#include "render/QVWaterMark.h"

class QVProject;
class QVProjectSubtitle;

// What the conversion queue needs of the engine's project export: one start, and a cancel that ends the
// export with one failure report. The blocks are called on the main thread (the engine's conversion job
// delivers each report on the main queue once); the queue acts on them as they come. Made per task start
// by the queue's export factory.
class ConvertExport {
public:
    using ProgressBlock = std::function<void(float fraction, float secondsLeft)>;
    using CompleteBlock = std::function<void(bool success, const std::optional<QVError>& error)>;

    virtual ~ConvertExport() = default;

    // Deletes any file at `path`, then renders and encodes the project there asynchronously: progress
    // repeatedly, the completion exactly once.
    virtual void exportWithPath(const QString& path, const QSizeF& outputSize, float fps, const QString& videoCodec,
                                qint32 videoBitRate, const QString& audioCodec, qint32 audioBitRate,
                                qint32 sampleRate, const QString& channel, ProgressBlock progress,
                                CompleteBlock complete) = 0;
    // Stops the export; its completion reports one failure.
    virtual void cancel() = 0;
    // The picture laid over every frame; set before exportWithPath.
    virtual void setWaterMark(std::optional<QVWaterMark> waterMark) = 0;
    // Asks the export to move its finished file from the export path to `path` itself (the next free name
    // beside it when a file appeared there meanwhile); set before exportWithPath. An export that does not
    // place its output ignores it and the queue moves the file.
    virtual void placeOutputAt(const QString& path) { (void)path; }
    // Where the export placed its output, after a successful completion; none when it did not place it.
    virtual std::optional<QString> placedPath() const { return std::nullopt; }
    // What the user should know of a finished export (a source that held less than its header said); none
    // by default. Read after the completion.
    virtual std::optional<QString> warning() const { return std::nullopt; }
};

// What the merge into one file needs of the engine: the projects joined one after the other into one file
// with these settings; both blocks on the main queue.
class ConvertMergeJob {
public:
    using ProgressBlock = ConvertExport::ProgressBlock;
    using CompleteBlock = ConvertExport::CompleteBlock;

    virtual ~ConvertMergeJob() = default;

    virtual void mergeItems(const QList<std::shared_ptr<QVProject>>& projects) = 0;
    virtual void setProjectSubtitle(const std::shared_ptr<QVProjectSubtitle>& subtitle) = 0;
    virtual void convertFileWithOutputPath(const QString& path, const QString& videoCodec, const QSizeF& outputSize,
                                           float frameRate, qint64 videoBitRate, const QString& audioCodec,
                                           qint64 sampleRate, const QString& channel, qint64 audioBitRate,
                                           ProgressBlock progress, CompleteBlock complete) = 0;
    // Stops the merge; its completion reports one failure.
    virtual void cancel() = 0;
    // Where the merge placed its output after a successful completion (the next free name beside the path
    // when a file appeared there meanwhile); none when it wrote the path itself.
    virtual std::optional<QString> placedPath() const { return std::nullopt; }
};

using ConvertExportFactory = std::function<std::shared_ptr<ConvertExport>(const std::shared_ptr<QVProject>& project)>;
using ConvertMergeFactory = std::function<std::shared_ptr<ConvertMergeJob>()>;

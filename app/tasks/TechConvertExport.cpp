/*
 * Runs one project through one QVConvertJob and passes the outcome back through the caller's
 * blocks. setWaterMark and placeOutputAt only store their values, and exportWithPath copies them
 * into the job record, so both have to be called before it. The object is good for one run: job_
 * is never cleared and cancelled_ never goes back to false.
 */
#include "tasks/TechConvertExport.h"

#include <QLoggingCategory>

#include "export/QVConvertJob.h"
#include "model/QVProject.h"

Q_LOGGING_CATEGORY(lcTechConvertExport, "quellix.tasks.export")

TechConvertExport::TechConvertExport(std::shared_ptr<QVProject> project) : project_(std::move(project)) {}

ConvertExportFactory TechConvertExport::factory()
{
    return [](const std::shared_ptr<QVProject>& project) -> std::shared_ptr<ConvertExport> {
        if (!project) return nullptr;
        return std::make_shared<TechConvertExport>(project);
    };
}

void TechConvertExport::exportWithPath(const QString& path, const QSizeF& outputSize, float fps,
                                       const QString& videoCodec, qint32 videoBitRate, const QString& audioCodec,
                                       qint32 audioBitRate, qint32 sampleRate, const QString& channel,
                                       ProgressBlock progress, CompleteBlock complete)
{
    // A second call, or a call after cancel(), returns here without starting a job or touching the
    // blocks.
    if (job_ || cancelled_) return;
    QVConvertJobRecord record;
    // The path of the first clip, or an empty one when the project, its clip list or the first
    // clip is missing.
    record.inputPath = project_ && !project_->assetClips().isEmpty() && project_->assetClips().first()
                           ? project_->assetClips().first()->filePath()
                           : QString();
    record.project = project_;
    record.output = {outputSize, fps, videoCodec, videoBitRate, audioCodec, audioBitRate, sampleRate, channel};
    record.waterMark = waterMark_;
    // Without a place of its own the output stays at the export path, where the queue moves it.
    record.outputPath = placeAt_.isEmpty() ? path : placeAt_;
    // With a place set, the caller's path becomes the partial file and the place becomes the
    // output; without one there is no partial path.
    record.partialPath = placeAt_.isEmpty() ? QString() : path;
    // The observer is called on the main thread; it may outlive this object.
    auto done = std::make_shared<CompleteBlock>(std::move(complete));
    // Copied into a local so that the lambda below does not capture this.
    const bool places = !placeAt_.isEmpty();
    QVConvertJobObserver observer;
    observer.progress = std::move(progress);
    observer.finished = [places, where = placed_, done](const QString& placed) {
        if (places) *where = placed;
        // The block is emptied before it is called, and both outcomes share it, so it runs at most
        // once.
        if (*done) std::exchange(*done, nullptr)(true, std::nullopt);
    };
    observer.failed = [done](const QVError& error) {
        qCInfo(lcTechConvertExport).noquote() << "conversion ended:" << error.localizedDescription();
        if (*done) std::exchange(*done, nullptr)(false, error);
    };
    // Stored before start(), so a callback that reaches cancel() or job() already finds the job.
    job_ = QVConvertJob::create(std::move(record), std::move(observer));
    job_->start();
}

void TechConvertExport::cancel()
{
    cancelled_ = true;
    if (job_) job_->cancel();
}

std::optional<QString> TechConvertExport::warning() const
{
    return job_ ? job_->warning() : std::nullopt;
}

void TechConvertExport::setWaterMark(std::optional<QVWaterMark> waterMark)
{
    waterMark_ = std::move(waterMark);
}

/*
 * Collects projects and an optional subtitle, then converts them as one merge job. mergeItems and
 * setProjectSubtitle only store, so they must come before convertFileWithOutputPath, which copies
 * both into the job record. Like the single export, an object serves one run and a cancel before
 * the start prevents it.
 */
#include "tasks/TechConvertMerge.h"

#include <algorithm>

#include <QLoggingCategory>

#include "export/QVConvertJob.h"
#include "model/QVProject.h"

Q_LOGGING_CATEGORY(lcConvertMerge, "quellix.tasks.merge")

TechConvertMerge::TechConvertMerge() = default;

TechConvertMerge::~TechConvertMerge() = default;

ConvertMergeFactory TechConvertMerge::factory()
{
    return [] { return std::make_shared<TechConvertMerge>(); };
}

void TechConvertMerge::mergeItems(const QList<std::shared_ptr<QVProject>>& projects)
{
    // Null projects are dropped; the rest keep their order, and a further call appends to the
    // earlier items.
    for (const auto& project : projects)
        if (project) items_.append(project);
}

void TechConvertMerge::setProjectSubtitle(const std::shared_ptr<QVProjectSubtitle>& subtitle)
{
    subtitle_ = subtitle;
}

void TechConvertMerge::convertFileWithOutputPath(const QString& path, const QString& videoCodec,
                                                 const QSizeF& outputSize, float frameRate, qint64 videoBitRate,
                                                 const QString& audioCodec, qint64 sampleRate, const QString& channel,
                                                 qint64 audioBitRate, ProgressBlock progress, CompleteBlock complete)
{
    if (job_ || cancelled_) return;
    // Together with the next line this keeps the rate in 64..256: 320 becomes 256, 0 becomes 64,
    // and 65 stays 65.
    audioBitRate = std::min<qint64>(audioBitRate, 256);
    if (audioBitRate < 65) audioBitRate = 64;
    QVConvertJobRecord record;
    record.merge = true;
    record.mergeProjects = items_;
    record.subtitle = subtitle_;
    // The casts are written out because a braced list rejects implicit narrowing from qint64.
    record.output = {outputSize, frameRate, videoCodec, int(videoBitRate), audioCodec, int(audioBitRate), int(sampleRate),
                     channel};
    record.outputPath = path;
    // The observer is called on the main thread; it may outlive this object.
    auto done = std::make_shared<CompleteBlock>(std::move(complete));
    QVConvertJobObserver observer;
    observer.progress = std::move(progress);
    // Captures the shared result holder, not this, so the placed path can be written even after
    // the merge object is destroyed.
    observer.finished = [where = placed_, done](const QString& placed) {
        *where = placed;
        // Emptying the shared block first means that success and failure together report at most
        // once.
        if (*done) std::exchange(*done, nullptr)(true, std::nullopt);
    };
    observer.failed = [done](const QVError& error) {
        qCWarning(lcConvertMerge).noquote() << "merge failed:" << error.localizedDescription();
        if (*done) std::exchange(*done, nullptr)(false, error);
    };
    job_ = QVConvertJob::create(std::move(record), std::move(observer));
    job_->start();
}

void TechConvertMerge::cancel()
{
    // Set even when no job exists yet, so that a later convertFileWithOutputPath returns at once.
    cancelled_ = true;
    if (job_) job_->cancel();
}

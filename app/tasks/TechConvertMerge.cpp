#include "tasks/TechConvertMerge.h"

#include <algorithm>

#include <QColor>
#include <QFileInfo>
#include <QLoggingCategory>

#include "export/QVConvert.h"
#include "export/TechVideoExport.h"
#include "foundation/Dispatch.h"
#include "model/QVProject.h"

Q_LOGGING_CATEGORY(lcConvertMerge, "quellix.tasks.merge")

namespace {

qint32 clampToInt(qint64 v)
{
    return static_cast<qint32>(std::clamp<qint64>(v, 0, 2147483647));
}

} // namespace

TechConvertMerge::TechConvertMerge() : facade_(QVConvert::create()) {}

TechConvertMerge::~TechConvertMerge() = default;

ConvertMergeFactory TechConvertMerge::factory()
{
    return [] { return std::make_shared<TechConvertMerge>(); };
}

void TechConvertMerge::mergeItems(const QList<std::shared_ptr<QVProject>>& projects)
{
    QList<QVConvert::Item> items;
    for (const auto& project : projects)
        if (project) items.append(project);
    facade_->mergeItems(items);
}

void TechConvertMerge::setProjectSubtitle(const std::shared_ptr<QVProjectSubtitle>& subtitle)
{
    facade_->setProjectSubtitle(subtitle);
}

void TechConvertMerge::convertFileWithOutputPath(const QString& path, const QString& videoCodec,
                                                 const QSizeF& outputSize, float frameRate, qint64 videoBitRate,
                                                 const QString& audioCodec, qint64 sampleRate, const QString& channel,
                                                 qint64 audioBitRate, ProgressBlock progress, CompleteBlock complete)
{
    facade_->setProgressHandler(std::move(progress));
    facade_->setCompletionHandler(std::move(complete));
    const qint32 audioKbps = audioBitRate < 65 ? 64 : static_cast<qint32>(std::min<qint64>(audioBitRate, 256));
    if (QFileInfo(path).isFile()) QFile::remove(path);

    const std::weak_ptr<QVConvert> weak = facade_;
    const auto fail = [weak](const QString& why) {
        qCWarning(lcConvertMerge) << "merge failed:" << why;
        const QVError error = QVError::make(QLatin1String(kConvertErrorDomain), 0, why);
        if (const auto f = weak.lock()) f->showConvertStatusWithProgress(1.0f, true, true, error);
    };
    const bool usableSize = outputSize.width() > 1 && outputSize.height() > 1 && std::isfinite(outputSize.width()) &&
                            std::isfinite(outputSize.height());
    if (!videoCodec.isEmpty() && !usableSize) return fail(QStringLiteral("Output size error"));
    if (facade_->allItems().isEmpty()) return fail(QStringLiteral("input source error"));

    std::shared_ptr<QVProject> project = facade_->project();
    if (!project) project = facade_->buildProjectWithFrameRate(frameRate, outputSize);
    project->resetDuration();
    project->setBackgroundColor(Qt::black);
    project->publishSnapshot();
    job_ = TechVideoExport::initWithProject(project);
    job_->setKeyFrameInterval(facade_->keyFrameInterval());
    if (facade_->maxConvertTime() > 0) job_->setExportMaxTime(facade_->maxConvertTime());
    job_->exportWithPath(
        path, outputSize, frameRate, videoCodec, clampToInt(videoBitRate), audioCodec, audioKbps, clampToInt(sampleRate),
        channel,
        [weak](float fraction, float) {
            if (const auto f = weak.lock()) f->showConvertStatusWithProgress(fraction, false, false, std::nullopt);
        },
        [weak](bool success, const std::optional<QVError>& error) {
            if (const auto f = weak.lock()) f->showConvertStatusWithProgress(1.0f, true, !success, error);
        });
}

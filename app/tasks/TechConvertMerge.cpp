#include "tasks/TechConvertMerge.h"

#include <QLoggingCategory>

#include "export/QVConvert.h"
#include "model/QVProject.h"

Q_LOGGING_CATEGORY(lcConvertMerge, "quellix.tasks.merge")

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
    // The facade builds the joined project, checks the size and the items, and runs the export job; a merge
    // is never offered to the quick convert.
    facade_->setIsOnlyConvertFile(false);
    facade_->convertFileWithOutputPath(
        path, videoCodec, outputSize, frameRate, videoBitRate, audioCodec, sampleRate, channel, audioBitRate,
        std::move(progress), [complete = std::move(complete)](bool success, const std::optional<QVError>& error) {
            if (!success) qCWarning(lcConvertMerge).noquote() << "merge failed:" << (error ? error->localizedDescription() : QString());
            if (complete) complete(success, error);
        });
}

void TechConvertMerge::cancel()
{
    facade_->cancel();
}

std::shared_ptr<TechVideoExport> TechConvertMerge::job() const
{
    return facade_->videoExport();
}

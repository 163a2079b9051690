#include "tasks/TechConvertExport.h"

#include <QFile>

#include "export/TechVideoExport.h"

TechConvertExport::TechConvertExport(std::shared_ptr<QVProject> project)
    : job_(TechVideoExport::initWithProject(std::move(project)))
{
}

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
    if (QFile::exists(path)) QFile::remove(path);
    job_->exportWithPath(path, outputSize, fps, videoCodec, videoBitRate, audioCodec, audioBitRate, sampleRate, channel,
                         std::move(progress), std::move(complete));
}

void TechConvertExport::cancel()
{
    job_->cancel();
}

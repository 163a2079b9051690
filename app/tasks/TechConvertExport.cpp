#include "tasks/TechConvertExport.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include "decode/QVMediaProbe.h"
#include "export/QVConvert.h"
#include "export/TechExportProjectSource.h"
#include "export/TechVideoExport.h"
#include "model/QVProject.h"
#include "model/QVSource.h"
#include "model/QVSourceProbe.h"

Q_LOGGING_CATEGORY(lcTechConvertExport, "quellix.tasks.export")

namespace {

// The first media file of the project that can no longer be read (gone, emptied, cut short or replaced
// since the import), with the reason; the export would otherwise write black pictures and silence for it
// and report success.
// The files of the project's video and sound clips, in its order.
QStringList mediaFilePaths(const QVProject& project)
{
    QStringList paths;
    for (const std::shared_ptr<QVSource>& source : project.allSources()) {
        if (!source) continue;
        const qint32 type = source->sourceType();
        if (type != QVSource::kSourceTypeVideo && type != QVSource::kSourceTypeAudio) continue;
        if (!source->filePath().isEmpty()) paths.append(source->filePath());
    }
    return paths;
}

std::optional<QVError> unreadableMedia(const QVProject& project)
{
    for (const QString& path : mediaFilePaths(project)) {
        const QString name = QFileInfo(path).fileName();
        if (!QFileInfo(path).isFile())
            return QVError::make(QLatin1String(kConvertErrorDomain), 0, QStringLiteral("The source file %1 no longer exists.").arg(name));
        QVError why;
        if (!QVSource::sourceWithFilePath(path, &why))
            return QVError::make(QLatin1String(kConvertErrorDomain), 0, QStringLiteral("The source file %1 cannot be read.").arg(name));
    }
    return std::nullopt;
}

QString clockText(double seconds)
{
    const qint64 s = qRound64(std::max(0.0, seconds));
    const QString minutes = QStringLiteral("%1:%2").arg(s / 60 % 60, s >= 3600 ? 2 : 1, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
    return s >= 3600 ? QStringLiteral("%1:%2").arg(s / 3600).arg(minutes) : minutes;
}

// The first media file of the project whose header claims more than its data holds, as the user reads it.
std::optional<QString> shortSource(const QVProject& project)
{
    for (const QString& path : mediaFilePaths(project)) {
        const QVariantMap facts = QVSourceProbe::fetchFileEncodeInfoFromPath(path);
        const double claimed = facts.value(QLatin1String(kBaseInfoClaimedDuration)).toDouble();
        const double held = facts.value(QLatin1String(kBaseInfoDuration)).toDouble();
        if (claimed > held && held > 0)
            return QStringLiteral("%1 holds %2 of the %3 its header states: the output ends where its data ends.")
                .arg(QFileInfo(path).fileName(), clockText(held), clockText(claimed));
    }
    return std::nullopt;
}

} // namespace

TechConvertExport::TechConvertExport(std::shared_ptr<QVProject> project)
    : job_(TechVideoExport::initWithProject(std::move(project), TechExportProjectSource::factory()))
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
    if (const auto project = job_->project()) {
        if (const std::optional<QVError> error = unreadableMedia(*project)) {
            qCWarning(lcTechConvertExport) << error->localizedDescription();
            if (complete) complete(false, error);
            return;
        }
        warning_ = shortSource(*project);
    }
    job_->exportWithPath(path, outputSize, fps, videoCodec, videoBitRate, audioCodec, audioBitRate, sampleRate, channel,
                         std::move(progress), std::move(complete));
}

void TechConvertExport::cancel()
{
    job_->cancel();
}

std::optional<QString> TechConvertExport::warning() const
{
    // What the export met (the data ended early) before what the probe found.
    if (std::optional<QString> met = job_->warning()) return met;
    return warning_;
}

void TechConvertExport::setWaterMark(std::optional<QVWaterMark> waterMark)
{
    job_->setWaterMark(std::move(waterMark));
}

#include "export/QVSourceSeparateAudio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include "FFmpegCodec/Command/FFMpegCommand.h"
#include "FFmpegCodec/Command/FFMpegInputCheck.h"
#include "export/QVConvert.h"
#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "model/QVSourceInfo.h"
#include "model/QVVideoSource.h"

Q_LOGGING_CATEGORY(lcSeparate, "quellix.export.separate")

namespace {

// One file or folder name made from outside text (media tags, stored names): no folder separators, no NUL, and
// never "." or "..", so a path built from it stays inside its folder.
QString singleName(const QString& text)
{
    QString name = text;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QChar(0), QLatin1Char('_'));
    if (name == QLatin1String(".") || name == QLatin1String("..")) name.fill(QLatin1Char('_'));
    return name;
}

// The clip's name with its extension replaced by ".m4a".
QString audioFileName(const QVSource& source)
{
    const std::shared_ptr<QVSourceInfo> info = source.info();
    QString name = info->tempTagName();
    if (name.isEmpty()) name = info->assetName();
    if (name.isEmpty()) name = QFileInfo(source.filePath()).fileName();
    // Only the last component counts, and its extension goes.
    name = name.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) name.truncate(dot);
    return name + QStringLiteral(".m4a");
}

// An MP4 or QuickTime file with a sound stream; opened with the file protocol only, like every clip file.
bool readsAsPlatformAsset(const QString& path)
{
    const FFMpegInputCheck::Result check = FFMpegInputCheck::open(path);
    return check.opened && check.hasAudio && check.formatName.contains(QLatin1String("mp4"));
}

} // namespace

QString QVSourceSeparateAudio::separateAudioPath(const QVSource& source)
{
    const QString project = singleName(QFileInfo(source.projectPath()).fileName());
    QDir folder(QDir(Paths::libraryFolder()).filePath(QStringLiteral("SeparateAudio")));
    if (!project.isEmpty()) folder.setPath(folder.filePath(project));
    const QString file = singleName(QStringLiteral("%1_%2").arg(source.sourceID(), audioFileName(source)));
    return folder.filePath(file);
}

void QVSourceSeparateAudio::separateAudio(const std::shared_ptr<QVSource>& source, Completion complete)
{
    if (!source) return;
    const QString output = separateAudioPath(*source);
    QDir().mkpath(QFileInfo(output).absolutePath());
    if (QFileInfo(output).isFile()) QFile::remove(output);
    qCInfo(lcSeparate) << "separate audio into" << output;
    separateAudioWithVideoPath(source, source->filePath(), output, std::move(complete));
}

void QVSourceSeparateAudio::separateAudioWithVideoPath(const std::shared_ptr<QVSource>& source,
                                                       const QString& videoPath, const QString& exportPath,
                                                       Completion complete)
{
    auto* video = dynamic_cast<QVVideoSource*>(source.get());
    if (!video || source->sourceType() != QVSource::kSourceTypeVideo || video->isSeparateAudio()) return;
    std::weak_ptr<QVSource> weak = source;
    // Every outcome, early errors of the command included, reaches the caller on the main queue.
    auto finish = [weak, exportPath, complete](const std::optional<QVError>& error) {
        DispatchQueue::main()->async([weak, exportPath, complete, error] {
            if (error) qCWarning(lcSeparate) << "separation failed:" << error->userInfo;
            if (!error) {
                if (auto clip = std::dynamic_pointer_cast<QVVideoSource>(weak.lock())) clip->setIsSeparateAudio(true);
            }
            if (complete) complete(error ? QString() : exportPath);
        });
    };
    DispatchQueue::createSerial(QStringLiteral("getVideoAudio"))->async([videoPath, exportPath, finish] {
        if (readsAsPlatformAsset(videoPath)) {
            FFMpegCommand::create()->exportAudioTrackWithPath(videoPath, exportPath, {}, finish);
            return;
        }
        QVConvert::create()->separateWithVideoPath(videoPath, exportPath, [](float) {}, finish);
    });
}

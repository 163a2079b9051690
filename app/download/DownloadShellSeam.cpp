#include "download/DownloadShellSeam.h"

#include <QFileInfo>

#include "model/QVSource.h"

DownloadShellSeam& DownloadShellSeam::shared()
{
    static DownloadShellSeam seam;
    return seam;
}

bool DownloadShellSeam::systemPlayerTakes(const QUrl& file) const
{
    if (systemPlayerAccepts) return systemPlayerAccepts(file);
    static const QStringList containers{QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("m4a"),
                                        QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("aiff"), QStringLiteral("caf")};
    const QString path = file.toLocalFile();
    if (!QFileInfo::exists(path) || !containers.contains(QFileInfo(path).suffix().toLower())) return false;
    const std::shared_ptr<QVSource> source = QVSource::initWithFilePath(path);
    return source && source->duration() > 0;
}

#include "download/YoutubeFormat.h"

#include <QStringList>

std::shared_ptr<YoutubeFormat> YoutubeFormat::initWithString(const QString& line)
{
    auto format = std::make_shared<YoutubeFormat>();
    const QStringList pieces = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() > 4) {
        format->formatID = pieces.at(0);
        format->formatType = pieces.at(1);
        format->resolution = pieces.at(2);
        format->fileSizeString = pieces.last();
    }
    return format;
}

YoutubeFormat::Kind YoutubeFormat::kind() const
{
    if (videoCodec == QLatin1String("none")) return Kind::SoundOnly;
    if (audioCodec == QLatin1String("none")) return Kind::PictureOnly;
    return Kind::PictureAndSound;
}

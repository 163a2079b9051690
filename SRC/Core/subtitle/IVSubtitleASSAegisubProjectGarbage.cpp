#include "subtitle/IVSubtitleASSAegisubProjectGarbage.h"

#include <QStringList>

#include "subtitle/IVSubtitleTextDetail.h"

using namespace subtitle_detail;

std::shared_ptr<IVSubtitleASSAegisubProjectGarbage> IVSubtitleASSAegisubProjectGarbage::apgWithString(
    const QString& section)
{
    auto apg = std::make_shared<IVSubtitleASSAegisubProjectGarbage>();
    const QLatin1String kScroll("Scroll Position: "), kActive("Active Line: ");
    for (const QString& line : section.split(QStringLiteral("\r\n"))) {
        if (line.startsWith(kScroll)) apg->scrollPosition = longLongValue(QString(line).remove(kScroll));
        else if (line.startsWith(kActive)) apg->activeLine = longLongValue(QString(line).remove(kActive));
    }
    return apg;
}

QString IVSubtitleASSAegisubProjectGarbage::description() const
{
    return QStringLiteral("[Aegisub Project Garbage]\r\nScroll Position: ") + QString::number(scrollPosition)
           + QStringLiteral("\r\nActive Line: ") + QString::number(activeLine) + QStringLiteral("\r\n\r\n");
}

/*
 * Reads the editor's scroll position and active line from a section's text and writes them back as
 * a whole section ended by an empty line.
 */
#include "subtitle/IVSubtitleASSAegisubProjectGarbage.h"

#include <QStringList>

#include "subtitle/IVSubtitleTextDetail.h"

using namespace subtitle_detail;

std::shared_ptr<IVSubtitleASSAegisubProjectGarbage> IVSubtitleASSAegisubProjectGarbage::apgWithString(
    QStringView section, LineEnds ends)
{
    auto apg = std::make_shared<IVSubtitleASSAegisubProjectGarbage>();
    const QLatin1String kScroll("Scroll Position: "), kActive("Active Line: ");
    LineSplitter lines(section, ends);
    QStringView line;
    while (lines.next(&line)) {
        // A key counts only at the start of its line. A later line with the same key overwrites
        // the earlier value, and a key that is missing leaves its field at 0.
        if (line.startsWith(kScroll)) apg->scrollPosition = longLongValue(line.toString().remove(kScroll));
        else if (line.startsWith(kActive)) apg->activeLine = longLongValue(line.toString().remove(kActive));
    }
    return apg;
}

QString IVSubtitleASSAegisubProjectGarbage::description() const
{
    return QStringLiteral("[Aegisub Project Garbage]\r\nScroll Position: ") + QString::number(scrollPosition)
           + QStringLiteral("\r\nActive Line: ") + QString::number(activeLine) + QStringLiteral("\r\n\r\n");
}

/*
 * Turns a finished file's raw numbers and path into short display texts; the duration is left to
 * the model's own formatter.
 */
#include "download/CompleteRowTexts.h"

#include <QFileInfo>

#include "tasks/ZeziraRaModel.h"

QString CompleteRowTexts::sizeText(float bytes)
{
    const double size = bytes;
    if (size > 1073741824.0) return QString::asprintf("%.2fGB", size / 1073741824.0);
    // Exactly 1073741824 bytes is not above the GB limit, so it comes here and reads "1024MB".
    if (size > 1048576.0) return QString::asprintf("%.0fMB", size / 1048576.0);
    return QString::asprintf("%.0fKB", size / 1024.0);
}

QString CompleteRowTexts::formatText(const QString& path)
{
    if (path.isEmpty()) return {};
    return QFileInfo(path).suffix().toUpper();
}

QString CompleteRowTexts::heightText(double height)
{
    return QString::asprintf("%.f", height) + QStringLiteral("P");
}

QString CompleteRowTexts::durationText(double seconds)
{
    return ZeziraRaModel::videoLengthPlaceholdStringWithDuration(seconds);
}

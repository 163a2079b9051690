#pragma once

// Helpers of the catalogue tests: word lists and size texts read back.

#include <QSizeF>
#include <QString>
#include <QStringList>

#include "model/QVStringExtensions.h"

namespace cataloguetest {

// "a|b|c" as a list.
inline QStringList words(const char* text)
{
    return QString::fromUtf8(text).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

// Size texts read back through the settings' size reader, as "WxH".
inline QString readBack(const QStringList& sizes)
{
    QStringList out;
    for (const QString& s : sizes) {
        const QSizeF size = QVStringExtensions::sizeValue(s);
        out << QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    }
    return out.join(QLatin1Char(' '));
}

} // namespace cataloguetest

#pragma once

#include <QCoreApplication>
#include <QString>

// Texts shown to the user come from the application's string table with the English text as key; without a
// translation the key itself is shown. Any thread (the translators are installed before windows exist).
namespace app_detail {

inline QString localizedString(const char* english)
{
    return QCoreApplication::translate("Localizable", english);
}

// The short name the windows use.
inline QString localized(const char* english) { return localizedString(english); }

inline QString localizedString(const QString& english)
{
    const QByteArray key = english.toUtf8();
    return QCoreApplication::translate("Localizable", key.constData());
}

} // namespace app_detail

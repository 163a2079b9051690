#pragma once

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QString>

#include "QVTestSupport.h"

namespace SubtitleTest {

// Writes bytes to a new file `name` in a fresh folder and answers its path.
inline QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(QVTest::makeTempDir(QStringLiteral("sub"))).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    return path;
}

inline QByteArray utf8(const char* text)
{
    return QByteArray(text);
}

// Switches the process's C locale and Qt's default locale to German, whose decimal separator is a comma, for
// the life of the object. When the system has no German C locale it is compiled into the test root with
// localedef (once); `cLocaleActive()` tells whether the C locale could be switched.
class GermanLocale {
public:
    GermanLocale()
    {
        saved_ = std::setlocale(LC_ALL, nullptr);
        savedQt_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        active_ = switchCLocale();
    }
    ~GermanLocale()
    {
        std::setlocale(LC_ALL, saved_.c_str());
        QLocale::setDefault(savedQt_);
    }
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

    bool cLocaleActive() const { return active_; }

private:
    static bool commaIsDecimalPoint()
    {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 1.5);
        return std::string(buf) == "1,5";
    }

    static bool switchCLocale()
    {
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") && commaIsDecimalPoint()) return true;
        static bool compiled = false;
        if (!compiled) {
            compiled = true;
            const QString dir = QDir(QVTest::testRoot()).filePath(QStringLiteral("locale"));
            QDir().mkpath(dir);
            QProcess::execute(QStringLiteral("localedef"),
                              {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                               QStringLiteral("UTF-8"), dir + QStringLiteral("/de_DE.UTF-8")});
            ::setenv("LOCPATH", QFile::encodeName(dir).constData(), 1);
        }
        return std::setlocale(LC_ALL, "de_DE.UTF-8") && commaIsDecimalPoint();
    }

    std::string saved_;
    QLocale savedQt_;
    bool active_ = false;
};

} // namespace SubtitleTest

/*
 * Gives tests bounded waits, folder lookups and a temporary German number format. The folders come
 * from environment variables, so they have to be set before the first lookup. Both waiting helpers
 * run the calling thread's event loop, so queued work goes on during the wait.
 */
#include "QVTestSupport.h"

#include <clocale>
#include <cstring>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QThread>
#include <QUuid>

namespace QVTest {

int timeScale()
{
    bool ok = false;
    // An unset variable or one that is not a number clears `ok`; zero and negative values are also
    // turned down, as they would end each wait at once.
    const int scale = qEnvironmentVariableIntValue("QUELLIX_TEST_TIME_SCALE", &ok);
    return ok && scale > 0 ? scale : kDefaultTimeScale;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    // Only the bound grows: a condition that holds ends the wait as early as ever.
    QDeadlineTimer deadline(qint64(timeoutMs) * timeScale());
    while (!condition()) {
        // Asked once more after the deadline, since the condition may have come true since the
        // last check. The default 5000 ms becomes 20 s at scale 4.
        if (deadline.hasExpired()) return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
    return true;
}

// Not stretched by timeScale(): this time is always spent in full, so scaling would slow every
// run.
void pumpFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
}

// An unset variable and a missing file look the same to the caller: both give an empty path.
QString fixture(const QString& name)
{
    const QString dir = qEnvironmentVariable("QUELLIX_FIXTURES");
    if (dir.isEmpty()) return {};
    const QString path = QDir(dir).filePath(name);
    return QFileInfo::exists(path) ? path : QString();
}

QString testDataPath(const QString& relative)
{
    // Unlike fixture(), this does not check that the file exists.
    return QDir(qEnvironmentVariable("QUELLIX_TEST_DATA")).filePath(relative);
}

QString testRoot()
{
    return qEnvironmentVariable("QUELLIX_TEST_ROOT");
}

DecimalCommaLocale::DecimalCommaLocale()
{
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because the next setlocale() call may overwrite the returned string.
    savedNumeric_ = current ? QByteArray(current) : QByteArray("C");
    // Kept apart from the value, so that an unset variable and an empty one are each restored as
    // they were.
    hadLocPath_ = qEnvironmentVariableIsSet("LOCPATH");
    savedLocPath_ = qgetenv("LOCPATH");
    active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    if (!active_) {
        const QString made = QDir(qEnvironmentVariable("QUELLIX_FIXTURES")).filePath(QStringLiteral("locale"));
        if (QFileInfo::exists(made + QStringLiteral("/de_DE.UTF-8/LC_NUMERIC"))) {
            // The C library looks in LOCPATH when it loads a locale, so it is set before the
            // second try.
            qputenv("LOCPATH", QFile::encodeName(made));
            active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        }
    }
    // Only a locale that really writes a decimal comma counts.
    if (active_) active_ = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
    // Qt keeps its own locale, so this applies even when active() is false.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

DecimalCommaLocale::~DecimalCommaLocale()
{
    // Goes back to the C locale, not to whatever default was set before the scope.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, savedNumeric_.constData());
    if (hadLocPath_)
        qputenv("LOCPATH", savedLocPath_);
    else
        qunsetenv("LOCPATH");
}

QString makeTempDir(const QString& prefix)
{
    // The random part keeps folders with the same prefix apart.
    const QString path = QDir(testRoot()).filePath(
        prefix + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces));
    QDir().mkpath(path);
    return path;
}

} // namespace QVTest

#include "QVTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QUuid>

namespace QVTest {

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
    return true;
}

void pumpFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
}

QString fixture(const QString& name)
{
    const QString dir = qEnvironmentVariable("QUELLIX_FIXTURES");
    if (dir.isEmpty()) return {};
    const QString path = QDir(dir).filePath(name);
    return QFileInfo::exists(path) ? path : QString();
}

QString testDataPath(const QString& relative)
{
    return QDir(qEnvironmentVariable("QUELLIX_TEST_DATA")).filePath(relative);
}

QString testRoot()
{
    return qEnvironmentVariable("QUELLIX_TEST_ROOT");
}

QString makeTempDir(const QString& prefix)
{
    const QString path = QDir(testRoot()).filePath(
        prefix + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces));
    QDir().mkpath(path);
    return path;
}

} // namespace QVTest

#include "PrivateSessionBus.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUuid>

#include "QVTestSupport.h"

namespace QVTest {

PrivateSessionBus::PrivateSessionBus()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        error_ = QStringLiteral("dbus-daemon is not installed (scripts/setup installs it)");
        return;
    }
    const QString folder = makeTempDir(QStringLiteral("bus"));
    daemon_ = new QProcess;
    daemon_->setProgram(program);
    daemon_->setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                           QStringLiteral("--address=unix:dir=") + folder, QStringLiteral("--print-address=1")});
    daemon_->setProcessChannelMode(QProcess::SeparateChannels);
    daemon_->start();
    if (!daemon_->waitForStarted(5000 * timeScale())) {
        error_ = QStringLiteral("dbus-daemon did not start: ") + daemon_->errorString();
        return;
    }
    // The daemon prints its address on one line once it listens.
    QByteArray line;
    for (int i = 0; i < 100 && !line.contains('\n'); ++i) {
        if (!daemon_->waitForReadyRead(100 * timeScale()) && daemon_->state() != QProcess::Running) break;
        line += daemon_->readAllStandardOutput();
    }
    address_ = QString::fromUtf8(line).trimmed();
    if (address_.isEmpty()) error_ = QStringLiteral("dbus-daemon gave no address: ") + QString::fromUtf8(daemon_->readAllStandardError());
}

PrivateSessionBus::~PrivateSessionBus()
{
    for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    if (daemon_) {
        if (daemon_->state() != QProcess::NotRunning) {
            daemon_->terminate();
            if (!daemon_->waitForFinished(5000 * timeScale())) {
                daemon_->kill();
                daemon_->waitForFinished(5000 * timeScale());
            }
        }
        delete daemon_;
    }
}

QDBusConnection PrivateSessionBus::connect(const QString& role)
{
    const QString name = QStringLiteral("qvtest-%1-%2").arg(role, QUuid::createUuid().toString(QUuid::WithoutBraces));
    names_.append(name);
    return QDBusConnection::connectToBus(address_, name);
}

} // namespace QVTest

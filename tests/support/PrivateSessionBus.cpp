/*
 * Runs a dbus-daemon as a child process with a configuration written for it alone. The constructor
 * writes the files, starts the daemon and reads the address it prints; connect() then opens named
 * connections to that address. A failed step fills error_ and leaves address_ empty, which is what
 * running() looks at. The destructor drops the connections before it stops the daemon.
 */
#include "PrivateSessionBus.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>

#include "QVTestSupport.h"

namespace QVTest {

namespace {

// A session bus listening in `folder` that starts only the services in folder/services.
QString writeConfig(const QString& folder, const QMap<QString, QString>& activatable, QString& error)
{
    // An empty result means failure, with the reason in `error`; otherwise the result is the path
    // of the configuration file.
    const QString services = folder + QStringLiteral("/services");
    if (!QDir().mkpath(services)) {
        error = QStringLiteral("cannot make ") + services;
        return {};
    }
    for (auto it = activatable.begin(); it != activatable.end(); ++it) {
        // One file per service, named after its bus name: the daemon looks here when a message
        // goes to a name that nobody owns yet.
        QFile file(services + QLatin1Char('/') + it.key() + QStringLiteral(".service"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error = QStringLiteral("cannot write ") + file.fileName();
            return {};
        }
        file.write("[D-BUS Service]\nName=" + it.key().toUtf8() + "\nExec=" + it.value().toUtf8() + "\n");
    }
    QFile config(folder + QStringLiteral("/bus.conf"));
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QStringLiteral("cannot write ") + config.fileName();
        return {};
    }
    // `unix:dir` lets the daemon pick the socket's name, so the address is known only once it is
    // printed. The policy lets any client own any name and send anywhere, which the fakes need to
    // claim desktop names. Paths are escaped because they land in XML.
    const QString text = QStringLiteral(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><keep_umask/><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
        "<servicedir>%2</servicedir>"
        "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                             .arg(folder.toHtmlEscaped(), services.toHtmlEscaped());
    // The file is closed on return, so the text is complete on disk before the daemon starts.
    config.write(text.toUtf8());
    return config.fileName();
}

} // namespace

PrivateSessionBus::PrivateSessionBus(const QMap<QString, QString>& activatable)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        error_ = QStringLiteral("dbus-daemon is not installed (scripts/setup installs it)");
        return;
    }
    const QString folder = makeTempDir(QStringLiteral("bus"));
    const QString config = writeConfig(folder, activatable, error_);
    if (config.isEmpty()) return;
    // Kept in the member before the start, so the destructor also frees a process that failed to
    // start.
    daemon_ = new QProcess;
    daemon_->setProgram(program);
    // Without --nofork the daemon would detach, and processId() and terminate() would no longer
    // reach it. The 1 is standard output, which is read below.
    daemon_->setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                           QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    // Keeps warnings on standard error out of the address; they are read only to explain a missing
    // one.
    daemon_->setProcessChannelMode(QProcess::SeparateChannels);
    daemon_->start();
    if (!daemon_->waitForStarted(5000 * timeScale())) {
        error_ = QStringLiteral("dbus-daemon did not start: ") + daemon_->errorString();
        return;
    }
    // The daemon prints its address on one line once it listens.
    QByteArray line;
    // The line may come in pieces, so they are joined until a newline. The wait is at most 100
    // rounds of 100 ms times timeScale(), 40 s at the default 4, and ends early if the daemon
    // exits.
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
            // A daemon that was stopped with a signal does not act on terminate(), so after the
            // wait it is killed, which works on a stopped process too.
            if (!daemon_->waitForFinished(5000 * timeScale())) {
                daemon_->kill();
                daemon_->waitForFinished(5000 * timeScale());
            }
        }
        delete daemon_;
    }
}

qint64 PrivateSessionBus::processId() const
{
    // 0 when no daemon was created.
    return daemon_ ? daemon_->processId() : 0;
}

QDBusConnection PrivateSessionBus::connect(const QString& role)
{
    // Qt returns the existing connection for a name already in use, so the random part keeps two
    // calls with the same role apart.
    const QString name = QStringLiteral("qvtest-%1-%2").arg(role, QUuid::createUuid().toString(QUuid::WithoutBraces));
    names_.append(name);
    return QDBusConnection::connectToBus(address_, name);
}

} // namespace QVTest

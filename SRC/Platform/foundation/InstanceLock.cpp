/*
 * Makes one process the owner of the data folder through a flock on a descriptor kept open in
 * heldFd. acquire, noteServerName and release change that state or the file's text under
 * lockMutex, while other processes probe with isHeldElsewhere and read the text through
 * holderLines. The lock alone decides ownership; the text is information and stays in the file
 * after release. noteServerName has no effect until acquire has succeeded.
 */
#include "foundation/InstanceLock.h"

#include <atomic>
#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <QList>
#include <QLoggingCategory>

#include "foundation/Paths.h"

Q_LOGGING_CATEGORY(lcInstanceLock, "quellix.instance")

namespace {

std::mutex lockMutex;
// -1 while not held; atomic so that isHeld can read it without the mutex.
std::atomic<int> heldFd{-1}; // written under lockMutex

} // namespace

QString InstanceLock::lockFilePath()
{
    return Paths::libraryFolder() + QStringLiteral("/instance.lock");
}

bool InstanceLock::acquire()
{
    std::scoped_lock guard(lockMutex);
    // A flock belongs to the open file description, so opening the file again would collide with
    // our own lock.
    if (heldFd.load() >= 0) return true;
    const QByteArray path = QFile::encodeName(lockFilePath());
    // Close-on-exec: a child program must not keep the lock after this process has ended.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qCWarning(lcInstanceLock) << "cannot open" << lockFilePath();
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    // Truncated only after the lock is taken, so a refused start leaves the holder's text intact.
    // A failed write is just logged, as the lock counts without it.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) != pid.size())
        qCWarning(lcInstanceLock) << "cannot write the process id into" << lockFilePath();
    heldFd.store(fd);
    return true;
}

bool InstanceLock::isHeld()
{
    return heldFd.load() >= 0;
}

bool InstanceLock::isHeldElsewhere()
{
    if (isHeld()) return false;
    const QByteArray path = QFile::encodeName(lockFilePath());
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // A shared request is refused while the holder's exclusive lock stands, yet several probes can
    // pass together; closing the descriptor drops it again.
    const bool taken = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return taken;
}

namespace {

// The lock file's lines: the holder's process id, then the socket it listens on.
QList<QByteArray> holderLines()
{
    QFile file(InstanceLock::lockFilePath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(8192).split('\n');
}

} // namespace

qint64 InstanceLock::holderProcessId()
{
    const QList<QByteArray> lines = holderLines();
    bool ok = false;
    const qint64 pid = lines.isEmpty() ? 0 : lines.first().trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

void InstanceLock::noteServerName(const QString& serverName)
{
    std::scoped_lock guard(lockMutex);
    const int fd = heldFd.load();
    if (fd < 0) return;
    // Both lines are written anew because the truncation also removes the id that acquire wrote.
    const QByteArray text = QByteArray::number(qint64(::getpid())) + '\n' + serverName.toUtf8() + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.constData(), size_t(text.size()), 0) != text.size())
        qCWarning(lcInstanceLock) << "cannot write the socket's name into" << lockFilePath();
}

QString InstanceLock::holderServerName()
{
    const QList<QByteArray> lines = holderLines();
    // After acquire alone the text "4321\n" splits into "4321" and an empty second line, so the
    // answer is empty.
    return lines.size() > 1 ? QString::fromUtf8(lines.at(1)) : QString();
}

void InstanceLock::release()
{
    std::scoped_lock guard(lockMutex);
    // The exchange leaves -1 behind, so a repeated release closes nothing.
    const int fd = heldFd.exchange(-1);
    if (fd >= 0) ::close(fd);
}

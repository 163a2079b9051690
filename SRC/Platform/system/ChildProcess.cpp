#include "system/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>

extern char** environ;

ChildProcess::~ChildProcess()
{
    if (pid_ > 0 && !finished_) {
        kill();
        waitForFinished(-1);
    }
    closeErrorPipe();
}

bool ChildProcess::start(const QString& program, const QStringList& arguments)
{
    if (pid_ > 0) {
        error_ = QStringLiteral("a child is already running");
        return false;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    std::vector<QByteArray> words;
    words.reserve(static_cast<size_t>(arguments.size()) + 1);
    words.push_back(program.toLocal8Bit());
    for (const QString& a : arguments) words.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    // Signals this process blocks or ignores are not the child's business.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        error_ = QStringLiteral("%1: %2").arg(program, QString::fromLocal8Bit(std::strerror(rc)));
        return false;
    }
    pid_ = pid;
    errorFd_ = fds[0];
    finished_ = false;
    return true;
}

QByteArray ChildProcess::readStandardError(int timeoutMs)
{
    if (errorFd_ < 0) {
        // The pipe has ended: keep the caller's pace rather than spin.
        if (timeoutMs > 0) ::usleep(static_cast<useconds_t>(timeoutMs) * 1000);
        return {};
    }
    pollfd p{errorFd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready <= 0) return {};
    QByteArray out;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(errorFd_, buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<qsizetype>(n));
            // Take what is there without waiting again.
            pollfd more{errorFd_, POLLIN, 0};
            if (::poll(&more, 1, 0) <= 0) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // End of the pipe: every writer has gone.
        closeErrorPipe();
        break;
    }
    return out;
}

bool ChildProcess::isRunning()
{
    if (pid_ <= 0 || finished_) return false;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    finished_ = true;
    if (r == pid_ && WIFEXITED(status)) {
        normalExit_ = true;
        exitCode_ = WEXITSTATUS(status);
    }
    return false;
}

bool ChildProcess::waitForFinished(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (isRunning()) {
        if (timeoutMs >= 0 && timer.elapsed() >= timeoutMs) return false;
        ::usleep(5000);
    }
    return true;
}

void ChildProcess::terminate()
{
    if (pid_ > 0 && !finished_) ::kill(pid_, SIGTERM);
}

void ChildProcess::kill()
{
    if (pid_ > 0 && !finished_) ::kill(pid_, SIGKILL);
}

void ChildProcess::closeErrorPipe()
{
    if (errorFd_ >= 0) ::close(errorFd_);
    errorFd_ = -1;
}

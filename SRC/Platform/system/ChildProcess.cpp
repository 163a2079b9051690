/*
 * Runs one child program through posix_spawn and follows it by its pid. The start call turns the
 * options into descriptor actions and signal attributes, then keeps the read ends of the pipes for
 * readPipe, which serves both streams. The child is reaped in isRunning; waitForFinished and the
 * destructor get there by calling it, so finished_ stays false until someone asks. The three named
 * signals go through sendSignal.
 */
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

#include "foundation/SecretEnvironment.h"

ChildProcess::~ChildProcess()
{
    // A child that ended but was never asked about still has finished_ false, so it is reaped here
    // too. The kill comes first because the wait has no bound.
    if (pid_ > 0 && !finished_) {
        kill();
        waitForFinished(-1);
    }
    closePipes();
}

bool ChildProcess::start(const QString& program, const QStringList& arguments)
{
    return start(program, arguments, Options{});
}

bool ChildProcess::start(const QString& program, const QStringList& arguments, const Options& options)
{
    using Channel = Options::Channel;
    // pid_ is not cleared when the child ends, so an object runs one child in its lifetime. A
    // failed start leaves it at -1 and may be tried again.
    if (pid_ > 0) {
        error_ = QStringLiteral("a child is already running");
        return false;
    }
    int errorPipe[2] = {-1, -1};
    int outputPipe[2] = {-1, -1};
    // Skips -1 and resets what it closes, so it can run on a pipe that was never made or whose
    // write end is already closed.
    auto closeBoth = [](int (&fds)[2]) {
        for (int& fd : fds) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    };
    if ((options.standardError == Channel::Pipe && ::pipe2(errorPipe, O_CLOEXEC) != 0) ||
        (options.standardOutput == Channel::Pipe && ::pipe2(outputPipe, O_CLOEXEC) != 0)) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        closeBoth(errorPipe);
        closeBoth(outputPipe);
        return false;
    }
    // argv points into these byte arrays, so the vector is filled completely before any pointer is
    // taken and must live until the spawn returns. One argument gives two pointers and the closing
    // null.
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
    switch (options.standardOutput) {
    case Channel::Null: posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0); break;
    // The copy made by dup2 does not carry close-on-exec, so the child keeps its standard output
    // while the original pipe descriptors close at exec.
    case Channel::Pipe: posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO); break;
    case Channel::Inherit:
    case Channel::Output: break;
    }
    // The actions run in the order they were added. Standard error must come after standard
    // output, because Channel::Output copies descriptor 1 as it stands by then.
    switch (options.standardError) {
    case Channel::Null: posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0); break;
    case Channel::Pipe: posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO); break;
    case Channel::Output: posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO); break;
    case Channel::Inherit: break;
    }
    // Signals this process blocks or ignores are not the child's business.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    // Ignored signals would stay ignored across exec, so every one is put back to its default; the
    // empty mask unblocks them.
    posix_spawnattr_setsigdefault(&attr, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.ownProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 means a new group whose id is the child's own pid, which is why sendSignal can
        // pass pid_ to killpg.
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);

    // The program's own secrets stay in this process.
    std::vector<QByteArray> variables = SecretEnvironment::childEnvironment();
    std::vector<char*> envp;
    envp.reserve(variables.size() + 1);
    for (QByteArray& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    // The result is itself the error number, not -1 with errno, so the failure text below is made
    // from rc.
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // Closed whether or not the spawn worked. A write end left open here would keep the reader
    // from ever seeing the end of the pipe.
    for (int* writeEnd : {&errorPipe[1], &outputPipe[1]}) {
        if (*writeEnd >= 0) ::close(*writeEnd);
        *writeEnd = -1;
    }
    if (rc != 0) {
        closeBoth(errorPipe);
        closeBoth(outputPipe);
        error_ = QStringLiteral("%1: %2").arg(program, QString::fromLocal8Bit(std::strerror(rc)));
        return false;
    }
    pid_ = pid;
    errorFd_ = errorPipe[0];
    outputFd_ = outputPipe[0];
    ownGroup_ = options.ownProcessGroup;
    finished_ = false;
    return true;
}

QByteArray ChildProcess::readStandardError(int timeoutMs)
{
    return readPipe(errorFd_, timeoutMs);
}

QByteArray ChildProcess::readStandardOutput(int timeoutMs)
{
    return readPipe(outputFd_, timeoutMs);
}

// Takes the descriptor by reference so that the end of the pipe is recorded as -1 in the member
// itself, which standardOutputEnded then reports.
QByteArray ChildProcess::readPipe(int& fd, int timeoutMs)
{
    if (fd < 0) {
        // The pipe has ended: keep the caller's pace rather than spin.
        if (timeoutMs > 0) ::usleep(static_cast<useconds_t>(timeoutMs) * 1000);
        return {};
    }
    pollfd p{fd, POLLIN, 0};
    // A negative timeout waits without bound. A hang-up also counts as ready, so the end of the
    // pipe is found by the read below.
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready <= 0) return {};
    QByteArray out;
    char buffer[16384];
    for (;;) {
        // With 20000 bytes waiting, the first read can take 16384 and the next the remaining 3616.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<qsizetype>(n));
            // Take what is there without waiting again.
            pollfd more{fd, POLLIN, 0};
            if (::poll(&more, 1, 0) <= 0) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // End of the pipe: every writer has gone.
        ::close(fd);
        fd = -1;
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
    // An exit with code 3 gives normalExit_ true and exitCode_ 3. A child ended by a signal, or a
    // failed waitpid, leaves false and -1.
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
        // The child is looked at before the clock, so a timeout of 0 makes one check and returns
        // without sleeping.
        if (timeoutMs >= 0 && timer.elapsed() >= timeoutMs) return false;
        ::usleep(5000);
    }
    return true;
}

void ChildProcess::sendSignal(int signal)
{
    if (pid_ <= 0) return;
    if (ownGroup_) {
        // The group outlives its leader while helpers it started still run; its id is not reused meanwhile.
        ::killpg(pid_, signal);
    } else if (!finished_) {
        ::kill(pid_, signal);
    }
}

void ChildProcess::interrupt()
{
    sendSignal(SIGINT);
}

void ChildProcess::terminate()
{
    sendSignal(SIGTERM);
}

void ChildProcess::kill()
{
    sendSignal(SIGKILL);
}

void ChildProcess::closePipes()
{
    for (int* fd : {&errorFd_, &outputFd_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

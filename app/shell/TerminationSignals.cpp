#include "shell/TerminationSignals.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include <semaphore.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>

#include "foundation/Dispatch.h"

namespace {

int terminationPipe[2] = {-1, -1};
sem_t boundWake;
std::atomic<bool> boundArmed{false};
std::atomic<bool> signalsInstalled{false};

void onTerminationSignal(int)
{
    const int saved = errno;
    TerminationSignals::armBound();
    const char byte = 1;
    // Only async-signal-safe work here; the event loop reads the byte.
    [[maybe_unused]] const ssize_t written = ::write(terminationPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void TerminationSignals::armBound() noexcept
{
    if (!signalsInstalled.load() || boundArmed.exchange(true)) return;
    ::sem_post(&boundWake);
}

void TerminationSignals::install(QObject* owner, std::function<void()> end)
{
    if (signalsInstalled.load()) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, terminationPipe) != 0) return;
    if (::sem_init(&boundWake, 0, 0) != 0) return;
    // Started now on a worker of the dispatch layer (a block that waits holds its own worker), so that the
    // bound needs nothing from the process once a signal has come (no allocation, no thread creation, no lock
    // another thread may hold).
    DispatchQueue::global()->async([] {
        while (::sem_wait(&boundWake) != 0 && errno == EINTR) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kHardBoundMs));
        ::_exit(0);
    });
    signalsInstalled.store(true);

    auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [end = std::move(end)] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(terminationPipe[0], &byte, 1);
        if (end) end();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <QByteArray>
#include <QString>

namespace QVTest {

// How many times longer than asked a bounded wait may last: $QUELLIX_TEST_TIME_SCALE, else
// kDefaultTimeScale. The bounds in tests are what an idle machine needs; a loaded 2-core machine under a
// sanitizer needs several times more.
inline constexpr int kDefaultTimeScale = 4;
int timeScale();
// Runs the main thread's event loop (and so the main queue) until `condition` holds or `timeoutMs` (times
// timeScale()) passes. Returns the condition's last value.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
// Runs the event loop for a while (only for tests that check that something does NOT happen).
void pumpFor(int ms);
// The path of a media fixture made by scripts/fixtures ($QUELLIX_FIXTURES/<name>); empty when absent.
QString fixture(const QString& name);
// tests/ in the source tree ($QUELLIX_TEST_DATA), for golden files.
QString testDataPath(const QString& relative);
// Switches the C library's LC_NUMERIC and Qt's default locale to German (a decimal comma) for the length
// of a scope: the system's de_DE.UTF-8, else the one scripts/fixtures made under $QUELLIX_FIXTURES/locale.
// active() is false when neither exists; the test should then skip, saying so.
class DecimalCommaLocale {
public:
    DecimalCommaLocale();
    ~DecimalCommaLocale();
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;
    bool active() const { return active_; }

private:
    QByteArray savedNumeric_;
    QByteArray savedLocPath_;
    bool hadLocPath_ = false;
    bool active_ = false;
};
// A fresh empty folder under the test run's private root, removed at exit.
QString makeTempDir(const QString& prefix = QStringLiteral("t"));
// The isolated root the test main made (HOME and every XDG folder live under it).
QString testRoot();

// Holds work in flight (a kernel, a worker block) until the test lets it go, so a test can look at the
// "still running" state without betting on a sleep. Waits are bounded; any thread.
class Gate {
public:
    void open()
    {
        std::scoped_lock lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    void close()
    {
        std::scoped_lock lock(mutex_);
        open_ = false;
    }
    // True once open; false when `timeoutMs` passed first.
    bool wait(int timeoutMs = 60000)
    {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false; // guarded by mutex_
};

} // namespace QVTest

// Fails the current test when a fixture is missing (fixtures are made by scripts/fixtures).
#define QV_REQUIRE_FIXTURE(var, name)                                                  \
    const QString var = QVTest::fixture(name);                                         \
    if (var.isEmpty()) GTEST_FAIL() << "missing fixture " << qPrintable(QString(name)) \
                                    << " (run scripts/fixtures)"

#pragma once

#include <functional>

#include <QString>

namespace QVTest {

// Runs the main thread's event loop (and so the main queue) until `condition` holds or `timeoutMs` passes.
// Returns the condition's last value.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
// Runs the event loop for a while (only for tests that check that something does NOT happen).
void pumpFor(int ms);
// The path of a media fixture made by scripts/fixtures ($QUELLIX_FIXTURES/<name>); empty when absent.
QString fixture(const QString& name);
// tests/ in the source tree ($QUELLIX_TEST_DATA), for golden files.
QString testDataPath(const QString& relative);
// A fresh empty folder under the test run's private root, removed at exit.
QString makeTempDir(const QString& prefix = QStringLiteral("t"));
// The isolated root the test main made (HOME and every XDG folder live under it).
QString testRoot();

} // namespace QVTest

// Fails the current test when a fixture is missing (fixtures are made by scripts/fixtures).
#define QV_REQUIRE_FIXTURE(var, name)                                                  \
    const QString var = QVTest::fixture(name);                                         \
    if (var.isEmpty()) GTEST_FAIL() << "missing fixture " << qPrintable(QString(name)) \
                                    << " (run scripts/fixtures)"

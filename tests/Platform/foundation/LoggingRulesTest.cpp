// Our logging categories print warnings only, unless QT_LOGGING_RULES asks for more; checked on a child
// process that starts as the application does.
#include "foundation/LoggingRules.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "QVTestSupport.h"

namespace {

// Runs the probe with the given rules and returns its standard output and error as one text. A
// null string leaves QT_LOGGING_RULES unset, while an empty one would set it to nothing.
QByteArray probeOutput(const QString& rules)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both variables go first, so settings in the environment of whoever runs the tests cannot
    // change what the probe prints.
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    env.remove(QStringLiteral("QT_LOGGING_CONF"));
    if (!rules.isNull()) env.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(QUELLIX_LOGGING_PROBE), {});
    // EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_TRUE(child.waitForStarted(10000 * QVTest::timeScale()));
    EXPECT_TRUE(child.waitForFinished(30000 * QVTest::timeScale()));
    EXPECT_EQ(child.exitCode(), 0);
    return child.readAll();
}

TEST(LoggingRules, WarningsOnlyUnlessTheEnvironmentAsks)
{
    struct Case {
        const char* rules; // nullptr: not set
        bool debug, info;
    };
    // Each row turns on just the levels its rule names: the third raises info and leaves debug
    // off. The warning line is expected in all of them.
    const Case cases[] = {
        {nullptr, false, false},
        {"quellix.probe.debug=true", true, false},
        {"quellix.*.info=true", false, true},
        {"quellix.*=true", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules ? c.rules : "(no rules)");
        const QByteArray out = probeOutput(c.rules ? QString::fromLatin1(c.rules) : QString());
        EXPECT_EQ(out.contains("probe debug line"), c.debug) << out.constData();
        EXPECT_EQ(out.contains("probe info line"), c.info) << out.constData();
        EXPECT_TRUE(out.contains("probe warning line")) << out.constData();
    }
}

} // namespace

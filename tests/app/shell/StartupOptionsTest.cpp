// What a start decides before the interface: the informational options and "--", the launch's feedback ids
// handed to the running instance (and a live instance's socket left alone), and the termination bound armed by
// the signal itself while the main thread is stuck.

#include "shell/CommandLine.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QStandardPaths>

#include "QVTestSupport.h"
#include "app/editor/QVEditorLaunch.h"
#include "app/player/MediaDocumentServer.h"
#include "shell/LaunchFeedback.h"
#include "shell/TerminationSignals.h"

namespace {

QString answered(const QStringList& arguments, std::optional<int>* code)
{
    std::FILE* out = std::tmpfile();
    *code = CommandLine::answerInformationOption(arguments, out);
    std::rewind(out);
    QByteArray text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, qsizetype(n));
    std::fclose(out);
    return QString::fromLocal8Bit(text);
}

TEST(StartupOptionsTest, HelpAndVersionAreAnsweredAndDoubleDashEndsTheOptions)
{
    struct Case {
        QStringList arguments;
        std::optional<int> code;
        const char* starts;
    };
    const Case cases[] = {
        {{"quellix-converter", "--help"}, 0, "Usage: quellix-converter"},
        {{"quellix-converter", "a.mp4", "-h"}, 0, "Usage: quellix-converter"},
        {{"quellix-converter", "--version"}, 0, "quellix-converter " QUELLIX_TEST_VERSION},
        {{"quellix-converter", "--", "--help"}, std::nullopt, ""},
        {{"quellix-converter", "--action=convert", "a.mp4"}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        std::optional<int> code;
        const QString text = answered(c.arguments, &code);
        EXPECT_EQ(code, c.code);
        if (c.code) {
            EXPECT_TRUE(text.startsWith(QLatin1String(c.starts))) << text.toStdString();
            EXPECT_TRUE(text.endsWith(QLatin1Char('\n')));
        } else {
            EXPECT_TRUE(text.isEmpty());
        }
    }
    EXPECT_TRUE(CommandLine::usage().contains(QLatin1String("--version")));

    // After "--" every word is a file: "-x.mp4" too, and "--action=" and "--edit" are names.
    const QString cwd = QDir::currentPath();
    const QStringList words{"quellix-converter", "--action=convert", "--", "-x.mp4", "--action=edit", "--edit"};
    EXPECT_EQ(MediaDocumentServer::filesFromArguments(words),
              (QList<QUrl>{QUrl::fromLocalFile(cwd + "/-x.mp4"), QUrl::fromLocalFile(cwd + "/--action=edit"),
                           QUrl::fromLocalFile(cwd + "/--edit")}));
    EXPECT_EQ(MediaDocumentServer::actionFromArguments(words), QStringLiteral("convert"));
    EXPECT_EQ(MediaDocumentServer::actionFromArguments({"quellix-converter", "--", "--action=convert"}), QString());
    EXPECT_FALSE(QVEditorLaunch::editRequestFromArguments({"quellix-converter", "--", "--edit", "a.mp4"}));
    const auto edit = QVEditorLaunch::editRequestFromArguments({"quellix-converter", "--edit", "--", "-x.mp4"});
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->files, QStringList{cwd + "/-x.mp4"});
}

TEST(StartupOptionsTest, AFileOfAnotherComputerIsTakenFromTheDesktopsMountOrKeptAsItsAddress)
{
    // The runtime folder of the tests' environment, where the desktop's file system layer mounts remote shares.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    ASSERT_FALSE(runtime.isEmpty());
    const QString share = runtime + QStringLiteral("/gvfs/sftp:host=media.example,user=ann");
    ASSERT_TRUE(QDir().mkpath(share + QStringLiteral("/films")));
    QFile mounted(share + QStringLiteral("/films/trip.mp4"));
    ASSERT_TRUE(mounted.open(QIODevice::WriteOnly));
    mounted.close();

    const QList<QUrl> files = MediaDocumentServer::filesFromArguments(
        {"quellix-converter", "sftp://ann@media.example/films/trip.mp4", "sftp://ann@media.example/films/other.mp4",
         "smb://nas/share/../../../etc/passwd", "https://example.org/v.mp4"});
    ASSERT_EQ(files.size(), 4);
    EXPECT_EQ(files[0], QUrl::fromLocalFile(share + QStringLiteral("/films/trip.mp4")));
    // Not mounted (or leaving the mount): the address itself, never a name made of it under the working folder.
    EXPECT_EQ(files[1], QUrl(QStringLiteral("sftp://ann@media.example/films/other.mp4")));
    EXPECT_FALSE(files[2].isLocalFile());
    EXPECT_EQ(files[3], QUrl(QStringLiteral("https://example.org/v.mp4")));
    QDir(runtime + QStringLiteral("/gvfs")).removeRecursively();
}

TEST(StartupOptionsTest, TheLaunchsFeedbackIdsReachTheRunningInstance)
{
    const QString name = QDir(QVTest::makeTempDir(QStringLiteral("sock"))).filePath(QStringLiteral("s"));
    MediaDocumentServer server;
    ASSERT_TRUE(server.listen(name));
    QList<QList<QUrl>> requests;
    QList<MediaDocumentServer::Launch> launches;
    server.setRequestHandler([&](const QList<QUrl>& files, const QString&) { requests.append(files); });
    server.setLaunchHandler([&](const MediaDocumentServer::Launch& launch, const QList<QUrl>&, const QString&) {
        launches.append(launch);
    });
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/videos/a.mp4"));
    struct Case {
        QByteArray startupId, token;
        QByteArray expectedId, expectedToken;
    };
    const Case cases[] = {
        {"host-1234-0-quellix_TIME5678", "wl-token-1", "host-1234-0-quellix_TIME5678", "wl-token-1"},
        {"", "", "", ""},
        // A line break or a control character would start another line of the message: not passed.
        {"id\nfile:///etc/passwd", "tok\x01", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startupId.toStdString());
        launches.clear();
        requests.clear();
        ASSERT_TRUE(MediaDocumentServer::forwardToRunningInstance({file}, QString(), name, 2000, {c.startupId, c.token}));
        ASSERT_TRUE(QVTest::waitUntil([&] { return !launches.isEmpty(); }));
        EXPECT_EQ(requests, QList<QList<QUrl>>{{file}});
        EXPECT_EQ(launches.first().startupId, c.expectedId);
        EXPECT_EQ(launches.first().activationToken, c.expectedToken);
    }

    // The feedback's end: the startup notification's "remove" message, quoted where the id needs it.
    EXPECT_EQ(LaunchFeedback::removeMessage("host-1-0_TIME2"), QByteArray("remove: ID=host-1-0_TIME2"));
    EXPECT_EQ(LaunchFeedback::removeMessage("a b\"c\\"), QByteArray("remove: ID=\"a b\\\"c\\\\\""));
}

TEST(StartupOptionsTest, ALiveInstancesSocketIsNeverTakenOver)
{
    const QString name = QDir(QVTest::makeTempDir(QStringLiteral("sock"))).filePath(QStringLiteral("s"));
    MediaDocumentServer first;
    ASSERT_TRUE(first.listen(name));
    int firstGot = 0;
    first.setRequestHandler([&](const QList<QUrl>&, const QString&) { ++firstGot; });
    MediaDocumentServer second;
    EXPECT_FALSE(second.listen(name)) << "the first instance answers on the socket";
    ASSERT_TRUE(MediaDocumentServer::forwardToRunningInstance({}, QString(), name));
    EXPECT_TRUE(QVTest::waitUntil([&] { return firstGot == 1; })) << "the first still owns its socket";
    QVTest::pumpFor(100);
    EXPECT_EQ(firstGot, 1) << "the second's look at the socket is no request";

    // A socket left by an instance that ended: nothing answers, so a new one takes the name.
    const QString left = QDir(QVTest::makeTempDir(QStringLiteral("sock"))).filePath(QStringLiteral("s"));
    {
        // Bound and closed without removing its file, as a crash leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(left);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        ASSERT_TRUE(QFileInfo::exists(left));
    }
    MediaDocumentServer later;
    EXPECT_TRUE(later.listen(left));
}

using TerminationSignalsDeathTest = ::testing::Test;

TEST_F(TerminationSignalsDeathTest, TheSignalEndsTheProcessWhileTheMainThreadIsStuck)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No event loop runs after the signal: the main thread sleeps, as one stuck in a blocking open does. The
    // bound armed by the handler ends the process with 0; without it the sleep ends and the status is 3.
    EXPECT_EXIT(
        {
            QObject owner;
            TerminationSignals::install(&owner, [] {});
            ::kill(::getpid(), SIGTERM);
            ::sleep(20);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

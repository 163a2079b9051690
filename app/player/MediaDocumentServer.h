#pragma once

#include <functional>

#include <QObject>
#include <QStringList>
#include <QUrl>

class QLocalServer;

// The one running instance's door for the files the desktop opens: a later launch hands its files (and the
// desktop action it was started for, such as "convert") over a local socket private to the user and exits; the
// running instance hands them to its request handler, by default opening a VideoDocument for each file. The
// files of the first launch's own command line are opened the same way. Main thread.
class MediaDocumentServer : public QObject {
public:
    // The socket's path for this user, in a folder only the user can reach.
    static QString defaultServerName();
    // The files among command-line arguments (the first is the program): options ("-x", "--x") are skipped,
    // "--edit" with its value too, until "--", after which every word is a file; a file URL or a path becomes a
    // file URL.
    static QList<QUrl> filesFromArguments(const QStringList& arguments);
    // An address of another computer ("sftp://host/x.mp4"; not a file:// one).
    static bool isRemoteAddress(const QString& argument);
    // The desktop's local mount of such an address (gvfs under the runtime folder), or empty where there is none.
    static QString mountedPathOfRemote(const QUrl& url);
    // The desktop action among the options ("--action=<name>", before "--"); empty when there is none.
    static QString actionFromArguments(const QStringList& arguments);
    // The desktop's feedback of a launch, handed over with its files: the startup notification's id and the
    // activation token (printable, at most kMaxLaunchIdLength bytes; anything else is not passed).
    struct Launch {
        QByteArray startupId;
        QByteArray activationToken;
    };
    static constexpr qsizetype kMaxLaunchIdLength = 512;
    // Hands the files to a running instance; false when none answers.
    static bool forwardToRunningInstance(const QList<QUrl>& files, const QString& serverName = defaultServerName(),
                                         int timeoutMs = 2000);
    static bool forwardToRunningInstance(const QList<QUrl>& files, const QString& action, const QString& serverName,
                                         int timeoutMs = 2000, const Launch& launch = {});
    // A later launch's files and action; unset: openFiles.
    using RequestHandler = std::function<void(const QList<QUrl>& files, const QString& action)>;
    void setRequestHandler(RequestHandler handler) { handler_ = std::move(handler); }
    // Called after the request handler with the launch's feedback ids (empty when it brought none).
    using LaunchHandler = std::function<void(const Launch& launch, const QList<QUrl>& files, const QString& action)>;
    void setLaunchHandler(LaunchHandler handler) { launchHandler_ = std::move(handler); }

    explicit MediaDocumentServer(QObject* parent = nullptr);
    // Starts answering later launches; false when the socket cannot be made. A socket left there is taken over
    // only when nothing answers on it: a live instance's socket is never removed.
    bool listen(const QString& serverName = defaultServerName());
    // Opens a VideoDocument for each file.
    static void openFiles(const QList<QUrl>& files);

private:
    QLocalServer* server_ = nullptr;
    RequestHandler handler_;
    LaunchHandler launchHandler_;
};

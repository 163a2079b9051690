#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

class QLocalServer;

// The one running instance's door for the files the desktop opens: a later launch hands its files over a
// local socket private to the user and exits; the running instance opens a VideoDocument for each. The files
// of the first launch's own command line are opened the same way. Main thread.
class MediaDocumentServer : public QObject {
public:
    // The socket's path for this user, in a folder only the user can reach.
    static QString defaultServerName();
    // The files among command-line arguments (the first is the program): options ("-x", "--x") are skipped,
    // "--edit" with its value too; a file URL or a path becomes a file URL.
    static QList<QUrl> filesFromArguments(const QStringList& arguments);
    // Hands the files to a running instance; false when none answers.
    static bool forwardToRunningInstance(const QList<QUrl>& files, const QString& serverName = defaultServerName(),
                                         int timeoutMs = 2000);

    explicit MediaDocumentServer(QObject* parent = nullptr);
    // Starts answering later launches; false when the socket cannot be made.
    bool listen(const QString& serverName = defaultServerName());
    // Opens a VideoDocument for each file.
    static void openFiles(const QList<QUrl>& files);

private:
    QLocalServer* server_ = nullptr;
};

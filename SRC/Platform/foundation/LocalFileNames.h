#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Local file names as the bytes the file system holds. A file URL carries the bytes of its path percent-encoded,
// so a name that is not valid UTF-8 travels through URLs unchanged; Qt's own path conversions (toLocalFile,
// QFile::decodeName) turn such bytes into U+FFFD, after which the file cannot be found. Such a file is opened
// through an alias: a symbolic link to its bytes in a private folder of its own, named by the shown form of
// the name. Any thread (the aliases made are kept in a table behind a lock).
class LocalFileNames {
public:
    // The path bytes of a local file URL (empty for another URL).
    static QByteArray bytesOfUrl(const QUrl& url);
    // The file URL of the path bytes, percent-encoded, so that no byte is lost.
    static QUrl urlOfBytes(const QByteArray& path);
    static bool isValidUtf8(const QByteArray& bytes);
    // The path by which Qt and the media library open the file of `url`: its own path when its bytes are valid
    // UTF-8 (or the URL is no local file), else its alias (made once per run); empty when none can be made.
    static QString openablePath(const QUrl& url);
    // Removes the aliases of earlier runs (none of their tasks is kept), at start-up.
    static void removeAliases();
    // The command line's argument as the process received it, for an argument whose decoded form lost bytes
    // (it holds U+FFFD); the decoded form's own bytes when no argument matches.
    static QByteArray argumentBytes(const QString& decoded);
};

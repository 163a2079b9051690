#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QUrl>

class QDBusConnection;

// Shows a file in the desktop's file manager: org.freedesktop.FileManager1.ShowItems with the file's URI on
// the session bus, and when nobody serves that name (or the call fails), the file's folder opened through the
// desktop's default handler (QDesktopServices). The path is one argument of the call, never part of a command
// line. One shared instance; main thread.
class FileManagerReveal {
public:
    static constexpr const char* kService = "org.freedesktop.FileManager1";
    static constexpr const char* kPath = "/org/freedesktop/FileManager1";
    static constexpr const char* kInterface = "org.freedesktop.FileManager1";
    // Opens a folder's URL with the desktop's default handler; tests put a recorder in its place.
    using FolderOpener = std::function<bool(const QUrl& folder)>;

    static FileManagerReveal& shared();

    FileManagerReveal();
    ~FileManagerReveal();
    FileManagerReveal(const FileManagerReveal&) = delete;
    FileManagerReveal& operator=(const FileManagerReveal&) = delete;

    // Selects the file (or folder) at `path` in the file manager (asynchronously; a refusal opens its folder
    // instead); an empty path does nothing. True when the request went out
    // to the file manager or the default handler took it.
    bool showItem(const QString& path);
    // Opens the folder itself (no selection).
    bool openFolder(const QString& folder);

    // The bus the requests go to: the session bus unless set.
    void setConnection(const QDBusConnection& connection);
    void setFolderOpener(FolderOpener opener);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

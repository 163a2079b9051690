#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "model/detail/QVGuarded.h"

class QVProject;

// The project store: one folder per project inside the store folder ("video" in the application's Library
// root), named exactly as the project. The single place where project folders are created, listed, copied,
// renamed and deleted. One shared instance for the process (defaultManager); used on the main thread
// (`currentProject` is guarded, as clips read it as their fallback project from any thread).
//
// Names come from outside (file names, web titles): a new name is made into one folder name ("/" becomes
// "_") and an existing name must be a plain entry of the store (never empty, "." or ".."), so no operation
// creates, moves, copies or deletes anything outside the store folder.
class QVProjectManager {
public:
    using RenameCompletion = std::function<void(bool success, const QString& message)>;

    // A store on the given folder (tests); the shared store uses Paths::libraryFolder() + "/video".
    explicit QVProjectManager(const QString& projectDirectory);
    static std::shared_ptr<QVProjectManager> defaultManager();
    static QString defaultProjectDirectory();

    QString projectDirectory() const { return projectDirectory_; }

    // A new saved project in a new folder: name, name_2, name_3, ...; none when the folder cannot be made.
    // With `deferredSave` its document comes with a deferred save (a later turn of the main queue, then written
    // off the main thread); the store's reads of its folders wait for the writes queued until then.
    std::shared_ptr<QVProject> createProjectWithName(const QString& name, bool deferredSave = false);
    // createProjectWithName with the path's last component less its extension.
    std::shared_ptr<QVProject> importProjectWithPath(const QString& path);
    void addProject(const std::shared_ptr<QVProject>& project);

    // Entry names of a folder (the whole tree as relative paths with `deep`); none when it cannot be read.
    static std::optional<QStringList> listFilesInDirectoryAtPath(const QString& path, bool deep);
    // Full paths of every direct entry of the store, newest first by modification date.
    QStringList fetchProjectPaths() const;
    // The entries of fetchProjectPaths that hold "data.plist" or "VAProject.plist".
    QStringList projectPaths() const;
    // projectPaths ordered newest first by folder modification time.
    QStringList timeOrderProjects() const;
    // The cached list of the store's projects (opened without their media data), built on first read.
    QList<std::shared_ptr<QVProject>> projectInfos();
    QList<std::shared_ptr<QVProject>> resetProjectInfos();
    std::shared_ptr<QVProject> fetchRecentChangesProject(bool isFetchData);
    std::shared_ptr<QVProject> recentChangesProject() { return fetchRecentChangesProject(false); }
    // Whether the store holds an entry of that name (NO for a name that is not a plain entry name).
    bool isSameProjectWithProjectName(const QString& name) const;
    static bool isExistsAtPath(const QString& path);

    // Copies store/name to name_copy, name_copy2, ... (".CloudServer" left out) and saves the copy.
    bool copyProjectWithName(const QString& name);
    bool copyProjectWithPath(const QString& path);
    static bool copyProjectPath(const QString& from, const QString& to, QString* error = nullptr);

    // Completes exactly once, before returning: NO with "存在相同文件" when the new name is taken.
    void renameProjectWithName(const QString& oldName, const QString& newName, const RenameCompletion& complete);

    // The start-up purge: removes every entry of the store folder (links themselves, never what they point
    // at) and keeps the folder. Refuses (NO, nothing removed) a store that is a symbolic link or not a folder
    // owned by this user. Returns NO when an entry could not be removed.
    bool removeAllProjects();
    bool deleteProjectWithName(const QString& name);
    // Only a folder directly inside the store is removed.
    bool deleteProjectWithPath(const QString& path);
    static bool createDirectoryAtPath(const QString& path, QString* error = nullptr);
    // Removes a whole tree without following symbolic links.
    static bool removeItemAtPath(const QString& path, QString* error = nullptr);

    void openVideoProjectWithPath(const QString& path);
    std::shared_ptr<QVProject> currentProject() const { return currentProject_.get(); }
    void setCurrentProject(std::shared_ptr<QVProject> project) { currentProject_.set(std::move(project)); }

private:
    // store/name for a plain entry name, else an empty text.
    QString entryPath(const QString& name) const;
    static bool holdsDocument(const QString& folder);

    QString projectDirectory_;
    std::optional<QList<std::shared_ptr<QVProject>>> projectInfos_;
    QVGuarded<std::shared_ptr<QVProject>> currentProject_;
};

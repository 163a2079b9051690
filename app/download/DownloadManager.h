#pragma once

#include <memory>

#include <QList>
#include <QString>
#include <QVariantList>

#include "foundation/NotificationCenter.h"

class DownloadTask;

inline constexpr char kDownlodUrlChangeNoti[] = "kDownlodUrlChangeNoti";
inline constexpr char kDownloadingKey[] = "kDownloadingKey";
inline constexpr char kCompleteKey[] = "kCompleteKey";
inline constexpr char kDownloadListFileName[] = "Quellix Converter Download.data";

// The owner of the link download's two lists: the running downloads and the finished ones, newest first. It
// moves a download to the finished list when that download posts its finish, and writes both lists to the
// download list file (an XML property list in the product folder, written atomically) after every call that
// may change them and whenever a task of its lists starts, pauses, fails or finishes. A task added with the
// title of another task of either list gets a number after it ("big", "big (2)"). Tasks are compared by
// identity.
//
// One shared instance (defaultManager), which reads the file back when it is first used; tests may make their
// own. Main thread only.
class DownloadManager {
public:
    static DownloadManager& defaultManager();

    DownloadManager();
    ~DownloadManager();
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    using TaskList = QList<std::shared_ptr<DownloadTask>>;
    const TaskList& downloadTasks() const { return downloadTasks_; }
    const TaskList& completeTasks() const { return completeTasks_; }
    void setDownloadTasks(TaskList tasks) { downloadTasks_ = std::move(tasks); }
    void setCompleteTasks(TaskList tasks) { completeTasks_ = std::move(tasks); }
    // Kept for the list window, which copies it; never filled.
    QVariantList downloadUrls() const { return {}; }

    // Inserts at index 0 unless already there (then posts nothing), its title made its own; posts
    // "kDownlodUrlChangeNoti" when added; saves in every case.
    void addDownloadTask(const std::shared_ptr<DownloadTask>& task);
    // Inserts at index 0 unless already there; posts "kDownlodUrlChangeNoti" and saves in every case.
    void addCompleteTask(const std::shared_ptr<DownloadTask>& task);
    // Removes when present; saves in every case; posts nothing.
    void removeDownloadTask(const std::shared_ptr<DownloadTask>& task);
    void removeCompleteTask(const std::shared_ptr<DownloadTask>& task);
    // Removes the folder of the description's temporary file (only inside the Download folder), drops the
    // task from its list, saves and posts "kDownlodUrlChangeNoti". Does not stop a running program.
    void deleteDownloadTaskThoroughly(const std::shared_ptr<DownloadTask>& task);
    void deleteCompleteTaskThoroughly(const std::shared_ptr<DownloadTask>& task);
    // A finish: the running task that posted it (else the first running task with its "url") moves to the
    // finished list.
    void fileDownloadFinish(const Notification& notification);

    void saveData();
    // The application ends: every running download's program is terminated (its partial files stay) and the
    // lists are saved, so that those downloads come back paused on their partial files. Called from the quit
    // path (and on QCoreApplication::aboutToQuit for the shared instance); a second call does no harm.
    void endAllDownloads();
    // Appends the file's entries to the lists (DownloadTask::taskForSavedInfo: running downloads come back
    // paused); posts and saves nothing.
    void loadData();
    static QString downloadDataPath();

private:
    void removeThoroughly(TaskList& list, const std::shared_ptr<DownloadTask>& task);
    void saveIfListed(const void* task);
    void makeTitleOwn(const std::shared_ptr<DownloadTask>& task) const;

    TaskList downloadTasks_;
    TaskList completeTasks_;
    NotificationToken finishObserver_;
    NotificationToken stateObserver_;
    NotificationToken failObserver_;
};

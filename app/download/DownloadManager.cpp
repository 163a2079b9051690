/*
 * Keeps the running and the finished downloads in two ordered lists and mirrors both to one
 * property list file. Tasks drive it through notifications: a finish moves a task from the first
 * list to the second, while a state change or a failure of a listed task just rewrites the file.
 * Callers change the lists through the add, remove and delete methods, which edit a list and then
 * save the whole of both. Loading appends to the lists, so it belongs once at the start, which is
 * where the shared instance does it.
 */
#include "download/DownloadManager.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QVariantMap>

#include "download/DownloadTask.h"
#include "download/VPVideoInfo.h"
#include "download/VideoDownloadTool.h"
#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "foundation/PropertyList.h"

Q_LOGGING_CATEGORY(lcDownloadManager, "quellix.download.manager")

namespace {

// Passes only the name, so an observer has to read the lists again to learn what changed.
void postListChange()
{
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kDownlodUrlChangeNoti));
}

// Keeps the order of the list, which loadData restores by appending entry after entry. A task
// without a description adds an empty map.
QVariantList entriesOf(const DownloadManager::TaskList& tasks)
{
    QVariantList out;
    for (const auto& task : tasks) out.append(task->info());
    return out;
}

} // namespace

// The static initialiser runs the lambda once. The manager is never deleted, so its observers stay
// registered until the process ends.
DownloadManager& DownloadManager::defaultManager()
{
    // The lists of the last run come back with the first use.
    static DownloadManager* manager = [] {
        auto* m = new DownloadManager();
        m->loadData();
        // Without an application object there is no quit signal to connect to; the last save then
        // depends on an explicit call to endAllDownloads.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [m] { m->endAllDownloads(); });
        return m;
    }();
    return *manager;
}

// The three observers capture this, so the destructor has to remove them. Nothing is read from
// disk here: an instance made directly has empty lists until loadData is called.
DownloadManager::DownloadManager()
{
    // Delivered on the posting thread, which is the main thread for every task.
    finishObserver_ = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kDownloadFinishNotification), nullptr, nullptr,
        [this](const Notification& n) { fileDownloadFinish(n); });
    stateObserver_ = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kDownloadStateChangeNotification), nullptr, nullptr,
        [this](const Notification& n) { saveIfListed(n.object); });
    failObserver_ = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kDownloadFailedNotification), nullptr, nullptr,
        [this](const Notification& n) { saveIfListed(n.object); });
}

DownloadManager::~DownloadManager()
{
    NotificationCenter::defaultCenter().removeObserver(finishObserver_);
    NotificationCenter::defaultCenter().removeObserver(stateObserver_);
    NotificationCenter::defaultCenter().removeObserver(failObserver_);
}

// Compares addresses and never looks into the object, so a pointer from a task in neither list
// just causes no write.
void DownloadManager::saveIfListed(const void* task)
{
    auto listed = [task](const TaskList& list) {
        return std::any_of(list.begin(), list.end(), [task](const auto& t) { return t.get() == task; });
    };
    if (task && (listed(downloadTasks_) || listed(completeTasks_))) saveData();
}

// Changes the title inside the task's description, and only on a clash. With "big" and "big (2)"
// already listed, a new "big" fails at 2 and becomes "big (3)".
void DownloadManager::makeTitleOwn(const std::shared_ptr<DownloadTask>& task) const
{
    const std::shared_ptr<VPVideoInfo> info = task->videoInfo();
    if (!info) return;
    // The task itself is skipped, so its own title does not count as taken, and a task without a
    // description cannot clash.
    auto taken = [this, &task](const QString& title) {
        for (const TaskList* list : {&downloadTasks_, &completeTasks_})
            for (const auto& other : *list)
                if (other != task && other->videoInfo() && other->videoInfo()->title == title) return true;
        return false;
    };
    if (!taken(info->title)) return;
    const QString base = info->title;
    for (int n = 2;; ++n) {
        const QString title = QStringLiteral("%1 (%2)").arg(base).arg(n);
        if (!taken(title)) {
            info->title = title;
            return;
        }
    }
}

// The programs may end after this returns. The save records the tasks with their state unchanged,
// and a state saved as running is read back as paused.
void DownloadManager::endAllDownloads()
{
    for (const auto& task : downloadTasks_) task->endForQuit();
    saveData();
}

void DownloadManager::addDownloadTask(const std::shared_ptr<DownloadTask>& task)
{
    if (task && !downloadTasks_.contains(task)) {
        // The title is settled before the insert and the notification, so that observers see the
        // final name.
        makeTitleOwn(task);
        downloadTasks_.prepend(task);
        postListChange();
    }
    saveData();
}

void DownloadManager::addCompleteTask(const std::shared_ptr<DownloadTask>& task)
{
    if (task && !completeTasks_.contains(task)) completeTasks_.prepend(task);
    postListChange();
    saveData();
}

void DownloadManager::removeDownloadTask(const std::shared_ptr<DownloadTask>& task)
{
    downloadTasks_.removeOne(task);
    saveData();
}

void DownloadManager::removeCompleteTask(const std::shared_ptr<DownloadTask>& task)
{
    completeTasks_.removeOne(task);
    saveData();
}

void DownloadManager::deleteDownloadTaskThoroughly(const std::shared_ptr<DownloadTask>& task)
{
    removeThoroughly(downloadTasks_, task);
}

void DownloadManager::deleteCompleteTaskThoroughly(const std::shared_ptr<DownloadTask>& task)
{
    removeThoroughly(completeTasks_, task);
}

// A null task or an empty temporary path skips the folder, but the list is still saved and the
// change posted.
void DownloadManager::removeThoroughly(TaskList& list, const std::shared_ptr<DownloadTask>& task)
{
    const std::shared_ptr<VPVideoInfo> info = task ? task->videoInfo() : nullptr;
    if (info && !info->tmpFilePath.isEmpty()) {
        // The download's folder: two levels above its temporary file.
        const QString folder = QFileInfo(QFileInfo(info->tmpFilePath).absolutePath()).absolutePath();
        // A temporary file "/d/clip/tmp/a.part" gives "/d/clip/tmp" first and then "/d/clip", the
        // folder removed here.
        if (QFileInfo::exists(folder)) VideoDownloadTool::removeInsideDownloadRoot(folder);
    }
    list.removeOne(task);
    saveData();
    postListChange();
}

void DownloadManager::fileDownloadFinish(const Notification& notification)
{
    const QString link = notification.userInfo.value(QLatin1String(kDownloadUrlKey)).toString();
    std::shared_ptr<DownloadTask> found;
    for (const auto& task : downloadTasks_) {
        if (notification.object && task.get() == notification.object) {
            found = task;
            break;
        }
    }
    // The link counts only when the poster gave no object. A finish from a task outside the
    // running list must not move another task with the same link.
    if (!found && !notification.object && !link.isNull()) {
        for (const auto& task : downloadTasks_) {
            if (task->originalUrlLink() == link) {
                found = task;
                break;
            }
        }
    }
    if (!found) return;
    // Removed before it is added, so the task is in one list when the change is posted; found
    // keeps it alive in between.
    removeDownloadTask(found);
    addCompleteTask(found);
}

// A failed write is only logged. The lists in memory stay as they are, and the next save writes
// both in full again.
void DownloadManager::saveData()
{
    const QVariantMap root{{QLatin1String(kDownloadingKey), entriesOf(downloadTasks_)},
                           {QLatin1String(kCompleteKey), entriesOf(completeTasks_)}};
    if (const QVResult<void> written = PropertyList::writeFile(downloadDataPath(), root); !written)
        qCWarning(lcDownloadManager) << "cannot write the download list:" << written.error().localizedDescription();
}

void DownloadManager::loadData()
{
    const QString path = downloadDataPath();
    if (!QFileInfo::exists(path)) return;
    const QVResult<QVariant> read = PropertyList::readFile(path);
    if (!read) {
        // A damaged list is kept aside rather than overwritten by the next save.
        const QString aside = path + QStringLiteral(".bad");
        // QFile::rename does not replace an existing file, so an older copy has to go first; one
        // damaged list is kept at a time.
        QFile::remove(aside);
        QFile::rename(path, aside);
        qCWarning(lcDownloadManager) << "the download list could not be read; kept as" << aside << ":"
                                     << read.error().localizedDescription();
        return;
    }
    const QVariantMap root = read.value().toMap();
    auto load = [](const QVariantList& entries, TaskList& into) {
        for (const QVariant& entry : entries) into.append(DownloadTask::taskForSavedInfo(entry.toMap()));
    };
    // A missing key or a value of another type converts to an empty list, so the other list still
    // loads.
    load(root.value(QLatin1String(kDownloadingKey)).toList(), downloadTasks_);
    load(root.value(QLatin1String(kCompleteKey)).toList(), completeTasks_);
}

QString DownloadManager::downloadDataPath()
{
    return QDir(Paths::productFolder()).filePath(QString::fromLatin1(kDownloadListFileName));
}

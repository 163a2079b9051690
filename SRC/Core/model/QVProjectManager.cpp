/*
 * Keeps a store folder in which each project is a subfolder with a document, and creates, lists,
 * copies, renames and deletes those folders. Names become paths through entryPath, which gives an
 * empty path for anything but a single name. The disk is the source of truth: projectInfos_ is an
 * optional cache filled from it on first use, extended by creating and copying, and rebuilt after
 * a delete. Documents are written through a queue, so listing and purging flush it first.
 */
#include "model/QVProjectManager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include "foundation/Dispatch.h"
#include "foundation/LatestFileWriter.h"
#include "foundation/Paths.h"
#include "model/QVProject.h"
#include "model/QVProjectFiles.h"
#include "model/detail/QVModelLog.h"

namespace {

const QString kLegacyDocumentName = QStringLiteral("VAProject.plist");
const QString kCloudServerEntry = QStringLiteral(".CloudServer");
const QString kSameNameMessage = QStringLiteral("存在相同文件");
// A store never holds this many projects of one name; the bound only keeps the search finite.
constexpr int kMaxNameCandidates = 1000000;

std::filesystem::path fsPath(const QString& path)
{
    // Goes through the file system's encoding, so that names outside ASCII reach the disk as the
    // same bytes that Qt uses.
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString fsError(const std::error_code& ec)
{
    return QString::fromLocal8Bit(ec.message().c_str());
}

// The entry's own modification time in milliseconds; 0 when unreadable or before 1970.
qint64 modificationTime(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return 0;
    const qint64 ms = info.lastModified().toMSecsSinceEpoch();
    return ms > 0 ? ms : 0;
}

} // namespace

// The path is stored in cleaned form because deleteProjectWithPath compares parent folders with it
// as text. A store that cannot be made is only logged; later calls then fail or list nothing.
QVProjectManager::QVProjectManager(const QString& projectDirectory)
    : projectDirectory_(QDir::cleanPath(projectDirectory))
{
    if (!QFileInfo::exists(projectDirectory_) && !QDir().mkpath(projectDirectory_))
        qCWarning(lcModel) << "cannot create the project store" << projectDirectory_;
}

QString QVProjectManager::defaultProjectDirectory()
{
    return Paths::libraryFolder() + QStringLiteral("/video");
}

std::shared_ptr<QVProjectManager> QVProjectManager::defaultManager()
{
    // The token lets the first caller build the manager once, and later calls share it.
    static DispatchOnceToken token;
    static std::shared_ptr<QVProjectManager> shared;
    dispatchOnce(token, [] { shared = std::make_shared<QVProjectManager>(defaultProjectDirectory()); });
    return shared;
}

QString QVProjectManager::entryPath(const QString& name) const
{
    return QVProjectFiles::pathInFolder(projectDirectory_, name);
}

bool QVProjectManager::holdsDocument(const QString& folder)
{
    // Either document name marks a folder as a project, so stores with the legacy document are
    // still listed.
    return QFileInfo::exists(QDir(folder).filePath(QVProject::kDocumentName)) ||
           QFileInfo::exists(QDir(folder).filePath(kLegacyDocumentName));
}

// Makes a new folder under the first free name and saves an empty project in it. With "Trip" taken
// it tries "Trip_2", then "Trip_3". Returns null when no name is free or the folder cannot be
// made.
std::shared_ptr<QVProject> QVProjectManager::createProjectWithName(const QString& name, bool deferredSave)
{
    const QString base = QVProjectFiles::sanitizedName(name);
    QString candidate = base;
    int counter = 2;
    // The single-name test is needed besides the existence test: an empty or "." name has an empty
    // path, which counts as not existing and would end the search. The suffix makes such a base
    // usable, as in "_2".
    while (!QVProjectFiles::isSingleName(candidate) || QVProjectFiles::entryExists(entryPath(candidate))) {
        if (counter > kMaxNameCandidates) return nullptr;
        candidate = base + QStringLiteral("_%1").arg(counter++);
    }
    if (!QFileInfo::exists(projectDirectory_)) QDir().mkpath(projectDirectory_);
    // mkdir fails for an existing folder, so a name taken since the search is never shared by two
    // projects.
    if (!QDir(projectDirectory_).mkdir(candidate)) {
        qCWarning(lcModel) << "cannot create the project folder" << entryPath(candidate);
        return nullptr;
    }
    auto project = QVProject::create();
    // The path has to be set before save, which needs to know the folder.
    project->setProjectPath(entryPath(candidate));
    project->setProjectName(candidate);
    project->save(deferredSave);
    // Without a cache there is nothing to extend; the next projectInfos call reads the new folder
    // from disk.
    if (projectInfos_) projectInfos_->append(project);
    return project;
}

std::shared_ptr<QVProject> QVProjectManager::importProjectWithPath(const QString& path)
{
    const QString last = QFileInfo(path).fileName();
    // Only the last extension is dropped: "clip.final.mp4" gives "clip.final". A leading dot is no
    // extension, so ".clip" stays whole.
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return createProjectWithName(dot > 0 ? last.left(dot) : last);
}

void QVProjectManager::addProject(const std::shared_ptr<QVProject>& project)
{
    if (!project) return;
    // Called for its side effect: it fills the cache, which the next line dereferences.
    projectInfos();
    if (!projectInfos_->contains(project)) projectInfos_->append(project);
}

// Nothing returned means the folder cannot be read, while an empty list means it is empty; callers
// rely on the difference. The flat list holds names in name order, the deep one holds paths
// relative to `path` in no set order.
std::optional<QStringList> QVProjectManager::listFilesInDirectoryAtPath(const QString& path, bool deep)
{
    const QFileInfo info(path);
    if (!info.isDir() || !info.isReadable()) return std::nullopt;
    // Hidden and system entries are included so that a purge also sees dot files and dangling
    // links.
    const auto filters = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    QStringList names;
    if (!deep) return QDir(path).entryList(filters, QDir::Name);
    const QDir root(path);
    QDirIterator it(path, filters, QDirIterator::Subdirectories);
    while (it.hasNext()) names.append(root.relativeFilePath(it.next()));
    return names;
}

QStringList QVProjectManager::fetchProjectPaths() const
{
    // The documents of projects made or saved until now are on disk first.
    LatestFileWriter::shared().flush();
    const auto names = listFilesInDirectoryAtPath(projectDirectory_, false);
    if (!names) return {};
    // Each time is read once and kept beside its path, so the sort works on fixed keys even if a
    // folder changes meanwhile.
    QList<std::pair<qint64, QString>> entries;
    for (const QString& name : *names) {
        const QString path = entryPath(name);
        entries.append({modificationTime(path), path});
    }
    // Newest first; the stable sort leaves entries of equal time in name order.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList paths;
    for (const auto& e : entries) paths.append(e.second);
    return paths;
}

QStringList QVProjectManager::projectPaths() const
{
    QStringList paths;
    // The store may hold other entries, so only folders with a document pass.
    for (const QString& path : fetchProjectPaths())
        if (holdsDocument(path)) paths.append(path);
    return paths;
}

QStringList QVProjectManager::timeOrderProjects() const
{
    QStringList paths = projectPaths();
    QList<qint64> times;
    for (const QString& p : paths) times.append(modificationTime(p));
    // An exchange sort, newest first, that swaps both lists together so that each time stays with
    // its path. Times 3, 5, 4 become 5, 3, 4 in the first round and 5, 4, 3 in the second.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        for (qsizetype j = i + 1; j < paths.size(); ++j) {
            if (times[j] > times[i]) {
                paths.swapItemsAt(i, j);
                times.swapItemsAt(i, j);
            }
        }
    }
    return paths;
}

// Reads the store only when there is no cache; an empty cached list counts as filled. The caller
// gets its own list, but the project objects in it are shared with the cache.
QList<std::shared_ptr<QVProject>> QVProjectManager::projectInfos()
{
    if (!projectInfos_) {
        QList<std::shared_ptr<QVProject>> list;
        for (const QString& path : fetchProjectPaths()) {
            if (!holdsDocument(path)) continue;
            // A folder whose document cannot be loaded is left out of the list.
            if (auto project = QVProject::initWithFilePath(path, false)) list.append(project);
        }
        projectInfos_ = list;
    }
    return *projectInfos_;
}

QList<std::shared_ptr<QVProject>> QVProjectManager::resetProjectInfos()
{
    // Must be emptied first, since projectInfos returns an existing cache as it is.
    projectInfos_.reset();
    return projectInfos();
}

std::shared_ptr<QVProject> QVProjectManager::fetchRecentChangesProject(bool isFetchData)
{
    if (projectPaths().isEmpty()) return nullptr;
    const QStringList ordered = timeOrderProjects();
    // Checked again because timeOrderProjects lists the store anew and a project may have gone in
    // between.
    return ordered.isEmpty() ? nullptr : QVProject::initWithFilePath(ordered.first(), isFetchData);
}

bool QVProjectManager::isSameProjectWithProjectName(const QString& name) const
{
    // A name that is not a single entry has an empty path and so counts as not taken.
    return QVProjectFiles::entryExists(entryPath(name));
}

bool QVProjectManager::isExistsAtPath(const QString& path)
{
    return QVProjectFiles::entryExists(path);
}

// Copies a project folder within the store under a free name and then writes that name into the
// copy's document. Copies of "Trip" are called "Trip_copy", "Trip_copy2", "Trip_copy3" and so on.
bool QVProjectManager::copyProjectWithName(const QString& name)
{
    const QString from = entryPath(name);
    if (from.isEmpty() || !QVProjectFiles::entryExists(from)) return false;
    // The copy's name keeps room for "_copyN" however long the original's name is.
    const QString base = QVProjectFiles::sanitizedName(name);
    // Starts as the original's name, which is known to exist, so the loop runs at least once and
    // always picks a suffixed name.
    QString candidate = name;
    int counter = 1;
    while (QVProjectFiles::entryExists(entryPath(candidate))) {
        if (counter > kMaxNameCandidates) return false;
        candidate = counter == 1 ? base + QStringLiteral("_copy") : base + QStringLiteral("_copy%1").arg(counter);
        ++counter;
    }
    if (!copyProjectPath(from, entryPath(candidate))) return false;
    if (auto project = QVProject::initWithFilePath(entryPath(candidate))) {
        // The copied document still carries the original's name, so it is set and saved anew.
        project->setProjectName(candidate);
        project->save();
        if (projectInfos_) projectInfos_->append(project);
    }
    return true;
}

bool QVProjectManager::copyProjectWithPath(const QString& path)
{
    // Cleaning drops a trailing slash, which would otherwise leave an empty file name. Only the
    // last part of the path is used, so the project is looked up in this store.
    return copyProjectWithName(QFileInfo(QDir::cleanPath(path)).fileName());
}

bool QVProjectManager::copyProjectPath(const QString& from, const QString& to, QString* error)
{
    if (!QVProjectFiles::entryExists(from)) return false;
    const QString parent = QFileInfo(to).path();
    if (!QFileInfo::exists(parent) && !createDirectoryAtPath(parent, error)) return false;
    std::error_code ec;
    // The error code overload reports failure without throwing, and links are copied as links
    // instead of the files they point at.
    std::filesystem::copy(fsPath(from), fsPath(to),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, ec);
    // The copy must not keep this entry of the original. It is removed before the error check, so
    // a copy that stopped halfway loses it too.
    const QString cloud = QDir(to).filePath(kCloudServerEntry);
    if (QVProjectFiles::entryExists(cloud)) removeItemAtPath(cloud);
    if (ec) {
        qCWarning(lcModel) << "copy of" << from << "failed:" << fsError(ec);
        if (error) *error = fsError(ec);
        return false;
    }
    return true;
}

// Renames the folder first and the name in its document second, and reports through `complete`
// before returning. The new name is sanitized, so the project may end up with a slightly different
// one than asked for.
void QVProjectManager::renameProjectWithName(const QString& oldName, const QString& newName,
                                             const RenameCompletion& complete)
{
    const auto finish = [&](bool ok, const QString& message) {
        if (complete) complete(ok, message);
    };
    const QString safeNew = QVProjectFiles::sanitizedName(newName);
    const QString target = entryPath(safeNew);
    // "", "." and ".." name the store itself or its parent: taken names.
    if (target.isEmpty() || QVProjectFiles::entryExists(target)) {
        qCDebug(lcModel) << "文件存在";
        finish(false, kSameNameMessage);
        return;
    }
    const QString source = entryPath(oldName);
    // Preset because an empty source path skips the move, and the caller would otherwise get a
    // failure without a message.
    QString error = QString::fromLocal8Bit(std::strerror(ENOENT));
    // The move itself also refuses an existing target, which covers a folder that appeared after
    // the check above.
    if (source.isEmpty() || !QVProjectFiles::moveItemNoReplace(source, target, &error)) {
        qCWarning(lcModel) << "rename of project" << oldName << "failed:" << error;
        finish(false, error);
        return;
    }
    if (auto project = QVProject::initWithFilePath(target, false)) {
        project->setProjectName(safeNew);
        project->save();
    }
    finish(true, QString());
}

bool QVProjectManager::removeAllProjects()
{
    LatestFileWriter::shared().flush(); // no queued document lands in a folder being removed
    // The purge empties a whole folder: only a real folder of this user's own is ever emptied, never what a
    // link points at or another user's folder.
    struct stat st {};
    // lstat looks at the entry itself; stat would follow a link and report the folder behind it.
    const QByteArray store = QFile::encodeName(projectDirectory_);
    if (::lstat(store.constData(), &st) != 0) {
        qCWarning(lcModel) << "project store" << projectDirectory_ << "not purged:" << std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        qCWarning(lcModel) << "refused to purge" << projectDirectory_
                           << (S_ISLNK(st.st_mode) ? "(a symbolic link)" : "(not a folder of this user's own)");
        return false;
    }
    const auto names = listFilesInDirectoryAtPath(projectDirectory_, false);
    if (!names) return false;
    // One failure does not stop the purge; the remaining entries are still tried and the result
    // tells whether all went.
    bool all = true;
    for (const QString& name : *names) {
        QString error;
        if (!removeItemAtPath(entryPath(name), &error)) {
            qCWarning(lcModel) << "cannot remove" << entryPath(name) << error;
            all = false;
        }
    }
    if (projectInfos_) projectInfos_->clear();
    return all;
}

bool QVProjectManager::deleteProjectWithName(const QString& name)
{
    const QString path = entryPath(name);
    // The removal also reports false when there was nothing at the path, so deleting an unknown
    // project fails.
    if (path.isEmpty() || !removeItemAtPath(path)) return false;
    resetProjectInfos();
    return true;
}

// Deletes a project by its full path, but only when it is a direct entry of the store. For a store
// at /s/video, "/s/video/A/" is accepted after cleaning, while "/s/video/A/x" and "/s/video/.."
// are refused.
bool QVProjectManager::deleteProjectWithPath(const QString& path)
{
    LatestFileWriter::shared().flush(); // no queued document lands in a folder being removed
    const QString clean = QDir::cleanPath(path);
    const QFileInfo info(clean);
    if (QDir::cleanPath(info.path()) != projectDirectory_ || !QVProjectFiles::isSingleName(info.fileName())) {
        qCWarning(lcModel) << "refused to delete" << path << "outside the project store";
        return false;
    }
    if (projectInfos_) {
        for (qsizetype i = projectInfos_->size() - 1; i >= 0; --i) {
            // Project paths are cleaned before comparing, so a trailing slash or doubled separator
            // does not hide a match.
            if (QDir::cleanPath(projectInfos_->at(i)->projectPath()) == clean) {
                projectInfos_->removeAt(i);
                break;
            }
        }
    }
    if (!removeItemAtPath(clean)) return false;
    resetProjectInfos();
    return true;
}

bool QVProjectManager::createDirectoryAtPath(const QString& path, QString* error)
{
    std::error_code ec;
    // The return value is false for a folder that already exists, which is no failure here, so
    // only the error code decides.
    std::filesystem::create_directories(fsPath(path), ec);
    if (ec && error) *error = fsError(ec);
    return !ec;
}

bool QVProjectManager::removeItemAtPath(const QString& path, QString* error)
{
    if (path.isEmpty()) return false;
    std::error_code ec;
    // remove_all takes a link itself and not its target, and returns the number of entries
    // removed. A missing path gives 0 without an error, which counts as failure below.
    const auto removed = std::filesystem::remove_all(fsPath(path), ec);
    if (ec && error) *error = fsError(ec);
    return !ec && removed > 0;
}

void QVProjectManager::openVideoProjectWithPath(const QString& path)
{
    // The path has to match a listed one as text, so a spelling with a trailing slash is ignored
    // without notice.
    if (!projectPaths().contains(path)) return;
    if (auto project = QVProject::initWithFilePath(path)) setCurrentProject(project);
}

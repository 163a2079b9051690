/*
 * Turns an "--edit" command line into an open editor window. Parsing yields a Request with
 * absolute paths, and openEditRequest takes it through refusal, folder, lock, new project, window
 * and files, returning early with an error when a step up to the window fails. The order matters:
 * the lock comes before the look for a project, and a new project is saved before the controller
 * is made, since the controller opens it from the folder. openEditWindow skips those checks and
 * opens the folder it is given.
 */
#include "app/editor/QVEditorLaunch.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QStandardPaths>

#include "app/editor/QVEditViewController.h"
#include "app/editor/window/QVEditWindow.h"
#include "model/QVAspectRatio.h"
#include "model/QVProject.h"
#include "model/QVProjectManager.h"
#include "model/QVTrackItem.h"

Q_LOGGING_CATEGORY(lcEditorLaunch, "quellix.editor.launch")

namespace {

// The aspect type of the preview's first field entry after 1:1: "16:9".
constexpr qint64 kNewProjectAspect = 2;

// A file whose name begins with a dash counts as an option here, so it has to follow "--" or be
// written with a path, as in ./-a.mp4.
bool isOption(const QString& word)
{
    return word.startsWith(QLatin1Char('-'));
}

// The folder's path with links resolved where it exists, else cleaned.
QString resolvedPath(const QString& path)
{
    // canonicalFilePath() is empty for a path that does not exist, so a folder still to be made
    // keeps its cleaned absolute form.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

bool isSameOrInside(const QString& path, const QString& folder)
{
    // The added slash keeps siblings out: for the folder /a/store, /a/store/x is inside and
    // /a/store2 is not.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

bool holdsProjectDocument(const QString& folder)
{
    // Presence is enough: a document that cannot be read still counts, so a new project is not
    // written over it.
    return QFileInfo::exists(QDir(folder).filePath(QVProject::kDocumentName)) ||
           QFileInfo::exists(QDir(folder).filePath(QStringLiteral("VAProject.plist")));
}

} // namespace

// Defaulted here rather than in the header, where QLockFile and QVEditWindow are just declared:
// unique_ptr needs the complete types to destroy them.
QVEditorLaunch::Opened::Opened() = default;
QVEditorLaunch::Opened::Opened(Opened&&) noexcept = default;
QVEditorLaunch::Opened& QVEditorLaunch::Opened::operator=(Opened&&) noexcept = default;
QVEditorLaunch::Opened::~Opened() = default;

std::optional<QVEditorLaunch::Request> QVEditorLaunch::editRequestFromArguments(const QStringList& arguments)
{
    // "--" ends the options: every later word is a file.
    const qsizetype endOfOptions = arguments.indexOf(QStringLiteral("--"), 1);
    const qsizetype edit = arguments.indexOf(QStringLiteral("--edit"), 1);
    // The searches start at 1, past the program name, and give -1 for a missing word. An "--edit"
    // behind "--" is a file name, so it makes no request.
    if (edit < 1 || (endOfOptions > 0 && edit > endOfOptions)) return std::nullopt;
    Request request;
    qsizetype next = edit + 1;
    const QString word = next < arguments.size() && next != endOfOptions ? arguments.at(next) : QString();
    // isFile() is false for a path that does not exist, so such a word names a folder to be made.
    if (!word.isEmpty() && !isOption(word) && !QFileInfo(word).isFile()) {
        request.projectPath = QFileInfo(word).absoluteFilePath();
        ++next;
    } else {
        request.projectPath = QVEditViewController::defaultProjectPath();
    }
    // In app --edit /p a.mp4 -x -- -b.mp4, where /p is not a file, the loop starts at a.mp4 (index
    // 3), skips -x and "--" (5 is not greater than 5), and takes -b.mp4 (6).
    for (qsizetype i = next; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const bool afterOptions = endOfOptions > 0 && i > endOfOptions;
        if (!argument.isEmpty() && (afterOptions || !isOption(argument)))
            request.files.append(QFileInfo(argument).absoluteFilePath());
    }
    return request;
}

std::optional<QString> QVEditorLaunch::editProjectPathFromArguments(const QStringList& arguments)
{
    const auto request = editRequestFromArguments(arguments);
    if (!request) return std::nullopt;
    return request->projectPath;
}

QString QVEditorLaunch::refusalForProjectPath(const QString& projectPath)
{
    const QString store = QVProjectManager::defaultProjectDirectory();
    const QString path = resolvedPath(projectPath);
    // The store is compared in both forms because a path not yet made keeps its links unresolved
    // and could miss the store's resolved form.
    if (!isSameOrInside(path, resolvedPath(store)) && !isSameOrInside(path, QDir::cleanPath(store))) return {};
    return QStringLiteral("%1 lies inside the converter's project store (%2), which the converter empties when it "
                          "starts, so edits there would be lost. Choose a project folder outside it.")
        .arg(QDir::toNativeSeparators(projectPath), QDir::toNativeSeparators(store));
}

QString QVEditorLaunch::lockPathForProjectPath(const QString& projectPath)
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) runtime = QDir::tempPath();
    // The hash makes a file name of fixed length without separators, and resolving first gives two
    // spellings of an existing folder the same lock.
    const QByteArray key =
        QCryptographicHash::hash(resolvedPath(projectPath).toUtf8(), QCryptographicHash::Md5).toHex();
    return runtime + QStringLiteral("/quellix-converter/edit-") + QString::fromLatin1(key) + QStringLiteral(".lock");
}

QVEditorLaunch::Opened QVEditorLaunch::openEditRequest(const Request& request,
                                                       QVPlayerRenderController::Options previewOptions)
{
    Opened opened;
    const QString folder = request.projectPath;
    opened.error = refusalForProjectPath(folder);
    if (!opened.error.isEmpty()) return opened;
    // Made before the lock path is worked out, so that the folder exists and its canonical path
    // names the lock.
    if (!QDir().mkpath(folder)) {
        opened.error = QStringLiteral("The project folder %1 cannot be made.").arg(QDir::toNativeSeparators(folder));
        return opened;
    }
    // One process per folder: a second editor would overwrite the first one's saves.
    const QString lockPath = lockPathForProjectPath(folder);
    QDir().mkpath(QFileInfo(lockPath).absolutePath());
    auto lock = std::make_unique<QLockFile>(lockPath);
    lock->setStaleLockTime(0); // held for as long as the window is open; only a dead holder's lock is stale
    if (!lock->tryLock(0)) {
        qint64 pid = 0;
        QString host, application;
        lock->getLockInfo(&pid, &host, &application);
        // LockFailedError means that another holder has the lock; other errors concern the lock
        // file itself, so that message names its path.
        opened.error = lock->error() == QLockFile::LockFailedError
                           ? QStringLiteral("The project folder %1 is already open in another Quellix Converter "
                                            "editor (process %2). Close that window first.")
                                 .arg(QDir::toNativeSeparators(folder))
                                 .arg(pid)
                           : QStringLiteral("The project folder %1 cannot be locked for editing (%2).")
                                 .arg(QDir::toNativeSeparators(folder), lockPath);
        return opened;
    }
    // Looked at under the lock, so two processes started together cannot both write a new project.
    if (!holdsProjectDocument(folder)) {
        // A new project in the folder, saved at once so that the editor opens it. The editor's layout: an audio
        // track below a video track (placement looks for audio tracks at the lowest indexes).
        const auto project = QVProject::create();
        project->setProjectPath(folder);
        project->setProjectName(QFileInfo(folder).fileName());
        // The canvas the aspect field shows at first: 16:9 (1920 x 1080).
        auto ratio = QVAspectRatio::create();
        ratio->setAspectRatioType(kNewProjectAspect);
        ratio->setIsCustomVideoSize(false);
        project->setAspectRatio(ratio);
        project->setTracks({});
        project->addTrackWithType(QVTrackItem::kTrackTypeAudio);
        project->addTrackWithType(QVTrackItem::kTrackTypeVideo);
        project->save(false);
        qCInfo(lcEditorLaunch) << "new project in" << folder;
    }
    opened.window = QVEditWindow::create();
    if (!opened.window) {
        opened.error = QStringLiteral("The editor window cannot be made.");
        return opened;
    }
    auto* controller = new QVEditViewController(folder, nullptr, previewOptions);
    opened.window->setViewController(controller);
    if (!controller->project())
        opened.warnings.append(
            request.files.isEmpty()
                ? QStringLiteral("The project in %1 cannot be read: the editor shows nothing of it and saves nothing "
                                 "there.")
                      .arg(QDir::toNativeSeparators(folder))
                : QStringLiteral("The project in %1 cannot be read: no file was added.")
                      .arg(QDir::toNativeSeparators(folder)));
    if (!request.files.isEmpty()) {
        if (controller->project())
            for (const QString& file : controller->addSourcesWithFilePaths(request.files))
                opened.warnings.append(QStringLiteral("%1 was not added: it is not a media file the editor can read.")
                                           .arg(QDir::toNativeSeparators(file)));
    }
    // Handed over last: on an early return after locking, the local lock goes out of scope and
    // frees the folder.
    opened.lock = std::move(lock);
    return opened;
}

std::unique_ptr<QVEditWindow> QVEditorLaunch::openEditWindow(const QString& projectPath,
                                                             QVPlayerRenderController::Options previewOptions)
{
    auto window = QVEditWindow::create();
    if (!window) return nullptr;
    window->setViewController(new QVEditViewController(projectPath, nullptr, previewOptions));
    return window;
}

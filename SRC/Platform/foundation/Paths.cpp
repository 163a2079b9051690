#include "foundation/Paths.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QUuid>

#include "foundation/FilePlacement.h"

Q_LOGGING_CATEGORY(lcPaths, "quellix.paths")

namespace {

QString envFolder(const char* var, const QString& homeRelative)
{
    const QString v = qEnvironmentVariable(var);
    if (!v.isEmpty() && QDir::isAbsolutePath(v)) return QDir::cleanPath(v);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + homeRelative);
}

QString ensure(const QString& path)
{
    if (!QFileInfo::exists(path) && !QDir().mkpath(path)) qCWarning(lcPaths) << "cannot create" << path;
    return path;
}

// Makes `path` a private folder of ours: a real folder (no symlink) owned by this user with mode 0700,
// created with that mode when missing. A symlink, a file or a folder of another user found there is refused:
// it is moved aside and a fresh folder is made in its place. Empty when neither works.
QString makePrivate(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const QString parent = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(parent)) QDir().mkpath(parent);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
                qCWarning(lcPaths) << "cannot create" << path << ":" << ::strerror(errno);
                return {};
            }
            continue; // looked at again: something may have raced the creation
        }
        struct stat st {};
        const bool ours = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
        if (ours) {
            const bool privateMode = (st.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0;
            ::close(fd);
            if (privateMode) return path;
            qCWarning(lcPaths) << "cannot make" << path << "private:" << ::strerror(errno);
            return {};
        }
        if (fd >= 0) ::close(fd);
        const QString aside = path + QStringLiteral(".refused-")
                              + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        qCWarning(lcPaths) << "refusing" << path << "(a symlink, not a folder, or another user's); moved to" << aside;
        if (!FilePlacement::moveIntoPlace(path, aside, FilePlacement::Existing::Replace)) {
            qCWarning(lcPaths) << "cannot move aside" << path << ":" << ::strerror(errno);
            return {};
        }
    }
    return {};
}

// Where the private folder cannot be had in the cache folder: one fresh folder per process from mkdtemp
// (mode 0700, an unguessable name) in the system's temporary folder.
QString fallbackPrivateFolder()
{
    static std::mutex mutex;
    static QString made; // guarded by mutex
    std::scoped_lock lock(mutex);
    if (!made.isEmpty() && !makePrivate(made).isEmpty()) return made;
    QByteArray tmpl = QFile::encodeName(QDir::tempPath()) + "/quellix-converter-XXXXXX";
    if (::mkdtemp(tmpl.data())) {
        made = QFile::decodeName(tmpl);
        qCWarning(lcPaths) << "temporary files go to" << made;
    } else {
        qCCritical(lcPaths) << "no private temporary folder can be made:" << ::strerror(errno);
    }
    return made;
}

} // namespace

QString Paths::libraryFolder()
{
    return ensure(envFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/quellix-converter"));
}

QString Paths::productFolder()
{
    return ensure(libraryFolder() + QLatin1Char('/') + displayName());
}

QString Paths::moviesFolder()
{
    // The variable first (a session may export it), then the desktop's own naming in user-dirs.dirs, which
    // QStandardPaths reads (~/Videos where it names none).
    const QString v = qEnvironmentVariable("XDG_VIDEOS_DIR");
    if (!v.isEmpty() && QDir::isAbsolutePath(v)) return ensure(QDir::cleanPath(v));
    const QString named = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!named.isEmpty() && QDir::isAbsolutePath(named)) return ensure(QDir::cleanPath(named));
    return ensure(QDir::cleanPath(QDir::homePath() + QStringLiteral("/Videos")));
}

QString Paths::temporaryFolder()
{
    const QString root = envFolder("XDG_CACHE_HOME", QStringLiteral(".cache")) + QStringLiteral("/quellix-converter");
    QString tmp;
    if (!makePrivate(root).isEmpty()) tmp = makePrivate(root + QStringLiteral("/tmp"));
    return tmp.isEmpty() ? fallbackPrivateFolder() : tmp;
}

QString Paths::temporarySubfolder(const QString& name)
{
    const QString tmp = temporaryFolder();
    const QString sub = makePrivate(tmp + QLatin1Char('/') + name);
    // Never a folder outside the private one: the temporary folder itself, where the subfolder cannot be had.
    return sub.isEmpty() ? tmp : sub;
}

QString Paths::resourcesFolder()
{
    const QString env = qEnvironmentVariable("QUELLIX_RESOURCES");
    if (!env.isEmpty()) return env;
    if (QCoreApplication::instance()) {
        const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quellix-converter");
        if (QFileInfo::exists(installed)) return QDir::cleanPath(installed);
    }
    return QStringLiteral(QUELLIX_SOURCE_RESOURCES);
}

QString Paths::resourcePath(const QString& relativePath)
{
    const QString folder = resourcesFolder();
    const QString path = QDir(folder).filePath(relativePath);
    // Run from the build, the resources that the build makes lie in the build tree, beside the source tree's.
    if (folder == QLatin1String(QUELLIX_SOURCE_RESOURCES) && !QFileInfo::exists(path)) {
        const QString built = QDir(QStringLiteral(QUELLIX_BUILD_RESOURCES)).filePath(relativePath);
        if (QFileInfo::exists(built)) return built;
    }
    return path;
}

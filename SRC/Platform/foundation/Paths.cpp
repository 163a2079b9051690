#include "foundation/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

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

// Creates the folder with mode 0700 and makes sure it is a real folder of ours (no symlink, our owner).
QString ensurePrivate(const QString& path)
{
    ensure(path);
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        qCWarning(lcPaths) << "private folder is not a folder owned by this user:" << path;
        return path;
    }
    if ((st.st_mode & 0777) != 0700) ::chmod(native.constData(), 0700);
    return path;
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
    return ensure(envFolder("XDG_VIDEOS_DIR", QStringLiteral("Videos")));
}

QString Paths::temporaryFolder()
{
    const QString root = envFolder("XDG_CACHE_HOME", QStringLiteral(".cache")) + QStringLiteral("/quellix-converter");
    ensurePrivate(root);
    return ensurePrivate(root + QStringLiteral("/tmp"));
}

QString Paths::temporarySubfolder(const QString& name)
{
    return ensurePrivate(temporaryFolder() + QLatin1Char('/') + name);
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
    return QDir(resourcesFolder()).filePath(relativePath);
}

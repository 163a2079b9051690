#include "model/QVProjectFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>

#include <QFile>
#include <QFileInfo>

#include "model/detail/QVModelLog.h"

bool QVProjectFiles::isSingleName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

QString QVProjectFiles::pathInFolder(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || !isSingleName(name)) return {};
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool QVProjectFiles::entryExists(const QString& path)
{
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool QVProjectFiles::removeEntry(const QString& path)
{
    if (!entryExists(path)) return true;
    if (QFile::remove(path)) return true;
    qCWarning(lcModel) << "cannot remove" << path;
    return false;
}

QString QVProjectFiles::sanitizedName(const QString& name)
{
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    safe.replace(QChar(u'\0'), QLatin1Char('_'));
    return safe;
}

bool QVProjectFiles::moveItemNoReplace(const QString& from, const QString& to, QString* errorText)
{
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errorText) *errorText = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

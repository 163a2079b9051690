/*
 * Checks and builds names and paths inside project folders, and moves or removes single entries on
 * disk. A refused name turns into an empty path, which entryExists and removeEntry take as nothing
 * there, so callers can pass results on without a check in between.
 */
#include "model/QVProjectFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextBoundaryFinder>

#include "foundation/FilePlacement.h"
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

bool QVProjectFiles::isReservedName(const QString& name)
{
    // The comparison is case-sensitive and covers the whole name.
    static const QStringList reserved = {QStringLiteral("data.plist"),         QStringLiteral("VAProject.plist"),
                                         QStringLiteral("coverThumbnail.png"), QStringLiteral("kPreviewBackgroundImage"),
                                         QStringLiteral(".CloudServer")};
    return reserved.contains(name);
}

QString QVProjectFiles::storedFilePath(const QString& folder, const QString& name)
{
    if (isReservedName(name)) {
        qCWarning(lcModel) << "refused the stored name" << name << "of a project file";
        return {};
    }
    return pathInFolder(folder, name);
}

bool QVProjectFiles::isPictureName(const QString& name)
{
    static const QStringList extensions = {QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                           QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("bmp"),
                                           QStringLiteral("gif")};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 does not count, so ".png" is a hidden file without an extension and not
    // a picture.
    return dot > 0 && extensions.contains(name.mid(dot + 1).toLower());
}

bool QVProjectFiles::entryExists(const QString& path)
{
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, hence the second test.
    return info.exists() || info.isSymLink();
}

bool QVProjectFiles::removeEntry(const QString& path)
{
    if (!entryExists(path)) return true;
    if (QFile::remove(path)) return true;
    qCWarning(lcModel) << "cannot remove" << path;
    return false;
}

QString QVProjectFiles::sanitizedName(const QString& name, qsizetype maxBytes)
{
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    safe.replace(QChar(u'\0'), QLatin1Char('_'));
    // The limit applies to encoded bytes, not to QString's UTF-16 units.
    if (QFile::encodeName(safe).size() <= maxBytes) return safe;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, safe);
    qsizetype fits = 0, bytes = 0;
    // Adds up whole graphemes until one no longer fits. In UTF-8, three letters of 2 bytes each
    // with a limit of 5 give 2, 4, 6, so two are kept. toNextBoundary returns -1 at the end.
    for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary()) {
        bytes += QFile::encodeName(safe.mid(fits, at - fits)).size();
        if (bytes > maxBytes) break;
        fits = at;
    }
    return safe.left(fits);
}

bool QVProjectFiles::moveItemNoReplace(const QString& from, const QString& to, QString* errorText)
{
    if (FilePlacement::moveIntoPlace(from, to, FilePlacement::Existing::Keep)) return true;
    // errno must be read before any other call can overwrite it.
    if (errorText) *errorText = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

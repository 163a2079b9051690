/*
 * Gives files their final names by a single rename or link, so a reader never meets a half-written
 * one. moveToFreeName drives the other two helpers: it tries moveIntoPlace with Keep, reads the
 * errno that call leaves, and asks freeName for another candidate only on EEXIST.
 * writeBesideAndReplace stands apart and relies on QSaveFile for its temporary file and the final
 * rename.
 */
#include "foundation/FilePlacement.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace FilePlacement {

bool moveIntoPlace(const QString& from, const QString& to, Existing existing)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (existing == Existing::Replace) return std::rename(source.constData(), target.constData()) == 0;
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return true;
    // Only these two errors mean that the flag or the call is unsupported; any other, EEXIST
    // included, is the final answer.
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(source.constData(), target.constData()) != 0) return false;
    ::unlink(source.constData());
    return true;
}

bool writeBesideAndReplace(const QString& path, const std::function<bool(QIODevice& file)>& write, QString* error)
{
    QSaveFile file(path);
    // Unbuffered: a buffered QSaveFile can commit an empty file as success when its flush fails (EFBIG, ENOSPC).
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && write(file) && file.commit()) return true;
    // Read before cancelWriting, which sets an error text of its own.
    if (error) *error = file.errorString();
    file.cancelWriting();
    return false;
}

QString freeName(const QString& path)
{
    // exists() follows links and reports a dangling one as absent, hence the separate link check.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 1;; ++n) {
        // For "a/clip.tar.gz" the first candidate is "a/clip.tar-1.gz": only the last suffix stays
        // behind the number.
        const QString candidate = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("-%1").arg(n) + suffix;
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) return candidate;
    }
}

QString moveToFreeName(const QString& from, const QString& wanted, QString* why)
{
    QString to = wanted;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (moveIntoPlace(from, to, Existing::Keep)) return to;
        if (errno != EEXIST) break;
        // freeName only looks, so the name can be taken before the next move; that move then fails
        // with EEXIST and the loop goes round again.
        to = freeName(wanted);
    }
    if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

} // namespace FilePlacement

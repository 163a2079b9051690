/*
 * Judges a path by its stat data alone, without opening it, and turns each refusal into a QVError.
 */
#include "foundation/RegularFile.h"

#include <QFile>

#include <sys/stat.h>

namespace {

QVError notRegular(const QString& path, const QString& why)
{
    QVError e = QVError::make(RegularFile::kErrorDomain, RegularFile::kNotRegularFile, why);
    // Kept under its own key, which localizedDescription does not read, so the user's text stays
    // the bare reason.
    e.userInfo.insert(QStringLiteral("path"), path);
    return e;
}

} // namespace

QVResult<void> RegularFile::check(const QString& path)
{
    if (path.isEmpty()) return notRegular(path, QStringLiteral("No file was given."));
    struct stat st {};
    // stat, unlike lstat, describes a link's target.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return notRegular(path, QStringLiteral("The file does not exist."));
    if (S_ISDIR(st.st_mode)) return notRegular(path, QStringLiteral("This is a folder, not a file."));
    if (!S_ISREG(st.st_mode))
        return notRegular(path, QStringLiteral("This is not a regular file (a pipe, a device or a socket) and is not "
                                               "opened."));
    return {};
}

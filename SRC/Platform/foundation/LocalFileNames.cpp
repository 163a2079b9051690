#include "foundation/LocalFileNames.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QStringDecoder>

#include "foundation/Paths.h"

Q_LOGGING_CATEGORY(lcLocalFileNames, "quellix.foundation.names")

namespace {

// The characters a path keeps unescaped in a URL; every other byte is percent-encoded.
const QByteArray kPathKept = QByteArrayLiteral("/-._~!$&'()*+,;=:@");
constexpr char kAliasFolder[] = "names";

QMutex& aliasLock()
{
    static QMutex lock;
    return lock;
}

// Path bytes -> the alias made for them in this run; guarded by aliasLock().
QHash<QByteArray, QString>& aliases()
{
    static QHash<QByteArray, QString> table;
    return table;
}

} // namespace

QByteArray LocalFileNames::bytesOfUrl(const QUrl& url)
{
    if (!url.isLocalFile()) return {};
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

QUrl LocalFileNames::urlOfBytes(const QByteArray& path)
{
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + path.toPercentEncoding(kPathKept), QUrl::StrictMode);
}

bool LocalFileNames::isValidUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder's result is converted lazily: it must be made for the error to be known.
    const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

QString LocalFileNames::openablePath(const QUrl& url)
{
    if (!url.isLocalFile()) return url.path().isEmpty() ? url.toString() : url.path();
    const QByteArray bytes = bytesOfUrl(url);
    if (isValidUtf8(bytes)) return url.toLocalFile();
    QMutexLocker locker(&aliasLock());
    if (const auto found = aliases().constFind(bytes); found != aliases().constEnd()) return *found;
    // The alias keeps the shown form of the last component, so the list and the output name show that.
    const qsizetype slash = bytes.lastIndexOf('/');
    QString shown = QFile::decodeName(bytes.mid(slash + 1));
    if (shown.isEmpty() || shown == QLatin1String(".") || shown == QLatin1String("..")) shown = QStringLiteral("file");
    QByteArray folder = QFile::encodeName(Paths::temporarySubfolder(QLatin1String(kAliasFolder))) + "/XXXXXX";
    if (!::mkdtemp(folder.data())) {
        qCWarning(lcLocalFileNames) << "no alias folder for" << shown << ":" << std::strerror(errno);
        return {};
    }
    const QByteArray alias = folder + '/' + QFile::encodeName(shown);
    if (::symlink(bytes.constData(), alias.constData()) != 0) {
        qCWarning(lcLocalFileNames) << "no alias for" << shown << ":" << std::strerror(errno);
        return {};
    }
    const QString path = QFile::decodeName(alias);
    aliases().insert(bytes, path);
    return path;
}

void LocalFileNames::removeAliases()
{
    QMutexLocker locker(&aliasLock());
    aliases().clear();
    // The links go, never what they lead to: removeRecursively deletes a link without following it.
    QDir(Paths::temporarySubfolder(QLatin1String(kAliasFolder))).removeRecursively();
}

QByteArray LocalFileNames::argumentBytes(const QString& decoded)
{
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (decoded.contains(QChar::ReplacementCharacter) && cmdline.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> words = cmdline.readAll().split('\0');
        for (const QByteArray& word : words)
            if (!isValidUtf8(word) && QFile::decodeName(word) == decoded) return word;
    }
    return QFile::encodeName(decoded);
}
